/*
 * Creates a GL-backed device and turns resource descriptions into GL objects. createDevice()
 * builds the shared core and hands out the device together with its one context object. The
 * methods that allocate storage follow one path: check the arguments, make the device context
 * current, clear old errors, issue the GL calls, and on failure drop the new name and leave the
 * output pointer unwritten. Shaders are compiled here but linked by the device context, when a
 * draw first needs the pair.
 */
#include "gpu/opengl/gldevice.h"

#include "gpu/opengl/gldevicecontext.h"
#include "gpu/opengl/glresources.h"
#include "gpu/opengl/glshadersource.h"
#include "gpu/opengl/glswapchain.h"

#include <QCoreApplication>
#include <QDebug>
#include <QOpenGLContext>
#include <QWindow>
#include <cstring>

namespace gpu {

// On failure the outputs stay as they were. featureLevel may be null, device and context may not.
// The context is the one immediateContext() returns later.
Result createDevice(DevicePtr *device, DeviceContextPtr *context, unsigned *featureLevel)
{
    if (!device || !context)
        return Result::InvalidArg;
    opengl::GlCorePtr core;
    const Result result = opengl::GlCore::create(&core);
    if (result.failed())
        return result;
    auto created = std::make_shared<opengl::GlDevice>(core);
    *context = created->immediateContext();
    // Read before created is moved from below, which leaves it null.
    if (featureLevel)
        *featureLevel = created->featureLevel();
    *device = std::move(created);
    return Result::Ok;
}

} // namespace gpu

namespace gpu::opengl {

// m_context is built from m_core, not from the parameter, which the first initialiser has already
// emptied by moving it.
GlDevice::GlDevice(GlCorePtr core)
    : m_core(std::move(core)), m_context(std::make_shared<GlDeviceContext>(m_core))
{
}

GlDevice::~GlDevice() = default;

// Fields not set here keep the defaults of DeviceCapabilities. maxTextureSize is the limit
// createTexture2D() enforces on width and height.
DeviceCapabilities GlDevice::capabilities() const
{
    DeviceCapabilities caps;
    caps.vertexIndexDraw = true;
    caps.windowSwapChains = true;
    caps.maxTextureSize = m_core->maxTextureSize();
    return caps;
}

unsigned GlDevice::featureLevel() const
{
    return m_core->featureLevel();
}

QSurface::SurfaceType GlDevice::windowSurfaceType() const
{
    return QSurface::OpenGLSurface;
}

DeviceContextPtr GlDevice::immediateContext() const
{
    return m_context;
}

// Without threaded OpenGL the context can go to the application's main thread and to no other; the
// core is not touched then. Call it on the thread that owns the context now, as the core requires.
Result GlDevice::moveToThread(QThread *thread)
{
    const bool threaded = QOpenGLContext::supportsThreadedOpenGL();
    qDebug() << "GPU: threaded OpenGL supported =" << threaded;
    if (!threaded && thread != QCoreApplication::instance()->thread())
        return Result::Unsupported;
    return m_core->moveToThread(thread);
}

static GLint glAddressMode(AddressMode mode)
{
    return mode == AddressMode::Wrap ? GL_REPEAT : GL_CLAMP_TO_EDGE;
}

// A staging texture is a pixel pack buffer, not a GL texture: copyResource() has pixels written
// into it and map() exposes them to the CPU. createTexture2D() has already checked the size, the
// format and the output pointer, so they are not checked again.
Result GlDevice::createStagingTexture(const TextureDesc &desc, TexturePtr *texture)
{
    if (desc.bindFlags != 0 || !(desc.cpuAccessFlags & CpuAccessRead))
        return Result::InvalidArg;
    if (!m_core->makeCurrent())
        return Result::DeviceRemoved;
    auto *gl = m_core->gl();
    m_core->discardEarlierErrors("createTexture2D");
    GLuint name = 0;
    gl->glGenBuffers(1, &name);
    gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, name);
    // The cast widens the first factor, so the product is pointer-sized: 64 x 32 pixels at 4 bytes
    // give 8192, but 32768 x 32768 give 4294967296, beyond a 32-bit int.
    gl->glBufferData(GL_PIXEL_PACK_BUFFER, GLsizeiptr(desc.width) * desc.height * bytesPerPixel(desc.format), nullptr,
                     GL_STREAM_READ);
    // A pack buffer left bound would turn the pointer readTexture() gives to glGetTexImage() into
    // an offset into this buffer.
    gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    const Result stored = m_core->takeError("createTexture2D");
    if (stored.failed()) {
        gl->glDeleteBuffers(1, &name);
        return stored;
    }
    *texture = std::make_shared<GlStagingTexture>(m_core, weak_from_this(), desc, name);
    return Result::Ok;
}

