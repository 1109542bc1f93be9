#include "mediaengine.h"

#include "base/threadrole.h"
#include "media/engineaudiooutput.h"
#include "media/programsoundbus.h"
#include "media/audiolevelmeter.h"

#include <QAudioBuffer>
#include <QDebug>
#include <QLoggingCategory>

#include <cerrno>
#include <cmath>

#include <sys/resource.h>

// Each tick's clock step, for tracing a run: QT_LOGGING_RULES="otvp.engine.clock.debug=true".
Q_LOGGING_CATEGORY(clockLog, "otvp.engine.clock", QtWarningMsg)

namespace {

// How often the engine looks at its clock: well under a frame at 60 fps.
constexpr int TickMs = 4;

} // namespace

MediaEngine::MediaEngine(QObject *p_parent)
    : QObject(p_parent)
{
    qRegisterMetaType<DecodedFrame>();
    m_tick.setTimerType(Qt::PreciseTimer);
    m_tick.setInterval(TickMs);
    connect(&m_tick, &QTimer::timeout, this, &MediaEngine::tick);
}

MediaEngine::~MediaEngine()
{
    close();
    // Qt's sink runs the event loop while it goes: this engine must still be whole then.
    delete m_output;
    m_output = nullptr;
}

void MediaEngine::setAudioDevice(const QAudioDevice &p_device)
{
    m_device = p_device;
    // Started now, the device stream runs by the time the first file plays
    // (a new stream on an idle sound server can wait up to 2 s). An open
    // file keeps its device until the next open.
    if (!m_shared)
        prepareOutput();
}

void MediaEngine::setSoundBus(ProgramSoundBus *p_bus)
{
    m_bus = p_bus;
    if (!m_shared)
        prepareOutput();
}

void MediaEngine::prepareOutput()
{
    ProgramSoundBus *bus = m_bus && m_bus->hasDevice() ? m_bus : nullptr;
    // A device that went (or failed) is tried again with a new output.
    if (m_output
        && (m_outputBus != bus || (!bus && !(m_outputDevice == m_device)) || m_output->hasFailed())) {
        qDebug() << "ENGINE: audio device changed or failed, its output goes";
        delete m_output;
        m_output = nullptr;
    }
    if (m_output || (!bus && m_device.isNull()))
        return;
    // One output, and so one device stream (or one source of the bus), for
    // the engine's life: every file plays on the stream started here.
    m_output = bus ? new EngineAudioOutput(bus, nullptr, this) : new EngineAudioOutput(m_device, nullptr, this);
    m_outputDevice = m_device;
    m_outputBus = bus;
    m_output->setGain(m_volume);
    if (m_outputBus)
        m_outputBus->setSourceGain(m_output, m_cueGain);
    m_output->prime();
}

void MediaEngine::setClock(PlaybackClock *p_clock)
{
    m_externalClock = p_clock;
}

void MediaEngine::setLoop(bool p_loop)
{
    m_loop = p_loop;
    if (m_shared) {
        m_shared->loop = p_loop;
        m_shared->wake();
    }
    qDebug() << "ENGINE: loop" << p_loop;
    if (p_loop && m_endTime >= 0.0 && !m_passCut) {
        // The reader had reached the end and now goes back for the next pass:
        // no end until it says where that pass starts.
        m_endTime = -1.0;
        qDebug() << "ENGINE: the reader loops back from its end" << m_path;
    }
    if (!p_loop && !m_loopStarts.empty()) {
        // The reader is already in the next pass: the end is this pass's end.
        m_endTime = m_loopStarts.front();
        m_loopStarts.clear();
        m_passCut = true;
        qDebug() << "ENGINE: ends at the end of this pass," << m_endTime;
    }
}

