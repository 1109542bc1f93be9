/*
 * Tests a Direct3D-style device interface, as implemented on OpenGL 3.3, by uploading, drawing and
 * presenting for real and comparing the bytes that come back. Before each test a new device and
 * context are created, and the private helpers build textures, shaders, buffers and swap chains
 * through that shared pair. A typical test binds state on the context, draws, reads the target
 * back as tight RGBA rows and checks a few pixels with a small tolerance. Other tests check the
 * refusal of wrong arguments, the reporting of GL errors, and the path from back buffer to window.
 * Sharing between GL contexts is switched on before the application object exists.
 */
#include "gpu/device.h"
#include "gpu/devicecontext.h"
#include "gpu/renderwindow.h"
#include "gpu/opengl/glinterop.h"
#include "gpu/opengl/glresources.h"
#include "support/testmain.h"

#include <QOpenGLContext>
#include <QOpenGLFunctions_3_3_Core>
#include <QOpenGLVersionFunctionsFactory>
#include <QWidget>
#include <QtTest>
#include <functional>

namespace {

// The corners (-1,-1), (-1,3) and (3,-1) enclose the whole clip square, so no vertex buffer is
// needed. The v coordinate is turned over: clip y = 1 gives v = 0 and y = -1 gives v = 1, which
// puts texture row 0 at the upper edge.
const char *const fullScreenVertex = R"(#version 330 core
out vec2 uv;
void main()
{
    // One triangle over the target from the vertex index.
    vec2 pos = gl_VertexID == 0 ? vec2(-1.0, -1.0) : (gl_VertexID == 1 ? vec2(-1.0, 3.0) : vec2(3.0, -1.0));
    uv = vec2((pos.x + 1.0) * 0.5, (1.0 - pos.y) * 0.5);
    gl_Position = vec4(pos, 0.0, 1.0);
}
)";

// No test assigns the source uniform a unit. They bind the view to slot 0, and a GLSL sampler
// uniform starts out as unit 0.
const char *const copyPixel = R"(#version 330 core
in vec2 uv;
out vec4 colour;
uniform sampler2D source;
void main()
{
    colour = texture(source, uv);
}
)";

// The block is a single vec4, 16 bytes, which is the default size makeDynamicBuffer allocates.
const char *const constantPixel = R"(#version 330 core
out vec4 colour;
uniform Constants
{
    vec4 fill;
};
void main()
{
    colour = fill;
}
)";

// Slot 0 of each stage holds its own buffer.
const char *const constantVertex = R"(#version 330 core
out vec4 tint;
uniform Tint
{
    vec4 add;
};
void main()
{
    vec2 pos = gl_VertexID == 0 ? vec2(-1.0, -1.0) : (gl_VertexID == 1 ? vec2(-1.0, 3.0) : vec2(3.0, -1.0));
    tint = add;
    gl_Position = vec4(pos, 0.0, 1.0);
}
)";

// Adding the two colours makes the result depend on both buffers: if both stages read the same
// one, the output would be twice that buffer instead of the sum.
const char *const tintedConstantPixel = R"(#version 330 core
in vec4 tint;
out vec4 colour;
uniform Constants
{
    vec4 fill;
};
void main()
{
    colour = fill + tint;
}
)";

// Locations 0 and 1 follow the order of the elements array in vertexBufferDraw: position first,
// then texture coordinate.
const char *const quadVertex = R"(#version 330 core
layout(location = 0) in vec2 position;
layout(location = 1) in vec2 texCoord;
out vec2 uv;
void main()
{
    uv = texCoord;
    gl_Position = vec4(position, 0.0, 1.0);
}
)";

// Channels run from 0 to 255. They are signed ints so that near() can subtract them and
// presentedCentre can return -1 for a window it could not read.
struct Rgba
{
    int r, g, b, a;
};

// Expects 4 bytes a pixel, rows without padding and row 0 first; x and y must lie inside the
// image. With width 8, pixel (4,4) starts at byte (4 * 8 + 4) * 4 = 144. Reading through unsigned
// char keeps 255 from turning into -1.
Rgba pixelAt(const QByteArray &pixels, int width, int x, int y)
{
    const auto *p = reinterpret_cast<const unsigned char *>(pixels.constData()) + (y * width + x) * 4;
    return {p[0], p[1], p[2], p[3]};
}

// The tolerance applies per channel. It absorbs rounding such as 0.5 * 255 = 127.5, which may be
// stored as 127 or 128.
bool near(const Rgba &a, const Rgba &b, int fuzz = 2)
{
    return qAbs(a.r - b.r) <= fuzz && qAbs(a.g - b.g) <= fuzz && qAbs(a.b - b.b) <= fuzz && qAbs(a.a - b.a) <= fuzz;
}

// Gives the channels as "r,g,b,a" for the failure text of QVERIFY2, so a log shows the colour that
// was found and not just that the check failed.
QByteArray describe(const Rgba &c)
{
    return QByteArray::number(c.r) + "," + QByteArray::number(c.g) + "," + QByteArray::number(c.b) + ","
        + QByteArray::number(c.a);
}

} // namespace

// Qt Test runs the private slots as tests, and a slot ending in _data supplies the rows for the
// test of the same name. init() and cleanup() run around each row as well, so no GL state carries
// over from one row to the next.
class TestGpuDevice : public QObject
{
    Q_OBJECT

private:
    gpu::DevicePtr m_device;
    // The device's immediate context, which init() checks is the same object the device itself
    // returns. Bindings made here stay until replaced or cleared, so helpers and tests see each
    // other's state within one test.
    gpu::DeviceContextPtr m_context;

    // Returns null when creation fails, so that callers can check the pointer with QVERIFY. Fields
    // not set here keep the defaults of TextureDesc.
    gpu::TexturePtr makeTexture(int w, int h, gpu::Format format, unsigned bind)
    {
        gpu::TextureDesc desc;
        desc.width = w;
        desc.height = h;
        desc.format = format;
        desc.bindFlags = bind;
        gpu::TexturePtr texture;
        const gpu::Result result = m_device->createTexture2D(desc, &texture);
        return result.succeeded() ? texture : nullptr;
    }

    gpu::TexturePtr makeStaging(int w, int h, gpu::Format format)
    {
        gpu::TextureDesc desc;
        desc.width = w;
        desc.height = h;
        desc.format = format;
        desc.usage = gpu::Usage::Staging;
        // Has to be cleared by hand: the default description is bound to a stage, and
        // stagingMisuseIsRefused shows that a staging texture with such a binding is turned down.
        desc.bindFlags = 0;
        desc.cpuAccessFlags = gpu::CpuAccessRead;
        gpu::TexturePtr texture;
        return m_device->createTexture2D(desc, &texture).succeeded() ? texture : nullptr;
    }

