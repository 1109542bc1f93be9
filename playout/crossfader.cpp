#include "crossfader.h"

#include <utility>

#include "base/threadrole.h"
#include "log/framelog.h"
#include "media/audiolevelmeter.h"
#include "media/decodedframe.h"
#include "media/mediaengine.h"
#include "media/programsoundbus.h"
#include "playout/deckplayerhost.h"
#include "playout/enginedeckplayer.h"
#include "playout/imagetransitiondelay.h"
#include "playout/mediatransporter.h"
#include "playout/padcue.h"
#include "playout/programthread.h"

#include <QDebug>
#include <QFileInfo>
#include <QMediaDevices>

#include <algorithm>
#include <climits>

namespace {

constexpr int MixIntervalMs = 16;
// How near the end position reports start timing a cut (they come about every 100 ms).
constexpr qint64 CutHorizonMs = 500;

} // namespace

Crossfader::Crossfader(gpu::DevicePtr p_externalDevice, gpu::DeviceContextPtr p_externalContext, QObject *parent)
    : QObject(parent)
{
    createDecks();
    createProgram(std::move(p_externalDevice), std::move(p_externalContext));
    createTimers();
    connectDeck(DeckA);
    connectDeck(DeckB);
    followAudioDevices();
}

Crossfader::~Crossfader()
{
    m_mixTimer->stop();
    // Stopping reports at once; the owner deleting us may be half destroyed,
    // so the decks no longer reach our handlers (and through them our signals).
    disconnect(m_program, nullptr, this, nullptr);
    for (CrossfaderDeck &each : m_decks) {
        disconnect(each.host, nullptr, this, nullptr);
        disconnect(each.engineDeck, nullptr, this, nullptr);
        each.imageTimer->stop();
        each.host->stop();
        // The transporters go with the program thread.
        disconnect(each.frames);
    }
    // Before the decks go: the program thread takes their frames.
    delete m_program;
    m_program = nullptr;
}

void Crossfader::createDecks()
{
    const bool audioDevice = !QMediaDevices::audioOutputs().isEmpty();
    deck(DeckA).create(this, QStringLiteral("A"));
    deck(DeckA).attachAudio(audioDevice);
    logAudioDevice(">>> CURRENT AUDIO DEVICE:", deck(DeckA));

    deck(DeckB).create(this, QStringLiteral("B"));
    deck(DeckB).attachAudio(audioDevice);
    logAudioDevice(">>> NEXT AUDIO DEVICE:", deck(DeckB));
}

void Crossfader::logAudioDevice(const char *p_title, const CrossfaderDeck &p_deck) const
{
    qDebug() << p_title << "deck" << p_deck.name << "on the FFmpeg engine, audio device ="
             << p_deck.engineDeck->engine()->hasAudioDevice() << "(taken at each load)";
}

void Crossfader::createProgram(gpu::DevicePtr p_externalDevice, gpu::DeviceContextPtr p_externalContext)
{
    m_program = new ProgramThread(std::move(p_externalDevice), std::move(p_externalContext), this);
    qDebug() << "CROSSFADER: shared GPU device =" << static_cast<const void *>(m_program->device().get());
    qDebug() << "CROSSFADER: shared GPU context =" << static_cast<const void *>(m_program->context().get());
    connect(m_program, &ProgramThread::programFrameReady, this, [this](const GpuVideoFrame &p_frame) {
        qCDebug(frameLog) << "CROSSFADER GPU: program frame" << p_frame.size;
        emit gpuVideoFrameReady(p_frame);
    });
    connect(m_program, &ProgramThread::framesRefused, this,
            [this](int p_deck, const QString &p_reason) { failDeck(Deck(p_deck), p_reason); });
    connect(m_program, &ProgramThread::joinStarted, this, &Crossfader::onProgramJoin);
    connect(m_program, &ProgramThread::transitionCompleted, this,
            [this](int p_from, int) { onProgramTransitionCompleted(p_from); });
    for (Deck each : {DeckA, DeckB})
        connectEngineFrames(each);
    qDebug() << ">>> NEXT VIDEO SINK:" << "deck B's engine frames" << "expected:" << transporter(DeckB)
             << "same:" << bool(deck(DeckB).frames);
}

// From the media thread to the program thread, which takes the newest frame
// at each refresh: no GUI thread in between, no backlog.
void Crossfader::connectEngineFrames(Deck p_deck)
{
    CrossfaderDeck &target = deck(p_deck);
    MediaTransporter *transporter = m_program->transporter(p_deck);
    if (!transporter)
        return;
    // No context: the inlet runs on the media thread and outlives the transporter safely.
    target.frames = connect(target.engineDeck, &EngineDeckPlayer::frameReady, transporter->decodedFrameInlet());
    m_program->setDeckPlayer(p_deck, target.engineDeck);
    qDebug().noquote() << QStringLiteral("CROSSFADER: deck %1 frames go from the engine to its transporter")
                              .arg(target.name);
}

MediaTransporter *Crossfader::transporter(Deck p_deck) const
{
    return m_program->transporter(p_deck);
}

