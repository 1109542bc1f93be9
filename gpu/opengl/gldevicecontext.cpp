/*
 * Records pipeline state and turns draws, uploads and readbacks into GL calls on the device's
 * context. The setters just store what they are given; draw() applies it, linking the current
 * shader pair on first use and taking it from a cache afterwards. Slot numbers tie linking to
 * binding: linkProgram() points samplers and uniform blocks at fixed units, which bindResources()
 * then fills. Readback goes either straight through readTexture() or through copyResource(), map()
 * and unmap() on a staging texture, where a fence tells when the copy has finished.
 */
#include "gpu/opengl/gldevicecontext.h"

#include <QDebug>
#include <algorithm>
#include <cmath>

namespace gpu::opengl {

// The cast is unchecked, so the object must have been created by this backend. Null stays null,
// which is how the setters unbind.
template<class T, class U>
static std::shared_ptr<T> backendObject(const std::shared_ptr<U> &object)
{
    return std::static_pointer_cast<T>(object);
}

GlDeviceContext::GlDeviceContext(GlCorePtr core)
    : m_core(std::move(core))
{
}

// Deletion may happen later on the owner thread, when this object is gone, so the deleter captures
// copies of the names and not the members.
GlDeviceContext::~GlDeviceContext()
{
    clearState();
    std::vector<GLuint> names;
    for (const Program &p : m_programs)
        names.push_back(p.name);
    GlCore::release(m_core, [names, framebuffer = m_copyFramebuffer](QOpenGLFunctions_3_3_Core *gl) {
        for (GLuint name : names)
            gl->glDeleteProgram(name);
        if (framebuffer)
            gl->glDeleteFramebuffers(1, &framebuffer);
    });
}

// The binding keeps the view alive until it is replaced or clearState() runs. Without a target
// draw() returns InvalidArg.
void GlDeviceContext::setRenderTarget(const RenderTargetViewPtr &target)
{
    m_target = backendObject<GlRenderTargetView>(target);
}

void GlDeviceContext::setViewport(const Viewport &viewport)
{
    m_viewport = viewport;
}

void GlDeviceContext::setVertexShader(const VertexShaderPtr &shader)
{
    m_vertexShader = backendObject<GlVertexShader>(shader);
}

void GlDeviceContext::setPixelShader(const PixelShaderPtr &shader)
{
    m_pixelShader = backendObject<GlPixelShader>(shader);
}

// Slots out of range are ignored without an error, here and in the other slot setters.
void GlDeviceContext::setPixelShaderResource(int slot, const ShaderResourceViewPtr &view)
{
    if (slot >= 0 && slot < TextureSlots)
        m_views[size_t(slot)] = backendObject<GlShaderResourceView>(view);
}

void GlDeviceContext::setPixelShaderSampler(int slot, const SamplerStatePtr &sampler)
{
    if (slot >= 0 && slot < TextureSlots)
        m_samplers[size_t(slot)] = backendObject<GlSamplerState>(sampler);
}

void GlDeviceContext::setPixelShaderConstantBuffer(int slot, const BufferPtr &buffer)
{
    if (slot >= 0 && slot < ConstantBufferSlots)
        m_constantBuffers[size_t(slot)] = backendObject<GlBuffer>(buffer);
}

void GlDeviceContext::setVertexShaderConstantBuffer(int slot, const BufferPtr &buffer)
{
    if (slot >= 0 && slot < ConstantBufferSlots)
        m_vertexConstantBuffers[size_t(slot)] = backendObject<GlBuffer>(buffer);
}

void GlDeviceContext::setInputLayout(const InputLayoutPtr &layout)
{
    m_inputLayout = backendObject<GlInputLayout>(layout);
}

// stride and offset are in bytes. bindVertexInput() reads slot 0, the one slot the device's input
// layouts accept.
void GlDeviceContext::setVertexBuffer(int slot, const BufferPtr &buffer, int stride, int offset)
{
    if (slot >= 0 && slot < int(m_vertexBuffers.size()))
        m_vertexBuffers[size_t(slot)] = {backendObject<GlBuffer>(buffer), stride, offset};
}

void GlDeviceContext::setPrimitiveTopology(PrimitiveTopology)
{
    // Triangle lists are the only topology.
}

// Drops the recorded references, which frees objects nobody else holds. Linked programs and GL's
// own bindings stay as they are; the next draw() binds again what it needs.
void GlDeviceContext::clearState()
{
    m_target.reset();
    m_viewport = Viewport();
    m_vertexShader.reset();
    m_pixelShader.reset();
    m_views.fill(nullptr);
    m_samplers.fill(nullptr);
    m_constantBuffers.fill(nullptr);
    m_vertexConstantBuffers.fill(nullptr);
    m_inputLayout.reset();
    m_vertexBuffers.fill(VertexBinding());
}

// Clears the whole target whatever the recorded viewport, which glClear() does not follow. The
// view need not be the current render target, and draw() binds its own framebuffer again. A null
// view or a lost context makes it do nothing.
void GlDeviceContext::clearRenderTargetView(const RenderTargetViewPtr &target, const float rgba[4])
{
    const auto view = backendObject<GlRenderTargetView>(target);
    if (!view || !m_core->makeCurrent())
        return;
    auto *gl = m_core->gl();
    gl->glBindFramebuffer(GL_FRAMEBUFFER, view->framebuffer());
    gl->glClearColor(rgba[0], rgba[1], rgba[2], rgba[3]);
    gl->glClear(GL_COLOR_BUFFER_BIT);
    m_core->markDirty();
}

Result GlDeviceContext::draw(int vertexCount, int startVertex)
{
    if (vertexCount <= 0 || startVertex < 0)
        return Result::InvalidArg;
    if (!m_target || !m_vertexShader || !m_pixelShader)
        return Result::InvalidArg;
    if (!m_core->makeCurrent())
        return Result::DeviceRemoved;
    // Looked up before glUseProgram(), because linking a new pair changes the program in use.
    const Program *linked = program();
    if (!linked)
        return Result::Fail;
    auto *gl = m_core->gl();
    // Comes after the lookup, so that errors from linking are not reported as errors of the draw.
    m_core->discardEarlierErrors("draw");
    gl->glBindFramebuffer(GL_FRAMEBUFFER, m_target->framebuffer());
    applyViewport();
    gl->glUseProgram(linked->name);
    bindResources(*linked);
    bindVertexInput();
    gl->glDrawArrays(GL_TRIANGLES, startVertex, vertexCount);
    m_core->markDirty();
    const Result result = m_core->takeError("draw");
    if (result.succeeded())
        countDraw();
    return result;
}

// Counts the viewport's area clipped to the target, not the pixels the triangles cover. A viewport
// at x = -10 and 100 wide on a target 50 wide gives x0 = 0 and x1 = min(50, 90) = 50, so 50
// columns.
void GlDeviceContext::countDraw()
{
    const QSize target = m_target->texture() ? m_target->texture()->size() : QSize();
    const long x0 = std::max(0L, std::lround(m_viewport.topLeftX));
    const long y0 = std::max(0L, std::lround(m_viewport.topLeftY));
    // Position and size are rounded separately, just as in applyViewport(): 0.4 and 10.4 give 0 +
    // 10 = 10, where rounding their sum would give 11.
    const long x1 = std::min(long(target.width()), std::lround(m_viewport.topLeftX) + std::lround(m_viewport.width));
    const long y1 = std::min(long(target.height()), std::lround(m_viewport.topLeftY) + std::lround(m_viewport.height));
    ++m_statistics.draws;
    // A viewport outside the target gives a zero or negative extent, and a negative one would
    // become a huge number in quint64.
    if (x1 > x0 && y1 > y0)
        m_statistics.pixels += quint64(x1 - x0) * quint64(y1 - y0);
}

void GlDeviceContext::applyViewport()
{
    // Targets store their top row first (see the vertex shader adjustment),
    // so viewport rows count from the top as in the other APIs.
    auto *gl = m_core->gl();
    gl->glViewport(int(std::lround(m_viewport.topLeftX)), int(std::lround(m_viewport.topLeftY)),
                   int(std::lround(m_viewport.width)), int(std::lround(m_viewport.height)));
    gl->glDepthRange(m_viewport.minDepth, m_viewport.maxDepth);
}

// Fills the units and binding points that linkProgram() assigned. Empty slots are bound to 0, so
// that nothing from an earlier draw stays visible to the shader.
void GlDeviceContext::bindResources(const Program &program)
{
    auto *gl = m_core->gl();
    for (int slot = 0; slot < program.samplerCount && slot < TextureSlots; ++slot) {
        const auto &view = m_views[size_t(slot)];
        // A slot without a sampler borrows the one of slot 0. If that is empty too, binding 0 lets
        // the texture's own linear, clamped parameters apply.
        const auto &sampler = m_samplers[size_t(slot)] ? m_samplers[size_t(slot)] : m_samplers[0];
        gl->glActiveTexture(GL_TEXTURE0 + GLenum(slot));
        gl->glBindTexture(GL_TEXTURE_2D, view ? view->textureName() : 0);
        gl->glBindSampler(GLuint(slot), sampler ? sampler->name() : 0);
    }
    // Pixel stage buffers take bindings 0 to ConstantBufferSlots - 1 and vertex stage buffers the
    // same number after them, so the stages can use equal slot numbers for different buffers.
    for (int slot = 0; slot < ConstantBufferSlots; ++slot) {
        const auto &buffer = m_constantBuffers[size_t(slot)];
        gl->glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(slot), buffer ? buffer->name() : 0);
        const auto &vertexBuffer = m_vertexConstantBuffers[size_t(slot)];
        gl->glBindBufferBase(GL_UNIFORM_BUFFER, GLuint(ConstantBufferSlots + slot),
                             vertexBuffer ? vertexBuffer->name() : 0);
    }
}

