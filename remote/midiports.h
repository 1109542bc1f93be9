#pragma once

#include "remote/midimessage.h"
#include "remote/remoteratelimiter.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class QTimer;
class RtMidiIn;
class RtMidiOut;

// One controller's input and output port through RtMidi, on ALSA or JACK.
// Ports are named, not numbered: the names are looked for again every poll,
// so a controller unplugged and plugged back is found again. Messages come
// on RtMidi's thread; presses within the remote control's rate limits cross
// to this object's thread, the rest are dropped there, so a flood cannot
// fill the GUI thread's queue.
class MidiPorts : public QObject
{
    Q_OBJECT

public:
    enum class Api { Alsa, Jack };

    static constexpr int DefaultPollMs = 1000;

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
    // What RtMidi's thread owns while the input is open.
    struct Inbox
    {
        MidiPorts *owner = nullptr;
        std::mutex mutex;
        RemoteRateLimiter limiter;
        std::atomic<int> dropped{0};
    };

    static void onInput(double p_delta, std::vector<unsigned char> *p_bytes, void *p_inbox);
    void poll();
    void openInput();
    void openOutput();
    void closeInput(const char *p_why);
    void closeOutput(const char *p_why);
    void deliver(const MidiMessage &p_message, int p_dropped);

    QTimer *m_poll;
    Api m_api = Api::Alsa;
    QString m_inputName;
    QString m_outputName;
    std::unique_ptr<RtMidiIn> m_in;
    std::unique_ptr<RtMidiOut> m_out;
    std::shared_ptr<Inbox> m_inbox;
    bool m_inputOpen = false;
    bool m_outputOpen = false;
};
