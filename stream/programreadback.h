#pragma once

#include "gpu/types.h"
#include "playout/programframetap.h"
#include "stream/recorderframes.h"

#include <QSize>

#include <atomic>
#include <deque>
#include <vector>

// Reads the program back on the program thread without waiting for the GPU:
// each drawn picture is copied into a free staging texture, and the copies
// are mapped, oldest first, once the GPU has finished them, a refresh or two
// later. Pictures and unchanged refreshes reach the sink in program order.
// When every staging texture is still busy the picture is dropped and
// counted; the program never waits.
class ProgramReadback final : public ProgramFrameTap
{
public:
    static constexpr int StagingCount = 3;

    explicit ProgramReadback(RecorderVideoSink *p_sink);
    ~ProgramReadback() override;

    void attached(const gpu::DevicePtr &p_device, const gpu::DeviceContextPtr &p_context) override;
    void programRefreshed(const GpuVideoFrame &p_drawn, qint64 p_refreshNs, qint64 p_periodNs) override;
    void detached() override;

    // Any thread.
    quint64 droppedFrames() const { return m_dropped.load(); }
    quint64 readFrames() const { return m_read.load(); }

private:
    struct Staging
    {
        gpu::TexturePtr texture;
        QSize size;
        bool busy = false;
    };
    struct Pending
    {
        int staging = -1; // -1: the refresh kept the picture before it
        QSize size;
        qint64 timeNs = 0;
        qint64 periodNs = 0;
    };

    void deliverFinished();
    bool deliver(const Pending &p_pending);
    void stage(const GpuVideoFrame &p_drawn, qint64 p_refreshNs, qint64 p_periodNs);
    int freeStaging(const gpu::TexturePtr &p_source);

    RecorderVideoSink *m_sink;
    gpu::DevicePtr m_device;
    gpu::DeviceContextPtr m_context;
    Staging m_staging[StagingCount];
    std::deque<Pending> m_pending;
    std::atomic<quint64> m_dropped{0};
    std::atomic<quint64> m_read{0};
};