// Describes the vertex data in the core's one vertex array object. Without a layout or a buffer in
// slot 0, the draw runs with no attribute array enabled.
void GlDeviceContext::bindVertexInput()
{
    auto *gl = m_core->gl();
    gl->glBindVertexArray(m_core->vertexArray());
    int enabled = 0;
    const VertexBinding &binding = m_vertexBuffers[0];
    if (m_inputLayout && binding.buffer) {
        // glVertexAttribPointer() captures the buffer bound here, so this bind has to come first.
        gl->glBindBuffer(GL_ARRAY_BUFFER, binding.buffer->name());
        for (const GlVertexElement &e : m_inputLayout->elements()) {
            gl->glEnableVertexAttribArray(GLuint(e.location));
            // With a buffer bound, the pointer argument is a byte offset: a binding offset of 32
            // and an element offset of 8 give 40.
            const auto offset = static_cast<quintptr>(binding.offset + e.offset);
            gl->glVertexAttribPointer(GLuint(e.location), e.components, GL_FLOAT, GL_FALSE, binding.stride,
                                      reinterpret_cast<const void *>(offset));
            enabled = qMax(enabled, e.location + 1);
        }
    }
    // Turns off locations that an earlier draw enabled and this one does not use: after a draw
    // with 3 attributes, one with 1 disables locations 1 and 2. Left enabled, they would still
    // refer to the earlier draw's buffer.
    for (int location = enabled; location < m_enabledAttributes; ++location)
        gl->glDisableVertexAttribArray(GLuint(location));
    m_enabledAttributes = enabled;
}

