/*
 * Mixes the registered sources into one device stream, on a time-critical thread of the bus's own.
 * The sink reads from Pull, which calls mix(): it pulls each source, sums them under ramped gains,
 * applies the master gain, hands the block to the taps, measures it if anything plays, and
 * converts it for the device. A timer on the same thread follows the played position and replaces
 * a failed sink. Callers' threads share sources, taps and gains under m_lock. Stream time counts
 * frames written, so it runs on across a change of device.
 */
#include "programsoundbus.h"

#include "base/threadrole.h"
#include "media/decodedframe.h"
#include "media/engineaudiooutput.h"
#include "media/programsoundsource.h"

#include <QAudioSink>
#include <QCoreApplication>
#include <QDebug>
#include <QIODevice>
#include <QMediaDevices>
#include <QMutexLocker>
#include <QThread>
#include <QTimer>

#include <algorithm>
#include <cmath>

namespace {

// A short device buffer keeps what is heard close to what was mixed.
constexpr qint64 BufferUs = 100000;
// How often the played position is read, and a failed device looked for.
constexpr int WatchMs = 5;
constexpr double LevelSeconds = 0.02;
constexpr double GainRampSeconds = 0.016;

QMutex programLock;
ProgramSoundBus *programBus = nullptr;

// The floor keeps the logarithm finite at silence: 0.00001 gives -100 dB, a full-scale 1.0 gives 0
// dB.
float toDb(double p_level)
{
    return float(20.0 * std::log10(std::max(0.00001, p_level)));
}

} // namespace

// What the sink pulls from: the mix, made on demand on the bus's thread.
class ProgramSoundBus::Pull : public QIODevice
{
public:
    explicit Pull(ProgramSoundBus *p_bus) : QIODevice(p_bus), m_bus(p_bus) {}
    bool isSequential() const override { return true; }
    // Never empty (silence when nothing plays), so the sink never drains.
    qint64 bytesAvailable() const override { return m_bus->m_format.bytesForDuration(BufferUs); }

protected:
    qint64 readData(char *p_data, qint64 p_maxSize) override { return m_bus->mix(p_data, p_maxSize); }
    qint64 writeData(const char *, qint64) override { return -1; }

private:
    ProgramSoundBus *m_bus;
};

ProgramSoundBus *ProgramSoundBus::program()
{
    QMutexLocker lock(&programLock);
    if (!programBus) {
        // Made under the lock, so other callers wait until the constructor has tried the device
        // and then get the same bus.
        programBus = new ProgramSoundBus;
        qAddPostRoutine(&ProgramSoundBus::shutDownProgram);
    }
    return programBus;
}

void ProgramSoundBus::shutDownProgram()
{
    QMutexLocker lock(&programLock);
    delete programBus;
    programBus = nullptr;
}

ProgramSoundBus::ProgramSoundBus()
{
    m_thread = new QThread;
    m_thread->setObjectName(QStringLiteral("programSound"));
    moveToThread(m_thread);
    m_thread->start(QThread::TimeCriticalPriority);
    // A QTimer must be started in the thread it lives in, so timer and sink are made there.
    // Waiting means format() and hasDevice() already hold their first answer when the constructor
    // returns.
    ThreadRole::postAndWait(this, [this] {
        m_watch = new QTimer(this);
        m_watch->setTimerType(Qt::PreciseTimer);
        m_watch->setInterval(WatchMs);
        connect(m_watch, &QTimer::timeout, this, &ProgramSoundBus::watchDevice);
        openDevice();
        m_watch->start();
    });
}

ProgramSoundBus::~ProgramSoundBus()
{
    ThreadRole::postAndWait(this, [this] {
        delete m_watch;
        m_watch = nullptr;
        // The sink goes before m_pull, which it reads from until stopped.
        if (m_sink)
            m_sink->stop();
        delete m_sink;
        m_sink = nullptr;
        delete m_pull;
        m_pull = nullptr;
        // An object can only be moved away by its own thread; without one, the rest of the
        // destruction may run on the caller's.
        moveToThread(nullptr);
    });
    m_thread->quit();
    m_thread->wait();
    delete m_thread;
}

QAudioFormat ProgramSoundBus::format() const
{
    QMutexLocker lock(&m_lock);
    return m_format;
}

