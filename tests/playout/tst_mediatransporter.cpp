/*
 * Checks the way from a decoded YUV picture to an RGB texture: first the colour matrix alone on
 * the CPU, then the whole MediaTransporter on a GPU device. Pictures go in through
 * deliverDecodedFrame(), loadImage() or the inlet function, and come out as GpuVideoFrame values
 * on the gpuVideoFrameReady signal. A QSignalSpy records that signal, and readOutput() fetches the
 * pixels of a recorded frame back from its texture. The later tests call the inlet from other
 * threads, after a change of source and after the transporter has gone.
 */
#include "gpu/device.h"
#include "gpu/devicecontext.h"
#include "media/decodedframe.h"
#include "playout/mediatransporter.h"
#include "playout/yuvtorgbmatrix.h"
#include "support/solidframe.h"
#include "support/testmain.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QMutex>
#include <QVideoFrameFormat>
#include <QtTest>
extern "C" {
#include <libavutil/frame.h>
}

#include <atomic>
#include <cstring>
#include <thread>

class TestMediaTransporter : public QObject
{
    Q_OBJECT

private:
    // Built anew by init() for each test and data row. readOutput() goes through its context, so
    // an emitted frame has to be read before the transporter is reset.
    std::unique_ptr<MediaTransporter> m_transporter;

    // The emitted frames, read back as RGBA bytes.
    QByteArray readOutput(const GpuVideoFrame &frame)
    {
        QByteArray pixels;
        // A failed read gives an empty array, and pixelAt() does no bounds check of its own.
        if (m_transporter->gpuContext()->readTexture(frame.texture, &pixels).failed())
            return {};
        return pixels;
    }

    static QColor pixelAt(const QByteArray &rgba, int width, int x, int y)
    {
        // Rows are taken as tightly packed with four bytes a pixel: in a picture 40 wide, pixel
        // (10, 10) starts at byte (10 * 40 + 10) * 4 = 1640. The caller keeps x and y inside the
        // picture.
        const auto *p = reinterpret_cast<const uchar *>(rgba.constData()) + (qsizetype(y) * width + x) * 4;
        return QColor(p[0], p[1], p[2], p[3]);
    }

    static bool near(const QColor &a, const QColor &b, int fuzz = 2)
    {
        // The fuzz is counted in 8-bit levels and applies to each channel by itself, alpha
        // included. A fuzz of 0 asks for equality.
        return qAbs(a.red() - b.red()) <= fuzz && qAbs(a.green() - b.green()) <= fuzz
            && qAbs(a.blue() - b.blue()) <= fuzz && qAbs(a.alpha() - b.alpha()) <= fuzz;
    }

private slots:
    void init()
    {
        m_transporter = std::make_unique<MediaTransporter>();
        // A machine without a GPU skips the tests instead of failing them, the CPU ones included,
        // since init() runs before each of them.
        if (!m_transporter->gpuDevice())
            QSKIP("no GPU device on this platform");
        // Once there is a device, a missing conversion pipeline is a failure and no reason to
        // skip.
        QVERIFY(m_transporter->hasConversionPipeline());
    }

    void cleanup()
    {
        m_transporter.reset();
    }

