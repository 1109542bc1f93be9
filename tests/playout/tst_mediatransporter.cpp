#include "gpu/device.h"
#include "gpu/devicecontext.h"
#include "media/decodedframe.h"
#include "playout/mediatransporter.h"
#include "playout/yuvtorgbmatrix.h"
#include "support/testmain.h"

#include <QImage>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QVideoFrame>
#include <QVideoFrameFormat>
#include <QVideoSink>
#include <QtTest>
extern "C" {
#include <libavutil/frame.h>
}

#include <atomic>
#include <cstring>
#include <thread>

namespace {

using PixelFormat = QVideoFrameFormat::PixelFormat;

// Fills every sample of a frame: 8-bit formats take the byte values, P016
// takes 16-bit words.
QVideoFrame makeYuvFrame(const QSize &size, PixelFormat format, int y, int u, int v)
{
    QVideoFrame frame{QVideoFrameFormat(size, format)};
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    const int cw = (size.width() + 1) / 2, ch = (size.height() + 1) / 2;
    auto fillRows = [&](int plane, int rows, int bytes, auto writeRow) {
        for (int row = 0; row < rows; ++row)
            writeRow(frame.bits(plane) + qsizetype(row) * frame.bytesPerLine(plane), bytes);
    };
    switch (format) {
    case QVideoFrameFormat::Format_YUV420P:
        fillRows(0, size.height(), size.width(), [&](uchar *p, int n) { std::memset(p, y, size_t(n)); });
        fillRows(1, ch, cw, [&](uchar *p, int n) { std::memset(p, u, size_t(n)); });
        fillRows(2, ch, cw, [&](uchar *p, int n) { std::memset(p, v, size_t(n)); });
        break;
    case QVideoFrameFormat::Format_NV12:
        fillRows(0, size.height(), size.width(), [&](uchar *p, int n) { std::memset(p, y, size_t(n)); });
        fillRows(1, ch, cw, [&](uchar *p, int n) {
            for (int i = 0; i < n; ++i) {
                p[2 * i] = uchar(u);
                p[2 * i + 1] = uchar(v);
            }
        });
        break;
    case QVideoFrameFormat::Format_P016: {
        auto put = [](uchar *p, int value) {
            p[0] = uchar(value & 0xff);
            p[1] = uchar(value >> 8);
        };
        fillRows(0, size.height(), size.width(), [&](uchar *p, int n) {
            for (int i = 0; i < n; ++i)
                put(p + 2 * i, y);
        });
        fillRows(1, ch, cw, [&](uchar *p, int n) {
            for (int i = 0; i < n; ++i) {
                put(p + 4 * i, u);
                put(p + 4 * i + 2, v);
            }
        });
        break;
    }
    default:
        for (int plane = 0; plane < frame.planeCount(); ++plane)
            std::memset(frame.bits(plane), y, size_t(frame.mappedBytes(plane)));
        break;
    }
    frame.unmap();
    return frame;
}

QVideoFrame makeRgbxFrame(const QSize &size, PixelFormat format, const uchar bytes[4])
{
    QVideoFrame frame{QVideoFrameFormat(size, format)};
    if (!frame.map(QVideoFrame::WriteOnly))
        return {};
    for (int row = 0; row < size.height(); ++row) {
        uchar *p = frame.bits(0) + qsizetype(row) * frame.bytesPerLine(0);
        for (int x = 0; x < size.width(); ++x)
            std::memcpy(p + 4 * x, bytes, 4);
    }
    frame.unmap();
    return frame;
}

} // namespace

class TestMediaTransporter : public QObject
{
    Q_OBJECT

private:
    std::unique_ptr<MediaTransporter> m_transporter;
    std::unique_ptr<QVideoSink> m_sink;

    // The emitted frames, read back as RGBA bytes.
    QByteArray readOutput(const GpuVideoFrame &frame)
    {
        QByteArray pixels;
        if (m_transporter->d3dContext()->readTexture(frame.texture, &pixels).failed())
            return {};
        return pixels;
    }

    static QColor pixelAt(const QByteArray &rgba, int width, int x, int y)
    {
        const auto *p = reinterpret_cast<const uchar *>(rgba.constData()) + (qsizetype(y) * width + x) * 4;
        return QColor(p[0], p[1], p[2], p[3]);
    }

