/*
 * Runs the GPU mixer on small solid-colour frames and reads the result back to the CPU to check
 * blending, sizes, fallbacks and resource lifetime. The fixture makes a device and context before
 * a test runs and drops them after it. A test uploads its inputs with solidFrame, passes them to
 * render as current and next, and samples the output through centreOf and near. Since the inputs
 * are one flat colour, a single centre pixel is enough to judge the blend.
 */
#include "gpu/device.h"
#include "gpu/devicecontext.h"
#include "playout/gpumixer.h"
#include "support/testmain.h"

#include <QtTest>
#include <cmath>
#include <limits>

namespace {

// Shared with captureMessages, a plain function that can carry no state of its own; a test clears
// the list before it starts counting.
QStringList s_messages;
QtMessageHandler s_previousHandler = nullptr;

// Records the text and then forwards it, so messages still reach the handler that was installed
// before, QtTest's logging included.
void captureMessages(QtMsgType type, const QMessageLogContext &context, const QString &message)
{
    s_messages << message;
    if (s_previousHandler)
        s_previousHandler(type, context, message);
}

} // namespace

class TestGpuMixer : public QObject
{
    Q_OBJECT

private:
    gpu::DevicePtr m_device;
    gpu::DeviceContextPtr m_context;

    // Uploads rows of width * 4 bytes with no padding, in red, green, blue, alpha order, the same
    // order centreOf reads back. A failed step gives an empty frame.
    GpuVideoFrame solidFrame(const QSize &size, const QColor &colour)
    {
        gpu::TextureDesc desc;
        desc.width = size.width();
        desc.height = size.height();
        desc.bindFlags = gpu::BindShaderResource | gpu::BindRenderTarget;
        gpu::TexturePtr texture;
        if (m_device->createTexture2D(desc, &texture).failed())
            return {};
        QByteArray pixels;
        for (int i = 0; i < size.width() * size.height(); ++i)
            pixels.append(char(colour.red())).append(char(colour.green())).append(char(colour.blue())).append(char(colour.alpha()));
        if (m_context->updateSubresource(texture, pixels.constData(), size.width() * 4).failed())
            return {};
        return GpuVideoFrame(texture, size);
    }

    // Picks the pixel at column w / 2 of row h / 2. For 16 x 8 that is pixel 4 * 16 + 8 = 72, byte
    // offset 288. A failed readback gives an invalid QColor.
    QColor centreOf(const GpuVideoFrame &frame)
    {
        QByteArray pixels;
        if (m_context->readTexture(frame.texture, &pixels).failed())
            return {};
        const int w = frame.texture->size().width(), h = frame.texture->size().height();
        const auto *p = reinterpret_cast<const uchar *>(pixels.constData()) + (qsizetype(h / 2) * w + w / 2) * 4;
        return QColor(p[0], p[1], p[2], p[3]);
    }

    // Allows for rounding in the 8-bit blend, separately for the four channels, alpha included.
    static bool near(const QColor &a, const QColor &b, int fuzz = 2)
    {
        return qAbs(a.red() - b.red()) <= fuzz && qAbs(a.green() - b.green()) <= fuzz
            && qAbs(a.blue() - b.blue()) <= fuzz && qAbs(a.alpha() - b.alpha()) <= fuzz;
    }

private slots:
    // QtTest calls this before each test function and each data row, so no GPU state carries over;
    // a skip here also skips the test body.
    void init()
    {
        if (gpu::createDevice(&m_device, &m_context).failed())
            QSKIP("no GPU device on this platform");
    }

    void cleanup()
    {
        m_context.reset();
        m_device.reset();
    }

    // At 0.25 red is 255 * 0.75 = 191.25 and blue 255 * 0.25 = 63.75, hence 191 and 64. NaN has
    // its own row because it compares false with both bounds and can slip through a clamp.
    void blendsByProgress_data()
    {
        QTest::addColumn<float>("progress");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("0: plain copy of current") << 0.0f << QColor(255, 0, 0);
        QTest::newRow("0.25") << 0.25f << QColor(191, 0, 64);
        QTest::newRow("1") << 1.0f << QColor(0, 0, 255);
        QTest::newRow("below 0 clamps") << -0.5f << QColor(255, 0, 0);
        QTest::newRow("above 1 clamps") << 1.7f << QColor(0, 0, 255);
        QTest::newRow("NaN counts as 0") << std::numeric_limits<float>::quiet_NaN() << QColor(255, 0, 0);
    }

    void blendsByProgress()
    {
        QFETCH(float, progress);
        QFETCH(QColor, expected);
        GpuMixer mixer(m_device, m_context);
        const GpuVideoFrame red = solidFrame(QSize(16, 8), QColor(255, 0, 0));
        const GpuVideoFrame blue = solidFrame(QSize(16, 8), QColor(0, 0, 255));
        const GpuVideoFrame mixed = mixer.render(red, blue, progress);
        QVERIFY(mixed.isValid());
        QCOMPARE(mixed.size, QSize(16, 8));
        // Holds at progress 0 too: the plain copy goes into the mixer's own texture, not back out
        // as the input.
        QVERIFY(mixed.texture != red.texture);
        const QColor c = centreOf(mixed);
        QVERIFY2(near(c, expected), qPrintable(c.name(QColor::HexArgb)));
    }

