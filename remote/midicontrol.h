#pragma once

#include "remote/midifeedback.h"
#include "remote/midimapping.h"
#include "remote/midisettings.h"
#include "remote/remotelinks.h"

#include <QHash>
#include <QObject>
#include <QPointer>
#include <QSet>

class MidiLearn;
class MidiPorts;
class PadCue;
class RemoteApi;
class pad;

// The desk driven from a MIDI controller. A press runs its mapped command
// through the remote control (the click's path, its desk lock and its rate
// limits, as peer "midi <port>"); each mapped pad's state goes back to the
// controller as a note velocity, sent as the program announces each change.
class MidiControl : public QObject
{
    Q_OBJECT

public:
    // How often the states that change without a program signal (a pad
    // loaded or emptied) are looked at.
    static constexpr int SlowRefreshMs = 500;

    MidiControl(const RemoteLinks &p_links, RemoteApi *p_commands, QObject *p_parent = nullptr);
    ~MidiControl() override;

    void apply(const MidiSettings &p_settings);
    MidiSettings settings() const { return m_settings; }
    MidiMapping mapping() const { return m_mapping; }
    // Stored under the input's name.
    void setMapping(const MidiMapping &p_mapping);
    void setPadCue(PadCue *p_cue);

    MidiPorts *ports() const { return m_ports; }
    MidiLearn *learn() const { return m_learn; }
    // The state a mapped pad shows now.
    MidiFeedback::State stateOf(const pad *p_pad) const;
    // The board shown, counted as the remote counts boards; -1 for none.
    int currentBoardIndex() const;

signals:
    void commandRun(const QJsonObject &p_command, int p_status);

private:
    struct Light
    {
        MidiMessage::Kind kind;
        int channel;
        int number;
    };

    void handle(const MidiMessage &p_message);
    void watchProgram();
    void refreshLights();
    QList<QPair<Light, MidiFeedback::State>> wantedLights() const;
    MidiFeedback::State commandState(const QJsonObject &p_command) const;
    void sendLight(const Light &p_light, int p_velocity);
    bool emergencyOnAir() const;
    QString peer() const;

    RemoteLinks m_links;
    QPointer<RemoteApi> m_commands;
    MidiPorts *m_ports;
    MidiLearn *m_learn;
    QPointer<PadCue> m_cue;
    MidiSettings m_settings;
    MidiMapping m_mapping;
    QPointer<pad> m_onAir;
    QSet<const pad *> m_ended;
    // Velocity last sent per control ((kind << 16) | (channel << 8) | number).
    QHash<int, int> m_sent;
};