void Crossfader::unloadDeck(Deck p_deck)
{
    deck(p_deck).unload();
    m_program->unloadDeck(p_deck);
    // Its stall left with its content: the report of that was dropped as stale.
    deck(p_deck).stalled = false;
    showStall();
}

// The sound's fade is scheduled once, on the picture's clock: each sample's
// gain follows from when it is heard, so the GUI thread's ticks do not step it.
void Crossfader::startMix()
{
    const qint64 startNs = DecodedFrame::steadyNowNs();
    m_mixStartNs = startNs;
    m_mixClock.start();
    m_mixTimer->start();
    m_program->startTransition(m_mixClock, m_crossfadeDurationMs);
    deck(onAirDeck()).fadeVolume(0.0f, startNs, m_crossfadeDurationMs);
    deck(other(onAirDeck())).fadeVolume(1.0f, startNs, m_crossfadeDurationMs);
}

void Crossfader::createTimers()
{
    m_mixTimer = new QTimer(this);
    m_mixTimer->setInterval(MixIntervalMs);
    m_mixTimer->setTimerType(Qt::PreciseTimer);
    connect(m_mixTimer, &QTimer::timeout, this, &Crossfader::onMixTick);
    for (Deck each : {DeckA, DeckB})
        connect(deck(each).imageTimer, &QTimer::timeout, this, [this, each] { onImageTimeout(each); });
}

void Crossfader::connectDeck(Deck p_deck)
{
    DeckPlayerHost *host = deck(p_deck).host;
    connect(host, &DeckPlayerHost::positionChanged, this,
            [this, p_deck](qint64 p_position) { onPositionChanged(p_deck, p_position); });
    connect(deck(p_deck).engineDeck, &EngineDeckPlayer::levelsChanged, this, &Crossfader::emitLevels);
    connect(host, &DeckPlayerHost::playbackStateChanged, this, &Crossfader::onPlaybackStateChanged);
    connect(host, &DeckPlayerHost::mediaStatusChanged, this,
            [this, p_deck](QMediaPlayer::MediaStatus p_status) { onMediaStatusChanged(p_deck, p_status); });
    connect(host, &DeckPlayerHost::looped, this, [this, p_deck] { onLooped(p_deck); });
    connect(host, &DeckPlayerHost::errorOccurred, this,
            [this, p_deck](QMediaPlayer::Error, const QString &p_error) { onError(p_deck, p_error); });
    connect(host, &DeckPlayerHost::stallChanged, this,
            [this, p_deck](bool p_stalled) { onStallChanged(p_deck, p_stalled); });
    connect(host, &DeckPlayerHost::endedEarly, this, [this, p_deck](const QString &p_reason) {
        if (isOnAir(p_deck))
            emit programEndedEarly(deck(p_deck).host->source().toLocalFile(), p_reason);
    });
}

void Crossfader::followAudioDevices()
{
    // The program's levels: measured on the mix that goes to the device.
    if (!QMediaDevices::audioOutputs().isEmpty())
        connect(ProgramSoundBus::program(), &ProgramSoundBus::levelsMeasured, this, &Crossfader::emitLevels);
    auto *devices = new QMediaDevices(this);
    connect(devices, &QMediaDevices::audioOutputsChanged, this, [this] {
        const bool available = !QMediaDevices::audioOutputs().isEmpty();
        qDebug() << ">>> AUDIO OUTPUTS CHANGED: available =" << available
                 << "default =" << QMediaDevices::defaultAudioOutput().description();
        for (CrossfaderDeck &each : m_decks)
            each.attachAudio(available);
    });
}

bool Crossfader::playlistRouting() const
{
    return m_universalComponents && m_universalGuard && m_universalComponents->isPlaylistCrossfadeRouting();
}

bool Crossfader::isImageFile(const QString &p_path)
{
    static const QStringList suffixes = {QStringLiteral("png"), QStringLiteral("jpg"), QStringLiteral("jpeg"),
                                         QStringLiteral("bmp"), QStringLiteral("tif"), QStringLiteral("tiff"),
                                         QStringLiteral("webp")};
    return suffixes.contains(QFileInfo(p_path).suffix().toLower());
}

bool Crossfader::isAudioFile(const QString &p_path)
{
    static const QStringList suffixes = {QStringLiteral("mp3"), QStringLiteral("m4a"), QStringLiteral("aac"),
                                         QStringLiteral("wav"), QStringLiteral("flac"), QStringLiteral("ogg"),
                                         QStringLiteral("opus"), QStringLiteral("wma"), QStringLiteral("aif"),
                                         QStringLiteral("aiff")};
    return suffixes.contains(QFileInfo(p_path).suffix().toLower());
}

qint64 Crossfader::imageTransitionDelay(qint64 p_durationMs, int p_crossfadeMs, bool p_hasNextMedia,
                                        bool p_afterCrossfade)
{
    return ::imageTransitionDelay(p_durationMs, p_crossfadeMs, p_hasNextMedia, p_afterCrossfade);
}