void MediaEngine::setVolume(float p_gain)
{
    const float gain = qBound(0.0f, p_gain, 1.0f);
    // A fade sets it every few milliseconds: only its ends are worth a line.
    if ((gain == 0.0f || gain == 1.0f) && gain != m_volume)
        qDebug() << "ENGINE: volume" << gain << m_path;
    m_volume = gain;
    if (m_output)
        m_output->setGain(gain);
}

void MediaEngine::setCueGain(float p_gain)
{
    const float gain = qMax(0.0f, p_gain);
    if (gain != m_cueGain)
        qDebug() << "ENGINE: cue gain" << gain << m_path;
    m_cueGain = gain;
    if (m_output && m_outputBus)
        m_outputBus->setSourceGain(m_output, gain);
}

void MediaEngine::fadeVolume(float p_gain, qint64 p_startNs, int p_durationMs)
{
    const float gain = qBound(0.0f, p_gain, 1.0f);
    qDebug() << "ENGINE: volume fades to" << gain << "over" << p_durationMs << "ms" << m_path;
    m_volume = gain;
    if (m_output)
        m_output->fadeGain(gain, p_startNs, qint64(p_durationMs) * 1000000);
}

void MediaEngine::setPictureLead(double p_seconds)
{
    m_pictureLead = qMax(0.0, p_seconds);
    qDebug() << "ENGINE: pictures lead the sound on a device by" << m_pictureLead * 1000.0 << "ms";
}

double MediaEngine::pictureLeadAt(double p_now) const
{
    // Without sound on a device no one hears when a picture is late. A start
    // delays the sound by the lead instead (startClock); after a seek the lead
    // grows with the clock: while the clock waits for the device, the first
    // picture stays, and the next does not replace it unseen.
    if (clock() != m_output)
        return 0.0;
    if (m_leadFromStart)
        return m_pictureLead;
    return qBound(0.0, p_now - m_startTime, m_pictureLead);
}

void MediaEngine::setHandOutAhead(double p_seconds)
{
    m_handOutAhead = std::max(0.0, p_seconds);
    qDebug() << "ENGINE: pictures handed out" << m_handOutAhead * 1000.0 << "ms ahead";
}

void MediaEngine::setBackground(bool p_background)
{
    m_background = p_background;
    if (m_shared) {
        m_shared->background = p_background;
        m_shared->wake();
    }
    qDebug() << "ENGINE:" << (p_background ? "pre-rolls in the background" : "on air priority") << m_path;
}

bool MediaEngine::dropCue()
{
    if (!m_background || (m_state != State::Opening && m_state != State::Cued))
        return false;
    qDebug() << "ENGINE: pre-roll of" << m_path << "dropped for the program";
    close();
    emit cueDropped();
    return true;
}

int MediaEngine::readerNice() const
{
    const int tid = m_shared ? m_shared->threadId.load() : 0;
    if (tid == 0)
        return -100;
    errno = 0;
    const int nice = getpriority(PRIO_PROCESS, id_t(tid));
    return errno == 0 ? nice : -100;
}

PlaybackClock *MediaEngine::clock() const
{
    if (m_externalClock)
        return m_externalClock;
    if (m_output)
        return m_output;
    return const_cast<MonotonicClock *>(&m_monotonic);
}

void MediaEngine::setPlayRange(qint64 p_inMs, qint64 p_outMs)
{
    m_rangeIn = qMax<qint64>(0, p_inMs) / 1000.0;
    m_rangeOut = p_outMs > p_inMs ? p_outMs / 1000.0 : -1.0;
    if (p_inMs > 0 || p_outMs > 0)
        qDebug() << "ENGINE: plays from" << m_rangeIn << "to" << (m_rangeOut < 0.0 ? QStringLiteral("the end") : QString::number(m_rangeOut));
}

void MediaEngine::setFades(int p_inMs, int p_outMs)
{
    m_fadeIn = qMax(0, p_inMs) / 1000.0;
    m_fadeOut = qMax(0, p_outMs) / 1000.0;
    if (p_inMs > 0 || p_outMs > 0)
        qDebug() << "ENGINE: fades in over" << p_inMs << "ms, out over" << p_outMs << "ms";
}

