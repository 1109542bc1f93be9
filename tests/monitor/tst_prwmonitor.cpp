/*
 * Drives the preview monitor through its public calls, its button and its bar, and watches the
 * MediaEngine found beneath it. The path is the same in most tests: loadPreview() opens a file,
 * playPreview() starts it, the engine works on its own, and the test waits for a status text, a
 * signal or a colour on the placeholder label. A bars picture of a known colour, made once in
 * initTestCase(), tells an idle label from one that shows a clip. Between tests, cleanup() waits
 * until no media reader is left.
 */
#include "media/mediaengine.h"
#include "media/mediareader.h"
#include "monitor/prwmonitor.h"
#include "monitor/vumeter.h"
#include "playout/crossfader.h"
#include "cartwall/universalcomponents.h"
#include "support/monitorprobe.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QLabel>
#include <QMediaDevices>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

#include <cmath>

namespace {

// Far enough from the colours of the clips for "not near the bars" to mean that a picture has
// arrived. The closest is the pattern's (180, 180, 40) family neighbour (180, 40, 180), still 40
// away in green, against a tolerance of 3.
const QColor BarsColour(200, 0, 200);

// Reads the pixmap the label holds, so the monitor need not be on screen. Without a pixmap the
// result is an invalid colour, whose channels are all 0: that is 200 away from BarsColour and so
// does not count as the bars.
QColor centreOf(const QLabel *p_label)
{
    const QImage image = p_label->pixmap().toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

// The largest difference of the three channels, not their sum: (200, 0, 200) against (180, 40,
// 180) gives 40.
int channelError(const QColor &p_a, const QColor &p_b)
{
    return std::max({qAbs(p_a.red() - p_b.red()), qAbs(p_a.green() - p_b.green()), qAbs(p_a.blue() - p_b.blue())});
}

// The default of 3 leaves room for rounding while a picture is scaled and converted; tests that
// compare lossy clips pass a wider one.
bool near(const QColor &p_a, const QColor &p_b, int p_fuzz = 3)
{
    return channelError(p_a, p_b) <= p_fuzz;
}

// The eight bars over the top two thirds of the on-air pattern clips (see
// tests/media/generate-media.sh), left to right.
const QList<QColor> PatternBars{{180, 180, 180}, {180, 180, 40}, {40, 180, 180}, {40, 180, 40},
                                {180, 40, 180},  {180, 40, 40},  {40, 40, 180},  {90, 60, 30}};

// Where p_colours should be on a 160 x 90 picture: one colour fills it; eight
// are the pattern's bars, read in the middle of each.
QList<QPoint> samplePoints(int p_colours)
{
    if (p_colours == 1)
        return {QPoint(80, 45)};
    QList<QPoint> points;
    // Eight bars on 160 pixels are 20 wide each, so the middles lie at 10, 30 and so on to 150.
    // Both heights are above 60, where the top two thirds of 90 rows end. The two points of a bar
    // follow each other, which the lookup in knownColoursReachTheLabel() relies on.
    for (int bar = 0; bar < p_colours; ++bar)
        points << QPoint(bar * 20 + 10, 15) << QPoint(bar * 20 + 10, 45);
    return points;
}

} // namespace

class TestPRWMonitor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    // A closed preview's reader ends on its own; none may log into the next
    // test, where QtTest's logger can crash on a message from another thread.
    void cleanup() { QTRY_COMPARE_WITH_TIMEOUT(MediaReader::liveReaders(), 0, 10000); }
    void timecodes_data();
    void timecodes();
    void statusColours_data();
    void statusColours();
    void previewStaysOffAir();
    void picturesOfEveryFormat_data();
    void picturesOfEveryFormat();
    void knownColoursReachTheLabel_data();
    void knownColoursReachTheLabel();
    void soundFileMetersAndMoves_data();
    void soundFileMetersAndMoves();
    void endOfMedia_data();
    void endOfMedia();
    void playAgainAfterTheEnd_data();
    void playAgainAfterTheEnd();
    void brokenFileGivesTheMessage_data();
    void brokenFileGivesTheMessage();
    void playsInRealTime();
    void dragSeeks();
    void dragSeeksWhilePlaying_data();
    void dragSeeksWhilePlaying();

private:
    QLabel *placeholder(PRWMonitor &p_monitor) const
    {
        return p_monitor.findChild<QLabel *>(QStringLiteral("videoPlaceholder"));
    }
    QString status(PRWMonitor &p_monitor) const
    {
        return p_monitor.findChild<QLabel *>(QStringLiteral("statusLabel"))->text();
    }
    int progress(PRWMonitor &p_monitor) const
    {
        return p_monitor.findChild<QSlider *>(QStringLiteral("progressBar"))->value();
    }
    // The engine is a child object of the monitor, so it can be watched without an accessor. It
    // lives and dies with the monitor: spies on it must not be read after that.
    MediaEngine *engineOf(PRWMonitor &p_monitor) const { return p_monitor.findChild<MediaEngine *>(); }
    // Shows the monitor, with the test's bars while idle.
    bool showWithBars(PRWMonitor &p_monitor) const
    {
        // Set before show(), so the label has its bars by the time the window is exposed.
        p_monitor.setColorbarsPath(m_barsPath);
        p_monitor.show();
        return QTest::qWaitForWindowExposed(&p_monitor);
    }
    // As the main window does on a preview request.
    void preview(PRWMonitor &p_monitor, const QString &p_file) const
    {
        // Loading only opens the file; playing is a step of its own, and some tests rely on the
        // gap between the two.
        p_monitor.loadPreview(TestMedia::path(p_file));
        p_monitor.playPreview();
    }

