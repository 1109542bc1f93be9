/*
 * Plays one source at a time on a MediaEngine and presents it through the states and statuses of
 * Qt's media player. setSource() starts the cue, the engine answers through onCued() or
 * onFailed(), and a play() asked for in between is remembered until then. m_status decides what
 * play() may do, and changes go out through setState(), setStatus() and reportPosition(), which
 * keep quiet about repeats. The watchdog is set whenever media should flow and released on pause,
 * stop, end, failure or a change of source.
 */
#include "playout/enginedeckplayer.h"

#include "media/mediaengine.h"
#include "media/programsoundbus.h"
#include "playout/deckwatchdog.h"
#include "playout/playrange.h"

#include <QCoreApplication>
#include <QDebug>
#include <QMediaDevices>

EngineDeckPlayer::EngineDeckPlayer(const QString &p_name, bool p_audioDevice, QObject *p_parent)
    : DeckPlayer(p_parent), m_name(p_name), m_engine(new MediaEngine(this)),
      m_watchdog(new DeckWatchdog(p_name, m_engine, this))
{
    attachAudio(p_audioDevice);
    setPictureLead(DefaultPictureLeadMs);
    m_engine->setHandOutAhead(DefaultHandOutAheadMs / 1000.0);
    m_positionTimer.setInterval(PositionIntervalMs);
    m_positionTimer.setTimerType(Qt::PreciseTimer);
    connect(&m_positionTimer, &QTimer::timeout, this, &EngineDeckPlayer::reportPlayingPosition);
    // Signals that change the deck's own state go through a handler; pictures, loops and levels
    // are passed straight on.
    connect(m_engine, &MediaEngine::cued, this, &EngineDeckPlayer::onCued);
    connect(m_engine, &MediaEngine::endOfMedia, this, &EngineDeckPlayer::onEnded);
    connect(m_engine, &MediaEngine::errorOccurred, this, &EngineDeckPlayer::onFailed);
    connect(m_engine, &MediaEngine::frameReady, this, &EngineDeckPlayer::frameReady);
    connect(m_engine, &MediaEngine::looped, this, &EngineDeckPlayer::looped);
    connect(m_engine, &MediaEngine::levelsChanged, this, &EngineDeckPlayer::levelsChanged);
    connect(m_watchdog, &DeckWatchdog::stallChanged, this, &DeckPlayer::stallChanged);
    connect(m_watchdog, &DeckWatchdog::endedEarly, this, &DeckPlayer::endedEarly);
    qDebug().noquote() << QStringLiteral("ENGINEDECK %1: on the FFmpeg engine").arg(m_name);
}

EngineDeckPlayer::~EngineDeckPlayer()
{
    // Nothing the engine says while it closes reaches the receivers.
    disconnect(m_engine, nullptr, this, nullptr);
    m_engine->close();
    // Its sound sink runs the event loop as it goes: this deck must still be whole then.
    delete m_engine;
    m_engine = nullptr;
}

void EngineDeckPlayer::cue(const QString &p_path)
{
    setSource(QUrl::fromLocalFile(p_path));
}

void EngineDeckPlayer::setSource(const QUrl &p_source)
{
    // The old media goes first: this closes the engine and drops a waiting play(), which would
    // otherwise start the new source.
    forgetMedia();
    m_source = p_source;
    setState(QMediaPlayer::StoppedState);
    if (p_source.isEmpty()) {
        setStatus(QMediaPlayer::NoMedia);
        return;
    }
    qDebug().noquote() << QStringLiteral("ENGINEDECK %1: cue").arg(m_name) << p_source.toLocalFile();
    // Must come before the cue, since onCued() ignores the engine unless the status is
    // LoadingMedia.
    setStatus(QMediaPlayer::LoadingMedia);
    // Range, fades and the black ending are handed over ahead of the cue, so the engine has them
    // when it opens the file.
    const PlayRange range = PlayRange::fromUrl(p_source);
    m_engine->setPlayRange(range.inMs, range.outMs);
    m_engine->setFades(range.fadeInMs, range.fadeOutMs);
    m_engine->setBlackAtEnd(range.blackAtEnd);
    m_engine->cue(p_source.toLocalFile());
}

void EngineDeckPlayer::play()
{
    switch (m_status) {
    case QMediaPlayer::LoadingMedia:
        qDebug().noquote() << QStringLiteral("ENGINEDECK %1: play once loaded").arg(m_name);
        // onCued() carries this out. The watchdog counts from here, so the time an unfinished open
        // still takes after play() is what can become a stall.
        m_playWhenLoaded = true;
        m_watchdog->watch(true);
        break;
    case QMediaPlayer::LoadedMedia:
    case QMediaPlayer::BufferedMedia:
    case QMediaPlayer::EndOfMedia:
        // Such a source is loaded all the same: onFailed() reports a file without streams as
        // LoadedMedia.
        if (!m_hasAudio && !m_hasVideo)
            qDebug().noquote() << QStringLiteral("ENGINEDECK %1: nothing to play in the source").arg(m_name);
        else if (m_state != QMediaPlayer::PlayingState)
            startPlaying();
        break;
    default:
        qDebug().noquote() << QStringLiteral("ENGINEDECK %1: nothing to play, status").arg(m_name) << m_status;
        break;
    }
}