    // Top half red, bottom half blue.
    gpu::TexturePtr makeTopRedBottomBlue(int w, int h)
    {
        gpu::TexturePtr texture = makeTexture(w, h, gpu::Format::R8G8B8A8_UNorm, gpu::BindShaderResource);
        QByteArray pixels(w * h * 4, '\0');
        // Rows below h / 2 are red and the others blue; with h = 8 that is rows 0 to 3 and 4 to 7.
        // Green is not written and keeps the 0 from the fill.
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                auto *p = reinterpret_cast<unsigned char *>(pixels.data()) + (y * w + x) * 4;
                p[0] = y < h / 2 ? 255 : 0;
                p[2] = y < h / 2 ? 0 : 255;
                p[3] = 255;
            }
        }
        if (!texture || m_context->updateSubresource(texture, pixels.constData(), w * 4).failed())
            return nullptr;
        return texture;
    }

    // Compiles both stages before creating either shader object, and logs the compiler's text on
    // failure so that a broken shader can be told from a broken draw. vertexBlob is for callers
    // that also need an input layout, which is created from the compiled vertex shader.
    bool makePipeline(const char *vs, const char *ps, gpu::VertexShaderPtr *vertex, gpu::PixelShaderPtr *pixel,
                      gpu::ShaderBlobPtr *vertexBlob = nullptr)
    {
        gpu::ShaderBlobPtr vsBlob, psBlob;
        QString text;
        if (m_device->compileShader(vs, "main", gpu::ShaderStage::Vertex, &vsBlob, &text).failed()) {
            qWarning() << "vertex shader:" << text;
            return false;
        }
        if (m_device->compileShader(ps, "main", gpu::ShaderStage::Pixel, &psBlob, &text).failed()) {
            qWarning() << "pixel shader:" << text;
            return false;
        }
        if (vertexBlob)
            *vertexBlob = vsBlob;
        return m_device->createVertexShader(vsBlob, vertex).succeeded()
            && m_device->createPixelShader(psBlob, pixel).succeeded();
    }

    // Draws the full-screen triangle into a new 8 x 8 target with the bound
    // constant buffers and reads the pixel at its centre.
    bool drawCentre(const gpu::VertexShaderPtr &vs, const gpu::PixelShaderPtr &ps, Rgba *centre)
    {
        // The target is new on each call and is not cleared, so the pixel read has to come from
        // the draw. The bindings are left in place afterwards, unlike in copyInto.
        gpu::TexturePtr target = makeTexture(8, 8, gpu::Format::R8G8B8A8_UNorm, gpu::BindRenderTarget);
        gpu::RenderTargetViewPtr rtv;
        if (!target || m_device->createRenderTargetView(target, &rtv).failed())
            return false;
        m_context->setRenderTarget(rtv);
        m_context->setViewport({0, 0, 8, 8, 0, 1});
        m_context->setVertexShader(vs);
        m_context->setPixelShader(ps);
        QByteArray pixels;
        // On failure *centre is left untouched, so callers must check the return value before
        // looking at the colour.
        if (m_context->draw(3, 0).failed() || m_context->readTexture(target, &pixels).failed())
            return false;
        *centre = pixelAt(pixels, 8, 4, 4);
        return true;
    }

    // Copies source into a new w x h target with the full-screen triangle.
    gpu::TexturePtr copyInto(const gpu::TexturePtr &source, int w, int h)
    {
        gpu::VertexShaderPtr vs;
        gpu::PixelShaderPtr ps;
        if (!makePipeline(fullScreenVertex, copyPixel, &vs, &ps))
            return nullptr;
        // Bound for both uses, so the copy can be drawn into here and sampled by a later pass.
        gpu::TexturePtr target =
            makeTexture(w, h, gpu::Format::R8G8B8A8_UNorm, gpu::BindRenderTarget | gpu::BindShaderResource);
        gpu::RenderTargetViewPtr rtv;
        gpu::ShaderResourceViewPtr srv;
        gpu::SamplerStatePtr sampler;
        if (m_device->createRenderTargetView(target, &rtv).failed()
            || m_device->createShaderResourceView(source, &srv).failed()
            || m_device->createSamplerState(gpu::SamplerDesc(), &sampler).failed())
            return nullptr;
        m_context->setRenderTarget(rtv);
        m_context->setViewport({0, 0, float(w), float(h), 0, 1});
        m_context->setVertexShader(vs);
        m_context->setPixelShader(ps);
        m_context->setPixelShaderResource(0, srv);
        m_context->setPixelShaderSampler(0, sampler);
        m_context->setPrimitiveTopology(gpu::PrimitiveTopology::TriangleList);
        // The result is kept until the state has been cleared, so the bindings are dropped after a
        // failed draw too and the target is no longer bound when the caller reads it.
        const gpu::Result drawn = m_context->draw(3, 0);
        m_context->clearState();
        return drawn.succeeded() ? target : nullptr;
    }

    // The device's GL functions with its context current, for provoking errors.
    QOpenGLFunctions_3_3_Core *deviceGl()
    {
        // Does not make the context current itself. Null means that raw GL calls would reach
        // another context or none, and an error provoked there would not be pending for the
        // device.
        QOpenGLContext *context = gpu::opengl::deviceContext(m_device);
        if (!context || QOpenGLContext::currentContext() != context)
            return nullptr;
        return QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(context);
    }

    // Shows the window at windowSize and gives it a swap chain of bufferSize.
    gpu::SwapChainPtr shownSwapChain(gpu::RenderWindow &window, const QSize &windowSize, const QSize &bufferSize)
    {
        window.resize(windowSize);
        window.show();
        // Exposure is waited for because presenting into a window that is not shown returns
        // Occluded, as presentOnHiddenWindowIsOccluded checks. Callers declare the window before
        // the swap chain, so the swap chain is destroyed first.
        if (!QTest::qWaitForWindowExposed(&window))
            return nullptr;
        gpu::SwapChainDesc desc;
        desc.width = bufferSize.width();
        desc.height = bufferSize.height();
        gpu::SwapChainPtr swapChain;
        return m_device->createSwapChain(desc, &window, &swapChain).succeeded() ? swapChain : nullptr;
    }

    // The centre of what present() puts into the window, read from the
    // window's own buffer (a screen grab also sees the windows of tests
    // running beside this one); -1 everywhere when it cannot be read.
    Rgba presentedCentre(const gpu::SwapChainPtr &swapChain)
    {
        QByteArray shown;
        QSize size;
        // The size is returned with the pixels because it need not equal the window's logical
        // size, for example on a scaled display. The -1 channels lie further than the tolerance
        // from the 255 that the expected colours contain.
        if (gpu::opengl::readPresented(swapChain, &shown, &size).failed() || size.isEmpty())
            return {-1, -1, -1, -1};
        return pixelAt(shown, size.width(), size.width() / 2, size.height() / 2);
    }

    // Made without initial data, so its contents have to be written through a WriteDiscard map
    // before a draw relies on them. The default of 16 bytes holds the one vec4 of the constant
    // blocks above.
    gpu::BufferPtr makeDynamicBuffer(int byteWidth = 16, unsigned bindFlags = gpu::BindConstantBuffer)
    {
        gpu::BufferDesc desc;
        desc.byteWidth = byteWidth;
        desc.usage = gpu::Usage::Dynamic;
        desc.bindFlags = bindFlags;
        desc.cpuAccessFlags = gpu::CpuAccessWrite;
        gpu::BufferPtr buffer;
        return m_device->createBuffer(desc, nullptr, &buffer).succeeded() ? buffer : nullptr;
    }

    // Runs one checked call of the backend; the fixture is made beforehand so
    // that only the call itself meets a pending error.
    gpu::Result runCall(const QByteArray &call, const std::function<void()> &beforeCall = {})
    {
        // The whole fixture is built whichever call is named, so every row meets the same state.
        // The texture is both the upload destination and the render target, hence the two bind
        // flags.
        gpu::TexturePtr texture = makeTexture(4, 4, gpu::Format::R8G8B8A8_UNorm,
                                              gpu::BindShaderResource | gpu::BindRenderTarget);
        gpu::BufferPtr buffer = makeDynamicBuffer();
        gpu::VertexShaderPtr vs;
        gpu::PixelShaderPtr ps;
        gpu::RenderTargetViewPtr rtv;
        if (!texture || !buffer || !makePipeline(fullScreenVertex, constantPixel, &vs, &ps)
            || m_device->createRenderTargetView(texture, &rtv).failed())
            return gpu::Result::Fail;
        m_context->setRenderTarget(rtv);
        m_context->setViewport({0, 0, 4, 4, 0, 1});
        m_context->setVertexShader(vs);
        m_context->setPixelShader(ps);
        m_context->setPixelShaderConstantBuffer(0, buffer);
        gpu::MappedSubresource mapped;
        // Unmapping needs a buffer that is already mapped. The map is done before beforeCall runs,
        // otherwise the map would meet the provoked error in place of the unmap.
        if (call == "unmap" && m_context->map(buffer, gpu::MapType::WriteDiscard, &mapped).failed())
            return gpu::Result::Fail;
        // 4 x 4 pixels of 4 bytes: 64 bytes in rows of 16, matching the pitch passed to
        // updateSubresource below.
        const QByteArray pixels(4 * 4 * 4, '\x7f');
        // Must stay directly before the call under test: any checked backend call in between could
        // pick up the pending error first.
        if (beforeCall)
            beforeCall();
        // A name that matches none of the branches keeps this value, so a misspelt data row does
        // not pass as Ok.
        gpu::Result result = gpu::Result::NotImplemented;
        if (call == "createTexture2D") {
            gpu::TexturePtr created;
            result = m_device->createTexture2D(texture->desc(), &created);
        } else if (call == "createSamplerState") {
            gpu::SamplerStatePtr sampler;
            result = m_device->createSamplerState(gpu::SamplerDesc(), &sampler);
        } else if (call == "createBuffer") {
            // Goes through the helper, which reports just a pointer, so any failure code is
            // reduced to Fail here.
            result = makeDynamicBuffer() ? gpu::Result::Ok : gpu::Result::Fail;
        } else if (call == "updateSubresource") {
            result = m_context->updateSubresource(texture, pixels.constData(), 16);
        } else if (call == "draw") {
            result = m_context->draw(3, 0);
        } else if (call == "unmap") {
            result = m_context->unmap(buffer);
        }
        m_context->clearState();
        return result;
    }