    TestEnvironment m_environment;
    // Holds the bars picture and removes it at the end, so m_barsPath is valid only as long as
    // this object lives.
    QTemporaryDir m_dir;
    QString m_barsPath;
};

void TestPRWMonitor::initTestCase()
{
    QVERIFY(m_environment.isValid());
    QVERIFY(m_dir.isValid());
    // Registered types can be carried by queued signals between threads and be kept by a
    // QSignalSpy.
    UniversalComponents::registerMetaTypes();
    qRegisterMetaType<QAudioBuffer>();
    // Twice 160 x 90 and of the same shape, so scaling leaves no border; a single colour stays the
    // same when scaled.
    QImage bars(320, 180, QImage::Format_RGB32);
    bars.fill(BarsColour);
    m_barsPath = m_dir.filePath(QStringLiteral("bars.png"));
    QVERIFY(bars.save(m_barsPath));
}

void TestPRWMonitor::timecodes_data()
{
    QTest::addColumn<qint64>("position");
    QTest::addColumn<qint64>("duration");
    QTest::addColumn<QString>("durationText");
    QTest::addColumn<QString>("inText");
    QTest::addColumn<QString>("outText");
    QTest::addColumn<int>("progress");

    // 61.5 s played are rounded down to 61, the 63.5 s left are rounded up to 64, and 61500 /
    // 125000 puts the bar at 492.
    QTest::newRow("61.5 s of 125 s") << qint64(61500) << qint64(125000) << "DUR. 00:02:05" << "IN 00:01:01"
                                     << "OUT 00:01:04" << 492;
    QTest::newRow("59.999 s of 120 s") << qint64(59999) << qint64(120000) << "DUR. 00:02:00" << "IN 00:00:59"
                                       << "OUT 00:01:01" << 500;
    // IN shows the position as given, even beyond the duration, while OUT stops at zero and the
    // bar at 1000.
    QTest::newRow("past the end") << qint64(130000) << qint64(125000) << "DUR. 00:02:05" << "IN 00:02:10"
                                  << "OUT 00:00:00" << 1000;
    // With a duration of 0 the position is not shown either: IN reads zero although 5 s were
    // given.
    QTest::newRow("unknown duration") << qint64(5000) << qint64(0) << "DUR. 00:00:00" << "IN 00:00:00"
                                      << "OUT 00:00:00" << 0;
    // 360000000 / 360061000 is 0.99983, which rounds to a full bar although 61 s are left.
    QTest::newRow("over 100 hours") << qint64(360000000) << qint64(360061000) << "DUR. 100:01:01"
                                    << "IN 100:00:00" << "OUT 00:01:01" << 1000;
}

