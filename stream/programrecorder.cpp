/*
 * Runs the stream destinations and lets those with the same encoding share one encoder. Pictures
 * and sound come in through pushVideo() and pushSound() and go to every encoder in m_encodings;
 * each encoder feeds the muxers added to it as outputs. The sources are attached when the first
 * destination starts and detached when the last one stops. m_encodingsMutex guards the encoder
 * map, because the pushes may come from other threads than start and stop. A timer measures
 * bitrates and reports state changes while something runs.
 */
#include "stream/programrecorder.h"

#include "playout/programthread.h"
#include "stream/destinationmuxer.h"
#include "stream/programreadback.h"
#include "stream/programsoundfeed.h"

#include <QDebug>
#include <QTimer>

ProgramRecorder::ProgramRecorder(QObject *p_parent) : QObject(p_parent)
{
    qRegisterMetaType<StreamDestination>("StreamDestination");
    m_poll = new QTimer(this);
    m_poll->setInterval(250);
    connect(m_poll, &QTimer::timeout, this, &ProgramRecorder::poll);
}

ProgramRecorder::~ProgramRecorder()
{
    stopAll();
}

// Running destinations are not touched: start() gave each of them its own copy.
void ProgramRecorder::setDestinations(const QList<StreamDestination> &p_destinations)
{
    m_destinations = p_destinations;
}

// The pointer leads into m_destinations and is good only until the list is replaced. If an id
// occurs twice, the first entry wins.
const StreamDestination *ProgramRecorder::destination(const QString &p_id) const
{
    for (const StreamDestination &each : m_destinations)
        if (each.id == p_id)
            return &each;
    return nullptr;
}

// While destinations run, the sources are taken off the old program thread before they are put on
// the new one. The encoders and muxers keep running through the change.
void ProgramRecorder::setProgramThread(ProgramThread *p_program)
{
    const bool attached = anyRunning();
    if (attached)
        detachSources();
    m_program = p_program;
    if (attached)
        attachSources();
}

// Applies to encoders created afterwards; one that already runs keeps its settings. A denominator
// of zero or less becomes 1, and an empty preset leaves the present one in place.
void ProgramRecorder::setEncoding(const QSize &p_size, int p_rateNum, int p_rateDen, const QByteArray &p_x264Preset)
{
    m_encoding.size = p_size;
    m_encoding.rateNum = p_rateNum;
    m_encoding.rateDen = p_rateDen > 0 ? p_rateDen : 1;
    if (!p_x264Preset.isEmpty())
        m_encoding.x264Preset = p_x264Preset;
}

// Starting a destination that already runs counts as success and changes nothing.
bool ProgramRecorder::start(const QString &p_id, QString *p_error)
{
    if (isRunning(p_id))
        return true;
    const StreamDestination *found = destination(p_id);
    const QString problem = found ? found->problem() : tr("There is no destination %1.").arg(p_id);
    if (!problem.isEmpty()) {
        qWarning().noquote() << "STREAM: destination" << p_id << "not started:" << problem;
        if (p_error)
            *p_error = problem;
        return false;
    }
    Running running;
    running.destination = *found;
    running.status = std::make_shared<DestinationStatus>();
    running.muxer = std::make_shared<DestinationMuxer>(*found, running.status);
    // Must be read before the emplace below, after which the map is no longer empty.
    const bool first = m_running.empty();
    std::shared_ptr<ProgramEncoder> encoder = encoderFor(*found, &running.encoding);
    // The encoder holds the muxer as an output, so a strong pointer in the muxer's callback could
    // keep both alive for good. Once the encoder is gone, lock() gives null and the callback does
    // nothing.
    std::weak_ptr<ProgramEncoder> weakEncoder = encoder;
    running.muxer->setOpened([weakEncoder] {
        if (auto opened = weakEncoder.lock())
            opened->requestKeyFrame();
    });
    running.muxer->start();
    // The encoder may have been running for others already. If it had lost 12 pictures by now and
    // has lost 15 later, status() charges this destination with 3.
    running.droppedBefore = lostUpstream(running.encoding);
    encoder->addOutput(running.muxer);
    m_running.emplace(p_id, std::move(running));
    qDebug().noquote() << "STREAM: start" << found->name << found->describe();
    // The sources come last, so that the encoder is in the map before the first picture arrives.
    if (first) {
        attachSources();
        m_pollClock.start();
        m_poll->start();
    }
    emit runningChanged(p_id, true);
    emit statusChanged(p_id);
    return true;
}