private slots:
    void init()
    {
        unsigned level = 0;
        const gpu::Result result = gpu::createDevice(&m_device, &m_context, &level);
        // A failed creation counts as a skip and not as a failure, so the suite can run on
        // machines without a suitable OpenGL driver.
        if (result.failed())
            QSKIP("no OpenGL 3.3 device on this platform");
        QVERIFY(m_device && m_context);
        QVERIFY(level >= 0x3300);
        QCOMPARE(m_device->immediateContext(), m_context);
        // Most drawing tests issue draw(3, 0) with no vertex buffer and compute the corners from
        // gl_VertexID, so they depend on this capability.
        QVERIFY(m_device->capabilities().vertexIndexDraw);
    }

    // Runs after the test's own locals are gone, so textures, views and swap chains held there are
    // released while the device still exists. The context is let go before the device.
    void cleanup()
    {
        m_context.reset();
        m_device.reset();
    }

    void resultCodesPrintInHex()
    {
        QCOMPARE(gpu::Result(gpu::Result::Fail).toHex(), QStringLiteral("0x80004005"));
        // Occluded counts as success. Tests that need to know the image really was presented
        // therefore compare with Ok instead of calling succeeded().
        QVERIFY(gpu::Result(gpu::Result::Occluded).succeeded());
        QVERIFY(gpu::Result(gpu::Result::InvalidArg).failed());
    }

    // extraPitch is the padding in bytes after each row. GL states its unpack row length in whole
    // pixels, so 3 RGBA pixels plus 3 bytes, a pitch of 15, cannot be expressed that way; nor can
    // 5 R16 pixels plus 3 bytes, a pitch of 13. The odd R8 widths test rows that are not a
    // multiple of GL's default alignment of 4.
    void uploadAndReadBack_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("width");
        QTest::addColumn<int>("extraPitch");
        QTest::newRow("R8 odd size, padded rows") << int(gpu::Format::R8_UNorm) << 7 << 5;
        QTest::newRow("R8 tight") << int(gpu::Format::R8_UNorm) << 8 << 0;
        QTest::newRow("RGBA padded") << int(gpu::Format::R8G8B8A8_UNorm) << 5 << 12;
        QTest::newRow("RGBA pitch not a pixel multiple") << int(gpu::Format::R8G8B8A8_UNorm) << 3 << 3;
        QTest::newRow("R16 odd size, padded rows") << int(gpu::Format::R16_UNorm) << 7 << 6;
        QTest::newRow("R16 pitch not a pixel multiple") << int(gpu::Format::R16_UNorm) << 5 << 3;
        QTest::newRow("RG8 padded") << int(gpu::Format::R8G8_UNorm) << 5 << 4;
        QTest::newRow("RG16 odd size, padded rows") << int(gpu::Format::R16G16_UNorm) << 3 << 8;
    }

    void uploadAndReadBack()
    {
        QFETCH(int, format);
        QFETCH(int, width);
        QFETCH(int, extraPitch);
        const int height = 5;
        const auto fmt = gpu::Format(format);
        const int bpp = gpu::bytesPerPixel(fmt);
        const int pitch = width * bpp + extraPitch;
        // The padding is filled with a marker value, and only the pixel bytes go into expected.
        // For R8 with width 7 and 5 extra bytes the pitch is 12, the source has 60 bytes and
        // expected has 35, so padding that leaked into the texture would shift the rows.
        QByteArray source(pitch * height, '\x77');
        QByteArray expected;
        for (int y = 0; y < height; ++y) {
            for (int i = 0; i < width * bpp; ++i) {
                // Both factors matter: neighbouring bytes differ by 7 and neighbouring rows by 31,
                // so a skipped byte or a swapped row changes the comparison. The mask keeps the
                // value within one byte.
                source[y * pitch + i] = char((y * 31 + i * 7) & 0xff);
                expected.append(source[y * pitch + i]);
            }
        }
        gpu::TexturePtr texture = makeTexture(width, height, fmt, gpu::BindShaderResource);
        QVERIFY(texture);
        QCOMPARE(texture->size(), QSize(width, height));
        QCOMPARE(texture->device(), m_device);
        QVERIFY(m_context->updateSubresource(texture, source.constData(), pitch).succeeded());
        QByteArray read;
        // readTexture returns tight rows whatever pitch the upload used, so the result is compared
        // with expected and not with source.
        QVERIFY(m_context->readTexture(texture, &read).succeeded());
        QCOMPARE(read, expected);
    }

    // waitAtOnce chooses between a blocking map and one that may first answer WasStillDrawing. The
    // R8 row is 5 bytes wide, so the mapped pitch may be larger than the row.
    void stagingCopyReadsWhatWasThereAtTheCopy_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("width");
        QTest::addColumn<bool>("waitAtOnce");
        QTest::newRow("RGBA, polled without waiting") << int(gpu::Format::R8G8B8A8_UNorm) << 7 << false;
        QTest::newRow("RGBA, waiting map") << int(gpu::Format::R8G8B8A8_UNorm) << 64 << true;
        QTest::newRow("R8 odd width, polled") << int(gpu::Format::R8_UNorm) << 5 << false;
    }

    void stagingCopyReadsWhatWasThereAtTheCopy()
    {
        QFETCH(int, format);
        QFETCH(int, width);
        QFETCH(bool, waitAtOnce);
        const int height = 6;
        const auto fmt = gpu::Format(format);
        const int rowBytes = width * gpu::bytesPerPixel(fmt);
        QByteArray first(rowBytes * height, '\0');
        // Adding the row number on top of the per-byte step marks the rows: with 5-byte rows, byte
        // 5 becomes 65 + 1 = 66.
        for (int i = 0; i < first.size(); ++i)
            first[i] = char((i * 13 + i / rowBytes) & 0xff);
        const QByteArray later(first.size(), '\x5a');
        gpu::TexturePtr source = makeTexture(width, height, fmt, gpu::BindShaderResource | gpu::BindRenderTarget);
        gpu::TexturePtr staging = makeStaging(width, height, fmt);
        QVERIFY(source && staging);
        QVERIFY(m_context->updateSubresource(source, first.constData(), rowBytes).succeeded());
        QCOMPARE(m_context->copyResource(staging, source), gpu::Result(gpu::Result::Ok));
        // Drawn over after the copy: the staged pixels stay those of the copy.
        QVERIFY(m_context->updateSubresource(source, later.constData(), rowBytes).succeeded());
        gpu::MappedSubresource mapped;
        // Starting from WasStillDrawing sends the waiting rows straight to the blocking map below,
        // and the polled rows fall into the same map if the copy was not finished yet.
        gpu::Result result = gpu::Result::WasStillDrawing;
        if (!waitAtOnce) {
            result = m_context->map(staging, gpu::MapType::Read, gpu::MapDoNotWait, &mapped);
            // Both answers are right, since it depends on the driver's speed whether the copy is
            // done by now. Anything else is a real failure.
            QVERIFY2(result == gpu::Result::Ok || result == gpu::Result::WasStillDrawing, qPrintable(result.toHex()));
        }
        if (result == gpu::Result::WasStillDrawing)
            result = m_context->map(staging, gpu::MapType::Read, 0, &mapped);
        QCOMPARE(result, gpu::Result(gpu::Result::Ok));
        QVERIFY(mapped.data && mapped.rowPitch >= rowBytes);
        QByteArray read;
        // Rows are collected one at a time because mapped.rowPitch may exceed rowBytes. append()
        // copies the bytes, so the comparison can follow the unmap.
        for (int y = 0; y < height; ++y)
            read.append(static_cast<const char *>(mapped.data) + qsizetype(y) * mapped.rowPitch, rowBytes);
        QCOMPARE(m_context->unmap(staging), gpu::Result(gpu::Result::Ok));
        QCOMPARE(read, first);
    }

    // Each refused call is otherwise well formed, so that the refusal comes from the rule being
    // tested. The valid calls at the end show that the same textures still work after the
    // refusals, and then test the rules for a mapped texture.
    void stagingMisuseIsRefused()
    {
        const gpu::Result invalid(gpu::Result::InvalidArg);
        gpu::TextureDesc desc;
        desc.width = desc.height = 4;
        desc.usage = gpu::Usage::Staging;
        desc.cpuAccessFlags = gpu::CpuAccessRead;
        gpu::TexturePtr refused;
        QCOMPARE(m_device->createTexture2D(desc, &refused), invalid); // still bound to a stage
        desc.usage = gpu::Usage::Default;
        desc.bindFlags = gpu::BindShaderResource;
        QCOMPARE(m_device->createTexture2D(desc, &refused), invalid); // CPU access without staging
        gpu::TexturePtr staging = makeStaging(4, 4, gpu::Format::R8G8B8A8_UNorm);
        gpu::TexturePtr source = makeTexture(4, 4, gpu::Format::R8G8B8A8_UNorm, gpu::BindShaderResource);
        gpu::TexturePtr wrongSize = makeTexture(5, 4, gpu::Format::R8G8B8A8_UNorm, gpu::BindShaderResource);
        QVERIFY(staging && source && wrongSize);
        gpu::ShaderResourceViewPtr view;
        QCOMPARE(m_device->createShaderResourceView(staging, &view), invalid);
        // 5 x 4 into 4 x 4: a copy needs equal sizes, it neither crops nor scales.
        QCOMPARE(m_context->copyResource(staging, wrongSize), invalid);
        QCOMPARE(m_context->copyResource(source, staging), invalid);
        gpu::MappedSubresource mapped;
        QCOMPARE(m_context->map(source, gpu::MapType::Read, 0, &mapped), invalid);
        // A staging texture is for reading back, so the write map meant for dynamic buffers is
        // refused.
        QCOMPARE(m_context->map(staging, gpu::MapType::WriteDiscard, 0, &mapped), invalid);
        // Nothing has been mapped yet: the two map calls above were both refused and must not have
        // left the texture marked as mapped.
        QCOMPARE(m_context->unmap(staging), invalid);
        QByteArray pixels;
        QCOMPARE(m_context->readTexture(staging, &pixels), invalid);
        // 64 bytes with a pitch of 16 is exactly right for 4 x 4 RGBA, so the refusal has to come
        // from the staging usage and not from the size.
        QCOMPARE(m_context->updateSubresource(staging, QByteArray(64, '\0').constData(), 16), invalid);
        QCOMPARE(m_context->copyResource(staging, source), gpu::Result(gpu::Result::Ok));
        QCOMPARE(m_context->map(staging, gpu::MapType::Read, 0, &mapped), gpu::Result(gpu::Result::Ok));
        // A second map without an unmap in between is refused, and the first one stays valid: the
        // unmap at the end still returns Ok.
        QCOMPARE(m_context->map(staging, gpu::MapType::Read, 0, &mapped), invalid);
        QCOMPARE(m_context->copyResource(staging, source), invalid); // mapped
        QCOMPARE(m_context->unmap(staging), gpu::Result(gpu::Result::Ok));
    }

    void invalidDescriptionsAreRefused()
    {
        gpu::TexturePtr texture;
        gpu::TextureDesc desc;
        desc.width = 0;
        desc.height = 10;
        QCOMPARE(m_device->createTexture2D(desc, &texture), gpu::Result(gpu::Result::InvalidArg));
        QVERIFY(!texture);
        // Bound as a shader resource only, so asking for a render target view of it must fail.
        texture = makeTexture(4, 4, gpu::Format::R8_UNorm, gpu::BindShaderResource);
        gpu::RenderTargetViewPtr rtv;
        QVERIFY(m_device->createRenderTargetView(texture, &rtv).failed());
        // One row of this R8 texture takes 4 bytes, so a pitch of 3 is too small. The array holds
        // no more than 3 bytes, so the call must be refused before any pixel is read.
        QByteArray tooShort(3, '\0');
        QVERIFY(m_context->updateSubresource(texture, tooShort.constData(), 3).failed());
    }

    void vertexIndexDrawKeepsTopRowAtTop()
    {
        gpu::TexturePtr source = makeTopRedBottomBlue(16, 16);
        QVERIFY(source);
        gpu::TexturePtr copy = copyInto(source, 32, 20);
        QVERIFY(copy);
        QByteArray pixels;
        QVERIFY(m_context->readTexture(copy, &pixels).succeeded());
        // Row 2 of 20 samples at v = 2.5 / 20 = 0.125 and row 17 at 0.875. Both are far from the
        // colour edge at 0.5, so filtering while scaling 16 rows to 20 cannot mix the two, and an
        // upside-down copy would swap them.
        const Rgba top = pixelAt(pixels, 32, 16, 2);
        const Rgba bottom = pixelAt(pixels, 32, 16, 17);
        QVERIFY2(near(top, {255, 0, 0, 255}), describe(top));
        QVERIFY2(near(bottom, {0, 0, 255, 255}), describe(bottom));
    }

    void constantBufferFeedsPixelShader()
    {
        gpu::VertexShaderPtr vs;
        gpu::PixelShaderPtr ps;
        QVERIFY(makePipeline(fullScreenVertex, constantPixel, &vs, &ps));
        const gpu::BufferPtr buffer = makeDynamicBuffer();
        QVERIFY(buffer);
        gpu::MappedSubresource mapped;
        QVERIFY(m_context->map(buffer, gpu::MapType::WriteDiscard, &mapped).succeeded());
        // The three colour channels differ, so swapped components would show. 0.5 becomes 127.5,
        // which lies within the tolerance around 128.
        const float fill[4] = {0.0f, 1.0f, 0.5f, 1.0f};
        std::memcpy(mapped.data, fill, sizeof fill);
        QVERIFY(m_context->unmap(buffer).succeeded());

        // Bound before drawCentre, which sets the shaders, target and viewport but leaves the
        // constant buffers to its caller.
        m_context->setPixelShaderConstantBuffer(0, buffer);
        Rgba c;
        QVERIFY(drawCentre(vs, ps, &c));
        QVERIFY2(near(c, {0, 255, 128, 255}), describe(c));
    }

    void eachStageReadsItsOwnConstantBuffer()
    {
        gpu::VertexShaderPtr vs;
        gpu::PixelShaderPtr ps;
        QVERIFY(makePipeline(constantVertex, tintedConstantPixel, &vs, &ps));
        // The sum is (1, 0.5, 0.5, 1), hence the expected 255,128,128,255. If both stages read
        // fill, the result would be 0,255,0,255.
        const float fill[4] = {0.0f, 0.5f, 0.0f, 1.0f};
        const float add[4] = {1.0f, 0.0f, 0.5f, 0.0f};
        gpu::BufferPtr pixelBuffer, vertexBuffer;
        gpu::BufferDesc desc;
        desc.byteWidth = int(sizeof fill);
        desc.bindFlags = gpu::BindConstantBuffer;
        // The contents are passed at creation, so no map is needed; this also covers the path for
        // initial data, which makeDynamicBuffer does not use.
        QVERIFY(m_device->createBuffer(desc, fill, &pixelBuffer).succeeded());
        QVERIFY(m_device->createBuffer(desc, add, &vertexBuffer).succeeded());

        // Both buffers use slot 0. GL has one set of uniform block bindings for all stages, so the
        // backend has to keep the two slots apart.
        m_context->setPixelShaderConstantBuffer(0, pixelBuffer);
        m_context->setVertexShaderConstantBuffer(0, vertexBuffer);
        Rgba c;
        QVERIFY(drawCentre(vs, ps, &c));
        QVERIFY2(near(c, {255, 128, 128, 255}), describe(c));
    }

    void clearAndViewportFromTheTop()
    {
        gpu::VertexShaderPtr vs;
        gpu::PixelShaderPtr ps;
        QVERIFY(makePipeline(fullScreenVertex, copyPixel, &vs, &ps));
        gpu::TexturePtr source = makeTopRedBottomBlue(2, 2);
        gpu::TexturePtr target = makeTexture(10, 10, gpu::Format::R8G8B8A8_UNorm, gpu::BindRenderTarget);
        gpu::RenderTargetViewPtr rtv;
        gpu::ShaderResourceViewPtr srv;
        QVERIFY(m_device->createRenderTargetView(target, &rtv).succeeded());
        QVERIFY(m_device->createShaderResourceView(source, &srv).succeeded());
        const float green[4] = {0, 1, 0, 1};
        m_context->clearRenderTargetView(rtv, green);
        m_context->setRenderTarget(rtv);
        // Upper-left 4x4 corner only.
        m_context->setViewport({0, 0, 4, 4, 0, 1});
        m_context->setVertexShader(vs);
        m_context->setPixelShader(ps);
        // No sampler is bound here, unlike in copyInto. Target row 0 samples the 2 x 2 source at v
        // = 0.125, above the centre of its first row at 0.25, so pure red also shows that the blue
        // row is not wrapped in and blended.
        m_context->setPixelShaderResource(0, srv);
        QVERIFY(m_context->draw(3, 0).succeeded());
        QByteArray pixels;
        QVERIFY(m_context->readTexture(target, &pixels).succeeded());
        QVERIFY2(near(pixelAt(pixels, 10, 1, 0), {255, 0, 0, 255}), describe(pixelAt(pixels, 10, 1, 0)));
        QVERIFY(near(pixelAt(pixels, 10, 8, 8), {0, 255, 0, 255}));
        // This is the lower-left corner, where a viewport at (0,0) would land with GL's own
        // bottom-left origin. It must keep the clear colour.
        QVERIFY(near(pixelAt(pixels, 10, 1, 8), {0, 255, 0, 255}));
    }

    void vertexBufferDraw()
    {
        gpu::VertexShaderPtr vs;
        gpu::PixelShaderPtr ps;
        gpu::ShaderBlobPtr vsBlob;
        QVERIFY(makePipeline(quadVertex, copyPixel, &vs, &ps, &vsBlob));
        // The last number of each element is its byte offset: two floats of position fill bytes 0
        // to 7 and the texture coordinate starts at 8, giving the 16-byte stride passed to
        // setVertexBuffer.
        const gpu::InputElementDesc elements[] = {
            {"POSITION", 0, gpu::Format::R32G32_Float, 0, 0},
            {"TEXCOORD", 0, gpu::Format::R32G32_Float, 0, 8},
        };
        gpu::InputLayoutPtr layout;
        QVERIFY(m_device->createInputLayout(elements, 2, vsBlob, &layout).succeeded());
        // 6 vertices of 16 bytes make 96, the same size as the 24 floats of quad copied in below.
        const gpu::BufferPtr vertices = makeDynamicBuffer(96, gpu::BindVertexBuffer);
        QVERIFY(vertices);
        // Left half of the target.
        const float l = -1, r = 0, t = 1, b = -1;
        // Two triangles, each vertex given as x, y, u, v. The top edge y = 1 has v = 0, so source
        // row 0 ends up at the top. With r = 0 the quad stops at the middle of the target.
        const float quad[24] = {l, t, 0, 0, r, t, 1, 0, l, b, 0, 1, r, t, 1, 0, r, b, 1, 1, l, b, 0, 1};
        gpu::MappedSubresource mapped;
        QVERIFY(m_context->map(vertices, gpu::MapType::WriteDiscard, &mapped).succeeded());
        std::memcpy(mapped.data, quad, sizeof quad);
        m_context->unmap(vertices);

        gpu::TexturePtr source = makeTopRedBottomBlue(8, 8);
        gpu::TexturePtr target = makeTexture(20, 20, gpu::Format::R8G8B8A8_UNorm, gpu::BindRenderTarget);
        gpu::RenderTargetViewPtr rtv;
        gpu::ShaderResourceViewPtr srv;
        gpu::SamplerStatePtr sampler;
        QVERIFY(m_device->createRenderTargetView(target, &rtv).succeeded());
        QVERIFY(m_device->createShaderResourceView(source, &srv).succeeded());
        QVERIFY(m_device->createSamplerState(gpu::SamplerDesc(), &sampler).succeeded());
        const float black[4] = {0, 0, 0, 1};
        m_context->clearRenderTargetView(rtv, black);
        m_context->setRenderTarget(rtv);
        m_context->setViewport({0, 0, 20, 20, 0, 1});
        m_context->setInputLayout(layout);
        m_context->setVertexBuffer(0, vertices, 16, 0);
        m_context->setVertexShader(vs);
        m_context->setPixelShader(ps);
        m_context->setPixelShaderSampler(0, sampler);
        m_context->setPixelShaderResource(0, srv);
        QVERIFY(m_context->draw(6, 0).succeeded());
        QByteArray pixels;
        QVERIFY(m_context->readTexture(target, &pixels).succeeded());
        QVERIFY2(near(pixelAt(pixels, 20, 4, 2), {255, 0, 0, 255}), describe(pixelAt(pixels, 20, 4, 2)));
        QVERIFY2(near(pixelAt(pixels, 20, 4, 17), {0, 0, 255, 255}), describe(pixelAt(pixels, 20, 4, 17)));
        // Column 15 lies right of the quad, which covers columns 0 to 9, so it has to keep the
        // black of the clear. A wrong stride or offset would be likely to spill into it.
        QVERIFY(near(pixelAt(pixels, 20, 15, 5), {0, 0, 0, 255}));
    }

    void shaderSyntaxErrorReturnsCompilerText()
    {
        gpu::ShaderBlobPtr blob;
        QString text;
        const gpu::Result result = m_device->compileShader("#version 330 core\nvoid main() { this is not glsl }\n",
                                                           "main", gpu::ShaderStage::Pixel, &blob, &text);
        QCOMPARE(result, gpu::Result(gpu::Result::Fail));
        QVERIFY(!blob);
        // Only the presence of text is checked, since the wording comes from the driver's compiler
        // and differs between drivers.
        QVERIFY2(!text.isEmpty(), "the compiler's text is returned");
    }

    // GLSL itself knows only main as the entry point, so the backend has to make a differently
    // named function work. The test stops at compilation and draws nothing.
    void otherEntryPointName()
    {
        gpu::ShaderBlobPtr blob;
        QString text;
        const char *source = "#version 330 core\nout vec4 c;\nvoid shade() { c = vec4(1.0); }\n";
        QVERIFY2(m_device->compileShader(source, "shade", gpu::ShaderStage::Pixel, &blob, &text).succeeded(),
                 qPrintable(text));
    }

    // The names serve twice: runCall picks its branch by them, and the expected log message must
    // contain them. A new row needs a branch there with the same spelling.
    void earlierGlErrorIsLoggedNotBlamed_data()
    {
        QTest::addColumn<QByteArray>("call");
        for (const char *call : {"createTexture2D", "createSamplerState", "createBuffer", "updateSubresource", "draw",
                                 "unmap"})
            QTest::newRow(call) << QByteArray(call);
    }

    // An error someone else left must neither vanish unseen nor fail the next call.
    void earlierGlErrorIsLoggedNotBlamed()
    {
        QFETCH(QByteArray, call);
        // Qt Test fails a test whose announced message does not arrive, so this line checks the
        // logging as well as silencing it.
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression("GPU: earlier GL_INVALID_ENUM .* still pending before " + call));
        const gpu::Result result = runCall(call, [this]() {
            // The invalid capability raises GL_INVALID_ENUM, which stays pending until someone
            // queries it. If deviceGl() returned null nothing would be raised, and the missing
            // warning would fail the test.
            if (auto *gl = deviceGl())
                gl->glEnable(0xDEAD);
        });
        QCOMPARE(result, gpu::Result(gpu::Result::Ok));
    }

    void glFailureIsReported_data()
    {
        QTest::addColumn<QByteArray>("call");
        QTest::addColumn<quint32>("expected");
        QTest::newRow("upload from a bound pixel buffer too small") << QByteArray("updateSubresource")
                                                                   << quint32(gpu::Result::Fail);
        QTest::newRow("draw into a target without storage") << QByteArray("draw") << quint32(gpu::Result::Fail);
    }

    void glFailureIsReported()
    {
        QFETCH(QByteArray, call);
        QFETCH(quint32, expected);
        // Stays 0 in the draw row, where no buffer is created; glDeleteBuffers ignores 0, so the
        // clean-up below can serve both rows.
        GLuint unpackBuffer = 0;
        const auto provoke = [&]() {
            auto *gl = deviceGl();
            // Inside a lambda this leaves the lambda and not the test. The failure is recorded all
            // the same, and the test goes on to the checks after runCall.
            QVERIFY(gl);
            if (call == "updateSubresource") {
                // The upload then reads from this 4-byte buffer, far too short.
                gl->glGenBuffers(1, &unpackBuffer);
                // While a buffer is bound here, GL takes the data pointer of an upload as an
                // offset into that buffer. The upload needs 64 bytes, so it cannot succeed.
                gl->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, unpackBuffer);
                gl->glBufferData(GL_PIXEL_UNPACK_BUFFER, 4, nullptr, GL_STREAM_DRAW);
            } else {
                // Texture unit 0 still holds the target created last: its
                // storage goes, so the target's framebuffer is incomplete.
                gl->glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, 0, 0, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
            }
        };
        // The pattern stops at the GL_ prefix because the two rows raise different errors: one
        // comes from the upload, the other from an incomplete framebuffer.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression("GPU: " + call + " failed with GL_"));
        const gpu::Result result = runCall(call, provoke);
        if (auto *gl = deviceGl()) {
            // The binding was made with raw GL, so it is also undone that way, after the call has
            // returned, to keep later uploads from reading out of the small buffer.
            gl->glBindBuffer(GL_PIXEL_UNPACK_BUFFER, 0);
            gl->glDeleteBuffers(1, &unpackBuffer);
        }
        QCOMPARE(result, gpu::Result(expected));
    }

    void swapChainCreateResizePresent()
    {
        gpu::RenderWindow window(m_device->windowSurfaceType());
        const gpu::SwapChainPtr swapChain = shownSwapChain(window, QSize(64, 48), QSize(32, 24));
        QVERIFY(swapChain);
        QCOMPARE(swapChain->desc().bufferCount, 2);
        gpu::TexturePtr backBuffer;
        QVERIFY(swapChain->getBuffer(0, &backBuffer).succeeded());
        QCOMPARE(backBuffer->size(), QSize(32, 24));
        gpu::RenderTargetViewPtr rtv;
        QVERIFY(m_device->createRenderTargetView(backBuffer, &rtv).succeeded());
        const float green[4] = {0, 1, 0, 1};
        m_context->clearRenderTargetView(rtv, green);
        // Compared with Ok, since succeeded() would also accept Occluded and hide that nothing was
        // shown.
        QCOMPARE(swapChain->present(1), gpu::Result(gpu::Result::Ok));

        // The view of the old back buffer is given up before the resize. The backBuffer pointer is
        // still held and gets replaced by the next getBuffer, which must return the new size.
        rtv.reset();
        QVERIFY(swapChain->resizeBuffers(0, 20, 10, gpu::Format::Unknown).succeeded());
        QVERIFY(swapChain->getBuffer(0, &backBuffer).succeeded());
        QCOMPARE(backBuffer->size(), QSize(20, 10));
        QCOMPARE(swapChain->desc().width, 20);
        QVERIFY(m_device->createRenderTargetView(backBuffer, &rtv).succeeded());
        const float magenta[4] = {1, 0, 1, 1};
        m_context->clearRenderTargetView(rtv, magenta);
        QVERIFY(swapChain->present(1).succeeded());
        QByteArray pixels;
        // Read after the present, so this also checks that presenting leaves the back buffer's
        // contents in place.
        QVERIFY(m_context->readTexture(backBuffer, &pixels).succeeded());
        QVERIFY(near(pixelAt(pixels, 20, 10, 5), {255, 0, 255, 255}));

        // What the window shows: the back buffer scaled over the whole window.
        const Rgba centre = presentedCentre(swapChain);
        QVERIFY2(near(centre, {255, 0, 255, 255}), describe(centre));
    }

    // Texture names are reused after free: the third back buffer may get the
    // first one's name, which the window's read framebuffer still holds.
    void presentAfterTwoResizesShowsNewBackBuffer()
    {
        gpu::RenderWindow window(m_device->windowSurfaceType());
        const gpu::SwapChainPtr swapChain = shownSwapChain(window, QSize(40, 30), QSize(40, 30));
        QVERIFY(swapChain);
        // Fetches the back buffer on each call and keeps no reference after returning. A texture
        // held here across a resize would stay alive, and its name could not be reused, which is
        // the case being tested.
        const auto fillBackBuffer = [&](const float rgba[4]) {
            gpu::TexturePtr backBuffer;
            gpu::RenderTargetViewPtr rtv;
            if (swapChain->getBuffer(0, &backBuffer).failed()
                || m_device->createRenderTargetView(backBuffer, &rtv).failed())
                return false;
            m_context->clearRenderTargetView(rtv, rgba);
            return true;
        };
        const float green[4] = {0, 1, 0, 1};
        QVERIFY(fillBackBuffer(green));
        QCOMPARE(swapChain->present(1), gpu::Result(gpu::Result::Ok));
        QVERIFY(swapChain->resizeBuffers(0, 20, 15, gpu::Format::Unknown).succeeded());
        // Back to the first size, so the third back buffer matches the first in everything but its
        // contents.
        QVERIFY(swapChain->resizeBuffers(0, 40, 30, gpu::Format::Unknown).succeeded());
        // Differs from the first fill, so an image taken from the old back buffer could not pass
        // for the new one.
        const float magenta[4] = {1, 0, 1, 1};
        QVERIFY(fillBackBuffer(magenta));
        const Rgba centre = presentedCentre(swapChain);
        QVERIFY2(near(centre, {255, 0, 255, 255}), describe(centre));
    }

    void swapChainInChildWidget()
    {
        QWidget parent;
        parent.resize(120, 80);
        auto *window = new gpu::RenderWindow(m_device->windowSurfaceType());
        // The container takes ownership of the window and is itself a child of parent, so the
        // window is deleted together with parent at the end of the test.
        QWidget *container = QWidget::createWindowContainer(window, &parent);
        container->setGeometry(10, 10, 80, 45);
        parent.show();
        QVERIFY(QTest::qWaitForWindowExposed(&parent));
        // The embedded window is exposed separately from its parent, possibly later, so waiting
        // for the parent alone is not enough for a present to return Ok.
        QTRY_VERIFY_WITH_TIMEOUT(window->isExposed(), 10000);
        gpu::SwapChainDesc desc;
        // Twice the 80 x 45 of the container, so the buffer size and the widget's logical size are
        // different on purpose of the check.
        desc.width = 160;
        desc.height = 90;
        gpu::SwapChainPtr swapChain;
        QVERIFY(m_device->createSwapChain(desc, window, &swapChain).succeeded());
        gpu::TexturePtr backBuffer;
        QVERIFY(swapChain->getBuffer(0, &backBuffer).succeeded());
        gpu::RenderTargetViewPtr rtv;
        QVERIFY(m_device->createRenderTargetView(backBuffer, &rtv).succeeded());
        const float blue[4] = {0, 0, 1, 1};
        m_context->clearRenderTargetView(rtv, blue);
        QCOMPARE(swapChain->present(1), gpu::Result(gpu::Result::Ok));
        // The swap chain dies before the window it presents into.
        swapChain.reset();
    }

    void presentOnHiddenWindowIsOccluded()
    {
        gpu::RenderWindow window(m_device->windowSurfaceType());
        window.resize(16, 16);
        gpu::SwapChainDesc desc;
        desc.width = 16;
        desc.height = 16;
        gpu::SwapChainPtr swapChain;
        // Creating the swap chain works although show() is never called; it is present() that
        // notices the hidden window, and it answers with a success code.
        QVERIFY(m_device->createSwapChain(desc, &window, &swapChain).succeeded());
        QCOMPARE(swapChain->present(1), gpu::Result(gpu::Result::Occluded));
    }

    void uploadIsVisibleFromWindowContext()
    {
        gpu::RenderWindow window(m_device->windowSurfaceType());
        window.resize(16, 16);
        window.show();
        QVERIFY(QTest::qWaitForWindowExposed(&window));
        gpu::SwapChainDesc desc;
        desc.width = 16;
        desc.height = 16;
        gpu::SwapChainPtr swapChain;
        QVERIFY(m_device->createSwapChain(desc, &window, &swapChain).succeeded());

        gpu::TexturePtr texture = makeTopRedBottomBlue(8, 8);
        QVERIFY(texture);
        // Presenting hands the device's queued work over to the window context.
        QVERIFY(swapChain->present(1).succeeded());

        QOpenGLContext *windowContext = gpu::opengl::windowContext(swapChain);
        QVERIFY(windowContext);
        // Textures are visible across contexts only when those share objects, so the texture name
        // used below has a meaning here because of this relation.
        QCOMPARE(windowContext->shareContext(), gpu::opengl::deviceContext(m_device));
        QVERIFY(windowContext->makeCurrent(&window));
        auto *gl = QOpenGLVersionFunctionsFactory::get<QOpenGLFunctions_3_3_Core>(windowContext);
        QVERIFY(gl);
        // Framebuffer objects are not shared between contexts, unlike textures. This one must be
        // created, used and deleted while the window context is current.
        GLuint fbo = 0;
        gl->glGenFramebuffers(1, &fbo);
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, fbo);
        gl->glFramebufferTexture2D(GL_READ_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                                   gpu::opengl::textureName(texture), 0);
        QCOMPARE(gl->glCheckFramebufferStatus(GL_READ_FRAMEBUFFER), GLenum(GL_FRAMEBUFFER_COMPLETE));
        QByteArray pixels(8 * 8 * 4, '\0');
        gl->glPixelStorei(GL_PACK_ALIGNMENT, 1);
        gl->glReadPixels(0, 0, 8, 8, GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());
        gl->glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        gl->glDeleteFramebuffers(1, &fbo);
        // Leaves no context current on this thread. The checks that follow look only at bytes
        // already copied into pixels and need no GL.
        windowContext->doneCurrent();
        // Row 0 of the texture is the top (red) row.
        QVERIFY2(near(pixelAt(pixels, 8, 3, 0), {255, 0, 0, 255}), describe(pixelAt(pixels, 8, 3, 0)));
        QVERIFY(near(pixelAt(pixels, 8, 3, 7), {0, 0, 255, 255}));
    }
};

static void shareOpenGLContexts()
{
    // Qt reads this attribute when the application object is constructed, so setting it inside a
    // test would be too late. The setter is static and works without an application instance.
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
// Runs the function during static initialisation, before main() and thus before the application
// object that the test main creates.
Q_CONSTRUCTOR_FUNCTION(shareOpenGLContexts)

OTVP_TEST_MAIN(TestGpuDevice)
#include "tst_gpudevice.moc"