// Finds the program linked for the current shader pair, or links and caches it. Entries hold weak
// pointers, so the cache keeps no shader alive; an expired entry locks to null and cannot match,
// as draw() has checked that both shaders are set. The returned pointer is good until the next
// call, which may erase entries or grow the vector. Null means linking failed; nothing is cached
// then, so the next draw tries again.
const GlDeviceContext::Program *GlDeviceContext::program()
{
    for (const Program &p : m_programs) {
        if (p.vertexShader.lock() == m_vertexShader && p.pixelShader.lock() == m_pixelShader)
            return &p;
    }
    dropExpiredPrograms();
    Program created;
    created.vertexShader = m_vertexShader;
    created.pixelShader = m_pixelShader;
    if (linkProgram(&created).failed())
        return nullptr;
    m_programs.push_back(created);
    return &m_programs.back();
}

// Needs the device context current, as it deletes programs directly. One expired stage is enough,
// since that pair cannot be drawn with again.
void GlDeviceContext::dropExpiredPrograms()
{
    for (auto it = m_programs.begin(); it != m_programs.end();) {
        if (it->vertexShader.expired() || it->pixelShader.expired()) {
            m_core->gl()->glDeleteProgram(it->name);
            it = m_programs.erase(it);
        } else {
            ++it;
        }
    }
}

