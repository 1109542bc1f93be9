/*
 * Checks how a picture is fitted to an output and how the output window shows it. Table-driven
 * tests cover the adaptation texts and the render rectangle as plain arithmetic. The others join
 * an output window to a program thread in an OutputRig, give the window an output, wait until it
 * is exposed, load an image into deck 0 and read the back buffer on the program thread. Draws
 * happen on that thread, so the tests watch the renderer's counters to learn when there is
 * something new to look at.
 */
#include "gpu/device.h"
#include "gpu/devicecontext.h"
#include "gpu/swapchain.h"
#include "playout/outputadaptation.h"
#include "output/outputwindow.h"
#include "playout/programrenderer.h"
#include "playout/programthread.h"
#include "support/testenvironment.h"
#include "support/testmain.h"

#include <QGuiApplication>
#include <QImage>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <memory>

namespace {

struct Rgb
{
    int r = -1, g = -1, b = -1;
};

// Each channel is judged on its own, limits included: for an expected red of 230 the values 218 to
// 242 pass. One channel that is far off fails the pixel, however close the other two are.
bool near(const Rgb &p_pixel, const QColor &p_expected)
{
    const int tolerance = 12;
    return std::abs(p_pixel.r - p_expected.red()) <= tolerance && std::abs(p_pixel.g - p_expected.green()) <= tolerance
        && std::abs(p_pixel.b - p_expected.blue()) <= tolerance;
}

// A program thread without media players, presenting into one output window.
struct OutputRig
{
    // Has to succeed before the other helpers are used, as they dereference program. It gives
    // false when the thread came up without a device.
    bool start()
    {
        program = std::make_unique<ProgramThread>(nullptr, nullptr);
        window.setProgramThread(program.get());
        return program->device() != nullptr;
    }
    // p_size is the output's raster and need not match the real screen. The window covers the
    // primary screen while the buffers stay at, say, 192 x 108, so pixel positions in the tests
    // don't depend on the display.
    OutputInfo output(const QSize &p_size) const
    {
        OutputInfo info;
        info.connector = QStringLiteral("HDMI");
        info.size = p_size;
        info.screen = QGuiApplication::primaryScreen();
        info.position = info.screen->geometry().topLeft();
        info.connected = true;
        return info;
    }
    // The output's back buffer as the program thread last drew it.
    QImage backBuffer()
    {
        // Filled by reference from the program thread and returned right after the call, so this
        // relies on runOnProgramThread coming back only when the lambda is done.
        QImage image;
        program->runOnProgramThread([&] {
            gpu::TexturePtr buffer;
            const gpu::SwapChainPtr chain = program->renderer()->outputSwapChain();
            QByteArray pixels;
            // On failure the image stays null; its size of 0 x 0 then fails a caller's size
            // comparison.
            if (!chain || chain->getBuffer(0, &buffer).failed()
                || program->context()->readTexture(buffer, &pixels).failed())
                return;
            const gpu::SwapChainDesc desc = chain->desc();
            // This QImage constructor only wraps the bytes, and pixels dies with the lambda, so
            // copy() is needed to give the image its own memory. Rows are tightly packed: 192
            // pixels make 768 bytes.
            image = QImage(reinterpret_cast<const uchar *>(pixels.constData()), desc.width, desc.height,
                           desc.width * 4, QImage::Format_RGBA8888)
                        .copy();
        });
        return image;
    }
    void waitForRefreshes(quint64 p_count)
    {
        // The goal counts from now, not from the start. A timeout is recorded as a failure but
        // returns only from this helper, so the calling test runs on.
        const quint64 until = program->renderer()->counters().refreshes + p_count;
        QTRY_VERIFY_WITH_TIMEOUT(program->renderer()->counters().refreshes >= until, 10000);
    }

    // Members are destroyed in reverse order: the program thread goes first, while the window it
    // presents into still exists. Swapping the two declarations would turn that round.
    OutputWindow window;
    std::unique_ptr<ProgramThread> program;
};

Rgb pixelAt(const QImage &p_image, int p_x, int p_y)
{
    const QColor colour = p_image.pixelColor(p_x, p_y);
    return {colour.red(), colour.green(), colour.blue()};
}

} // namespace