    static bool near(const QColor &a, const QColor &b, int fuzz = 2)
    {
        return qAbs(a.red() - b.red()) <= fuzz && qAbs(a.green() - b.green()) <= fuzz
            && qAbs(a.blue() - b.blue()) <= fuzz && qAbs(a.alpha() - b.alpha()) <= fuzz;
    }

private slots:
    void init()
    {
        m_transporter = std::make_unique<MediaTransporter>();
        if (!m_transporter->d3dDevice())
            QSKIP("no GPU device on this platform");
        QVERIFY(m_transporter->hasConversionPipeline());
        m_sink = std::make_unique<QVideoSink>();
        m_transporter->setVideoSink(m_sink.get());
    }

    void cleanup()
    {
        m_transporter.reset();
        m_sink.reset();
    }

    // Real 8-bit code values, as an 8-bit texture samples them (code / 255).
    void matrixOnCpu_data()
    {
        using Space = YuvToRgbMatrix::Space;
        using Range = YuvToRgbMatrix::Range;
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
        row("BT.709 Y126 neutral: grey", Space::Bt709, Range::Limited, 126, 128, 128, QColor(128, 128, 128));
        row("BT.709 Y235 neutral: white", Space::Bt709, Range::Limited, 235, 128, 128, QColor(255, 255, 255));
        row("BT.709 red", Space::Bt709, Range::Limited, 63, 102, 240, QColor(255, 0, 0));
        row("BT.601 Y16 neutral: black", Space::Bt601, Range::Limited, 16, 128, 128, QColor(0, 0, 0));
        row("BT.601 green", Space::Bt601, Range::Limited, 145, 54, 34, QColor(0, 255, 0));
        row("BT.2020 Y126 neutral: grey", Space::Bt2020, Range::Limited, 126, 128, 128, QColor(128, 128, 128));
        row("BT.2020 blue", Space::Bt2020, Range::Limited, 29, 240, 119, QColor(0, 0, 255));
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
        const bool neutral = u == 128 && v == 128;
        QVERIFY2(near(actual, expected, neutral ? 0 : 1), qPrintable(actual.name()));
    }

    void matrixMatchesTheEquations()
    {
        const YuvToRgbMatrix m = YuvToRgbMatrix::bt709LimitedRange();
        const float Y = 0.6f, U = 0.3f, V = 0.7f;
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
        QTest::newRow("untagged 719") << int(Format::ColorSpace_Undefined) << 719 << int(Space::Bt601);
        QTest::newRow("untagged 720") << int(Format::ColorSpace_Undefined) << 720 << int(Space::Bt709);
        QTest::newRow("untagged 2160") << int(Format::ColorSpace_Undefined) << 2160 << int(Space::Bt709);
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

    void convertsYuvFormats_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("y");
        QTest::addColumn<int>("u");
        QTest::addColumn<int>("v");
        QTest::addColumn<QColor>("expected");
        const struct
        {
            const char *name;
            PixelFormat format;
            int shift; // 8 for 16-bit samples
        } formats[] = {{"YUV420P", QVideoFrameFormat::Format_YUV420P, 0},
                       {"NV12", QVideoFrameFormat::Format_NV12, 0},
                       {"P016", QVideoFrameFormat::Format_P016, 8}};
        // YUV420P10 is tested with a decoded file: this Qt lays out its own
        // YUV420P10 frames with 8-bit strides.
        for (const auto &f : formats) {
            auto row = [&](const char *what, int y, int u, int v, QColor expected) {
                QTest::addRow("%s %s", f.name, what) << int(f.format) << (y << f.shift) << (u << f.shift)
                                                    << (v << f.shift) << expected;
            };
            row("black", 16, 128, 128, QColor(0, 0, 0));
            row("grey", 126, 128, 128, QColor(128, 128, 128));
            row("white", 235, 128, 128, QColor(255, 255, 255));
            // Untagged and below 720 lines: BT.601.
            const auto rgb = YuvToRgbMatrix::create(YuvToRgbMatrix::Space::Bt601, YuvToRgbMatrix::Range::Limited)
                                 .apply(120 / 255.0f, 70 / 255.0f, 190 / 255.0f);
            row("colour", 120, 70, 190, QColor(qRound(rgb[0] * 255), qRound(rgb[1] * 255), qRound(rgb[2] * 255)));
        }
    }

