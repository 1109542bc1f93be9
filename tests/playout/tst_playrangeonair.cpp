#include "app/processexit.h"
#include "gpu/renderwindow.h"
#include "media/mediareader.h"
#include "playout/crossfader.h"
#include "playout/programthread.h"
#include "support/counterclip.h"
#include "support/presentedframe.h"
#include "support/testenvironment.h"

#include <QApplication>
#include <QProcess>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>
#include <memory>

using namespace counterclip;

namespace {

constexpr int WaitMs = 15000;

} // namespace

// A deck given an in and an out point puts exactly those frames first and
// last on the program output, for long-GOP and intra-only files alike.
class TestPlayRangeOnAir : public QObject
{
    Q_OBJECT

private:
    QTemporaryDir m_dir;
    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<Crossfader> m_crossfader;
    std::unique_ptr<gpu::RenderWindow> m_window;

    int presentedFrameNumber() { return frameOf(presentedCentre(m_crossfader->programThread())); }

    // The mean of the red channel over the whole output, or -1 when nothing can be read.
    double meanGrey()
    {
        const QImage frame = presentedFrame(m_crossfader->programThread());
        if (frame.isNull())
            return -1.0;
        double sum = 0.0;
        for (int y = 0; y < frame.height(); ++y)
            for (int x = 0; x < frame.width(); ++x)
                sum += qRed(frame.pixel(x, y));
        return sum / (double(frame.width()) * frame.height());
    }

private slots:
    void initTestCase()
    {
        QVERIFY(m_dir.isValid());
        QVERIFY(counterclip::make(m_dir.filePath(QStringLiteral("counter.mp4")), longGop()));
        // The in points below fall on B-frames, between key frames.
        QVERIFY(pictureTypes(m_dir.filePath(QStringLiteral("counter.mp4"))).count('B') >= 10);
        QVERIFY(counterclip::make(m_dir.filePath(QStringLiteral("counter.mov")),
                                {QStringLiteral("-pix_fmt"), QStringLiteral("yuv422p10le"), QStringLiteral("-c:v"),
                                 QStringLiteral("prores_ks"), QStringLiteral("-profile:v"), QStringLiteral("3")}));
    }

    void init()
    {
        m_env = std::make_unique<TestEnvironment>();
        QVERIFY(m_env->isValid());
        m_crossfader = std::make_unique<Crossfader>();
        QVERIFY(m_crossfader->gpuDevice());
        m_window = std::make_unique<gpu::RenderWindow>();
        m_window->resize(320, 180);
        m_window->show();
        m_crossfader->programThread()->setOutputSurface(m_window.get());
    }

    void cleanup()
    {
        if (m_crossfader) {
            m_crossfader->stop();
            m_crossfader->clean();
        }
        m_crossfader.reset();
        m_window.reset();
        m_env.reset();
        QTRY_COMPARE_WITH_TIMEOUT(MediaReader::liveReaders(), 0, WaitMs);
    }

