#include "remote/midiports.h"

#include "base/threadrole.h"
#include "remote/remoteratelimiter.h"

#include <QCoreApplication>
#include <QDebug>
#include <QDeadlineTimer>
#include <QThread>
#include <QTimer>

#include <RtMidi.h>
#include <jack/jack.h>

#include <atomic>
#include <chrono>
#include <future>
#include <mutex>
#include <thread>

namespace {

RtMidi::Api rtApi(MidiPorts::Api p_api)
{
    return p_api == MidiPorts::Api::Jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
}

// libjack binds a client's notification socket under the client's name
// alone, whatever the server: a second process using the same name, even on
// another server, takes the first one's socket and its clients fail to open.
std::string clientName(const char *p_role)
{
    return QStringLiteral("otvp-%1%2").arg(QCoreApplication::applicationPid()).arg(QLatin1String(p_role)).toStdString();
}

template<typename Port>
QStringList namesOf(Port &p_port)
{
    QStringList names;
    try {
        const unsigned int count = p_port.getPortCount();
        for (unsigned int i = 0; i < count; ++i)
            names << QString::fromStdString(p_port.getPortName(i));
    } catch (const RtMidiError &p_error) {
        qDebug() << "MIDI: ports cannot be listed:" << p_error.what();
    }
    return names;
}

template<typename Port>
std::unique_ptr<Port> makePort(MidiPorts::Api p_api, const char *p_role)
{
    try {
        auto port = std::make_unique<Port>(rtApi(p_api), clientName(p_role));
        // A port that cannot be reached must not end the program.
        port->setErrorCallback([](RtMidiError::Type, const std::string &p_text, void *) {
            qDebug() << "MIDI:" << p_text.c_str();
        });
        return port;
    } catch (const RtMidiError &p_error) {
        qDebug() << "MIDI:" << MidiPorts::apiWord(p_api) << "is not available:" << p_error.what();
        return nullptr;
    }
}

// Lists on a thread of its own: the caller waits a bounded time, and a
// server that never answers keeps only that thread.
template<typename Port>
QStringList listWithin(MidiPorts::Api p_api, int p_deadlineMs)
{
    auto result = std::make_shared<std::promise<QStringList>>();
    std::future<QStringList> names = result->get_future();
    std::thread([p_api, result] {
        auto port = makePort<Port>(p_api, " list");
        result->set_value(port ? namesOf(*port) : QStringList());
    }).detach();
    if (names.wait_for(std::chrono::milliseconds(p_deadlineMs)) != std::future_status::ready) {
        qDebug() << "MIDI:" << MidiPorts::apiWord(p_api) << "did not list its ports within" << p_deadlineMs << "ms";
        return QStringList();
    }
    return names.get();
}

} // namespace

// What RtMidi's thread and the MIDI thread reach this object through; the
// owner is cleared, under the lock, before this object goes.
struct MidiPorts::Shared
{
    std::mutex mutex;
    MidiPorts *owner = nullptr;
    bool accepting = false;
    RemoteRateLimiter limiter;
    std::atomic<int> dropped{0};

    // Any thread: runs p_work on the owner's thread unless it is gone.
    void toOwner(std::function<void(MidiPorts *)> p_work)
    {
        std::lock_guard<std::mutex> lock(mutex);
        if (!owner)
            return;
        MidiPorts *target = owner;
        ThreadRole::post(target, [target, work = std::move(p_work)] { work(target); });
    }
};

// The ports themselves, touched only on the MIDI thread.
struct MidiPorts::Link
{
    static constexpr int ConnectDeadlineMs = 3000;

    std::shared_ptr<Shared> shared;
    Api api = Api::Alsa;
    QString inputName;
    QString outputName;
    std::unique_ptr<RtMidiIn> in;
    std::unique_ptr<RtMidiOut> out;
    bool inputOpen = false;
    bool outputOpen = false;
    // JACK only: reads which connections the server's graph in use holds.
    jack_client_t *watch = nullptr;

    void open(Api p_api, const QString &p_input, const QString &p_output)
    {
        closeAll("closed");
        api = p_api;
        inputName = p_input;
        outputName = p_output;
        in = makePort<RtMidiIn>(p_api, "");
        out = makePort<RtMidiOut>(p_api, "");
        qDebug() << "MIDI: looking for input" << inputName << "and output" << outputName << "on" << apiWord(p_api);
    }

    void closeAll(const char *p_why)
    {
        closeInput(p_why);
        closeOutput(p_why);
        in.reset();
        out.reset();
        if (watch)
            jack_client_close(watch);
        watch = nullptr;
    }