    // Real 8-bit code values, as an 8-bit texture samples them (code / 255).
    void matrixOnCpu_data()
    {
        using Space = YuvToRgbMatrix::Space;
        using Range = YuvToRgbMatrix::Range;
        // The enums travel as int, so the columns need no metatype of their own; matrixOnCpu()
        // casts them back.
        QTest::addColumn<int>("space");
        QTest::addColumn<int>("range");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("u");
        QTest::addColumn<int>("v");
        QTest::addColumn<QColor>("expected");
        // Neutral greys must come out exact: a one-level tint is what shows.
        auto row = [](const char *name, Space space, Range range, int y, int u, int v, QColor expected) {
            QTest::newRow(name) << int(space) << int(range) << y << u << v << expected;
        };
        row("BT.709 Y16 neutral: black", Space::Bt709, Range::Limited, 16, 128, 128, QColor(0, 0, 0));
        // Limited range puts black at 16 and white at 235: (126 - 16) / 219 * 255 = 128.08, which
        // rounds to 128.
        row("BT.709 Y126 neutral: grey", Space::Bt709, Range::Limited, 126, 128, 128, QColor(128, 128, 128));
        row("BT.709 Y235 neutral: white", Space::Bt709, Range::Limited, 235, 128, 128, QColor(255, 255, 255));
        // Coded colours are rounded to whole levels, so they do not come back exact. Here green
        // works out at about 0.0023, or 0.58 of a level, and rounds to 1 instead of 0.
        row("BT.709 red", Space::Bt709, Range::Limited, 63, 102, 240, QColor(255, 0, 0));
        row("BT.601 Y16 neutral: black", Space::Bt601, Range::Limited, 16, 128, 128, QColor(0, 0, 0));
        row("BT.601 green", Space::Bt601, Range::Limited, 145, 54, 34, QColor(0, 255, 0));
        row("BT.2020 Y126 neutral: grey", Space::Bt2020, Range::Limited, 126, 128, 128, QColor(128, 128, 128));
        row("BT.2020 blue", Space::Bt2020, Range::Limited, 29, 240, 119, QColor(0, 0, 255));
        // Full range leaves luma as it is, but the zero of chroma still lies at code 128. A matrix
        // centred on 0.5, which is code 127.5, would tint this grey.
        row("full range grey 0x80", Space::Bt601, Range::Full, 128, 128, 128, QColor(128, 128, 128));
        row("full range Y0 neutral: black", Space::Bt709, Range::Full, 0, 128, 128, QColor(0, 0, 0));
        row("full range Y255 neutral: white", Space::Bt709, Range::Full, 255, 128, 128, QColor(255, 255, 255));
    }

    void matrixOnCpu()
    {
        QFETCH(int, space);
        QFETCH(int, range);
        QFETCH(int, y);
        QFETCH(int, u);
        QFETCH(int, v);
        QFETCH(QColor, expected);
        const auto rgb = YuvToRgbMatrix::create(YuvToRgbMatrix::Space(space), YuvToRgbMatrix::Range(range))
                             .apply(y / 255.0f, u / 255.0f, v / 255.0f);
        const QColor actual(qRound(rgb[0] * 255), qRound(rgb[1] * 255), qRound(rgb[2] * 255));
        // Greys have to match exactly; coloured rows may be one level off, for the rounding of
        // their code values.
        const bool neutral = u == 128 && v == 128;
        QVERIFY2(near(actual, expected, neutral ? 0 : 1), qPrintable(actual.name()));
    }

    void matrixMatchesTheEquations()
    {
        const YuvToRgbMatrix m = YuvToRgbMatrix::bt709LimitedRange();
        const float Y = 0.6f, U = 0.3f, V = 0.7f;
        // Undoes the limited range by hand: luma spans 219 codes from 16, chroma 224 codes around
        // 128. Y = 0.6 is code 153, so y = 137 / 219 = 0.626; u is about -0.230 and v about 0.225.
        // The results are near 0.98, 0.56 and 0.20, so none is clipped and a wrong coefficient
        // cannot hide behind the clamp.
        const float y = (255 * Y - 16) / 219, u = (255 * U - 128) / 224, v = (255 * V - 128) / 224;
        const auto rgb = m.apply(Y, U, V);
        QVERIFY(qAbs(rgb[0] - qBound(0.0f, y + 1.5748f * v, 1.0f)) < 1e-4f);
        QVERIFY(qAbs(rgb[1] - qBound(0.0f, y - 0.187324f * u - 0.468124f * v, 1.0f)) < 1e-4f);
        QVERIFY(qAbs(rgb[2] - qBound(0.0f, y + 1.8556f * u, 1.0f)) < 1e-4f);
    }

    void untaggedFramesFollowTheirHeight_data()
    {
        QTest::addColumn<int>("colorSpace");
        QTest::addColumn<int>("height");
        QTest::addColumn<int>("expected");
        using Format = QVideoFrameFormat;
        using Space = YuvToRgbMatrix::Space;
        QTest::newRow("untagged 576") << int(Format::ColorSpace_Undefined) << 576 << int(Space::Bt601);
        // The rows at 719 and 720 pin the border: without a tag, 720 lines is the first height
        // taken as BT.709.
        QTest::newRow("untagged 719") << int(Format::ColorSpace_Undefined) << 719 << int(Space::Bt601);
        QTest::newRow("untagged 720") << int(Format::ColorSpace_Undefined) << 720 << int(Space::Bt709);
        QTest::newRow("untagged 2160") << int(Format::ColorSpace_Undefined) << 2160 << int(Space::Bt709);
        // From here on the frames carry a tag, which wins over the height: by height alone, 576
        // lines would give BT.601.
        QTest::newRow("BT.709 at 576") << int(Format::ColorSpace_BT709) << 576 << int(Space::Bt709);
        QTest::newRow("BT.601 at 1080") << int(Format::ColorSpace_BT601) << 1080 << int(Space::Bt601);
        QTest::newRow("BT.2020 at 2160") << int(Format::ColorSpace_BT2020) << 2160 << int(Space::Bt2020);
    }

