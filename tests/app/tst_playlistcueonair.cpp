// A playlist plays each entry as its pad is set: the in point's frame first,
// the out point's last, the join timed from the trimmed end, the entry's
// sound faded out by the crossfade from there. Read back from the output
// and the program sound bus of the real main window.
#include "app/mainwindow.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "media/programsoundbus.h"
#include "playout/crossfader.h"
#include "playout/programrenderer.h"
#include "playout/programthread.h"
#include "support/busrecording.h"
#include "support/counterclip.h"
#include "support/mainwindowfixture.h"
#include "support/presentedframe.h"
#include "support/testenvironment.h"
#include "support/testmain.h"

#include <QMutex>
#include <QPushButton>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <algorithm>
#include <vector>

using namespace counterclip;

namespace {

constexpr int OnAirTimeoutMs = 30000;
constexpr double Tone = 0.25;

// The frames each deck put into the output, in the order presented, from
// the program thread's own reports.
class PresentLog : public QObject
{
public:
    struct Present
    {
        int onAir = -1;
        int onAirFrame = -1;
        int waitingFrame = -1; // -1: not mixed in
    };

    explicit PresentLog(ProgramRenderer *p_renderer)
    {
        connect(p_renderer, &ProgramRenderer::outputPresented, this,
                [this](int p_onAir, quint64, qint64 p_onAirUs, quint64 p_waitingLoad, qint64 p_waitingUs) {
                    QMutexLocker locker(&m_lock);
                    m_presents.push_back({p_onAir, frameAt(p_onAirUs), p_waitingLoad ? frameAt(p_waitingUs) : -1});
                },
                Qt::DirectConnection);
    }

    std::vector<Present> presents() const
    {
        QMutexLocker locker(&m_lock);
        return m_presents;
    }

    // Every frame of p_deck presented, on air or mixed in, in order.
    std::vector<int> framesOf(int p_deck) const
    {
        std::vector<int> frames;
        for (const Present &each : presents()) {
            const int frame = each.onAir == p_deck ? each.onAirFrame
                              : each.onAir >= 0 && each.waitingFrame >= 0 ? each.waitingFrame
                                                                          : -1;
            if (frame >= 0 && (frames.empty() || frames.back() != frame))
                frames.push_back(frame);
        }
        return frames;
    }

    // The frame of the deck on air at the first present that mixed the other in.
    int onAirFrameAtFirstMix() const
    {
        for (const Present &each : presents())
            if (each.waitingFrame >= 0)
                return each.onAirFrame;
        return -1;
    }

private:
    static int frameAt(qint64 p_us) { return p_us < 0 ? -1 : int((p_us + 500) / (FrameMs * 1000)); }

    mutable QMutex m_lock;
    std::vector<Present> m_presents;
};

} // namespace

class TestPlaylistCueOnAir : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void init();
    void cleanup();
    void eachEntryPlaysItsInAndOutPoints_data();
    void eachEntryPlaysItsInAndOutPoints();
    void theCrossfadeEndsAtTheOutPoint();

private:
    // Two entries: the toned counter clip from frame 7 to 21 and the silent one from 3 to 25.
    void makePlaylist(int p_crossfadeMs, int p_entries = 2);
    void playPlaylist();

    MainWindowFixture m_desk;
    QTemporaryDir m_dir;
    MainWindow *m_window = nullptr;
    SoundBoard *m_board = nullptr;
    Crossfader *m_crossfader = nullptr;
};

void TestPlaylistCueOnAir::initTestCase()
{
    QVERIFY2(TestEnvironment::hasOpenGL(), "the on-air picture needs OpenGL");
    QVERIFY(m_desk.isValid());
    QVERIFY(m_dir.isValid());
    QVERIFY(counterclip::make(m_dir.filePath(QStringLiteral("toned.mp4")), longGop(), Tone));
    QVERIFY(counterclip::make(m_dir.filePath(QStringLiteral("silent.mp4")), longGop()));
    // The in and out points below fall between key frames.
    QVERIFY(pictureTypes(m_dir.filePath(QStringLiteral("silent.mp4"))).count('B') >= 10);
    QVERIFY2(ProgramSoundBus::program()->hasDevice(), "no sound server");
}

void TestPlaylistCueOnAir::cleanupTestCase()
{
}

void TestPlaylistCueOnAir::init()
{
    QVERIFY(m_desk.open());
    m_window = m_desk.window();
    m_crossfader = m_desk.crossfader();
    m_board = m_desk.board();
    QVERIFY(m_crossfader->programThread()->device());
    m_board->ensureGridSize(1, 2);
    m_desk.selectScreenOutput();
}

void TestPlaylistCueOnAir::cleanup()
{
    m_desk.close();
    m_window = nullptr;
}

void TestPlaylistCueOnAir::makePlaylist(int p_crossfadeMs, int p_entries)
{
    const struct
    {
        const char *file;
        int in;
        int out;
    } entries[] = {{"toned.mp4", 7, 21}, {"silent.mp4", 3, 25}};
    BoardPlaylist playlist;
    playlist.crossfadeMs = p_crossfadeMs;
    for (int i = 0; i < p_entries; ++i) {
        pad *p = m_board->padAt(0, i);
        p->setMedia(m_dir.filePath(QLatin1String(entries[i].file)));
        QTRY_VERIFY_WITH_TIMEOUT(p->fileDurationMs() > 0, OnAirTimeoutMs);
        PadCueSettings cue;
        cue.inMs = entries[i].in * FrameMs;
        cue.outMs = entries[i].out * FrameMs;
        p->setCueSettings(cue);
        playlist.entries.append({p->filePath(), 0, i, i + 1, 0});
    }
    m_board->setPlaylists({playlist});
}

