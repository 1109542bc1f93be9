#include "engineaudiooutput.h"

#include <QAudioSink>
#include <QDebug>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Blocks this far behind the device are from a stall and are skipped.
constexpr double LateTolerance = 0.010;
// Further than this from the device, the smoothed clock jumps to it.
constexpr double SnapDistance = 0.200;
// Share of the distance to the device made up at each reading: the device
// reports in steps of its transfers, so its time is averaged over about a second.
constexpr double PullFactor = 0.005;

} // namespace

EngineAudioOutput::EngineAudioOutput(const QAudioDevice &p_device, DecodedQueue<AudioBlock> *p_queue,
                                     QObject *p_parent)
    : QIODevice(p_parent), m_queue(p_queue)
{
    m_format = p_device.preferredFormat();
    m_format.setChannelCount(std::clamp(m_format.channelCount(), 1, 2));
    if (m_format.sampleRate() <= 0)
        m_format.setSampleRate(48000);
    if (m_format.sampleFormat() == QAudioFormat::Unknown)
        m_format.setSampleFormat(QAudioFormat::Float);
    m_ramp = GainRamp(1.0f, m_format.sampleRate());
    m_sink = new QAudioSink(p_device, m_format, this);
    // A short device buffer keeps the clock close to what is heard.
    m_sink->setBufferSize(m_format.bytesForDuration(100000));
    open(QIODevice::ReadOnly);
    qDebug() << "[ENGINE AUDIO] device" << p_device.description() << m_format.sampleRate() << "Hz"
             << m_format.channelCount() << "channels" << m_format.sampleFormat();
}

EngineAudioOutput::~EngineAudioOutput()
{
    m_sink->stop();
}

void EngineAudioOutput::setGain(float p_gain)
{
    m_gain = p_gain;
    if (!m_handedOut)
        m_ramp = GainRamp(p_gain, m_format.sampleRate());
}

QVector<AudioBlock> EngineAudioOutput::takePlayedBlocks()
{
    QVector<AudioBlock> played;
    played.swap(m_played);
    return played;
}

double EngineAudioOutput::seconds() const
{
    const double device = deviceSeconds();
    if (!m_running || !m_started)
        return m_smoothValid ? m_lastSeconds : device;
    const double smooth = m_smoothBase + m_smoothTimer.nsecsElapsed() / 1e9;
    const double error = device - smooth;
    if (!m_smoothValid || std::abs(error) > SnapDistance) {
        m_smoothBase = device;
        m_smoothTimer.start();
        m_smoothValid = true;
        m_lastSeconds = std::max(device, m_lastSeconds);
        return m_lastSeconds;
    }
    m_smoothBase += error * PullFactor;
    // Never backwards: a frame once due stays due.
    m_lastSeconds = std::max(m_lastSeconds, smooth + error * PullFactor);
    return m_lastSeconds;
}

double EngineAudioOutput::deviceSeconds() const
{
    if (!m_started)
        return m_writtenEnd;
    const qint64 buffered = std::max<qint64>(0, m_sink->bufferSize() - m_sink->bytesFree());
    return m_writtenEnd - m_format.durationForBytes(qint32(buffered)) / 1e6;
}

void EngineAudioOutput::setSeconds(double p_seconds)
{
    if (m_started) {
        m_sink->reset();
        m_started = false;
    }
    m_current = AudioBlock();
    m_currentOffset = 0;
    m_writtenEnd = p_seconds;
    m_lastSeconds = p_seconds;
    m_smoothValid = false;
    if (m_running) {
        m_running = false;
        setRunning(true);
    }
}

void EngineAudioOutput::setRunning(bool p_running)
{
    if (p_running == m_running)
        return;
    if (!p_running)
        m_lastSeconds = seconds();
    m_running = p_running;
    if (!m_running) {
        m_sink->suspend();
        return;
    }
    m_smoothValid = false;
    if (m_started) {
        m_sink->resume();
    } else {
        m_started = true;
        m_sink->start(this);
    }
}