void TestPRWMonitor::timecodes()
{
    QFETCH(qint64, position);
    QFETCH(qint64, duration);
    QFETCH(QString, durationText);
    QFETCH(QString, inText);
    QFETCH(QString, outText);
    QFETCH(int, progress);

    PRWMonitor monitor;
    // No file is loaded and no window shown: the display is computed from the two numbers alone.
    monitor.setPreviewTime(position, duration);
    auto text = [&monitor](const char *p_name) { return MonitorProbe::plainText(&monitor, p_name); };
    QCOMPARE(text("durationLabel"), durationText);
    QCOMPARE(text("inLabel"), inText);
    QCOMPARE(text("outLabel"), outText);
    QCOMPARE(monitor.findChild<QSlider *>(QStringLiteral("progressBar"))->value(), progress);
}

void TestPRWMonitor::statusColours_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("colour");
    QTest::newRow("playing") << "PLAYING" << "#00ff00";
    QTest::newRow("ended") << "ENDED" << "#00bfff";
    QTest::newRow("stopped") << "STOPPED" << "#ff1a1a";
    QTest::newRow("empty") << "EMPTY" << "#aaaaaa";
    QTest::newRow("fallback") << "FALLBACK" << "#ff9900";
    QTest::newRow("other") << "PAUSED" << "#aaaaaa";
    // The text is matched exactly, so lower case falls through to the grey of unknown texts.
    QTest::newRow("case matters") << "playing" << "#aaaaaa";
}

void TestPRWMonitor::statusColours()
{
    QFETCH(QString, text);
    QFETCH(QString, colour);
    PRWMonitor monitor;
    monitor.setStatus(text);
    auto *label = monitor.findChild<QLabel *>(QStringLiteral("statusLabel"));
    QCOMPARE(label->text(), text);
    QCOMPARE(label->styleSheet(), QStringLiteral("color: %1;font-weight: bold;").arg(colour));
}