void Crossfader::setUniversalComponents(ProgramSourceRecord *p_record)
{
    m_universalComponents = p_record;
    m_universalGuard = dynamic_cast<QObject *>(p_record);
}

void Crossfader::setLoop(bool p_enabled)
{
    m_loopEnabled = p_enabled;
    qDebug() << ">>> PGM LOOP enabled =" << p_enabled;
    // Deck A's engine loops by itself at the end, on the media clock.
    deck(DeckA).host->setLoop(p_enabled);
}

void Crossfader::setCrossfadeDuration(int p_ms)
{
    m_crossfadeDurationMs = std::max(0, p_ms);
}

gpu::DevicePtr Crossfader::gpuDevice() const
{
    return m_program->device();
}

gpu::DeviceContextPtr Crossfader::gpuContext() const
{
    return m_program->context();
}

bool Crossfader::imageTimerActive(Deck p_deck) const
{
    return deck(p_deck).imageTimer->isActive();
}

bool Crossfader::isPlaying() const
{
    const CrossfaderDeck &current = deck(onAirDeck());
    if (current.isImage)
        return m_playlistArmed && (m_program->timesJoins() || current.imageTimer->isActive());
    return current.host->playbackState() == QMediaPlayer::PlayingState;
}

void Crossfader::loadDeckA(const QString &p_path, qint64 p_imageDurationMs)
{
    loadDeck(DeckA, p_path, p_imageDurationMs);
}

void Crossfader::loadDeckB(const QString &p_path, qint64 p_imageDurationMs)
{
    loadDeck(DeckB, p_path, p_imageDurationMs);
}

void Crossfader::loadDeck(Deck p_deck, const QString &p_path, qint64 p_imageDurationMs)
{
    const PlayRange range = std::exchange(m_nextRange[p_deck], PlayRange());
    CrossfaderDeck &target = deck(p_deck);
    if (p_path.isEmpty() || !target.host)
        return;
    qDebug().noquote() << QStringLiteral(">>> LOAD DECK %1:").arg(target.name) << p_path;
    target.imageTimer->stop();
    target.mixStarted = false;
    target.imageDurationMs = p_imageDurationMs;
    deck(other(p_deck)).blockedLogged = false;
    ++m_cutToken[p_deck];
    // Nothing of the previous content may be mixed in once the deck changes.
    unloadDeck(p_deck);
    if (!QFileInfo::exists(p_path)) {
        qWarning().noquote() << QStringLiteral("PGM Deck %1 content does not exist:").arg(target.name) << p_path;
        failDeck(p_deck, tr("File does not exist: %1").arg(p_path));
        return;
    }

    if (isImageFile(p_path)) {
        // Set first: the picture is emitted while it loads.
        target.isImage = true;
        if (!m_program->loadImage(p_deck, p_path)) {
            qWarning().noquote() << QStringLiteral("PGM Deck %1 image loading failed:").arg(target.name) << p_path;
            failDeck(p_deck, tr("Unable to load image: %1").arg(p_path));
            return;
        }
        qDebug().noquote() << QStringLiteral(">>> DECK %1 IMAGE LOADED").arg(target.name);
        m_program->setDeckEntry(p_deck, true, p_imageDurationMs);
    } else {
        m_program->loadDeck(p_deck);
        m_program->setDeckEntry(p_deck, false, 0);
        if (!takeCued(p_deck, p_path, range))
            target.host->setSource(range.toUrl(p_path));
        target.host->setCueGain(1.0f);
        // A cued player comes with a loop of its own; only a single pad's deck A loops.
        target.host->setLoop(p_deck == DeckA && m_loopEnabled);
        if (isAudioFile(p_path))
            hideCoverArt(p_deck);
    }

    // The picture on air may now have a successor: its remaining time changes.
    if (p_deck == DeckB && m_playlistArmed && isOnAir(DeckA) && deck(DeckA).isImage)
        armImageTimer(DeckA, false);
    // The entry on air could not play: the one that has just come takes its place.
    if (m_playlistArmed && playlistRouting() && !isOnAir(p_deck) && !deck(onAirDeck()).hasMedia())
        joinNow(onAirDeck(), "deck on air is empty");
}

void Crossfader::setNextPlayRange(Deck p_deck, const PlayRange &p_range)
{
    m_nextRange[p_deck] = p_range;
    qDebug().noquote() << QStringLiteral(">>> DECK %1 NEXT LOAD PLAYS").arg(deck(p_deck).name)
                       << p_range.toUrl(QString()).fragment();
}

void Crossfader::setDeckCueGain(Deck p_deck, float p_gain)
{
    CrossfaderDeck &target = deck(p_deck);
    qDebug().noquote() << QStringLiteral(">>> DECK %1 CUE GAIN").arg(target.name) << p_gain;
    if (target.host)
        target.host->setCueGain(p_gain);
}

