// Soak of the real program: starts bin/otvp in a fresh user environment with a
// start project of one board (a playlist of three clips joined by crossfades,
// a video pad, a still and an audio pad) and the remote control on loopback,
// then drives it over HTTP in one-minute cycles: the playlist from its start,
// then a video pad, the still and the audio pad. Every minute it writes the
// program's resident memory, threads and open descriptors to a CSV line.
//
//   bench_soak --app BIN --media DIR --minutes N --csv FILE [--work DIR]
//
// DIR holds clip1.mp4 clip2.mp4 clip3.mp4 pad.mp4 still.png tone.wav
// (bench/run-soak.sh makes them). Needs a display and a sound server.
#include <QCoreApplication>
#include <QDateTime>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QJsonDocument>
#include <QJsonObject>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QTextStream>
#include <QTimer>

#include <csignal>
#include <cstdio>

namespace {

struct Options
{
    QString app;
    QString media;
    QString csv;
    QString work;
    int minutes = 0;
};

// Arguments are read as name and value pairs, and an unknown name fails at once. A name left at
// the end without its value is not read, so a closing "--minutes" leaves minutes at 0.
bool parse(const QStringList &p_arguments, Options *p_options)
{
    for (int i = 1; i + 1 < p_arguments.size(); i += 2) {
        const QString &name = p_arguments.at(i);
        const QString &value = p_arguments.at(i + 1);
        if (name == QLatin1String("--app"))
            p_options->app = value;
        else if (name == QLatin1String("--media"))
            p_options->media = value;
        else if (name == QLatin1String("--csv"))
            p_options->csv = value;
        else if (name == QLatin1String("--work"))
            p_options->work = value;
        else if (name == QLatin1String("--minutes"))
            p_options->minutes = value.toInt();
        else
            return false;
    }
    // toInt gives 0 for text that is not a number, so "--minutes abc" is refused here like a
    // missing one. The work folder may stay empty; main then takes a temporary one.
    return !p_options->app.isEmpty() && !p_options->media.isEmpty() && !p_options->csv.isEmpty()
           && p_options->minutes > 0;
}

// Listening on port 0 lets the system choose an unused port. The probe closes on return, which
// frees the number for the program to bind.
quint16 freePort()
{
    QTcpServer probe;
    probe.listen(QHostAddress::LocalHost, 0);
    return probe.serverPort();
}

// Durations of the generated clips, in milliseconds (run-soak.sh makes them so).
constexpr int ClipMs = 14000;
// With neighbours overlapping by the crossfade, three clips last 3 × 14000 − 2 × 1500 = 39000 ms.
// Started at second 1 of a cycle, the playlist ends near second 40, ahead of the pad fired at 42.
// Longer clips need a new timetable in tick().
constexpr int CrossfadeMs = 1500;

// Places a pad in the first row; p_column counts from 1. Escaping keeps a path with & or a quote
// valid inside the XML attribute.
QString button(int p_column, const QString &p_file)
{
    return QStringLiteral("        <Button Row=\"1\" Column=\"%1\" FileName=\"%2\" Color=\"#3c3c3c\" Shortcut=\"\" "
                          "Loop=\"0\"/>\n")
        .arg(p_column)
        .arg(p_file.toHtmlEscaped());
}

// Rows and columns count from 1 in this XML but from 0 in the remote commands: pad.mp4 at Row 1,
// Column 4 is fired as row 0, column 3. Moving a pad here means changing tick() too.
QString project(const QDir &p_media)
{
    QString text = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                  "<Preset Name=\"_BlankProject\" SoundBoards=\"1\">\n"
                                  "    <Board Name=\"Soak\" Rows=\"2\" Columns=\"4\" Color=\"#205080\">\n");
    // The order matters: the first three files become the playlist entries as well as pads, the
    // fourth is a pad alone.
    const QStringList pads = {QStringLiteral("clip1.mp4"), QStringLiteral("clip2.mp4"), QStringLiteral("clip3.mp4"),
                              QStringLiteral("pad.mp4")};
    for (int i = 0; i < pads.size(); ++i)
        text += button(i + 1, p_media.absoluteFilePath(pads.at(i)));
    // Both paths go into one arg() call, which replaces them in a single pass, so a "%2" within
    // the first path is not taken for a placeholder.
    text += QStringLiteral("        <Button Row=\"2\" Column=\"1\" FileName=\"%1\" Color=\"#3c3c3c\" Shortcut=\"\" "
                           "Loop=\"0\"/>\n"
                           "        <Button Row=\"2\" Column=\"2\" FileName=\"%2\" Color=\"#3c3c3c\" Shortcut=\"\" "
                           "Loop=\"0\"/>\n")
                .arg(p_media.absoluteFilePath(QStringLiteral("still.png")).toHtmlEscaped(),
                     p_media.absoluteFilePath(QStringLiteral("tone.wav")).toHtmlEscaped());
    text += QStringLiteral("        <Playlist Number=\"1\" Crossfade=\"%1\">\n").arg(CrossfadeMs);
    for (int i = 0; i < 3; ++i) {
        // %1 stands for both Position and Column, because clip i sits in column i + 1 of the first
        // row.
        text += QStringLiteral("            <Entry Position=\"%1\" Row=\"1\" Column=\"%1\" FileName=\"%2\" "
                               "Duration=\"%3\"/>\n")
                    .arg(i + 1)
                    .arg(p_media.absoluteFilePath(pads.at(i)).toHtmlEscaped())
                    .arg(ClipMs);
    }
    text += QStringLiteral("        </Playlist>\n    </Board>\n</Preset>\n");
    return text;
}