    void convertsYuvFormats()
    {
        QFETCH(int, format);
        QFETCH(int, y);
        QFETCH(int, u);
        QFETCH(int, v);
        QFETCH(QColor, expected);
        const QSize size(64, 36);
        QSignalSpy spy(m_transporter.get(), &MediaTransporter::gpuVideoFrameReady);
        m_sink->setVideoFrame(makeYuvFrame(size, PixelFormat(format), y, u, v));
        QCOMPARE(spy.count(), 1);
        const auto frame = spy.at(0).at(0).value<GpuVideoFrame>();
        QVERIFY(frame.isValid());
        QCOMPARE(frame.size, size);
        const QByteArray pixels = readOutput(frame);
        QVERIFY(!pixels.isEmpty());
        for (const QPoint &p : {QPoint(0, 0), QPoint(32, 18), QPoint(63, 35)}) {
            const QColor c = pixelAt(pixels, size.width(), p.x(), p.y());
            const bool neutral = u == 128 << (format == QVideoFrameFormat::Format_P016 ? 8 : 0) && u == v;
            QVERIFY2(near(c, expected, neutral ? 0 : 1), qPrintable(c.name() + " expected " + expected.name()));
            QCOMPARE(c.alpha(), 255);
        }
    }

    void topRowStaysAtTop()
    {
        // Upper half white, lower half black.
        const QSize size(16, 8);
        QVideoFrame frame = makeYuvFrame(size, QVideoFrameFormat::Format_NV12, 16, 128, 128);
        QVERIFY(frame.map(QVideoFrame::ReadWrite));
        for (int row = 0; row < 4; ++row)
            std::memset(frame.bits(0) + row * frame.bytesPerLine(0), 235, 16);
        frame.unmap();
        QSignalSpy spy(m_transporter.get(), &MediaTransporter::gpuVideoFrameReady);
        m_sink->setVideoFrame(frame);
        QCOMPARE(spy.count(), 1);
        const QByteArray pixels = readOutput(spy.at(0).at(0).value<GpuVideoFrame>());
        QVERIFY(near(pixelAt(pixels, 16, 8, 1), QColor(255, 255, 255)));
        QVERIFY(near(pixelAt(pixels, 16, 8, 6), QColor(0, 0, 0)));
    }

    void oddSizedNv12Planes()
    {
        const QSize size(1921, 1081);
        QSignalSpy spy(m_transporter.get(), &MediaTransporter::gpuVideoFrameReady);
        m_sink->setVideoFrame(makeYuvFrame(size, QVideoFrameFormat::Format_NV12, 16, 128, 128));
        QCOMPARE(spy.count(), 1);
        QCOMPARE(MediaTransporter::chromaSize(size), QSize(961, 541));
        QCOMPARE(m_transporter->planeTexture(0)->size(), QSize(1921, 1081));
        QCOMPARE(m_transporter->planeTexture(1)->size(), QSize(961, 541));
        QCOMPARE(m_transporter->planeTexture(2)->size(), QSize(961, 541));
        const auto frame = spy.at(0).at(0).value<GpuVideoFrame>();
        QCOMPARE(frame.texture->size(), size);
        QCOMPARE(frame.size, size);
    }

    void p016KeepsHighByte_data()
    {
        QTest::addColumn<int>("sample");
        QTest::addColumn<int>("expected");
        QTest::newRow("0xFF80") << 0xFF80 << 0xFF;
        QTest::newRow("0x00FF") << 0x00FF << 0x00;
        QTest::newRow("0x8001") << 0x8001 << 0x80;
    }