class TestOutputWindow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void adaptationTexts_data();
    void adaptationTexts();
    void renderRectangle_data();
    void renderRectangle();
    void windowIsAFramelessToolWithItsTitle();
    void closeHidesAndSetOutputShowsAgain();
    void outputWithoutScreenShowsNothing();
    void pictureIsPlacedOnTheOutput_data();
    void pictureIsPlacedOnTheOutput();
    void unknownAdaptationIsFitted();
    void newOutputSizeResizesTheBuffers();
    void removedScreenHidesTheWindow();
    void onlyTheOutputWindowWaitsForVerticalBlank();

private:
    QString writePicture(const QSize &p_size, const QColor &p_colour);

    TestEnvironment m_environment;
    QTemporaryDir m_media;
};

void TestOutputWindow::initTestCase()
{
    QVERIFY(m_environment.isValid());
    QVERIFY(m_media.isValid());
}

QString TestOutputWindow::writePicture(const QSize &p_size, const QColor &p_colour)
{
    QImage image(p_size, QImage::Format_RGB32);
    image.fill(p_colour);
    // Size and colour make the name, with the # cut off: 96 x 54 in (230, 20, 20) becomes
    // 96x54_e61414.png. An empty string tells the caller that saving failed.
    const QString path =
        m_media.filePath(QStringLiteral("%1x%2_%3.png").arg(p_size.width()).arg(p_size.height()).arg(p_colour.name().mid(1)));
    return image.save(path) ? path : QString();
}

void TestOutputWindow::adaptationTexts_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<int>("mode");
    QTest::newRow("direct") << "Direct I/O — no sizing or framing" << int(OutputAdaptation::DirectIo);
    QTest::newRow("fit") << "Fit to Output" << int(OutputAdaptation::FitToOutput);
    QTest::newRow("adapt h") << "Adapt horizontally" << int(OutputAdaptation::AdaptHorizontally);
    QTest::newRow("adapt v") << "Adapt vertically" << int(OutputAdaptation::AdaptVertically);
    // Other texts for the same modes are accepted too; this row and the next two map onto modes
    // already listed above.
    QTest::newRow("io equal") << "I/O Equal" << int(OutputAdaptation::DirectIo);
    QTest::newRow("extend h") << "Extend horizontally" << int(OutputAdaptation::AdaptHorizontally);
    QTest::newRow("extend v") << "Extend vertically" << int(OutputAdaptation::AdaptVertically);
    // The match is exact, letter case included. modeOf reports Unknown and doesn't fall back
    // itself; the fitting of unknown texts is seen at the window, in unknownAdaptationIsFitted.
    QTest::newRow("stretch") << "Stretch" << int(OutputAdaptation::Unknown);
    QTest::newRow("other case") << "fit to output" << int(OutputAdaptation::Unknown);
    QTest::newRow("empty") << "" << int(OutputAdaptation::Unknown);
}

void TestOutputWindow::adaptationTexts()
{
    QFETCH(QString, text);
    QFETCH(int, mode);
    QCOMPARE(int(OutputAdaptation::modeOf(text)), mode);
}