void MediaEngine::setBlackAtEnd(bool p_black)
{
    if (p_black != m_blackAtEnd)
        qDebug() << "ENGINE: at the end" << (p_black ? "black" : "the last picture stays");
    m_blackAtEnd = p_black;
}

qint64 MediaEngine::durationMs() const
{
    return qint64(qMax(0.0, rangeEnd() - m_rangeIn) * 1000.0);
}

// The out point's picture is played whole: the range ends where it ends, as
// its sound does (see MediaReader::soundCut).
double MediaEngine::rangeEnd() const
{
    if (m_rangeOut < 0.0)
        return m_info.duration;
    double end = m_rangeOut;
    if (m_info.hasVideo && m_info.frameRate > 0.0)
        end = (std::floor(m_rangeOut * m_info.frameRate + 1e-6) + 1.0) / m_info.frameRate;
    return qMin(end, m_info.duration);
}

void MediaEngine::cue(const QString &p_path)
{
    open(p_path, false);
}

void MediaEngine::play(const QString &p_path)
{
    open(p_path, true);
}

void MediaEngine::open(const QString &p_path, bool p_playWhenReady)
{
    close();
    m_path = p_path;
    m_playWhenReady = p_playWhenReady;
    m_waitingForFirst = true;
    m_cueAnnounced = false;
    m_shared = MediaReader::createShared(VideoQueueFrames, AudioQueueSeconds);
    m_shared->loop = m_loop;
    m_shared->background = m_background;
    m_shared->inPoint = m_rangeIn;
    m_shared->outPoint = m_rangeOut;
    m_shared->fadeIn = m_fadeIn;
    m_shared->fadeOut = m_fadeOut;
    prepareOutput();
    if (m_output) {
        m_output->setQueue(&m_shared->audio);
        m_output->setGain(m_volume);
        m_shared->outputRate = m_output->format().sampleRate();
        m_shared->outputChannels = m_output->format().channelCount();
        m_shared->audio.setCapacity(long(AudioQueueSeconds * m_shared->outputRate));
    }
    clock()->setRunning(false);
    clock()->setSeconds(0.0);
    const int generation = ++m_generation;
    m_shared->setNotify([this, generation](const ReaderEvent &p_event) {
        ThreadRole::post(this, [this, generation, p_event] {
            if (generation == m_generation)
                onReaderEvent(p_event);
        });
    });
    qDebug() << "ENGINE: open" << p_path << (p_playWhenReady ? "to play" : "to cue")
             << (m_output ? "on the audio clock" : "on the monotonic clock");
    setState(State::Opening);
    MediaReader::start(p_path, m_shared);
    if (m_rangeIn > 0.0)
        seek(qRound64(m_rangeIn * 1000.0));
    m_tick.start();
}

void MediaEngine::close()
{
    m_tick.stop();
    if (m_shared) {
        // The reader may be blocked on the file: it is told and left to finish alone.
        m_shared->setNotify({});
        m_shared->abort = true;
        m_shared->wake();
        m_shared.reset();
        qDebug() << "ENGINE: closed" << m_path;
    }
    // Reader events already on their way belong to what was closed.
    ++m_generation;
    if (m_output) {
        // The device stream stays and plays silence until the next file.
        m_output->setRunning(false);
        m_output->setQueue(nullptr);
    }
    if (!m_externalClock)
        m_monotonic.setRunning(false);
    m_current = DecodedFrame();
    m_info = ReaderEvent();
    m_opened = false;
    m_loopStarts.clear();
    m_passStart = 0.0;
    m_startTime = 0.0;
    m_leadFromStart = false;
    m_endTime = -1.0;
    m_cutShort.clear();
    m_delivered = 0.0;
    m_passCut = false;
    m_serial = 0;
    m_dropped = 0;
    setState(State::Closed);
}