// Links the current shader pair and ties its samplers and blocks to slots. program gets its name
// and sampler count on success alone.
Result GlDeviceContext::linkProgram(Program *program)
{
    auto *gl = m_core->gl();
    const GLuint name = gl->glCreateProgram();
    gl->glAttachShader(name, m_vertexShader->blob()->shader());
    gl->glAttachShader(name, m_pixelShader->blob()->shader());
    gl->glLinkProgram(name);
    GLint linked = GL_FALSE;
    gl->glGetProgramiv(name, GL_LINK_STATUS, &linked);
    if (linked != GL_TRUE) {
        GLint length = 0;
        gl->glGetProgramiv(name, GL_INFO_LOG_LENGTH, &length);
        QByteArray log(qMax(length, 1), '\0');
        gl->glGetProgramInfoLog(name, length, nullptr, log.data());
        qWarning() << "GPU: shader program link failed:" << log.trimmed();
        gl->glDeleteProgram(name);
        return Result::Fail;
    }
    // Slots follow declaration order.
    gl->glUseProgram(name);
    const auto &blob = *m_pixelShader->blob();
    // glUniform1i() writes to the program in use, hence the call above. The second declared
    // sampler gets unit 1. A location of -1 means the name is not active in the program; its slot
    // stays reserved, so later samplers do not shift.
    for (int i = 0; i < blob.samplerNames().size(); ++i) {
        const GLint location = gl->glGetUniformLocation(name, blob.samplerNames().at(i).constData());
        if (location >= 0)
            gl->glUniform1i(location, i);
    }
    for (int i = 0; i < blob.uniformBlockNames().size() && i < ConstantBufferSlots; ++i) {
        const GLuint index = gl->glGetUniformBlockIndex(name, blob.uniformBlockNames().at(i).constData());
        if (index != GL_INVALID_INDEX)
            gl->glUniformBlockBinding(name, index, GLuint(i));
    }
    // A block both stages declare is one block here: it reads the vertex
    // stage's buffer, which callers set to the same one.
    const auto &vertexBlob = *m_vertexShader->blob();
    // Has to run after the pixel loop to win for a shared block: one at pixel slot 0 and vertex
    // slot 1 first gets binding 0, then ConstantBufferSlots + 1, which stays.
    for (int i = 0; i < vertexBlob.uniformBlockNames().size() && i < ConstantBufferSlots; ++i) {
        const GLuint index = gl->glGetUniformBlockIndex(name, vertexBlob.uniformBlockNames().at(i).constData());
        if (index != GL_INVALID_INDEX)
            gl->glUniformBlockBinding(name, index, GLuint(ConstantBufferSlots + i));
    }
    program->name = name;
    program->samplerCount = int(blob.samplerNames().size());
    return Result::Ok;
}