// Finds or creates the encoder for a destination and counts one more user, which releaseEncoder()
// must take back. The key decides who shares: two H.264 destinations at 6000 kbps both get
// "h264-6000", while ProRes destinations share "prores" whatever their bitrate.
std::shared_ptr<ProgramEncoder> ProgramRecorder::encoderFor(const StreamDestination &p_destination, QString *p_key)
{
    ProgramEncoder::Settings settings = m_encoding;
    settings.profile = p_destination.usesProRes() ? ProgramEncoder::ProResPcm : ProgramEncoder::H264Aac;
    settings.videoBitrateKbps = p_destination.videoBitrateKbps;
    *p_key = settings.profile == ProgramEncoder::ProResPcm ? QStringLiteral("prores")
                                                          : QStringLiteral("h264-%1").arg(settings.videoBitrateKbps);
    std::lock_guard<std::mutex> lock(m_encodingsMutex);
    // A new key creates an empty entry here, which the next lines fill under the same lock, so a
    // push never meets an entry without an encoder.
    Encoding &encoding = m_encodings[*p_key];
    if (!encoding.encoder) {
        encoding.encoder = std::make_shared<ProgramEncoder>(settings);
        encoding.encoder->start();
        qDebug().noquote() << "STREAM: encoding" << *p_key << "started";
    }
    ++encoding.users;
    return encoding.encoder;
}

void ProgramRecorder::stop(const QString &p_id)
{
    auto found = m_running.find(p_id);
    if (found == m_running.end())
        return;
    Running running = std::move(found->second);
    m_running.erase(found);
    qDebug().noquote() << "STREAM: stop" << running.destination.name;
    if (m_running.empty()) {
        // Pictures and sound stop first, so that the encoders end on what they were given.
        detachSources();
        m_poll->stop();
    }
    // The encoder is released before the muxer stops: if this was its last user, the packets
    // flushed out of it still have to reach the muxer.
    releaseEncoder(running.encoding, running.muxer);
    running.muxer->stop();
    running.status->setState(DestinationStatus::Idle);
    // Without an entry the state counts as Idle, so poll() logs the first change after a restart.
    m_lastStates.remove(p_id);
    emit runningChanged(p_id, false);
    emit statusChanged(p_id);
}

void ProgramRecorder::releaseEncoder(const QString &p_key, const std::shared_ptr<DestinationMuxer> &p_muxer)
{
    // Keeps the encoder alive after its map entry is erased. It is stopped outside the lock, since
    // flushing takes time and pushVideo() and pushSound() would wait on the mutex meanwhile.
    std::shared_ptr<ProgramEncoder> last;
    {
        std::lock_guard<std::mutex> lock(m_encodingsMutex);
        auto found = m_encodings.find(p_key);
        if (found == m_encodings.end())
            return;
        // With two users, the first stop brings the count to 1 and only removes that muxer; the
        // second brings it to 0 and ends the encoder.
        if (--found->second.users > 0) {
            found->second.encoder->removeOutput(p_muxer);
            return;
        }
        last = found->second.encoder;
        m_encodings.erase(found);
    }
    // The last destination of an encoding gets what the encoder still holds.
    last->stop();
    qDebug().noquote() << "STREAM: encoding" << p_key << "stopped";
}

void ProgramRecorder::stopAll()
{
    while (!m_running.empty())
        stop(m_running.begin()->first);
}

// A source that is already there is left alone. Without a program thread only the sound can be
// attached.
void ProgramRecorder::attachSources()
{
    if (m_program && !m_readback) {
        m_readback = std::make_unique<ProgramReadback>(this);
        m_program->setFrameTap(m_readback.get());
    }
    if (m_tapSound && !m_soundFeed) {
        m_soundFeed = std::make_unique<ProgramSoundFeed>(this);
        // The feed is kept even if this fails, so attaching is not tried again until the sources
        // have been detached.
        if (!m_soundFeed->attach())
            qDebug() << "STREAM: no program sound bus: the sound track is silence";
    }
}