bool writeFile(const QString &p_path, const QString &p_text)
{
    QDir().mkpath(QFileInfo(p_path).absolutePath());
    QFile file(p_path);
    return file.open(QIODevice::WriteOnly | QIODevice::Truncate) && file.write(p_text.toUtf8()) >= 0;
}

// A private home: the program's settings (remote on loopback), data folder and start project.
QProcessEnvironment prepareHome(const QString &p_root, const QDir &p_media, quint16 p_http, quint16 p_osc)
{
    // Starts from the caller's environment so that the display and sound server settings still
    // reach the program; the folder variables below are then replaced.
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), p_root + QStringLiteral("/home"));
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), p_root + QStringLiteral("/config"));
    env.insert(QStringLiteral("XDG_DATA_HOME"), p_root + QStringLiteral("/data"));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), p_root + QStringLiteral("/cache"));
    env.insert(QStringLiteral("APPDATA"), p_root + QStringLiteral("/appdata"));
    // An inherited platform choice such as "offscreen" would keep the program off the real
    // display.
    env.remove(QStringLiteral("QT_QPA_PLATFORM"));
    for (const char *sub : {"home", "config", "data", "cache", "appdata"})
        QDir().mkpath(p_root + QLatin1Char('/') + QLatin1String(sub));
    // This path must lie below the XDG_CONFIG_HOME set above, and the HTTP port must be the one
    // that waitForRemote and Soak are given.
    writeFile(p_root + QStringLiteral("/config/Vantrel-Group/OrinexTaliverCoVideoPlayer.conf"),
              QStringLiteral("[Remote]\nenabled=true\nhttpPort=%1\noscPort=%2\nlistenAddresses=127.0.0.1\n")
                  .arg(p_http)
                  .arg(p_osc));
    writeFile(p_root + QStringLiteral("/appdata/OrinexTaliverCoVideoPlayer/presets/_BlankProject.vcw"),
              project(p_media));
    return env;
}

// A value of -1 means it could not be read, and goes into the CSV as such.
struct Sample
{
    qint64 rssKb = -1;
    int threads = -1;
    int fds = -1;
};

// Reads Linux's /proc, so it needs no help from the program being measured. For a process that is
// gone the fields keep their -1.
Sample sample(qint64 p_pid)
{
    Sample result;
    QFile status(QStringLiteral("/proc/%1/status").arg(p_pid));
    if (status.open(QIODevice::ReadOnly)) {
        for (const QByteArray &line : status.readAll().split('\n')) {
            // simplified() turns tabs and runs of spaces into single spaces: "VmRSS:   5120 kB"
            // splits into "VmRSS:", "5120" and "kB", and 5120 is stored.
            const QList<QByteArray> fields = line.simplified().split(' ');
            if (fields.size() < 2)
                continue;
            if (fields.at(0) == "VmRSS:")
                result.rssKb = fields.at(1).toLongLong();
            else if (fields.at(0) == "Threads:")
                result.threads = fields.at(1).toInt();
        }
    }
    const QDir fds(QStringLiteral("/proc/%1/fd").arg(p_pid));
    // Descriptors are links, many to sockets or pipes that have no file behind them; QDir::System
    // makes the list include those. Without the exists() test an ended process would count as 0
    // instead of -1.
    if (fds.exists())
        result.fds = int(fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot).size());
    return result;
}