// The preview has its own player: the decks and the program chain see nothing
// of it, its meter reads the tone, and stopping brings back the bars.
void TestPRWMonitor::previewStaysOffAir()
{
    OTVP_REQUIRE_MEDIA(QLatin1String(TestMedia::Tone2s));
    UniversalComponents components;
    Crossfader crossfader;
    crossfader.setUniversalComponents(&components);
    // These spies cover the on-air side. Nothing is loaded or played there, so whatever they
    // record would have leaked from the preview.
    QSignalSpy playing(&components, &UniversalComponents::playing);
    QSignalSpy levels(&crossfader, &Crossfader::audioLevelChanged);
    QSignalSpy positions(&crossfader, &Crossfader::playbackPositionChanged);
    QSignalSpy frames(&crossfader, &Crossfader::gpuVideoFrameReady);
    QSignalSpy started(&crossfader, &Crossfader::playbackStarted);

    PRWMonitor monitor;
    monitor.resize(260, 300);
    QVERIFY(showWithBars(monitor));
    QVERIFY(near(centreOf(placeholder(monitor)), BarsColour));

    auto *engine = engineOf(monitor);
    QVERIFY(engine);
    QSignalSpy buffers(engine, &MediaEngine::audioMeasured);
    preview(monitor, QLatin1String(TestMedia::Tone2s));
    QTRY_COMPARE_WITH_TIMEOUT(monitor.findChild<QLabel *>(QStringLiteral("statusLabel"))->text(),
                              QStringLiteral("PLAYING"), 10000);
    // The readings are taken only after ten measured buffers, so they do not depend on the very
    // first one.
    QTRY_VERIFY_WITH_TIMEOUT(buffers.count() >= 10, 20000);

    // A sine of amplitude 0.5: RMS -9.03 dB, peak -6.02 dB.
    const PreviewAudioLevels::Reading reading = monitor.levels();
    QVERIFY2(std::abs(reading.levelLeft + 9.03f) < 1.0f, qPrintable(QString::number(reading.levelLeft)));
    QVERIFY2(std::abs(reading.levelRight + 9.03f) < 1.0f, qPrintable(QString::number(reading.levelRight)));
    QVERIFY2(std::abs(reading.peakLeft + 6.02f) < 1.0f, qPrintable(QString::number(reading.peakLeft)));
    QVERIFY(!reading.clipLeft && !reading.clipRight);
    Vumeter *meter = monitor.vumeter();
    QCOMPARE(meter->height(), 90);
    // Computed from the reading itself and not from -9.03, so the tolerance of 1 dB above does not
    // carry over into the row count. At -9.03 it is 65 * 60.97 / 70 = 56.6, so 56 rows.
    const int expectedRows = int(65.0f * (reading.levelLeft + 70.0f) / 70.0f);
    QCOMPARE(MonitorProbe::litRows(meter), expectedRows);
    // The grey clip's picture replaced the bars.
    QTRY_VERIFY_WITH_TIMEOUT(!near(centreOf(placeholder(monitor)), BarsColour), 10000);

    // click() runs the stop before it returns, so status, source, bars and meter are compared with
    // no wait.
    monitor.findChild<QPushButton *>(QStringLiteral("stopPreviewButton"))->click();
    QCOMPARE(monitor.findChild<QLabel *>(QStringLiteral("statusLabel"))->text(), QStringLiteral("STOPPED"));
    QVERIFY(monitor.source().isEmpty());
    QVERIFY(near(centreOf(placeholder(monitor)), BarsColour));
    QCOMPARE(MonitorProbe::litRows(meter), 0);
    // Frames still in flight do not cover the bars again.
    QTest::qWait(300);
    QVERIFY(near(centreOf(placeholder(monitor)), BarsColour));

    QCOMPARE(playing.count(), 0);
    QCOMPARE(levels.count(), 0);
    QCOMPARE(positions.count(), 0);
    QCOMPARE(frames.count(), 0);
    QCOMPARE(started.count(), 0);
    // The deck players have not been handed the file either.
    QVERIFY(crossfader.deckPlayer(Crossfader::DeckA)->source().isEmpty());
    QVERIFY(crossfader.deckPlayer(Crossfader::DeckB)->source().isEmpty());
}

void TestPRWMonitor::picturesOfEveryFormat_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("H.264") << QString::fromLatin1(TestMedia::Clip6s);
    QTest::newRow("ProRes") << QString::fromLatin1(TestMedia::ProRes);
    QTest::newRow("10-bit HEVC") << QString::fromLatin1(TestMedia::HevcMain10);
    QTest::newRow("still picture") << QString::fromLatin1(TestMedia::StillJpeg);
}

void TestPRWMonitor::picturesOfEveryFormat()
{
    QFETCH(QString, file);
    OTVP_REQUIRE_MEDIA(file);
    PRWMonitor monitor;
    QVERIFY(showWithBars(monitor));
    preview(monitor, file);
    // Only the arrival of a picture and its size matter here; the colours are compared in
    // knownColoursReachTheLabel().
    QTRY_VERIFY_WITH_TIMEOUT(!near(centreOf(placeholder(monitor)), BarsColour), 15000);
    QCOMPARE(placeholder(monitor)->pixmap().size(), QSize(160, 90));
}

void TestPRWMonitor::knownColoursReachTheLabel_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QList<QColor>>("colours");
    // One colour leads to a single sample in the middle, the pattern to sixteen, two for each bar.
    QTest::newRow("H.264, red") << QString::fromLatin1(TestMedia::SolidRed1s) << QList<QColor>{QColor(255, 0, 0)};
    QTest::newRow("H.264, blue") << QString::fromLatin1(TestMedia::SolidBlue1s) << QList<QColor>{QColor(0, 0, 255)};
    QTest::newRow("H.264 BT.709") << "onair_h264_8bit.mp4" << PatternBars;
    QTest::newRow("HEVC 10-bit") << "onair_hevc_10bit.mp4" << PatternBars;
    QTest::newRow("ProRes 422 HQ") << "onair_prores_422hq.mov" << PatternBars;
    QTest::newRow("motion JPEG, full range") << "onair_mjpeg.avi" << PatternBars;
    QTest::newRow("SD BT.601") << "onair_sd_bt601.mp4" << PatternBars;
    QTest::newRow("MPEG-2 1080 in MXF") << "onair_xdcam_hd422.mxf" << PatternBars;
}

