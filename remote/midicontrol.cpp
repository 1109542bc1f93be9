/*
 * Runs commands from incoming MIDI messages and keeps the controller's lights in step with the
 * program. A message from MidiPorts reaches handle(), which offers it to MidiLearn first and
 * otherwise looks up its command in the mapping and executes it. In the other direction, program
 * signals and a timer call refreshLights(), which turns pad and command states into velocities and
 * sends the differences from m_sent. Whatever makes the real state of the lights unknown must
 * therefore reset m_sent before the next refresh.
 */
#include "remote/midicontrol.h"

#include "remote/midilearn.h"
#include "remote/midiports.h"
#include "remote/remoteapi.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "cartwall/vcwtabwidget.h"
#include "monitor/addon.h"
#include "monitor/monitorboard.h"
#include "playout/padcue.h"
#include "cartwall/universalcomponents.h"

#include <QDebug>
#include <QJsonDocument>
#include <QTimer>

namespace {

// Packs a control into one hash key, with a byte each for channel and number: channel 2, number 60
// gives 2 * 256 + 60 = 572 in the low 16 bits. refreshLights() unpacks it again, so both must keep
// the same layout.
int lightKey(MidiMessage::Kind p_kind, int p_channel, int p_number)
{
    return (int(p_kind) << 16) | (p_channel << 8) | p_number;
}

} // namespace

MidiControl::MidiControl(const RemoteLinks &p_links, RemoteApi *p_commands, QObject *p_parent)
    : QObject(p_parent)
    , m_links(p_links)
    , m_commands(p_commands)
    , m_ports(new MidiPorts(this))
    , m_learn(new MidiLearn(p_links, this))
{
    connect(m_ports, &MidiPorts::messageReceived, this, &MidiControl::handle);
    connect(m_ports, &MidiPorts::connectionChanged, this, [this] {
        // A controller plugged back has its lights dark: send them all.
        m_sent.clear();
        refreshLights();
    });
    // Binds on a copy and goes through setMapping(), so a learned key is stored and its light
    // refreshed at once.
    connect(m_learn, &MidiLearn::learned, this, [this](const MidiMessage &p_message, const QJsonObject &p_command) {
        MidiMapping mapping = m_mapping;
        mapping.bind({p_message.kind, p_message.channel, p_message.number, p_command});
        setMapping(mapping);
    });
    auto *slow = new QTimer(this);
    slow->setInterval(SlowRefreshMs);
    connect(slow, &QTimer::timeout, this, &MidiControl::refreshLights);
    slow->start();
    watchProgram();
}

MidiControl::~MidiControl() = default;

// Replaces settings and mapping together, because the mapping is loaded by the input's name. With
// m_sent cleared, the refresh at the end sends every wanted light to the newly opened output.
void MidiControl::apply(const MidiSettings &p_settings)
{
    m_settings = p_settings;
    m_mapping = MidiMapping::load(p_settings.input);
    m_sent.clear();
    m_ports->open(p_settings.api, p_settings.input, p_settings.output);
    qDebug() << "MIDI: settings applied input" << p_settings.input << "output" << p_settings.output << "feedback"
             << MidiFeedback::profileWord(p_settings.profile) << "bindings" << m_mapping.bindings.size()
             << "grid" << m_mapping.grid.enabled;
    refreshLights();
}

void MidiControl::setMapping(const MidiMapping &p_mapping)
{
    m_mapping = p_mapping;
    if (!m_settings.input.isEmpty())
        m_mapping.save(m_settings.input);
    // Controls no longer mapped go dark.
    for (auto it = m_sent.begin(); it != m_sent.end(); ++it)
        it.value() = -1;
    // The -1 marks the sent value as unknown but keeps the key. Controls still mapped are sent
    // afresh, and dropped ones get a 0, which could not be addressed if m_sent had been cleared.
    refreshLights();
}