// On the bus's thread. The format is taken from the first device and kept:
// the sources deliver at it for the whole run.
void ProgramSoundBus::openDevice()
{
    const QAudioDevice device = QMediaDevices::defaultAudioOutput();
    if (device.isNull()) {
        // m_sink stays null, so watchDevice() looks for a device again at its next tick.
        m_hasDevice = false;
        qDebug() << "PROGRAM SOUND: no audio device, the program is silent";
        return;
    }
    {
        QMutexLocker lock(&m_lock);
        if (!m_format.isValid()) {
            m_format = device.preferredFormat();
            m_format.setChannelCount(std::clamp(m_format.channelCount(), 1, 2));
            if (m_format.sampleRate() <= 0)
                m_format.setSampleRate(48000);
            if (m_format.sampleFormat() == QAudioFormat::Unknown)
                m_format.setSampleFormat(QAudioFormat::Float);
        }
    }
    m_sink = new QAudioSink(device, m_format, this);
    m_sink->setBufferSize(m_format.bytesForDuration(BufferUs));
    if (!m_pull) {
        m_pull = new Pull(this);
        // Unbuffered: the sink takes exactly what it plays next.
        m_pull->open(QIODevice::ReadOnly | QIODevice::Unbuffered);
    }
    m_sink->start(m_pull);
    m_hasDevice = m_sink->error() == QAudio::NoError;
    qDebug() << "PROGRAM SOUND: one stream on" << device.description() << m_format.sampleRate() << "Hz"
             << m_format.channelCount() << "channels" << m_format.sampleFormat() << "started =" << m_hasDevice.load();
}

void ProgramSoundBus::watchDevice()
{
    if (!m_sink) {
        // None at the start: one may have come since.
        if (!QMediaDevices::audioOutputs().isEmpty())
            openDevice();
        return;
    }
    // processedUSecs() counts from the start of this sink, so the base adds what earlier sinks
    // covered.
    m_playedUs = m_playedBaseUs + m_sink->processedUSecs();
    if (m_sink->state() != QAudio::StoppedState || m_sink->error() == QAudio::NoError)
        return;
    // What the device still held is lost: the stream goes on from what was written.
    const QAudio::Error error = m_sink->error();
    // With 10.0 s written and 9.9 s played, the position jumps to 10.0 s and the new sink counts
    // on from there. Otherwise the lost 0.1 s would stay in every later estimate of when a block
    // is heard.
    m_playedBaseUs = qint64(writtenSeconds() * 1e6);
    m_playedUs = m_playedBaseUs;
    m_sink->deleteLater();
    m_sink = nullptr;
    openDevice();
    const QString description = QMediaDevices::defaultAudioOutput().description();
    qWarning() << "PROGRAM SOUND: the device failed (" << error << "), the stream is opened anew on" << description;
    emit deviceReopened(description);
}

double ProgramSoundBus::playedSeconds() const
{
    return m_playedUs.load() / 1e6;
}

double ProgramSoundBus::writtenSeconds() const
{
    const int rate = m_format.sampleRate();
    return rate > 0 ? double(m_writtenFrames.load()) / rate : 0.0;
}

void ProgramSoundBus::addSource(ProgramSoundSource *p_source)
{
    QMutexLocker lock(&m_lock);
    m_sources.push_back({p_source, 1.0f, 1.0f});
}

void ProgramSoundBus::removeSource(ProgramSoundSource *p_source)
{
    // The mix holds the lock while it pulls: once here, no pull uses it.
    QMutexLocker lock(&m_lock);
    m_sources.erase(std::remove_if(m_sources.begin(), m_sources.end(),
                                   [p_source](const SourceEntry &p_entry) { return p_entry.source == p_source; }),
                    m_sources.end());
}

void ProgramSoundBus::setSourceGain(ProgramSoundSource *p_source, float p_gain)
{
    QMutexLocker lock(&m_lock);
    // Only the target is set here; mix() moves the applied gain towards it. Negative gains become
    // 0, and a source not registered is ignored.
    for (SourceEntry &each : m_sources)
        if (each.source == p_source)
            each.gain = std::max(0.0f, p_gain);
}

void ProgramSoundBus::setMasterGain(float p_gain)
{
    QMutexLocker lock(&m_lock);
    m_masterGain = std::max(0.0f, p_gain);
    qDebug() << "PROGRAM SOUND: program level" << m_masterGain;
}

float ProgramSoundBus::masterGain() const
{
    QMutexLocker lock(&m_lock);
    return m_masterGain;
}

int ProgramSoundBus::addTap(Tap p_tap)
{
    QMutexLocker lock(&m_lock);
    const int id = m_nextTap++;
    m_taps.emplace(id, std::move(p_tap));
    return id;
}

void ProgramSoundBus::removeTap(int p_id)
{
    QMutexLocker lock(&m_lock);
    m_taps.erase(p_id);
}

