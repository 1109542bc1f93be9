// A file on air that stops answering, at its open or while it plays, or that
// only trickles, is marked on the PGM monitor and in the log until its
// pictures flow again; the operator's emergency and next pad still work; a
// file cut while it plays says so at its end. The real main window, its
// output read back, the files served by a named pipe or held by a lease.
#include "app/mainwindow.h"
#include "app/programrouting.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "cartwall/universalcomponents.h"
#include "media/leasedfile.h"
#include "media/mediareader.h"
#include "media/stallingpipe.h"
#include "media/thumbnailqueue.h"
#include "monitor/monitorboard.h"
#include "monitor/pgmmonitor.h"
#include "output/broadcastselector.h"
#include "output/outputwindow.h"
#include "playout/crossfader.h"
#include "support/modalanswer.h"
#include "support/monitorprobe.h"
#include "support/presentedframe.h"
#include "support/testenvironment.h"
#include "support/testmain.h"
#include "support/testmedia.h"

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QMutex>
#include <QProcess>
#include <QPushButton>
#include <QRadioButton>
#include <QSignalSpy>
#include <QThread>
#include <QtTest>

#include <algorithm>
#include <limits>
#include <memory>

// Lets cleanup() null the window's m_currentPGMSource before the window is deleted.
class MainWindowTestAccess
{
public:
    static void forgetProgramSource(MainWindow &p_window) { p_window.m_currentPGMSource = nullptr; }
};

namespace {

// One logged message, kept with its thread and time so that holdGuiThread() can tell who wrote it
// and whether it fell inside the hold.
struct Line
{
    QString text;
    // True when the message came from the thread qApp lives in.
    bool guiThread = false;
    // Milliseconds on s_clock, which starts once for the whole run, so the value compares directly
    // with a later s_clock.elapsed().
    qint64 atMs = 0;
};

// Every line logged, by any thread, with when and where.
QMutex s_linesMutex;
// Guarded by s_linesMutex. init() empties it, so the counts in a row cover that row alone.
QVector<Line> s_lines;
QElapsedTimer s_clock;
QtMessageHandler s_previousHandler = nullptr;

// Qt calls this on whichever thread logs. The lock ends before the previous handler is called: the
// mutex is not recursive, so a message logged from inside that handler would otherwise block on it
// for good.
void recordLine(QtMsgType p_type, const QMessageLogContext &p_context, const QString &p_text)
{
    {
        QMutexLocker lock(&s_linesMutex);
        s_lines.append({p_text, QThread::currentThread() == qApp->thread(), s_clock.elapsed()});
    }
    if (s_previousHandler)
        s_previousHandler(p_type, p_context, p_text);
}

// Hands back copies, so callers can look at the lines after the lock is gone while other threads
// go on logging.
QVector<Line> linesStartingWith(const QString &p_prefix)
{
    QMutexLocker lock(&s_linesMutex);
    QVector<Line> found;
    for (const Line &line : s_lines)
        if (line.text.startsWith(p_prefix))
            found.append(line);
    return found;
}

// An upper bound for the waits, not a delay: each one returns as soon as its condition holds.
constexpr int OnAirTimeoutMs = 20000;
// Longer than the watchdog takes to see a stall at its open or in play.
constexpr int HoldMs = 4000;
const QColor Red(255, 0, 0);
const QColor Blue(0, 0, 255);
const QColor Black(0, 0, 0);
// The colon is part of the match. The line that closes a stall begins with "stalled " and a space,
// so this prefix finds only the line that opens one.
const QString Stalled = QStringLiteral("[WATCHDOG] deck A stalled:");
const QString Recovered = QStringLiteral("[WATCHDOG] deck A recovered after");

// AtOpen serves the MP4 under a lease; the other two serve the MPEG-TS clip through a pipe that
// dries up or slows down after its first second.
enum class Stall { AtOpen, MidPlay, Trickling };
enum class Action { Emergency, NextPad };

// Asks for the whole line, not a prefix: "ENGINEDECK A: play" also begins "ENGINEDECK A: play once
// loaded", and startStalled() has to tell the two apart.
bool logged(const QString &p_text)
{
    const QVector<Line> found = linesStartingWith(p_text);
    return std::any_of(found.cbegin(), found.cend(), [&p_text](const Line &p_line) { return p_line.text == p_text; });
}

// A QVERIFY that fails in a helper returns from the helper only, so the caller runs on with the
// failure recorded.
void clickButton(QWidget *p_parent, const char *p_name)
{
    auto *button = p_parent->findChild<QAbstractButton *>(QLatin1String(p_name));
    QVERIFY2(button, p_name);
    QTRY_VERIFY(button->isEnabled() && button->isVisible());
    // A radio button takes clicks on its indicator and label only, and in a wide layout its centre
    // can lie beyond both, so the click goes 6 pixels in from the left edge.
    const QPoint at = qobject_cast<QRadioButton *>(button) ? QPoint(6, button->height() / 2) : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, {}, at);
}