void TestOutputWindow::renderRectangle_data()
{
    QTest::addColumn<QString>("adaptation");
    QTest::addColumn<QSize>("input");
    QTest::addColumn<QSize>("output");
    QTest::addColumn<QRectF>("rect");
    const QSize hd(1920, 1080);
    // Direct keeps the size and centres it: (1920 - 1280) / 2 = 320 and (1080 - 720) / 2 = 180.
    QTest::newRow("720p direct") << "Direct I/O — no sizing or framing" << QSize(1280, 720) << hd
                                 << QRectF(320, 180, 1280, 720);
    // A larger picture gets a negative origin, (1920 - 3840) / 2 = -960, so equal parts are cut
    // off on opposite sides.
    QTest::newRow("2160p direct cropped") << "Direct I/O — no sizing or framing" << QSize(3840, 2160) << hd
                                          << QRectF(-960, -540, 3840, 2160);
    // The width is set to 1920 and the height follows the picture's ratio: 1080 * 1920 / 1440 =
    // 1440. That is 360 too tall, so the top lies at -180.
    QTest::newRow("4:3 adapt h cropped") << "Adapt horizontally" << QSize(1440, 1080) << hd
                                         << QRectF(0, -180, 1920, 1440);
    QTest::newRow("4:3 adapt v pillars") << "Adapt vertically" << QSize(1440, 1080) << hd << QRectF(240, 0, 1440, 1080);
    QTest::newRow("scope adapt h bars") << "Adapt horizontally" << QSize(1920, 800) << hd << QRectF(0, 140, 1920, 800);
    // Fit takes the output's size as it is and gives up the picture's ratio, here 16:9 pressed
    // into 5:4.
    QTest::newRow("fit squeezes") << "Fit to Output" << hd << QSize(1280, 1024) << QRectF(0, 0, 1280, 1024);
    // The offset keeps its fraction: (200 - 101) / 2 = 49.5. Integer division would lose the half
    // pixel.
    QTest::newRow("half pixel") << "Direct I/O — no sizing or framing" << QSize(101, 51) << QSize(200, 100)
                                << QRectF(49.5, 24.5, 101, 51);
    // 5 * 1 / 2 = 2.5 rounds away from zero to 3, not to the even 2.
    QTest::newRow("rounding half away") << "Adapt horizontally" << QSize(2, 1) << QSize(5, 100)
                                        << QRectF(0, 48.5, 5, 3);
    // The offset comes from the rounded size and isn't rounded itself: the width 2.5 becomes 3,
    // then (100 - 3) / 2 = 48.5.
    QTest::newRow("rounding half away v") << "Adapt vertically" << QSize(1, 2) << QSize(100, 5)
                                          << QRectF(48.5, 0, 3, 5);
    QTest::newRow("old name extend v") << "Extend vertically" << QSize(1440, 1080) << hd << QRectF(240, 0, 1440, 1080);
    QTest::newRow("unknown") << "Stretch" << QSize(1280, 720) << hd << QRectF();
    // A default QSize is -1 x -1. The result must be empty even for Fit, whose rectangle otherwise
    // follows from the output alone.
    QTest::newRow("empty input") << "Fit to Output" << QSize() << hd << QRectF();
}

void TestOutputWindow::renderRectangle()
{
    QFETCH(QString, adaptation);
    QFETCH(QSize, input);
    QFETCH(QSize, output);
    QFETCH(QRectF, rect);
    QCOMPARE(OutputAdaptation::renderRect(OutputAdaptation::modeOf(adaptation), input, output), rect);
}

void TestOutputWindow::windowIsAFramelessToolWithItsTitle()
{
    OutputWindow window;
    QCOMPARE(window.title(), QStringLiteral("VideoOutput OTVP"));
    QVERIFY(window.flags().testFlag(Qt::Tool));
    QVERIFY(window.flags().testFlag(Qt::FramelessWindowHint));
    QVERIFY(!window.isVisible());
}

void TestOutputWindow::closeHidesAndSetOutputShowsAgain()
{
    OutputRig rig;
    QVERIFY(rig.start());
    rig.window.setOutput(rig.output(QSize(192, 108)), QStringLiteral("192x108"), OutputAdaptation::fitToOutputText());
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    // The window takes the screen's geometry, not the 192 x 108 of the output.
    QCOMPARE(rig.window.geometry(), QGuiApplication::primaryScreen()->geometry());
    // close() returns false because the window stays in use: it is only hidden, and the next
    // setOutput can show it again.
    QVERIFY(!rig.window.close());
    QVERIFY(!rig.window.isVisible());
    // The same arguments as before, so showing the window must not depend on a change of output.
    rig.window.setOutput(rig.output(QSize(192, 108)), QStringLiteral("192x108"), OutputAdaptation::fitToOutputText());
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
}

void TestOutputWindow::outputWithoutScreenShowsNothing()
{
    OutputWindow window;
    OutputInfo info;
    info.size = QSize(1920, 1080);
    // Without a screen there is nowhere to show the window, yet the adaptation and size must still
    // be kept.
    window.setOutput(info, QStringLiteral("1920x1080"), OutputAdaptation::fitToOutputText());
    QVERIFY(!window.isVisible());
    QCOMPARE(window.adaptation(), OutputAdaptation::fitToOutputText());
    QCOMPARE(window.outputSize(), QSize(1920, 1080));
}

