#pragma once

namespace gpu {

// Pixel and vertex element formats (values as in DXGI_FORMAT).
enum class Format {
    Unknown = 0,
    R32G32_Float = 16,
    R16G16_UNorm = 35,
    R8G8B8A8_UNorm = 28,
    R8G8_UNorm = 49,
    R16_UNorm = 56,
    R8_UNorm = 61,
};

// Bytes per pixel or element, 0 for Unknown.
constexpr int bytesPerPixel(Format format)
{
    switch (format) {
    case Format::R32G32_Float: return 8;
    case Format::R8G8B8A8_UNorm: return 4;
    case Format::R16G16_UNorm: return 4;
    case Format::R8G8_UNorm: return 2;
    case Format::R16_UNorm: return 2;
    case Format::R8_UNorm: return 1;
    case Format::Unknown: break;
    }
    return 0;
}

enum class Usage {
    Default = 0,  // GPU reads and writes; updated with updateSubresource
    Dynamic = 2,  // CPU writes through map(WriteDiscard)
    Staging = 3,  // textures only: copyResource() target the CPU reads through map(Read)
};

// Bind flags (values as in D3D11_BIND_FLAG), combined with |.
enum BindFlag : unsigned {
    BindVertexBuffer = 0x1,
    BindConstantBuffer = 0x4,
    BindShaderResource = 0x8,
    BindRenderTarget = 0x20,
};

enum CpuAccessFlag : unsigned {
    CpuAccessWrite = 0x10000,
    CpuAccessRead = 0x20000,
};

} // namespace gpu