// False when the tool can't start, runs past 60 s, crashes or exits with a code other than 0.
// p_output is filled on success only.
bool runTool(const QString &p_tool, const QStringList &p_arguments, QByteArray *p_output = nullptr)
{
    QProcess tool;
    tool.start(p_tool, p_arguments);
    if (!tool.waitForFinished(60000) || tool.exitStatus() != QProcess::NormalExit || tool.exitCode() != 0) {
        qWarning().noquote() << p_tool << "failed:" << tool.readAllStandardError();
        return false;
    }
    if (p_output)
        *p_output = tool.readAllStandardOutput();
    return true;
}

// Red for 3 s, then blue for 7 s, with a tone.
bool makeClip(const QString &p_path, const QString &p_format)
{
    // The container is named through -f, so it doesn't hang on the path's extension. With 25
    // pictures a second, "-g 25" keeps keyframes no more than a second apart.
    return runTool(QStringLiteral("ffmpeg"),
                   {"-hide_banner", "-loglevel", "error", "-nostdin", "-y", "-f", "lavfi", "-i",
                    "color=c=0xFF0000:size=320x180:rate=25:duration=3", "-f", "lavfi", "-i",
                    "color=c=0x0000FF:size=320x180:rate=25:duration=7", "-f", "lavfi", "-i",
                    "sine=frequency=440:sample_rate=48000:duration=10", "-filter_complex",
                    "[0:v][1:v]concat=n=2:v=1:a=0[v]", "-map", "[v]", "-map", "2:a", "-c:v", "libx264", "-preset",
                    "ultrafast", "-pix_fmt", "yuv420p", "-g", "25", "-c:a", "aac", "-ac", "2", "-shortest", "-f",
                    p_format, p_path});
}

// Where the video packet p_seconds after the first one begins in the file.
qint64 offsetAt(const QString &p_path, double p_seconds)
{
    // ffprobe prints one "time,position" row for each video packet; the first row far enough from
    // the start gives the offset. The result is -1 when the tool fails or the file is too short.
    QByteArray output;
    if (!runTool(QStringLiteral("ffprobe"), {"-v", "error", "-select_streams", "v:0", "-show_entries",
                                             "packet=pts_time,pos", "-of", "csv=p=0", p_path},
                 &output))
        return -1;
    // Negative until the first row is read. MPEG-TS times need not begin at 0, so they are
    // measured from that row: with a first packet at 1.48 s and p_seconds at 1.0, the packet at
    // 2.48 s is the one taken.
    double first = -1.0;
    for (const QByteArray &row : output.split('\n')) {
        const QList<QByteArray> fields = row.trimmed().split(',');
        // Skips the empty piece that split() leaves after the last newline.
        if (fields.size() < 2)
            continue;
        const double time = fields.at(0).toDouble();
        if (first < 0.0)
            first = time;
        // The small tolerance keeps a difference such as 2.48 - 1.48, which may come out a hair
        // under 1.0, from slipping to the next packet.
        if (time - first >= p_seconds - 1e-6)
            return fields.at(1).toLongLong();
    }
    return -1;
}

} // namespace

