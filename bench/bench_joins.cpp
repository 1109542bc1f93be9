// Joins of a playlist on the output: a board's playlist of clips played by
// the board's playlist engine through the program routing and the crossfader
// into a presenting window, as the main window wires them. Every present of
// the program thread is recorded with the source and media time it showed;
// for each join the table gives the gap between the last frame of one entry
// and the first of the next on the output, the longest step between presents
// around it, the frames of either entry never presented and black presents.
//
//   bench_joins --frames N [--fps F] [--transition MS] [--refresh HZ] [--hold-gui MS] [--loop] [--verbose] CLIP...
//   bench_joins --header
//
// Every clip must have N frames at F frames per second (default 50). Needs a
// display with OpenGL (Xvfb will do). Debug lines are dropped unless --verbose.
// --hold-gui MS blocks the GUI thread for MS ms centred on each scheduled join,
// as a busy desk would (counted from the playlist's start). --loop makes the
// playlist loop: the run goes on through the wrap from the last entry to the
// first, and stops 3.5 s after the wrap's scheduled moment (the joins come a
// little late each, and the wrap's entry must have ended by then); rows
// after the wrap are the second pass's.
#include "engineframetimes.h"

#include "app/programrouting.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "gpu/renderwindow.h"
#include "playout/crossfader.h"
#include "playout/programrenderer.h"
#include "playout/programthread.h"
#include "cartwall/universalcomponents.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QTimer>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <map>
#include <memory>
#include <set>
#include <thread>
#include <vector>

