// Remote fire beside a local click: the real main window, one pad with a clip,
// and the time from the command to the program's first presented frame. The
// click is a mouse click on the pad's button; the remote fire is an HTTP POST
// to the remote server on loopback, sent from this process (so the figure
// holds the request, its parsing and the answer's way back to the event loop).
// Each round has one of each, the first of them alternating; each stops the
// program and lets it settle before the next. A third row gives when the
// remote fire's HTTP answer came back. With --midi, a fourth way: a MIDI
// note from a controller port on a JACK server with the dummy driver, which
// the bench starts under a name of its own, mapped to the pad.
//
//   bench_remote --clip FILE [--rounds N] [--refresh HZ] [--midi]
//
// Needs a display with OpenGL (Xvfb will do). Debug lines are dropped.
#include "app/mainwindow.h"
#include "remote/midicontrol.h"
#include "remote/midiports.h"
#include "remote/remoteapi.h"
#include "remote/remotehttpserver.h"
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
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QMouseEvent>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QProcess>
#include <QPushButton>
#include <QSettings>
#include <QTemporaryDir>
#include <QTimer>

#include <RtMidi.h>

#include <algorithm>
#include <memory>
#include <cstdio>
#include <vector>

namespace {

struct Options
{
    QString clip;
    int rounds = 10;
    double refreshHz = 50.0;
    bool midi = false;
};

bool parse(const QStringList &p_arguments, Options *p_options)
{
    for (int i = 1; i < p_arguments.size(); ++i) {
        const QString &argument = p_arguments.at(i);
        const QString value = p_arguments.value(i + 1);
        if (argument == QLatin1String("--midi")) {
            p_options->midi = true;
            continue;
        }
        if (argument == QLatin1String("--clip") && !value.isEmpty())
            p_options->clip = value;
        else if (argument == QLatin1String("--rounds") && value.toInt() > 0)
            p_options->rounds = value.toInt();
        else if (argument == QLatin1String("--refresh") && value.toDouble() > 0.0)
            p_options->refreshHz = value.toDouble();
        else
            return false;
        ++i;
    }
    return !p_options->clip.isEmpty();
}

void dropMessages(QtMsgType, const QMessageLogContext &, const QString &) {}

void settle(int p_ms)
{
    QEventLoop loop;
    QTimer::singleShot(p_ms, &loop, &QEventLoop::quit);
    loop.exec();
}

// Milliseconds from p_start to the first present after p_before presents; -1 after 20 s.
double untilPresent(const ProgramRenderer::Counters &p_counters, const QElapsedTimer &p_start, quint64 p_before)
{
    QEventLoop wait;
    QTimer poll;
    double ms = -1.0;
    QObject::connect(&poll, &QTimer::timeout, &wait, [&] {
        if (p_counters.presents > p_before) {
            ms = p_start.nsecsElapsed() / 1e6;
            wait.quit();
        } else if (p_start.elapsed() > 20000) {
            wait.quit();
        }
    });
    poll.start(1);
    wait.exec();
    return ms;
}

void clickButton(pad *p_pad)
{
    auto *button = p_pad->findChild<QPushButton *>(QStringLiteral("button"));
    const QPointF at = QPointF(button->rect().center());
    QMouseEvent press(QEvent::MouseButtonPress, at, button->mapToGlobal(at), Qt::LeftButton, Qt::LeftButton,
                      Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, button->mapToGlobal(at), Qt::LeftButton, Qt::NoButton,
                        Qt::NoModifier);
    QApplication::sendEvent(button, &press);
    QApplication::sendEvent(button, &release);
}

// A JACK server with the dummy driver and a controller's keys port on it,
// wired to the window's MIDI control; null when JACK does not come up.
struct MidiBench
{
    QProcess jack;
    std::unique_ptr<RtMidiOut> keys;

    ~MidiBench()
    {
        keys.reset();
        jack.terminate();
        jack.waitForFinished(10000);
    }

