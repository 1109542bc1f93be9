#include "engineaudiooutput.h"

#include "media/decodedframe.h"
#include "media/programsoundbus.h"

#include <QAudioSink>
#include <QDebug>
#include <QMutexLocker>

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

// Blocks this far behind the device are from a stall and are skipped.
constexpr double LateTolerance = 0.010;
// Sound further behind the clock than this is skipped up to it.
constexpr double SkipTolerance = 0.040;
// Played blocks kept to be played again after a pause: more than the device holds.
constexpr double RecentSeconds = 0.5;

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
    m_bufferBytes = m_format.bytesForDuration(100000);
    m_sink->setBufferSize(m_bufferBytes);
    // Unbuffered: the sink takes exactly what it plays next, so what was
    // written is what the device holds.
    open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    m_wall.start();
    qDebug() << "[ENGINE AUDIO] device" << p_device.description() << m_format.sampleRate() << "Hz"
             << m_format.channelCount() << "channels" << m_format.sampleFormat();
}

EngineAudioOutput::EngineAudioOutput(ProgramSoundBus *p_bus, DecodedQueue<AudioBlock> *p_queue, QObject *p_parent)
    : QIODevice(p_parent), m_bus(p_bus), m_queue(p_queue)
{
    m_format = p_bus->format();
    m_format.setSampleFormat(QAudioFormat::Float);
    m_ramp = GainRamp(1.0f, m_format.sampleRate());
    m_bufferBytes = m_format.bytesForDuration(100000);
    m_wall.start();
    m_bus->addSource(this);
    qDebug() << "[ENGINE AUDIO] on the program sound bus" << m_format.sampleRate() << "Hz"
             << m_format.channelCount() << "channels";
}

EngineAudioOutput::~EngineAudioOutput()
{
    if (m_bus)
        m_bus->removeSource(this);
    else
        m_sink->stop();
}

double EngineAudioOutput::processedSeconds() const
{
    return m_bus ? m_bus->playedSeconds() : m_sink->processedUSecs() / 1e6;
}

bool EngineAudioOutput::streamStopped() const
{
    return m_bus ? !m_bus->hasDevice() : m_sink->state() == QAudio::StoppedState;
}

void EngineAudioOutput::setQueue(DecodedQueue<AudioBlock> *p_queue)
{
    QMutexLocker lock(&m_lock);
    m_queue = p_queue;
    m_current = AudioBlock();
    m_currentOffset = 0;
    m_recent.clear();
    m_replay.clear();
    m_played.clear();
    m_serial = 0;
    // A new stream starts at its own gain, not ramped from the last one's.
    m_handedOut = false;
    m_ramp = GainRamp(m_gain.load(), m_format.sampleRate());
}

void EngineAudioOutput::setGain(float p_gain)
{
    QMutexLocker lock(&m_lock);
    m_fade.active = false;
    m_gain = p_gain;
    if (!m_handedOut)
        m_ramp = GainRamp(p_gain, m_format.sampleRate());
}

void EngineAudioOutput::fadeGain(float p_gain, qint64 p_startNs, qint64 p_durationNs)
{
    QMutexLocker lock(&m_lock);
    m_fade.active = true;
    m_fade.from = m_ramp.target();
    m_fade.to = p_gain;
    m_fade.startNs = p_startNs;
    m_fade.durationNs = std::max<qint64>(1, p_durationNs);
    m_gain = p_gain;
    if (!m_handedOut)
        m_ramp = GainRamp(m_fade.from, m_format.sampleRate());
}

QVector<AudioBlock> EngineAudioOutput::takePlayedBlocks()
{
    QMutexLocker lock(&m_lock);
    QVector<AudioBlock> played;
    played.swap(m_played);
    return played;
}

double EngineAudioOutput::wallSeconds() const
{
    return m_wall.nsecsElapsed() / 1e9;
}

double EngineAudioOutput::seconds() const
{
    QMutexLocker lock(&m_lock);
    const double clock = m_clock.read(wallSeconds(), devicePosition());
    publishClockState();
    return clock;
}

double EngineAudioOutput::devicePosition() const
{
    QMutexLocker lock(&m_lock);
    if (!m_started || streamStopped())
        return -1.0;
    // What the device has played of this stream, placed on the timeline by
    // the runs written to it (they only break where sound was skipped).
    const double played = processedSeconds();
    trimSegments(played);
    if (m_segments.empty())
        return m_writtenEnd;
    const Segment &segment = m_segments.front();
    if (segment.held)
        return segment.timelineEnd;
    return segment.timelineEnd - std::max(0.0, segment.streamEnd - played);
}

void EngineAudioOutput::trimSegments(double p_played) const
{
    while (m_segments.size() > 1 && m_segments.front().streamEnd <= p_played)
        m_segments.pop_front();
}

double EngineAudioOutput::queuedSeconds() const
{
    return m_started ? std::max(0.0, m_streamWritten - processedSeconds()) : 0.0;
}

