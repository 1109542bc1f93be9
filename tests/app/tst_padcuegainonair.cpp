// A pad's gain on air: clicked in the real main window, its sound leaves the
// program bus at the pad's level, and the next pad without one plays at unity.
#include "app/mainwindow.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "media/programsoundbus.h"
#include "playout/crossfader.h"
#include "playout/deckplayerhost.h"
#include "support/busrecording.h"
#include "support/testenvironment.h"
#include "support/testmain.h"

#include <QMediaPlayer>
#include <QPushButton>
#include <QTemporaryDir>
#include <QtTest>

using namespace busrecording;

namespace {

// The limit for each single wait, not for the whole test. A wait ends as soon as its condition
// holds.
constexpr int PlayTimeoutMs = 20000;

} // namespace

class TestPadCueGainOnAir : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void padGainLeavesTheBus_data();
    void padGainLeavesTheBus();

private:
    // The peak comes back through a pointer because the QTRY macros leave with a plain return,
    // which compiles only in a void function.
    void playAndMeasure(MainWindow &p_window, pad *p_pad, double *p_peak);
    TestEnvironment m_env;
    QTemporaryDir m_dir;
    QString m_tone;
};

void TestPadCueGainOnAir::initTestCase()
{
    qApp->setQuitOnLastWindowClosed(false);
    QVERIFY(m_env.isValid());
    m_env.redirectSettings();
    QVERIFY(m_dir.isValid());
    m_tone = m_dir.filePath(QStringLiteral("tone.wav"));
    QVERIFY(makeTone(m_tone));
    QVERIFY2(ProgramSoundBus::program()->hasDevice(), "no sound server");
}

// *p_peak stays -1 when the pad did not play to its end.
void TestPadCueGainOnAir::playAndMeasure(MainWindow &p_window, pad *p_pad, double *p_peak)
{
    *p_peak = -1.0;
    Crossfader *crossfader = p_window.findChild<Crossfader *>();
    ProgramSoundBus *bus = ProgramSoundBus::program();
    Recording recording;
    // Set before the click, so the recording is already running when the first sound reaches the
    // bus.
    const int tap = bus->addTap([&recording](const ProgramSoundBlock &p_block) { recording.take(p_block); });
    auto *button = p_pad->findChild<QPushButton *>(QStringLiteral("button"));
    // The click would be lost on a disabled button, and a duration above 0 shows that the file has
    // been read.
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled() && p_pad->fileDurationMs() > 0, PlayTimeoutMs);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    // Playing has to be seen before the end is waited for: on the second pad the deck could still
    // report the end of the first one.
    QTRY_VERIFY_WITH_TIMEOUT(crossfader->playerHost(Crossfader::DeckA)->playbackState()
                                 == QMediaPlayer::PlayingState,
                             PlayTimeoutMs);
    QTRY_VERIFY_WITH_TIMEOUT(crossfader->playerHost(Crossfader::DeckA)->mediaStatus() == QMediaPlayer::EndOfMedia,
                             PlayTimeoutMs);
    // Taken off before the peak is read, so no further block is added while it is measured.
    bus->removeTap(tap);
    *p_peak = recording.peak(bus->format().sampleRate(), 500, 2500);
}

void TestPadCueGainOnAir::padGainLeavesTheBus_data()
{
    QTest::addColumn<int>("gainTenthsDb");
    QTest::newRow("-6 dB") << -60;
    // Not a whole number of dB, so a gain rounded on its way to the bus would show.
    QTest::newRow("-20.5 dB") << -205;
    QTest::newRow("+6 dB") << 60;
}

void TestPadCueGainOnAir::padGainLeavesTheBus()
{
    QFETCH(int, gainTenthsDb);
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    BoardSelector *boards = window.findChild<BoardSelector *>();
    QVERIFY(boards);
    // Adds a board only when there is none, so that currentBoard() has one to give.
    if (boards->boardCount() == 0)
        boards->addBoard(QStringLiteral("Cue"));
    SoundBoard *board = boards->currentBoard();
    board->ensureGridSize(1, 2);
    pad *loud = board->padAt(0, 0);
    pad *plain = board->padAt(0, 1);
    loud->setMedia(m_tone);
    plain->setMedia(m_tone);
    PadCueSettings cue;
    cue.gainTenthsDb = gainTenthsDb;
    loud->setCueSettings(cue);

    double withGain = -1.0;
    playAndMeasure(window, loud, &withGain);
    // A failed wait leaves only playAndMeasure, so this check is what stops the test. It also
    // keeps zero and negative peaks out of the conversion to dB.
    QVERIFY(withGain > 0.0);
    qDebug() << "pad gain" << gainTenthsDb / 10.0 << "dB measured" << toDbOfTone(withGain) << "dB";
    // Divided by 10.0 and not by 10, since whole numbers would turn -205 into -20. For that row,
    // anything between -20.6 and -20.4 dB passes.
    QVERIFY2(std::fabs(toDbOfTone(withGain) - gainTenthsDb / 10.0) < 0.1, qPrintable(QString::number(toDbOfTone(withGain))));

    double unity = -1.0;
    // Same window and same tone, but no gain set: a level left over from the first pad would show
    // here as -6 dB, for example, instead of 0.
    playAndMeasure(window, plain, &unity);
    QVERIFY(unity > 0.0);
    qDebug() << "next pad measured" << toDbOfTone(unity) << "dB";
    QVERIFY2(std::fabs(toDbOfTone(unity)) < 0.1, qPrintable(QString::number(toDbOfTone(unity))));
    window.findChild<Crossfader *>()->stop();
}

OTVP_TEST_MAIN(TestPadCueGainOnAir)
#include "tst_padcuegainonair.moc"
