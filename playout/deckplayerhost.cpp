/*
 * Runs an engine player on a thread of its own and presents it as a DeckPlayer on the host's
 * thread. Commands leave through post() with the present serials; the player's signals come back
 * as Report snapshots stamped with the serials of the command last run. apply() drops the stale
 * ones, copies the rest into m_state and emits the matching signal. The getters read this copy and
 * so lag behind the player until its reports are handled; stop() and unload() close that gap
 * through settle().
 */
#include "playout/deckplayerhost.h"

#include "playout/enginedeckplayer.h"
#include "base/threadrole.h"

#include <QAudioDevice>
#include <QDebug>
#include <QElapsedTimer>
#include <QMediaDevices>
#include <QThread>

DeckPlayerHost::DeckPlayerHost(const QString &p_name, bool p_audioDevice, QObject *p_parent)
    : DeckPlayer(p_parent), m_name(p_name), m_audioAttached(p_audioDevice)
{
    if (p_audioDevice)
        m_audioDevice = QMediaDevices::defaultAudioOutput();
    m_thread = new QThread(this);
    m_thread->setObjectName(QStringLiteral("deck%1Media").arg(p_name));
    // Has no parent, because Qt does not move an object with a parent to another thread.
    m_home = new QObject;
    m_home->moveToThread(m_thread);
    m_thread->start();
    // Waiting here means m_hosted is set before the constructor returns, so engineDeck() can be
    // used at once.
    ThreadRole::postAndWait(m_home, [this, p_audioDevice] { createPlayer(p_audioDevice); });
    qDebug().noquote() << QStringLiteral("DECKPLAYER %1: player on its media thread").arg(m_name)
                       << static_cast<const void *>(m_thread);
}

DeckPlayerHost::~DeckPlayerHost()
{
    // The player stops as it is deleted; nothing it says then reaches us.
    disconnect(m_hosted, nullptr, m_home, nullptr);
    // The deletion happens on the media thread and takes the player along as a child. A QThread
    // still carries out pending deferred deletions as it finishes, so the quit() that follows does
    // not cancel it.
    m_home->deleteLater();
    m_thread->quit();
    // m_thread is a child of this object and a QThread must not be destroyed while running, so its
    // end is awaited.
    m_thread->wait();
    qDebug().noquote() << QStringLiteral("DECKPLAYER %1: media thread ended").arg(m_name);
}

// On the media thread, so that the player's timers, its sound output and
// everything it creates later belong to that thread.
void DeckPlayerHost::createPlayer(bool p_audioDevice)
{
    Q_ASSERT(ThreadRole::isOn(m_home));
    m_hosted = new EngineDeckPlayer(m_name, p_audioDevice, m_home);
    relayReports();
}

DeckPlayer *DeckPlayerHost::hosted() const
{
    return m_hosted;
}

// Direct, on the media thread: each report is taken with the serials of the
// command that caused it, then queued to this object's thread.
void DeckPlayerHost::relayReports()
{
    // The report is copied into the queued call, so the receiving side works on the snapshot and
    // does not touch the player.
    const auto send = [this](Report p_report) { ThreadRole::post(this, [this, p_report] { apply(p_report); }); };
    connect(m_hosted, &DeckPlayer::positionChanged, m_home, [this, send](qint64 p_position) {
        Report position = report(Report::Position);
        position.position = p_position;
        send(position);
    });
    connect(m_hosted, &DeckPlayer::playbackStateChanged, m_home, [this, send] { send(report(Report::State)); });
    connect(m_hosted, &DeckPlayer::mediaStatusChanged, m_home, [this, send] { send(report(Report::Status)); });
    connect(m_hosted, &DeckPlayer::looped, m_home, [this, send] { send(report(Report::Looped)); });
    connect(m_hosted, &DeckPlayer::errorOccurred, m_home,
            [this, send](QMediaPlayer::Error p_error, const QString &p_text) {
                Report error = report(Report::Error);
                error.error = p_error;
                error.errorString = p_text;
                send(error);
            });
    connect(m_hosted, &DeckPlayer::stallChanged, m_home, [this, send](bool p_stalled) {
        Report stall = report(Report::Stall);
        stall.stalled = p_stalled;
        send(stall);
    });
    connect(m_hosted, &DeckPlayer::endedEarly, m_home, [this, send](const QString &p_reason) {
        Report early = report(Report::EndedEarly);
        early.errorString = p_reason;
        send(early);
    });
}