void Crossfader::play()
{
    const Deck current = onAirDeck();
    qDebug() << ">>> CROSSFADER PLAY" << "currentDeck =" << deck(current).name;
    m_playlistArmed = playlistRouting();
    m_program->setPlaylist(m_playlistArmed, m_crossfadeDurationMs);
    deck(current).setVolume(1.0f);
    deck(other(current)).setVolume(m_playlistArmed ? 0.0f : 1.0f);

    if (!deck(current).isImage) {
        if (!deck(current).hasValidSource()) {
            qDebug().noquote() << QStringLiteral(">>> CROSSFADER PLAY BLOCKED: Deck %1 has no source")
                                      .arg(deck(current).name);
            // A playlist's first entry that cannot play: its end lets the playlist go on.
            if (m_playlistArmed)
                emitDeckFinished(current);
            return;
        }
        deck(current).play();
    }
    armImageTimer(current, false);
}

void Crossfader::resetPlayback(const char *p_logLine)
{
    if (p_logLine)
        qDebug() << p_logLine;
    m_mixTimer->stop();
    m_program->endTransition();
    m_program->setPlaylist(false, 0);
    m_playlistArmed = false;
    ++m_cutToken[DeckA];
    ++m_cutToken[DeckB];
    m_mixClock.invalidate();
    m_mixProgress = 0.0f;
    for (CrossfaderDeck &each : m_decks) {
        each.imageTimer->stop();
        each.mixStarted = false;
        each.stop();
        each.setVolume(1.0f);
    }
    m_currentDeckIsA = true;
    m_program->setOnAir(DeckA);
}

void Crossfader::stop()
{
    resetPlayback(">>> CROSSFADER STOP");
}

void Crossfader::stopFromUniversalComponents()
{
    resetPlayback(">>> CROSSFADER STOP FROM UNIVERSAL COMPONENTS");
}

void Crossfader::clean()
{
    qDebug() << ">>> CROSSFADER CLEAN";
    resetPlayback(nullptr);
    for (CrossfaderDeck &each : m_decks)
        each.unload();
    qDebug() << "CLEAN: decks unloaded";
    m_program->clean();
    qDebug() << "CLEAN: crossfader reset";
}

void Crossfader::armImageTimer(Deck p_deck, bool p_afterCrossfade)
{
    CrossfaderDeck &target = deck(p_deck);
    target.imageTimer->stop();
    if (!m_playlistArmed || !target.isImage || target.imageDurationMs <= 0 || !playlistRouting()
        || !isOnAir(p_deck))
        return;
    const bool hasNextMedia = deck(other(p_deck)).hasMedia();
    const qint64 delay =
        imageTransitionDelay(target.imageDurationMs, m_crossfadeDurationMs, hasNextMedia, p_afterCrossfade);
    qDebug() << ">>> IMAGE TRANSITION TIMER:" << "deck =" << target.name << "duration =" << target.imageDurationMs
             << "delay =" << delay << "transition =" << m_crossfadeDurationMs << "hasNextMedia =" << hasNextMedia
             << "afterCrossfade =" << p_afterCrossfade;
    target.imageTimer->start(int(delay));
}

void Crossfader::onImageTimeout(Deck p_deck)
{
    CrossfaderDeck &leaving = deck(p_deck);
    CrossfaderDeck &coming = deck(other(p_deck));
    // The program's refreshes time it (onProgramJoin); this timer only without them.
    if (m_program->timesJoins())
        return;
    if (!m_playlistArmed || !playlistRouting() || !isOnAir(p_deck) || m_mixTimer->isActive() || leaving.mixStarted)
        return;
    leaving.mixStarted = true;

    if (!coming.hasMedia()) {
        endFinalImage(p_deck);
        return;
    }
    qDebug().noquote() << ">>> IMAGE PLAYLIST TRANSITION:" << QStringLiteral("%1 -> %2").arg(leaving.name, coming.name)
                       << "transition =" << m_crossfadeDurationMs;
    leaving.setVolume(1.0f);
    coming.setVolume(0.0f);
    if (!coming.isImage)
        coming.play();
    if (m_crossfadeDurationMs > 0) {
        startMix();
        return;
    }
    cutTo(p_deck);
}

void Crossfader::endFinalImage(Deck p_deck)
{
    qDebug() << ">>> FINAL PLAYLIST IMAGE ENDED:" << "deck =" << deck(p_deck).name;
    deck(p_deck).stop();
    m_playlistArmed = false;
    m_program->setPlaylist(false, 0);
    for (CrossfaderDeck &each : m_decks)
        each.imageTimer->stop();
    emitDeckFinished(p_deck);
}