    bool start(MidiControl *p_control, int p_board)
    {
        const QString name = QStringLiteral("otvp-bench-%1").arg(QCoreApplication::applicationPid());
        qputenv("JACK_DEFAULT_SERVER", name.toUtf8());
        qputenv("JACK_NO_START_SERVER", "1");
        qputenv("JACK_NO_AUDIO_RESERVATION", "1");
        jack.start(QStringLiteral("jackd"), {"--no-realtime", "-n", name, "-d", "dummy", "-r", "48000", "-p", "256"});
        if (!jack.waitForStarted(10000))
            return false;
        QElapsedTimer waited;
        waited.start();
        while (QProcess::execute(QStringLiteral("jack_lsp"), {}) != 0) {
            if (waited.elapsed() > 20000 || jack.state() != QProcess::Running)
                return false;
            settle(100);
        }
        keys = std::make_unique<RtMidiOut>(RtMidi::UNIX_JACK, "otvp-bench-controller");
        keys->openVirtualPort("keys");
        MidiSettings settings;
        settings.api = MidiPorts::Api::Jack;
        for (const QString &port : MidiPorts::inputNames(MidiPorts::Api::Jack))
            if (port.startsWith(QLatin1String("otvp-bench-controller")))
                settings.input = port;
        p_control->apply(settings);
        MidiMapping mapping;
        mapping.bind({MidiMessage::NoteOn, 0, 60, QJsonObject{{"command", "fire"}, {"board", p_board}, {"row", 0}, {"column", 0}}});
        p_control->setMapping(mapping);
        for (int i = 0; i < 100 && !p_control->ports()->isInputOpen(); ++i)
            settle(50);
        return p_control->ports()->isInputOpen();
    }

    void note()
    {
        const std::vector<unsigned char> bytes = MidiMessage::noteOn(0, 60, 100);
        keys->sendMessage(&bytes);
    }
};

struct Summary
{
    double median = 0.0, minimum = 0.0, maximum = 0.0;
    int failed = 0;
};

Summary summarise(std::vector<double> p_values)
{
    Summary summary;
    summary.failed = int(std::count(p_values.begin(), p_values.end(), -1.0));
    p_values.erase(std::remove(p_values.begin(), p_values.end(), -1.0), p_values.end());
    if (p_values.empty())
        return summary;
    std::sort(p_values.begin(), p_values.end());
    summary.median = p_values[p_values.size() / 2];
    summary.minimum = p_values.front();
    summary.maximum = p_values.back();
    return summary;
}

} // namespace

