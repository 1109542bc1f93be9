/*
 * Ties the lifetime of GL objects to C++ objects: constructors take over names that already exist,
 * and destructors hand their deletion to GlCore::release(). Each deletion lambda captures plain GL
 * handles by value, so it does not depend on the object being destroyed.
 */
#include "gpu/opengl/glresources.h"

namespace gpu::opengl {

GlTexture::GlTexture(GlCorePtr core, std::weak_ptr<Device> device, const TextureDesc &desc, GLuint name)
    : m_core(std::move(core)), m_device(std::move(device)), m_desc(desc), m_name(name)
{
}

GlTexture::~GlTexture()
{
    GlCore::release(m_core, [name = m_name](QOpenGLFunctions_3_3_Core *gl) { gl->glDeleteTextures(1, &name); });
}

GlStagingTexture::GlStagingTexture(GlCorePtr core, std::weak_ptr<Device> device, const TextureDesc &desc,
                                   GLuint buffer)
    : m_core(std::move(core)), m_device(std::move(device)), m_desc(desc), m_buffer(buffer)
{
}

GlStagingTexture::~GlStagingTexture()
{
    // The fence is null when no copy was ever made into this texture.
    GlCore::release(m_core, [name = m_buffer, fence = m_fence](QOpenGLFunctions_3_3_Core *gl) {
        if (fence)
            gl->glDeleteSync(fence);
        gl->glDeleteBuffers(1, &name);
    });
}

int GlStagingTexture::rowPitch() const
{
    // Rows are packed without padding: 5 pixels of a four-byte format give 20 bytes. Whatever
    // fills the buffer must use the same row length, or each row would start at the wrong place.
    return m_desc.width * bytesPerPixel(m_desc.format);
}

void GlStagingTexture::setFence(GLsync fence)
{
    // This calls GL directly instead of going through release(), so a suitable context must be
    // current. Pass a new fence or null; passing the one already held would store a handle that
    // was just deleted.
    if (m_fence)
        m_core->gl()->glDeleteSync(m_fence);
    m_fence = fence;
}

GlRenderTargetView::GlRenderTargetView(GlCorePtr core, std::shared_ptr<GlTexture> texture, GLuint framebuffer)
    : m_core(std::move(core)), m_texture(std::move(texture)), m_framebuffer(framebuffer)
{
}

GlRenderTargetView::~GlRenderTargetView()
{
    // GL does not share framebuffer objects between contexts, so the name means something only in
    // the context that created it.
    GlCore::release(m_core, [name = m_framebuffer](QOpenGLFunctions_3_3_Core *gl) { gl->glDeleteFramebuffers(1, &name); });
}

GlSamplerState::GlSamplerState(GlCorePtr core, const SamplerDesc &desc, GLuint name)
    : m_core(std::move(core)), m_desc(desc), m_name(name)
{
}

GlSamplerState::~GlSamplerState()
{
    GlCore::release(m_core, [name = m_name](QOpenGLFunctions_3_3_Core *gl) { gl->glDeleteSamplers(1, &name); });
}

GlBuffer::GlBuffer(GlCorePtr core, const BufferDesc &desc, GLuint name)
    : m_core(std::move(core)), m_desc(desc), m_name(name), m_shadow(size_t(desc.byteWidth), 0)
{
}

GlBuffer::~GlBuffer()
{
    GlCore::release(m_core, [name = m_name](QOpenGLFunctions_3_3_Core *gl) { gl->glDeleteBuffers(1, &name); });
}

GlShaderBlob::GlShaderBlob(GlCorePtr core, ShaderStage stage, GLuint shader, QByteArrayList samplers,
                           QByteArrayList blocks)
    : m_core(std::move(core)), m_stage(stage), m_shader(shader), m_samplers(std::move(samplers)),
      m_blocks(std::move(blocks))
{
}

GlShaderBlob::~GlShaderBlob()
{
    // GL keeps a deleted shader until it is detached from its programs, and a program that is
    // already linked goes on working.
    GlCore::release(m_core, [name = m_shader](QOpenGLFunctions_3_3_Core *gl) { gl->glDeleteShader(name); });
}

} // namespace gpu::opengl
