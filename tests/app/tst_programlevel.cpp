// The program level on the desk of the real main window: the fader's gain
// is on what leaves the program bus, its meter reads that sound after the
// gain, and the level comes back with the next start.
#include "app/mainwindow.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "media/programsoundbus.h"
#include "monitor/monitorboard.h"
#include "monitor/programlevelcontrol.h"
#include "playout/crossfader.h"
#include "playout/deckplayerhost.h"
#include "support/busrecording.h"
#include "support/testenvironment.h"
#include "support/testmain.h"

#include <QLabel>
#include <QMediaPlayer>
#include <QPushButton>
#include <QSlider>
#include <QTemporaryDir>
#include <QtTest>

#include <cmath>

using namespace busrecording;

namespace {

constexpr int PlayTimeoutMs = 20000;

} // namespace

// One settings store and one program bus serve the whole run, so what one test leaves in them
// reaches the next window. That is why the level test brings its fader up from the bottom,
// wherever it stood, and why theLevelIsKept can compare two windows built one after the other.
class TestProgramLevel : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void theLevelIsOnWhatGoesOut_data();
    void theLevelIsOnWhatGoesOut();
    void theLevelIsKept();

private:
    pad *toneOnFirstPad(MainWindow &p_window);

    TestEnvironment m_env;
    QTemporaryDir m_dir;
    QString m_tone;
};

void TestProgramLevel::initTestCase()
{
    // Each test builds and destroys its own main window; without this, the last window closing
    // could end the application while tests are still to come.
    qApp->setQuitOnLastWindowClosed(false);
    QVERIFY(m_env.isValid());
    m_env.redirectSettings();
    QVERIFY(m_dir.isValid());
    m_tone = m_dir.filePath(QStringLiteral("tone.wav"));
    QVERIFY(makeTone(m_tone));
    QVERIFY2(ProgramSoundBus::program()->hasDevice(), "no sound server");
}

// The pad belongs to the window's board and is valid for as long as the window is. Null means the
// window has no board selector. A board is added only if start-up brought none. The pad may not
// know its file's duration yet when this returns, so the caller waits for it before the click.
pad *TestProgramLevel::toneOnFirstPad(MainWindow &p_window)
{
    auto *boards = p_window.findChild<BoardSelector *>();
    if (!boards)
        return nullptr;
    if (boards->boardCount() == 0)
        boards->addBoard(QStringLiteral("Level"));
    SoundBoard *board = boards->currentBoard();
    board->ensureGridSize(1, 1);
    pad *tone = board->padAt(0, 0);
    tone->setMedia(m_tone);
    return tone;
}

void TestProgramLevel::theLevelIsOnWhatGoesOut_data()
{
    QTest::addColumn<int>("tenthsDb");
    QTest::newRow("unity") << 0;
    QTest::newRow("-6 dB") << -60;
    QTest::newRow("-20.5 dB") << -205;
    QTest::newRow("+6 dB") << 60;
}