void MediaEngine::play()
{
    if (m_state == State::Cued || m_state == State::Paused) {
        startClock();
    } else if (m_state == State::Opening) {
        m_playWhenReady = true;
    } else if (m_state == State::Ended) {
        seek(0);
        m_playWhenReady = true;
    }
}

void MediaEngine::pause()
{
    m_playWhenReady = false;
    if (m_state != State::Playing)
        return;
    clock()->setRunning(false);
    qDebug() << "ENGINE: pause at" << clock()->seconds();
    setState(State::Paused);
}

void MediaEngine::seek(qint64 p_positionMs)
{
    if (!m_shared)
        return;
    const double target = qMax(m_rangeIn, qMax<qint64>(0, p_positionMs) / 1000.0);
    m_serial = m_shared->requestSeek(target);
    if (m_output)
        m_output->setSerial(m_serial);
    clock()->setSeconds(target);
    m_startTime = target;
    m_leadFromStart = false;
    m_passStart = m_rangeIn;
    m_endTime = -1.0;
    m_cutShort.clear();
    m_delivered = target;
    m_passCut = false;
    m_loopStarts.clear();
    m_waitingForFirst = true;
    if (m_state == State::Ended)
        setState(State::Paused);
    qDebug() << "ENGINE: seek to" << target << "serial" << m_serial;
}

double MediaEngine::audioDevicePosition() const
{
    return m_output ? m_output->devicePosition() : -1.0;
}

bool MediaEngine::audioDeviceStalled() const
{
    return m_output && m_output->isStalled();
}

bool MediaEngine::audioDeviceWaiting() const
{
    return m_output && clock() == m_output && m_output->isWaitingForDevice();
}

qint64 MediaEngine::positionMs() const
{
    if (m_state == State::Closed || m_state == State::Opening || m_state == State::Failed)
        return 0;
    if (m_state == State::Ended)
        return qRound64((m_endTime - m_passStart) * 1000.0);
    double seconds = clock()->seconds();
    if (m_state == State::Playing && m_endTime < 0.0)
        seconds = qMin(seconds, deliveredUntil() + PositionLeadMs / 1000.0);
    return qRound64(qMax(0.0, seconds - m_passStart) * 1000.0);
}

qint64 MediaEngine::behindMs() const
{
    if (!m_shared || m_state != State::Playing || m_endTime >= 0.0)
        return 0;
    if ((m_info.hasVideo && !m_shared->video.hasRoom()) || (m_info.hasAudio && !m_shared->audio.hasRoom()))
        return 0;
    return qMax<qint64>(0, qRound64((clock()->seconds() - deliveredUntil()) * 1000.0));
}

void MediaEngine::noteDelivered(double p_end, int p_serial)
{
    if (p_serial == m_serial)
        m_delivered = qMax(m_delivered, p_end);
}

// What waits in the queues was delivered too: this thread may just not have
// taken it yet.
double MediaEngine::deliveredUntil() const
{
    double until = m_delivered;
    DecodedFrame frame;
    if (m_shared->video.peek(&frame) && frame.serial() == m_serial)
        until = qMax(until, frame.endTime());
    AudioBlock block;
    if (m_shared->audio.peek(&block) && block.serial == m_serial)
        until = qMax(until, block.endTime());
    return until;
}

void MediaEngine::setState(State p_state)
{
    if (m_state == p_state)
        return;
    m_state = p_state;
    emit stateChanged(p_state);
}

void MediaEngine::onReaderEvent(const ReaderEvent &p_event)
{
    switch (p_event.kind) {
    case ReaderEvent::Opened:
        m_info = p_event;
        m_opened = true;
        emit opened();
        break;
    case ReaderEvent::Failed:
        m_tick.stop();
        setState(State::Failed);
        emit errorOccurred(p_event.error);
        break;
    case ReaderEvent::Ended:
        if (p_event.serial == m_serial && !m_passCut) {
            m_endTime = p_event.time;
            m_cutShort = p_event.cutShort;
        }
        break;
    case ReaderEvent::Looped:
        if (p_event.serial == m_serial && !m_passCut) {
            m_loopStarts.push_back(p_event.time);
            m_endTime = -1.0;
        }
        break;
    }
}

