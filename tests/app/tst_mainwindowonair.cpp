#include "app/mainwindow.h"
#include "app/programrouting.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "media/leasedfile.h"
#include "monitor/monitorboard.h"
#include "monitor/pgmmonitor.h"
#include "output/broadcastselector.h"
#include "output/outputwindow.h"
#include "playout/crossfader.h"
#include "playout/programrenderer.h"
#include "playout/programthread.h"
#include "cartwall/universalcomponents.h"
#include "support/mainwindowfixture.h"
#include "support/mainwindowtestaccess.h"
#include "support/modalanswer.h"
#include "support/monitorprobe.h"
#include "support/presentedframe.h"
#include "support/testenvironment.h"
#include "support/testmain.h"
#include "support/testmedia.h"

#include <QAbstractButton>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <atomic>
#include <memory>

namespace {

constexpr int OnAirTimeoutMs = 20000;
const QColor Red(255, 0, 0);
const QColor Blue(0, 0, 255);
const QColor Black(0, 0, 0);

int countStartingWith(const QStringList &p_lines, const QString &p_prefix)
{
    int count = 0;
    for (const QString &line : p_lines)
        count += line.startsWith(p_prefix) ? 1 : 0;
    return count;
}

// Counts what the program thread presents into the output, black apart,
// from its creation until it goes.
class PresentCounter : public QObject
{
public:
    explicit PresentCounter(ProgramRenderer *p_renderer)
    {
        connect(p_renderer, &ProgramRenderer::outputPresented, this,
                [this](int p_onAir) {
                    ++presents;
                    if (p_onAir < 0)
                        ++black;
                },
                Qt::DirectConnection);
    }

    std::atomic<int> presents{0};
    std::atomic<int> black{0};
};

} // namespace

// What goes on air from the desk, read back from the output and the PGM
// monitor of the real main window.
class TestMainWindowOnAir : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void pgmMonitorTurnsBlackWithTheOutput_data();
    void pgmMonitorTurnsBlackWithTheOutput();
    void programMeterFallsWithoutSound_data();
    void programMeterFallsWithoutSound();
    void emergencyPressedTwiceStaysOnAir();
    void endedClipFiredAgainPlaysFromTheStart();
    void vanishedFileEndsNoOtherPad();
    void unknownAdaptationIsFitted();
    void colourBarsOnAirAreNamed();
    void cutBringsNoBlackBetweenPrograms();

private:
    QString quitAnswerTitle();
    pad *padWith(int p_column, const QString &p_path);
    ProgramThread *program() const { return m_desk.program(); }
    PGMMonitor *pgm() const { return m_desk.window()->findChild<MonitorBoard *>()->pgmMonitor(); }
    QColor outputCentre() const { return presentedCentre(program()); }
    QColor monitorCentre() const { return MonitorProbe::pgmCentre(program()); }

    MainWindowFixture m_desk;
};

void TestMainWindowOnAir::initTestCase()
{
    QVERIFY2(TestEnvironment::hasOpenGL(), "the on-air picture needs OpenGL");
    QVERIFY(m_desk.isValid());
}

void TestMainWindowOnAir::init()
{
    QVERIFY(m_desk.open());
    QVERIFY(program() && program()->device());
    m_desk.board()->ensureGridSize(1, 3);
}

void TestMainWindowOnAir::cleanup()
{
    m_desk.close();
}

// Asks to quit and cancels: the title of the box that answered, the quit
// question or the refusal while something plays.
QString TestMainWindowOnAir::quitAnswerTitle()
{
    MessageBoxRecord record;
    answerNextMessageBoxWith([](QMessageBox *p_box) { return p_box->buttons().size() == 1 ? p_box->buttons().first() : p_box->escapeButton(); },
                             &record);
    m_desk.window()->close();
    return record.title;
}

pad *TestMainWindowOnAir::padWith(int p_column, const QString &p_path)
{
    pad *p = m_desk.board()->padAt(0, p_column);
    if (!p)
        return nullptr;
    p->setMedia(p_path);
    // A pad shows its running state once it knows what it holds.
    if (!QTest::qWaitFor([p] { return p->mediaType() != pad::Unknown; }, OnAirTimeoutMs))
        return nullptr;
    return p;
}

void TestMainWindowOnAir::pgmMonitorTurnsBlackWithTheOutput_data()
{
    QTest::addColumn<QString>("next");
    QTest::newRow("the pad fired again") << QString();
    QTest::newRow("a pad without pictures") << QString::fromLatin1(TestMedia::Wav);
}

