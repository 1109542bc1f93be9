/*
 * Keeps one controller's named input and output connected through RtMidi and hands its messages to
 * the object's own thread. open() creates the RtMidi objects and starts the timer; each poll()
 * then opens a port whose name has appeared or closes one whose name has gone. Incoming bytes
 * reach onInput() on RtMidi's thread, are filtered and rate limited there, and are posted to
 * deliver(), which emits messageReceived(). The two threads meet in the Inbox, whose mutex guards
 * the owner pointer and the limiter.
 */
#include "remote/midiports.h"

#include "base/threadrole.h"

#include <QDebug>
#include <QTimer>

#include <RtMidi.h>

namespace {

RtMidi::Api rtApi(MidiPorts::Api p_api)
{
    return p_api == MidiPorts::Api::Jack ? RtMidi::UNIX_JACK : RtMidi::LINUX_ALSA;
}

// On an error the names read so far are returned, so poll() can take an open port for a missing
// one and close it until a later listing shows it.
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
std::unique_ptr<Port> makePort(MidiPorts::Api p_api, const char *p_client)
{
    try {
        // No error callback is set yet, so a failing constructor throws; callers have to test for
        // the null pointer that results.
        auto port = std::make_unique<Port>(rtApi(p_api), p_client);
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

} // namespace

MidiPorts::MidiPorts(QObject *p_parent)
    : QObject(p_parent)
    , m_poll(new QTimer(this))
{
    m_poll->setInterval(DefaultPollMs);
    connect(m_poll, &QTimer::timeout, this, &MidiPorts::poll);
}

MidiPorts::~MidiPorts()
{
    close();
}

QStringList MidiPorts::inputNames(Api p_api)
{
    auto port = makePort<RtMidiIn>(p_api, "otvp list");
    return port ? namesOf(*port) : QStringList();
}

QStringList MidiPorts::outputNames(Api p_api)
{
    auto port = makePort<RtMidiOut>(p_api, "otvp list");
    return port ? namesOf(*port) : QStringList();
}

QString MidiPorts::apiWord(Api p_api)
{
    return p_api == Api::Jack ? QStringLiteral("jack") : QStringLiteral("alsa");
}

MidiPorts::Api MidiPorts::apiFromWord(const QString &p_word)
{
    // An unset or unknown word means ALSA.
    return p_word == QLatin1String("jack") ? Api::Jack : Api::Alsa;
}

void MidiPorts::setPollInterval(int p_ms)
{
    m_poll->setInterval(p_ms);
}

void MidiPorts::open(Api p_api, const QString &p_input, const QString &p_output)
{
    close();
    m_api = p_api;
    m_inputName = p_input;
    m_outputName = p_output;
    // With no names the timer stays stopped and no MIDI client is created.
    if (m_inputName.isEmpty() && m_outputName.isEmpty())
        return;
    m_in = makePort<RtMidiIn>(p_api, "otvp");
    m_out = makePort<RtMidiOut>(p_api, "otvp");
    qDebug() << "MIDI: looking for input" << m_inputName << "and output" << m_outputName << "on" << apiWord(p_api);
    // A port that is already there opens at once instead of after the first interval.
    poll();
    m_poll->start();
}

void MidiPorts::close()
{
    m_poll->stop();
    // Comes before the reset, since closing uses m_in and m_out. The names are kept.
    closeInput("closed");
    closeOutput("closed");
    m_in.reset();
    m_out.reset();
}

void MidiPorts::poll()
{
    if (m_in && !m_inputName.isEmpty()) {
        const bool present = namesOf(*m_in).contains(m_inputName);
        if (m_inputOpen && !present)
            closeInput("unplugged");
        else if (!m_inputOpen && present)
            openInput();
    }
    if (m_out && !m_outputName.isEmpty()) {
        const bool present = namesOf(*m_out).contains(m_outputName);
        if (m_outputOpen && !present)
            closeOutput("unplugged");
        else if (!m_outputOpen && present)
            openOutput();
    }
}

void MidiPorts::openInput()
{
    // Port numbers shift as devices come and go, so the number is looked up right before use; of
    // two ports with the same name the first is taken.
    const int index = int(namesOf(*m_in).indexOf(m_inputName));
    if (index < 0)
        return;
    // Each connection starts with a fresh limiter and drop count.
    auto inbox = std::make_shared<Inbox>();
    inbox->owner = this;
    try {
        m_in->ignoreTypes(true, true, true);
        // RtMidi gets a bare pointer; m_inbox keeps the inbox alive once the port is open.
        m_in->setCallback(&MidiPorts::onInput, inbox.get());
        m_in->openPort(unsigned(index), "controller in");
    } catch (const RtMidiError &p_error) {
        qDebug() << "MIDI: cannot open input" << m_inputName << p_error.what();
        // The inbox dies on return, so RtMidi must not keep its pointer.
        m_in->cancelCallback();
        return;
    }
    m_inbox = inbox;
    m_inputOpen = true;
    qDebug() << "MIDI: input" << m_inputName << "connected";
    emit connectionChanged();
}

void MidiPorts::openOutput()
{
    const int index = int(namesOf(*m_out).indexOf(m_outputName));
    if (index < 0)
        return;
    try {
        m_out->openPort(unsigned(index), "lights out");
    } catch (const RtMidiError &p_error) {
        qDebug() << "MIDI: cannot open output" << m_outputName << p_error.what();
        return;
    }
    m_outputOpen = true;
    qDebug() << "MIDI: output" << m_outputName << "connected";
    emit connectionChanged();
}

void MidiPorts::closeInput(const char *p_why)
{
    // Keeps connectionChanged() to real changes, as close() calls this whether or not a port is
    // open.
    if (!m_inputOpen)
        return;
    m_in->closePort();
    m_in->cancelCallback();
    {
        // RtMidi's thread may be inside the callback: it finishes first.
        std::lock_guard<std::mutex> lock(m_inbox->mutex);
        m_inbox->owner = nullptr;
    }
    m_inbox.reset();
    m_inputOpen = false;
    qDebug() << "MIDI: input" << m_inputName << p_why;
    emit connectionChanged();
}

void MidiPorts::closeOutput(const char *p_why)
{
    if (!m_outputOpen)
        return;
    m_out->closePort();
    m_outputOpen = false;
    qDebug() << "MIDI: output" << m_outputName << p_why;
    emit connectionChanged();
}

void MidiPorts::send(const std::vector<unsigned char> &p_bytes)
{
    // Bytes sent while no output is open are lost, not queued for a reconnect.
    if (!m_outputOpen)
        return;
    try {
        m_out->sendMessage(&p_bytes);
    } catch (const RtMidiError &p_error) {
        qDebug() << "MIDI: cannot send to" << m_outputName << p_error.what();
    }
}

// RtMidi's thread. Releases and controller moves back to 0 are not commands;
// everything else counts against the limits.
void MidiPorts::onInput(double, std::vector<unsigned char> *p_bytes, void *p_inbox)
{
    auto *inbox = static_cast<Inbox *>(p_inbox);
    const MidiMessage message = MidiMessage::parse(*p_bytes);
    // Other and Invalid messages go on to the listeners, which have to test isPress() themselves.
    if (message.kind == MidiMessage::NoteOff || (message.kind == MidiMessage::ControlChange && message.value == 0))
        return;
    // Held until the post is made, so closeInput() cannot clear the owner between the check and
    // its use.
    std::lock_guard<std::mutex> lock(inbox->mutex);
    if (!inbox->owner)
        return;
    // One fixed key, so all controls of the controller share one allowance.
    if (!inbox->limiter.allow(QStringLiteral("midi"))) {
        ++inbox->dropped;
        return;
    }
    // After 12 drops the next accepted message carries 12, and the count starts again from 0.
    const int dropped = inbox->dropped.exchange(0);
    MidiPorts *owner = inbox->owner;
    // Dropped unrun if the owner goes first.
    ThreadRole::post(owner, [owner, message, dropped] { owner->deliver(message, dropped); });
}

void MidiPorts::deliver(const MidiMessage &p_message, int p_dropped)
{
    if (p_dropped > 0)
        qDebug() << "MIDI: dropped" << p_dropped << "messages from" << m_inputName << "over the limits";
    emit messageReceived(p_message);
}