// Each frame is converted in its own matrix and range: the label shows the
// colours the clip was made of.
void TestPRWMonitor::knownColoursReachTheLabel()
{
    QFETCH(QString, file);
    QFETCH(QList<QColor>, colours);
    OTVP_REQUIRE_MEDIA(file);
    PRWMonitor monitor;
    QVERIFY(showWithBars(monitor));
    preview(monitor, file);
    // Waits for the bars to go before the picture is read. The copy taken below is then compared
    // at each point, so later frames cannot change it halfway.
    QTRY_VERIFY_WITH_TIMEOUT(!near(centreOf(placeholder(monitor)), BarsColour), 15000);

    const QImage picture = placeholder(monitor)->pixmap().toImage();
    QCOMPARE(picture.size(), QSize(160, 90));
    const QList<QPoint> points = samplePoints(int(colours.size()));
    for (int each = 0; each < points.size(); ++each) {
        // Maps a sample to its colour: with 8 colours and 16 points, points 6 and 7 give 6 * 8 /
        // 16 = 3 and 7 * 8 / 16 = 3, the fourth bar. With one colour the index is 0.
        const QColor expected = colours.at(each * int(colours.size()) / int(points.size()));
        const QColor seen = picture.pixelColor(points.at(each));
        // Lossy coding and scaling may move a channel by up to 4. The message names the point and
        // both colours, as a wrong matrix or range shows best in the numbers.
        QVERIFY2(channelError(seen, expected) <= 4,
                 qPrintable(QStringLiteral("at %1,%2: %3 instead of %4")
                                .arg(points.at(each).x())
                                .arg(points.at(each).y())
                                .arg(seen.name(), expected.name())));
    }
}

void TestPRWMonitor::soundFileMetersAndMoves_data()
{
    QTest::addColumn<QString>("file");
    // Both in dB against full scale. For an amplitude of 1/8 the peak is 20 * log10(0.125) =
    // -18.06, and the RMS of a sine lies 3.01 below it, at -21.07.
    QTest::addColumn<float>("level");
    QTest::addColumn<float>("peak");
    // RMS of a sine is its amplitude / sqrt(2).
    QTest::newRow("WAV, sine of 0.5") << QString::fromLatin1(TestMedia::Wav) << -9.03f << -6.02f;
    // Mono feeds both sides of the stereo sound at its own level, as the
    // program meter reads it.
    QTest::newRow("MP3, mono sine of 1/8") << QString::fromLatin1(TestMedia::Mp3) << -21.07f << -18.06f;
}