    // JACK takes a new connection into the graph it runs some cycles after
    // the connect: what is sent before then is lost. The port counts as open
    // once the connection is there, or after a bounded wait.
    void waitUntilConnected(const QString &p_port, const QString &p_ours)
    {
        if (api != Api::Jack)
            return;
        if (!watch)
            watch = jack_client_open(clientName(" watch").c_str(), JackNoStartServer, nullptr);
        if (!watch)
            return;
        QDeadlineTimer deadline(ConnectDeadlineMs);
        while (!connectedInGraph(p_port, p_ours)) {
            if (deadline.hasExpired()) {
                qDebug() << "MIDI:" << p_port << "is not connected in JACK's graph after" << ConnectDeadlineMs << "ms";
                return;
            }
            QThread::msleep(5);
        }
    }

    bool connectedInGraph(const QString &p_port, const QString &p_ours) const
    {
        jack_port_t *port = jack_port_by_name(watch, p_port.toUtf8().constData());
        if (!port)
            return false;
        const char **connections = jack_port_get_all_connections(watch, port);
        bool found = false;
        for (int i = 0; connections && connections[i]; ++i)
            found = found || QString::fromUtf8(connections[i]).endsWith(QLatin1Char(':') + p_ours);
        jack_free(connections);
        return found;
    }

    void poll()
    {
        if (in && !inputName.isEmpty()) {
            const bool present = namesOf(*in).contains(inputName);
            if (inputOpen && !present)
                closeInput("unplugged");
            else if (!inputOpen && present)
                openInput();
        }
        if (out && !outputName.isEmpty()) {
            const bool present = namesOf(*out).contains(outputName);
            if (outputOpen && !present)
                closeOutput("unplugged");
            else if (!outputOpen && present)
                openOutput();
        }
    }

    void openInput()
    {
        const int index = int(namesOf(*in).indexOf(inputName));
        if (index < 0)
            return;
        {
            std::lock_guard<std::mutex> lock(shared->mutex);
            shared->limiter = RemoteRateLimiter();
            shared->dropped = 0;
            shared->accepting = true;
        }
        try {
            in->ignoreTypes(true, true, true);
            in->setCallback(&MidiPorts::onInput, shared.get());
            in->openPort(unsigned(index), "controller in");
        } catch (const RtMidiError &p_error) {
            qDebug() << "MIDI: cannot open input" << inputName << p_error.what();
            in->cancelCallback();
            stopAccepting();
            return;
        }
        waitUntilConnected(inputName, QStringLiteral("controller in"));
        inputOpen = true;
        qDebug() << "MIDI: input" << inputName << "connected";
    }

    void openOutput()
    {
        const int index = int(namesOf(*out).indexOf(outputName));
        if (index < 0)
            return;
        try {
            out->openPort(unsigned(index), "lights out");
        } catch (const RtMidiError &p_error) {
            qDebug() << "MIDI: cannot open output" << outputName << p_error.what();
            return;
        }
        waitUntilConnected(outputName, QStringLiteral("lights out"));
        outputOpen = true;
        qDebug() << "MIDI: output" << outputName << "connected";
    }

    void closeInput(const char *p_why)
    {
        if (!inputOpen)
            return;
        in->closePort();
        in->cancelCallback();
        // RtMidi's thread may be inside the callback: it finishes first.
        stopAccepting();
        inputOpen = false;
        qDebug() << "MIDI: input" << inputName << p_why;
    }

    void closeOutput(const char *p_why)
    {
        if (!outputOpen)
            return;
        out->closePort();
        outputOpen = false;
        qDebug() << "MIDI: output" << outputName << p_why;
    }

    void send(const std::vector<unsigned char> &p_bytes)
    {
        if (!outputOpen)
            return;
        try {
            out->sendMessage(&p_bytes);
        } catch (const RtMidiError &p_error) {
            qDebug() << "MIDI: cannot send to" << outputName << p_error.what();
        }
    }

    void stopAccepting()
    {
        std::lock_guard<std::mutex> lock(shared->mutex);
        shared->accepting = false;
    }
};

MidiPorts::MidiPorts(QObject *p_parent)
    : QObject(p_parent)
    , m_thread(new QThread)
    , m_context(new QObject)
    , m_poll(new QTimer(this))
    , m_shared(std::make_shared<Shared>())
    , m_link(std::make_shared<Link>())
{
    m_shared->owner = this;
    m_link->shared = m_shared;
    m_thread->setObjectName(QStringLiteral("midi ports"));
    m_context->moveToThread(m_thread);
    m_thread->start();
    m_poll->setInterval(DefaultPollMs);
    connect(m_poll, &QTimer::timeout, this, &MidiPorts::poll);
}