void TestOutputWindow::pictureIsPlacedOnTheOutput_data()
{
    QTest::addColumn<QString>("adaptation");
    QTest::addColumn<QSize>("picture");
    QTest::addColumn<QPoint>("blackPoint");
    QTest::addColumn<QPoint>("pictureEdge");
    // The first row's picture covers x 48 to 143 and y 27 to 80, since (192 - 96) / 2 = 48 and
    // (108 - 54) / 2 = 27. So (40, 20) is border and (52, 31) is picture.
    const QString direct = OutputAdaptation::directIoText();
    // Output 192 x 108; the black point lies outside the render rectangle, the
    // edge point just inside it.
    QTest::newRow("direct centred") << direct << QSize(96, 54) << QPoint(40, 20) << QPoint(52, 31);
    // The picture covers the whole output, so there is no border to look at; a negative point
    // makes the test leave out that check.
    QTest::newRow("direct cropped") << direct << QSize(384, 216) << QPoint(-1, -1) << QPoint(1, 1);
    QTest::newRow("fit") << OutputAdaptation::fitToOutputText() << QSize(96, 54) << QPoint(-1, -1) << QPoint(1, 1);
    // The bars are (108 - 80) / 2 = 14 rows high: row 10 is black, row 18 is picture.
    QTest::newRow("adapt h bars") << OutputAdaptation::adaptHorizontallyText() << QSize(192, 80) << QPoint(96, 10)
                                  << QPoint(96, 18);
    // The pillars are (192 - 144) / 2 = 24 columns wide, between the two points at x 20 and 28.
    QTest::newRow("adapt v pillars") << OutputAdaptation::adaptVerticallyText() << QSize(144, 108) << QPoint(20, 54)
                                     << QPoint(28, 54);
}

void TestOutputWindow::pictureIsPlacedOnTheOutput()
{
    QFETCH(QString, adaptation);
    QFETCH(QSize, picture);
    QFETCH(QPoint, blackPoint);
    QFETCH(QPoint, pictureEdge);
    if (!TestEnvironment::hasOpenGL())
        QSKIP("no OpenGL on this platform");
    OutputRig rig;
    QVERIFY(rig.start());
    const QColor red(230, 20, 20);
    const QString path = writePicture(picture, red);
    QVERIFY(!path.isEmpty());
    rig.window.setOutput(rig.output(QSize(192, 108)), QStringLiteral("192x108"), adaptation);
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    // Noted before the picture is loaded, so that draws already counted can't end the wait below.
    const quint64 draws = rig.program->renderer()->counters().straightDraws;
    rig.program->setOnAir(0);
    QVERIFY(rig.program->loadImage(0, path));
    QTRY_VERIFY_WITH_TIMEOUT(rig.program->renderer()->counters().straightDraws > draws, 10000);
    const QImage shown = rig.backBuffer();
    // Comes before the pixel checks: a failed comparison leaves the test, so no pixel is read from
    // an image of the wrong size.
    QCOMPARE(shown.size(), QSize(192, 108));
    QVERIFY2(near(pixelAt(shown, 96, 54), red), "centre");
    QVERIFY2(near(pixelAt(shown, pictureEdge.x(), pictureEdge.y()), red), "edge of the picture");
    if (blackPoint.x() >= 0)
        QVERIFY2(near(pixelAt(shown, blackPoint.x(), blackPoint.y()), Qt::black), "border");
}

// A text from elsewhere is fitted, with one warning that says so.
void TestOutputWindow::unknownAdaptationIsFitted()
{
    if (!TestEnvironment::hasOpenGL())
        QSKIP("no OpenGL on this platform");
    OutputRig rig;
    QVERIFY(rig.start());
    const QString path = writePicture(QSize(96, 54), Qt::green);
    // Must be announced before setOutput causes the warning. Qt Test also fails the test if the
    // expected message doesn't come.
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral(
                                           "^OUTPUTWINDOW: Unknown adaptation: \"Stretch\" shown as \"Fit to Output\"$")));
    rig.window.setOutput(rig.output(QSize(192, 108)), QStringLiteral("192x108"), QStringLiteral("Stretch"));
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    // Has to refer to the live counters; the waits below would keep testing the same old numbers
    // on a copy.
    const ProgramRenderer::Counters &counters = rig.program->renderer()->counters();
    rig.program->setOnAir(0);
    QVERIFY(rig.program->loadImage(0, path));
    QTRY_VERIFY_WITH_TIMEOUT(counters.deckFrames >= 1, 10000);
    QTRY_VERIFY_WITH_TIMEOUT(counters.straightDraws >= 1, 10000);
    rig.waitForRefreshes(3);
    // "Fit to Output": the 96 x 54 picture fills the 192 x 108 output.
    const QImage shown = rig.backBuffer();
    QVERIFY(near(pixelAt(shown, 96, 54), Qt::green));
    // Shown unscaled, the picture would start at (48, 27) and leave this corner black, so green
    // here proves the enlargement.
    QVERIFY(near(pixelAt(shown, 2, 2), Qt::green));
}