// Staging requests branch off before the CPU access check, because they need read access while
// other textures must ask for none. Storage is allocated without data, so the pixels are undefined
// until something writes them.
Result GlDevice::createTexture2D(const TextureDesc &desc, TexturePtr *texture)
{
    GLenum internalFormat = 0, pixelFormat = 0, type = 0;
    if (!texture || desc.width <= 0 || desc.height <= 0 || desc.width > m_core->maxTextureSize()
        || desc.height > m_core->maxTextureSize() || desc.mipLevels != 1 || desc.arraySize != 1
        || desc.sampleCount != 1 || !glPixelFormat(int(desc.format), &internalFormat, &pixelFormat, &type))
        return Result::InvalidArg;
    if (desc.usage == Usage::Staging)
        return createStagingTexture(desc, texture);
    if (desc.cpuAccessFlags != 0)
        return Result::InvalidArg;
    if (!m_core->makeCurrent())
        return Result::DeviceRemoved;
    auto *gl = m_core->gl();
    m_core->discardEarlierErrors("createTexture2D");
    GLuint name = 0;
    gl->glGenTextures(1, &name);
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, name);
    // The level range is narrowed to level 0, the one that gets storage. With GL's default maximum
    // of 1000, a mipmapping filter would find the texture incomplete.
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_BASE_LEVEL, 0);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAX_LEVEL, 0);
    // Sampling without a bound sampler: linear and clamped, as elsewhere.
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_LINEAR);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    gl->glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    gl->glTexImage2D(GL_TEXTURE_2D, 0, GLint(internalFormat), desc.width, desc.height, 0, pixelFormat, type,
                     nullptr);
    const Result stored = m_core->takeError("createTexture2D");
    if (stored.failed()) {
        // No object holds the name yet, so it has to be deleted by hand.
        gl->glDeleteTextures(1, &name);
        return stored;
    }
    *texture = std::make_shared<GlTexture>(m_core, weak_from_this(), desc, name);
    return Result::Ok;
}

// No GL call is needed here, as bindResources() binds the texture by name. Staging textures have
// no bind flags, so the flag test also keeps them out of the cast to GlTexture.
Result GlDevice::createShaderResourceView(const TexturePtr &texture, ShaderResourceViewPtr *view)
{
    if (!texture || !view || !(texture->desc().bindFlags & BindShaderResource))
        return Result::InvalidArg;
    *view = std::make_shared<GlShaderResourceView>(std::static_pointer_cast<GlTexture>(texture));
    return Result::Ok;
}

// The view is a framebuffer object with the texture as its colour attachment. GL does not share
// framebuffer objects between contexts, so it works in the device's context alone. It stays bound
// on success; drawing and clearing bind their own.
Result GlDevice::createRenderTargetView(const TexturePtr &texture, RenderTargetViewPtr *view)
{
    if (!texture || !view || !(texture->desc().bindFlags & BindRenderTarget))
        return Result::InvalidArg;
    if (!m_core->makeCurrent())
        return Result::DeviceRemoved;
    auto glTexture = std::static_pointer_cast<GlTexture>(texture);
    auto *gl = m_core->gl();
    GLuint framebuffer = 0;
    gl->glGenFramebuffers(1, &framebuffer);
    gl->glBindFramebuffer(GL_FRAMEBUFFER, framebuffer);
    gl->glFramebufferTexture2D(GL_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, glTexture->name(), 0);
    if (gl->glCheckFramebufferStatus(GL_FRAMEBUFFER) != GL_FRAMEBUFFER_COMPLETE) {
        gl->glDeleteFramebuffers(1, &framebuffer);
        return Result::InvalidArg;
    }
    *view = std::make_shared<GlRenderTargetView>(m_core, std::move(glTexture), framebuffer);
    return Result::Ok;
}