    void p016KeepsHighByte()
    {
        QFETCH(int, sample);
        QFETCH(int, expected);
        const QSize size(6, 4);
        m_sink->setVideoFrame(makeYuvFrame(size, QVideoFrameFormat::Format_P016, sample, 0x4000, 0xC0FF));
        QByteArray plane;
        QVERIFY(m_transporter->d3dContext()->readTexture(m_transporter->planeTexture(0), &plane).succeeded());
        QCOMPARE(plane.size(), 24);
        for (char c : plane)
            QCOMPARE(int(uchar(c)), expected);
        QVERIFY(m_transporter->d3dContext()->readTexture(m_transporter->planeTexture(1), &plane).succeeded());
        QCOMPARE(int(uchar(plane.at(0))), 0x40);
        QVERIFY(m_transporter->d3dContext()->readTexture(m_transporter->planeTexture(2), &plane).succeeded());
        QCOMPARE(int(uchar(plane.at(0))), 0xC0);
    }

    void rgbxFormats_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<QByteArray>("bytes");
        QTest::addColumn<QColor>("expected");
        QTest::newRow("BGRX") << int(QVideoFrameFormat::Format_BGRX8888) << QByteArray("\xff\x20\x00\x00", 4)
                              << QColor(0, 0x20, 255);
        QTest::newRow("RGBX") << int(QVideoFrameFormat::Format_RGBX8888) << QByteArray("\xff\x20\x00\x00", 4)
                              << QColor(255, 0x20, 0);
    }

    void rgbxFormats()
    {
        QFETCH(int, format);
        QFETCH(QByteArray, bytes);
        QFETCH(QColor, expected);
        const QSize size(10, 6);
        QSignalSpy spy(m_transporter.get(), &MediaTransporter::gpuVideoFrameReady);
        m_sink->setVideoFrame(makeRgbxFrame(size, PixelFormat(format), reinterpret_cast<const uchar *>(bytes.constData())));
        QCOMPARE(spy.count(), 1);
        const QByteArray pixels = readOutput(spy.at(0).at(0).value<GpuVideoFrame>());
        const QColor c = pixelAt(pixels, size.width(), 5, 3);
        QVERIFY2(near(c, expected, 0), qPrintable(c.name(QColor::HexArgb)));
    }

    void unsupportedFormatIsRefused_data()
    {
        QTest::addColumn<int>("format");
        QTest::newRow("YUYV") << int(QVideoFrameFormat::Format_YUYV);
        QTest::newRow("Y8") << int(QVideoFrameFormat::Format_Y8);
    }

    void unsupportedFormatIsRefused()
    {
        QFETCH(int, format);
        QSignalSpy spy(m_transporter.get(), &MediaTransporter::gpuVideoFrameReady);
        QSignalSpy refused(m_transporter.get(), &MediaTransporter::framesRefused);
        QTest::ignoreMessage(QtWarningMsg,
                             QRegularExpression(QStringLiteral("^MEDIATRANSPORTER: uploadPlanes unsupported format =")));
        m_sink->setVideoFrame(makeYuvFrame(QSize(16, 8), PixelFormat(format), 100, 0, 0));
        m_sink->setVideoFrame(makeYuvFrame(QSize(16, 8), PixelFormat(format), 101, 0, 0));
        QCOMPARE(spy.count(), 0);
        // Reported once per source.
        QCOMPARE(refused.count(), 1);
        m_transporter->resetSource();
        m_sink->setVideoFrame(makeYuvFrame(QSize(16, 8), PixelFormat(format), 102, 0, 0));
        QCOMPARE(refused.count(), 2);
    }

    void sameSizeReusesTexture()
    {
        QSignalSpy spy(m_transporter.get(), &MediaTransporter::gpuVideoFrameReady);
        m_sink->setVideoFrame(makeYuvFrame(QSize(32, 16), QVideoFrameFormat::Format_YUV420P, 16, 128, 128));
        m_sink->setVideoFrame(makeYuvFrame(QSize(32, 16), QVideoFrameFormat::Format_NV12, 235, 128, 128));
        m_sink->setVideoFrame(makeYuvFrame(QSize(48, 16), QVideoFrameFormat::Format_NV12, 235, 128, 128));
        QCOMPARE(spy.count(), 3);
        const auto first = spy.at(0).at(0).value<GpuVideoFrame>();
        const auto second = spy.at(1).at(0).value<GpuVideoFrame>();
        const auto third = spy.at(2).at(0).value<GpuVideoFrame>();
        QCOMPARE(first.texture, second.texture);
        QVERIFY(third.texture != second.texture);
        QCOMPARE(third.size, QSize(48, 16));
    }

    void loadsImage()
    {
        QTemporaryDir dir;
        QImage image(40, 20, QImage::Format_RGB32);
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
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^MEDIATRANSPORTER: cannot load image:")));
        QVERIFY(!m_transporter->loadImage(path));
        QCOMPARE(spy.count(), 0);
        QVERIFY(!m_transporter->outputTexture());
    }

    void cleanReleasesFrameTextures()
    {
        QSignalSpy spy(m_transporter.get(), &MediaTransporter::gpuVideoFrameReady);
        m_sink->setVideoFrame(makeYuvFrame(QSize(8, 8), QVideoFrameFormat::Format_NV12, 16, 128, 128));
        QCOMPARE(spy.count(), 1);
        m_transporter->clean();
        QVERIFY(!m_transporter->outputTexture());
        QVERIFY(!m_transporter->planeTexture(0));
        QVERIFY(m_transporter->hasConversionPipeline());
        m_sink->setVideoFrame(makeYuvFrame(QSize(8, 8), QVideoFrameFormat::Format_NV12, 235, 128, 128));
        QCOMPARE(spy.count(), 2);
        const QByteArray pixels = readOutput(spy.at(1).at(0).value<GpuVideoFrame>());
        QVERIFY(near(pixelAt(pixels, 8, 4, 4), QColor(255, 255, 255)));
    }

    void framesFromAMediaThreadKeepOnlyTheNewest()
    {
        // A media thread announces frames faster than the GUI thread takes
        // them: only the newest is converted, nothing piles up.
        const QSize size(32, 18);
        QSignalSpy spy(m_transporter.get(), &MediaTransporter::gpuVideoFrameReady);
        std::thread producer([&]() {
            for (int y = 16; y <= 235; y += 73)
                m_sink->setVideoFrame(makeYuvFrame(size, PixelFormat::Format_YUV420P, y, 128, 128));
        });
        producer.join();
        QCOMPARE(spy.count(), 0);
        QTRY_COMPARE(spy.count(), 1);
        QCoreApplication::processEvents();
        QCOMPARE(spy.count(), 1);
        const QByteArray pixels = readOutput(spy.at(0).at(0).value<GpuVideoFrame>());
        QVERIFY(near(pixelAt(pixels, size.width(), 16, 9), QColor(255, 255, 255)));

        // The next frame from that thread is delivered again.
        std::thread second([&]() {
            m_sink->setVideoFrame(makeYuvFrame(size, PixelFormat::Format_YUV420P, 16, 128, 128));
        });
        second.join();
        QTRY_COMPARE(spy.count(), 2);
    }

    // A media thread may be inside the hand-over while the GUI thread
    // destroys the transporter; the hand-over must not touch what is freed.
    void destroyedWhileFramesArrive()
    {
        const QVideoFrame frames[2] = {makeYuvFrame(QSize(16, 8), PixelFormat::Format_YUV420P, 16, 128, 128),
                                       makeYuvFrame(QSize(16, 8), PixelFormat::Format_YUV420P, 235, 128, 128)};
        std::atomic_bool running{true};
        std::atomic_int announced{0};
        std::thread producer([&]() {
            for (int i = 0; running; ++i) {
                m_sink->setVideoFrame(frames[i % 2]);
                ++announced;
            }
        });
        for (int round = 0; round < 300; ++round) {
            auto transporter = std::make_unique<MediaTransporter>(nullptr, m_transporter->d3dDevice(),
                                                                  m_transporter->d3dContext());
            transporter->setVideoSink(m_sink.get());
            const int seen = announced;
            while (announced < seen + 2)
                std::this_thread::yield();
            if (round % 3 == 0)
                QCoreApplication::processEvents();
            transporter.reset();
        }
        running = false;
        producer.join();
        QCoreApplication::processEvents();
    }

    // An engine's frames, handed over on its own thread faster than they
    // are taken: the newest is shown, a clock takes it or one queued
    // delivery converts it, and a new source drops what waits.
    void engineFramesWaitOneAtATime_data()
    {
        QTest::addColumn<bool>("pulled");
        QTest::newRow("taken by the program's clock") << true;
        QTest::newRow("delivered queued") << false;
    }

    void engineFramesWaitOneAtATime()
    {
        QFETCH(bool, pulled);
        m_transporter->setFramesPulled(pulled);
        std::shared_ptr<AVFrame> picture(av_frame_alloc(), [](AVFrame *p_frame) { av_frame_free(&p_frame); });
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = 16;
        picture->height = 8;
        QVERIFY(av_frame_get_buffer(picture.get(), 0) == 0);
        for (int plane = 0; plane < 3; ++plane)
            std::memset(picture->data[plane], plane == 0 ? 235 : 128, size_t(picture->linesize[plane]) * 8);
        QSignalSpy spy(m_transporter.get(), &MediaTransporter::gpuVideoFrameReady);
        const std::function<void(const DecodedFrame &)> inlet = m_transporter->decodedFrameInlet();
        std::thread engine([&inlet, &picture] {
            for (int i = 0; i < 5; ++i)
                inlet(DecodedFrame(picture.get(), i * 0.04, i * 0.04, 0.04, 0));
        });
        engine.join();
        QCOMPARE(spy.count(), 0);
        if (pulled) {
            // Handed over at once, the older give way to the newest.
            QVERIFY(m_transporter->takePendingFrame(20000000));
            QCOMPARE(m_transporter->takeReplacedFrames(), 4);
            QVERIFY(!m_transporter->takePendingFrame(20000000));
        } else {
            QTRY_COMPARE(spy.count(), 1);
            QCoreApplication::processEvents();
        }
        QCOMPARE(spy.count(), 1);
        const GpuVideoFrame shown = spy.first().at(0).value<GpuVideoFrame>();
        QCOMPARE(shown.startTimeUs, qint64(160000));
        QVERIFY(near(pixelAt(readOutput(shown), 16, 8, 4), QColor(255, 255, 255)));

        inlet(DecodedFrame(picture.get(), 0.2, 0.2, 0.04, 0));
        QVERIFY(m_transporter->dropPendingFrame("dropped for a new source"));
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
        m_transporter->setFramesPulled(true);
        std::shared_ptr<AVFrame> picture(av_frame_alloc(), [](AVFrame *p_frame) { av_frame_free(&p_frame); });
        picture->format = AV_PIX_FMT_YUV420P;
        picture->width = 16;
        picture->height = 8;
        QVERIFY(av_frame_get_buffer(picture.get(), 0) == 0);
        for (int plane = 0; plane < 3; ++plane)
            std::memset(picture->data[plane], plane == 0 ? 235 : 128, size_t(picture->linesize[plane]) * 8);
        const DecodedFrame frame(picture.get(), 0.0, 0.0, 0.04, 0);

        const quint64 old = m_transporter->currentSource();
        const auto oldInlet = m_transporter->decodedFrameInletFor(old);
        oldInlet(frame);
        const quint64 next = m_transporter->beginSource("new source");
        QVERIFY(next != old);
        QCOMPARE(m_transporter->currentSource(), next);
        QVERIFY(!m_transporter->takePendingFrame());
        oldInlet(frame);
        QVERIFY(!m_transporter->takePendingFrame());

        m_transporter->decodedFrameInletFor(next)(frame);
        m_transporter->clean();
        QSignalSpy spy(m_transporter.get(), &MediaTransporter::gpuVideoFrameReady);
        QVERIFY(m_transporter->takePendingFrame());
        QCOMPARE(spy.count(), 1);
        QVERIFY(near(pixelAt(readOutput(spy.first().at(0).value<GpuVideoFrame>()), 16, 8, 4), QColor(255, 255, 255)));
    }

    void sharedDeviceIsUsed()
    {
        MediaTransporter second(nullptr, m_transporter->d3dDevice(), m_transporter->d3dContext());
        QCOMPARE(second.d3dDevice(), m_transporter->d3dDevice());
        QCOMPARE(second.d3dContext(), m_transporter->d3dContext());
        QVERIFY(second.hasConversionPipeline());
    }
};

static void shareOpenGLContexts()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
}
Q_CONSTRUCTOR_FUNCTION(shareOpenGLContexts)

OTVP_TEST_MAIN(TestMediaTransporter)
#include "tst_mediatransporter.moc"