// Clicked as the operator does; returns once the playlist has ended.
void TestPlaylistCueOnAir::playPlaylist()
{
    QSignalSpy ended(m_board, &SoundBoard::playlistEnded);
    auto *button = m_board->padAt(0, 0)->findChild<QPushButton *>(QStringLiteral("button"));
    QVERIFY(button);
    QTRY_VERIFY(button->isEnabled() && button->isVisible());
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    QVERIFY(ended.wait(OnAirTimeoutMs));
}

void TestPlaylistCueOnAir::eachEntryPlaysItsInAndOutPoints_data()
{
    QTest::addColumn<int>("crossfadeMs");
    QTest::addColumn<int>("entries");
    QTest::newRow("one entry") << 0 << 1;
    QTest::newRow("cut") << 0 << 2;
    QTest::newRow("crossfade 400 ms") << 400 << 2;
}

void TestPlaylistCueOnAir::eachEntryPlaysItsInAndOutPoints()
{
    QFETCH(int, crossfadeMs);
    QFETCH(int, entries);
    makePlaylist(crossfadeMs, entries);
    PresentLog log(m_crossfader->programThread()->renderer());
    playPlaylist();

    const std::vector<int> first = log.framesOf(0);
    const std::vector<int> second = log.framesOf(1);
    qDebug() << "entry 1 on air:" << first;
    qDebug() << "entry 2 on air:" << second;
    QVERIFY(!first.empty());
    // A refresh that comes late on a loaded machine skips a frame: the first
    // entry starts playing as it is loaded, and a slow first present of the
    // output can miss its first frames, and the out point's frame of an
    // entry that is followed may be skipped. Nothing outside the points is
    // ever shown; the entry that comes by a join waits on its first frame,
    // and the last one holds its last: those two are exact.
    QVERIFY2(first.front() >= 7 && first.front() <= 9, qPrintable(QString::number(first.front())));
    QVERIFY2(first.back() == 21 || first.back() == 20, qPrintable(QString::number(first.back())));
    QVERIFY(std::is_sorted(first.begin(), first.end()));
    if (entries == 2) {
        QVERIFY(!second.empty());
        QCOMPARE(second.front(), 3);
        QVERIFY(second.back() <= 25);
        QVERIFY(std::is_sorted(second.begin(), second.end()));
    }
    // What stays on the output after the end: the last entry's out point frame.
    QTRY_COMPARE_WITH_TIMEOUT(frameOf(presentedCentre(m_crossfader->programThread())), entries == 2 ? 25 : 21,
                              OnAirTimeoutMs);
}

// The join comes a crossfade before the out point's end: the picture mix
// begins on frame 12 of the first entry (880 - 400 ms) and its sound, played
// from frame 7 (280 ms), starts falling 200 ms after it began and is half
// down 200 ms later.
void TestPlaylistCueOnAir::theCrossfadeEndsAtTheOutPoint()
{
    makePlaylist(400);
    ProgramSoundBus *bus = ProgramSoundBus::program();
    busrecording::Recording recording;
    const int tap = bus->addTap([&recording](const ProgramSoundBlock &p_block) { recording.take(p_block); });
    PresentLog log(m_crossfader->programThread()->renderer());
    playPlaylist();
    bus->removeTap(tap);

    const int mixedFrom = log.onAirFrameAtFirstMix();
    qDebug() << "the mix began on frame" << mixedFrom;
    QVERIFY2(mixedFrom == 12 || mixedFrom == 13, qPrintable(QString::number(mixedFrom)));

    const int rate = bus->format().sampleRate();
    // The time into the sound at which its level first falls below p_fraction.
    const auto fallsBelow = [&recording, rate](double p_fraction) {
        for (int ms = 0; ms < 1000; ms += 2) {
            const double peak = recording.peak(rate, ms, ms + 2);
            if (peak >= 0.0 && peak < Tone * p_fraction)
                return ms;
        }
        return -1;
    };
    const double steady = recording.peak(rate, 20, 150);
    const int start = fallsBelow(0.95);
    const int half = fallsBelow(0.5);
    qDebug() << "steady" << steady << "falls below 95 % at" << start << "ms, below half at" << half << "ms";
    QVERIFY2(std::fabs(steady - Tone) < 0.01, qPrintable(QString::number(steady)));
    // 95 % is reached 20 ms into the fade. The picture's refresh, the sound's
    // blocks and the device's latency under load set the slack (220 to 260 ms
    // measured; half down at 364 to 402 ms, the fade's middle coming a little
    // early); a join timed from the untrimmed end begins at once (about 20
    // and 200 ms).
    QVERIFY2(start >= 170 && start <= 310, qPrintable(QString::number(start)));
    QVERIFY2(half >= 330 && half <= 490, qPrintable(QString::number(half)));
}

OTVP_TEST_MAIN(TestPlaylistCueOnAir)
#include "tst_playlistcueonair.moc"