// A file without pictures still meters its sound and shows its position.
void TestPRWMonitor::soundFileMetersAndMoves()
{
    QFETCH(QString, file);
    QFETCH(float, level);
    QFETCH(float, peak);
    OTVP_REQUIRE_MEDIA(file);
    PRWMonitor monitor;
    monitor.resize(260, 300);
    QVERIFY(showWithBars(monitor));
    auto *engine = engineOf(monitor);
    QSignalSpy buffers(engine, &MediaEngine::audioMeasured);
    preview(monitor, file);
    QTRY_COMPARE_WITH_TIMEOUT(status(monitor), QStringLiteral("PLAYING"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(buffers.count() >= 10, 20000);

    const PreviewAudioLevels::Reading reading = monitor.levels();
    QVERIFY2(std::abs(reading.levelLeft - level) < 1.0f, qPrintable(QString::number(reading.levelLeft)));
    QVERIFY2(std::abs(reading.levelRight - level) < 1.0f, qPrintable(QString::number(reading.levelRight)));
    QVERIFY2(std::abs(reading.peakLeft - peak) < 1.0f, qPrintable(QString::number(reading.peakLeft)));
    // The same sum as the meter's, from the level just read: at -21.07 it is 65 * 48.93 / 70 =
    // 45.4, so 45 rows.
    QCOMPARE(MonitorProbe::litRows(monitor.vumeter()), int(65.0f * (reading.levelLeft + 70.0f) / 70.0f));

    // Playing has to move the position by itself: there are no pictures to drive it.
    QTRY_COMPARE_WITH_TIMEOUT(MonitorProbe::plainText(&monitor, "inLabel"), QStringLiteral("IN 00:00:01"), 10000);
    QCOMPARE(MonitorProbe::plainText(&monitor, "durationLabel"), QStringLiteral("DUR. 00:00:03"));
    // At least the second shown, of the whole length.
    QVERIFY2(progress(monitor) >= 1000000 / engine->durationMs(), qPrintable(QString::number(progress(monitor))));
}

void TestPRWMonitor::endOfMedia_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<bool>("pictures");
    QTest::newRow("pictures and sound") << QString::fromLatin1(TestMedia::SolidRed1s) << true;
    QTest::newRow("pictures only") << QString::fromLatin1(TestMedia::NoAudio2s) << true;
    QTest::newRow("sound only") << QString::fromLatin1(TestMedia::Wav) << false;
}

// The end shows "ENDED" with the whole length played and the last picture
// kept; playing again starts over.
void TestPRWMonitor::endOfMedia()
{
    QFETCH(QString, file);
    QFETCH(bool, pictures);
    OTVP_REQUIRE_MEDIA(file);
    PRWMonitor monitor;
    QVERIFY(showWithBars(monitor));
    auto *engine = engineOf(monitor);
    QSignalSpy ended(engine, &MediaEngine::endOfMedia);
    preview(monitor, file);
    QTRY_COMPARE_WITH_TIMEOUT(status(monitor), QStringLiteral("ENDED"), 20000);
    // The end is reported once, even when sound and pictures run out at different moments.
    QCOMPARE(ended.count(), 1);
    QCOMPARE(progress(monitor), 1000);
    QCOMPARE(MonitorProbe::plainText(&monitor, "outLabel"), QStringLiteral("OUT 00:00:00"));
    // Cuts off "IN " and "DUR. " so that only the times are compared. At the end they have to be
    // equal, whatever the exact length of the file.
    QCOMPARE(MonitorProbe::plainText(&monitor, "inLabel").mid(3),
             MonitorProbe::plainText(&monitor, "durationLabel").mid(5));
    // With pictures the last one stays, so the middle is not the bars' colour; a sound file never
    // replaced the bars, so they are still there.
    QCOMPARE(near(centreOf(placeholder(monitor)), BarsColour), !pictures);
}

void TestPRWMonitor::playAgainAfterTheEnd_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<int>("seekTo");
    QTest::addColumn<QString>("restartsAt");
    // -1 stands for no drag. In the next row 700 of 1000 on a clip of about 3 s is 2.1 s, shown as
    // 2.
    QTest::newRow("from the start") << QString::fromLatin1(TestMedia::Tone2s) << -1 << "IN 00:00:00";
    QTest::newRow("from where the bar was dragged") << QString::fromLatin1(TestMedia::Clip3s) << 700
                                                    << "IN 00:00:02";
    QTest::newRow("sound only, from the start") << QString::fromLatin1(TestMedia::Wav) << -1 << "IN 00:00:00";
}

// After the end, play starts over (or from where the bar was dragged meanwhile)
// and reaches the end again, on a sound device too.
void TestPRWMonitor::playAgainAfterTheEnd()
{
    QFETCH(QString, file);
    QFETCH(int, seekTo);
    QFETCH(QString, restartsAt);
    OTVP_REQUIRE_MEDIA(file);
    PRWMonitor monitor;
    auto *engine = engineOf(monitor);
    QSignalSpy ended(engine, &MediaEngine::endOfMedia);
    preview(monitor, file);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
    // Emits what a user's drag emits. Setting the slider's value would not do, as sliderMoved
    // comes only while the handle is held down.
    if (seekTo >= 0)
        emit monitor.findChild<QSlider *>(QStringLiteral("progressBar"))->sliderMoved(seekTo);

    QSignalSpy positions(engine, &MediaEngine::positionChanged);
    monitor.playPreview();
    QTRY_COMPARE_WITH_TIMEOUT(status(monitor), QStringLiteral("PLAYING"), 10000);
    // Read as soon as the status changes. The label shows whole seconds, so the little that has
    // been played by then does not alter it.
    QCOMPARE(MonitorProbe::plainText(&monitor, "inLabel"), restartsAt);
    // The spy has counted since the first run, so 2 means one end for each run.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, 20000);
    QCOMPARE(status(monitor), QStringLiteral("ENDED"));
    QCOMPARE(progress(monitor), 1000);
}