// Replaces the whole texture. rowPitch is the distance in bytes between source rows and may exceed
// a row's pixel bytes but not fall short of them. Staging textures are turned away before the
// cast, as they are no GlTexture.
Result GlDeviceContext::updateSubresource(const TexturePtr &texture, const void *data, int rowPitch)
{
    if (texture && texture->desc().usage == Usage::Staging)
        return Result::InvalidArg;
    const auto gl_texture = backendObject<GlTexture>(texture);
    if (!gl_texture || !data)
        return Result::InvalidArg;
    const TextureDesc desc = gl_texture->desc();
    const int bpp = bytesPerPixel(desc.format);
    GLenum internalFormat = 0, pixelFormat = 0, type = 0;
    if (!glPixelFormat(int(desc.format), &internalFormat, &pixelFormat, &type) || rowPitch < desc.width * bpp)
        return Result::InvalidArg;
    if (!m_core->makeCurrent())
        return Result::DeviceRemoved;
    auto *gl = m_core->gl();
    m_core->discardEarlierErrors("updateSubresource");
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, gl_texture->name());
    const auto *bytes = static_cast<const unsigned char *>(data);
    // GL takes the row length in pixels, so one upload will do when the pitch is a whole number of
    // them: at 4 bytes per pixel 512 becomes 128, while 510 leaves 2 over and goes row by row.
    if (rowPitch % bpp == 0) {
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, rowPitch / bpp);
        gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, desc.width, desc.height, pixelFormat, type, bytes);
        // The row length is context state and would skew later uploads if left set.
        gl->glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    } else {
        for (int row = 0; row < desc.height; ++row)
            gl->glTexSubImage2D(GL_TEXTURE_2D, 0, 0, row, desc.width, 1, pixelFormat, type,
                                bytes + qsizetype(row) * rowPitch);
    }
    m_core->markDirty();
    return m_core->takeError("updateSubresource");
}

// Hands out the buffer's CPU copy, so nothing waits for the GPU and no current context is needed.
// The map type makes no difference: the copy is passed on uncleared, and writes reach GL at
// unmap().
Result GlDeviceContext::map(const BufferPtr &buffer, MapType, MappedSubresource *mapped)
{
    const auto gl_buffer = backendObject<GlBuffer>(buffer);
    if (!gl_buffer || !mapped || gl_buffer->desc().usage != Usage::Dynamic
        || !(gl_buffer->desc().cpuAccessFlags & CpuAccessWrite) || gl_buffer->isMapped())
        return Result::InvalidArg;
    gl_buffer->setMapped(true);
    mapped->data = gl_buffer->shadow().data();
    mapped->rowPitch = gl_buffer->desc().byteWidth;
    return Result::Ok;
}

// Uploads the whole CPU copy, however little of it was written. The mapped flag is cleared first,
// so the buffer can be mapped again even if the upload fails.
Result GlDeviceContext::unmap(const BufferPtr &buffer)
{
    const auto gl_buffer = backendObject<GlBuffer>(buffer);
    if (!gl_buffer || !gl_buffer->isMapped())
        return Result::InvalidArg;
    gl_buffer->setMapped(false);
    if (!m_core->makeCurrent())
        return Result::DeviceRemoved;
    auto *gl = m_core->gl();
    m_core->discardEarlierErrors("unmap");
    gl->glBindBuffer(GL_COPY_WRITE_BUFFER, gl_buffer->name());
    // A fresh store each time, so draws still reading the old one never wait.
    gl->glBufferData(GL_COPY_WRITE_BUFFER, gl_buffer->desc().byteWidth, gl_buffer->shadow().data(),
                     GL_DYNAMIC_DRAW);
    gl->glBindBuffer(GL_COPY_WRITE_BUFFER, 0);
    m_core->markDirty();
    return m_core->takeError("unmap");
}