// Read without the lock, which the sound server's thread holds while it
// mixes: what the clock last said, published under the lock.
bool EngineAudioOutput::isStalled() const
{
    return m_clockStalled.load();
}

bool EngineAudioOutput::isWaitingForDevice() const
{
    return m_clockWaiting.load();
}

void EngineAudioOutput::publishClockState() const
{
    m_clockStalled = m_clock.isStalled();
    m_clockWaiting = m_clock.isWaiting();
}

void EngineAudioOutput::setSeconds(double p_seconds)
{
    QMutexLocker lock(&m_lock);
    moveTimeline(p_seconds, false);
    m_clock.setPosition(p_seconds);
    if (m_running) {
        // The clock waits for the device to play out what it holds first.
        m_clock.stop();
        m_clock.start(wallSeconds(), queuedSeconds());
    }
    publishClockState();
}

void EngineAudioOutput::moveTimeline(double p_seconds, bool p_replay)
{
    // What the device still holds plays out; from then on the stream plays
    // the timeline from p_seconds, and until then it stands at p_seconds.
    m_replay.clear();
    if (p_replay) {
        for (AudioBlock &block : m_recent)
            if (block.endTime() > p_seconds)
                m_replay.push_back(std::move(block));
    }
    m_recent.clear();
    m_current = AudioBlock();
    m_currentOffset = 0;
    m_writtenEnd = p_seconds;
    m_segments.clear();
    if (m_streamWritten > 0.0)
        m_segments.push_back({m_streamWritten, p_seconds, true});
}

void EngineAudioOutput::prime()
{
    QMutexLocker lock(&m_lock);
    if (m_started)
        return;
    m_started = true;
    if (m_bus)
        return; // the bus's stream runs already
    qDebug() << "[ENGINE AUDIO] device started, silent until play";
    m_sink->start(this);
}

bool EngineAudioOutput::hasFailed() const
{
    // The bus reopens its own device.
    return !m_bus && m_started && m_sink->state() == QAudio::StoppedState;
}

void EngineAudioOutput::setRunning(bool p_running)
{
    QMutexLocker lock(&m_lock);
    if (p_running == m_running)
        return;
    if (!p_running) {
        // The pictures hold here; the sound ahead of them, already with the
        // device, plays out, and is played again when they go on.
        const double held = seconds();
        m_clock.stop();
        publishClockState();
        m_running = false;
        moveTimeline(held, true);
        qDebug() << "[ENGINE AUDIO] held at" << held << "with" << m_replay.size() << "blocks to play again";
        return;
    }
    prime();
    if (m_startDelay > 0.0 && m_replay.empty()) {
        // Silence up to the timeline's place, which the gap before a block writes.
        const double from = m_clock.read(wallSeconds(), -1.0) - m_startDelay;
        moveTimeline(from, false);
        m_clock.setPosition(from);
        qDebug() << "[ENGINE AUDIO] sound starts" << m_startDelay << "s after the pictures";
    }
    m_startDelay = 0.0;
    m_running = true;
    m_clock.start(wallSeconds(), queuedSeconds());
    publishClockState();
}

qint64 EngineAudioOutput::bytesAvailable() const
{
    // Asked from the sound server's thread too: no call into the sink here.
    // Never empty (silence when nothing plays), so the sink never drains.
    return m_bufferBytes;
}

bool EngineAudioOutput::takeBlock(AudioBlock *p_block)
{
    if (!m_replay.empty()) {
        *p_block = std::move(m_replay.front());
        m_replay.pop_front();
        return true;
    }
    return m_queue && m_queue->pop(p_block);
}

bool EngineAudioOutput::nextBlock()
{
    AudioBlock block;
    while (takeBlock(&block)) {
        if (block.serial != m_serial || block.endTime() < m_writtenEnd - LateTolerance)
            continue;
        m_current = std::move(block);
        // A block that overlaps what was written (sound skipped up to the clock) starts where that ends.
        const int overlap = int((m_writtenEnd - m_current.time) * m_current.sampleRate);
        m_currentOffset = overlap > int(LateTolerance * m_current.sampleRate) ? std::min(overlap, m_current.frames) : 0;
        m_played.append(m_current);
        m_recent.push_back(m_current);
        while (m_recent.size() > 1 && m_recent.back().endTime() - m_recent.front().endTime() > RecentSeconds)
            m_recent.pop_front();
        return true;
    }
    return false;
}

qint64 EngineAudioOutput::readData(char *p_data, qint64 p_maxSize)
{
    QMutexLocker lock(&m_lock);
    const int wanted = int(p_maxSize / m_format.bytesPerFrame());
    // What is written now is heard after what the device still holds.
    const qint64 heardAtNs = DecodedFrame::steadyNowNs() + qint64(queuedSeconds() * 1e9);
    return fill(p_data, wanted, heardAtNs);
}