namespace {

struct Options
{
    QStringList clips;
    int frames = 0;
    double fps = 50.0;
    int transitionMs = 0;
    double refreshHz = 50.0;
    int holdGuiMs = 0;
    bool loop = false;
};

int entryMsOf(const Options &p_options)
{
    return int(double(p_options.frames) / p_options.fps * 1000.0);
}

// The joins of one pass, and the wrap to the first entry when the playlist loops.
int joinCount(const Options &p_options)
{
    return int(p_options.clips.size()) - (p_options.loop ? 0 : 1);
}

// One present into the output window and what it showed.
struct Present
{
    qint64 ns = 0;
    // The deck on the output, 0 or 1. A negative value is counted as a black present.
    int deck = -1;
    quint64 load = 0;
    // First the source's own media time; fromFirstFrames later shifts it so that the source's
    // first frame is at 0.
    qint64 timeUs = -1;
    // The other deck, when the present reports a load waiting there, else -1. The analysis counts
    // its frame as shown too.
    int waitingDeck = -1;
    quint64 waitingLoad = 0;
    qint64 waitingTimeUs = -1;
};

// A frame an engine deck hands to the program.
struct SinkFrame
{
    // Read from the same clock as Present::ns, so hand-overs and presents can be compared
    // directly.
    qint64 ns = 0;
    int deck = -1;
    qint64 timeUs = -1;
};

// Filled by callbacks while the playlist runs and read by main afterwards. The mutex guards both
// lists and the recording flag. The flag holds back presents only; deck frames are stored at all
// times, which keeps those handed over before recording starts.
struct Recorder
{
    QElapsedTimer clock;
    QMutex mutex;
    std::vector<Present> presents;
    std::vector<SinkFrame> sinkFrames;
    bool recording = false;
};

bool s_verbose = false;

void quietMessages(QtMsgType p_type, const QMessageLogContext &, const QString &p_message)
{
    if (p_type != QtDebugMsg || s_verbose)
        std::fprintf(stderr, "bench: %s\n", qPrintable(p_message));
}

// The main window's wiring between the boards, the routing and the program player.
void wireProgram(BoardSelector *p_selector, ProgramRouting *p_routing, Crossfader *p_crossfader,
                 UniversalComponents *p_components, QPointer<pad> *p_owner)
{
    // The crossfader and the routing get their partners before any signal is connected, so no
    // handler runs on a half-wired set.
    p_crossfader->setUniversalComponents(p_components);
    p_routing->setCrossfader(p_crossfader);
    p_routing->setBoardSelector(p_selector);
    p_routing->setUniversalComponents(p_components);
    QObject::connect(p_selector, &BoardSelector::playlistEnded, p_routing, &ProgramRouting::handlePlaylistEnded);
    QObject::connect(p_selector, &BoardSelector::playlistContentRequested, p_routing,
                     &ProgramRouting::handlePgmPlaylistRequest);
    QObject::connect(p_selector, &BoardSelector::playlistDeckAContentRequested, p_routing,
                     &ProgramRouting::handlePlaylistDeckAContent);
    QObject::connect(p_selector, &BoardSelector::playlistDeckBContentRequested, p_routing,
                     &ProgramRouting::handlePlaylistDeckBContent);
    QObject::connect(p_selector, &BoardSelector::playlistTransitionDurationRequested, p_crossfader,
                     &Crossfader::setCrossfadeDuration);
    QObject::connect(p_crossfader, &Crossfader::playlistTransitionFinished, p_selector,
                     &BoardSelector::playlistTransitionFinished);
    // The lambda reads the owner when the signal arrives, not when it is connected, because the
    // routing sets the owner only once a playlist starts. The pointer passed in must therefore
    // outlive these connections.
    QObject::connect(p_crossfader, &Crossfader::playlistDeckAFinished, p_selector,
                     [p_selector, p_owner] { p_selector->playlistDeckAFinished(*p_owner); });
    QObject::connect(p_crossfader, &Crossfader::playlistDeckBFinished, p_selector,
                     [p_selector, p_owner] { p_selector->playlistDeckBFinished(*p_owner); });
    QObject::connect(p_crossfader, &Crossfader::playbackDeckAFinished, p_components,
                     &UniversalComponents::onPlaybackDeckAFinished);
    QObject::connect(p_crossfader, &Crossfader::playbackDeckBFinished, p_components,
                     &UniversalComponents::onPlaybackDeckBFinished);
    QObject::connect(p_crossfader, &Crossfader::playbackDeckAFinished, p_selector,
                     [p_selector, p_owner] { p_selector->playbackDeckAFinished(*p_owner); });
    QObject::connect(p_crossfader, &Crossfader::playbackDeckBFinished, p_selector,
                     [p_selector, p_owner] { p_selector->playbackDeckBFinished(*p_owner); });
    QObject::connect(p_components, &UniversalComponents::stopped, p_crossfader,
                     &Crossfader::stopFromUniversalComponents);
}

// Waits in an event loop rather than sleeping, so window events, timers and queued signals are
// still handled meanwhile.
void wait(int p_ms)
{
    QEventLoop loop;
    QTimer::singleShot(p_ms, &loop, &QEventLoop::quit);
    loop.exec();
}

void holdAcrossJoins(const Options &p_options, QObject *p_context)
{
    if (p_options.holdGuiMs <= 0)
        return;
    const int entryMs = entryMsOf(p_options);
    for (int join = 1; join <= joinCount(p_options); ++join) {
        const int at = std::max(0, join * entryMs - join * p_options.transitionMs - p_options.holdGuiMs / 2);
        QTimer::singleShot(at, Qt::PreciseTimer, p_context, [hold = p_options.holdGuiMs] {
            std::this_thread::sleep_for(std::chrono::milliseconds(hold));
        });
    }
    std::fprintf(stderr, "joins: the GUI thread is held %d ms across each join\n", p_options.holdGuiMs);
}

bool playPlaylist(const Options &p_options, Recorder *p_recorder)
{
    UniversalComponents components;
    std::unique_ptr<gpu::RenderWindow> window;
    BoardSelector selector;
    QPointer<pad> owner;
    bool loopRestart = false;
    ProgramRouting routing(owner, loopRestart);
    // Outlives the crossfader, whose program thread reads it at each present.
    bench::EngineFrameTimes engineTimes;
    Crossfader crossfader;
    if (!crossfader.gpuDevice()) {
        std::fprintf(stderr, "bench: no GPU device (needs a display with OpenGL)\n");
        return false;
    }
    wireProgram(&selector, &routing, &crossfader, &components, &owner);
    ProgramThread *program = crossfader.programThread();
    engineTimes.attach(&crossfader);
    QObject::connect(
        program->renderer(), &ProgramRenderer::outputPresented, program->renderer(),
        [p_recorder, &engineTimes](int p_deck, quint64 p_load, qint64 p_reportedUs, quint64 p_waitingLoad,
                                   qint64 p_waitingReportedUs) {
            const qint64 now = p_recorder->clock.nsecsElapsed();
            const qint64 timeUs = engineTimes.timeUs(p_deck, p_reportedUs);
            const qint64 waitingUs = engineTimes.timeUs(p_waitingLoad > 0 ? 1 - p_deck : -1, p_waitingReportedUs);
            QMutexLocker lock(&p_recorder->mutex);
            if (!p_recorder->recording)
                return;
            const int waiting = p_waitingLoad > 0 ? 1 - p_deck : -1;
            p_recorder->presents.push_back({now, p_deck, p_load, timeUs, waiting, p_waitingLoad, waitingUs});
        },
        Qt::DirectConnection);
    bench::onDeckFrames(crossfader, [p_recorder](int p_deck, qint64 p_timeUs) {
        const qint64 now = p_recorder->clock.nsecsElapsed();
        QMutexLocker lock(&p_recorder->mutex);
        p_recorder->sinkFrames.push_back({now, p_deck, p_timeUs});
    });
    window = std::make_unique<gpu::RenderWindow>();
    window->setTitle(QStringLiteral("bench joins"));
    window->resize(1920, 1080);
    window->show();
    program->setOutputSurface(window.get(), p_options.refreshHz);

    SoundBoard *board = selector.addBoard(QStringLiteral("joins"));
    board->ensureGridSize(1, int(p_options.clips.size()));
    BoardPlaylist playlist;
    playlist.crossfadeMs = p_options.transitionMs;
    playlist.loop = p_options.loop;
    // The playlist plays what its pads hold.
    for (int i = 0; i < p_options.clips.size(); ++i) {
        board->padAt(0, i)->setMedia(p_options.clips.at(i));
        playlist.entries.append({p_options.clips.at(i), 0, i, i + 1, 0});
    }
    board->setPlaylists({playlist});
    wait(1500); // the window appears, the program thread warms up

    QEventLoop loop;
    QObject::connect(&selector, &BoardSelector::playlistEnded, &loop,
                     [&loop] { QTimer::singleShot(500, &loop, &QEventLoop::quit); });
    const int entryMs = entryMsOf(p_options);
    const int lengthMs = entryMs * int(p_options.clips.size());
    QTimer::singleShot(lengthMs + 30000, &loop, &QEventLoop::quit); // never hang
    // A looping playlist never ends: the run stops 3.5 s after the wrap's moment.
    if (p_options.loop)
        QTimer::singleShot(lengthMs - joinCount(p_options) * p_options.transitionMs + 3500, &loop, &QEventLoop::quit);
    {
        QMutexLocker lock(&p_recorder->mutex);
        p_recorder->recording = true;
    }
    // The routing records the owner, as the main window's record.
    board->startPlaylist(1, board->padAt(0, 0));
    holdAcrossJoins(p_options, &loop);
    const ProgramRenderer::Counters &counters = program->renderer()->counters();
    const quint64 replacedBefore = counters.replacedFrames;
    loop.exec();
    {
        QMutexLocker lock(&p_recorder->mutex);
        p_recorder->recording = false;
    }
    // Where frames went missing: replaced in a deck's hand-over before a refresh took them.
    std::fprintf(stderr, "joins: frames replaced in the decks' hand-over before a refresh: %llu\n",
                 static_cast<unsigned long long>(counters.replacedFrames - replacedBefore));
    crossfader.stop();
    crossfader.clean();
    return true;
}

// What one entry showed on the output.
struct EntryShown
{
    int deck = -1;
    quint64 load = 0;
    // A set, so a frame that stays up over several refreshes counts once.
    std::set<int> frames;
    // Larger than any frame number, so the first frame noted replaces it. In the same way -1 in
    // last gives way to frame 0.
    int first = INT_MAX;
    int last = -1;
    qint64 firstNs = -1;
    qint64 lastNs = -1; // when its last frame first appeared
};

struct Analysis
{
    // In order of first appearance, so two neighbours make one join.
    std::vector<EntryShown> entries;
    int blackPresents = 0;
};

// Frames are numbered from each source's first frame, as the engine counts
// media time from the first picture. A source's first time is the least its deck handed over
// from 5 s before its first present (its preroll) to its last; 0 without one.
std::vector<Present> fromFirstFrames(std::vector<Present> p_presents, const std::vector<SinkFrame> &p_sinkFrames)
{
    // For each deck and load, the times of its first and last present, whether it was on the
    // output or waiting.
    std::map<std::pair<int, quint64>, std::pair<qint64, qint64>> spans;
    for (const Present &each : p_presents) {
        for (const auto &[deck, load] : {std::make_pair(each.deck, each.load),
                                         std::make_pair(each.waitingDeck, each.waitingLoad)}) {
            if (deck < 0 || load == 0)
                continue;
            // emplace leaves an existing entry alone, so the first time stays that of the first
            // present while the line below moves the second time on with each later one.
            auto span = spans.emplace(std::make_pair(deck, load), std::make_pair(each.ns, each.ns)).first;
            span->second.second = each.ns;
        }
    }
    std::map<std::pair<int, quint64>, qint64> zero;
    for (const auto &[key, span] : spans) {
        qint64 least = -1;
        // A sink frame names its deck but not its load, so the time span is what ties it to one
        // load of that deck.
        for (const SinkFrame &frame : p_sinkFrames)
            if (frame.deck == key.first && frame.ns >= span.first - 5000000000LL && frame.ns <= span.second
                && frame.timeUs >= 0)
                least = least < 0 ? frame.timeUs : std::min(least, frame.timeUs);
        // With no matching frame, least is still -1 and the zero becomes 0, which leaves the times
        // as they were.
        zero[key] = std::max<qint64>(0, least);
    }
    // If a source's first frame has time 80000 us, a present at 120000 us becomes 40000 us, which
    // is frame 2 at 50 fps. Negative times mean no known time and stay untouched.
    for (Present &each : p_presents) {
        if (each.deck >= 0 && each.timeUs >= 0)
            each.timeUs -= zero[std::make_pair(each.deck, each.load)];
        if (each.waitingLoad > 0 && each.waitingTimeUs >= 0)
            each.waitingTimeUs -= zero[std::make_pair(each.waitingDeck, each.waitingLoad)];
    }
    return p_presents;
}

// Entries are told apart by deck and load, in the order they first appear.
Analysis analyse(const std::vector<Present> &p_presents, double p_fps)
{
    Analysis result;
    // Maps to an index rather than a pointer, because the entries vector may move its elements as
    // it grows. The reference below is likewise taken only after the entry has been added.
    std::map<std::pair<int, quint64>, int> entryOf;
    const auto note = [&](int p_deck, quint64 p_load, qint64 p_timeUs, qint64 p_ns) {
        const auto key = std::make_pair(p_deck, p_load);
        auto found = entryOf.find(key);
        if (found == entryOf.end()) {
            found = entryOf.emplace(key, int(result.entries.size())).first;
            result.entries.emplace_back();
            result.entries.back().deck = p_deck;
            result.entries.back().load = p_load;
        }
        EntryShown &entry = result.entries[size_t(found->second)];
        // Rounds to the nearest frame, since media times are seldom exact multiples: 39999 us at
        // 50 fps is 1.99995, which must be frame 2 and not 1.
        const int frame = int(std::lround(double(p_timeUs) * p_fps / 1e6));
        if (entry.firstNs < 0)
            entry.firstNs = p_ns;
        entry.first = std::min(entry.first, frame);
        // Only a higher frame moves the time on. Repeats of the last frame leave lastNs at its
        // first appearance, where the gap to the next entry starts.
        if (frame > entry.last) {
            entry.last = frame;
            entry.lastNs = p_ns;
        }
        entry.frames.insert(frame);
    };
    for (const Present &each : p_presents) {
        if (each.deck < 0) {
            ++result.blackPresents;
            continue;
        }
        note(each.deck, each.load, each.timeUs, each.ns);
        // While two sources are reported, both get their frame noted at the same time, so entries
        // can overlap.
        if (each.waitingLoad > 0)
            note(each.waitingDeck, each.waitingLoad, each.waitingTimeUs, each.ns);
    }
    return result;
}

// Frames of the entry missing between the first and last of it presented in [from, to].
int skippedWithin(const std::vector<Present> &p_presents, const EntryShown &p_entry, double p_fps, qint64 p_fromNs,
                  qint64 p_toNs)
{
    std::set<int> frames;
    for (const Present &each : p_presents) {
        if (each.ns < p_fromNs || each.ns > p_toNs)
            continue;
        if (each.deck == p_entry.deck && each.load == p_entry.load)
            frames.insert(int(std::lround(double(each.timeUs) * p_fps / 1e6)));
        else if (each.waitingDeck == p_entry.deck && each.waitingLoad == p_entry.load)
            frames.insert(int(std::lround(double(each.waitingTimeUs) * p_fps / 1e6)));
    }
    // Nothing of the entry falls in the span, and an empty set has no first or last element to
    // read.
    if (frames.empty())
        return 0;
    // The numbers a full run would hold, less those seen: frames 10, 11 and 13 give 13 - 10 + 1 -
    // 3 = 1 skipped.
    return *frames.rbegin() - *frames.begin() + 1 - int(frames.size());
}

// The eight columns must match both row formats in printJoins, which leaves four cells blank in
// its closing row.
void printHeader()
{
    std::printf("| transition (ms) | join | gap (ms) | longest step around it (ms) | last frame of n | first frame of "
                "n+1 | frames lost at the join | black presents at the join |\n");
    std::printf("|---:|---|---:|---:|---:|---:|---:|---:|\n");
}

void printJoins(const Options &p_options, const std::vector<Present> &p_presents)
{
    const Analysis analysis = analyse(p_presents, p_options.fps);
    const qint64 window = 500000000; // half a second either side of the join
    for (size_t n = 0; n + 1 < analysis.entries.size(); ++n) {
        const EntryShown &leaving = analysis.entries[n];
        const EntryShown &coming = analysis.entries[n + 1];
        const qint64 from = std::min(leaving.lastNs, coming.firstNs) - window;
        const qint64 to = std::max(leaving.lastNs, coming.firstNs) + window;
        qint64 longest = 0;
        qint64 previous = -1;
        int black = 0;
        for (const Present &each : p_presents) {
            if (each.ns < from || each.ns > to)
                continue;
            if (previous >= 0)
                longest = std::max(longest, each.ns - previous);
            previous = each.ns;
            if (each.deck < 0)
                ++black;
        }
        const int lost = (p_options.frames - 1 - leaving.last) + coming.first
                         + skippedWithin(p_presents, leaving, p_options.fps, from, to)
                         + skippedWithin(p_presents, coming, p_options.fps, from, to);
        // Entries are numbered within their pass.
        const size_t count = size_t(p_options.clips.size());
        const bool wrap = p_options.loop && (n + 1) % count == 0;
        const QByteArray join = QByteArray::number(qulonglong(n % count + 1)) + " -> "
                                + QByteArray::number(qulonglong((n + 1) % count + 1))
                                + (wrap ? " (loop wrap)" : n >= count ? " (second pass)" : "");
        std::printf("| %d | %s | %.1f | %.1f | %d | %d | %d | %d |\n", p_options.transitionMs, join.constData(),
                    double(coming.firstNs - leaving.lastNs) / 1e6, double(longest) / 1e6, leaving.last, coming.first,
                    lost, black);
    }
    // The second pass's first entry, cut short by the stop, is not counted.
    const size_t counted = std::min(analysis.entries.size(), size_t(p_options.clips.size()));
    int shown = 0;
    for (size_t n = 0; n < counted; ++n)
        shown += int(analysis.entries[n].frames.size());
    std::printf("| %d | all %zu entries | | | | | %d of %d frames never presented | %d |\n", p_options.transitionMs,
                counted, p_options.frames * int(p_options.clips.size()) - shown,
                p_options.frames * int(p_options.clips.size()), analysis.blackPresents);
    std::fflush(stdout);
}

bool parse(const QStringList &p_arguments, Options *p_options)
{
    for (int i = 1; i < p_arguments.size(); ++i) {
        const QString &argument = p_arguments.at(i);
        const bool hasValue = i + 1 < p_arguments.size();
        if (argument == QLatin1String("--frames") && hasValue)
            p_options->frames = p_arguments.at(++i).toInt();
        else if (argument == QLatin1String("--fps") && hasValue)
            p_options->fps = p_arguments.at(++i).toDouble();
        else if (argument == QLatin1String("--transition") && hasValue)
            p_options->transitionMs = p_arguments.at(++i).toInt();
        else if (argument == QLatin1String("--hold-gui") && hasValue)
            p_options->holdGuiMs = p_arguments.at(++i).toInt();
        else if (argument == QLatin1String("--refresh") && hasValue)
            p_options->refreshHz = p_arguments.at(++i).toDouble();
        else if (argument == QLatin1String("--loop"))
            p_options->loop = true;
        else if (argument == QLatin1String("--verbose"))
            s_verbose = true;
        else if (argument.startsWith(QLatin1String("--")) || !QFileInfo::exists(argument))
            return false;
        else
            p_options->clips << QFileInfo(argument).absoluteFilePath();
    }
    return p_options->clips.size() >= 2 && p_options->frames > 0 && p_options->fps > 0;
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 2 && qstrcmp(argv[1], "--header") == 0) {
        printHeader();
        return 0;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    Options options;
    if (!parse(app.arguments(), &options)) {
        std::fprintf(stderr, "usage: bench_joins --frames N [--fps F] [--transition MS] [--refresh HZ] [--hold-gui MS]"
                             " [--loop] CLIP CLIP... | --header\n");
        return 2;
    }
    qInstallMessageHandler(quietMessages);
    UniversalComponents::registerMetaTypes();
    Recorder recorder;
    recorder.clock.start();
    if (!playPlaylist(options, &recorder))
        return 1;
    QMutexLocker lock(&recorder.mutex);
    printJoins(options, fromFirstFrames(recorder.presents, recorder.sinkFrames));
    return 0;
}