// Blocks until earlier GPU work on the texture is done; copyResource() into a staging texture
// avoids that wait. pixels is resized to width x height x bytes per pixel, so 64 x 32 at 4 bytes
// gives 8192.
Result GlDeviceContext::readTexture(const TexturePtr &texture, QByteArray *pixels)
{
    if (!m_core->isOwnerThread()) {
        // Tests and diagnostics read from their own thread: the device's does the work.
        Result result = Result::Fail;
        // Capturing by reference works because the call waits for the task. On the owner thread
        // the check above fails, so the recursion ends after one step.
        m_core->runOnOwnerThread([&] { result = readTexture(texture, pixels); });
        return result;
    }
    if (texture && texture->desc().usage == Usage::Staging)
        return Result::InvalidArg;
    const auto gl_texture = backendObject<GlTexture>(texture);
    if (!gl_texture || !pixels)
        return Result::InvalidArg;
    const TextureDesc desc = gl_texture->desc();
    GLenum internalFormat = 0, pixelFormat = 0, type = 0;
    if (!glPixelFormat(int(desc.format), &internalFormat, &pixelFormat, &type))
        return Result::InvalidArg;
    if (!m_core->makeCurrent())
        return Result::DeviceRemoved;
    auto *gl = m_core->gl();
    m_core->discardEarlierErrors("readTexture");
    pixels->resize(qsizetype(desc.width) * desc.height * bytesPerPixel(desc.format));
    gl->glActiveTexture(GL_TEXTURE0);
    gl->glBindTexture(GL_TEXTURE_2D, gl_texture->name());
    gl->glGetTexImage(GL_TEXTURE_2D, 0, pixelFormat, type, pixels->data());
    return m_core->takeError("readTexture");
}

// Attaches source to a framebuffer kept for copies and made on first use, and leaves it bound for
// reading; copyResource() unbinds it. False when the framebuffer is incomplete with this texture.
bool GlDeviceContext::bindCopySource(const std::shared_ptr<GlTexture> &source)
{
    auto *gl = m_core->gl();
    if (!m_copyFramebuffer)
        gl->glGenFramebuffers(1, &m_copyFramebuffer);
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, m_copyFramebuffer);
    gl->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, source->name(), 0);
    gl->glReadBuffer(GL_COLOR_ATTACHMENT0);
    return gl->glCheckFramebufferStatus(GL_READ_FRAMEBUFFER) == GL_FRAMEBUFFER_COMPLETE;
}

// Copies between textures of equal size and format. A staging texture can be the destination but
// not the source, and not while it is mapped, since GL refuses to write pixels into a mapped
// buffer.
Result GlDeviceContext::copyResource(const TexturePtr &destination, const TexturePtr &source)
{
    if (!destination || !source || source->desc().usage == Usage::Staging
        || destination->desc().width != source->desc().width || destination->desc().height != source->desc().height
        || destination->desc().format != source->desc().format)
        return Result::InvalidArg;
    GLenum internalFormat = 0, pixelFormat = 0, type = 0;
    const TextureDesc desc = source->desc();
    if (!glPixelFormat(int(desc.format), &internalFormat, &pixelFormat, &type))
        return Result::InvalidArg;
    const bool staging = destination->desc().usage == Usage::Staging;
    if (staging && backendObject<GlStagingTexture>(destination)->isMapped())
        return Result::InvalidArg;
    if (!m_core->makeCurrent())
        return Result::DeviceRemoved;
    auto *gl = m_core->gl();
    m_core->discardEarlierErrors("copyResource");
    if (!bindCopySource(backendObject<GlTexture>(source))) {
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        return Result::InvalidArg;
    }
    if (staging) {
        // Into the pack buffer: glReadPixels returns at once and the fence tells when the copy is done.
        const auto target = backendObject<GlStagingTexture>(destination);
        gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, target->buffer());
        // Rows are packed without padding, as the buffer was sized width x height x bytes per
        // pixel. GL's default alignment of 4 would stretch a 6-byte row to 8. The null below is
        // offset 0 in the bound buffer.
        gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl->glReadPixels(0, 0, desc.width, desc.height, pixelFormat, type, nullptr);
        gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
        target->setFence(gl->glFenceSync(GL_SYNC_GPU_COMMANDS_COMPLETE, 0));
        // Sends the copy and its fence off now, so that a later map() finds them under way or
        // done.
        gl->glFlush();
    } else {
        gl->glActiveTexture(GL_TEXTURE0);
        gl->glBindTexture(GL_TEXTURE_2D, backendObject<GlTexture>(destination)->name());
        gl->glCopyTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, 0, 0, desc.width, desc.height);
        m_core->markDirty();
    }
    // Detached so that the framebuffer does not keep the source's storage alive after the texture
    // is deleted.
    gl->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, 0, 0);
    gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    return m_core->takeError("copyResource");
}