// Drives the program over its remote and writes the CSV.
class Soak : public QObject
{
public:
    // The process is borrowed and must outlive this object; the options are copied.
    Soak(const Options &p_options, QProcess *p_app, quint16 p_http)
        : m_options(p_options)
        , m_app(p_app)
        , m_base(QStringLiteral("http://127.0.0.1:%1").arg(p_http))
        , m_csv(p_options.csv)
    {
    }

    // Returns false, with no timer running, when the CSV cannot be opened. The clock has to start
    // before the first tick, which is called directly to write the row for minute 0 without
    // waiting a second. Later ticks need the application's event loop.
    bool start()
    {
        QDir().mkpath(QFileInfo(m_options.csv).absolutePath());
        if (!m_csv.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text))
            return false;
        m_csv.write("minute,utc,rss_kb,threads,fds,cycles,commands_ok,commands_failed,owner\n");
        m_csv.flush();
        m_clock.start();
        connect(&m_tick, &QTimer::timeout, this, &Soak::tick);
        m_tick.start(1000);
        tick();
        return true;
    }

private:
    // Seconds within the one-minute cycle at which each step is sent.
    void tick()
    {
        // The time comes from the clock and not from counting ticks, so timer drift does not add
        // up over a long run.
        const qint64 seconds = m_clock.elapsed() / 1000;
        // The minute check stops a second tick within the same second from writing the row twice.
        if (seconds % 60 == 0 && seconds / 60 != m_lastMinute) {
            m_lastMinute = seconds / 60;
            record(int(m_lastMinute));
            // Checked after the row is written, so the last state is recorded too. With --minutes
            // 2 the rows are for minutes 0, 1 and 2, and two cycles have been started.
            if (m_lastMinute >= m_options.minutes || m_app->state() != QProcess::Running) {
                finish();
                return;
            }
        }
        // Two ticks can fall within one second; without this the step would be sent twice.
        if (seconds == m_lastStep)
            return;
        m_lastStep = seconds;
        switch (seconds % 60) {
        case 1:
            // Counted on sending, before any reply. A cycle sends four commands, so two cycles
            // with all replies in and good give commands_ok = 8.
            ++m_cycles;
            command({{"command", "playlist"}, {"board", 0}, {"number", 1}});
            break;
        case 42:
            command({{"command", "fire"}, {"board", 0}, {"row", 0}, {"column", 3}});
            break;
        case 50:
            command({{"command", "fire"}, {"board", 0}, {"row", 1}, {"column", 0}});
            break;
        case 54:
            command({{"command", "fire"}, {"board", 0}, {"row", 1}, {"column", 1}});
            break;
        case 20:
        case 58:
            // Asked once during the playlist and once after the audio pad. The answer from second
            // 58 is the one the next row shows, if it arrives in time.
            queryOwner();
            break;
        default:
            break;
        }
    }

    // Sends without waiting; the reply is counted later from the event loop, so a slow answer does
    // not hold up the timetable.
    void command(const QJsonObject &p_body)
    {
        QNetworkRequest request(QUrl(m_base + QStringLiteral("/api/v1/command")));
        request.setHeader(QNetworkRequest::ContentTypeHeader, QStringLiteral("application/json"));
        // A stalled request is aborted after 10 s and still emits finished, so it ends up in the
        // failed count.
        request.setTransferTimeout(10000);
        QNetworkReply *reply = m_network.post(request, QJsonDocument(p_body).toJson(QJsonDocument::Compact));
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
            // Without an HTTP answer the status attribute is empty and reads as 0, which fails the
            // 2xx test.
            if (reply->error() == QNetworkReply::NoError && status / 100 == 2) {
                ++m_ok;
            } else {
                ++m_failed;
                std::fprintf(stderr, "command failed: %d %s\n", status, qPrintable(reply->errorString()));
            }
            reply->deleteLater();
        });
    }

    void queryOwner()
    {
        QNetworkRequest request(QUrl(m_base + QStringLiteral("/api/v1/state")));
        request.setTransferTimeout(10000);
        QNetworkReply *reply = m_network.get(request);
        connect(reply, &QNetworkReply::finished, this, [this, reply] {
            // A failed or unreadable reply parses to empty objects, leaving the owner as "?/"
            // rather than the previous value.
            const QJsonObject program = QJsonDocument::fromJson(reply->readAll()).object().value("program").toObject();
            m_owner = program.value("owner").toString(QStringLiteral("?")) + QLatin1Char('/')
                      + program.value("state").toString();
            reply->deleteLater();
        });
    }

    void record(int p_minute)
    {
        // processId() is 0 once the program has ended, so the final row then holds -1 for all
        // three measurements.
        const Sample now = sample(m_app->processId());
        const QString line = QStringLiteral("%1,%2,%3,%4,%5,%6,%7,%8,%9\n")
                                 .arg(p_minute)
                                 .arg(QDateTime::currentDateTimeUtc().toString(Qt::ISODate))
                                 .arg(now.rssKb)
                                 .arg(now.threads)
                                 .arg(now.fds)
                                 .arg(m_cycles)
                                 .arg(m_ok)
                                 .arg(m_failed)
                                 .arg(m_owner);
        m_csv.write(line.toUtf8());
        // Flushed row by row, so an interrupted soak keeps the minutes already measured.
        m_csv.flush();
        std::fputs(qPrintable(line), stdout);
        std::fflush(stdout);
    }

    // The timer stops before the file closes so that no later tick writes to it. The exit code
    // becomes the result of exec() in main.
    void finish()
    {
        m_tick.stop();
        m_csv.close();
        QCoreApplication::exit(m_app->state() == QProcess::Running ? 0 : 1);
    }

    Options m_options;
    QProcess *m_app;
    QString m_base;
    QFile m_csv;
    QNetworkAccessManager m_network;
    QTimer m_tick;
    QElapsedTimer m_clock;
    // Starting both at -1 makes second 0 count as a new minute and a new step.
    qint64 m_lastMinute = -1;
    qint64 m_lastStep = -1;
    int m_cycles = 0;
    int m_ok = 0;
    int m_failed = 0;
    QString m_owner = QStringLiteral("-");
};