    void theFirstAndLastFramesOnAirAreTheOnesSet_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("inFrame");
        QTest::addColumn<int>("outFrame"); // -1: no out point
        QTest::addColumn<int>("firstOnAir");
        QTest::addColumn<int>("lastOnAir");
        QTest::newRow("H.264, whole file") << "counter.mp4" << 0 << -1 << 0 << FrameCount - 1;
        QTest::newRow("H.264, in and out on B-frames") << "counter.mp4" << 7 << 21 << 7 << 21;
        QTest::newRow("H.264, in on a key frame") << "counter.mp4" << 12 << -1 << 12 << FrameCount - 1;
        QTest::newRow("H.264, out only, before a key frame") << "counter.mp4" << 0 << 11 << 0 << 11;
        QTest::newRow("ProRes, in and out") << "counter.mov" << 7 << 21 << 7 << 21;
        QTest::newRow("ProRes, two frames") << "counter.mov" << 15 << 16 << 15 << 16;
    }

    void theFirstAndLastFramesOnAirAreTheOnesSet()
    {
        QFETCH(QString, file);
        QFETCH(int, inFrame);
        QFETCH(int, outFrame);
        QFETCH(int, firstOnAir);
        QFETCH(int, lastOnAir);
        const QString path = m_dir.filePath(file);
        QVERIFY(QFileInfo::exists(path));
        // A frame's number as a stored point: the first whole millisecond of it.
        const qint64 inMs = qint64(inFrame) * FrameMs;
        const qint64 outMs = outFrame < 0 ? 0 : qint64(outFrame) * FrameMs;
        QSignalSpy finished(m_crossfader.get(), &Crossfader::playbackDeckAFinished);

        m_crossfader->clean();
        PlayRange range;
        range.inMs = inMs;
        range.outMs = outMs;
        m_crossfader->setNextPlayRange(Crossfader::DeckA, range);
        m_crossfader->loadDeckA(path, 0);
        // The cue shows its first picture before play: the in point's frame.
        QTRY_VERIFY_WITH_TIMEOUT(presentedFrameNumber() >= 0, WaitMs);
        QCOMPARE(presentedFrameNumber(), firstOnAir);
        QTest::qWait(100);
        QCOMPARE(presentedFrameNumber(), firstOnAir);

        m_crossfader->play();
        QVERIFY(finished.wait(WaitMs));
        QCOMPARE(presentedFrameNumber(), lastOnAir);
    }

    // The first picture of a cue with fades, on air before play: its mean
    // brightness against the same frame unfaded.
    void aFadedPictureIsDimmedOnAir_data()
    {
        QTest::addColumn<int>("fadeInMs");
        QTest::addColumn<int>("fadeOutMs");
        QTest::addColumn<double>("brightness");
        // In at frame 7 (280 ms), out at frame 21: the pass ends at 880 ms.
        QTest::newRow("no fade") << 0 << 0 << 1.0;
        QTest::newRow("fade in: the first picture is black") << 400 << 0 << 0.0;
        // The first picture ends at 320 ms, 560 ms before the end.
        QTest::newRow("fade out over 560 ms") << 0 << 560 << 1.0;
        QTest::newRow("fade out over 1200 ms") << 0 << 1200 << 560.0 / 1200.0;
        QTest::newRow("fade out over 2240 ms") << 0 << 2240 << 0.25;
    }

    void aFadedPictureIsDimmedOnAir()
    {
        QFETCH(int, fadeInMs);
        QFETCH(int, fadeOutMs);
        QFETCH(double, brightness);
        const QString path = m_dir.filePath(QStringLiteral("counter.mp4"));
        QVERIFY(QFileInfo::exists(path));
        PlayRange range;
        range.inMs = 7 * FrameMs;
        range.outMs = 21 * FrameMs;
        range.fadeInMs = fadeInMs;
        range.fadeOutMs = fadeOutMs;
        m_crossfader->clean();
        m_crossfader->setNextPlayRange(Crossfader::DeckA, range);
        m_crossfader->loadDeckA(path, 0);
        QTRY_VERIFY_WITH_TIMEOUT(!presentedFrame(m_crossfader->programThread()).isNull()
                                     && m_crossfader->deckPlayer(Crossfader::DeckA)->mediaStatus()
                                            == QMediaPlayer::LoadedMedia,
                                 WaitMs);
        // What the program shows once the cue's first picture is through.
        QTRY_VERIFY_WITH_TIMEOUT(brightness == 0.0 || meanGrey() > 10.0, WaitMs);
        QTest::qWait(200);
        const double measured = meanGrey() / greyOf(7);
        qDebug() << "mean brightness" << measured << "expected" << brightness;
        QVERIFY2(std::fabs(measured - brightness) < 0.03, qPrintable(QString::number(measured)));
    }

    // At the end a cue set to go to black leaves black on air, one set to
    // hold leaves its last picture.
    void theEndActionDecidesWhatStaysOnAir_data()
    {
        QTest::addColumn<bool>("black");
        QTest::newRow("hold the last frame") << false;
        QTest::newRow("go to black") << true;
    }

    void theEndActionDecidesWhatStaysOnAir()
    {
        QFETCH(bool, black);
        const QString path = m_dir.filePath(QStringLiteral("counter.mov"));
        QVERIFY(QFileInfo::exists(path));
        PlayRange range;
        range.outMs = 10 * FrameMs;
        range.blackAtEnd = black;
        QSignalSpy finished(m_crossfader.get(), &Crossfader::playbackDeckAFinished);
        m_crossfader->clean();
        m_crossfader->setNextPlayRange(Crossfader::DeckA, range);
        m_crossfader->loadDeckA(path, 0);
        QTRY_VERIFY_WITH_TIMEOUT(presentedFrameNumber() >= 0, WaitMs);
        m_crossfader->play();
        QVERIFY(finished.wait(WaitMs));
        if (black)
            QTRY_VERIFY_WITH_TIMEOUT(meanGrey() < 2.0, WaitMs);
        else
            QCOMPARE(presentedFrameNumber(), 10);
        QTest::qWait(200);
        if (black)
            QVERIFY(meanGrey() < 2.0);
        else
            QCOMPARE(presentedFrameNumber(), 10);
    }
};

int main(int argc, char *argv[])
{
    // No sound server: the engine runs on its monotonic clock.
    qputenv("PULSE_SERVER", "unix:/nonexistent");
    int result = 0;
    {
        QApplication app(argc, argv);
        TestPlayRangeOnAir test;
        QTEST_SET_MAIN_SOURCE_PATH
        result = QTest::qExec(&test, argc, argv);
    }
    ProcessExit::leave(result);
}

#include "tst_playrangeonair.moc"
