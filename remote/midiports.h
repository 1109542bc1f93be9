#pragma once

#include "remote/midimessage.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <memory>
#include <vector>

class QThread;
class QTimer;

// One controller's input and output port through RtMidi, on ALSA or JACK.
// Ports are named, not numbered: the names are looked for again every poll,
// so a controller unplugged and plugged back is found again. Every call into
// RtMidi runs on a thread of its own: a sound server that is slow or stuck
// holds that thread, never the GUI thread, which only hears of the outcome.
// Messages come on RtMidi's thread; presses within the remote control's rate
// limits cross to this object's thread, the rest are dropped there, so a
// flood cannot fill the GUI thread's queue.
class MidiPorts : public QObject
{
    Q_OBJECT

public:
    enum class Api { Alsa, Jack };

    static constexpr int DefaultPollMs = 1000;
    // A listing that takes longer is given up as empty.
    static constexpr int ListDeadlineMs = 5000;
    // How long closing waits for the MIDI thread before leaving it behind.
    static constexpr int CloseDeadlineMs = 5000;

    explicit MidiPorts(QObject *p_parent = nullptr);
    ~MidiPorts() override;

    static QStringList inputNames(Api p_api);
    static QStringList outputNames(Api p_api);
    static QString apiWord(Api p_api);
    static Api apiFromWord(const QString &p_word);

    void setPollInterval(int p_ms);
    // Remembers the names and opens what is there now; an empty name: none.
    void open(Api p_api, const QString &p_input, const QString &p_output);
    void close();
    bool isInputOpen() const { return m_inputOpen; }
    bool isOutputOpen() const { return m_outputOpen; }
    QString inputName() const { return m_inputName; }
    QString outputName() const { return m_outputName; }
    void send(const std::vector<unsigned char> &p_bytes);

signals:
    void messageReceived(const MidiMessage &p_message);
    void connectionChanged();

private:
    struct Shared;
    struct Link;

    static void onInput(double p_delta, std::vector<unsigned char> *p_bytes, void *p_shared);
    void poll();
    void polled(int p_generation, bool p_inputOpen, bool p_outputOpen);
    void deliver(const MidiMessage &p_message, int p_dropped);

    QThread *m_thread;
    QObject *m_context;
    QTimer *m_poll;
    std::shared_ptr<Shared> m_shared;
    std::shared_ptr<Link> m_link;
    QString m_inputName;
    QString m_outputName;
    int m_generation = 0;
    bool m_polling = false;
    bool m_inputOpen = false;
    bool m_outputOpen = false;
};