bool EngineAudioOutput::pull(float *p_out, int p_frames, const ProgramSoundTiming &p_timing)
{
    QMutexLocker lock(&m_lock);
    // This source's stream is the bus's: it is written in step with it.
    m_streamWritten = p_timing.streamWritten;
    if (!m_started) {
        std::memset(p_out, 0, size_t(p_frames) * m_format.bytesPerFrame());
        return false;
    }
    const bool playing = m_running.load();
    fill(reinterpret_cast<char *>(p_out), p_frames, p_timing.heardAtNs);
    return playing;
}

qint64 EngineAudioOutput::fill(char *p_data, int p_wanted, qint64 p_heardAtNs)
{
    const int channels = m_format.channelCount();
    const int frameBytes = m_format.bytesPerFrame();
    const int rate = m_format.sampleRate();
    const int wanted = p_wanted;
    if (m_started && !m_running) {
        // Held, paused, cued or between streams: silence, and the timeline stands still.
        std::memset(p_data, 0, size_t(wanted) * frameBytes);
        m_streamWritten += double(wanted) / rate;
        recordRun(m_writtenEnd, true);
        return qint64(wanted) * frameBytes;
    }
    int done = 0;
    m_ramp.setTarget(m_gain.load());
    m_handedOut = true;
    catchUpWithTheClock();
    const double runStart = m_writtenEnd;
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
            writeSamples(samples + qint64(m_currentOffset) * channels, count, out,
                         p_heardAtNs + qint64(double(done) * 1e9 / rate));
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
    m_streamWritten += double(done) / rate;
    recordRun(runStart, false);
    trimSegments(processedSeconds());
    return qint64(done) * frameBytes;
}

void EngineAudioOutput::catchUpWithTheClock()
{
    // Sound written now is heard after what the device still holds. If it
    // would come later than the pictures (a device that started late or
    // stalled), the late part is skipped, so sound and pictures meet again.
    // While the clock waits for the device to start, what it holds plays first.
    if (!m_started || !m_running || m_clock.isWaiting())
        return;
    const double due = seconds() + queuedSeconds();
    if (m_writtenEnd >= due - SkipTolerance)
        return;
    qDebug() << "[ENGINE AUDIO] sound behind the pictures by" << due - m_writtenEnd << "s: skipped to" << due;
    m_writtenEnd = due;
    if (m_current.frames > 0) {
        const int offset = int((due - m_current.time) * m_current.sampleRate);
        m_currentOffset = std::clamp(offset, m_currentOffset, m_current.frames);
    }
}

void EngineAudioOutput::recordRun(double p_timelineStart, bool p_held)
{
    const bool joins = !m_segments.empty() && m_segments.back().held == p_held
                       && std::abs(m_segments.back().timelineEnd - p_timelineStart) < 1e-9;
    if (joins) {
        m_segments.back() = {m_streamWritten, m_writtenEnd, p_held};
        return;
    }
    m_segments.push_back({m_streamWritten, m_writtenEnd, p_held});
}

void EngineAudioOutput::writeSamples(const float *p_samples, int p_frames, char *p_out, qint64 p_heardAtNs)
{
    // The block stays as decoded (the meters read it); the gain goes on a copy.
    const int channels = m_format.channelCount();
    const int count = p_frames * channels;
    m_scratch.assign(p_samples, p_samples + count);
    if (m_fade.active)
        applyFade(m_scratch.data(), p_frames, p_heardAtNs);
    else
        m_ramp.apply(m_scratch.data(), p_frames, channels);
    convertSamples(m_scratch.data(), count, m_format, p_out);
}

void EngineAudioOutput::applyFade(float *p_samples, int p_frames, qint64 p_heardAtNs)
{
    const int channels = m_format.channelCount();
    const double rate = m_format.sampleRate();
    float gain = m_fade.from;
    for (int frame = 0; frame < p_frames; ++frame) {
        const double into = double(p_heardAtNs - m_fade.startNs) + frame * 1e9 / rate;
        const double progress = std::clamp(into / double(m_fade.durationNs), 0.0, 1.0);
        gain = float(m_fade.from + (m_fade.to - m_fade.from) * progress);
        for (int channel = 0; channel < channels; ++channel)
            p_samples[frame * channels + channel] *= gain;
    }
    // Once over, the ramp goes on from where the fade ended.
    if (double(p_heardAtNs - m_fade.startNs) + p_frames * 1e9 / rate >= double(m_fade.durationNs)) {
        m_fade.active = false;
        m_ramp = GainRamp(m_fade.to, m_format.sampleRate());
    }
}

void EngineAudioOutput::convertSamples(const float *p_samples, int p_count, const QAudioFormat &p_format,
                                       char *p_out)
{
    switch (p_format.sampleFormat()) {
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
        std::memset(p_out, 0, size_t(p_count) * p_format.bytesPerSample());
        break;
    }
}