// Off air means black on the output, and the monitor shows the same black.
void TestMainWindowOnAir::pgmMonitorTurnsBlackWithTheOutput()
{
    QFETCH(QString, next);
    OTVP_REQUIRE_MEDIA("solid_red_3s.mp4");
    OTVP_REQUIRE_MEDIA(TestMedia::Wav);
    m_desk.selectScreenOutput();
    pad *red = padWith(0, TestMedia::path(QStringLiteral("solid_red_3s.mp4")));
    QVERIFY(red);
    m_desk.clickPad(red);
    QTRY_VERIFY_WITH_TIMEOUT(nearColour(outputCentre(), Red), OnAirTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(nearColour(monitorCentre(), Red), OnAirTimeoutMs);

    if (next.isEmpty()) {
        m_desk.clickPad(red);
    } else {
        pad *sound = padWith(1, TestMedia::path(next));
        QVERIFY(sound);
        m_desk.clickPad(sound);
    }
    QTRY_VERIFY_WITH_TIMEOUT(nearColour(outputCentre(), Black), OnAirTimeoutMs);
    QTRY_VERIFY2_WITH_TIMEOUT(nearColour(monitorCentre(), Black), qPrintable(monitorCentre().name()), OnAirTimeoutMs);
}

void TestMainWindowOnAir::programMeterFallsWithoutSound_data()
{
    QTest::addColumn<QString>("next");
    QTest::newRow("stopped") << QString();
    QTest::newRow("a still picture") << QString::fromLatin1(TestMedia::StillPng);
}

// The program's meter reads what is on air: no sound, no level.
void TestMainWindowOnAir::programMeterFallsWithoutSound()
{
    QFETCH(QString, next);
    OTVP_REQUIRE_MEDIA(TestMedia::Tone2s);
    OTVP_REQUIRE_MEDIA(TestMedia::StillPng);
    pad *tone = padWith(0, TestMedia::path(TestMedia::Tone2s));
    QVERIFY(tone);
    Vumeter *meter = pgm()->vumeter();
    m_desk.clickPad(tone);
    QTRY_VERIFY_WITH_TIMEOUT(MonitorProbe::litRows(meter) > 20, OnAirTimeoutMs);
    if (next.isEmpty()) {
        m_desk.clickPad(tone);
    } else {
        pad *still = padWith(1, TestMedia::path(next));
        QVERIFY(still);
        m_desk.clickPad(still);
    }
    QTRY_COMPARE_WITH_TIMEOUT(MonitorProbe::litRows(meter), 0, OnAirTimeoutMs);
}

// A second press of the panic button keeps the emergency content on air.
void TestMainWindowOnAir::emergencyPressedTwiceStaysOnAir()
{
    m_desk.selectScreenOutput();
    QWidget *button = m_desk.window()->findChild<QPushButton *>(QStringLiteral("emergencyStopButton"));
    QVERIFY(button);
    pad *emergency = m_desk.board()->fallbackPad();
    QVERIFY(emergency && emergency->hasMedia());
    m_desk.clickButton(m_desk.window(), "emergencyStopButton");
    QCOMPARE(m_desk.routing()->currentPGMSource(), emergency);
    QTRY_VERIFY_WITH_TIMEOUT(outputCentre().isValid() && !nearColour(outputCentre(), Black), OnAirTimeoutMs);
    const QColor onAir = outputCentre();

    QSignalSpy stopped(m_desk.components(), &UniversalComponents::stopped);
    auto counter = std::make_unique<PresentCounter>(program()->renderer());
    m_desk.clickButton(m_desk.window(), "emergencyStopButton");
    // A stop would have put black there at the next refresh.
    const quint64 refreshes = program()->renderer()->counters().refreshes;
    QTRY_VERIFY_WITH_TIMEOUT(program()->renderer()->counters().refreshes >= refreshes + 5, OnAirTimeoutMs);
    const int blackPresents = counter->black;
    counter.reset();
    QCOMPARE(blackPresents, 0);
    QCOMPARE(m_desk.routing()->currentPGMSource(), emergency);
    QCOMPARE(stopped.count(), 0);
    QCOMPARE(MonitorProbe::plainText(pgm(), "statusLabel"), QStringLiteral("PLAYING"));
    QCOMPARE(countStartingWith(m_desk.lines(), QStringLiteral(">>> EMERGENCY ALREADY ON AIR: kept")), 1);
    QVERIFY2(nearColour(outputCentre(), onAir), qPrintable(outputCentre().name()));
}

// A clip that has ended plays again from its start when fired; the first press does it.
void TestMainWindowOnAir::endedClipFiredAgainPlaysFromTheStart()
{
    OTVP_REQUIRE_MEDIA(TestMedia::SolidRed1s);
    m_desk.selectScreenOutput();
    pad *red = padWith(0, TestMedia::path(TestMedia::SolidRed1s));
    QVERIFY(red);
    QSignalSpy ended(m_desk.components(), &UniversalComponents::ended);
    QSignalSpy playing(m_desk.components(), &UniversalComponents::playing);
    red->triggerFromShortcut();
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, OnAirTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(nearColour(outputCentre(), Red), OnAirTimeoutMs);

    auto counter = std::make_unique<PresentCounter>(program()->renderer());
    red->triggerFromShortcut();
    QCOMPARE(playing.count(), 2);
    QCOMPARE(m_desk.routing()->currentPGMSource(), red);
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 2, OnAirTimeoutMs);
    const int blackPresents = counter->black;
    counter.reset();
    QCOMPARE(blackPresents, 0);
    QVERIFY(nearColour(outputCentre(), Red));
    // Nothing plays any more: quitting is not refused.
    QCOMPARE(quitAnswerTitle(), QStringLiteral("Quit OTVP"));
}