DeckPlayerHost::Report DeckPlayerHost::report(Report::Kind p_kind) const
{
    Q_ASSERT(ThreadRole::isOn(m_home));
    Report taken;
    taken.kind = p_kind;
    // These belong to the command last run, not the latest one requested: while a newer command is
    // still queued, reports keep carrying the older serials.
    taken.source = m_mediaSourceSerial;
    taken.transport = m_mediaTransportSerial;
    taken.duration = m_hosted->duration();
    taken.playbackState = m_hosted->playbackState();
    taken.mediaStatus = m_hosted->mediaStatus();
    taken.hasAudio = m_hosted->hasAudio();
    taken.hasVideo = m_hosted->hasVideo();
    taken.activeVideoTrack = m_hosted->activeVideoTrack();
    return taken;
}

// A report of a source since replaced is stale; so is a position taken
// before the last play or stop ran.
bool DeckPlayerHost::isStale(const Report &p_report) const
{
    if (p_report.source != m_sourceSerial)
        return true;
    // A position taken under transport 3 is dropped once a stop has made it 4, so it cannot move
    // the position back. Other kinds are kept as long as their source matches.
    return p_report.kind == Report::Position && p_report.transport != m_transportSerial;
}

void DeckPlayerHost::apply(const Report &p_report)
{
    Q_ASSERT(ThreadRole::isOn(this));
    if (isStale(p_report)) {
        if (p_report.kind != Report::Position)
            qDebug().noquote() << QStringLiteral("DECKPLAYER %1: earlier report dropped").arg(m_name)
                               << "kind =" << int(p_report.kind) << "status =" << p_report.mediaStatus
                               << "state =" << p_report.playbackState;
        return;
    }
    // Stored before the signal is emitted, so a receiver that calls the getters from its slot sees
    // values that fit the signal.
    m_state.playbackState = p_report.playbackState;
    m_state.mediaStatus = p_report.mediaStatus;
    m_state.duration = p_report.duration;
    m_state.hasAudio = p_report.hasAudio;
    m_state.hasVideo = p_report.hasVideo;
    m_state.activeVideoTrack = p_report.activeVideoTrack;
    switch (p_report.kind) {
    case Report::Position:
        m_state.position = p_report.position;
        emit positionChanged(p_report.position);
        break;
    case Report::State:
        emit playbackStateChanged(p_report.playbackState);
        break;
    case Report::Status:
        emit mediaStatusChanged(p_report.mediaStatus);
        break;
    case Report::Error:
        emit errorOccurred(p_report.error, p_report.errorString);
        break;
    case Report::Stall:
        emit stallChanged(p_report.stalled);
        break;
    case Report::EndedEarly:
        emit endedEarly(p_report.errorString);
        break;
    case Report::Looped:
        emit looped();
        break;
    }
}

void DeckPlayerHost::post(const char *p_what, std::function<void()> p_command)
{
    Q_ASSERT(ThreadRole::isOn(this));
    // Copied now, because the members may have moved on by the time the command runs.
    const quint64 source = m_sourceSerial, transport = m_transportSerial;
    if (p_what)
        qDebug().noquote() << QStringLiteral("DECKPLAYER %1:").arg(m_name) << p_what << "source =" << source
                           << "transport =" << transport;
    ThreadRole::post(m_home, [this, source, transport, command = std::move(p_command)] {
        // Set before the command, since signals it emits while running go through report(), which
        // reads them.
        m_mediaSourceSerial = source;
        m_mediaTransportSerial = transport;
        command();
    });
}

void DeckPlayerHost::nextSource()
{
    ++m_sourceSerial;
    // The old source's duration and tracks vanish at once, without waiting for the media thread;
    // its late reports no longer match the serial and cannot bring them back.
    m_state = State();
}