// The program thread has begun a join at its refresh, from the media time on
// air: the desk follows with the states, signals and lines of a join of its
// own. Already begun here (a timer of this thread came first), it is not again.
void Crossfader::onProgramJoin(int p_from, int p_to, int p_transitionMs, qint64 p_startNs, qint64 p_positionMs)
{
    const Deck from = Deck(p_from);
    CrossfaderDeck &leaving = deck(from);
    if (!m_playlistArmed || !playlistRouting() || !isOnAir(from) || leaving.mixStarted || m_mixTimer->isActive())
        return;
    leaving.mixStarted = true;
    if (p_to < 0) {
        endFinalImage(from);
        return;
    }
    CrossfaderDeck &coming = deck(Deck(p_to));
    // Its entry failed before this came: the program went back when the deck was emptied.
    if (!coming.hasMedia()) {
        leaving.mixStarted = false;
        return;
    }
    if (leaving.isImage)
        qDebug().noquote() << ">>> IMAGE PLAYLIST TRANSITION:" << QStringLiteral("%1 -> %2").arg(leaving.name, coming.name)
                           << "transition =" << p_transitionMs;
    else if (p_transitionMs > 0)
        qDebug().noquote() << QStringLiteral(">>> PLAYLIST MIX %1 -> %2:").arg(leaving.name, coming.name)
                           << "position =" << p_positionMs << "duration =" << leaving.host->duration()
                           << "transition =" << p_transitionMs;
    else
        qDebug().noquote() << QStringLiteral(">>> PLAYLIST CUT %1 -> %2:").arg(leaving.name, coming.name)
                           << "at the known end, on the program's clock";
    // Started there already; here for the deck's own state.
    if (!coming.isImage)
        coming.play();
    if (p_transitionMs > 0) {
        m_mixStartNs = p_startNs;
        m_mixClock.start();
        m_mixTimer->start();
        return;
    }
    cutTo(from);
}

// The program reached the crossfade's end at its refresh: the desk's
// progress ends there too, as its own tick would have ended it.
void Crossfader::onProgramTransitionCompleted(int p_from)
{
    if (!m_mixTimer->isActive() || onAirDeck() != Deck(p_from))
        return;
    m_mixProgress = 1.0f;
    emit crossfadeProgressChanged(1.0f);
    completeTransition();
}

void Crossfader::logBlocked(Deck p_from)
{
    CrossfaderDeck &current = deck(p_from);
    if (current.blockedLogged)
        return;
    current.blockedLogged = true;
    qWarning().noquote() << QStringLiteral(">>> PLAYLIST %1 -> %2 BLOCKED: Deck %2 has no valid media")
                                .arg(current.name, deck(other(p_from)).name);
}

void Crossfader::cutTo(Deck p_from)
{
    CrossfaderDeck &leaving = deck(p_from);
    // On air first: emptying the leaving player waits for its media thread.
    m_currentDeckIsA = (p_from == DeckB);
    m_program->setOnAir(onAirDeck());
    deck(onAirDeck()).setVolume(1.0f);
    leaving.setVolume(0.0f);
    // The content left the air with its deck: it must not count, nor show, as waiting content.
    unloadDeck(p_from);
    emitPlaylistDeckFinished(p_from);
    emit playlistTransitionFinished();
    if (m_playlistArmed && playlistRouting())
        armImageTimer(onAirDeck(), false);
}

void Crossfader::onPositionChanged(Deck p_deck, qint64 p_position)
{
    CrossfaderDeck &current = deck(p_deck);
    if (!isOnAir(p_deck) || current.isImage)
        return;
    const qint64 duration = current.host->duration();
    emit playbackPositionChanged(p_position, duration);

    const int transition = m_crossfadeDurationMs;
    // The program's refreshes time the joins (onProgramJoin); reports only without them.
    if (!playlistRouting() || current.mixStarted || duration <= 0 || m_program->timesJoins())
        return;
    // The end report comes late: a cut is timed from the known duration. Every
    // report near the end times it again, so the media clock keeps it right.
    if (transition <= 0) {
        const qint64 remaining = duration - p_position;
        if (remaining <= 0 && deck(other(p_deck)).hasMedia())
            joinNow(p_deck, "at the known end"); // the end report is already on its way
        else if (remaining <= CutHorizonMs)
            scheduleCut(p_deck, remaining);
        return;
    }
    if (p_position < duration - transition)
        return;
    CrossfaderDeck &coming = deck(other(p_deck));
    if (!coming.hasMedia()) {
        logBlocked(p_deck);
        return;
    }
    current.mixStarted = true;
    qDebug().noquote() << QStringLiteral(">>> PLAYLIST MIX %1 -> %2:").arg(current.name, coming.name)
                       << "position =" << p_position << "duration =" << duration << "transition =" << transition;
    if (!coming.isImage)
        coming.play();
    startMix();
}

void Crossfader::onMixTick()
{
    if (m_crossfadeDurationMs <= 0)
        return;
    if (!playlistRouting()) {
        m_mixTimer->stop();
        return;
    }
    const float elapsed = m_mixClock.isValid() ? float(DecodedFrame::steadyNowNs() - m_mixStartNs) / 1e6f : 0.0f;
    const float progress = std::clamp(elapsed / float(m_crossfadeDurationMs), 0.0f, 1.0f);
    m_mixProgress = progress;
    emit crossfadeProgressChanged(progress);
    if (progress >= 1.0f)
        completeTransition();
}