void MediaEngine::tick()
{
    if (!m_shared)
        return;
    if (m_waitingForFirst) {
        if (!firstFrameReady())
            return;
        showFirstFrame();
    }
    if (m_state != State::Playing)
        return;
    const double now = clock()->seconds();
    if (clockLog().isDebugEnabled())
        traceClock(now);
    const double seen = now + pictureLeadAt(now);
    presentDueFrame(seen);
    meterDueAudio(now);
    checkLoopAndEnd(now, seen);
}

void MediaEngine::traceClock(double p_now)
{
    if (!m_traceWall.isValid())
        m_traceWall.start();
    const double wall = m_traceWall.nsecsElapsed() / 1e9;
    qCDebug(clockLog).nospace() << "[ENGINE CLOCK] wall " << wall << " clock " << p_now << " step "
                                << (p_now - m_tracedClock) * 1000.0 << " ms over " << (wall - m_tracedWall) * 1000.0
                                << " ms device " << audioDevicePosition() << (audioDeviceStalled() ? " stalled" : "");
    m_tracedClock = p_now;
    m_tracedWall = wall;
}

bool MediaEngine::firstFrameReady()
{
    // Frames of a request before the last seek are dropped here.
    DecodedFrame frame;
    while (m_shared->video.peek(&frame) && frame.serial() != m_serial)
        m_shared->video.pop(&frame);
    AudioBlock block;
    while (m_shared->audio.peek(&block) && block.serial != m_serial)
        m_shared->audio.pop(&block);
    if (!m_opened)
        return false;
    const bool ended = m_endTime >= 0.0;
    const bool videoReady = !m_info.hasVideo || !m_shared->video.isEmpty() || ended;
    const bool audioReady = !m_info.hasAudio || !m_shared->audio.isEmpty() || ended;
    return videoReady && audioReady;
}

void MediaEngine::showFirstFrame()
{
    m_waitingForFirst = false;
    DecodedFrame frame;
    if (m_shared->video.pop(&frame)) {
        m_current = frame;
        noteDelivered(frame.endTime(), frame.serial());
        emit frameReady(frame);
        emit positionChanged(qint64((frame.mediaTime() - m_rangeIn) * 1000.0));
    }
    qDebug() << "ENGINE: first frame of" << m_path << "at" << frame.time() << frame.pixelFormatName();
    if (m_state == State::Opening) {
        setState(State::Cued);
        if (!m_cueAnnounced) {
            m_cueAnnounced = true;
            emit cued();
        }
    }
    if (m_playWhenReady && m_state != State::Playing)
        startClock();
}

void MediaEngine::startClock()
{
    m_playWhenReady = false;
    // The sound starts one lead later (unless a pause left sound to play
    // again), so the pictures have their lead at once.
    if (m_output && clock() == m_output && m_pictureLead > 0.0) {
        m_output->delayNextStart(m_pictureLead);
        m_leadFromStart = true;
    }
    clock()->setRunning(true);
    qDebug() << "ENGINE: play" << m_path << "from" << clock()->seconds();
    setState(State::Playing);
}