    // The inputs are the transporters' textures, rendered into again right
    // after the pass: once the pass is done nothing of the mixer's holds them.
    void inputsAreReleasedAfterThePass()
    {
        GpuMixer mixer(m_device, m_context);
        std::weak_ptr<gpu::Texture> current, next;
        {
            const GpuVideoFrame red = solidFrame(QSize(8, 8), QColor(255, 0, 0));
            const GpuVideoFrame blue = solidFrame(QSize(8, 8), QColor(0, 0, 255));
            current = red.texture;
            next = blue.texture;
            QVERIFY(mixer.render(red, blue, 0.5f).isValid());
        }
        // The inner scope has dropped the test's own references, so a texture still alive here
        // would be held elsewhere. The mixer's output texture, by contrast, must survive the pass.
        QVERIFY(current.expired());
        QVERIFY(next.expired());
        QVERIFY(mixer.mixTexture());
    }

    // Progress 0.6 would visibly darken the green if the absent frame were blended in as black.
    void missingNextFallsBackToCurrent()
    {
        GpuMixer mixer(m_device, m_context);
        const GpuVideoFrame green = solidFrame(QSize(8, 8), QColor(0, 255, 0));
        const GpuVideoFrame mixed = mixer.render(green, GpuVideoFrame(), 0.6f);
        QVERIFY(mixed.isValid());
        QVERIFY(near(centreOf(mixed), QColor(0, 255, 0)));
    }

    void nothingWithoutCurrentFrame()
    {
        GpuMixer mixer(m_device, m_context);
        const GpuVideoFrame blue = solidFrame(QSize(8, 8), QColor(0, 0, 255));
        QVERIFY(!mixer.render(GpuVideoFrame(), blue, 0.0f).isValid());
        // A texture alone is not enough: with an invalid size the current frame counts as missing.
        QVERIFY(!mixer.render(GpuVideoFrame(blue.texture, QSize(-1, -1)), blue, 0.0f).isValid());
    }

    void outputFollowsCurrentSize()
    {
        GpuMixer mixer(m_device, m_context);
        const GpuVideoFrame big = solidFrame(QSize(1920, 1080), QColor(255, 0, 0));
        const GpuVideoFrame small = solidFrame(QSize(1280, 720), QColor(0, 0, 255));
        // Keeping this reference holds the first output alive, so a later texture cannot reuse its
        // address and upset the pointer comparisons.
        gpu::TexturePtr firstMix;
        for (float progress : {0.0f, 0.3f, 0.9f, 1.0f}) {
            const GpuVideoFrame mixed = mixer.render(big, small, progress);
            QCOMPARE(mixed.size, QSize(1920, 1080));
            QCOMPARE(mixed.texture->size(), QSize(1920, 1080));
            if (!firstMix)
                firstMix = mixed.texture;
            // One output texture serves the whole transition; progress must not cause a
            // reallocation.
            QCOMPARE(mixed.texture, firstMix);
        }
        // Transition complete: the smaller deck is current, progress back at 0.
        const GpuVideoFrame after = mixer.render(small, big, 0.0f);
        QCOMPARE(after.size, QSize(1280, 720));
        QVERIFY(after.texture != firstMix);
        QVERIFY(near(centreOf(after), QColor(0, 0, 255)));
    }

    // Counts log messages to tell what was rebuilt: two renders around a reset create the mix
    // texture twice but the shaders once. The message texts must therefore match the mixer's
    // exactly.
    void resetKeepsShaders()
    {
        s_messages.clear();
        s_previousHandler = qInstallMessageHandler(captureMessages);
        GpuMixer mixer(m_device, m_context);
        const GpuVideoFrame red = solidFrame(QSize(8, 8), QColor(255, 0, 0));
        const GpuVideoFrame first = mixer.render(red, red, 0.0f);
        mixer.reset();
        QVERIFY(!mixer.mixTexture());
        QVERIFY(mixer.shadersReady());
        const GpuVideoFrame second = mixer.render(red, red, 0.0f);
        qInstallMessageHandler(s_previousHandler);
        QVERIFY(first.isValid() && second.isValid());
        QCOMPARE(s_messages.count(QStringLiteral("CROSSFADER: GPU mix shaders ready")), 1);
        QCOMPARE(s_messages.filter(QStringLiteral("CROSSFADER: mix texture created:")).size(), 2);
        QVERIFY(near(centreOf(second), QColor(255, 0, 0)));
    }

    void withoutDeviceWarns()
    {
        GpuMixer mixer;
        const GpuVideoFrame red = solidFrame(QSize(8, 8), QColor(255, 0, 0));
        // Must come before the render; QtTest also fails the test if the expected warning never
        // arrives.
        QTest::ignoreMessage(QtWarningMsg, "CROSSFADER: GPU device is null");
        QVERIFY(!mixer.render(red, red, 0.0f).isValid());
    }
};

// Qt needs this attribute set before the application object exists, so it is registered to run
// during static initialisation, ahead of main.
static void shareOpenGLContexts()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
Q_CONSTRUCTOR_FUNCTION(shareOpenGLContexts)

OTVP_TEST_MAIN(TestGpuMixer)
#include "tst_gpumixer.moc"