void Crossfader::completeTransition()
{
    m_mixTimer->stop();
    const Deck from = onAirDeck();
    CrossfaderDeck &leaving = deck(from);
    CrossfaderDeck &coming = deck(other(from));
    qDebug().noquote() << QStringLiteral(">>> PLAYLIST CROSSFADE COMPLETE: %1 -> %2").arg(leaving.name, coming.name);
    leaving.imageTimer->stop();
    m_program->endTransition();
    // On air before the leaving player is emptied, which waits for its media
    // thread: meanwhile the output would hold the leaving deck's last frame.
    m_currentDeckIsA = (from == DeckB);
    m_program->setOnAir(onAirDeck());
    m_mixProgress = 0.0f;
    leaving.setVolume(0.0f);
    coming.setVolume(1.0f);
    unloadDeck(from);
    emitPlaylistDeckFinished(from);
    emit playlistTransitionFinished();
    if (m_playlistArmed && playlistRouting())
        armImageTimer(onAirDeck(), true);
}

void Crossfader::onMediaStatusChanged(Deck p_deck, QMediaPlayer::MediaStatus p_status)
{
    qDebug() << ">>> NEXT MEDIA STATUS:" << p_status << "deck =" << deck(p_deck).name;
    if (p_status == QMediaPlayer::LoadedMedia)
        onMediaLoaded(p_deck);
    if (p_status != QMediaPlayer::EndOfMedia)
        return;
    if (isOnAir(p_deck))
        qDebug().noquote() << QStringLiteral(">>> PLAYLIST DECK %1 END OF MEDIA").arg(deck(p_deck).name);
    onEndOfMedia(p_deck);
}

void Crossfader::onMediaLoaded(Deck p_deck)
{
    CrossfaderDeck &loaded = deck(p_deck);
    // A report of a source already replaced or emptied says nothing about the present one.
    if (!loaded.hasValidSource() || loaded.host->mediaStatus() != QMediaPlayer::LoadedMedia)
        return;
    const bool audio = loaded.host->hasAudio();
    const bool video = loaded.host->hasVideo();
    qDebug().noquote() << QStringLiteral(">>> DECK %1 MEDIA LOADED:").arg(loaded.name) << "audio =" << audio
                       << "video =" << video << "video track =" << loaded.host->activeVideoTrack();
    // Nothing to hear or see: such a file would "play" for ever without ending.
    if (!audio && !video) {
        failDeck(p_deck, tr("No audio or video to play: %1").arg(loaded.host->source().toLocalFile()));
        return;
    }
    // The end known ahead, for the program's refreshes to time the join by:
    // they read the file's own time, so a part played ends at its out point.
    const qint64 inMs = PlayRange::fromUrl(loaded.host->source()).inMs;
    m_program->setDeckEntry(p_deck, false, inMs + loaded.host->duration());
    if (isAudioFile(loaded.host->source().toLocalFile()))
        hideCoverArt(p_deck);
    else if (video)
        preroll(p_deck);
}

// The next entry waits paused on its first frame, decoders open, so that the
// join only has to start it: from stopped, its first frame would come about a
// hundred milliseconds after the join and the last one would be held.
void Crossfader::preroll(Deck p_deck)
{
    CrossfaderDeck &waiting = deck(p_deck);
    if (!playlistRouting() || isOnAir(p_deck) || waiting.mixStarted
        || waiting.host->playbackState() != QMediaPlayer::StoppedState)
        return;
    if (waiting.started) {
        qDebug().noquote() << QStringLiteral(">>> PLAYLIST PREROLL DECK %1: already started, plays on").arg(waiting.name);
        return;
    }
    qDebug().noquote() << QStringLiteral(">>> PLAYLIST PREROLL DECK %1: paused on its first frame").arg(waiting.name);
    waiting.setVolume(0.0f);
    waiting.host->pause();
}

// The cover picture of a sound file is its only "video": no picture track is
// decoded at all. Done as soon as the tracks are known.
void Crossfader::hideCoverArt(Deck p_deck)
{
    deck(p_deck).host->hideVideoTrack();
}

void Crossfader::failDeck(Deck p_deck, const QString &p_error)
{
    CrossfaderDeck &failed = deck(p_deck);
    // Emptying the player reports its status at once, which may fail the deck again.
    if (m_failing[p_deck])
        return;
    qWarning().noquote() << QStringLiteral("PGM Deck %1 cannot play:").arg(failed.name) << p_error;
    failed.imageTimer->stop();
    m_failing[p_deck] = true;
    unloadDeck(p_deck);
    m_failing[p_deck] = false;
    emit playbackError(p_error);
    if (!playlistRouting()) {
        // A single source on air ends, so nothing keeps the program. Not at
        // once: a load fails inside the request that takes the program, and
        // the end belongs to the source that request records, not to the one
        // before it. A stop or load since then makes it stale.
        if (isOnAir(p_deck)) {
            const quint64 load = m_cutToken[p_deck];
            QMetaObject::invokeMethod(
                this,
                [this, p_deck, load] {
                    if (m_cutToken[p_deck] == load)
                        emitDeckFinished(p_deck);
                },
                Qt::QueuedConnection);
        }
        return;
    }
    // A playlist never mixes into an empty deck: a waiting deck is reported
    // free for the entry after its own, an empty deck on air gives way to the
    // waiting one, or ends the playlist when none waits.
    if (!isOnAir(p_deck)) {
        qDebug().noquote() << QStringLiteral(">>> PLAYLIST DECK %1 FREED: entry cannot play").arg(failed.name);
        abortMix();
        emitPlaylistDeckFinished(p_deck);
    } else if (!m_playlistArmed) {
        // Not started yet: play() answers for the empty deck.
        return;
    } else if (deck(other(p_deck)).hasMedia()) {
        joinNow(p_deck, "failed");
    } else {
        emitDeckFinished(p_deck);
    }
}

