// The deck engine on a sound device: its clock, the picture lead, the device
// stream's start and life, pause, and a device that goes.
#include "media/deviceclock.h"
#include "media/mediaengine.h"
#include "media/mediareader.h"
#include "support/enginetestsupport.h"
#include "support/testmain.h"
#include "support/testmedia.h"

#include <QElapsedTimer>
#include <QMediaDevices>
#include <QtTest>

using namespace enginetest;

class TestMediaEngineDevice : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase() { qRegisterMetaType<DecodedFrame>(); }

    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(MediaReader::liveReaders(), 0, 10000); }

    void followsTheAudioClockOnADevice_data()
    {
        QTest::addColumn<QString>("file");
        QTest::addColumn<int>("frameCount");
        QTest::newRow("pictures and sound") << QString(TestMedia::Clip6s) << 150;
        QTest::newRow("pictures only") << QString(TestMedia::NoAudio2s) << FramesIn2s;
    }

    void followsTheAudioClockOnADevice()
    {
        // Each picture comes when the device plays its time, not before, and
        // the end when the device has played the last picture's time. A
        // device may start late or stall (a null sink can hold a new stream
        // for up to 2 s): meanwhile the pictures run in real time, and only
        // pictures after the sound has caught up again are compared.
        QFETCH(QString, file);
        QFETCH(int, frameCount);
        MediaEngine engine;
        if (!useTheDefaultDevice(&engine))
            QSKIP("no audio output device");
        QSignalSpy frames(&engine, &MediaEngine::frameReady);
        QSignalSpy ends(&engine, &MediaEngine::endOfMedia);
        double earliest = 1.0;
        QString earliestAt;
        double settledSince = 0.0;
        int compared = 0;
        bool stalled = false;
        QElapsedTimer wall;
        double previousDevice = -1.0;
        double previousWall = 0.0;
        connect(&engine, &MediaEngine::frameReady, this, [&](const DecodedFrame &p_frame) {
            const double device = engine.audioDevicePosition();
            const double now = wall.isValid() ? wall.nsecsElapsed() / 1e9 : 0.0;
            // A device that played less than half the wall time since the last
            // picture had a hiccup (underrun, server held): not compared.
            const bool moving = previousDevice >= 0.0 && device - previousDevice >= 0.5 * (now - previousWall);
            previousDevice = device;
            previousWall = now;
            if (engine.state() != MediaEngine::State::Playing)
                return;
            const double offset = device - p_frame.time();
            if (engine.audioDeviceStalled() || offset < -DeviceClock::SnapSeconds || !moving) {
                stalled = stalled || engine.audioDeviceStalled() || offset < -DeviceClock::SnapSeconds;
                settledSince = p_frame.time();
            } else if (p_frame.time() - settledSince > 0.25) {
                if (offset < earliest)
                    earliestAt = QStringLiteral("picture %1 s at %2 s wall, device at %3 s").arg(p_frame.time()).arg(now).arg(device);
                earliest = std::min(earliest, offset);
                ++compared;
            }
        });
        double endOnTheDevice = -1.0;
        connect(&engine, &MediaEngine::endOfMedia, this, [&] { endOnTheDevice = engine.audioDevicePosition(); });
        wall.start();
        playCued(&engine, file);
        QVERIFY(engine.hasAudioDevice());
        QVERIFY(ends.wait(20000));
        const double end = engine.endMs() / 1000.0;
        qDebug() << "device stalled:" << stalled << "; of" << compared << "pictures the earliest came"
                 << earliest * 1000 << "ms after its sound (" << earliestAt << "); the end"
                 << (endOnTheDevice - end) * 1000 << "ms after the device played it";
        QVERIFY2(earliest > -Frame / 2, qPrintable(QString::number(earliest)));
        QVERIFY2(std::abs(endOnTheDevice - end) <= Frame, qPrintable(QString::number(endOnTheDevice)));
        QVERIFY(stalled || compared > frameCount / 4);
        QCOMPARE(frames.count() + engine.droppedFrames(), frameCount);
        QCOMPARE(engine.positionMs(), qint64(frameCount * Frame * 1000));
    }

    void picturesLeadTheirSoundByThePictureLead_data()
    {
        QTest::addColumn<double>("lead");
        QTest::newRow("none") << 0.0;
        QTest::newRow("one 50 Hz refresh") << 0.020;
        QTest::newRow("two 50 Hz refreshes") << 0.040;
    }

    void picturesLeadTheirSoundByThePictureLead()
    {
        // A picture needs its way to the screen: each is handed out the lead
        // before the device plays its time (the median over the clip, so a
        // late tick on a busy machine does not count).
        QFETCH(double, lead);
        MediaEngine engine;
        if (!useTheDefaultDevice(&engine))
            QSKIP("no audio output device");
        engine.setPictureLead(lead);
        QSignalSpy ends(&engine, &MediaEngine::endOfMedia);
        std::vector<double> offsets;
        double deviceAtTheSecondPicture = -1.0;
        connect(&engine, &MediaEngine::frameReady, this, [&](const DecodedFrame &p_frame) {
            if (engine.state() != MediaEngine::State::Playing)
                return;
            if (deviceAtTheSecondPicture < 0.0)
                deviceAtTheSecondPicture = engine.audioDevicePosition();
            if (!engine.audioDeviceStalled() && p_frame.time() > 0.5)
                offsets.push_back(engine.audioDevicePosition() - p_frame.time());
        });
        double endOnTheDevice = -1.0;
        connect(&engine, &MediaEngine::endOfMedia, this, [&] { endOnTheDevice = engine.audioDevicePosition(); });
        playCued(&engine, TestMedia::Clip3s);
        QVERIFY(ends.wait(10000));
        // The end comes with the last picture's end on the screen, ahead of the sound's.
        if (lead > 0.03)
            QVERIFY2(endOnTheDevice <= 3.0 - lead / 2, qPrintable(QString::number(endOnTheDevice)));
        // Not before the device has begun the sound: the first picture is not replaced unseen.
        QVERIFY2(deviceAtTheSecondPicture > 0.0, qPrintable(QString::number(deviceAtTheSecondPicture)));
        QVERIFY(offsets.size() > 20);
        std::nth_element(offsets.begin(), offsets.begin() + offsets.size() / 2, offsets.end());
        const double median = offsets[offsets.size() / 2];
        qDebug() << "pictures handed out" << -median * 1000 << "ms before their sound, lead" << lead * 1000;
        QVERIFY2(std::abs(median + lead) <= 0.010, qPrintable(QString::number(median)));
        // The end still comes when the device has played the last picture's time.
        QCOMPARE(engine.positionMs(), 3000);
    }

    void aCuedEngineStartsItsDeviceAheadOfPlay()
    {
        // A new stream on a fresh null sink waits up to 2 s for the sound
        // server. Cued a while before play, the device already runs: the
        // sound plays from its start, in step, and no part of it is skipped.
        PrivateSink sink;
        if (!sink.load())
            QSKIP("no sound server to add a sink to");
        MediaEngine engine;
        engine.setAudioDevice(sink.device);
        QSignalSpy ends(&engine, &MediaEngine::endOfMedia);
        QSignalSpy cued(&engine, &MediaEngine::cued);
        engine.cue(TestMedia::path(TestMedia::Clip3s));
        QVERIFY(cued.wait(10000));
        QTest::qWait(2500);
        bool stalled = false;
        double ahead = 0.0;
        connect(&engine, &MediaEngine::frameReady, this, [&](const DecodedFrame &p_frame) {
            stalled = stalled || engine.audioDeviceStalled();
            ahead = std::max(ahead, p_frame.time() - engine.audioDevicePosition());
        });
        engine.play();
        QVERIFY(ends.wait(10000));
        QVERIFY(!stalled);
        // No picture far ahead of its sound, as it would be while skipped sound catches up.
        QVERIFY2(ahead < DeviceClock::SnapSeconds, qPrintable(QString::number(ahead)));
        QCOMPARE(engine.positionMs(), 3000);
    }

    void noPictureIsHandedOutAheadWhileTheDeviceIsAwaited()
    {
        // At play the clock stands until the device has played what it
        // already holds: a due time worked out then would be too early.
        PrivateSink sink;
        if (!sink.load())
            QSKIP("no sound server to add a sink to");
        MediaEngine engine;
        engine.setAudioDevice(sink.device);
        engine.setPictureLead(0.02);
        engine.setHandOutAhead(0.04);
        QSignalSpy cued(&engine, &MediaEngine::cued);
        engine.cue(TestMedia::path(TestMedia::Clip3s));
        QVERIFY(cued.wait(10000));
        int earlyWhileWaiting = 0;
        int ahead = 0;
        connect(&engine, &MediaEngine::frameReady, this, [&](const DecodedFrame &p_frame) {
            const bool early = p_frame.dueNs() > DecodedFrame::steadyNowNs() + 1000000;
            (engine.audioDeviceWaiting() ? earlyWhileWaiting : ahead) += early ? 1 : 0;
        });
        engine.play();
        QTRY_VERIFY_WITH_TIMEOUT(ahead > 5, 10000);
        QCOMPARE(earlyWhileWaiting, 0);
        engine.close();
    }

    void anEngineStartsItsDeviceWhenGivenIt()
    {
        // A deck gets its device long before its first clip: a clip played
        // straight away, not cued, then finds the device running and is heard
        // from its start, in step (a new stream on an idle null sink waits up
        // to 2 s, and sound that late is skipped to meet the pictures).
        PrivateSink sink;
        if (!sink.load())
            QSKIP("no sound server to add a sink to");
        MediaEngine engine;
        engine.setAudioDevice(sink.device);
        QTest::qWait(2500);
        QSignalSpy ends(&engine, &MediaEngine::endOfMedia);
        bool stalled = false;
        double ahead = 0.0;
        connect(&engine, &MediaEngine::frameReady, this, [&](const DecodedFrame &p_frame) {
            stalled = stalled || engine.audioDeviceStalled();
            if (engine.state() == MediaEngine::State::Playing)
                ahead = std::max(ahead, p_frame.time() - engine.audioDevicePosition());
        });
        engine.play(TestMedia::path(TestMedia::Clip3s));
        QVERIFY(ends.wait(10000));
        QVERIFY(!stalled);
        QVERIFY2(ahead < DeviceClock::SnapSeconds, qPrintable(QString::number(ahead)));
        QCOMPARE(engine.positionMs(), 3000);
    }

    void pauseOnADeviceHoldsAndGoesOn()
    {
        MediaEngine engine;
        if (!useTheDefaultDevice(&engine))
            QSKIP("no audio output device");
        QSignalSpy frames(&engine, &MediaEngine::frameReady);
        QSignalSpy ends(&engine, &MediaEngine::endOfMedia);
        playCued(&engine, TestMedia::Clip3s);
        QTRY_VERIFY_WITH_TIMEOUT(engine.positionMs() >= 500, 10000);
        engine.pause();
        const qint64 held = engine.positionMs();
        const int shown = frames.count();
        QTest::qWait(300);
        QCOMPARE(engine.positionMs(), held);
        QCOMPARE(frames.count(), shown);
        engine.play();
        QVERIFY(ends.wait(10000));
        QCOMPARE(frames.count() + engine.droppedFrames(), 75);
        QCOMPARE(engine.positionMs(), 3000);
    }

    void theDeviceStreamPlaysOnAfter_data()
    {
        QTest::addColumn<QString>("action");
        QTest::newRow("a restart after the end") << QStringLiteral("restart");
        QTest::newRow("a seek while playing") << QStringLiteral("seek");
        QTest::newRow("a pause") << QStringLiteral("pause");
        QTest::newRow("the next file") << QStringLiteral("next");
    }

    void theDeviceStreamPlaysOnAfter()
    {
        // Whatever moves the timeline, the device goes on playing the sound
        // from the new place, and the end comes when the device has played it.
        QFETCH(QString, action);
        MediaEngine engine;
        if (!useTheDefaultDevice(&engine))
            QSKIP("no audio output device");
        QSignalSpy ends(&engine, &MediaEngine::endOfMedia);
        double endOnTheDevice = -1.0;
        connect(&engine, &MediaEngine::endOfMedia, this, [&] { endOnTheDevice = engine.audioDevicePosition(); });
        playCued(&engine, TestMedia::Clip2s);
        if (action == QLatin1String("restart")) {
            QVERIFY(ends.wait(10000));
            engine.seek(0);
            engine.play();
        } else {
            QTRY_VERIFY_WITH_TIMEOUT(engine.positionMs() >= 1000, 10000);
            if (action == QLatin1String("seek")) {
                engine.seek(200);
            } else if (action == QLatin1String("pause")) {
                engine.pause();
                QTest::qWait(200);
                engine.play();
            } else {
                playCued(&engine, TestMedia::Clip3s);
            }
        }
        const int endsBefore = int(ends.count());
        QTRY_VERIFY_WITH_TIMEOUT(ends.count() > endsBefore, 10000);
        const double end = engine.endMs() / 1000.0;
        QCOMPARE(end, action == QLatin1String("next") ? 3.0 : 2.0);
        QVERIFY2(std::abs(endOnTheDevice - end) <= Frame, qPrintable(QString::number(endOnTheDevice)));
        QCOMPARE(engine.state(), MediaEngine::State::Ended);
    }

    void picturesGoOnWhenTheDeviceGoes()
    {
        // A sink of the test's own, removed while the engine plays on it: the
        // pictures must not stall.
        PrivateSink sink;
        if (!sink.load())
            QSKIP("no sound server to add a sink to");
        MediaEngine engine;
        engine.setAudioDevice(sink.device);
        QSignalSpy frames(&engine, &MediaEngine::frameReady);
        QSignalSpy ends(&engine, &MediaEngine::endOfMedia);
        playCued(&engine, TestMedia::Clip6s);
        // Removed once the device plays (a new sink may hold a stream for 2 s first).
        QTRY_VERIFY_WITH_TIMEOUT(engine.audioDevicePosition() >= 0.5 && !engine.audioDeviceStalled(), 10000);
        QVERIFY(sink.unload());
        const qint64 at = engine.positionMs();
        QVERIFY(ends.wait(10000));
        QVERIFY(engine.positionMs() > at);
        QCOMPARE(frames.count() + engine.droppedFrames(), 150);
        QCOMPARE(engine.positionMs(), 6000);
    }

};

OTVP_TEST_GUILESS_MAIN(TestMediaEngineDevice)
#include "tst_mediaenginedevice.moc"