int main(int argc, char *argv[])
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    QApplication app(argc, argv);
    Options options;
    if (!parse(app.arguments(), &options)) {
        std::fprintf(stderr, "usage: bench_remote --clip FILE [--rounds N] [--refresh HZ]\n");
        return 2;
    }
    QTemporaryDir data;
    qputenv("APPDATA", data.path().toLocal8Bit());
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, data.filePath("config"));
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, data.filePath("config"));
    qInstallMessageHandler(dropMessages);
    app.setQuitOnLastWindowClosed(false);

    auto window = std::make_unique<MainWindow>();
    window->show();
    auto *boards = window->findChild<BoardSelector *>();
    auto *crossfader = window->findChild<Crossfader *>();
    auto *api = window->findChild<RemoteApi *>();
    if (!boards || !crossfader || !crossfader->programThread() || !api) {
        std::fprintf(stderr, "bench: the main window has no %s\n", api ? "program thread" : "remote control");
        return 1;
    }
    if (boards->boardCount() == 0)
        boards->addBoard(QStringLiteral("Bench"));
    SoundBoard *board = boards->currentBoard();
    board->ensureGridSize(1, 1);
    pad *clipPad = board->padAt(0, 0);
    clipPad->setMedia(options.clip);

    gpu::RenderWindow output;
    output.resize(1920, 1080);
    output.show();
    ProgramThread *program = crossfader->programThread();
    program->setOutputSurface(&output, options.refreshHz);
    const ProgramRenderer::Counters &counters = program->renderer()->counters();

    RemoteHttpServer server(api, nullptr);
    if (!server.listen(QHostAddress::LocalHost, 0, QByteArray())) {
        std::fprintf(stderr, "bench: the remote server does not listen\n");
        return 1;
    }
    QNetworkAccessManager network;
    int boardIndex = 0;
    const QJsonArray stateBoards = api->state().value("boards").toArray();
    for (const QJsonValue &entry : stateBoards)
        if (entry.toObject().value("current").toBool())
            boardIndex = entry.toObject().value("index").toInt();
    const QByteArray fireBody = QJsonDocument(QJsonObject{{"board", boardIndex}, {"row", 0}, {"column", 0}})
                                    .toJson(QJsonDocument::Compact);
    QNetworkRequest fireRequest(QUrl(QStringLiteral("http://127.0.0.1:%1/api/v1/pad/fire").arg(server.serverPort())));
    fireRequest.setHeader(QNetworkRequest::ContentTypeHeader, "application/json");
    std::vector<double> replies;
    // The answer's arrival is noted against p_start when one is given.
    auto remoteFire = [&](const QElapsedTimer *p_start) {
        QNetworkReply *reply = network.post(fireRequest, fireBody);
        QObject::connect(reply, &QNetworkReply::finished, reply, [reply, p_start, &replies] {
            if (p_start)
                replies.push_back(p_start->nsecsElapsed() / 1e6);
            reply->deleteLater();
        });
    };

    MidiBench midi;
    if (options.midi && !midi.start(window->findChild<MidiControl *>(), boardIndex)) {
        std::fprintf(stderr, "bench: no JACK server or no MIDI port\n");
        return 1;
    }
    enum Way { Click, Remote, Midi };
    std::vector<Way> ways{Click, Remote};
    if (options.midi)
        ways.push_back(Midi);
    auto fireBy = [&](Way p_way, const QElapsedTimer *p_start) {
        if (p_way == Remote)
            remoteFire(p_start);
        else if (p_way == Midi)
            midi.note();
        else
            clickButton(clipPad);
    };

    settle(1500);
    std::vector<double> clicks, remotes, notes;
    for (int round = 0; round < options.rounds; ++round) {
        // Which way goes first turns, so none always follows another's stop.
        std::rotate(ways.begin(), ways.begin() + 1, ways.end());
        for (Way way : ways) {
            const quint64 before = counters.presents;
            QElapsedTimer start;
            start.start();
            fireBy(way, &start);
            (way == Remote ? remotes : way == Midi ? notes : clicks).push_back(untilPresent(counters, start, before));
            settle(300);
            // The same way again stops the program.
            fireBy(way, nullptr);
            settle(500);
        }
    }
    const Summary click = summarise(clicks), fire = summarise(remotes), answer = summarise(replies);
    std::printf("| way | rounds | first present median (ms) | min | max | no present |\n|---|---|---|---|---|---|\n");
    std::printf("| local click | %d | %.1f | %.1f | %.1f | %d |\n", options.rounds, click.median, click.minimum,
                click.maximum, click.failed);
    std::printf("| remote HTTP fire | %d | %.1f | %.1f | %.1f | %d |\n", options.rounds, fire.median, fire.minimum,
                fire.maximum, fire.failed);
    std::printf("| remote HTTP fire, its answer back | %d | %.1f | %.1f | %.1f | %d |\n", options.rounds,
                answer.median, answer.minimum, answer.maximum, options.rounds - int(replies.size()));
    if (options.midi) {
        const Summary note = summarise(notes);
        std::printf("| MIDI note fire (JACK) | %d | %.1f | %.1f | %.1f | %d |\n", options.rounds, note.median,
                    note.minimum, note.maximum, note.failed);
    }
    crossfader->stop();
    program->setOutputSurface(nullptr);
    return 0;
}