// A pad whose file has gone is refused; the pad it replaced was cut, not ended.
void TestMainWindowOnAir::vanishedFileEndsNoOtherPad()
{
    OTVP_REQUIRE_MEDIA(TestMedia::Clip3s);
    OTVP_REQUIRE_MEDIA(TestMedia::SolidRed1s);
    const QString path = QDir(m_desk.environment().appDataPath()).filePath(QStringLiteral("vanishing.mp4"));
    QFile::remove(path);
    QVERIFY(QFile::copy(TestMedia::path(TestMedia::SolidRed1s), path));
    pad *x = padWith(0, TestMedia::path(TestMedia::Clip3s));
    pad *y = padWith(1, path);
    QVERIFY(x && y);
    QVERIFY(QFile::remove(path));
    m_desk.clickPad(x);
    QTRY_VERIFY_WITH_TIMEOUT(m_desk.crossfader()->isPlaying(), OnAirTimeoutMs);

    QStringList events;
    connect(m_desk.components(), &UniversalComponents::playing, this,
            [&](pad *p_source) { events << QStringLiteral("playing %1").arg(p_source == x ? "X" : "Y"); });
    connect(m_desk.components(), &UniversalComponents::stopped, this,
            [&](pad *p_source) { events << QStringLiteral("stopped %1").arg(p_source == x ? "X" : "Y"); });
    connect(m_desk.components(), &UniversalComponents::ended, this,
            [&](pad *p_source) { events << QStringLiteral("ended %1").arg(p_source == x ? "X" : "Y"); });
    MessageBoxRecord record;
    answerNextMessageBox(QMessageBox::Ok, &record);
    m_desk.clickPad(y);
    QTRY_VERIFY_WITH_TIMEOUT(record.seen, OnAirTimeoutMs);
    QTRY_COMPARE(m_desk.routing()->currentPGMSource(), nullptr);
    QCOMPARE(events, QStringList({"stopped X", "playing Y", "stopped Y"}));
    disconnect(m_desk.components(), nullptr, this, nullptr);
}

// A project written elsewhere may name an adaptation this program does not
// know: the picture is fitted, one warning says so, the text is kept.
void TestMainWindowOnAir::unknownAdaptationIsFitted()
{
    OTVP_REQUIRE_MEDIA("solid_red_3s.mp4");
    m_desk.selectScreenOutput();
    const QString unknown = QStringLiteral("Stretch to the corners");
    pad *red = padWith(0, TestMedia::path(QStringLiteral("solid_red_3s.mp4")));
    QVERIFY(red);
    // The program thread warns: counted there, read here.
    static std::atomic<int> s_warnings{0};
    static QtMessageHandler s_previous = nullptr;
    s_warnings = 0;
    s_previous = qInstallMessageHandler([](QtMsgType p_type, const QMessageLogContext &p_context, const QString &p_text) {
        if (p_text.startsWith(QLatin1String("OUTPUTWINDOW: Unknown adaptation")))
            ++s_warnings;
        s_previous(p_type, p_context, p_text);
    });
    m_desk.window()->outputWindow()->setOutput(m_desk.window()->outputInfo(), QString(), unknown);
    m_desk.clickPad(red);
    const bool shown = QTest::qWaitFor([this] { return nearColour(outputCentre(), Red); }, OnAirTimeoutMs);
    const quint64 refreshes = program()->renderer()->counters().refreshes;
    const bool refreshed = QTest::qWaitFor([&] { return program()->renderer()->counters().refreshes >= refreshes + 20; },
                                           OnAirTimeoutMs);
    qInstallMessageHandler(s_previous);
    QVERIFY2(shown, qPrintable(outputCentre().name()));
    QVERIFY(refreshed);
    QCOMPARE(s_warnings.load(), 1);
    QCOMPARE(m_desk.window()->outputWindow()->adaptation(), unknown);
}