void EngineDeckPlayer::startPlaying()
{
    m_playWhenLoaded = false;
    m_engine->play();
    // No real position equals -1, so the next report goes out even if the position has not moved.
    m_lastPosition = -1;
    m_positionTimer.start();
    // Ends the watchdog's opening phase, if there was one; from here it judges by the engine's
    // clock.
    m_watchdog->watch(false);
    qDebug().noquote() << QStringLiteral("ENGINEDECK %1: play").arg(m_name);
    setState(QMediaPlayer::PlayingState);
    setStatus(QMediaPlayer::BufferedMedia);
}

// Back to the first picture, ready to play again, as Qt's player leaves a stopped source.
void EngineDeckPlayer::pause()
{
    // A play() still waiting for the load is taken back even where the return below leaves
    // everything else alone.
    m_playWhenLoaded = false;
    m_watchdog->release("paused");
    if (m_source.isEmpty() || m_status == QMediaPlayer::InvalidMedia || m_state == QMediaPlayer::PausedState)
        return;
    // The engine shows its present (or, while loading, its first) picture and waits.
    m_positionTimer.stop();
    m_engine->pause();
    qDebug().noquote() << QStringLiteral("ENGINEDECK %1: pause").arg(m_name);
    setState(QMediaPlayer::PausedState);
}

void EngineDeckPlayer::stop()
{
    m_playWhenLoaded = false;
    m_watchdog->release("stopped");
    // A deck that ran to its end is in StoppedState too, but still has to be wound back, hence the
    // exception. Otherwise a stopped deck only loses its waiting play().
    if (m_state == QMediaPlayer::StoppedState && m_status != QMediaPlayer::EndOfMedia)
        return;
    m_positionTimer.stop();
    // The engine is paused and wound back, not closed, so LoadedMedia holds and play() can start
    // without another cue.
    m_engine->pause();
    m_engine->seek(0);
    qDebug().noquote() << QStringLiteral("ENGINEDECK %1: stop").arg(m_name);
    setState(QMediaPlayer::StoppedState);
    setStatus(QMediaPlayer::LoadedMedia);
    reportPosition(0);
}

// A loop: the source stays open, so the next pass starts as soon as its
// first picture is decoded again, with no reopen.
void EngineDeckPlayer::restart()
{
    if (m_source.isEmpty() || m_status == QMediaPlayer::InvalidMedia || m_status == QMediaPlayer::LoadingMedia)
        return;
    qDebug().noquote() << QStringLiteral("ENGINEDECK %1: restart").arg(m_name);
    // The watchdog is not released on the way, so a stall can last across the restart. On a deck
    // that is already playing, startPlaying() emits neither a state nor a status.
    m_engine->seek(0);
    reportPosition(0);
    startPlaying();
    // The desk drops what was reported before a restart: it hears the stall as it stands.
    emit stallChanged(m_watchdog->isStalled());
}

void EngineDeckPlayer::unload()
{
    qDebug().noquote() << QStringLiteral("ENGINEDECK %1: unload").arg(m_name);
    // Released first so that the log names this reason; the releases in stop() and forgetMedia()
    // then find no stall to end.
    m_watchdog->release("taken off");
    stop();
    setSource(QUrl());
}

void EngineDeckPlayer::setVolume(float p_volume)
{
    m_volume = p_volume;
    m_engine->setVolume(p_volume);
}

void EngineDeckPlayer::setCueGain(float p_gain)
{
    m_engine->setCueGain(p_gain);
}

void EngineDeckPlayer::fadeVolume(float p_volume, qint64 p_startNs, int p_durationMs)
{
    // Holds the volume the fade ends at from the start, while the engine is still on its way
    // there.
    m_volume = p_volume;
    m_engine->fadeVolume(p_volume, p_startNs, p_durationMs);
}

// The decks' sound goes to the program sound bus, which mixes it into the
// program's one device stream; a deck never opens a stream of its own.
void EngineDeckPlayer::attachAudio(bool p_deviceAvailable)
{
    // Both the wish and what the engine really has must agree; if the engine lost or never got its
    // device, the setup is done again.
    if (p_deviceAvailable == m_audioAttached && m_engine->hasAudioDevice() == p_deviceAvailable)
        return;
    m_audioAttached = p_deviceAvailable;
    m_engine->setSoundBus(p_deviceAvailable ? ProgramSoundBus::program() : nullptr);
    m_engine->setAudioDevice(QAudioDevice());
    qDebug().noquote() << QStringLiteral("ENGINEDECK %1: audio device attached =").arg(m_name) << p_deviceAvailable
                       << "(from the next source on)";
}