// QTest columns carry values as QVariant, which needs these enums known as metatypes. The macro
// specialises a Qt template, so it has to stand outside the unnamed namespace.
Q_DECLARE_METATYPE(Stall)
Q_DECLARE_METATYPE(Action)

class TestStalledOnAir : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();

    void stalledFileIsMarkedUntilItFlows_data();
    void stalledFileIsMarkedUntilItFlows();
    void operatorActsOnAStalledFile_data();
    void operatorActsOnAStalledFile();
    void fileCutOnAirSaysSo_data();
    void fileCutOnAirSaysSo();

private:
    void selectScreenOutput();
    pad *padWith(int p_column, const QString &p_path);
    void clickPad(pad *p_pad);
    void startStalled(Stall p_stall, bool p_holdAcrossTheStall);
    void letItFlow();
    bool holdGuiThread(const QString &p_line);
    QString alertText() const;
    // Looked up afresh at each call, because every row builds a new window.
    PGMMonitor *pgm() const { return m_window->findChild<MonitorBoard *>()->pgmMonitor(); }
    ProgramRouting *routing() const { return m_window->findChild<ProgramRouting *>(); }
    QColor outputCentre() const { return presentedCentre(m_crossfader->programThread()); }

    TestEnvironment *m_env = nullptr;
    // Holds the encoded clips for the whole run, while m_dir holds the copies of one row and goes
    // with it.
    QTemporaryDir m_media;
    QString m_clipTs;
    QString m_clipMp4;
    qint64 m_secondBytes = -1; // the pipe's bytes up to 1 s of media
    QTemporaryDir *m_dir = nullptr;
    MainWindow *m_window = nullptr;
    SoundBoard *m_board = nullptr;
    Crossfader *m_crossfader = nullptr;
    // Set by startStalled(), together with m_stalledPath.
    pad *m_stalledPad = nullptr;
    QString m_stalledPath;
    // A row that stalls sets either the pipe or the lease, never both; letItFlow() and cleanup()
    // handle whichever is there.
    std::unique_ptr<StallingPipe> m_pipe;
    std::unique_ptr<LeasedFile> m_lease;
};

void TestStalledOnAir::initTestCase()
{
    QVERIFY2(TestEnvironment::hasOpenGL(), "the on-air picture needs OpenGL");
    // Each row deletes its main window, and by default Qt asks the application to quit when the
    // last window closes.
    qApp->setQuitOnLastWindowClosed(false);
    m_env = new TestEnvironment;
    QVERIFY(m_env->isValid());
    m_env->redirectSettings();
    QVERIFY(m_media.isValid());
    m_clipTs = m_media.filePath(QStringLiteral("red_then_blue.ts"));
    m_clipMp4 = m_media.filePath(QStringLiteral("red_then_blue.mp4"));
    QVERIFY(makeClip(m_clipTs, QStringLiteral("mpegts")));
    QVERIFY(makeClip(m_clipMp4, QStringLiteral("mp4")));
    // Measured once, on the very bytes the pipe will serve later.
    m_secondBytes = offsetAt(m_clipTs, 1.0);
    // offsetAt() gives -1 when no packet is found, and a position that isn't a number converts to
    // 0; both are refused here, since the pipe needs a real byte count.
    QVERIFY2(m_secondBytes > 0, "no packet at 1 s");
    // The clock starts before the handler goes in, because recordLine() reads it for each message.
    s_clock.start();
    s_previousHandler = qInstallMessageHandler(recordLine);
}

void TestStalledOnAir::cleanupTestCase()
{
    qInstallMessageHandler(s_previousHandler);
    delete m_env;
}