void MediaEngine::presentDueFrame(double p_seen)
{
    const qint64 nowNs = DecodedFrame::steadyNowNs();
    DecodedFrame next;
    // A frame at or after the end of a cut pass belongs to the next pass, which is not played.
    const auto nextBefore = [&](double p_until) {
        return m_shared->video.peek(&next) && next.time() <= p_until
            && !(m_passCut && next.time() >= m_endTime - 1e-6);
    };
    // Of the frames already due only the newest goes.
    DecodedFrame due;
    int late = 0;
    while (nextBefore(p_seen)) {
        m_shared->video.pop(&next);
        if (next.serial() == m_serial) {
            due = next;
            ++late;
        }
    }
    if (late > 1) {
        m_dropped += late - 1;
        qDebug() << "ENGINE: late, skipped" << late - 1 << "frames before" << due.time();
    }
    if (due.isValid())
        handOut(due, p_seen, nowNs);
    // Those ahead all go. A clock of someone else's need not keep to the
    // wall, so its pictures leave when due and have no due time; one that
    // waits for the device does not run yet, so none is due ahead.
    const double ahead = m_externalClock || audioDeviceWaiting() ? 0.0 : m_handOutAhead;
    while (nextBefore(p_seen + ahead)) {
        m_shared->video.pop(&next);
        if (next.serial() == m_serial)
            handOut(next, p_seen, nowNs);
    }
}

void MediaEngine::handOut(DecodedFrame p_frame, double p_seen, qint64 p_nowNs)
{
    if (!m_externalClock)
        p_frame.setDueNs(p_nowNs + qint64((p_frame.time() - p_seen) * 1e9));
    m_current = p_frame;
    noteDelivered(p_frame.endTime(), p_frame.serial());
    emit frameReady(p_frame);
    emit positionChanged(qint64((p_frame.mediaTime() - m_rangeIn) * 1000.0));
}

void MediaEngine::meterDueAudio(double p_now)
{
    if (m_output) {
        for (const AudioBlock &block : m_output->takePlayedBlocks()) {
            noteDelivered(block.endTime(), block.serial);
            meter(block);
        }
        return;
    }
    AudioBlock block;
    while (m_shared->audio.peek(&block) && block.time <= p_now) {
        m_shared->audio.pop(&block);
        noteDelivered(block.endTime(), block.serial);
        if (block.serial == m_serial)
            meter(block);
    }
}

void MediaEngine::meter(const AudioBlock &p_block)
{
    QAudioFormat format;
    format.setSampleFormat(QAudioFormat::Float);
    format.setSampleRate(p_block.sampleRate);
    format.setChannelCount(p_block.channels);
    const QAudioBuffer buffer(p_block.samples, format);
    emit audioMeasured(buffer);
    if (m_output && m_output->isOnBus())
        return;
    AudioLevelMeter::Reading reading;
    if (AudioLevelMeter::measure(buffer, &reading))
        emit levelsChanged(reading.leftDb, reading.rightDb, reading.leftClip, reading.rightClip);
}

void MediaEngine::checkLoopAndEnd(double p_now, double p_seen)
{
    while (!m_loopStarts.empty() && p_now >= m_loopStarts.front()) {
        m_passStart = m_loopStarts.front();
        m_loopStarts.pop_front();
        qDebug() << "ENGINE: loop of" << m_path << "at" << m_passStart;
        emit looped();
    }
    // The end is when the last picture's display time is over on the screen;
    // what the device still holds of the sound plays out.
    if (m_endTime < 0.0 || p_seen < m_endTime || (!m_passCut && !m_shared->video.isEmpty()))
        return;
    clock()->setRunning(false);
    qDebug() << "ENGINE: end of media" << m_path << "at" << m_endTime << "clock" << p_now;
    if (m_blackAtEnd && m_current.isValid()) {
        // The last picture again, black: the deck stays where it is, dark.
        DecodedFrame black = m_current;
        black.setBrightness(0.0f);
        qDebug() << "ENGINE: black at the end of" << m_path;
        handOut(black, p_seen, DecodedFrame::steadyNowNs());
    }
    setState(State::Ended);
    if (!m_cutShort.isEmpty()) {
        qDebug() << "ENGINE: ended early" << m_path << m_cutShort;
        emit endedEarly(m_cutShort);
    }
    emit endOfMedia();
}