// On the bus's thread, pulled by the sink: every source into one block.
qint64 ProgramSoundBus::mix(char *p_data, qint64 p_maxSize)
{
    const int frameBytes = m_format.bytesPerFrame();
    const int channels = m_format.channelCount();
    const int rate = m_format.sampleRate();
    // Only whole frames are made: 4100 bytes of stereo float, at 8 bytes a frame, give 512 frames
    // and 4096 bytes returned.
    const int frames = frameBytes > 0 ? int(p_maxSize / frameBytes) : 0;
    if (frames <= 0)
        return 0;
    if (m_sink)
        m_playedUs = m_playedBaseUs + m_sink->processedUSecs();
    ProgramSoundTiming timing;
    timing.streamWritten = writtenSeconds();
    timing.streamPlayed = playedSeconds();
    // What is written but not yet played lies ahead of this block: 2.10 s written and 2.02 s
    // played put its first frame 80 ms from now. A played count ahead of the written one counts as
    // no delay.
    timing.heardAtNs = DecodedFrame::steadyNowNs()
                       + qint64(std::max(0.0, timing.streamWritten - timing.streamPlayed) * 1e9);
    timing.sampleRate = rate;
    timing.channels = channels;
    const int count = frames * channels;
    m_mix.assign(size_t(count), 0.0f);
    m_scratch.resize(size_t(count));
    // Held through the pulls and the taps. The mutex is not recursive, so neither may call a
    // method of the bus that locks it, such as format() or removeTap().
    QMutexLocker lock(&m_lock);
    // 768 frames at 48000 Hz; at least 1, as the steps divide by it.
    const int rampFrames = std::max(1, int(GainRampSeconds * rate));
    bool playing = false;
    for (SourceEntry &each : m_sources) {
        // The pull stands first in the condition, so every source is called even once one is known
        // to play.
        playing = each.source->pull(m_scratch.data(), frames, timing) || playing;
        const float step = (each.gain - each.applied) / float(rampFrames);
        for (int frame = 0; frame < frames; ++frame) {
            // The last step lands exactly on the target, so rounding cannot leave the gain
            // circling it. The applied gain outlives the block, so there is no jump where two
            // blocks meet.
            if (each.applied != each.gain)
                each.applied = std::abs(each.gain - each.applied) <= std::abs(step) ? each.gain : each.applied + step;
            for (int channel = 0; channel < channels; ++channel) {
                const int at = frame * channels + channel;
                m_mix[size_t(at)] += m_scratch[size_t(at)] * each.applied;
            }
        }
    }
    applyMasterGain(frames, channels, rampFrames);
    ProgramSoundBlock block;
    block.samples = m_mix.data();
    block.frames = frames;
    block.channels = channels;
    block.sampleRate = rate;
    block.streamFrame = m_writtenFrames.load();
    block.heardAtNs = timing.heardAtNs;
    // Taps get the float mix after the master gain. The samples lie in m_mix, which the next mix
    // overwrites, so a tap has to copy what it keeps.
    for (auto &tap : m_taps)
        tap.second(block);
    // Released before measure() emits, so a slot connected directly may call the bus's locking
    // methods.
    lock.unlock();
    // Nothing plays: no reading, as a deck that plays nothing reports none.
    if (playing)
        measure(m_mix.data(), frames);
    EngineAudioOutput::convertSamples(m_mix.data(), count, m_format, p_data);
    // Advanced last, so streamFrame above is the index of this block's first frame: the first two
    // blocks of 480 frames carry 0 and 480.
    m_writtenFrames += frames;
    return qint64(frames) * frameBytes;
}

// Under the lock, on the mix as the sources left it.
void ProgramSoundBus::applyMasterGain(int p_frames, int p_channels, int p_rampFrames)
{
    if (m_masterApplied == 1.0f && m_masterGain == 1.0f)
        return;
    const float step = (m_masterGain - m_masterApplied) / float(p_rampFrames);
    for (int frame = 0; frame < p_frames; ++frame) {
        if (m_masterApplied != m_masterGain)
            m_masterApplied = std::abs(m_masterGain - m_masterApplied) <= std::abs(step) ? m_masterGain
                                                                                         : m_masterApplied + step;
        for (int channel = 0; channel < p_channels; ++channel)
            m_mix[size_t(frame * p_channels + channel)] *= m_masterApplied;
    }
}

void ProgramSoundBus::measure(const float *p_mix, int p_frames)
{
    // The reading of the crossfader's meter: mono feeds both sides at its own level.
    const int channels = m_format.channelCount();
    for (int frame = 0; frame < p_frames; ++frame) {
        for (int side = 0; side < 2; ++side) {
            const float sample = p_mix[frame * channels + std::min(side, channels - 1)];
            const float magnitude = std::abs(sample);
            m_peak[side] = std::max(m_peak[side], magnitude);
            m_squares[side] += double(sample) * sample;
            m_clip[side] = m_clip[side] || magnitude >= 1.0f;
        }
    }
    m_measured += p_frames;
    // Checked once a block, so a reading ends with a block: at 48000 Hz, blocks of 700 frames give
    // one after 1400 frames, not 960.
    if (m_measured < int(LevelSeconds * m_format.sampleRate()))
        return;
    float db[2];
    for (int side = 0; side < 2; ++side)
        db[side] = toDb(std::max(std::sqrt(m_squares[side] / m_measured), double(m_peak[side])));
    emit levelsMeasured(db[0], db[1], m_clip[0], m_clip[1]);
    m_peak[0] = m_peak[1] = 0.0f;
    m_squares[0] = m_squares[1] = 0.0;
    m_clip[0] = m_clip[1] = false;
    m_measured = 0;
}
