#include "gpu/opengl/glresources.h"

namespace gpu::opengl {

GlTexture::GlTexture(GlCorePtr core, std::weak_ptr<Device> device, const TextureDesc &desc, GLuint name)
    : m_core(std::move(core)), m_device(std::move(device)), m_desc(desc), m_name(name)
{
}

GlTexture::~GlTexture()
{
    if (m_core->makeCurrent())
        m_core->gl()->glDeleteTextures(1, &m_name);
}

GlRenderTargetView::GlRenderTargetView(GlCorePtr core, std::shared_ptr<GlTexture> texture, GLuint framebuffer)
    : m_core(std::move(core)), m_texture(std::move(texture)), m_framebuffer(framebuffer)
{
}

GlRenderTargetView::~GlRenderTargetView()
{
    if (m_core->makeCurrent())
        m_core->gl()->glDeleteFramebuffers(1, &m_framebuffer);
}

GlSamplerState::GlSamplerState(GlCorePtr core, const SamplerDesc &desc, GLuint name)
    : m_core(std::move(core)), m_desc(desc), m_name(name)
{
}

GlSamplerState::~GlSamplerState()
{
    if (m_core->makeCurrent())
        m_core->gl()->glDeleteSamplers(1, &m_name);
}

GlBuffer::GlBuffer(GlCorePtr core, const BufferDesc &desc, GLuint name)
    : m_core(std::move(core)), m_desc(desc), m_name(name), m_shadow(size_t(desc.byteWidth), 0)
{
}

GlBuffer::~GlBuffer()
{
    if (m_core->makeCurrent())
        m_core->gl()->glDeleteBuffers(1, &m_name);
}

GlShaderBlob::GlShaderBlob(GlCorePtr core, ShaderStage stage, GLuint shader, QByteArrayList samplers,
                           QByteArrayList blocks)
    : m_core(std::move(core)), m_stage(stage), m_shader(shader), m_samplers(std::move(samplers)),
      m_blocks(std::move(blocks))
{
}

GlShaderBlob::~GlShaderBlob()
{
    if (m_core->makeCurrent())
        m_core->gl()->glDeleteShader(m_shader);
}

} // namespace gpu::opengl
