/*
 * Implements the graphics interfaces as owners of GL names, which the device context reads through
 * plain getters when it binds them. Ownership runs one way: views hold their texture and shader
 * objects hold their blob, so the underlying GL object outlives its users. Textures refer back to
 * the device only weakly. The mapped flags and the fence are mere records here; the code that maps
 * and copies has to keep them in step with GL.
 */
#pragma once

#include "gpu/buffer.h"
#include "gpu/device.h"
#include "gpu/sampler.h"
#include "gpu/shader.h"
#include "gpu/texture.h"
#include "gpu/opengl/glcore.h"

#include <QByteArrayList>
#include <vector>

namespace gpu::opengl {

class GlTexture final : public Texture
{
public:
    GlTexture(GlCorePtr core, std::weak_ptr<Device> device, const TextureDesc &desc, GLuint name);
    ~GlTexture() override;

    TextureDesc desc() const override { return m_desc; }
    // Gives null once the device is gone, because a texture does not keep its device alive.
    DevicePtr device() const override { return m_device.lock(); }
    GLuint name() const { return m_name; }

private:
    GlCorePtr m_core;
    std::weak_ptr<Device> m_device;
    TextureDesc m_desc;
    GLuint m_name = 0;
};

// A staging texture: a pixel pack buffer that copyResource() reads into, and
// the fence that tells when that copy is done.
class GlStagingTexture final : public Texture
{
public:
    GlStagingTexture(GlCorePtr core, std::weak_ptr<Device> device, const TextureDesc &desc, GLuint buffer);
    ~GlStagingTexture() override;

    TextureDesc desc() const override { return m_desc; }
    DevicePtr device() const override { return m_device.lock(); }
    GLuint buffer() const { return m_buffer; }
    int rowPitch() const;
    // Replaces the fence of the previous copy.
    void setFence(GLsync fence);
    // Null until a copy sets one. The texture keeps ownership, so callers may wait on the fence
    // but must not delete it.
    GLsync fence() const { return m_fence; }
    bool isMapped() const { return m_mapped; }
    // Only records the state; no GL mapping happens here.
    void setMapped(bool mapped) { m_mapped = mapped; }

private:
    GlCorePtr m_core;
    std::weak_ptr<Device> m_device;
    TextureDesc m_desc;
    GLuint m_buffer = 0;
    GLsync m_fence = nullptr;
    bool m_mapped = false;
};

// Has no GL object of its own, since GL samples the texture directly. The texture must not be
// null, because textureName() dereferences it unchecked.
class GlShaderResourceView final : public ShaderResourceView
{
public:
    explicit GlShaderResourceView(std::shared_ptr<GlTexture> texture) : m_texture(std::move(texture)) {}
    TexturePtr texture() const override { return m_texture; }
    GLuint textureName() const { return m_texture->name(); }

private:
    std::shared_ptr<GlTexture> m_texture;
};

// A framebuffer object of the device context with the texture attached.
class GlRenderTargetView final : public RenderTargetView
{
public:
    GlRenderTargetView(GlCorePtr core, std::shared_ptr<GlTexture> texture, GLuint framebuffer);
    ~GlRenderTargetView() override;
    TexturePtr texture() const override { return m_texture; }
    GLuint framebuffer() const { return m_framebuffer; }

private:
    GlCorePtr m_core;
    // Keeps the attached texture alive as long as the framebuffer. The destructor body runs before
    // members are released, so the framebuffer's deletion is requested first.
    std::shared_ptr<GlTexture> m_texture;
    GLuint m_framebuffer = 0;
};

class GlSamplerState final : public SamplerState
{
public:
    GlSamplerState(GlCorePtr core, const SamplerDesc &desc, GLuint name);
    ~GlSamplerState() override;
    SamplerDesc desc() const override { return m_desc; }
    GLuint name() const { return m_name; }

private:
    GlCorePtr m_core;
    SamplerDesc m_desc;
    GLuint m_name = 0;
};

// Dynamic buffers keep a CPU copy that map() hands out; unmap() replaces the
// GL store with it.
class GlBuffer final : public Buffer
{
public:
    GlBuffer(GlCorePtr core, const BufferDesc &desc, GLuint name);
    ~GlBuffer() override;
    BufferDesc desc() const override { return m_desc; }
    GLuint name() const { return m_name; }
    // The reference is writable. Resizing the vector could move its storage and leave a pointer
    // handed out by map() dangling, so its size should stay at byteWidth.
    std::vector<unsigned char> &shadow() { return m_shadow; }
    bool isMapped() const { return m_mapped; }
    void setMapped(bool mapped) { m_mapped = mapped; }

private:
    GlCorePtr m_core;
    BufferDesc m_desc;
    GLuint m_name = 0;
    std::vector<unsigned char> m_shadow;
    bool m_mapped = false;
};

// A compiled shader together with the names needed to wire up its slots. GLSL for GL 3.3 cannot
// state binding points in the source without an extension, so samplers and blocks have to be
// looked up by name in the linked program.
class GlShaderBlob final : public ShaderBlob
{
public:
    GlShaderBlob(GlCorePtr core, ShaderStage stage, GLuint shader, QByteArrayList samplers, QByteArrayList blocks);
    ~GlShaderBlob() override;
    ShaderStage stage() const override { return m_stage; }
    GLuint shader() const { return m_shader; }
    // Names in declaration order: index = slot.
    const QByteArrayList &samplerNames() const { return m_samplers; }
    const QByteArrayList &uniformBlockNames() const { return m_blocks; }

private:
    GlCorePtr m_core;
    ShaderStage m_stage;
    GLuint m_shader = 0;
    QByteArrayList m_samplers;
    QByteArrayList m_blocks;
};

// Several shader objects can share one blob, and the GL shader is deleted only after the last of
// them lets go. The id comes from the creator; nothing here checks that it is unique.
class GlVertexShader final : public VertexShader
{
public:
    GlVertexShader(std::shared_ptr<GlShaderBlob> blob, quint64 id) : m_blob(std::move(blob)), m_id(id) {}
    const std::shared_ptr<GlShaderBlob> &blob() const { return m_blob; }
    quint64 id() const { return m_id; }

private:
    std::shared_ptr<GlShaderBlob> m_blob;
    quint64 m_id;
};

class GlPixelShader final : public PixelShader
{
public:
    GlPixelShader(std::shared_ptr<GlShaderBlob> blob, quint64 id) : m_blob(std::move(blob)), m_id(id) {}
    const std::shared_ptr<GlShaderBlob> &blob() const { return m_blob; }
    quint64 id() const { return m_id; }

private:
    std::shared_ptr<GlShaderBlob> m_blob;
    quint64 m_id;
};

// One vertex attribute in GL terms. For two tightly packed R32G32_Float elements, the second has
// location 1, components 2 and offset 8, since the first takes two four-byte floats. The device
// context has room for a single vertex buffer, in slot 0.
struct GlVertexElement
{
    int location = 0;
    int components = 0;
    int inputSlot = 0;
    int offset = 0;
};

// The elements cannot change after construction, so one layout can be bound again and again
// without being copied.
class GlInputLayout final : public InputLayout
{
public:
    explicit GlInputLayout(std::vector<GlVertexElement> elements) : m_elements(std::move(elements)) {}
    const std::vector<GlVertexElement> &elements() const { return m_elements; }

private:
    std::vector<GlVertexElement> m_elements;
};

} // namespace gpu::opengl
