/*
 * Keeps the state a caller binds next to the calls that draw, clear, upload and read back. The
 * setters take interface handles while the fields hold the GL types behind them, so a bound object
 * lives on after the caller drops its own handle. Linked programs are kept in a list of shader
 * pairs that refers to the shaders only weakly.
 */
#pragma once

#include "gpu/devicecontext.h"
#include "gpu/opengl/glcore.h"
#include "gpu/opengl/glresources.h"

#include <array>
#include <vector>

namespace gpu::opengl {

// Records the bound state and applies it to the device context at draw time.
class GlDeviceContext final : public DeviceContext
{
public:
    explicit GlDeviceContext(GlCorePtr core);
    ~GlDeviceContext() override;

    void setRenderTarget(const RenderTargetViewPtr &target) override;
    void setViewport(const Viewport &viewport) override;
    void setVertexShader(const VertexShaderPtr &shader) override;
    void setPixelShader(const PixelShaderPtr &shader) override;
    void setPixelShaderResource(int slot, const ShaderResourceViewPtr &view) override;
    void setPixelShaderSampler(int slot, const SamplerStatePtr &sampler) override;
    void setPixelShaderConstantBuffer(int slot, const BufferPtr &buffer) override;
    void setVertexShaderConstantBuffer(int slot, const BufferPtr &buffer) override;
    void setInputLayout(const InputLayoutPtr &layout) override;
    void setVertexBuffer(int slot, const BufferPtr &buffer, int stride, int offset) override;
    void setPrimitiveTopology(PrimitiveTopology topology) override;
    void clearState() override;

    // The array parameter is really a plain pointer, so its length is not checked; the caller must
    // supply four floats.
    void clearRenderTargetView(const RenderTargetViewPtr &target, const float rgba[4]) override;
    Result draw(int vertexCount, int startVertex) override;
    DrawStatistics drawStatistics() const override { return m_statistics; }

    Result updateSubresource(const TexturePtr &texture, const void *data, int rowPitch) override;
    Result map(const BufferPtr &buffer, MapType type, MappedSubresource *mapped) override;
    Result unmap(const BufferPtr &buffer) override;
    Result copyResource(const TexturePtr &destination, const TexturePtr &source) override;
    // With MapDoNotWait, a copy still in progress gives WasStillDrawing. That code, 0x887A000A,
    // has bit 31 set, so failed() is true even though a later try can succeed.
    Result map(const TexturePtr &texture, MapType type, unsigned flags, MappedSubresource *mapped) override;
    Result unmap(const TexturePtr &texture) override;
    Result readTexture(const TexturePtr &texture, QByteArray *pixels) override;
    void flush() override;

private:
    // The weak pointers let a shader die while its program is still listed. GL never gives a
    // program the name 0, so a fresh entry refers to none.
    struct Program
    {
        std::weak_ptr<GlVertexShader> vertexShader;
        std::weak_ptr<GlPixelShader> pixelShader;
        GLuint name = 0;
        int samplerCount = 0;
    };
    struct VertexBinding
    {
        std::shared_ptr<GlBuffer> buffer;
        int stride = 0;
        int offset = 0;
    };

    const Program *program();
    Result linkProgram(Program *program);
    void dropExpiredPrograms();
    void bindResources(const Program &program);
    void bindVertexInput();
    void applyViewport();
    // Takes a GlTexture rather than any Texture: a staging texture has a buffer and no texture
    // name to attach.
    bool bindCopySource(const std::shared_ptr<GlTexture> &source);
    void countDraw();

    // Declared first and so destroyed last: the handles below are dropped while this reference
    // still holds the core.
    GlCorePtr m_core;
    std::shared_ptr<GlRenderTargetView> m_target;
    Viewport m_viewport;
    DrawStatistics m_statistics;
    std::shared_ptr<GlVertexShader> m_vertexShader;
    std::shared_ptr<GlPixelShader> m_pixelShader;
    std::array<std::shared_ptr<GlShaderResourceView>, TextureSlots> m_views;
    std::array<std::shared_ptr<GlSamplerState>, TextureSlots> m_samplers;
    std::array<std::shared_ptr<GlBuffer>, ConstantBufferSlots> m_constantBuffers;
    // Bound after the pixel stage's, at ConstantBufferSlots + slot.
    std::array<std::shared_ptr<GlBuffer>, ConstantBufferSlots> m_vertexConstantBuffers;
    std::shared_ptr<GlInputLayout> m_inputLayout;
    // There is one entry, so slot 0 is the only valid index.
    std::array<VertexBinding, 1> m_vertexBuffers;
    std::vector<Program> m_programs;
    int m_enabledAttributes = 0;
    // The source of copyResource(), attached for reading.
    GLuint m_copyFramebuffer = 0;
};

} // namespace gpu::opengl