void TestStalledOnAir::init()
{
    m_dir = new QTemporaryDir;
    QVERIFY(m_dir->isValid());
    m_window = new MainWindow;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    auto *boards = m_window->findChild<BoardSelector *>();
    m_crossfader = m_window->findChild<Crossfader *>();
    QVERIFY(boards && m_crossfader && routing());
    QVERIFY(m_crossfader->programThread() && m_crossfader->programThread()->device());
    m_board = boards->currentBoard();
    QVERIFY(m_board);
    // The tests place their files in columns 0 and 1 of the first row.
    m_board->ensureGridSize(1, 3);
    selectScreenOutput();
    // Done last, so that lines logged while the window was built and the output chosen don't count
    // in the row.
    QMutexLocker lock(&s_linesMutex);
    s_lines.clear();
}

// The order matters: playback stops and the window goes first, then the pipe or lease is let go,
// and the folder is deleted only when no reader is left that could still hold a file in it.
void TestStalledOnAir::cleanup()
{
    if (m_crossfader)
        m_crossfader->stop();
    MainWindowTestAccess::forgetProgramSource(*m_window);
    delete m_window;
    m_window = nullptr;
    // Readers left blocked on the file go once it answers.
    m_pipe.reset();
    m_lease.reset();
    // Waiting for 0 also keeps a reader of this row from living on into the next one.
    QTRY_COMPARE_WITH_TIMEOUT(MediaReader::liveReaders(), 0, OnAirTimeoutMs);
    delete m_dir;
    m_dir = nullptr;
}

void TestStalledOnAir::selectScreenOutput()
{
    bool answered = false;
    // Set up before the click that opens the dialog. The check of "answered" straight after that
    // click counts on the dialog having been run and closed inside it.
    answerNextModal<BroadcastSelector>([&answered](BroadcastSelector *p_selector) {
        answered = true;
        clickButton(p_selector, "fitToOutputRadioButton");
        clickButton(p_selector, "applyButton");
    });
    clickButton(m_window, "screenButton");
    QVERIFY(answered);
    QVERIFY(QTest::qWaitForWindowExposed(m_window->outputWindow()));
}

// Gives null when the cell has no pad, or when the media type is still Unknown after the timeout,
// so callers must check the result.
pad *TestStalledOnAir::padWith(int p_column, const QString &p_path)
{
    pad *p = m_board->padAt(0, p_column);
    if (!p)
        return nullptr;
    p->setMedia(p_path);
    if (!QTest::qWaitFor([p] { return p->mediaType() != pad::Unknown; }, OnAirTimeoutMs))
        return nullptr;
    return p;
}