void TestProgramLevel::theLevelIsOnWhatGoesOut()
{
    QFETCH(int, tenthsDb);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *control = window.findChild<MonitorBoard *>()->programLevel();
    auto *fader = control->findChild<QSlider *>(QStringLiteral("programLevelFader"));
    QVERIFY(fader && fader->isVisible());
    // The operator's keys: Home is the bottom, then steps of half a dB up.
    fader->setFocus();
    QTest::keyClick(fader, Qt::Key_Home);
    // The count runs alongside the key presses in the slider's own step. A target has to lie a
    // whole number of steps above MinTenthsDb, or the loop stops past it and the comparison below
    // fails.
    for (int at = ProgramLevelControl::MinTenthsDb; at < tenthsDb; at += fader->singleStep())
        QTest::keyClick(fader, Qt::Key_Right);
    QCOMPARE(control->gainTenthsDb(), tenthsDb);
    QCOMPARE(control->findChild<QLabel *>(QStringLiteral("programLevelReadout"))->text(),
             ProgramLevelControl::readoutText(tenthsDb));

    pad *tone = toneOnFirstPad(window);
    QVERIFY(tone);
    Crossfader *crossfader = window.findChild<Crossfader *>();
    ProgramSoundBus *bus = ProgramSoundBus::program();
    Recording recording;
    // Attached before the click, so that the tone is recorded from its beginning.
    const int tap = bus->addTap([&recording](const ProgramSoundBlock &p_block) { recording.take(p_block); });
    auto *button = tone->findChild<QPushButton *>(QStringLiteral("button"));
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled() && tone->fileDurationMs() > 0, PlayTimeoutMs);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QTRY_VERIFY_WITH_TIMEOUT(crossfader->playerHost(Crossfader::DeckA)->playbackState() == QMediaPlayer::PlayingState,
                             PlayTimeoutMs);
    // The meter's reading well into the tone: a sine's level is its peak.
    QTest::qWait(1500);
    // Read while the tone is still sounding and judged further down: the recording can wait for
    // the end, a momentary reading cannot.
    const float meterDb = control->levelDb(0);
    QTRY_VERIFY_WITH_TIMEOUT(crossfader->playerHost(Crossfader::DeckA)->mediaStatus() == QMediaPlayer::EndOfMedia,
                             PlayTimeoutMs);
    bus->removeTap(tap);
    const double peak = recording.peak(bus->format().sampleRate(), 500, 2500);
    QVERIFY(peak > 0.0);
    // The row holds tenths: -205 is -20.5 dB. The bus peak is already stated relative to the tone,
    // while the meter's reading is absolute, so the tone's own level is taken off it before both
    // are held to the same figure. The 0.1 dB allowed is about 1.2 % of amplitude, the meter's 0.3
    // dB about 3.5 %.
    const double expectedDb = tenthsDb / 10.0;
    const double toneDb = 20.0 * std::log10(ToneAmplitude);
    qDebug().noquote() << "level" << expectedDb << "dB: out of the bus" << QString::number(toDbOfTone(peak), 'f', 3)
                       << "dB, meter" << QString::number(meterDb - toneDb, 'f', 3) << "dB over the tone";
    QVERIFY2(std::fabs(toDbOfTone(peak) - expectedDb) < 0.1, qPrintable(QString::number(toDbOfTone(peak))));
    QVERIFY2(std::fabs(meterDb - toneDb - expectedDb) < 0.3, qPrintable(QString::number(meterDb)));
    crossfader->stop();
}

// The level set is the level of the next start.
void TestProgramLevel::theLevelIsKept()
{
    {
        MainWindow window;
        auto *control = window.findChild<MonitorBoard *>()->programLevel();
        control->findChild<QSlider *>(QStringLiteral("programLevelFader"))->setValue(-60);
    }
    QCOMPARE(ProgramSoundBus::program()->masterGain(), ProgramLevelControl::linearGain(-60));
    // The bus outlives the window and still carries -6 dB. Set to unity here, it can show -6 dB
    // again below only if the second window puts the stored level on it.
    ProgramSoundBus::program()->setMasterGain(1.0f);
    MainWindow window;
    auto *control = window.findChild<MonitorBoard *>()->programLevel();
    QCOMPARE(control->gainTenthsDb(), -60);
    QCOMPARE(control->findChild<QLabel *>(QStringLiteral("programLevelReadout"))->text(), QStringLiteral("-6.0 dB"));
    QCOMPARE(ProgramSoundBus::program()->masterGain(), ProgramLevelControl::linearGain(-60));
    // Back to unity by a double click on the reading.
    QTest::mouseDClick(control->findChild<QLabel *>(QStringLiteral("programLevelReadout")), Qt::LeftButton);
    QCOMPARE(control->gainTenthsDb(), 0);
    QCOMPARE(ProgramSoundBus::program()->masterGain(), 1.0f);
}

OTVP_TEST_MAIN(TestProgramLevel)
#include "tst_programlevel.moc"