qint64 EngineAudioOutput::bytesAvailable() const
{
    return m_running ? m_sink->bufferSize() + QIODevice::bytesAvailable() : 0;
}

bool EngineAudioOutput::nextBlock()
{
    AudioBlock block;
    while (m_queue->pop(&block)) {
        if (block.serial != m_serial || block.endTime() < m_writtenEnd - LateTolerance)
            continue;
        m_current = std::move(block);
        m_currentOffset = 0;
        m_played.append(m_current);
        return true;
    }
    return false;
}

qint64 EngineAudioOutput::readData(char *p_data, qint64 p_maxSize)
{
    const int channels = m_format.channelCount();
    const int frameBytes = m_format.bytesPerFrame();
    const int rate = m_format.sampleRate();
    const int wanted = int(p_maxSize / frameBytes);
    int done = 0;
    m_ramp.setTarget(m_gain.load());
    m_handedOut = true;
    while (done < wanted) {
        if (m_currentOffset >= m_current.frames && !nextBlock())
            break;
        // A block that starts later than what was written leaves silence before it.
        const int gap = int((m_current.time + double(m_currentOffset) / rate - m_writtenEnd) * rate);
        const int count = gap > 0 ? std::min(gap, wanted - done) : std::min(m_current.frames - m_currentOffset, wanted - done);
        char *out = p_data + qint64(done) * frameBytes;
        if (gap > 0) {
            std::memset(out, 0, size_t(count) * frameBytes);
            m_ramp.advance(count);
        } else {
            const float *samples = reinterpret_cast<const float *>(m_current.samples.constData());
            writeSamples(samples + qint64(m_currentOffset) * channels, count, out);
            m_currentOffset += count;
        }
        done += count;
        m_writtenEnd += double(count) / rate;
    }
    if (done < wanted) {
        // Nothing decoded yet: silence keeps the device, and so the clock, going.
        std::memset(p_data + qint64(done) * frameBytes, 0, size_t(wanted - done) * frameBytes);
        m_ramp.advance(wanted - done);
        m_writtenEnd += double(wanted - done) / rate;
        done = wanted;
    }
    return qint64(done) * frameBytes;
}

void EngineAudioOutput::writeSamples(const float *p_samples, int p_frames, char *p_out)
{
    // The block stays as decoded (the meters read it); the gain goes on a copy.
    const int channels = m_format.channelCount();
    const int count = p_frames * channels;
    m_scratch.assign(p_samples, p_samples + count);
    m_ramp.apply(m_scratch.data(), p_frames, channels);
    convertSamples(m_scratch.data(), count, p_out);
}

void EngineAudioOutput::convertSamples(const float *p_samples, int p_count, char *p_out) const
{
    switch (m_format.sampleFormat()) {
    case QAudioFormat::Float:
        std::memcpy(p_out, p_samples, size_t(p_count) * sizeof(float));
        break;
    case QAudioFormat::Int16:
        for (int i = 0; i < p_count; ++i)
            reinterpret_cast<qint16 *>(p_out)[i] = qint16(std::clamp(p_samples[i], -1.0f, 1.0f) * 32767.0f);
        break;
    case QAudioFormat::Int32:
        for (int i = 0; i < p_count; ++i)
            reinterpret_cast<qint32 *>(p_out)[i] = qint32(double(std::clamp(p_samples[i], -1.0f, 1.0f)) * 2147483647.0);
        break;
    case QAudioFormat::UInt8:
        for (int i = 0; i < p_count; ++i)
            reinterpret_cast<quint8 *>(p_out)[i] = quint8(std::clamp(p_samples[i], -1.0f, 1.0f) * 127.0f + 128.0f);
        break;
    default:
        std::memset(p_out, 0, size_t(p_count) * m_format.bytesPerSample());
        break;
    }
}