void ProgramRecorder::detachSources()
{
    // The program thread was given a bare pointer, so the tap is taken off before the read-back is
    // destroyed.
    if (m_readback) {
        if (m_program)
            m_program->setFrameTap(nullptr);
        m_readback.reset();
    }
    m_soundFeed.reset();
}

quint64 ProgramRecorder::readbackDropped() const
{
    return m_readback ? m_readback->droppedFrames() : 0;
}

// Takes m_encodingsMutex itself, which is not recursive: a caller must not hold it. An unknown key
// adds nothing for the encoder.
quint64 ProgramRecorder::lostUpstream(const QString &p_key) const
{
    std::lock_guard<std::mutex> lock(m_encodingsMutex);
    auto found = m_encodings.find(p_key);
    const quint64 encoder = found != m_encodings.end() ? found->second.encoder->droppedFrames() : 0;
    return encoder + readbackDropped();
}

DestinationStatus::Snapshot ProgramRecorder::status(const QString &p_id) const
{
    auto found = m_running.find(p_id);
    if (found == m_running.end())
        return DestinationStatus::Snapshot();
    DestinationStatus::Snapshot snapshot = found->second.status->snapshot();
    // Pictures lost before the encoder are lost for every destination it feeds.
    snapshot.droppedFrames += lostUpstream(found->second.encoding) - found->second.droppedBefore;
    snapshot.bitrateKbps = found->second.bitrateKbps;
    // Locked only now, after lostUpstream() has released the same mutex. An encoder error
    // overrides the muxer's own state, as no destination of that encoder can go on.
    std::lock_guard<std::mutex> lock(m_encodingsMutex);
    auto encoding = m_encodings.find(found->second.encoding);
    if (encoding != m_encodings.end() && !encoding->second.encoder->error().isEmpty()) {
        snapshot.state = DestinationStatus::Failed;
        snapshot.message = encoding->second.encoder->error();
    }
    return snapshot;
}

QString ProgramRecorder::currentFile(const QString &p_id) const
{
    auto found = m_running.find(p_id);
    return found == m_running.end() ? QString() : found->second.muxer->currentFile();
}

void ProgramRecorder::pushVideo(const RecorderVideoFrame &p_frame)
{
    std::lock_guard<std::mutex> lock(m_encodingsMutex);
    for (auto &each : m_encodings)
        each.second.encoder->pushVideo(p_frame);
}

// Each encoder takes over the block it is given, so the samples are copied once per encoder.
// p_frames counts samples per channel: 480 frames of stereo are 960 floats.
void ProgramRecorder::pushSound(const float *p_samples, int p_frames, int p_channels, int p_sampleRate,
                                qint64 p_timeNs)
{
    std::lock_guard<std::mutex> lock(m_encodingsMutex);
    for (auto &each : m_encodings) {
        RecorderSoundBlock block;
        block.samples.assign(p_samples, p_samples + size_t(p_frames) * p_channels);
        block.channels = p_channels;
        block.sampleRate = p_sampleRate;
        block.timeNs = p_timeNs;
        each.second.encoder->pushSound(std::move(block));
    }
}

void ProgramRecorder::poll()
{
    const qint64 elapsedMs = m_pollClock.restart();
    for (auto &each : m_running) {
        Running &running = each.second;
        const DestinationStatus::Snapshot now = running.status->snapshot();
        // Bits per millisecond are kilobits per second: 187500 bytes in 250 ms give 1500000 / 250
        // = 6000. If no time has passed, the last value stays and nothing is divided by zero.
        if (elapsedMs > 0)
            running.bitrateKbps = int((now.bytes - running.bytesBefore) * 8 / quint64(elapsedMs));
        running.bytesBefore = now.bytes;
        // Asks status() rather than using the muxer's snapshot, so that an encoder error shows up
        // as a change too.
        const DestinationStatus::State state = status(each.first).state;
        if (m_lastStates.value(each.first, DestinationStatus::Idle) != state) {
            m_lastStates.insert(each.first, state);
            qDebug().noquote() << "STREAM:" << running.destination.name << "is"
                               << DestinationStatus::stateName(state);
        }
        emit statusChanged(each.first);
    }
}
