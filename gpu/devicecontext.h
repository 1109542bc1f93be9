#pragma once

#include "gpu/result.h"
#include "gpu/types.h"

#include <QByteArray>

namespace gpu {

struct Viewport
{
    float topLeftX = 0.0f;
    float topLeftY = 0.0f;
    float width = 0.0f;
    float height = 0.0f;
    float minDepth = 0.0f;
    float maxDepth = 1.0f;
};

enum class PrimitiveTopology {
    TriangleList = 4,
};

// What draw() has done since the context was made: how many draws, and how
// many target pixels they covered (each viewport clipped to its target).
struct DrawStatistics
{
    quint64 draws = 0;
    quint64 pixels = 0;
};

enum class MapType {
    Read = 1,
    WriteDiscard = 4,
};

// Map flags (values as in D3D11_MAP_FLAG), combined with |.
enum MapFlag : unsigned {
    MapDoNotWait = 0x100000,
};

struct MappedSubresource
{
    void *data = nullptr;
    int rowPitch = 0;
};

// The immediate context: state is set, then draw() uses it. Bindings hold
// references until replaced (pass null to unbind) or clearState().
class DeviceContext
{
public:
    static constexpr int TextureSlots = 8;
    static constexpr int ConstantBufferSlots = 4;

    virtual ~DeviceContext() = default;

    virtual void setRenderTarget(const RenderTargetViewPtr &target) = 0;
    virtual void setViewport(const Viewport &viewport) = 0;
    virtual void setVertexShader(const VertexShaderPtr &shader) = 0;
    virtual void setPixelShader(const PixelShaderPtr &shader) = 0;
    virtual void setPixelShaderResource(int slot, const ShaderResourceViewPtr &view) = 0;
    virtual void setPixelShaderSampler(int slot, const SamplerStatePtr &sampler) = 0;
    virtual void setPixelShaderConstantBuffer(int slot, const BufferPtr &buffer) = 0;
    // Constant buffers the vertex stage reads; its slots are its own.
    virtual void setVertexShaderConstantBuffer(int slot, const BufferPtr &buffer) = 0;
    virtual void setInputLayout(const InputLayoutPtr &layout) = 0;
    virtual void setVertexBuffer(int slot, const BufferPtr &buffer, int stride, int offset) = 0;
    virtual void setPrimitiveTopology(PrimitiveTopology topology) = 0;
    // Unbinds everything.
    virtual void clearState() = 0;

    // Clears the whole view, ignoring the viewport.
    virtual void clearRenderTargetView(const RenderTargetViewPtr &target, const float rgba[4]) = 0;
    // Draws vertexCount vertices from startVertex with the bound state. Without
    // input layout the vertex shader sees only the vertex index.
    virtual Result draw(int vertexCount, int startVertex) = 0;

    // Replaces the whole texture from memory; rowPitch is the byte distance
    // between the starts of two rows in data (at least width * bytes per pixel).
    virtual Result updateSubresource(const TexturePtr &texture, const void *data, int rowPitch) = 0;
    // Dynamic buffers only; the previous contents are discarded.
    virtual Result map(const BufferPtr &buffer, MapType type, MappedSubresource *mapped) = 0;
    // Stores what was written since map(); a failure leaves the old contents.
    virtual Result unmap(const BufferPtr &buffer) = 0;

    // Queues a copy of the whole of source into destination, which has the
    // same size and format. Into a staging texture the copy runs while the
    // caller goes on; map(Read) then reads it.
    virtual Result copyResource(const TexturePtr &destination, const TexturePtr &source) = 0;
    // Staging textures with MapType::Read only: the pixels of the last copy,
    // rows top first, rowPitch apart, valid until unmap(). With MapDoNotWait
    // a copy not finished yet returns Result::WasStillDrawing at once;
    // without, the call waits for it.
    virtual Result map(const TexturePtr &texture, MapType type, unsigned flags, MappedSubresource *mapped) = 0;
    virtual Result unmap(const TexturePtr &texture) = 0;

    // Copies the whole texture into memory, rows top first, tightly packed
    // (width * bytes per pixel). Waits for the GPU: tests and diagnostics only.
    virtual Result readTexture(const TexturePtr &texture, QByteArray *pixels) = 0;

    // Submits the queued work without waiting for it.
    virtual void flush() = 0;

    // Tests and diagnostics: what a frame costs is counted in pixels drawn.
    virtual DrawStatistics drawStatistics() const = 0;

protected:
    DeviceContext() = default;
    DeviceContext(const DeviceContext &) = delete;
    DeviceContext &operator=(const DeviceContext &) = delete;
};

} // namespace gpu