void TestPRWMonitor::brokenFileGivesTheMessage_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("empty file") << TestMedia::path(QLatin1String(TestMedia::Empty));
    QTest::newRow("text") << TestMedia::path(QLatin1String(TestMedia::Text));
    QTest::newRow("missing") << TestMedia::path(QStringLiteral("no_such_clip.mp4"));
}

// A file the engine cannot open leaves "EMPTY" and the bars, says why in its
// tooltip, and the next file previews as usual.
void TestPRWMonitor::brokenFileGivesTheMessage()
{
    QFETCH(QString, file);
    PRWMonitor monitor;
    QVERIFY(showWithBars(monitor));
    // A good clip goes first, so the bars seen after the failure must have been put back and are
    // not just left over from the start.
    preview(monitor, QLatin1String(TestMedia::SolidRed1s));
    QTRY_VERIFY_WITH_TIMEOUT(!near(centreOf(placeholder(monitor)), BarsColour), 15000);

    monitor.loadPreview(file);
    // Play is asked for before the failure is known: the error arrives later, and the request must
    // not leave the status at PLAYING.
    monitor.playPreview();
    QTRY_VERIFY_WITH_TIMEOUT(!monitor.errorString().isEmpty(), 10000);
    QVERIFY2(monitor.errorString().startsWith(QStringLiteral("Cannot preview %1: ").arg(QFileInfo(file).fileName())),
             qPrintable(monitor.errorString()));
    // Something has to follow the colon: a bare prefix would give no reason.
    QVERIFY(monitor.errorString().size() > QStringLiteral("Cannot preview %1: ").arg(QFileInfo(file).fileName()).size());
    auto *statusLabel = monitor.findChild<QLabel *>(QStringLiteral("statusLabel"));
    QCOMPARE(statusLabel->text(), QStringLiteral("EMPTY"));
    QCOMPARE(statusLabel->toolTip(), monitor.errorString());
    QVERIFY(near(centreOf(placeholder(monitor)), BarsColour));
    // The source still names the file that failed, although the status is EMPTY; after a stop it
    // is empty instead.
    QCOMPARE(monitor.source(), file);

    monitor.loadPreview(TestMedia::path(QLatin1String(TestMedia::SolidBlue1s)));
    // Loading clears the old error at once, before the new file has been opened.
    QVERIFY(monitor.errorString().isEmpty());
    QVERIFY(statusLabel->toolTip().isEmpty());
    monitor.playPreview();
    QTRY_COMPARE_WITH_TIMEOUT(status(monitor), QStringLiteral("PLAYING"), 10000);
    // The tolerance is 4 here, as for the other colours read from coded clips.
    QTRY_VERIFY_WITH_TIMEOUT(near(centreOf(placeholder(monitor)), QColor(0, 0, 255), 4), 15000);
}

// Pictures are paced by the sound device, or by a clock of their own when
// there is none: the preview neither races through the clip nor stalls.
void TestPRWMonitor::playsInRealTime()
{
    OTVP_REQUIRE_MEDIA(QLatin1String(TestMedia::Clip2s));
    PRWMonitor monitor;
    auto *engine = engineOf(monitor);
    QSignalSpy ended(engine, &MediaEngine::endOfMedia);
    QElapsedTimer clock;
    // Started before the file is opened, so the time measured includes the opening. It can
    // therefore only serve as a lower bound.
    clock.start();
    preview(monitor, QLatin1String(TestMedia::Clip2s));
    QTRY_COMPARE_WITH_TIMEOUT(status(monitor), QStringLiteral("PLAYING"), 10000);
    // The default device is the program's: the preview never plays there.
    QVERIFY(!engine->hasAudioDevice());
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
    const qint64 elapsed = clock.elapsed();
    // The last of 50 pictures ends 2 s after the first shows.
    QVERIFY2(elapsed >= 1960, qPrintable(QString::number(elapsed)));
    QCOMPARE(status(monitor), QStringLiteral("ENDED"));
}

