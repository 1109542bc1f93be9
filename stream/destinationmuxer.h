#pragma once

#include "stream/boundedqueue.h"
#include "stream/destinationstatus.h"
#include "stream/encodedpacket.h"
#include "stream/streamdestination.h"

#include <QDateTime>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

struct AVFormatContext;

// Writes one destination's packets on a thread of its own. A network
// destination that fails or drops is opened again after a back-off that
// doubles up to half a minute; a file that cannot be written fails. Packets
// that do not fit the queue are dropped and counted, and the destination
// then waits for the next key picture; the encoder never waits for it.
class DestinationMuxer final : public EncodedPacketSink
{
public:
    static constexpr int QueuePackets = 600;
    static constexpr int FirstBackOffMs = 1000;
    static constexpr int LastBackOffMs = 30000;
    // What is queued at a stop gets this long to be written before the connection is cut.
    static constexpr int StopGraceMs = 2000;

    DestinationMuxer(const StreamDestination &p_destination, std::shared_ptr<DestinationStatus> p_status);
    ~DestinationMuxer() override;

    // Called on the muxing thread each time the destination opens.
    void setOpened(std::function<void()> p_opened) { m_opened = std::move(p_opened); }
    void start();
    // Writes what is queued and closes the file or connection.
    void stop();

    void pushPacket(const std::shared_ptr<const EncodedStreams> &p_streams, const AVPacket *p_packet,
                    bool p_video) override;

    // The file being written (file destinations), once open.
    QString currentFile() const;

private:
    void run();
    bool waitForStreams();
    bool connect();
    void writePackets();
    bool write(EncodedPacket &p_packet);
    void disconnect(bool p_writeTrailer);
    void backOff();
    static int interrupted(void *p_self);

    StreamDestination m_destination;
    std::shared_ptr<DestinationStatus> m_status;
    BoundedQueue<EncodedPacket> m_queue{QueuePackets};
    std::thread m_thread;
    std::atomic<bool> m_stopping{false};
    std::atomic<qint64> m_stoppedAtNs{0};
    std::atomic<bool> m_connected{false};
    std::atomic<bool> m_lostPackets{false};
    mutable std::mutex m_mutex;
    std::condition_variable m_wake;
    std::shared_ptr<const EncodedStreams> m_streams;
    QString m_currentFile;
    std::function<void()> m_opened;

    // Muxing thread only.
    AVFormatContext *m_format = nullptr;
    std::shared_ptr<const EncodedStreams> m_openStreams;
    bool m_waitingForKey = true;
    int m_backOffMs = FirstBackOffMs;
};
