#include "monitor/prwmonitor.h"
#include "monitor/vumeter.h"
#include "playout/audiobufferoutput.h"
#include "playout/crossfader.h"
#include "playout/universalcomponents.h"
#include "support/monitorprobe.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QLabel>
#include <QPushButton>
#include <QSignalSpy>
#include <QSlider>
#include <QtTest>

#include <cmath>

namespace {

const QColor BarsColour(200, 0, 200);

QColor centreOf(const QLabel *p_label)
{
    const QImage image = p_label->pixmap().toImage();
    return image.isNull() ? QColor() : image.pixelColor(image.width() / 2, image.height() / 2);
}

bool near(const QColor &p_a, const QColor &p_b, int p_fuzz = 3)
{
    return qAbs(p_a.red() - p_b.red()) <= p_fuzz && qAbs(p_a.green() - p_b.green()) <= p_fuzz
        && qAbs(p_a.blue() - p_b.blue()) <= p_fuzz;
}

} // namespace

class TestPRWMonitor : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void timecodes_data();
    void timecodes();
    void statusColours_data();
    void statusColours();
    void previewStaysOffAir();
    void picturesOfEveryFormat_data();
    void picturesOfEveryFormat();
    void dragSeeks();

private:
    QLabel *placeholder(PRWMonitor &p_monitor) const
    {
        return p_monitor.findChild<QLabel *>(QStringLiteral("videoPlaceholder"));
    }

    TestEnvironment m_environment;
    QTemporaryDir m_dir;
    QString m_barsPath;
};

void TestPRWMonitor::initTestCase()
{
    QVERIFY(m_environment.isValid());
    QVERIFY(m_dir.isValid());
    UniversalComponents::registerMetaTypes();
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

    QTest::newRow("61.5 s of 125 s") << qint64(61500) << qint64(125000) << "DUR. 00:02:05" << "IN 00:01:01"
                                     << "OUT 00:01:04" << 492;
    QTest::newRow("59.999 s of 120 s") << qint64(59999) << qint64(120000) << "DUR. 00:02:00" << "IN 00:00:59"
                                       << "OUT 00:01:01" << 500;
    QTest::newRow("past the end") << qint64(130000) << qint64(125000) << "DUR. 00:02:05" << "IN 00:02:10"
                                  << "OUT 00:00:00" << 1000;
    QTest::newRow("unknown duration") << qint64(5000) << qint64(0) << "DUR. 00:00:00" << "IN 00:00:00"
                                      << "OUT 00:00:00" << 0;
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
    if (!TestMedia::exists(QLatin1String(TestMedia::Tone2s)))
        return;
    UniversalComponents components;
    Crossfader crossfader;
    crossfader.setUniversalComponents(&components);
    QSignalSpy playing(&components, &UniversalComponents::playing);
    QSignalSpy levels(&crossfader, &Crossfader::audioLevelChanged);
    QSignalSpy positions(&crossfader, &Crossfader::playbackPositionChanged);
    QSignalSpy frames(&crossfader, &Crossfader::gpuVideoFrameReady);
    QSignalSpy started(&crossfader, &Crossfader::playbackStarted);

    PRWMonitor monitor;
    monitor.setColorbarsPath(m_barsPath);
    monitor.resize(260, 300);
    monitor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&monitor));
    QVERIFY(near(centreOf(placeholder(monitor)), BarsColour));

    auto *tap = monitor.findChild<AudioBufferOutput *>();
    QVERIFY(tap);
    QSignalSpy buffers(tap, &AudioBufferOutput::audioBufferReceived);
    monitor.loadPreview(TestMedia::path(QLatin1String(TestMedia::Tone2s)));
    monitor.playPreview();
    QTRY_COMPARE_WITH_TIMEOUT(monitor.findChild<QLabel *>(QStringLiteral("statusLabel"))->text(),
                              QStringLiteral("PLAYING"), 10000);
    QTRY_VERIFY_WITH_TIMEOUT(buffers.count() >= 10, 20000);

    // A sine of amplitude 0.5: RMS -9.03 dB, peak -6.02 dB.
    const PreviewAudioLevels::Reading reading = monitor.levels();
    QVERIFY2(std::abs(reading.levelLeft + 9.03f) < 1.0f, qPrintable(QString::number(reading.levelLeft)));
    QVERIFY2(std::abs(reading.levelRight + 9.03f) < 1.0f, qPrintable(QString::number(reading.levelRight)));
    QVERIFY2(std::abs(reading.peakLeft + 6.02f) < 1.0f, qPrintable(QString::number(reading.peakLeft)));
    QVERIFY(!reading.clipLeft && !reading.clipRight);
    Vumeter *meter = monitor.vumeter();
    QCOMPARE(meter->height(), 90);
    const int expectedRows = int(65.0f * (reading.levelLeft + 70.0f) / 70.0f);
    QCOMPARE(MonitorProbe::litRows(meter), expectedRows);
    // The grey clip's picture replaced the bars.
    QTRY_VERIFY_WITH_TIMEOUT(!near(centreOf(placeholder(monitor)), BarsColour), 10000);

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
    QVERIFY(crossfader.deckPlayer(Crossfader::DeckA)->source().isEmpty());
    QVERIFY(crossfader.deckPlayer(Crossfader::DeckB)->source().isEmpty());
}

void TestPRWMonitor::picturesOfEveryFormat_data()
{
    QTest::addColumn<QString>("file");
    QTest::newRow("H.264") << QString::fromLatin1(TestMedia::Clip6s);
    QTest::newRow("ProRes") << QString::fromLatin1(TestMedia::ProRes);
    QTest::newRow("10-bit HEVC") << QString::fromLatin1(TestMedia::HevcMain10);
}

void TestPRWMonitor::picturesOfEveryFormat()
{
    QFETCH(QString, file);
    if (!TestMedia::exists(file))
        return;
    PRWMonitor monitor;
    monitor.setColorbarsPath(m_barsPath);
    monitor.show();
    QVERIFY(QTest::qWaitForWindowExposed(&monitor));
    monitor.loadPreview(TestMedia::path(file));
    monitor.playPreview();
    QTRY_VERIFY_WITH_TIMEOUT(!near(centreOf(placeholder(monitor)), BarsColour), 15000);
    QCOMPARE(placeholder(monitor)->pixmap().size(), QSize(160, 90));
}

void TestPRWMonitor::dragSeeks()
{
    if (!TestMedia::exists(QLatin1String(TestMedia::Clip10s)))
        return;
    PRWMonitor monitor;
    auto *bar = monitor.findChild<QSlider *>(QStringLiteral("progressBar"));
    auto *player = monitor.findChild<QMediaPlayer *>();
    QVERIFY(bar && player);
    // Nothing loaded: the duration is unknown and the bar does not seek.
    emit bar->sliderMoved(500);
    QCOMPARE(player->position(), qint64(0));

    monitor.loadPreview(TestMedia::path(QLatin1String(TestMedia::Clip10s)));
    QTRY_VERIFY_WITH_TIMEOUT(player->duration() > 0, 10000);
    QVERIFY2(qAbs(player->duration() - 10000) < 100, qPrintable(QString::number(player->duration())));
    const qint64 expected = qint64(0.5 * double(player->duration()));
    emit bar->sliderMoved(500);
    QTRY_COMPARE_WITH_TIMEOUT(player->position(), expected, 5000);
}

OTVP_TEST_MAIN(TestPRWMonitor)
#include "tst_prwmonitor.moc"