    void untaggedFramesFollowTheirHeight()
    {
        QFETCH(int, colorSpace);
        QFETCH(int, height);
        QFETCH(int, expected);
        QCOMPARE(int(YuvToRgbMatrix::spaceFor(QVideoFrameFormat::ColorSpace(colorSpace), height)), expected);
    }

    void sameSizeReusesTexture()
    {
        QSignalSpy spy(m_transporter.get(), &MediaTransporter::gpuVideoFrameReady);
        QVERIFY(m_transporter->deliverDecodedFrame(yuvFrame(QSize(32, 16), 16, 128, 128)));
        QVERIFY(m_transporter->deliverDecodedFrame(yuvFrame(QSize(32, 16), 235, 128, 128)));
        QVERIFY(m_transporter->deliverDecodedFrame(yuvFrame(QSize(48, 16), 235, 128, 128)));
        // No event loop has run since the deliveries, so deliverDecodedFrame() emits before it
        // returns.
        QCOMPARE(spy.count(), 3);
        const auto first = spy.at(0).at(0).value<GpuVideoFrame>();
        const auto second = spy.at(1).at(0).value<GpuVideoFrame>();
        const auto third = spy.at(2).at(0).value<GpuVideoFrame>();
        // Frames of one size share a texture, so the second picture takes the place of the first.
        // Read a frame's pixels before the next one of its size is delivered.
        QCOMPARE(first.texture, second.texture);
        QVERIFY(third.texture != second.texture);
        QCOMPARE(third.size, QSize(48, 16));
    }

    void loadsImage()
    {
        QTemporaryDir dir;
        QImage image(40, 20, QImage::Format_RGB32);
        // One red row above blue makes the picture differ from top to bottom: if it came out
        // upside down, the pixel read at row 0 would be blue.
        image.fill(QColor(0, 0, 255));
        for (int x = 0; x < 40; ++x)
            image.setPixelColor(x, 0, QColor(255, 0, 0)); // top row red
        const QString path = dir.filePath("picture.dat"); // the content decides, not the suffix
        QVERIFY(image.save(path, "PNG"));
        QSignalSpy spy(m_transporter.get(), &MediaTransporter::gpuVideoFrameReady);
        QVERIFY(m_transporter->loadImage(path));
        QCOMPARE(spy.count(), 1);
        const auto frame = spy.at(0).at(0).value<GpuVideoFrame>();
        QCOMPARE(frame.size, QSize(40, 20));
        const QByteArray pixels = readOutput(frame);
        // PNG is lossless and no YUV step is involved, so the colours are compared with a fuzz of
        // 0.
        QVERIFY(near(pixelAt(pixels, 40, 10, 0), QColor(255, 0, 0), 0));
        QVERIFY(near(pixelAt(pixels, 40, 10, 10), QColor(0, 0, 255), 0));
    }