// The colour bars on the screen after start-up and after a load: either
// their pad owns the program and the desk says it plays, or nothing does
// and the desk calls them the standby picture, never stopped.
void TestMainWindowOnAir::colourBarsOnAirAreNamed()
{
    pad *bars = m_desk.board()->colorBarsPad();
    QVERIFY(bars && bars->hasMedia());
    QTRY_VERIFY(m_desk.crossfader()->deckHoldsImage(Crossfader::DeckA));
    QTRY_VERIFY(outputCentre().isValid() || !m_desk.window()->outputWindow()->isVisible());
    const QString status = MonitorProbe::plainText(pgm(), "statusLabel");
    if (m_desk.routing()->currentPGMSource() == bars)
        QCOMPARE(status, QStringLiteral("PLAYING"));
    else
        QCOMPARE(status, QStringLiteral("STANDBY"));

    // A later load asks twice: on, then off, and the bars stay as standby.
    m_desk.lines().clear();
    m_desk.window()->savePresetAs(QStringLiteral("Bars again"));
    // The show just saved is the one open: no question before the load.
    MainWindowTestAccess::loadPreset(*m_desk.window(), QStringLiteral("Bars again.vcw"));
    QTRY_COMPARE(countStartingWith(m_desk.lines(), QStringLiteral(">>> LOAD PRESET: SHOW PGM COLORBARS")), 2);
    QCOMPARE(m_desk.routing()->currentPGMSource(), nullptr);
    QCOMPARE(MonitorProbe::plainText(pgm(), "statusLabel"), QStringLiteral("STANDBY"));
    QVERIFY(m_desk.crossfader()->deckHoldsImage(Crossfader::DeckA));
    // The standby picture does not keep the desk from quitting.
    QCOMPARE(quitAnswerTitle(), QStringLiteral("Quit OTVP"));
}

// From one pad to the next, the output goes from the one's picture to the
// other's with no black between, even when the next file is slow to open.
void TestMainWindowOnAir::cutBringsNoBlackBetweenPrograms()
{
    OTVP_REQUIRE_MEDIA("solid_red_3s.mp4");
    OTVP_REQUIRE_MEDIA("solid_blue_3s.mp4");
    m_desk.selectScreenOutput();
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    pad *red = padWith(0, TestMedia::path(QStringLiteral("solid_red_3s.mp4")));
    const QString slowPath = dir.filePath(QStringLiteral("slow.mp4"));
    QVERIFY(QFile::copy(TestMedia::path(QStringLiteral("solid_blue_3s.mp4")), slowPath));
    pad *blue = padWith(1, slowPath);
    QVERIFY(red && blue);
    QVERIFY(QFile::remove(slowPath));
    m_desk.clickPad(red);
    QTRY_VERIFY_WITH_TIMEOUT(nearColour(outputCentre(), Red), OnAirTimeoutMs);

    // The file answers a while after the cut, as a busy disk does.
    auto slow = std::make_unique<LeasedFile>(TestMedia::path(QStringLiteral("solid_blue_3s.mp4")), slowPath);
    QVERIFY2(slow->isHeld(), "no lease on the copy");
    auto counter = std::make_unique<PresentCounter>(program()->renderer());
    m_desk.clickPad(blue);
    QTest::qWait(250);
    slow->release();
    QTRY_VERIFY_WITH_TIMEOUT(nearColour(outputCentre(), Blue), OnAirTimeoutMs);
    const int presents = counter->presents;
    const int blackPresents = counter->black;
    counter.reset();
    QVERIFY(presents > 0);
    QCOMPARE(blackPresents, 0);
}

OTVP_TEST_MAIN(TestMainWindowOnAir)
#include "tst_mainwindowonair.moc"
