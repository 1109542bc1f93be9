// The deck engine on FFmpeg: formats, ends, loops, seeks, cue, abandoned reads
// and priorities (its sound device has tests of its own).
#include "media/deviceclock.h"
#include "media/mediaengine.h"
#include "media/mediareader.h"
#include "support/enginetestsupport.h"
#include "support/manualclock.h"
#include "support/testmain.h"
#include "support/testmedia.h"

#include <QElapsedTimer>
#include <QThread>
#include <QMediaDevices>
#include <QProcess>
#include <QTemporaryDir>
#include <QtTest>

#include <cerrno>
#include <mutex>

#include <fcntl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

extern "C" {
#include <libavutil/pixfmt.h>
}

using namespace enginetest;

namespace {

// An engine on a manual clock with a spy on each of its reports.
struct ClockedEngine
{
    // The engine keeps a pointer to this clock, so the clock is declared first: members are
    // destroyed in reverse order and the engine goes before it.
    ManualClock clock;
    MediaEngine engine;
    // The spies are built from the finished engine and before anything is cued, so they count from
    // the very first report.
    QSignalSpy frames{&engine, &MediaEngine::frameReady};
    QSignalSpy cued{&engine, &MediaEngine::cued};
    QSignalSpy levels{&engine, &MediaEngine::levelsChanged};
    QSignalSpy loops{&engine, &MediaEngine::looped};
    QSignalSpy ends{&engine, &MediaEngine::endOfMedia};

    ClockedEngine() { engine.setClock(&clock); }

    // Moves the clock to just after frame p_index and waits for that frame.
    bool present(int p_index)
    {
        // The extra 0.1 ms keeps rounding from leaving the clock a hair before the frame's start.
        // Frame 3 is due at 0.12 s, so the clock goes to 0.1201 s, still far from frame 4 at 0.16
        // s.
        clock.setSeconds(p_index * Frame + 0.0001);
        // wait() needs a new frameReady after the call; frames counted earlier do not satisfy it.
        // Tests therefore call present() with rising indexes, one step at a time, when they want
        // to see each frame.
        return frames.wait(5000) && engine.state() == MediaEngine::State::Playing;
    }
};

DecodedFrame lastFrame(const QSignalSpy &p_spy)
{
    // An empty spy gives a default frame, because last() on an empty list is not allowed.
    return p_spy.isEmpty() ? DecodedFrame() : p_spy.last().at(0).value<DecodedFrame>();
}

} // namespace

// Most tests drive the engine with a manual clock: setting the time makes frames, loops and ends
// due, and the spies tell what was reported. Reading and decoding still run on a thread of their
// own, so results are awaited with a timeout instead of being checked right after the call.
class TestMediaEngine : public QObject
{
    Q_OBJECT