    void notAPictureIsRefused()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath("empty.png");
        QFile empty(path);
        QVERIFY(empty.open(QIODevice::WriteOnly));
        empty.close();
        QSignalSpy spy(m_transporter.get(), &MediaTransporter::gpuVideoFrameReady);
        // Has to come before the call. Qt Test also fails the test if the announced warning does
        // not appear, so this checks the message as well as silencing it.
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^MEDIATRANSPORTER: cannot load image:")));
        QVERIFY(!m_transporter->loadImage(path));
        QCOMPARE(spy.count(), 0);
        QVERIFY(!m_transporter->outputTexture());
    }

    void cleanReleasesFrameTextures()
    {
        QSignalSpy spy(m_transporter.get(), &MediaTransporter::gpuVideoFrameReady);
        QVERIFY(m_transporter->deliverDecodedFrame(yuvFrame(QSize(8, 8), 16, 128, 128)));
        QCOMPARE(spy.count(), 1);
        // Drops the output texture but keeps the conversion pipeline, so the next frame can be
        // converted without a new transporter.
        m_transporter->clean();
        QVERIFY(!m_transporter->outputTexture());
        QVERIFY(m_transporter->hasConversionPipeline());
        // White after the black frame from before: the pixel read below can only come from this
        // second conversion.
        QVERIFY(m_transporter->deliverDecodedFrame(yuvFrame(QSize(8, 8), 235, 128, 128)));
        QCOMPARE(spy.count(), 2);
        const QByteArray pixels = readOutput(spy.at(1).at(0).value<GpuVideoFrame>());
        QVERIFY(near(pixelAt(pixels, 8, 4, 4), QColor(255, 255, 255)));
    }

    // A media thread may be inside the hand-over while the GUI thread
    // destroys the transporter; the hand-over must not touch what is freed.
    void destroyedWhileFramesArrive()
    {
        const DecodedFrame frames[2] = {yuvFrame(QSize(16, 8), 16, 128, 128), yuvFrame(QSize(16, 8), 235, 128, 128)};
        std::atomic_bool running{true};
        std::atomic_int announced{0};
        // Each transporter's inlet, as the deck holds it, swapped under the producer's feet.
        QMutex inletMutex;
        std::function<void(const DecodedFrame &)> inlet;
        std::thread producer([&]() {
            for (int i = 0; running; ++i) {
                std::function<void(const DecodedFrame &)> current;
                {
                    // The lock covers only the copy. The call itself runs outside it, so the GUI
                    // thread can destroy the transporter while the call is under way.
                    QMutexLocker lock(&inletMutex);
                    current = inlet;
                }
                if (current)
                    current(frames[i % 2]);
                // Counts passes of the loop, those before the first inlet is set included.
                ++announced;
            }
        });
        for (int round = 0; round < 300; ++round) {
            // Borrows the device and context of the test's own transporter, so the 300 rounds do
            // not each set up a GPU device.
            auto transporter = std::make_unique<MediaTransporter>(nullptr, m_transporter->gpuDevice(),
                                                                  m_transporter->gpuContext());
            {
                QMutexLocker lock(&inletMutex);
                inlet = transporter->decodedFrameInlet();
            }
            const int seen = announced;
            // Two passes, because the first to be counted may have copied the inlet of the round
            // before. The second started after the swap, so it has gone through the new inlet.
            while (announced < seen + 2)
                std::this_thread::yield();
            // Two rounds in three leave the events unprocessed, so a transporter is also destroyed
            // with deliveries still queued.
            if (round % 3 == 0)
                QCoreApplication::processEvents();
            // The inlet is left in place on purpose: the producer goes on calling it until the
            // next round swaps in another.
            transporter.reset();
        }
        running = false;
        // The thread uses the locals above by reference, so it has to end before they do.
        producer.join();
        // Runs what is still queued, now that the transporters of the loop are gone.
        QCoreApplication::processEvents();
    }

    // An engine's frames, handed over on its own thread faster than they
    // are taken: the newest is shown, a clock takes it or one queued
    // delivery converts it, and a new source drops what waits.
    // White in 16 x 8 4:2:0 planes, as a decoder gives it.
    static std::shared_ptr<AVFrame> whitePicture()
    {
        std::shared_ptr<AVFrame> picture(av_frame_alloc(), [](AVFrame *p_frame) { av_frame_free(&p_frame); });
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = 16;
        picture->height = 8;
        // FFmpeg sizes the planes from the format, width and height, so these are set first. On
        // failure the caller gets null and has to check for it.
        if (av_frame_get_buffer(picture.get(), 0) != 0)
            return nullptr;
        // Luma 235 with both chroma planes at 128 is white in limited range. The fill goes by line
        // size, since FFmpeg may pad a row beyond its width.
        for (int plane = 0; plane < 3; ++plane)
            std::memset(picture->data[plane], plane == 0 ? 235 : 128, size_t(picture->linesize[plane]) * 8);
        return picture;
    }

    void engineFramesWaitOneAtATime_data()
    {
        QTest::addColumn<bool>("pulled");
        QTest::newRow("taken by the program's clock") << true;
        QTest::newRow("delivered queued") << false;
    }

    void engineFramesWaitOneAtATime()
    {
        QFETCH(bool, pulled);
        // Chosen before a frame arrives: pulled frames wait for takePendingFrame(), others for a
        // delivery through this thread's event loop.
        m_transporter->setFramesPulled(pulled);
        const std::shared_ptr<AVFrame> picture = whitePicture();
        QVERIFY(picture);
        QSignalSpy spy(m_transporter.get(), &MediaTransporter::gpuVideoFrameReady);
        const std::function<void(const DecodedFrame &)> inlet = m_transporter->decodedFrameInlet();
        std::thread engine([&inlet, &picture] {
            for (int i = 0; i < 5; ++i)
                inlet(DecodedFrame(picture.get(), i * 0.04, i * 0.04, 0.04, 0));
        });
        // After the join all five frames have been handed over, yet none is announced: the inlet
        // converts nothing on the engine's thread, and this thread has not run its events.
        engine.join();
        QCOMPARE(spy.count(), 0);
        if (pulled) {
            // Handed over at once, the older give way to the newest.
            QVERIFY(m_transporter->takePendingFrame(20000000));
            QCOMPARE(m_transporter->takeReplacedFrames(), 4);
            // The slot holds one frame and the first take emptied it.
            QVERIFY(!m_transporter->takePendingFrame(20000000));
        } else {
            QTRY_COMPARE(spy.count(), 1);
            // Another turn of the event loop, so that a second delivery, if one were queued, would
            // show in the count below.
            QCoreApplication::processEvents();
        }
        QCOMPARE(spy.count(), 1);
        const GpuVideoFrame shown = spy.first().at(0).value<GpuVideoFrame>();
        // The newest of the five starts at 4 * 0.04 s = 0.16 s, which is 160000 microseconds.
        QCOMPARE(shown.startTimeUs, qint64(160000));
        QVERIFY(near(pixelAt(readOutput(shown), 16, 8, 4), QColor(255, 255, 255)));

        inlet(DecodedFrame(picture.get(), 0.2, 0.2, 0.04, 0));
        // Empties the slot, so the sixth frame reaches neither a clock that asks for it nor the
        // event loop, and the count stays at 1.
        m_transporter->beginSource("dropped for a new source");
        QVERIFY(!m_transporter->takePendingFrame());
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 1);

        // The inlet outlives its transporter: what comes later is dropped.
        m_transporter.reset();
        inlet(DecodedFrame(picture.get(), 0.24, 0.24, 0.04, 0));
        QCoreApplication::processEvents();
    }

    // A picture handed over for a source the deck has left never waits; one
    // of the new source that came before a late clean stays for the refresh.
    void framesBelongToTheirSource()
    {
        // Pulled, so that a frame stays in the slot until the test asks for it and no queued
        // delivery takes it first.
        m_transporter->setFramesPulled(true);
        const std::shared_ptr<AVFrame> picture = whitePicture();
        QVERIFY(picture);
        const DecodedFrame frame(picture.get(), 0.0, 0.0, 0.04, 0);

        const quint64 old = m_transporter->currentSource();
        // This inlet is tied to one source number. It can still be called after the source has
        // changed, but its frames are then dropped.
        const auto oldInlet = m_transporter->decodedFrameInletFor(old);
        oldInlet(frame);
        const quint64 next = m_transporter->beginSource("new source");
        QVERIFY(next != old);
        QCOMPARE(m_transporter->currentSource(), next);
        QVERIFY(!m_transporter->takePendingFrame());
        oldInlet(frame);
        QVERIFY(!m_transporter->takePendingFrame());

        m_transporter->decodedFrameInletFor(next)(frame);
        // Unlike beginSource(), clean() leaves a waiting frame of the current source alone;
        // otherwise a clean that comes late would lose the new source's first picture.
        m_transporter->clean();
        QSignalSpy spy(m_transporter.get(), &MediaTransporter::gpuVideoFrameReady);
        QVERIFY(m_transporter->takePendingFrame());
        QCOMPARE(spy.count(), 1);
        QVERIFY(near(pixelAt(readOutput(spy.first().at(0).value<GpuVideoFrame>()), 16, 8, 4), QColor(255, 255, 255)));
    }

    void sharedDeviceIsUsed()
    {
        // A local object, so it is destroyed before the transporter whose device and context it
        // borrows.
        MediaTransporter second(nullptr, m_transporter->gpuDevice(), m_transporter->gpuContext());
        QCOMPARE(second.gpuDevice(), m_transporter->gpuDevice());
        QCOMPARE(second.gpuContext(), m_transporter->gpuContext());
        QVERIFY(second.hasConversionPipeline());
    }
};

// Qt reads this attribute when the application object is created, so it has to be set earlier. The
// macro below runs the function during static initialisation, ahead of main().
static void shareOpenGLContexts()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
Q_CONSTRUCTOR_FUNCTION(shareOpenGLContexts)

OTVP_TEST_MAIN(TestMediaTransporter)
#include "tst_mediatransporter.moc"