void TestOutputWindow::newOutputSizeResizesTheBuffers()
{
    if (!TestEnvironment::hasOpenGL())
        QSKIP("no OpenGL on this platform");
    OutputRig rig;
    QVERIFY(rig.start());
    const QString path = writePicture(QSize(96, 54), Qt::blue);
    rig.window.setOutput(rig.output(QSize(192, 108)), QStringLiteral("192x108"), OutputAdaptation::fitToOutputText());
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    rig.program->setOnAir(0);
    QVERIFY(rig.program->loadImage(0, path));
    const ProgramRenderer::Counters &counters = rig.program->renderer()->counters();
    QTRY_VERIFY_WITH_TIMEOUT(counters.straightDraws >= 1, 10000);
    QCOMPARE(rig.backBuffer().size(), QSize(192, 108));
    const quint64 draws = counters.straightDraws;
    rig.window.setOutput(rig.output(QSize(128, 102)), QStringLiteral("128x102"), OutputAdaptation::fitToOutputText());
    QTRY_VERIFY_WITH_TIMEOUT(counters.straightDraws > draws, 10000);
    const QImage shown = rig.backBuffer();
    QCOMPARE(shown.size(), QSize(128, 102));
    // With its ratio kept, the picture would be 128 x 72 with bars of 15 rows. Blue in the corner
    // shows that it is fitted to the new size.
    QVERIFY(near(pixelAt(shown, 1, 1), Qt::blue));
}

void TestOutputWindow::removedScreenHidesTheWindow()
{
    OutputRig rig;
    QVERIFY(rig.start());
    QScreen *screen = QGuiApplication::primaryScreen();
    rig.window.setOutput(rig.output(QSize(192, 108)), QStringLiteral("192x108"), OutputAdaptation::fitToOutputText());
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    QTest::ignoreMessage(QtWarningMsg,
                         QRegularExpression(QStringLiteral("^OUTPUTWINDOW: the output's screen was removed, output hidden:")));
    // As Qt announces it just before the screen object goes.
    emit qGuiApp->screenRemoved(screen);
    // Checked without waiting: the window has to hide while the signal is handled, because the
    // screen object goes soon after.
    QVERIFY(!rig.window.isVisible());
    QVERIFY(!rig.window.output().screen);
    QVERIFY(!rig.program->renderer()->outputSwapChain());
}

// A window presented from the GUI thread (a monitor) must never wait for the
// display; the output window, presented from the program thread, does.
void TestOutputWindow::onlyTheOutputWindowWaitsForVerticalBlank()
{
    if (!TestEnvironment::hasOpenGL())
        QSKIP("no OpenGL on this platform");
    OutputRig rig;
    QVERIFY(rig.start());
    gpu::RenderWindow monitor;
    QCOMPARE(monitor.requestedFormat().swapInterval(), 0);
    QVERIFY(rig.program->device()->prepareWindow(&monitor).succeeded());
    // requestedFormat() is what was asked for, format() what the window really got. Both are
    // compared, as the platform may grant something else.
    QCOMPARE(monitor.format().swapInterval(), 0);

    QCOMPARE(rig.window.requestedFormat().swapInterval(), 1);
    rig.window.setOutput(rig.output(QSize(192, 108)), QStringLiteral("192x108"), OutputAdaptation::fitToOutputText());
    QVERIFY(QTest::qWaitForWindowExposed(&rig.window));
    QCOMPARE(rig.window.format().swapInterval(), 1);
    QVERIFY(rig.window.waitsForVerticalBlank());
    QVERIFY(!monitor.waitsForVerticalBlank());
}

// The class with Q_OBJECT is defined in this source file, so its moc output has to be included
// after it.
OTVP_TEST_MAIN(TestOutputWindow)
#include "tst_outputwindow.moc"