// A bound sampler object overrides the parameters stored in the texture. Filters other than
// MinMagMipLinear sample the nearest texel.
Result GlDevice::createSamplerState(const SamplerDesc &desc, SamplerStatePtr *sampler)
{
    if (!sampler)
        return Result::InvalidArg;
    if (!m_core->makeCurrent())
        return Result::DeviceRemoved;
    auto *gl = m_core->gl();
    m_core->discardEarlierErrors("createSamplerState");
    GLuint name = 0;
    gl->glGenSamplers(1, &name);
    const bool linear = desc.filter == Filter::MinMagMipLinear;
    // Textures have one level, so mip filtering adds nothing but per-pixel work.
    gl->glSamplerParameteri(name, GL_TEXTURE_MIN_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    gl->glSamplerParameteri(name, GL_TEXTURE_MAG_FILTER, linear ? GL_LINEAR : GL_NEAREST);
    gl->glSamplerParameteri(name, GL_TEXTURE_WRAP_S, glAddressMode(desc.addressU));
    gl->glSamplerParameteri(name, GL_TEXTURE_WRAP_T, glAddressMode(desc.addressV));
    gl->glSamplerParameteri(name, GL_TEXTURE_WRAP_R, glAddressMode(desc.addressW));
    gl->glSamplerParameterf(name, GL_TEXTURE_LOD_BIAS, desc.mipLodBias);
    gl->glSamplerParameterf(name, GL_TEXTURE_MIN_LOD, desc.minLod);
    gl->glSamplerParameterf(name, GL_TEXTURE_MAX_LOD, desc.maxLod);
    gl->glSamplerParameterfv(name, GL_TEXTURE_BORDER_COLOR, desc.borderColor);
    const Result made = m_core->takeError("createSamplerState");
    if (made.failed()) {
        gl->glDeleteSamplers(1, &name);
        return made;
    }
    *sampler = std::make_shared<GlSamplerState>(m_core, desc, name);
    return Result::Ok;
}

// A buffer is either a vertex or a constant buffer: with both flags, or with none, kinds equals
// neither value and is refused. Constant buffers need a multiple of 16 bytes, so 80 passes and 72
// (remainder 8) does not. initialData, when given, must hold byteWidth bytes.
Result GlDevice::createBuffer(const BufferDesc &desc, const void *initialData, BufferPtr *buffer)
{
    const unsigned kinds = desc.bindFlags & (BindVertexBuffer | BindConstantBuffer);
    if (!buffer || desc.byteWidth <= 0 || (kinds != BindVertexBuffer && kinds != BindConstantBuffer)
        || ((desc.bindFlags & BindConstantBuffer) && desc.byteWidth % 16 != 0))
        return Result::InvalidArg;
    if (!m_core->makeCurrent())
        return Result::DeviceRemoved;
    auto *gl = m_core->gl();
    m_core->discardEarlierErrors("createBuffer");
    GLuint name = 0;
    gl->glGenBuffers(1, &name);
    // Built before the upload, because its shadow, the CPU copy that map() later hands out, is
    // what gets uploaded. Both sides thus start equal.
    auto created = std::make_shared<GlBuffer>(m_core, desc, name);
    if (initialData)
        std::memcpy(created->shadow().data(), initialData, size_t(desc.byteWidth));
    gl->glBindBuffer(GL_COPY_WRITE_BUFFER, name);
    gl->glBufferData(GL_COPY_WRITE_BUFFER, desc.byteWidth, created->shadow().data(),
                     desc.usage == Usage::Dynamic ? GL_DYNAMIC_DRAW : GL_STATIC_DRAW);
    gl->glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    // On failure the buffer object goes with created.
    const Result stored = m_core->takeError("createBuffer");
    if (stored.failed())
        return stored;
    *buffer = std::move(created);
    return Result::Ok;
}

// compilerText may be null and is written on a compile failure alone. Sampler and block names are
// taken from the source as passed in, not from the translated text; their order gives the slots
// that linkProgram() assigns.
Result GlDevice::compileShader(const QByteArray &source, const QByteArray &entryPoint, ShaderStage stage,
                               ShaderBlobPtr *blob, QString *compilerText)
{
    if (!blob || source.isEmpty())
        return Result::InvalidArg;
    if (!m_core->makeCurrent())
        return Result::DeviceRemoved;
    auto *gl = m_core->gl();
    const GLuint shader = gl->glCreateShader(stage == ShaderStage::Vertex ? GL_VERTEX_SHADER : GL_FRAGMENT_SHADER);
    const QByteArray text = translateShaderSource(source, entryPoint, stage);
    const char *data = text.constData();
    const GLint length = GLint(text.size());
    gl->glShaderSource(shader, 1, &data, &length);
    gl->glCompileShader(shader);
    GLint compiled = GL_FALSE;
    gl->glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled != GL_TRUE) {
        GLint logLength = 0;
        gl->glGetShaderiv(shader, GL_INFO_LOG_LENGTH, &logLength);
        QByteArray log(qMax(logLength, 1), '\0');
        gl->glGetShaderInfoLog(shader, logLength, nullptr, log.data());
        if (compilerText)
            *compilerText = QString::fromUtf8(log.constData()).trimmed();
        gl->glDeleteShader(shader);
        return Result::Fail;
    }
    *blob = std::make_shared<GlShaderBlob>(m_core, stage, shader, declaredSamplers(source),
                                           declaredUniformBlocks(source));
    return Result::Ok;
}