void TestPRWMonitor::dragSeeks()
{
    OTVP_REQUIRE_MEDIA(QLatin1String(TestMedia::Clip10s));
    PRWMonitor monitor;
    auto *bar = monitor.findChild<QSlider *>(QStringLiteral("progressBar"));
    auto *engine = engineOf(monitor);
    QVERIFY(bar && engine);
    // Nothing loaded: the duration is unknown and the bar does not seek.
    emit bar->sliderMoved(500);
    QCOMPARE(engine->positionMs(), qint64(0));
    QCOMPARE(engine->state(), MediaEngine::State::Closed);

    monitor.loadPreview(TestMedia::path(QLatin1String(TestMedia::Clip10s)));
    // Loading without playing is enough to learn the duration, and a drag needs it to turn the
    // bar's thousandths into a time.
    QTRY_VERIFY_WITH_TIMEOUT(engine->durationMs() > 0, 10000);
    QVERIFY2(qAbs(engine->durationMs() - 10000) < 100, qPrintable(QString::number(engine->durationMs())));
    // The same sum as a drag to 500: half the duration, cut to whole milliseconds. It uses the
    // engine's own duration, as the file may be a little off 10000 ms.
    const qint64 expected = qint64(0.5 * double(engine->durationMs()));
    emit bar->sliderMoved(500);
    QTRY_COMPARE_WITH_TIMEOUT(engine->positionMs(), expected, 5000);
    QCOMPARE(MonitorProbe::plainText(&monitor, "inLabel"), QStringLiteral("IN 00:00:05"));
    QCOMPARE(bar->value(), 500);
}

void TestPRWMonitor::dragSeeksWhilePlaying_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("pictures and sound") << QString::fromLatin1(TestMedia::Clip3s);
    QTest::newRow("sound only") << QString::fromLatin1(TestMedia::Wav);
}

// A drag while playing goes on from the new place to the end.
void TestPRWMonitor::dragSeeksWhilePlaying()
{
    QFETCH(QString, file);
    OTVP_REQUIRE_MEDIA(file);
    PRWMonitor monitor;
    auto *engine = engineOf(monitor);
    QSignalSpy ended(engine, &MediaEngine::endOfMedia);
    preview(monitor, file);
    QTRY_COMPARE_WITH_TIMEOUT(status(monitor), QStringLiteral("PLAYING"), 10000);
    // Drags only once the position is moving, so the seek meets an engine in full work and not one
    // still starting.
    QTRY_VERIFY_WITH_TIMEOUT(engine->positionMs() > 200, 10000);

    emit monitor.findChild<QSlider *>(QStringLiteral("progressBar"))->sliderMoved(700);
    const qint64 target = qint64(0.7 * double(engine->durationMs()));
    // Compared with no wait: the label follows the drag itself and not the engine's next position.
    // 0.7 of about 3 s is 2.1 s.
    QCOMPARE(MonitorProbe::plainText(&monitor, "inLabel"), QStringLiteral("IN 00:00:02"));
    // 100 ms beyond the target shows that playing went on; reaching the target alone would only
    // prove the seek.
    QTRY_VERIFY_WITH_TIMEOUT(engine->positionMs() > target + 100, 10000);
    QCOMPARE(status(monitor), QStringLiteral("PLAYING"));
    // Exactly one end: the jump must not report one of its own.
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, 20000);
    QCOMPARE(progress(monitor), 1000);
}

OTVP_TEST_MAIN(TestPRWMonitor)
#include "tst_prwmonitor.moc"