void DeckPlayerHost::nextTransport()
{
    ++m_transportSerial;
}

void DeckPlayerHost::setSource(const QUrl &p_source)
{
    m_source = p_source;
    nextSource();
    // Stands in until the player's first report, without a signal. It has to follow nextSource(),
    // which resets the status.
    m_state.mediaStatus = p_source.isEmpty() ? QMediaPlayer::NoMedia : QMediaPlayer::LoadingMedia;
    post("set source", [this, p_source] { m_hosted->setSource(p_source); });
}

void DeckPlayerHost::play()
{
    // Has to come before post(), which captures the serial; otherwise the positions this play
    // causes would carry the old one.
    nextTransport();
    post("play", [this] { m_hosted->play(); });
}

void DeckPlayerHost::pause()
{
    nextTransport();
    post("pause", [this] { m_hosted->pause(); });
}

void DeckPlayerHost::restart()
{
    // The source stays the same but gets a new serial, so late reports of the earlier pass, such
    // as its end of media, are not taken for the new one. This also resets m_state until the
    // player reports again.
    nextSource();
    nextTransport();
    post("restart", [this] { m_hosted->restart(); });
}

// The crossfader reads the state a stop leaves right after asking for it, as
// it did when the player lived on its thread: so the stop is waited for, and
// the reports it caused are handled before returning.
void DeckPlayerHost::stop()
{
    nextTransport();
    post("stop", [this] { m_hosted->stop(); });
    settle();
}

void DeckPlayerHost::settle()
{
    QElapsedTimer waited;
    waited.start();
    // An empty task is enough: commands run in order, so once it has run, those posted before it
    // have too.
    ThreadRole::postAndWait(m_home, [] {});
    qDebug().noquote() << QStringLiteral("DECKPLAYER %1: waited for the media thread").arg(m_name)
                       << waited.nsecsElapsed() / 1000 << "us";
    // Handles the reports already queued to this object, so their signals are emitted from inside
    // stop() or unload().
    ThreadRole::runPosted(this);
}

void DeckPlayerHost::unload()
{
    // source() is empty from here on, before the player itself has been emptied.
    m_source = QUrl();
    nextSource();
    nextTransport();
    post("unload", [this] { m_hosted->unload(); });
    settle();
}

void DeckPlayerHost::setVolume(float p_volume)
{
    // Leaves both serials alone, as do the other settings below, so reports already on their way
    // stay valid.
    post(nullptr, [this, p_volume] { m_hosted->setVolume(p_volume); });
}

void DeckPlayerHost::setCueGain(float p_gain)
{
    post(nullptr, [this, p_gain] { m_hosted->setCueGain(p_gain); });
}

void DeckPlayerHost::fadeVolume(float p_volume, qint64 p_startNs, int p_durationMs)
{
    post("fade volume", [this, p_volume, p_startNs, p_durationMs] { m_hosted->fadeVolume(p_volume, p_startNs, p_durationMs); });
}

void DeckPlayerHost::attachAudio(bool p_deviceAvailable)
{
    const QAudioDevice device = p_deviceAvailable ? QMediaDevices::defaultAudioOutput() : QAudioDevice();
    // The device is compared as well, because the default output can change while one stays
    // available: the flag is then true both times, yet the player has to be told.
    if (p_deviceAvailable == m_audioAttached && device == m_audioDevice)
        return;
    m_audioAttached = p_deviceAvailable;
    m_audioDevice = device;
    post("attach audio", [this, p_deviceAvailable] { m_hosted->attachAudio(p_deviceAvailable); });
}

void DeckPlayerHost::setLoop(bool p_loop)
{
    post("loop", [this, p_loop] { m_hosted->setLoop(p_loop); });
}

void DeckPlayerHost::hideVideoTrack()
{
    // Posted after a setSource(), it reaches the player after that source, as the queue keeps the
    // order of the calls.
    post("hide video track", [this] { m_hosted->hideVideoTrack(); });
}

void DeckPlayerHost::setBackground(bool p_background)
{
    post(p_background ? "background" : "foreground", [this, p_background] { m_hosted->setBackground(p_background); });
}
