// The decks on the program output: each run prints one Markdown row of one measurement, stamped on one
// monotonic clock (presents on the program thread, clicks and reports on the
// GUI thread).
//
//   bench_deckcompare --row click --clip FILE [--runs N]
//       A pad's click on a deck that holds nothing: load + play, to the first
//       present of the new source. N clicks in one process, the first one the
//       process's first.
//   bench_deckcompare --row cued --clip SHORT --next FILE [--runs N]
//       A playlist of two entries, cut (no crossfade): the second waits
//       prerolled on its first frame; from the moment the crossfader cuts to it
//       to its first present.
//   bench_deckcompare --row play --clip FILE --frames N [--fps F]
//       Plays the clip to its end: frames never presented, presents of a frame
//       already shown, the end report against the last frame's display end,
//       real-time rate, process CPU and peak memory.
//   bench_deckcompare --header ROW
//
// Needs a display with OpenGL (Xvfb will do). Debug lines are dropped unless --verbose.
#include "programstage.h"

#include <QApplication>
#include <QFileInfo>
#include <map>

namespace {

struct Options
{
    QString row;
    QString clip;
    QString next;
    int runs = 20;
    int frames = 0;
    double fps = 50.0;
    double refreshHz = 50.0;
};

bench::LineStamps s_lines;
bool s_verbose = false;
const QString CutLine = QStringLiteral(">>> PLAYLIST CUT");
const QString PrerollLine = QStringLiteral(">>> PLAYLIST PREROLL DECK");

void tapMessages(QtMsgType p_type, const QMessageLogContext &, const QString &p_message)
{
    s_lines.note(p_message);
    if (p_type != QtDebugMsg || s_verbose)
        std::fprintf(stderr, "bench: %s\n", qPrintable(p_message));
}

QString clipName(const QString &p_path)
{
    return QFileInfo(p_path).completeBaseName();
}

// Cold clicks: nothing of the source is open before the click.
int clickRow(const Options &p_options)
{
    bench::ProgramStage stage;
    if (!stage.start(p_options.refreshHz))
        return 1;
    std::vector<double> ms;
    double first = -1.0;
    std::map<int, int> firstFrames;
    for (int run = 0; run < p_options.runs; ++run) {
        const quint64 old = stage.log.lastLoad(Crossfader::DeckA);
        const qint64 click = bench::nowNs();
        stage.crossfader.loadDeckA(p_options.clip, 0);
        stage.crossfader.play();
        bench::Present shown;
        if (bench::waitFor([&] { return stage.log.firstOfNewLoad(Crossfader::DeckA, old, click, &shown); }, 20000)) {
            ms.push_back(double(shown.ns - click) / 1e6);
            const qint64 zero = stage.timeZeroUs(Crossfader::DeckA, click);
            ++firstFrames[bench::frameIndex(shown.timeUs - zero, p_options.fps)];
            if (run == 0)
                first = ms.back();
        }
        bench::waitMs(200);
        stage.crossfader.stop();
        stage.crossfader.clean();
        bench::waitMs(300); // the cleaned (black) program is presented before the next click
    }
    QStringList frames;
    for (const auto &each : firstFrames)
        frames << QStringLiteral("%1 (x%2)").arg(each.first).arg(each.second);
    std::printf("| %s | %s | %.1f | %s | %s |\n", qPrintable(stage.label()), qPrintable(clipName(p_options.clip)), first,
                qPrintable(bench::medianWorst(ms, p_options.runs)), qPrintable(frames.join(QStringLiteral(", "))));
    return 0;
}

// The last frame p_deck showed of its load before p_beforeNs, and when it first appeared.
bool lastShownBefore(const std::vector<bench::Present> &p_presents, int p_deck, qint64 p_sinceNs, qint64 p_beforeNs,
                     double p_fps, int *p_frame, qint64 *p_ns)
{
    *p_frame = -1;
    for (const bench::Present &each : p_presents) {
        if (each.ns < p_sinceNs || each.ns >= p_beforeNs || each.deck != p_deck)
            continue;
        const int frame = bench::frameIndex(each.timeUs, p_fps);
        if (frame > *p_frame) {
            *p_frame = frame;
            *p_ns = each.ns;
        }
    }
    return *p_frame >= 0;
}

// Cued starts: the playlist's next entry is prerolled while the first plays;
// the crossfader's cut is the click.
int cuedRow(const Options &p_options)
{
    bench::ProgramStage stage;
    if (!stage.start(p_options.refreshHz))
        return 1;
    stage.routePlaylist(0);
    s_lines.watch(CutLine);
    s_lines.watch(PrerollLine);
    std::vector<double> ms, gaps;
    int prerolled = 0;
    std::map<int, int> firstFrames;
    for (int run = 0; run < p_options.runs; ++run) {
        const quint64 old = stage.log.lastLoad(Crossfader::DeckB);
        const qint64 start = bench::nowNs();
        stage.crossfader.loadDeckA(p_options.clip, 0);
        stage.crossfader.loadDeckB(p_options.next, 0);
        stage.crossfader.play();
        bench::Present shown;
        const bool came =
            bench::waitFor([&] { return stage.log.firstOfNewLoad(Crossfader::DeckB, old, start, &shown); }, 30000);
        const std::vector<qint64> cuts = s_lines.stamps(CutLine);
        if (came && !cuts.empty() && cuts.back() >= start) {
            ms.push_back(double(shown.ns - cuts.back()) / 1e6);
            const qint64 zero = stage.timeZeroUs(Crossfader::DeckB, start);
            ++firstFrames[bench::frameIndex(shown.timeUs - zero, p_options.fps)];
            const std::vector<qint64> prerolls = s_lines.stamps(PrerollLine);
            prerolled += (!prerolls.empty() && prerolls.back() >= start && prerolls.back() < cuts.back()) ? 1 : 0;
            int lastFrame = -1;
            qint64 lastNs = 0;
            if (lastShownBefore(stage.log.presents(), Crossfader::DeckA, start, shown.ns, p_options.fps, &lastFrame,
                                &lastNs))
                gaps.push_back(double(shown.ns - lastNs) / 1e6);
        }
        bench::waitMs(200);
        stage.crossfader.stop();
        stage.crossfader.clean();
        bench::waitMs(300);
    }
    QStringList frames;
    for (const auto &each : firstFrames)
        frames << QStringLiteral("%1 (x%2)").arg(each.first).arg(each.second);
    std::printf("| %s | %s -> %s | %s | %s | %d of %d | %s |\n", qPrintable(stage.label()),
                qPrintable(clipName(p_options.clip)), qPrintable(clipName(p_options.next)),
                qPrintable(bench::medianWorst(ms, p_options.runs)), qPrintable(bench::medianWorst(gaps, p_options.runs)),
                prerolled, p_options.runs, qPrintable(frames.join(QStringLiteral(", "))));
    return 0;
}

struct PlayFigures
{
    int distinct = 0;
    int repeated = 0;
    int firstFrame = -1;
    int lastFrame = -1;
    qint64 firstNs = -1;
    qint64 lastNs = -1;
};

PlayFigures analysePlay(const std::vector<bench::Present> &p_presents, quint64 p_load, qint64 p_zeroUs, double p_fps)
{
    PlayFigures figures;
    std::map<int, qint64> firstSeen;
    int presents = 0;
    for (const bench::Present &each : p_presents) {
        if (each.deck != Crossfader::DeckA || each.load != p_load)
            continue;
        ++presents;
        firstSeen.emplace(bench::frameIndex(each.timeUs - p_zeroUs, p_fps), each.ns);
    }
    if (firstSeen.empty())
        return figures;
    figures.distinct = int(firstSeen.size());
    figures.repeated = presents - figures.distinct;
    figures.firstFrame = firstSeen.begin()->first;
    figures.firstNs = firstSeen.begin()->second;
    figures.lastFrame = firstSeen.rbegin()->first;
    figures.lastNs = firstSeen.rbegin()->second;
    return figures;
}

// One clip from start to end on a single deck.
int playRow(const Options &p_options)
{
    bench::ProgramStage stage;
    if (!stage.start(p_options.refreshHz))
        return 1;
    qint64 endNs = -1;
    QObject::connect(&stage.crossfader, &Crossfader::playbackDeckAFinished, &stage.crossfader,
                     [&endNs] { endNs = endNs < 0 ? bench::nowNs() : endNs; });
    const quint64 old = stage.log.lastLoad(Crossfader::DeckA);
    const double cpuBefore = bench::cpuSeconds();
    const qint64 click = bench::nowNs();
    stage.crossfader.loadDeckA(p_options.clip, 0);
    stage.crossfader.play();
    const int lengthMs = int(p_options.frames / p_options.fps * 1000.0);
    bench::waitFor([&] { return endNs >= 0; }, lengthMs + 30000);
    const double wall = double(bench::nowNs() - click) / 1e9;
    const double cpu = bench::cpuSeconds() - cpuBefore;
    bench::waitMs(300);
    stage.crossfader.stop();

    bench::Present firstShown;
    const quint64 load = stage.log.firstOfNewLoad(Crossfader::DeckA, old, click, &firstShown) ? firstShown.load : 0;
    const PlayFigures figures =
        analysePlay(stage.log.presents(), load, stage.timeZeroUs(Crossfader::DeckA, click), p_options.fps);
    const double period = 1e9 / p_options.fps;
    // The end is due when the last frame shown has had its time, and the frames after it theirs.
    const double lastEnd = double(figures.lastNs) + period * (p_options.frames - figures.lastFrame);
    const QString endLate =
        endNs < 0 || figures.lastNs < 0 ? QStringLiteral("no end") : QString::number((endNs - lastEnd) / 1e6, 'f', 1);
    const double shownSpan = double(figures.lastNs - figures.firstNs) / 1e9;
    const double mediaSpan = double(figures.lastFrame - figures.firstFrame) / p_options.fps;
    const QString sink = QString::number(stage.sinkFrameCount(Crossfader::DeckA, click));
    std::printf("| %s | %s | %d | %s | %d | %d | %d | %d / %d | %s | %.4f | %.2f | %ld |\n", qPrintable(stage.label()),
                qPrintable(clipName(p_options.clip)), p_options.frames, qPrintable(sink), figures.distinct,
                p_options.frames - figures.distinct, figures.repeated, figures.firstFrame, figures.lastFrame,
                qPrintable(endLate), mediaSpan > 0 ? shownSpan / mediaSpan : 0.0, cpu / std::max(0.001, wall),
                bench::peakRssMb());
    return 0;
}

void printHeader(const QString &p_row)
{
    if (p_row == QLatin1String("click")) {
        std::printf("| deck engine | audio device | clip | first click of the process (ms) | click to first present, "
                    "median / worst (ms) | first frame shown (count) |\n|---|---|---|---:|---:|---|\n");
    } else if (p_row == QLatin1String("cued")) {
        std::printf("| deck engine | audio device | playlist | cut to first present of the prerolled entry, median / "
                    "worst (ms) | last frame of n to first of n+1 (ms) | prerolled before the cut | first frame shown "
                    "(count) |\n|---|---|---|---:|---:|---:|---|\n");
    } else {
        std::printf("| deck engine | audio device | clip | frames | reached the sink | presented | never presented "
                    "| presented again | first / last frame | end report after the last frame's end (ms) | "
                    "presented / media time | process CPU (cores) | peak RSS (MB) |\n"
                    "|---|---|---|---:|---:|---:|---:|---:|---|---:|---:|---:|---:|\n");
    }
}

bool parse(const QStringList &p_arguments, Options *p_options)
{
    for (int i = 1; i < p_arguments.size(); ++i) {
        const QString &argument = p_arguments.at(i);
        const bool hasValue = i + 1 < p_arguments.size();
        if (argument == QLatin1String("--row") && hasValue)
            p_options->row = p_arguments.at(++i);
        else if (argument == QLatin1String("--clip") && hasValue)
            p_options->clip = QFileInfo(p_arguments.at(++i)).absoluteFilePath();
        else if (argument == QLatin1String("--next") && hasValue)
            p_options->next = QFileInfo(p_arguments.at(++i)).absoluteFilePath();
        else if (argument == QLatin1String("--runs") && hasValue)
            p_options->runs = p_arguments.at(++i).toInt();
        else if (argument == QLatin1String("--frames") && hasValue)
            p_options->frames = p_arguments.at(++i).toInt();
        else if (argument == QLatin1String("--fps") && hasValue)
            p_options->fps = p_arguments.at(++i).toDouble();
        else if (argument == QLatin1String("--refresh") && hasValue)
            p_options->refreshHz = p_arguments.at(++i).toDouble();
        else if (argument == QLatin1String("--verbose"))
            s_verbose = true;
        else
            return false;
    }
    if (p_options->clip.isEmpty() || p_options->runs < 1 || p_options->fps <= 0)
        return false;
    if (p_options->row == QLatin1String("cued"))
        return !p_options->next.isEmpty();
    if (p_options->row == QLatin1String("play"))
        return p_options->frames > 0;
    return p_options->row == QLatin1String("click");
}

} // namespace

int main(int argc, char *argv[])
{
    if (argc == 3 && qstrcmp(argv[1], "--header") == 0) {
        printHeader(QString::fromLatin1(argv[2]));
        return 0;
    }
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    Options options;
    if (!parse(app.arguments(), &options)) {
        std::fprintf(stderr, "usage: bench_deckcompare --row click|cued|play --clip FILE [--next FILE] [--runs N]"
                             " [--frames N] [--fps F] [--refresh HZ] [--verbose] | --header ROW\n");
        return 2;
    }
    bench::nowNs();
    qInstallMessageHandler(tapMessages);
    UniversalComponents::registerMetaTypes();
    int result = 2;
    if (options.row == QLatin1String("click"))
        result = clickRow(options);
    else if (options.row == QLatin1String("cued"))
        result = cuedRow(options);
    else
        result = playRow(options);
    std::fflush(stdout);
    return result;
}