    static void formatRows()
    {
        // The rows for tests that need only a file name. It is a plain static function and not a
        // slot, since Qt Test would run a slot as a test.
        QTest::addColumn<QString>("file");
        QTest::newRow("H.264 8-bit") << QStringLiteral("fmt_h264_8bit.mp4");
        QTest::newRow("H.264 10-bit") << QStringLiteral("fmt_h264_10bit.mp4");
        QTest::newRow("HEVC 8-bit") << QStringLiteral("fmt_hevc_8bit.mp4");
        QTest::newRow("HEVC 10-bit") << QStringLiteral("fmt_hevc_10bit.mp4");
        QTest::newRow("ProRes 422 HQ") << QStringLiteral("fmt_prores_422hq.mov");
        QTest::newRow("ProRes 4444") << QStringLiteral("fmt_prores_4444.mov");
        QTest::newRow("DNxHR HQX") << QStringLiteral("fmt_dnxhr_hqx.mov");
        QTest::newRow("XDCAM HD 422 MXF") << QStringLiteral("fmt_xdcam_hd422.mxf");
        QTest::newRow("VP9 WebM") << QStringLiteral("fmt_vp9.webm");
        QTest::newRow("MJPEG") << QStringLiteral("fmt_mjpeg.avi");
        QTest::newRow("SD BT.601") << QStringLiteral("fmt_sd_bt601.mp4");
        QTest::newRow("interlaced H.264") << QStringLiteral("fmt_h264_interlaced.mp4");
    }

private slots:
    // The spies store each frame in a QVariant and lastFrame() takes it out again, so the type is
    // registered before the first test.
    void initTestCase() { qRegisterMetaType<DecodedFrame>(); }
    // Closed readers end on their own; none may outlive its test (and log into the next).
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(MediaReader::liveReaders(), 0, 10000); }

    void cueGivesTheFirstFrameInItsOwnFormat_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<QString>("pixelFormat");
        QTest::addColumn<int>("planes");
        QTest::addColumn<QSize>("size");
        QTest::addColumn<int>("colorSpace");
        QTest::addColumn<int>("colorRange");
        QTest::addColumn<bool>("interlaced");
        const QSize small(320, 180);
        const QSize sd(720, 576);
        // The FFmpeg enumerators go through int variables because a row's values must have exactly
        // the type of their column; the full range value below is cast for the same reason.
        const int bt709 = AVCOL_SPC_BT709;
        const int bt601 = AVCOL_SPC_BT470BG;
        const int tv = AVCOL_RANGE_MPEG;
        QTest::newRow("H.264 8-bit") << "fmt_h264_8bit.mp4" << "yuv420p" << 3 << small << bt709 << tv << false;
        QTest::newRow("H.264 10-bit") << "fmt_h264_10bit.mp4" << "yuv420p10le" << 3 << small << bt709 << tv << false;
        QTest::newRow("HEVC 8-bit") << "fmt_hevc_8bit.mp4" << "yuv420p" << 3 << small << bt709 << tv << false;
        QTest::newRow("HEVC 10-bit") << "fmt_hevc_10bit.mp4" << "yuv420p10le" << 3 << small << bt709 << tv << false;
        QTest::newRow("ProRes 422 HQ") << "fmt_prores_422hq.mov" << "yuv422p10le" << 3 << small << bt709 << tv << false;
        // The fourth plane is the alpha channel, which has to arrive with the picture and not be
        // dropped.
        QTest::newRow("ProRes 4444") << "fmt_prores_4444.mov" << "yuva444p12le" << 4 << small << bt709 << tv << false;
        QTest::newRow("DNxHR HQX") << "fmt_dnxhr_hqx.mov" << "yuv422p10le" << 3 << small << bt709 << tv << false;
        QTest::newRow("XDCAM HD 422 MXF") << "fmt_xdcam_hd422.mxf" << "yuv422p" << 3 << QSize(1920, 1080) << bt709
                                          << tv << false;
        QTest::newRow("VP9 WebM") << "fmt_vp9.webm" << "yuv420p" << 3 << small << bt709 << tv << false;
        // The one full range row, so an engine that reported video range for everything would fail
        // here.
        QTest::newRow("MJPEG full range") << "fmt_mjpeg.avi" << "yuvj422p" << 3 << small << bt601
                                          << int(AVCOL_RANGE_JPEG) << false;
        QTest::newRow("SD BT.601") << "fmt_sd_bt601.mp4" << "yuv420p" << 3 << sd << bt601 << tv << false;
        QTest::newRow("interlaced H.264") << "fmt_h264_interlaced.mp4" << "yuv420p" << 3 << sd << bt709 << tv << true;
    }

    // Cues a file without playing it and checks the single picture that comes out: it must keep
    // the file's pixel format, planes, size and colour description, with no conversion on the way.
    void cueGivesTheFirstFrameInItsOwnFormat()
    {
        QFETCH(QString, file);
        QFETCH(QString, pixelFormat);
        QFETCH(int, planes);
        QFETCH(QSize, size);
        QFETCH(int, colorSpace);
        QFETCH(int, colorRange);
        QFETCH(bool, interlaced);
        if (!TestMedia::exists(file))
            QFAIL("test media missing");
        MediaEngine engine;
        QSignalSpy frames(&engine, &MediaEngine::frameReady);
        QSignalSpy cued(&engine, &MediaEngine::cued);
        engine.cue(TestMedia::path(file));
        QVERIFY(cued.wait(10000));
        QCOMPARE(engine.state(), MediaEngine::State::Cued);
        QVERIFY(engine.hasVideo());
        QVERIFY(engine.hasAudio());
        // Cueing shows one picture and no more, even if further ones have been decoded ahead.
        QCOMPARE(frames.count(), 1);

        const DecodedFrame frame = lastFrame(frames);
        QVERIFY(frame.isValid());
        QCOMPARE(frame.pixelFormatName(), pixelFormat);
        QCOMPARE(frame.planeCount(), planes);
        QCOMPARE(frame.size(), size);
        QCOMPARE(frame.colorSpace(), colorSpace);
        QCOMPARE(frame.colorRange(), colorRange);
        QCOMPARE(frame.isInterlaced(), interlaced);
        QCOMPARE(frame.time(), 0.0);
        QVERIFY(qAbs(frame.duration() - Frame) < 1e-9);
        for (int plane = 0; plane < planes; ++plane) {
            QVERIFY(frame.planeData(plane));
            // A lower bound only: decoders may pad rows, so the stride can be larger than the
            // visible width.
            QVERIFY(frame.planeStride(plane) >= frame.planeSize(plane).width());
        }
        // 4:2:2 and 4:2:0 chroma planes are half as wide; 4:4:4 is full size.
        const bool subsampled = !pixelFormat.contains(QLatin1String("444"));
        // For a 320 pixel wide picture that is 160 in 4:2:0 and 4:2:2, and 320 in 4:4:4.
        QCOMPARE(frame.planeSize(1).width(), subsampled ? size.width() / 2 : size.width());
        QCOMPARE(engine.positionMs(), 0);
    }

    void cueWaitsUntilPlay()
    {
        ClockedEngine t;
        t.engine.cue(TestMedia::path(TestMedia::Clip2s));
        QVERIFY(t.cued.wait(10000));
        // Cueing must leave the clock stopped; play() is what starts it, as checked below.
        QVERIFY(!t.clock.isRunning());
        // Time passing on a cued engine shows nothing new.
        t.clock.setSeconds(1.0);
        // Nothing is expected to happen, so there is no signal to wait for: the event loop runs
        // for a moment to let a wrong frame show up.
        QTest::qWait(50);
        QCOMPARE(t.frames.count(), 1);
        QCOMPARE(t.engine.state(), MediaEngine::State::Cued);

        // Back to the start before playing: at 1.0 s the frames up to number 25 would already be
        // due and the next one shown would not be frame 1.
        t.clock.setSeconds(0.0);
        t.engine.play();
        QVERIFY(t.clock.isRunning());
        // The cued picture counts as frame 0, so the first new one after play() is frame 1.
        QVERIFY(t.present(1));
        QCOMPARE(lastFrame(t.frames).time(), Frame);
        // Starting a cued file must not report it as cued a second time.
        QCOMPARE(t.cued.count(), 1);
    }

    void endsWhenTheLastFrameIsOver_data() { formatRows(); }

    // Steps through all frames of a 2 s file and then checks both sides of the end: the last frame
    // keeps its full duration, and the end is reported once that is over, not when the frame
    // appears.
    void endsWhenTheLastFrameIsOver()
    {
        QFETCH(QString, file);
        if (!TestMedia::exists(file))
            QFAIL("test media missing");
        ClockedEngine t;
        playCued(&t.engine, file);
        for (int i = 1; i < FramesIn2s; ++i)
            QVERIFY2(t.present(i), qPrintable(QString::number(i)));
        // Frame 0 came with the cue and the loop added frames 1 to 49, which makes 50.
        QCOMPARE(t.frames.count(), FramesIn2s);
        QCOMPARE(t.engine.droppedFrames(), 0);
        QVERIFY(qAbs(lastFrame(t.frames).time() - (FramesIn2s - 1) * Frame) < 1e-6);

        // The end is known only when the reader has got there on its own thread, hence the
        // retries.
        QTRY_COMPARE_WITH_TIMEOUT(t.engine.endMs(), qint64(2000), 10000);
        // The last frame starts at 1.96 s and lasts 40 ms. At 1.999 s it is still on screen and
        // the end must not have been reported; at 2.0 s it must be.
        t.clock.setSeconds(2.0 - 0.001);
        QTest::qWait(20);
        QCOMPARE(t.ends.count(), 0);
        t.clock.setSeconds(2.0);
        QVERIFY(t.ends.wait(5000));
        QCOMPARE(t.engine.state(), MediaEngine::State::Ended);
        QCOMPARE(t.engine.positionMs(), 2000);
        // Ending adds no frame: the last picture is neither repeated nor replaced.
        QCOMPARE(t.frames.count(), FramesIn2s);
    }

    void loopsWithoutAGap_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("H.264 mp4") << QStringLiteral("fmt_h264_8bit.mp4");
        QTest::newRow("ProRes mov") << QStringLiteral("fmt_prores_422hq.mov");
        QTest::newRow("MPEG-2 mxf") << QString(TestMedia::VideoMxf);
    }

    // Plays two and a half passes and checks that the frames follow each other across both joins
    // at the same 40 ms spacing as inside a pass.
    void loopsWithoutAGap()
    {
        QFETCH(QString, file);
        if (!TestMedia::exists(file))
            QFAIL("test media missing");
        ClockedEngine t;
        t.engine.setLoop(true);
        playCued(&t.engine, file);
        // 50 * 5 / 2 gives 125 frames: passes begin at frames 50 and 100, and the last frame shown
        // is number 124.
        const int total = FramesIn2s * 5 / 2;
        for (int i = 1; i < total; ++i)
            QVERIFY2(t.present(i), qPrintable(QString::number(i)));
        QCOMPARE(t.frames.count(), total);
        for (int i = 0; i < total; ++i) {
            const DecodedFrame frame = t.frames.at(i).at(0).value<DecodedFrame>();
            // time() runs on over the passes while mediaTime() starts again in each. Frame 73 has
            // time 2.92 s and media time 0.92 s, as it is frame 23 of the second pass.
            QVERIFY2(qAbs(frame.time() - i * Frame) < 1e-6, qPrintable(QString::number(i)));
            QVERIFY2(qAbs(frame.mediaTime() - (i % FramesIn2s) * Frame) < 1e-6, qPrintable(QString::number(i)));
        }
        QCOMPARE(t.loops.count(), 2);
        QCOMPARE(t.ends.count(), 0);
        QCOMPARE(t.engine.droppedFrames(), 0);
        // The position is within the pass: frame 124 is at 4.96 s, less two passes of 2 s leaves
        // 960 ms. The clock stands 0.1 ms later, so 1 ms of rounding is allowed.
        QVERIFY(qAbs(t.engine.positionMs() - 960) <= 1);
    }

    // The reader has finished the file with looping off, and then the loop is switched on. The
    // engine has to get the next pass started in time for frame 50 to follow frame 49 without an
    // end in between.
    void loopSwitchedOnAfterTheReaderEndedStillJoins()
    {
        ClockedEngine t;
        playCued(&t.engine, TestMedia::Clip2s);
        for (int i = 1; i <= 45; ++i)
            QVERIFY(t.present(i));
        // endMs() stays negative until the reader has found the end. Without this wait the loop
        // could go on while the reader is still working, which is the ordinary case and not the
        // one tested here.
        QTRY_VERIFY_WITH_TIMEOUT(t.engine.endMs() >= 0, 5000);
        t.engine.setLoop(true);
        for (int i = 46; i < 60; ++i)
            QVERIFY2(t.present(i), qPrintable(QString::number(i)));
        // Frames 46 to 59 cross the join at 50 once. Frame 59 is then frame 9 of the second pass,
        // at 2.36 s overall and 0.36 s in the file.
        QCOMPARE(t.loops.count(), 1);
        QCOMPARE(t.ends.count(), 0);
        QVERIFY(qAbs(lastFrame(t.frames).time() - 59 * Frame) < 1e-6);
        QVERIFY(qAbs(lastFrame(t.frames).mediaTime() - 9 * Frame) < 1e-6);
    }

    void loopSwitchedOffInTheNextPassEndsThisPass()
    {
        // The reader has already begun the next pass when the loop goes off:
        // the end is still the end of the pass on air.
        ClockedEngine t;
        t.engine.setLoop(true);
        playCued(&t.engine, TestMedia::Clip2s);
        for (int i = 1; i <= 48; ++i)
            QVERIFY(t.present(i));
        // One pending pass means that the reader is already past the join while frame 48 is still
        // on air. Only from then on does switching the loop off have to undo work done ahead.
        QTRY_VERIFY_WITH_TIMEOUT(t.engine.pendingPasses() == 1, 5000);
        t.engine.setLoop(false);
        QVERIFY(t.present(49));
        QCOMPARE(t.ends.count(), 0);
        // Just after the pass's end, where the first frame of the next pass would have been due.
        t.clock.setSeconds(2.0 + 0.0001);
        QVERIFY(t.ends.wait(5000));
        // The pass read ahead must leave no trace: no loop report, no 51st frame, and a position
        // of 2000 ms instead of one near 0.
        QCOMPARE(t.loops.count(), 0);
        QCOMPARE(t.frames.count(), FramesIn2s);
        QVERIFY(qAbs(lastFrame(t.frames).mediaTime() - 49 * Frame) < 1e-6);
        QCOMPARE(t.engine.positionMs(), 2000);
        QCOMPARE(t.engine.state(), MediaEngine::State::Ended);
    }

    // Uses the reader directly, without an engine, because the check is on the sound blocks as
    // they are queued, with their start and end times.
    void soundPastTheLastPictureIsCutAtThePassEnd()
    {
        // 1 s of pictures, 1.3 s of sound, looping: each pass's sound stops
        // where its pictures end, and the next pass's sound starts there.
        auto shared = MediaReader::createShared(MediaEngine::VideoQueueFrames, MediaEngine::AudioQueueSeconds);
        // Set before the reader starts, so that its first arrival at the end already finds the
        // loop on.
        shared->loop = true;
        std::mutex mutex;
        QVector<double> passStarts;
        // The notification can come from the reader's thread while this one looks at the list, so
        // both go through the mutex.
        shared->setNotify([&](const ReaderEvent &p_event) {
            std::lock_guard<std::mutex> lock(mutex);
            if (p_event.kind == ReaderEvent::Looped)
                passStarts.append(p_event.time);
        });
        MediaReader::start(TestMedia::path(QStringLiteral("tail_audio_1s.mp4")), shared);
        QVector<AudioBlock> blocks;
        DecodedFrame frame;
        AudioBlock block;
        QElapsedTimer guard;
        guard.start();
        auto passes = [&] {
            std::lock_guard<std::mutex> lock(mutex);
            return passStarts.size();
        };
        // Runs until three passes have been announced and the queued sound is taken, or for 10 s
        // at most, so that a stuck reader fails the test instead of hanging it.
        while ((passes() < 3 || !shared->audio.isEmpty()) && guard.elapsed() < 10000) {
            // The pictures are not looked at, but they have to be taken out: the queues are
            // bounded, and a full one would hold up the reader and with it the sound.
            while (shared->video.pop(&frame)) {}
            while (shared->audio.pop(&block))
                blocks.append(block);
            QThread::msleep(1);
        }
        // The callback refers to locals of this test, so it is removed first. Then abort is set,
        // and wake() comes last so that a reader waiting on a queue finds the flag when it wakes.
        shared->setNotify({});
        shared->abort = true;
        shared->wake();
        QVERIFY(passes() >= 3);
        // Passes are as long as the pictures: they start at 1.0 and 2.0 s, not at 1.3 and 2.6 s as
        // the length of the sound would give.
        QCOMPARE(passStarts.at(0), 1.0);
        QCOMPARE(passStarts.at(1), 2.0);
        double soundInFirstPass = 0.0;
        for (int i = 0; i < blocks.size(); ++i) {
            const AudioBlock &b = blocks.at(i);
            // Blocks must come in order without overlapping; 1 ms is allowed for times rounded to
            // whole samples.
            if (i > 0)
                QVERIFY2(b.time >= blocks.at(i - 1).endTime() - 1e-3,
                         qPrintable(QStringLiteral("block at %1 overlaps the one before, ending at %2")
                                        .arg(b.time).arg(blocks.at(i - 1).endTime())));
            // No block may lie across a join. One from 0.99 to 1.0005 s passes within the
            // tolerance, one from 0.99 to 1.01 s does not.
            for (double start : {1.0, 2.0})
                QVERIFY2(!(b.time < start - 1e-6 && b.endTime() > start + 1e-3),
                         qPrintable(QStringLiteral("block %1-%2 plays into the pass at %3").arg(b.time).arg(b.endTime()).arg(start)));
            // Adding up the durations finds what the checks on overlap cannot: sound missing
            // before the join. The first pass must hold 1 s of sound, with the remaining 0.3 s cut
            // off.
            if (b.time < 1.0)
                soundInFirstPass += b.duration();
        }
        QVERIFY2(qAbs(soundInFirstPass - 1.0) < 0.002, qPrintable(QString::number(soundInFirstPass)));
    }

    void seeksToTheFrame_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("targetMs");
        QTest::addColumn<int>("expectedMs");
        const QString h264 = QStringLiteral("fmt_h264_8bit.mp4");
        const QString prores = QStringLiteral("fmt_prores_422hq.mov");
        QTest::newRow("H.264 to the start") << h264 << 0 << 0;
        QTest::newRow("H.264 to a frame") << h264 << 1000 << 1000;
        // Frame 38 covers 1520 to 1560 ms, so a target of 1530 ms shows the picture that starts at
        // 1520.
        QTest::newRow("H.264 within a frame") << h264 << 1530 << 1520;
        QTest::newRow("H.264 to the last frame") << h264 << 1960 << 1960;
        QTest::newRow("ProRes to a frame") << prores << 1240 << 1240;
        QTest::newRow("MXF to a frame") << QString(TestMedia::VideoMxf) << 760 << 760;
        // In long GOP files most pictures depend on earlier ones, so the reader has to decode from
        // a key frame up to the target and show only the target.
        QTest::newRow("XDCAM long GOP to a frame") << QStringLiteral("fmt_xdcam_hd422.mxf") << 1320 << 1320;
        QTest::newRow("HEVC 10-bit to a frame") << QStringLiteral("fmt_hevc_10bit.mp4") << 1240 << 1240;
        QTest::newRow("VP9 to a frame") << QStringLiteral("fmt_vp9.webm") << 880 << 880;
        QTest::newRow("interlaced H.264 to a frame") << QStringLiteral("fmt_h264_interlaced.mp4") << 1000 << 1000;
    }

    // Seeks while paused and checks three things apart: the picture shown, the position reported
    // and the clock. Then it plays on to see that the reader continues right behind the target.
    void seeksToTheFrame()
    {
        QFETCH(QString, file);
        QFETCH(int, targetMs);
        QFETCH(int, expectedMs);
        if (!TestMedia::exists(file))
            QFAIL("test media missing");
        ClockedEngine t;
        playCued(&t.engine, file);
        // Moves off the start first, so that the seek to 0 is a real jump back as well.
        QVERIFY(t.present(10));
        t.engine.pause();
        t.engine.seek(targetMs);
        // The clock is at the target as soon as seek() returns, before the new picture has been
        // decoded.
        QCOMPARE(t.clock.seconds(), targetMs / 1000.0);
        QVERIFY(t.frames.wait(5000));
        const DecodedFrame frame = lastFrame(t.frames);
        QVERIFY2(qAbs(frame.mediaTime() * 1000.0 - expectedMs) < 0.5, qPrintable(QString::number(frame.mediaTime())));
        // The position is the time asked for and not the start of the picture: after a seek to
        // 1530 ms it says 1530 while the picture is the one from 1520.
        QCOMPARE(t.engine.positionMs(), qint64(targetMs));
        QCOMPARE(t.engine.state(), MediaEngine::State::Paused);

        // Playing on shows the frame after it next.
        if (expectedMs + 40 < 2000) {
            // For a target of 1530 ms the next index is 1520 / 40 + 1 = 39, the frame at 1560 ms.
            // The row for the last frame skips this part, as 1960 + 40 is not below 2000.
            t.engine.play();
            QVERIFY(t.present(expectedMs / 40 + 1));
            QVERIFY(qAbs(lastFrame(t.frames).mediaTime() * 1000.0 - (expectedMs + 40)) < 0.5);
        }
    }

    void seekWhilePlayingGoesOnFromTheTarget()
    {
        ClockedEngine t;
        playCued(&t.engine, QStringLiteral("fmt_h264_8bit.mp4"));
        QVERIFY(t.present(5));
        t.engine.seek(1500);
        QVERIFY(t.frames.wait(5000));
        // 1500 ms falls inside frame 37, which starts at 1.48 s; frame 38 at 1.52 s must be the
        // next one.
        QVERIFY(qAbs(lastFrame(t.frames).mediaTime() - 1.48) < 1e-6);
        QCOMPARE(t.engine.state(), MediaEngine::State::Playing);
        QVERIFY(t.present(38));
        QVERIFY(qAbs(lastFrame(t.frames).mediaTime() - 1.52) < 1e-6);
    }

    void playAfterTheEndStartsAgain()
    {
        ClockedEngine t;
        playCued(&t.engine, TestMedia::Clip2s);
        // Far past the end, so all frames are due at once. How many get shown is left open, which
        // is why the count is taken afterwards and compared by difference.
        t.clock.setSeconds(100.0);
        QVERIFY(t.ends.wait(10000));
        const int shown = t.frames.count();
        t.engine.play();
        QVERIFY(t.frames.wait(5000));
        QCOMPARE(lastFrame(t.frames).mediaTime(), 0.0);
        QCOMPARE(t.engine.state(), MediaEngine::State::Playing);
        // play() after the end puts the clock back to zero itself; the test does not touch it.
        QCOMPARE(t.clock.seconds(), 0.0);
        QVERIFY(t.present(1));
        // The two new frames are the first one, shown again by play(), and frame 1.
        QCOMPARE(t.frames.count(), shown + 2);
        QCOMPARE(t.ends.count(), 1);
    }

    void levelsComeFromTheDecodedSound()
    {
        // A sine of amplitude 0.5 on both sides: -6.02 dBFS.
        ClockedEngine t;
        playCued(&t.engine, TestMedia::Tone2s);
        // Sound is metered as the clock reaches it, so moving to 0.5 s releases half a second of
        // readings.
        t.clock.setSeconds(0.5);
        QTRY_VERIFY_WITH_TIMEOUT(t.levels.count() >= 10, 5000);
        const QList<QVariant> reading = t.levels.last();
        // 20 * log10(0.5) is -6.02, so adding 6.02 must leave nearly nothing, on the left and the
        // right alike.
        QVERIFY2(qAbs(reading.at(0).toFloat() + 6.02f) < 0.5f, qPrintable(reading.at(0).toString()));
        QVERIFY2(qAbs(reading.at(1).toFloat() + 6.02f) < 0.5f, qPrintable(reading.at(1).toString()));
        QCOMPARE(reading.at(2).toBool(), false);
    }

    void playsAudioOnlyFiles_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("AAC in mp4") << QString(TestMedia::AudioOnlyMp4);
        QTest::newRow("MP3 with cover art") << QString(TestMedia::CoverArtMp3);
        QTest::newRow("wav") << QString(TestMedia::Wav);
    }

    // Files with sound alone must play to their end by the clock. The one with cover art must not
    // pass its still picture off as video: no video is reported and no frame is sent.
    void playsAudioOnlyFiles()
    {
        QFETCH(QString, file);
        if (!TestMedia::exists(file))
            QFAIL("test media missing");
        ClockedEngine t;
        playCued(&t.engine, file);
        QVERIFY(!t.engine.hasVideo());
        QVERIFY(t.engine.hasAudio());
        // The reader reaches the end only as the clock takes the sound.
        t.clock.setSeconds(2.5);
        QTRY_VERIFY_WITH_TIMEOUT(t.levels.count() > 0, 5000);
        // The files last about 3 s, so 2.5 s is before the end and 3.5 s after it.
        QCOMPARE(t.ends.count(), 0);
        t.clock.setSeconds(3.5);
        QVERIFY(t.ends.wait(10000));
        // The range allows for compressed formats, which store sound in whole frames and can
        // therefore run slightly over 3 s.
        QVERIFY2(t.engine.endMs() >= 2990 && t.engine.endMs() <= 3100, qPrintable(QString::number(t.engine.endMs())));
        // The clock stands at 3.5 s, but the position stops at the end.
        QCOMPARE(t.engine.positionMs(), t.engine.endMs());
        QVERIFY(t.levels.count() > 0);
        QCOMPARE(t.frames.count(), 0);
    }

    void playsOddFilesToTheirEnd_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("firstFrameMs");
        QTest::addColumn<int>("endMs");
        QTest::newRow("garbage in the middle") << QStringLiteral("audio_broken.mp4") << 0 << 4000;
        // The pictures keep their distance from the sound: the first one is at 621 ms and is not
        // moved to 0.
        QTest::newRow("pictures start 0.6 s after the sound") << QStringLiteral("solid_green_late_3s.mkv") << 621 << 3021;
        QTest::newRow("animated GIF") << QStringLiteral("anim.gif") << 0 << 2000;
        // Here the start is taken off: the file's own times begin late, yet its first picture is
        // at 0.
        QTest::newRow("MPEG-TS, starting late") << QString(TestMedia::VideoTs) << 0 << 2000;
        QTest::newRow("AVI") << QString(TestMedia::VideoAvi) << 0 << 2000;
    }

    void playsOddFilesToTheirEnd()
    {
        QFETCH(QString, file);
        QFETCH(int, firstFrameMs);
        QFETCH(int, endMs);
        if (!TestMedia::exists(file))
            QFAIL("test media missing");
        ClockedEngine t;
        playCued(&t.engine, file);
        // The frame's time is in seconds and the row in whole milliseconds, so it is rounded
        // before the comparison.
        QCOMPARE(qRound(lastFrame(t.frames).time() * 1000.0), firstFrameMs);
        // Far past the end: every frame is due at once, and the end follows.
        t.clock.setSeconds(100.0);
        QVERIFY(t.ends.wait(10000));
        // 40 ms is one frame at 25 per second.
        QVERIFY2(qAbs(t.engine.endMs() - endMs) <= 40, qPrintable(QString::number(t.engine.endMs())));
        QCOMPARE(t.engine.state(), MediaEngine::State::Ended);
    }

    // With no pictures to mark the joins, the passes have to follow from the sound alone.
    void loopsSoundWithoutPictures()
    {
        ClockedEngine t;
        t.engine.setLoop(true);
        playCued(&t.engine, TestMedia::Wav);
        for (int step = 1; step <= 14; ++step) {
            // Counted before the clock moves, so that each half second must bring at least one
            // reading of its own, also in the steps that cross a join.
            const int before = t.levels.count();
            t.clock.setSeconds(step * 0.5);
            QTRY_VERIFY_WITH_TIMEOUT(t.levels.count() > before, 5000);
        }
        // 14 steps of 0.5 s reach 7.0 s. The 3 s file starts again at 3 and 6 s, which gives two
        // loops and a position of 1000 ms.
        QTRY_COMPARE_WITH_TIMEOUT(t.loops.count(), 2, 5000);
        QCOMPARE(t.ends.count(), 0);
        QCOMPARE(t.engine.positionMs(), 1000);
        QCOMPARE(t.frames.count(), 0);
    }

    void reportsFilesItCannotPlay_data()
    {
        QTest::addColumn<QString>("file");
        QTest::newRow("text") << QString(TestMedia::Text);
        QTest::newRow("empty") << QString(TestMedia::Empty);
        QTest::newRow("subtitles only") << QString(TestMedia::SubtitlesOnly);
        QTest::newRow("missing") << QStringLiteral("no_such_file.mp4");
    }

    void reportsFilesItCannotPlay()
    {
        QFETCH(QString, file);
        MediaEngine engine;
        QSignalSpy errors(&engine, &MediaEngine::errorOccurred);
        QSignalSpy cued(&engine, &MediaEngine::cued);
        engine.play(TestMedia::path(file));
        // wait() sees only signals that arrive after it is called, so this also relies on the
        // failure being reported from the event loop and not from within play().
        QVERIFY(errors.wait(10000));
        QCOMPARE(engine.state(), MediaEngine::State::Failed);
        QVERIFY(!errors.first().at(0).toString().isEmpty());
        QCOMPARE(cued.count(), 0);
    }

    // A named pipe with an open but silent writer stands in for a disk or share that has stopped
    // answering. Closing the engine must return at once and leave the blocked reader to finish by
    // itself.
    void closeAbandonsABlockedRead()
    {
        QTemporaryDir dir;
        const QByteArray fifo = QFile::encodeName(dir.filePath(QStringLiteral("stalled.mp4")));
        QCOMPARE(::mkfifo(fifo.constData(), 0600), 0);
        // A writer that never writes: the reader's first read blocks for good.
        const int writer = ::open(fifo.constData(), O_RDWR | O_NONBLOCK);
        // Opened for reading and writing, the pipe always has a writer, so the reader can open it
        // and then gets neither data nor an end. O_NONBLOCK keeps this call from waiting for a
        // partner.
        QVERIFY(writer >= 0);
        // Readers are counted against this number, so the checks concern the one started here.
        const int before = MediaReader::liveReaders();

        // On the heap, because the engine has to be destroyed in the middle of the test while its
        // reader is still blocked.
        auto *engine = new MediaEngine;
        QSignalSpy opened(engine, &MediaEngine::opened);
        QSignalSpy errors(engine, &MediaEngine::errorOccurred);
        engine->cue(QFile::decodeName(fifo));
        QCOMPARE(MediaReader::liveReaders(), before + 1);
        QTest::qWait(100);
        QCOMPARE(opened.count(), 0);
        // Neither close nor the destructor waits for the blocked reader.
        engine->close();
        QCOMPARE(engine->state(), MediaEngine::State::Closed);
        delete engine;
        // The reader outlives its engine here, so it must not use anything the engine owns once it
        // has been closed.
        QCOMPARE(MediaReader::liveReaders(), before + 1);

        // Once the file answers (here: its end), the abandoned reader finishes alone.
        ::close(writer);
        // Closing the only writer gives the blocked read an end of file, and the reader count
        // drops back.
        QTRY_COMPARE_WITH_TIMEOUT(MediaReader::liveReaders(), before, 10000);
    }

    // Cues a second file before the first can report anything. Only the second may be heard of:
    // one cued signal, one frame, and the path and length of the new file.
    void reopeningDropsTheOldReadersReports()
    {
        ClockedEngine t;
        t.engine.cue(TestMedia::path(TestMedia::SolidRed1s));
        t.engine.cue(TestMedia::path(TestMedia::Clip2s));
        QVERIFY(t.cued.wait(10000));
        // Time for a late report from the first reader to arrive, if it were still listened to.
        QTest::qWait(50);
        QCOMPARE(t.cued.count(), 1);
        QCOMPARE(t.frames.count(), 1);
        QCOMPARE(lastFrame(t.frames).size(), QSize(320, 180));
        QCOMPARE(t.engine.path(), TestMedia::path(TestMedia::Clip2s));
        // The division accepts 2000 to 2099 ms, as a container may state a length slightly over
        // the pictures'.
        QCOMPARE(t.engine.durationMs() / 100, 20);
    }

    void playsInRealTimeWithoutAnAudioDevice()
    {
        // No device given: the monotonic clock paces the pictures. No frame
        // may be shown before its time, and the end comes after the last one.
        MediaEngine engine;
        QSignalSpy ends(&engine, &MediaEngine::endOfMedia);
        QSignalSpy levels(&engine, &MediaEngine::levelsChanged);
        QVector<double> early;
        QElapsedTimer wall;
        int shown = 0;
        connect(&engine, &MediaEngine::frameReady, this, [&](const DecodedFrame &p_frame) {
            ++shown;
            // The cued picture arrives before the timer is started and is left out of the check.
            // After that, a frame more than 1 ms ahead of its time is noted.
            if (wall.isValid() && wall.nsecsElapsed() / 1e9 < p_frame.time() - 0.001)
                early.append(p_frame.time());
        });
        QSignalSpy cued(&engine, &MediaEngine::cued);
        engine.cue(TestMedia::path(TestMedia::Tone2s));
        QVERIFY(cued.wait(10000));
        QVERIFY(!engine.hasAudioDevice());
        // Started before play(), so the measured time can only be ahead of the engine's own: a
        // frame that looks early here really is early.
        wall.start();
        engine.play();
        QVERIFY(ends.wait(20000));
        QVERIFY2(wall.nsecsElapsed() / 1e9 >= 2.0 - 0.001, qPrintable(QString::number(wall.elapsed())));
        QVERIFY2(early.isEmpty(), qPrintable(QString::number(early.value(0))));
        // A busy machine may drop frames, but each of the 50 must be either shown or counted as
        // dropped.
        QCOMPARE(shown + engine.droppedFrames(), FramesIn2s);
        QVERIFY(levels.count() > 0);
    }

    void backgroundPreRollYieldsToThePrograms_data()
    {
        QTest::addColumn<bool>("background");
        QTest::newRow("spare engine") << true;
        QTest::newRow("on air") << false;
    }

    // The same cue is made once as a spare and once as on air. The spare runs its reader at low
    // priority with one decoder thread and can be dropped; the other keeps its priority and its
    // cue.
    void backgroundPreRollYieldsToThePrograms()
    {
        QFETCH(bool, background);
        errno = 0;
        const int baseNice = getpriority(PRIO_PROCESS, 0);
        MediaEngine engine;
        engine.setBackground(background);
        QSignalSpy dropped(&engine, &MediaEngine::cueDropped);
        QSignalSpy frames(&engine, &MediaEngine::frameReady);
        QSignalSpy cued(&engine, &MediaEngine::cued);
        engine.cue(TestMedia::path(TestMedia::Clip6s));
        QVERIFY(cued.wait(10000));
        // The reader's own thread is niced (it never gets a higher priority than it had).
        QCOMPARE(engine.readerNice(), background ? std::max(baseNice, int(MediaReader::BackgroundNice)) : baseNice);
        if (background)
            QCOMPARE(engine.decoderThreads(), 1);
        else
            QVERIFY(engine.decoderThreads() > 1);

        // The program needs the CPU: only a spare engine's pre-roll goes.
        QCOMPARE(engine.dropCue(), background);
        // dropCue() tells whether it dropped anything, and the signal and the state have to agree
        // with that answer.
        QCOMPARE(dropped.count(), background ? 1 : 0);
        QCOMPARE(engine.state(), background ? MediaEngine::State::Closed : MediaEngine::State::Cued);
        // A dropped cue must also free its reader, not just change the state; a kept one still has
        // its reader running.
        QTRY_COMPARE_WITH_TIMEOUT(MediaReader::liveReaders(), background ? 0 : 1, 5000);
        QTest::qWait(50);
        // The one frame is from the cue. Neither a drop nor a refused drop may send another.
        QCOMPARE(frames.count(), 1);
    }

    void aCueOnAirGetsItsFullPriorityBack_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("frameCount");
        QTest::newRow("pictures in packet order") << QString(TestMedia::Clip6s) << 150;
        // With B-frames the decoder holds pictures back to put them in order, so some are still
        // inside it when the work moves to another decoder; that is where one could be lost or
        // shown twice.
        QTest::newRow("B-frames") << QStringLiteral("bframes_4s.mp4") << 100;
    }

    // Cues as a spare, then takes the file on air, and checks that the reading ends up on a thread
    // with normal priority and several decoder threads without disturbing the pictures.
    void aCueOnAirGetsItsFullPriorityBack()
    {
        // The nice limit may forbid a thread to go back up: the work must move.
        QFETCH(QString, file);
        QFETCH(int, frameCount);
        if (!TestMedia::exists(file))
            QFAIL("test media missing");
        errno = 0;
        const int baseNice = getpriority(PRIO_PROCESS, 0);
        ClockedEngine t;
        t.engine.setBackground(true);
        t.engine.cue(TestMedia::path(file));
        QVERIFY(t.cued.wait(10000));
        QCOMPARE(t.engine.readerNice(), std::max(baseNice, int(MediaReader::BackgroundNice)));
        QCOMPARE(t.engine.decoderThreads(), 1);

        // The order of a real take: the engine leaves the background first and plays then, so the
        // change of reader happens while frames are already wanted.
        t.engine.setBackground(false);
        t.engine.play();
        // The move is made alongside playback, so the new values appear after a while and not when
        // the call returns.
        QTRY_COMPARE_WITH_TIMEOUT(t.engine.readerNice(), baseNice, 5000);
        QTRY_VERIFY_WITH_TIMEOUT(t.engine.decoderThreads() > 1, 5000);
        // Every picture once and in order across the change of decoder.
        for (int i = 1; i < frameCount; ++i) {
            QVERIFY2(t.present(i), qPrintable(QString::number(i)));
            QVERIFY2(qAbs(lastFrame(t.frames).time() - i * Frame) < 1e-6, qPrintable(QString::number(i)));
        }
        // Frame 0 from the cue is included: 6 s at 25 per second are 150 frames, 4 s are 100.
        QCOMPARE(t.frames.count(), frameCount);
        QCOMPARE(t.engine.droppedFrames(), 0);
    }

    void aPlayingEngineKeepsItsReader()
    {
        ManualClock clock;
        MediaEngine engine;
        engine.setClock(&clock);
        engine.setBackground(true);
        playCued(&engine, TestMedia::Clip2s);
        // Being in the background is not enough to lose the reader: what is playing is kept, and
        // only a waiting cue may go.
        QVERIFY(!engine.dropCue());
        QCOMPARE(engine.state(), MediaEngine::State::Playing);
    }

    void levelsAreMeasuredBeforeTheVolume_data()
    {
        QTest::addColumn<float>("volume");
        QTest::newRow("full") << 1.0f;
        QTest::newRow("quarter") << 0.25f;
        QTest::newRow("faded out") << 0.0f;
    }

    // Plays a tone through the real device at several volumes. The readings must be the same in
    // every row, even with the volume at zero.
    void levelsAreMeasuredBeforeTheVolume()
    {
        // The meter shows what the deck holds, not where its fader stands.
        QFETCH(float, volume);
        MediaEngine engine;
        if (!useTheDefaultDevice(&engine))
            QSKIP("no audio output device");
        engine.setVolume(volume);
        QSignalSpy levels(&engine, &MediaEngine::levelsChanged);
        QSignalSpy ends(&engine, &MediaEngine::endOfMedia);
        playCued(&engine, TestMedia::Tone2s);
        QCOMPARE(engine.volume(), volume);
        QVERIFY(ends.wait(20000));
        // Sound skipped after a stalled device is not metered: a few readings at least.
        QVERIFY(levels.count() > 0);
        // Taken from the middle of the tone, away from its start and its end.
        const QList<QVariant> reading = levels.at(levels.count() / 2);
        // At a volume of 0.25 a meter behind the fader would read about -18.06 dBFS instead of
        // -6.02, far outside the half decibel allowed.
        QVERIFY2(qAbs(reading.at(0).toFloat() + 6.02f) < 0.5f, qPrintable(reading.at(0).toString()));
        QVERIFY2(qAbs(reading.at(1).toFloat() + 6.02f) < 0.5f, qPrintable(reading.at(1).toString()));
    }
};

OTVP_TEST_GUILESS_MAIN(TestMediaEngine)
#include "tst_mediaengine.moc"