// Polls the state address until it answers without error, for about two minutes at most, and gives
// up early if the program ends. The nested event loops also let QProcess notice that end.
bool waitForRemote(QProcess *p_app, quint16 p_http)
{
    QElapsedTimer waited;
    waited.start();
    QNetworkAccessManager network;
    while (waited.elapsed() < 120000 && p_app->state() == QProcess::Running) {
        QNetworkRequest request(QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/state").arg(p_http)));
        request.setTransferTimeout(2000);
        QNetworkReply *reply = network.get(request);
        QEventLoop loop;
        QObject::connect(reply, &QNetworkReply::finished, &loop, &QEventLoop::quit);
        loop.exec();
        const bool up = reply->error() == QNetworkReply::NoError;
        reply->deleteLater();
        if (up)
            return true;
        // Pauses half a second between tries while events are still handled, which a plain sleep
        // would not do.
        QTimer::singleShot(500, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return false;
}

} // namespace

// Returns 2 for wrong arguments, 1 when the program or the CSV fails, and 0 when the program is
// still running at the end.
int main(int argc, char *argv[])
{
    QCoreApplication application(argc, argv);
    Options options;
    if (!parse(application.arguments(), &options)) {
        std::fprintf(stderr, "usage: bench_soak --app BIN --media DIR --minutes N --csv FILE [--work DIR]\n");
        return 2;
    }
    // Declared before the process so that it is destroyed after it; the program's home and output
    // lie in this folder unless --work names another.
    QTemporaryDir scratch;
    const QString root = options.work.isEmpty() ? scratch.path() : options.work;
    const quint16 http = freePort();
    quint16 osc = freePort();
    // The first probe has already released its port, so the second may be given the same number.
    while (osc == http)
        osc = freePort();

    QProcess app;
    app.setProcessEnvironment(prepareHome(root, QDir(options.media), http, osc));
    app.setProcessChannelMode(QProcess::ForwardedErrorChannel);
    // Sending output to a file leaves no pipe that this process would have to drain.
    app.setStandardOutputFile(root + QStringLiteral("/otvp.out"));
    app.start(options.app, {});
    if (!app.waitForStarted(30000) || !waitForRemote(&app, http)) {
        std::fprintf(stderr, "the program did not start or its remote did not answer (see %s)\n",
                     qPrintable(root + QStringLiteral("/otvp.out")));
        app.kill();
        app.waitForFinished();
        return 1;
    }
    std::printf("otvp pid %lld, remote on port %u, work folder %s\n", app.processId(), unsigned(http),
                qPrintable(root));

    Soak soak(options, &app, http);
    if (!soak.start()) {
        std::fprintf(stderr, "cannot write %s\n", qPrintable(options.csv));
        app.kill();
        app.waitForFinished();
        return 1;
    }
    const int result = application.exec();
    if (app.state() == QProcess::Running) {
        // Asks the program to quit and allows it 30 s before killing it, so that no process is
        // left behind.
        app.terminate();
        if (!app.waitForFinished(30000)) {
            app.kill();
            app.waitForFinished();
        }
    } else {
        std::fprintf(stderr, "the program ended during the soak: exit %d\n", app.exitCode());
    }
    return result;
}