// Shares the blob instead of compiling again, so several shaders can come from one blob, each with
// its own id.
Result GlDevice::createVertexShader(const ShaderBlobPtr &blob, VertexShaderPtr *shader)
{
    if (!blob || !shader || blob->stage() != ShaderStage::Vertex)
        return Result::InvalidArg;
    *shader = std::make_shared<GlVertexShader>(std::static_pointer_cast<GlShaderBlob>(blob), m_core->nextId());
    return Result::Ok;
}

Result GlDevice::createPixelShader(const ShaderBlobPtr &blob, PixelShaderPtr *shader)
{
    if (!blob || !shader || blob->stage() != ShaderStage::Pixel)
        return Result::InvalidArg;
    *shader = std::make_shared<GlPixelShader>(std::static_pointer_cast<GlShaderBlob>(blob), m_core->nextId());
    return Result::Ok;
}

// An element's index becomes its attribute location, so the array order must match the vertex
// shader's inputs. Elements are two floats from slot 0: offsets 0 and 8 become locations 0 and 1.
// One unsuitable element rejects the whole layout.
Result GlDevice::createInputLayout(const InputElementDesc *elements, int count, const ShaderBlobPtr &vertexBlob,
                                   InputLayoutPtr *layout)
{
    if (!elements || count <= 0 || !layout || !vertexBlob || vertexBlob->stage() != ShaderStage::Vertex)
        return Result::InvalidArg;
    std::vector<GlVertexElement> converted;
    for (int i = 0; i < count; ++i) {
        if (elements[i].format != Format::R32G32_Float || elements[i].inputSlot != 0
            || elements[i].alignedByteOffset < 0)
            return Result::InvalidArg;
        converted.push_back({i, 2, elements[i].inputSlot, elements[i].alignedByteOffset});
    }
    *layout = std::make_shared<GlInputLayout>(std::move(converted));
    return Result::Ok;
}

// Surface type and format take effect when the platform window is created, so both are set before
// create(). A window that already has a handle is accepted if it is an OpenGL one, and keeps its
// format.
Result GlDevice::prepareWindow(QWindow *window)
{
    if (!window)
        return Result::InvalidArg;
    if (window->handle())
        return window->surfaceType() == QSurface::OpenGLSurface ? Result::Ok : Result::InvalidArg;
    window->setSurfaceType(QSurface::OpenGLSurface);
    window->setFormat(windowFormat(m_core->format(), window));
    window->create();
    return window->handle() ? Result::Ok : Result::Fail;
}

// Needs the device to be owned by a shared_ptr, as createDevice() arranges.
Result GlDevice::createSwapChain(const SwapChainDesc &desc, QWindow *window, SwapChainPtr *swapChain)
{
    return GlSwapChain::create(shared_from_this(), desc, window, swapChain);
}

} // namespace gpu::opengl