MidiPorts::~MidiPorts()
{
    {
        std::lock_guard<std::mutex> lock(m_shared->mutex);
        m_shared->owner = nullptr;
    }
    m_poll->stop();
    QThread *thread = m_thread;
    ThreadRole::post(m_context, [link = m_link, thread] {
        link->closeAll("closed");
        thread->quit();
    });
    if (!m_thread->wait(CloseDeadlineMs)) {
        // Stuck in the sound server: left behind rather than holding the desk.
        qDebug() << "MIDI: ports did not close within" << CloseDeadlineMs << "ms; left to close on their own";
        return;
    }
    delete m_context;
    delete m_thread;
}

QStringList MidiPorts::inputNames(Api p_api)
{
    return listWithin<RtMidiIn>(p_api, ListDeadlineMs);
}

QStringList MidiPorts::outputNames(Api p_api)
{
    return listWithin<RtMidiOut>(p_api, ListDeadlineMs);
}

QString MidiPorts::apiWord(Api p_api)
{
    return p_api == Api::Jack ? QStringLiteral("jack") : QStringLiteral("alsa");
}

MidiPorts::Api MidiPorts::apiFromWord(const QString &p_word)
{
    return p_word == QLatin1String("jack") ? Api::Jack : Api::Alsa;
}

void MidiPorts::setPollInterval(int p_ms)
{
    m_poll->setInterval(p_ms);
}

void MidiPorts::open(Api p_api, const QString &p_input, const QString &p_output)
{
    close();
    m_inputName = p_input;
    m_outputName = p_output;
    if (m_inputName.isEmpty() && m_outputName.isEmpty())
        return;
    ThreadRole::post(m_context, [link = m_link, p_api, p_input, p_output] { link->open(p_api, p_input, p_output); });
    poll();
    m_poll->start();
}

void MidiPorts::close()
{
    m_poll->stop();
    // Answers to polls before this are stale.
    ++m_generation;
    m_polling = false;
    ThreadRole::post(m_context, [link = m_link] { link->closeAll("closed"); });
    const bool wasOpen = m_inputOpen || m_outputOpen;
    m_inputOpen = false;
    m_outputOpen = false;
    if (wasOpen)
        emit connectionChanged();
}

// One poll under way at a time: a slow server makes polls rarer, never queued.
void MidiPorts::poll()
{
    if (m_polling)
        return;
    m_polling = true;
    const int generation = m_generation;
    ThreadRole::post(m_context, [link = m_link, generation] {
        link->poll();
        link->shared->toOwner([generation, in = link->inputOpen, out = link->outputOpen](MidiPorts *p_owner) {
            p_owner->polled(generation, in, out);
        });
    });
}

void MidiPorts::polled(int p_generation, bool p_inputOpen, bool p_outputOpen)
{
    if (p_generation != m_generation)
        return;
    m_polling = false;
    if (p_inputOpen == m_inputOpen && p_outputOpen == m_outputOpen)
        return;
    m_inputOpen = p_inputOpen;
    m_outputOpen = p_outputOpen;
    emit connectionChanged();
}

void MidiPorts::send(const std::vector<unsigned char> &p_bytes)
{
    if (!m_outputOpen)
        return;
    ThreadRole::post(m_context, [link = m_link, p_bytes] { link->send(p_bytes); });
}

// RtMidi's thread. Releases and controller moves back to 0 are not commands;
// everything else counts against the limits.
void MidiPorts::onInput(double, std::vector<unsigned char> *p_bytes, void *p_shared)
{
    auto *shared = static_cast<Shared *>(p_shared);
    const MidiMessage message = MidiMessage::parse(*p_bytes);
    if (message.kind == MidiMessage::NoteOff || (message.kind == MidiMessage::ControlChange && message.value == 0))
        return;
    std::lock_guard<std::mutex> lock(shared->mutex);
    if (!shared->owner || !shared->accepting)
        return;
    if (!shared->limiter.allow(QStringLiteral("midi"))) {
        ++shared->dropped;
        return;
    }
    const int dropped = shared->dropped.exchange(0);
    MidiPorts *owner = shared->owner;
    // Dropped unrun if the owner goes first.
    ThreadRole::post(owner, [owner, message, dropped] { owner->deliver(message, dropped); });
}

void MidiPorts::deliver(const MidiMessage &p_message, int p_dropped)
{
    if (p_dropped > 0)
        qDebug() << "MIDI: dropped" << p_dropped << "messages from" << m_inputName << "over the limits";
    emit messageReceived(p_message);
}