void TestStalledOnAir::clickPad(pad *p_pad)
{
    auto *button = p_pad->findChild<QPushButton *>(QStringLiteral("button"));
    QVERIFY(button);
    QTRY_VERIFY(button->isEnabled() && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
}

// A label that is missing or hidden counts as no alert, whatever text it still holds.
QString TestStalledOnAir::alertText() const
{
    auto *label = pgm()->findChild<QLabel *>(QStringLiteral("alertLabel"));
    return label && label->isVisible() ? label->text() : QString();
}

// Holds the GUI thread for HoldMs: true when p_line was logged meanwhile,
// once, by another thread.
bool TestStalledOnAir::holdGuiThread(const QString &p_line)
{
    const qint64 from = s_clock.elapsed();
    // Sleeps without running the event loop, so no timer or queued call of the GUI thread can do
    // the work; a line logged meanwhile has to come from elsewhere.
    QThread::msleep(HoldMs);
    const qint64 until = s_clock.elapsed();
    const QVector<Line> found = linesStartingWith(p_line);
    // Counts over the whole row, not just the hold, so a repeated line fails as well as a missing
    // one.
    if (found.size() != 1) {
        qWarning() << "lines" << p_line << ":" << found.size();
        return false;
    }
    // With a hold from 12000 to 16000, a line at 14100 passes and one at 11900 does not.
    return !found.first().guiThread && found.first().atMs >= from && found.first().atMs <= until;
}

// The pad's file, loaded whole, then served again as it stalls: the pad
// fires it and, when asked, the GUI thread is held while it stalls.
void TestStalledOnAir::startStalled(Stall p_stall, bool p_holdAcrossTheStall)
{
    const bool atOpen = p_stall == Stall::AtOpen;
    const QString clip = atOpen ? m_clipMp4 : m_clipTs;
    m_stalledPath = m_dir->filePath(atOpen ? QStringLiteral("s.mp4") : QStringLiteral("s.ts"));
    QVERIFY(QFile::copy(clip, m_stalledPath));
    // The pad gets its path while an ordinary file is there, so it can learn the media type before
    // anything stalls.
    m_stalledPad = padWith(0, m_stalledPath);
    QVERIFY(m_stalledPad);
    // Its thumbnail read the file too: done before the file is served again.
    QTRY_VERIFY_WITH_TIMEOUT(m_stalledPad->isThumbnailLoaded() || m_stalledPad->isThumbnailFailed(), OnAirTimeoutMs);
    QTRY_COMPARE_WITH_TIMEOUT(ThumbnailQueue::instance()->pendingJobs(), 0, OnAirTimeoutMs);
    // Frees the name, so the lease's copy or the pipe can take the same path and the pad needs no
    // new setMedia().
    QVERIFY(QFile::remove(m_stalledPath));
    if (atOpen) {
        m_lease = std::make_unique<LeasedFile>(clip, m_stalledPath);
        QVERIFY2(m_lease->isHeld(), "no lease on the copy");
    } else {
        QFile file(clip);
        QVERIFY(file.open(QIODevice::ReadOnly));
        // The pipe gets the clip's bytes from memory, so the QFile can close at the end of this
        // block.
        m_pipe = std::make_unique<StallingPipe>(file.readAll(), m_stalledPath);
        QVERIFY(m_pipe->isCreated());
        // One second of media, then nothing, or a tenth of the pace.
        m_pipe->allow(m_secondBytes);
        // If the first second took 60,000 bytes, this passes 6,000.
        if (p_stall == Stall::Trickling)
            m_pipe->trickle(m_secondBytes / 10);
    }
    clickPad(m_stalledPad);
    // The deck was asked to play: from here the media thread watches it.
    const QString asked = atOpen ? QStringLiteral("ENGINEDECK A: play once loaded") : QStringLiteral("ENGINEDECK A: play");
    QTRY_VERIFY_WITH_TIMEOUT(logged(asked), OnAirTimeoutMs);
    // Follows the play line directly: a stall logged before the hold began would fail its time
    // check.
    if (p_holdAcrossTheStall)
        QVERIFY2(holdGuiThread(Stalled), "no stall seen on the program side while the desk was held");
    // The event loop runs again here, so the label can catch up after a hold. Without a hold, this
    // is the wait for the stall itself.
    QTRY_COMPARE_WITH_TIMEOUT(MonitorProbe::plainText(pgm(), "statusLabel"), QStringLiteral("STALLED"), OnAirTimeoutMs);
    // The alert shows the bare file name; the full path is in the tooltip.
    QCOMPARE(alertText(), QStringLiteral("STALLED %1").arg(QFileInfo(m_stalledPath).fileName()));
    QCOMPARE(pgm()->findChild<QLabel *>(QStringLiteral("alertLabel"))->toolTip(), m_stalledPath);
}

// The largest qint64 lifts the pipe's byte limit for the rest of the clip. The pipe and lease
// objects themselves stay until cleanup().
void TestStalledOnAir::letItFlow()
{
    if (m_pipe)
        m_pipe->allow(std::numeric_limits<qint64>::max());
    if (m_lease)
        m_lease->release();
}

void TestStalledOnAir::stalledFileIsMarkedUntilItFlows_data()
{
    QTest::addColumn<Stall>("stall");
    QTest::newRow("at its open") << Stall::AtOpen;
    QTest::newRow("mid-play") << Stall::MidPlay;
    QTest::newRow("trickling") << Stall::Trickling;
}

void TestStalledOnAir::stalledFileIsMarkedUntilItFlows()
{
    QFETCH(Stall, stall);
    QElapsedTimer sinceFired;
    sinceFired.start();
    startStalled(stall, true);
    // A check that failed inside startStalled() ended only that call, so the row has to stop here
    // by itself.
    if (QTest::currentTestFailed())
        return;
    // Left out for a stall at the open, where no picture of the file has come yet.
    if (stall != Stall::AtOpen) {
        // The last picture stays on air, and the position stays with it.
        QVERIFY2(nearColour(outputCentre(), Red), qPrintable(outputCentre().name()));
        QVERIFY(sinceFired.elapsed() >= HoldMs);
        // At least 4000 ms have passed by now, so a position that ran on with the clock would be
        // beyond 2000. Only 1 s of media was let through, plus a tenth of the pace when trickling.
        QVERIFY2(pgm()->position() <= 2000, qPrintable(QString::number(pgm()->position())));
    }
    // A stall alone doesn't take the file off the air.
    QCOMPARE(routing()->currentPGMSource(), m_stalledPad);

    letItFlow();
    // Called straight after the release, so that the recovery falls inside the hold.
    QVERIFY2(holdGuiThread(Recovered), "no recovery seen on the program side while the desk was held");
    QTRY_COMPARE_WITH_TIMEOUT(MonitorProbe::plainText(pgm(), "statusLabel"), QStringLiteral("PLAYING"), OnAirTimeoutMs);
    QCOMPARE(alertText(), QString());
    // Pictures flow again: the file's blue comes on air.
    QTRY_VERIFY_WITH_TIMEOUT(nearColour(outputCentre(), Blue), OnAirTimeoutMs);
    // One of each over the whole row: the mark neither flickers nor comes back.
    QCOMPARE(linesStartingWith(Stalled).size(), 1);
    QCOMPARE(linesStartingWith(Recovered).size(), 1);
}

void TestStalledOnAir::operatorActsOnAStalledFile_data()
{
    QTest::addColumn<Stall>("stall");
    QTest::addColumn<Action>("action");
    QTest::newRow("emergency, at its open") << Stall::AtOpen << Action::Emergency;
    QTest::newRow("emergency, mid-play") << Stall::MidPlay << Action::Emergency;
    QTest::newRow("next pad, at its open") << Stall::AtOpen << Action::NextPad;
    QTest::newRow("next pad, mid-play") << Stall::MidPlay << Action::NextPad;
}

// The operator takes a stalled file off the air as any other.
void TestStalledOnAir::operatorActsOnAStalledFile()
{
    QFETCH(Stall, stall);
    QFETCH(Action, action);
    OTVP_REQUIRE_MEDIA("solid_blue_3s.mp4");
    // Loaded before the stall, in column 1, because startStalled() takes column 0.
    pad *next = padWith(1, TestMedia::path(QStringLiteral("solid_blue_3s.mp4")));
    pad *emergency = m_board->fallbackPad();
    QVERIFY(next && emergency && emergency->hasMedia());
    // No hold here, as the operator's clicks need the GUI thread; waiting for the STALLED label is
    // enough.
    startStalled(stall, false);
    if (QTest::currentTestFailed())
        return;

    if (action == Action::Emergency) {
        clickButton(m_window, "emergencyStopButton");
        // The routing changes within the click and is compared at once, while the picture is given
        // time to arrive.
        QCOMPARE(routing()->currentPGMSource(), emergency);
        // The emergency pad's picture isn't fixed by this test, so it only has to be neither black
        // nor the red left by the stalled file.
        QTRY_VERIFY_WITH_TIMEOUT(outputCentre().isValid() && !nearColour(outputCentre(), Black)
                                     && !nearColour(outputCentre(), Red),
                                 OnAirTimeoutMs);
    } else {
        clickPad(next);
        QCOMPARE(routing()->currentPGMSource(), next);
        QTRY_VERIFY_WITH_TIMEOUT(nearColour(outputCentre(), Blue), OnAirTimeoutMs);
    }
    QTRY_COMPARE_WITH_TIMEOUT(MonitorProbe::plainText(pgm(), "statusLabel"), QStringLiteral("PLAYING"), OnAirTimeoutMs);
    QCOMPARE(alertText(), QString());
    // The space after "stalled" picks the line that closes the stall, not the one that opened it.
    const QVector<Line> left = linesStartingWith(QStringLiteral("[WATCHDOG] deck A stalled "));
    QCOMPARE(left.size(), 1);
    // The operator's action stops the deck, then takes its file off.
    QVERIFY2(left.first().text.contains(QLatin1String(", until stopped:")), qPrintable(left.first().text));
    // Being taken off the air is not a recovery and must not be logged as one.
    QCOMPARE(linesStartingWith(Recovered).size(), 0);
}

void TestStalledOnAir::fileCutOnAirSaysSo_data()
{
    QTest::addColumn<QString>("clip");
    QTest::addColumn<bool>("cut");
    // An empty name stands for the 10 s MP4 made by initTestCase(), long enough to be cut while it
    // plays; the whole row uses a 1 s clip.
    QTest::newRow("cut to half on air") << QString() << true;
    QTest::newRow("left whole") << QString::fromLatin1(TestMedia::SolidRed1s) << false;
}

// A file cut while it plays ends where its data gives out: the log and the
// monitor say so; one left whole ends as before.
void TestStalledOnAir::fileCutOnAirSaysSo()
{
    QFETCH(QString, clip);
    QFETCH(bool, cut);
    const QString source = clip.isEmpty() ? m_clipMp4 : TestMedia::path(clip);
    QVERIFY(QFile::exists(source));
    const QString path = m_dir->filePath(QStringLiteral("cut.mp4"));
    QVERIFY(QFile::copy(source, path));
    pad *p = padWith(0, path);
    QVERIFY(p);
    auto *components = m_window->findChild<UniversalComponents *>();
    QVERIFY(components);
    // Connected before the pad is fired, so the end can't be missed.
    QSignalSpy ended(components, &UniversalComponents::ended);
    clickPad(p);
    // Red on air shows that the file was opened at its full length before the cut.
    QTRY_VERIFY_WITH_TIMEOUT(nearColour(outputCentre(), Red), OnAirTimeoutMs);
    if (cut) {
        QFile file(path);
        // Shortens the file in place, so a reader that has it open meets the new end: 200,000
        // bytes become 100,000. Putting another file under the name could leave that reader with
        // the old data.
        QVERIFY(file.resize(file.size() / 2));
    }
    QTRY_COMPARE_WITH_TIMEOUT(ended.count(), 1, OnAirTimeoutMs);
    // Both rows end alike on the status label; the log line and the alert tell them apart.
    QTRY_COMPARE(MonitorProbe::plainText(pgm(), "statusLabel"), QStringLiteral("ENDED"));
    const QVector<Line> early = linesStartingWith(QStringLiteral("[WATCHDOG] deck A ended early at"));
    QCOMPARE(early.size(), cut ? 1 : 0);
    QCOMPARE(alertText(), cut ? QStringLiteral("CUT SHORT cut.mp4") : QString());
    // The count above was checked first, so first() has a line to read.
    if (cut)
        QVERIFY2(early.first().text.contains(QLatin1String("shorter than when it was opened")),
                 qPrintable(early.first().text));
}

OTVP_TEST_MAIN(TestStalledOnAir)
#include "tst_stalledonair.moc"