// Waits for the fence left by copyResource(), then maps the pack buffer for reading. The pointer
// is valid until unmap(). With MapDoNotWait an unfinished copy gives WasStillDrawing at once and
// the fence is kept, so the caller can ask again.
Result GlDeviceContext::map(const TexturePtr &texture, MapType type, unsigned flags, MappedSubresource *mapped)
{
    if (!texture || !mapped || type != MapType::Read || texture->desc().usage != Usage::Staging)
        return Result::InvalidArg;
    const auto staging = backendObject<GlStagingTexture>(texture);
    if (staging->isMapped())
        return Result::InvalidArg;
    if (!m_core->makeCurrent())
        return Result::DeviceRemoved;
    auto *gl = m_core->gl();
    if (staging->fence()) {
        // In nanoseconds: 5000000000 is 5 seconds, after which a blocking call reports
        // DeviceRemoved.
        const GLuint64 timeout = (flags & MapDoNotWait) ? 0 : GLuint64(5000000000);
        const GLenum waited = gl->glClientWaitSync(staging->fence(), GL_SYNC_FLUSH_COMMANDS_BIT, timeout);
        if (waited == GL_TIMEOUT_EXPIRED)
            return (flags & MapDoNotWait) ? Result::WasStillDrawing : Result::DeviceRemoved;
        if (waited == GL_WAIT_FAILED)
            return Result::DeviceRemoved;
        // The copy is complete, so mapping again without a new copy need not wait.
        staging->setFence(nullptr);
    }
    m_core->discardEarlierErrors("map");
    const TextureDesc desc = staging->desc();
    gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, staging->buffer());
    void *data = gl->glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0,
                                      GLsizeiptr(staging->rowPitch()) * desc.height, GL_MAP_READ_BIT);
    gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    const Result result = m_core->takeError("map");
    // A null pointer counts as a failure even when GL reports no error, and the texture then stays
    // unmapped.
    if (result.failed() || !data)
        return result.failed() ? result : Result(Result::Fail);
    staging->setMapped(true);
    mapped->data = data;
    mapped->rowPitch = staging->rowPitch();
    return Result::Ok;
}

Result GlDeviceContext::unmap(const TexturePtr &texture)
{
    if (!texture || texture->desc().usage != Usage::Staging)
        return Result::InvalidArg;
    const auto staging = backendObject<GlStagingTexture>(texture);
    if (!staging->isMapped())
        return Result::InvalidArg;
    staging->setMapped(false);
    if (!m_core->makeCurrent())
        return Result::DeviceRemoved;
    auto *gl = m_core->gl();
    gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, staging->buffer());
    // GL_FALSE means the buffer's contents were lost while it was mapped, so what the caller read
    // may be wrong.
    const bool kept = gl->glUnmapBuffer(GL_PIXEL_PACK_BUFFER) == GL_TRUE;
    gl->glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    return kept ? Result(Result::Ok) : Result(Result::Fail);
}

// Submits queued commands without waiting for them. The core's dirty mark stays set, as no fence
// for other contexts is made here.
void GlDeviceContext::flush()
{
    if (m_core->makeCurrent())
        m_core->gl()->glFlush();
}

} // namespace gpu::opengl