void EngineDeckPlayer::setPictureLead(double p_ms)
{
    m_engine->setPictureLead(p_ms / 1000.0);
}

void EngineDeckPlayer::setLoop(bool p_loop)
{
    if (m_engine->loops() == p_loop)
        return;
    qDebug().noquote() << QStringLiteral("ENGINEDECK %1: loop").arg(m_name) << p_loop;
    m_engine->setLoop(p_loop);
}

void EngineDeckPlayer::hideVideoTrack()
{
    // The engine's reader never decodes an attached cover picture.
    qDebug().noquote() << QStringLiteral("ENGINEDECK %1: cover pictures are never decoded").arg(m_name);
}

void EngineDeckPlayer::setBackground(bool p_background)
{
    m_engine->setBackground(p_background);
}

void EngineDeckPlayer::onCued()
{
    // An answer that comes when nothing is loading, for instance after a failure, must not bring
    // the deck back to LoadedMedia.
    if (m_status != QMediaPlayer::LoadingMedia)
        return;
    // Filled in before the status goes out, so that receivers of LoadedMedia find the new values.
    m_duration = m_engine->durationMs();
    m_hasAudio = m_engine->hasAudio();
    m_hasVideo = m_engine->hasVideo();
    qDebug().noquote() << QStringLiteral("ENGINEDECK %1: loaded").arg(m_name) << "duration =" << m_duration
                       << "audio =" << m_hasAudio << "video =" << m_hasVideo;
    setStatus(QMediaPlayer::LoadedMedia);
    // Looked at after the status went out, because a receiver may have called play() or pause()
    // meanwhile. Both clear the flag, so the deck neither starts twice nor against a pause.
    if (m_playWhenLoaded)
        startPlaying();
}

void EngineDeckPlayer::onEnded()
{
    m_positionTimer.stop();
    m_watchdog->release("the end");
    // The last position goes out before the state changes. The engine is left at the end; stop()
    // or restart() winds it back.
    reportPosition(m_engine->positionMs());
    qDebug().noquote() << QStringLiteral("ENGINEDECK %1: end of media at").arg(m_name) << m_engine->positionMs();
    setState(QMediaPlayer::StoppedState);
    setStatus(QMediaPlayer::EndOfMedia);
}

// The reader's text for a file it can open but that holds nothing to play.
static bool holdsNoStream(const QString &p_message)
{
    // Compared as translated text: the sentence and its context must stay the same as where the
    // message is made, or such a file is treated as a real failure.
    return p_message == QCoreApplication::translate("MediaReader", "The file holds no video or audio stream.");
}

void EngineDeckPlayer::onFailed(const QString &p_message)
{
    m_watchdog->release("it failed");
    // Qt's player loads such a file with neither sound nor picture, and the
    // crossfader tells the operator in its own words.
    if (m_status == QMediaPlayer::LoadingMedia && holdsNoStream(p_message)) {
        qDebug().noquote() << QStringLiteral("ENGINEDECK %1: loaded, but nothing to play in").arg(m_name)
                           << m_source.toLocalFile();
        // Both stream flags are still false from forgetMedia(), so a later play() finds nothing to
        // play and says so in the log.
        m_playWhenLoaded = false;
        setStatus(QMediaPlayer::LoadedMedia);
        return;
    }
    qWarning().noquote() << QStringLiteral("ENGINEDECK %1: cannot play").arg(m_name) << m_source.toLocalFile()
                         << p_message;
    m_playWhenLoaded = false;
    m_positionTimer.stop();
    // Status and state are settled before the error goes out, so a receiver that asks the deck
    // sees it stopped and invalid.
    setStatus(QMediaPlayer::InvalidMedia);
    setState(QMediaPlayer::StoppedState);
    emit errorOccurred(QMediaPlayer::ResourceError, p_message);
}

void EngineDeckPlayer::reportPlayingPosition()
{
    reportPosition(m_engine->positionMs());
}

void EngineDeckPlayer::reportPosition(qint64 p_position)
{
    if (p_position == m_lastPosition)
        return;
    m_lastPosition = p_position;
    emit positionChanged(p_position);
}

// Leaves m_source, state and status to setSource(), which sets them right after.
void EngineDeckPlayer::forgetMedia()
{
    m_playWhenLoaded = false;
    m_positionTimer.stop();
    m_watchdog->release("replaced");
    m_engine->close();
    m_duration = 0;
    m_hasAudio = false;
    m_hasVideo = false;
    m_lastPosition = -1;
}

void EngineDeckPlayer::setState(QMediaPlayer::PlaybackState p_state)
{
    if (m_state == p_state)
        return;
    // Stored before the signal, so that a receiver calling back into the deck meets the new state;
    // setStatus() does the same.
    m_state = p_state;
    emit playbackStateChanged(p_state);
}

void EngineDeckPlayer::setStatus(QMediaPlayer::MediaStatus p_status)
{
    if (m_status == p_status)
        return;
    m_status = p_status;
    emit mediaStatusChanged(p_status);
}