// The cut comes when the rest of the entry has played, on a precise timer:
// the next position report would come too late.
void Crossfader::scheduleCut(Deck p_deck, qint64 p_remainingMs)
{
    const quint64 token = ++m_cutToken[p_deck];
    const QUrl source = deck(p_deck).host->source();
    qDebug() << ">>> PLAYLIST KNOWN END:" << "deck =" << deck(p_deck).name << "remaining =" << p_remainingMs << "ms";
    QTimer::singleShot(int(std::max<qint64>(0, p_remainingMs)), Qt::PreciseTimer, this, [this, p_deck, source, token] {
        CrossfaderDeck &leaving = deck(p_deck);
        if (token != m_cutToken[p_deck] || leaving.host->source() != source || leaving.mixStarted || !isOnAir(p_deck)
            || !playlistRouting() || !deck(other(p_deck)).hasMedia())
            return;
        joinNow(p_deck, "at the known end");
    });
}

// A mix into a deck that has just failed stops; the deck on air plays on
// at full level and mixes again once the deck holds its next entry.
void Crossfader::abortMix()
{
    if (!m_mixTimer->isActive())
        return;
    qDebug() << ">>> PLAYLIST MIX ABORTED:" << "deck on air =" << deck(onAirDeck()).name;
    m_mixTimer->stop();
    m_program->endTransition();
    m_mixProgress = 0.0f;
    deck(onAirDeck()).mixStarted = false;
    deck(onAirDeck()).setVolume(1.0f);
}

// Cuts from the deck on air to the waiting one at once.
void Crossfader::joinNow(Deck p_from, const char *p_reason)
{
    CrossfaderDeck &leaving = deck(p_from);
    CrossfaderDeck &coming = deck(other(p_from));
    qDebug().noquote() << QStringLiteral(">>> PLAYLIST CUT %1 -> %2:").arg(leaving.name, coming.name) << p_reason;
    leaving.mixStarted = true;
    if (!coming.isImage)
        coming.play();
    cutTo(p_from);
}

void Crossfader::onEndOfMedia(Deck p_deck)
{
    CrossfaderDeck &ended = deck(p_deck);
    if (playlistRouting() && ended.isImage) {
        qDebug().noquote() << QStringLiteral(">>> IGNORE IMAGE EndOfMedia ON PLAYLIST DECK %1").arg(ended.name)
                           << "image timer owns this transition";
        return;
    }
    // The fallback when the position never reached the known end. The
    // program's refreshes join by the media time itself, and this report
    // may come before theirs: it is theirs to make.
    if (playlistRouting() && isOnAir(p_deck) && !ended.mixStarted && deck(other(p_deck)).hasMedia()) {
        if (m_program->timesJoins()) {
            qDebug().noquote() << QStringLiteral(">>> PLAYLIST DECK %1 ENDED: the program's join follows").arg(ended.name);
            return;
        }
        joinNow(p_deck, "at the end report");
        return;
    }
    if (p_deck == DeckB) {
        qDebug() << ">>> PGM DECK B EndOfMedia";
        emit playbackDeckBFinished();
        return;
    }
    qDebug() << ">>> PGM EndOfMedia - loop =" << m_loopEnabled;
    if (!m_loopEnabled) {
        emit playbackDeckAFinished();
        return;
    }
    // Switched on after the engine had ended: back to the start, playing.
    ended.host->restart();
    qDebug() << ">>> PGM LOOP restart";
}

// The deck went on from its start at its end by itself, on the media clock,
// without waiting for this thread: the desk only hears of it.
void Crossfader::onLooped(Deck p_deck)
{
    if (!isOnAir(p_deck))
        return;
    qDebug() << ">>> PGM EndOfMedia - loop =" << m_loopEnabled;
    qDebug() << ">>> PGM LOOP restart" << "deck =" << deck(p_deck).name << "on the deck's own clock";
}

void Crossfader::onPlaybackStateChanged()
{
    const bool playing = deck(DeckA).host->playbackState() == QMediaPlayer::PlayingState
                         || deck(DeckB).host->playbackState() == QMediaPlayer::PlayingState;
    if (playing == m_anyDeckPlaying)
        return;
    m_anyDeckPlaying = playing;
    if (playing)
        emit playbackStarted();
    else
        emit playbackStopped();
}

