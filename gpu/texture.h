#pragma once

#include "gpu/format.h"
#include "gpu/types.h"

#include <QSize>

namespace gpu {

struct TextureDesc
{
    int width = 0;
    int height = 0;
    int mipLevels = 1;
    int arraySize = 1;
    Format format = Format::R8G8B8A8_UNorm;
    int sampleCount = 1;
    Usage usage = Usage::Default;
    unsigned bindFlags = BindShaderResource;
    // CpuAccessRead with Usage::Staging and no bind flags: a texture the CPU
    // reads back, never bound to a stage.
    unsigned cpuAccessFlags = 0;
};

// A 2D texture. Row 0 in memory is the top row of the picture; texture
// coordinate (0, 0) is its top-left corner.
class Texture
{
public:
    virtual ~Texture() = default;

    virtual TextureDesc desc() const = 0;
    // The device that created the texture.
    virtual DevicePtr device() const = 0;

    QSize size() const
    {
        const TextureDesc d = desc();
        return QSize(d.width, d.height);
    }

protected:
    Texture() = default;
    Texture(const Texture &) = delete;
    Texture &operator=(const Texture &) = delete;
};

// A view through which a pixel shader samples a texture.
class ShaderResourceView
{
public:
    virtual ~ShaderResourceView() = default;
    virtual TexturePtr texture() const = 0;

protected:
    ShaderResourceView() = default;
    ShaderResourceView(const ShaderResourceView &) = delete;
    ShaderResourceView &operator=(const ShaderResourceView &) = delete;
};

// A view through which draws and clears write into a texture.
class RenderTargetView
{
public:
    virtual ~RenderTargetView() = default;
    virtual TexturePtr texture() const = 0;

protected:
    RenderTargetView() = default;
    RenderTargetView(const RenderTargetView &) = delete;
    RenderTargetView &operator=(const RenderTargetView &) = delete;
};

} // namespace gpu