void MidiControl::setPadCue(PadCue *p_cue)
{
    m_cue = p_cue;
    if (!p_cue)
        return;
    connect(p_cue, &PadCue::cueStarted, this, &MidiControl::refreshLights);
    connect(p_cue, &PadCue::cueDropped, this, &MidiControl::refreshLights);
    connect(p_cue, &PadCue::cueTaken, this, &MidiControl::refreshLights);
}

// The lights follow the program's own announcements, at once.
void MidiControl::watchProgram()
{
    if (m_links.program) {
        // A pad that plays again loses its ended mark, which would otherwise show once it stops.
        connect(m_links.program, &UniversalComponents::playing, this, [this](pad *p_source) {
            m_onAir = p_source;
            m_ended.remove(p_source);
            refreshLights();
        });
        // Only the pad on air clears m_onAir: if pad B starts before pad A reports its stop, B
        // stays on air.
        connect(m_links.program, &UniversalComponents::stopped, this, [this](pad *p_source) {
            if (m_onAir == p_source)
                m_onAir = nullptr;
            refreshLights();
        });
        connect(m_links.program, &UniversalComponents::ended, this, [this](pad *p_source) {
            if (m_onAir == p_source)
                m_onAir = nullptr;
            m_ended.insert(p_source);
            refreshLights();
        });
    }
    if (m_links.boards)
        connect(m_links.boards->tabWidget(), &QTabWidget::currentChanged, this, &MidiControl::refreshLights);
}

QString MidiControl::peer() const
{
    return QStringLiteral("midi ") + m_settings.input;
}

void MidiControl::handle(const MidiMessage &p_message)
{
    if (p_message.kind == MidiMessage::Invalid || p_message.kind == MidiMessage::Other) {
        qDebug() << "MIDI: ignored a" << MidiMessage::kindWord(p_message.kind) << "message on channel"
                 << p_message.channel + 1;
        return;
    }
    // A message taken by learning must not run its mapped command as well.
    if (m_learn->offer(p_message))
        return;
    const QJsonObject command = m_mapping.commandFor(p_message, currentBoardIndex());
    if (command.isEmpty()) {
        qDebug().noquote() << "MIDI: nothing mapped to" << p_message.describe();
        return;
    }
    // The guarded pointer turns null when the RemoteApi is destroyed first.
    if (!m_commands)
        return;
    qDebug().noquote() << "MIDI:" << p_message.describe() << "->" << QJsonDocument(command).toJson(QJsonDocument::Compact);
    const int status = m_commands->execute(command, peer()).status;
    emit commandRun(command, status);
}

int MidiControl::currentBoardIndex() const
{
    if (!m_links.boards)
        return -1;
    const SoundBoard *current = m_links.boards->currentBoard();
    for (int i = 0; i < m_links.boards->boardCount(); ++i) {
        if (m_links.boards->boardAt(i) == current)
            return i;
    }
    return -1;
}

bool MidiControl::emergencyOnAir() const
{
    const Addon *addon = m_links.monitors ? m_links.monitors->addon() : nullptr;
    // The check for an existing emergency pad comes first; without it a null pad would equal an
    // empty m_onAir and report an emergency while nothing plays.
    return addon && addon->emergencyPad() && m_onAir == addon->emergencyPad();
}

// The order of the tests is the precedence: missing media outranks everything, then come on air,
// ended and cued. The cue is compared by file path, so two pads holding the same file can both
// show as Cued.
MidiFeedback::State MidiControl::stateOf(const pad *p_pad) const
{
    if (!p_pad || !p_pad->hasMedia())
        return MidiFeedback::Empty;
    if (m_onAir == p_pad)
        return MidiFeedback::OnAir;
    if (m_ended.contains(p_pad))
        return MidiFeedback::Ended;
    if (m_cue && m_cue->isCueing() && m_cue->cuedPath() == p_pad->filePath())
        return MidiFeedback::Cued;
    return MidiFeedback::Loaded;
}