void Crossfader::onError(Deck p_deck, const QString &p_raw)
{
    // The operator must know which file failed, not only how.
    const QString file = deck(p_deck).host->source().toLocalFile();
    const QString p_error = file.isEmpty() || p_raw.contains(file) ? p_raw : tr("%1: %2").arg(p_raw, file);
    // A playlist entry that fails is never mixed in, nor kept on air. Not at
    // once: the backend reports some errors from inside setSource(), which
    // must not be re-entered.
    if (playlistRouting() && deck(p_deck).hasValidSource()) {
        const QUrl source = deck(p_deck).host->source();
        QMetaObject::invokeMethod(
            this,
            [this, p_deck, source, p_error] {
                if (deck(p_deck).host->source() == source && playlistRouting())
                    failDeck(p_deck, p_error);
            },
            Qt::QueuedConnection);
        return;
    }
    if (p_deck == DeckA)
        qWarning() << "PGM playback error:" << p_error;
    else
        qWarning() << "PGM playback error (Deck B):" << p_error;
    emit playbackError(p_error);
}

void Crossfader::onStallChanged(Deck p_deck, bool p_stalled)
{
    deck(p_deck).stalled = p_stalled;
    showStall();
}

// Only the program's stall is told: the deck on air, or the one mixing in.
void Crossfader::showStall()
{
    const CrossfaderDeck &current = deck(onAirDeck());
    const CrossfaderDeck &coming = deck(other(onAirDeck()));
    const CrossfaderDeck *stalled = nullptr;
    if (current.stalled)
        stalled = &current;
    else if (m_mixTimer->isActive() && coming.stalled)
        stalled = &coming;
    const QString path = stalled ? stalled->host->source().toLocalFile() : QString();
    if (bool(stalled) == m_programStalled && path == m_stalledPath)
        return;
    m_programStalled = stalled;
    m_stalledPath = path;
    qDebug().noquote() << ">>> PGM STALLED =" << m_programStalled << (stalled ? stalled->name : QString()) << path;
    emit programStallChanged(m_programStalled, path);
}

void Crossfader::emitDeckFinished(Deck p_deck)
{
    if (p_deck == DeckA)
        emit playbackDeckAFinished();
    else
        emit playbackDeckBFinished();
}

void Crossfader::emitPlaylistDeckFinished(Deck p_deck)
{
    if (p_deck == DeckA)
        emit playlistDeckAFinished();
    else
        emit playlistDeckBFinished();
}

void Crossfader::processAudioBuffer(const QAudioBuffer &p_buffer)
{
    AudioLevelMeter::Reading reading;
    if (!AudioLevelMeter::measure(p_buffer, &reading))
        return;
    emitLevels(reading.leftDb, reading.rightDb, reading.leftClip, reading.rightClip);
}

void Crossfader::emitLevels(float p_leftDb, float p_rightDb, bool p_leftClip, bool p_rightClip)
{
    emit audioLevelChanged(p_leftDb, p_rightDb);
    emit audioPeakChanged(p_leftDb, p_rightDb);
    emit audioClipChanged(p_leftClip, p_rightClip);
}

DeckPlayer *Crossfader::deckPlayer(Deck p_deck) const
{
    return deck(p_deck).host;
}

void Crossfader::setPadCue(PadCue *p_padCue)
{
    m_padCue = p_padCue;
}

// The pad was pre-rolled: the deck takes the spare, first picture decoded,
// and goes on as if its own player had just loaded the file.
bool Crossfader::takeCued(Deck p_deck, const QString &p_path, const PlayRange &p_range)
{
    CrossfaderDeck &target = deck(p_deck);
    DeckPlayerHost *cued = m_padCue ? m_padCue->take(p_path, p_range) : nullptr;
    if (!cued)
        return false;
    disconnect(target.host, nullptr, this, nullptr);
    disconnect(target.engineDeck, nullptr, this, nullptr);
    disconnect(target.frames);
    target.adopt(cued, this)->deleteLater();
    connectDeck(p_deck);
    connectEngineFrames(p_deck);
    qDebug().noquote() << QStringLiteral(">>> DECK %1 TAKES THE CUED PLAYER:").arg(target.name) << p_path
                       << cued->mediaStatus();
    // Shown at the cue, before the transporter listened. Through the program
    // thread, after this load; dropped there if the deck has moved on since.
    EngineDeckPlayer *engineDeck = target.engineDeck;
    ProgramThread *program = m_program;
    const quint64 source = m_program->currentSource(p_deck);
    ThreadRole::post(engineDeck, [engineDeck, program, p_deck, source] {
        const DecodedFrame first = engineDeck->engine()->currentFrame();
        if (first.isValid())
            program->handOverAfterCommands(int(p_deck), first, source);
    });
    // Its load was reported before this deck listened; a cue still loading reports it itself.
    if (cued->mediaStatus() == QMediaPlayer::LoadedMedia) {
        const quint64 load = m_cutToken[p_deck];
        QMetaObject::invokeMethod(
            this, [this, p_deck, load] {
                if (m_cutToken[p_deck] == load)
                    onMediaStatusChanged(p_deck, QMediaPlayer::LoadedMedia);
            },
            Qt::QueuedConnection);
    }
    return true;
}