// Picks the state for a single binding's light. A fire command without a row names no pad and
// stays Loaded; a missing board or column reads as 0 through toInt(). selectBoard borrows OnAir to
// mark the board shown.
MidiFeedback::State MidiControl::commandState(const QJsonObject &p_command) const
{
    const QString name = p_command.value("command").toString();
    if (name == QLatin1String("fire") && p_command.contains("row") && m_links.boards) {
        const SoundBoard *board = m_links.boards->boardAt(p_command.value("board").toInt());
        return stateOf(board ? board->padAt(p_command.value("row").toInt(), p_command.value("column").toInt()) : nullptr);
    }
    if (name == QLatin1String("emergency"))
        return emergencyOnAir() ? MidiFeedback::Emergency : MidiFeedback::Loaded;
    if (name == QLatin1String("selectBoard"))
        return p_command.value("board").toInt() == currentBoardIndex() ? MidiFeedback::OnAir : MidiFeedback::Loaded;
    return MidiFeedback::Loaded;
}

QList<QPair<MidiControl::Light, MidiFeedback::State>> MidiControl::wantedLights() const
{
    QList<QPair<Light, MidiFeedback::State>> lights;
    const MidiMapping::Grid &grid = m_mapping.grid;
    const SoundBoard *board = m_links.boards ? m_links.boards->currentBoard() : nullptr;
    for (int row = 0; grid.enabled && row < grid.rows; ++row) {
        for (int column = 0; column < grid.columns; ++column) {
            const int note = m_mapping.gridNote(row, column);
            // A cell with a negative note gets no light, while one without a pad is still listed,
            // as Empty.
            if (note >= 0)
                lights.append({{MidiMessage::NoteOn, grid.channel, note},
                               stateOf(board ? board->padAt(row, column) : nullptr)});
        }
    }
    // A single binding outranks the grid on the same key.
    for (const MidiMapping::Binding &binding : m_mapping.bindings)
        lights.append({{binding.kind, binding.channel, binding.number}, commandState(binding.command)});
    // refreshLights() puts these into a hash in list order, so the later entry for a key wins; the
    // bindings must stay behind the grid.
    return lights;
}

// Only what changed goes out, in the order the states changed.
void MidiControl::refreshLights()
{
    // While the output is closed m_sent stays untouched, so nothing is recorded as sent that was
    // not.
    if (!m_ports->isOutputOpen())
        return;
    QHash<int, int> wanted;
    QHash<int, Light> controls;
    for (const auto &[light, state] : wantedLights()) {
        const int key = lightKey(light.kind, light.channel, light.number);
        wanted.insert(key, MidiFeedback::velocity(m_settings.profile, state));
        controls.insert(key, light);
    }
    // Controls sent earlier but no longer wanted are turned off first. The 0 stays recorded, so
    // the next refresh does not send it again.
    for (auto it = m_sent.begin(); it != m_sent.end(); ++it) {
        if (!wanted.contains(it.key()) && it.value() != 0) {
            sendLight({MidiMessage::Kind((it.key() >> 16) & 0xff), (it.key() >> 8) & 0xff, it.key() & 0xff}, 0);
            it.value() = 0;
        }
    }
    for (auto it = wanted.cbegin(); it != wanted.cend(); ++it) {
        // The default of -1 makes a control not yet in m_sent differ from any velocity. A recorded
        // 5 that is wanted as 5 again sends nothing; wanted as 0 it sends one message.
        if (m_sent.value(it.key(), -1) == it.value())
            continue;
        sendLight(controls.value(it.key()), it.value());
        m_sent.insert(it.key(), it.value());
    }
}

void MidiControl::sendLight(const Light &p_light, int p_velocity)
{
    // 0xb0 is the control change status with the channel, counted from 0, in its low four bits:
    // channel 2 gives 0xb2. Any other kind goes out as a note-on.
    if (p_light.kind == MidiMessage::ControlChange)
        m_ports->send({static_cast<unsigned char>(0xb0 | p_light.channel), static_cast<unsigned char>(p_light.number),
                       static_cast<unsigned char>(p_velocity)});
    else
        m_ports->send(MidiMessage::noteOn(p_light.channel, p_light.number, p_velocity));
}
