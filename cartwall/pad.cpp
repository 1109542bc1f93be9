/*
 * Runs one pad of a board: it loads a media file, asks for its playback by signal and shows its
 * counters and glow. setMedia checks the file, guesses its kind from the header and sends a
 * request to the thumbnail helper; answers come back later through showThumbnail, takeDuration,
 * takeVideoFormat and takeMediaKind. A click emits the path instead of playing it, and the glow
 * follows the signals of UniversalComponents. The tick timer doubles as the running flag, so
 * starting or stopping it changes what isRunning reports. swapContentWith trades content fields
 * between two pads, then restarts or stops their timers to match.
 */
#include "cartwall/pad.h"

#include "cartwall/padappearance.h"
#include "cartwall/padcontrols.h"
#include "cartwall/padform.h"
#include "cartwall/padicons.h"
#include "cartwall/padplayhead.h"
#include "cartwall/padthumbnails.h"
#include "cartwall/padwindow.h"
#include "cartwall/soundboard.h"
#include "log/playlog.h"
#include "media/mediaprobe.h"
#include "media/thumbnailgenerator.h"
#include "cartwall/universalcomponents.h"

#include <QApplication>
#include <QDateTime>
#include <QDebug>
#include <QDrag>
#include <QDragEnterEvent>
#include <QDropEvent>
#include <QFileInfo>
#include <QGridLayout>
#include <QHash>
#include <QIcon>
#include <QLabel>
#include <QMimeData>
#include <QMimeDatabase>
#include <QMouseEvent>
#include <QPushButton>
#include <QSet>
#include <QTimer>
#include <QToolButton>

#include <utility>

namespace {

const char *const ToolButtonStyle = "QToolButton{border:none;background:transparent;padding:0px;}";

// Live pads of this process; a drag payload is only trusted when it names one.
QSet<const pad *> &livePads()
{
    // Built on first use, so it exists before the first constructor registers a pad. The pointers
    // are const because they are compared and not used to change a pad.
    static QSet<const pad *> pads;
    return pads;
}

// What a file's header said, by path, size and time of change: pads sharing
// files, a cloned board and a reopened project ask the disk once per file.
struct HeaderSeen
{
    qint64 size = -1;
    QDateTime changed;
    QString mimeName;
};

// Upper bound of the header cache. There is no eviction of single entries: reaching the bound
// empties the whole cache.
constexpr int HeadersKept = 4096;

// Answers from the cache while size and time of change still match, and otherwise asks MediaProbe,
// with p_waitMs as the limit of the wait. The cache has no lock, so calls must stay on one thread.
QString headerMimeName(const QString &p_path, int p_waitMs)
{
    static QHash<QString, HeaderSeen> seen;
    const QFileInfo info(p_path);
    const auto found = seen.constFind(p_path);
    if (found != seen.cend() && found->size == info.size() && found->changed == info.lastModified())
        return found->mimeName;
    // An empty name is returned but not stored. Kept in the cache, one slow answer would leave the
    // file without a type until its size or time changed; this way the next load asks again.
    const QString name = MediaProbe::mimeNameWithin(p_path, p_waitMs);
    if (name.isEmpty())
        return name;
    // With 4096 entries present, the next store clears them and leaves one. Files seen earlier are
    // then asked for once more, which costs time but changes no result.
    if (seen.size() >= HeadersKept)
        seen.clear();
    // Replaces a stale entry for the same path, so a changed file does not take a second place.
    seen.insert(p_path, {info.size(), info.lastModified(), name});
    return name;
}

} // namespace

// The form comes first because the button must exist before its filter and click are connected.
// The helpers get the pad pointer while the child widgets are still missing, so their constructors
// must not reach for those.
pad::pad(QWidget *parent)
    : QWidget(parent)
    , m_ui(new PadForm)
{
    livePads().insert(this);
    m_ui->setupUi(this);
    setAcceptDrops(true);
    m_appearance = std::make_unique<PadAppearance>(this);
    m_controls = std::make_unique<PadControls>(this);
    // The playhead gets the elapsed time through this callback and so follows the same clock and
    // offset as the pad's counters.
    m_playhead = std::make_unique<PadPlayhead>(this, [this] { return runningElapsedMs(); });
    // Hover, press, move and drag events go to the button, so the pad sees them through
    // eventFilter.
    m_ui->button->installEventFilter(this);
    connect(m_ui->button, &QPushButton::clicked, this, &pad::handleClick);

    m_thumbnailAnswers = std::make_unique<PadThumbnails>(this, new ThumbnailGenerator(this));

    setupChildWidgets();

    m_settingsButton->hide();
    m_color = QColor(80, 80, 80);
    m_settingsButton->setIcon(PadIcons::icon(QStringLiteral(":/icon/settings-white")));
    m_playlistLabel = new QLabel(this);
    m_playlistLabel->setObjectName(QStringLiteral("playlistLabel"));
    m_playlistLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    QFont playlistFont = m_playlistLabel->font();
    playlistFont.setBold(true);
    m_playlistLabel->setFont(playlistFont);
    m_playlistLabel->setStyleSheet(QStringLiteral("QLabel {background: transparent;font-weight: bold;}"));
    m_playlistLabel->hide();
    // These refreshes run last, once the labels, buttons and colour they may draw on are there.
    m_appearance->refreshLoopIcon();
    m_controls->refreshLoopBadge();
    m_appearance->refreshStyle();
}

pad::~pad()
{
    // Taken out first, so a drag payload that names this pad no longer resolves. The helpers are
    // destroyed after this body, when m_ui is already gone, so their destructors must not use the
    // form.
    livePads().remove(this);
    // The overlay counts holds of all pads; a pad that dies waiting must not keep it up.
    if (m_loadingPending)
        releaseLoadingOverlay(m_loadingPath);
    delete m_ui;
}

void pad::setupChildWidgets()
{
    m_settingsButton = new QToolButton(this);
    m_settingsButton->setObjectName(QStringLiteral("settingsButton"));
    m_settingsButton->setIcon(PadIcons::icon(QStringLiteral(":/icon/settings")));
    m_settingsButton->setIconSize(QSize(24, 24));
    m_settingsButton->setFixedSize(30, 30);
    m_settingsButton->setAutoRaise(true);
    m_settingsButton->setStyleSheet(QString::fromLatin1(ToolButtonStyle));
    // The lambda looks up m_controls at click time, so replacing the helper would not leave a
    // stale pointer here.
    connect(m_settingsButton, &QToolButton::clicked, this, [this]() { m_controls->showContextMenu(); });

    m_previewButton = new QToolButton(this);
    m_previewButton->setObjectName(QStringLiteral("previewButton"));
    m_previewButton->setIcon(PadIcons::icon(QStringLiteral(":/icon/eye")));
    m_previewButton->setIconSize(QSize(24, 24));
    m_previewButton->setAutoRaise(true);
    // Its sheet is the badge's, set when the badges are laid out.
    m_previewButton->show();
    m_previewButton->raise();
    connect(m_previewButton, &QToolButton::clicked, this, &pad::togglePreviewMode);

    m_infoLabel = new QLabel(this);
    m_infoLabel->setObjectName(QStringLiteral("infoLabel"));
    m_infoLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    m_infoLabel->setStyleSheet(QStringLiteral("QLabel {color: white;background: transparent;}"));

    m_shortcutLabel = new QLabel(this);
    m_shortcutLabel->setObjectName(QStringLiteral("shortcutLabel"));
    QFont shortcutFont = m_shortcutLabel->font();
    shortcutFont.setWeight(QFont::Bold);
    m_shortcutLabel->setFont(shortcutFont);
    m_shortcutLabel->setAlignment(Qt::AlignCenter);
    m_shortcutLabel->setStyleSheet(QStringLiteral(
        "QLabel {color:white;background:transparent;font-size:18px;font-weight:bold;}"));
    m_shortcutLabel->hide();

    // Being active is what isRunning means. The interval is not set here; resumeAfterSwap starts
    // the timer with 1000 ms.
    m_tickTimer = new QTimer(this);
    // A coarse timer may fire early and show the same second twice.
    m_tickTimer->setTimerType(Qt::PreciseTimer);
    connect(m_tickTimer, &QTimer::timeout, this, [this]() {
        m_controls->onTick();
        m_playhead->onTick();
    });
    m_glowTimer = new QTimer(this);
    // 50 ms gives 20 glow steps a second while the timer is active.
    m_glowTimer->setInterval(50);
    connect(m_glowTimer, &QTimer::timeout, this, [this]() { m_appearance->stepGlow(); });

    m_loopButton = new QToolButton(this);
    m_loopButton->setObjectName(QStringLiteral("loopButton"));
    m_loopButton->setIcon(PadIcons::icon(QStringLiteral(":/icon/loop-white")));
    m_loopButton->setIconSize(QSize(24, 24));
    m_loopButton->setAutoRaise(true);
    m_loopButton->hide();
}

// ---------------------------------------------------------------------------
// Loading

void pad::setMedia(const QString &path)
{
    // An empty path leaves the present content alone; emptying a pad is the task of clearMedia.
    if (path.isEmpty())
        return;
    forgetFile();
    // Set before the checks, so a pad whose file is missing or refused still knows which path it
    // was given.
    m_filePath = path;

    // A stat only: a FIFO or device would block the first reader, so it is never opened.
    const MediaInfo::Kind fileKind = MediaProbe::fileKind(path);
    if (fileKind == MediaInfo::Missing) {
        logWarning(QStringLiteral("Video file missing \"%1\"").arg(path));
        refuseFile();
        return;
    }
    if (fileKind == MediaInfo::NotRegular) {
        qWarning() << "PAD MEDIA: refused, not a regular file" << path << "pad =" << this;
        logWarning(QStringLiteral("Not a media file \"%1\"").arg(path));
        refuseFile();
        return;
    }
    // Sets m_isVideo and m_isImage, which the overlay test further down reads, so it has to come
    // before that.
    detectMediaType(path);

    m_source = QUrl::fromLocalFile(path);
    qDebug() << "PAD MEDIA SOURCE:" << path << "isImage =" << m_isImage;
    m_appearance->refreshStyle();

    // Must be true before the request goes out: takeMediaKind drops an answer while the pad has no
    // media.
    m_hasMedia = true;
    m_controls->onTick();
    // Pictures and videos are read off the GUI thread; the overlay covers the wait.
    if (m_isVideo || m_isImage)
        holdLoadingOverlay(path);
    // Every file is asked for: the answer also classifies it by its streams and
    // brings its duration, so the pad opens nothing itself.
    m_thumbnailAnswers->request();

    update();
    m_infoLabel->show();
    m_settingsButton->show();
    m_loopButton->hide();
    // A new file starts without the loop of the one before. The loop badge and icon are refreshed
    // after this line so that they show the new state.
    m_loopEnabled = false;
    m_ui->button->setEnabled(true);
    m_controls->refreshButtonText();
    m_appearance->refreshStyle();
    m_controls->refreshLoopBadge();
    m_appearance->refreshLoopIcon();
    emit mediaContentChanged();
}

void pad::forgetFile()
{
    // Nothing of the previous file may survive into the next one, present or missing.
    m_playhead->stop();
    m_source.clear();
    resetThumbnail();
    m_videoSize = QSize();
    m_mediaType = Unknown;
    m_playhead->reset();
    // Cue points belong to the file that is leaving. They are reset before the duration, the same
    // order as in setCueSettings, where a changed cue is followed by setting the length again.
    m_cue = PadCueSettings();
    m_controls->setDuration(0);
}

void pad::setCueSettings(const PadCueSettings &settings)
{
    // The bounded values are compared, not the raw ones: an out-of-range setting that is cut back
    // to the present cue causes no repaint and no signal.
    const PadCueSettings bounded = settings.bounded();
    if (bounded == m_cue)
        return;
    m_cue = bounded;
    qDebug() << "PAD CUE:" << this << m_filePath << "in =" << m_cue.inMs << "out =" << m_cue.outMs
             << "fade in =" << m_cue.fadeInMs << "fade out =" << m_cue.fadeOutMs << "gain dB =" << m_cue.gainDb()
             << "end =" << PadCueSettings::endActionText(m_cue.endAction);
    // A running pad keeps the length it started with; the next start uses the new one.
    if (!isRunning())
        m_controls->setDuration(m_fileDurationMs);
    update();
    emit cueSettingsChanged(this);
}

// Leaves the pad with a path but no media: the button is disabled and the thumbnail counts as
// failed. The flags are set before the refreshes, which should show the refused state.
void pad::refuseFile()
{
    m_hasMedia = false;
    m_thumbnailFailed = true;
    m_ui->button->setEnabled(false);
    m_controls->onTick();
    m_controls->refreshButtonText();
    m_appearance->refreshStyle();
    update();
}

// Empties the pad unless it owns the program. The colour, shortcut key and preview mode stay, so
// the next file loaded here finds them unchanged.
void pad::clearMedia()
{
    if (ownsProgram()) {
        qWarning() << "PAD: not cleared, pad on air" << this << m_filePath;
        return;
    }
    qDebug() << ">>> PAD CLEARED:" << this << m_filePath;
    // The request is forgotten further down, so no later answer can be relied on to end this hold
    // on the overlay.
    if (m_loadingPending)
        releaseLoadingOverlay(m_loadingPath);
    m_playhead->stop();
    // From here isRunning is false. The clock and offset are cleared with it, so a later run does
    // not begin with the old elapsed time.
    m_tickTimer->stop();
    m_runClock.invalidate();
    m_startOffsetMs = 0;
    m_filePath.clear();
    m_source.clear();
    resetThumbnail();
    m_videoSize = QSize();
    m_hasMedia = false;
    m_isVideo = false;
    m_isImage = false;
    m_mediaType = Unknown;
    m_playhead->reset();
    m_loopEnabled = false;
    m_cue = PadCueSettings();
    m_controls->setDuration(0);
    m_infoLabel->clear();
    m_infoLabel->hide();
    m_settingsButton->hide();
    m_ui->button->setChecked(false);
    m_ui->button->setEnabled(false);
    // Runs after the fields are empty, and the signal follows it, so a receiver that reads the pad
    // finds it cleared.
    refreshAll();
    emit mediaContentChanged();
}

void pad::resetThumbnail()
{
    // Has to come before forgetRequest, while the pending request is still on record.
    m_thumbnailAnswers->handOnPendingRequest();
    m_thumbnail = QImage();
    m_thumbnailSize = QSize();
    m_thumbnailLoaded = false;
    m_stillImage = QImage();
    m_thumbnailFailed = false;
    m_thumbnailAnswers->forgetRequest();
    // m_mediaType is not reset here. forgetFile and clearMedia set it to Unknown themselves, which
    // keeps the type and these two flags in step.
    m_isVideo = false;
    m_isImage = false;
}

void pad::detectMediaType(const QString &path)
{
    // What the header suggests; the streams decide when the generator has read them.
    // A file that does not answer (a share gone away) must not hold the GUI thread.
    const QString name = headerMimeName(path, HeaderWaitMs);
    applyMediaKind(MediaProbe::kindFromMime(name));
    qDebug() << "PAD MEDIA:" << path << "MIME =" << name << "isVideo =" << m_isVideo
             << "isImage =" << m_isImage << "mediaType =" << int(m_mediaType);
}

// Translates a MediaInfo kind into the pad's own type and derives both flags from it, so at most
// one of them is true. Audio leaves both false, and so does Missing, NotRegular or another value,
// which becomes Unknown. Setting m_mediaType elsewhere without the flags would break that
// agreement.
void pad::applyMediaKind(int kind)
{
    switch (kind) {
    case MediaInfo::Video:
        m_mediaType = Video;
        break;
    case MediaInfo::Image:
        m_mediaType = Image;
        break;
    case MediaInfo::Audio:
        m_mediaType = Audio;
        break;
    default:
        m_mediaType = Unknown;
        break;
    }
    m_isVideo = m_mediaType == Video;
    m_isImage = m_mediaType == Image;
}

// A pad holds the overlay at most once, however many files are loaded while it waits. If A is
// followed by B before A is answered, there is one beginMediaLoading; a release for A is ignored
// because the path differs, and the release for B ends the hold.
void pad::holdLoadingOverlay(const QString &path)
{
    if (m_loadingPending) {
        // The generator drops the earlier request, so wait for this answer instead.
        m_loadingPath = path;
        return;
    }
    // Outside a PadWindow there is no overlay. m_loadingPending then stays false, so the matching
    // release does nothing either.
    auto *host = dynamic_cast<PadWindow *>(window());
    if (!host)
        return;
    m_loadingPending = true;
    m_loadingPath = path;
    host->beginMediaLoading();
}

void pad::releaseLoadingOverlay(const QString &filePath)
{
    if (!m_loadingPending || filePath != m_loadingPath)
        return;
    // Callers may pass m_loadingPath itself by reference. The clear then empties filePath too, so
    // it must not be read after this point.
    m_loadingPending = false;
    m_loadingPath.clear();
    if (auto *host = dynamic_cast<PadWindow *>(window()))
        host->endMediaLoading();
}

void pad::showThumbnail(ThumbnailAnswer, const QImage &image)
{
    // If takeVideoFormat has already stored 1920x1080, a 320x180 thumbnail is recorded as
    // 1920x1080. Without a stored size the recorded size is that of the image.
    m_thumbnail = image;
    // The thumbnail is scaled to what the pad paints; its size is the source's.
    m_thumbnailSize = m_videoSize.isValid() ? m_videoSize : image.size();
    m_thumbnailLoaded = true;
    m_thumbnailFailed = false;
    // QImage shares its pixels until one side is changed, so this second reference costs no copy.
    if (m_isImage)
        m_stillImage = image;
    qDebug() << ">>> THUMBNAIL LOADED - updating button text" << this << m_filePath << image.size();
    m_controls->refreshButtonText();
    update();
}

// m_hasMedia is left alone: a file without a usable picture can still be played from the pad.
void pad::showThumbnailFailed(ThumbnailAnswer)
{
    m_thumbnailFailed = true;
    m_controls->refreshButtonText();
    update();
}

void pad::takeDuration(ThumbnailAnswer, qint64 durationMs)
{
    m_controls->setDuration(durationMs);
    update();
}

// mediaResolution gives a new answer for a video from here on, hence the signal.
void pad::takeVideoFormat(ThumbnailAnswer, const QSize &size)
{
    m_videoSize = size;
    emit mediaContentChanged();
}

// Corrects the header's guess once the streams are known. If the header said Video and the answer
// is Audio, the flags change, the pad is redrawn and the signal goes out. If the kind is the same,
// nothing is redrawn or emitted. An answer that comes after the pad was cleared is dropped.
void pad::takeMediaKind(ThumbnailAnswer, int kind)
{
    if (!m_hasMedia)
        return;
    const MediaType before = m_mediaType;
    applyMediaKind(kind);
    qDebug() << "PAD MEDIA PROBED:" << m_filePath << "mediaType =" << int(before) << "->" << int(m_mediaType);
    if (m_mediaType == before)
        return;
    m_controls->onTick();
    refreshAll();
    emit mediaContentChanged();
}

// ---------------------------------------------------------------------------
// Accessors

qint64 pad::positionMs() const
{
    return m_playhead->position();
}

float pad::progress() const
{
    return m_playhead->progress();
}

// A video reports its stream size, which is invalid until takeVideoFormat has run. A picture
// reports the size recorded with its thumbnail. Other kinds get an invalid QSize, so callers
// should test isValid.
QSize pad::mediaResolution() const
{
    if (m_isVideo)
        return m_videoSize;
    if (m_isImage)
        return m_thumbnailSize;
    return QSize();
}


void pad::setColor(const QColor &color)
{
    // An invalid colour keeps the present one instead of resetting it.
    if (!color.isValid())
        return;
    m_color = color;
    m_appearance->refreshStyle();
    m_appearance->refreshLoopIcon();
    update();
}

void pad::setLoopEnabled(bool enabled) { m_controls->setLoopEnabled(enabled); }
void pad::setShortcutKey(int key) { m_controls->setShortcutKey(key); }

// Stores the key in this pad and redraws its badge, nothing more; setShortcutKey goes through
// m_controls instead.
void pad::setOwnShortcutKey(int key)
{
    m_shortcutKey = key;
    m_controls->refreshShortcutBadge();
}

void pad::triggerFromShortcut()
{
    // click() runs handleClick before it returns, so the flag is set for just that one click. On a
    // disabled button click() does nothing, which makes the key of an empty pad harmless.
    m_triggeredByShortcut = true;
    m_ui->button->click();
    m_triggeredByShortcut = false;
}

void pad::playToDeckA()
{
    // Goes straight to the deck: preview mode and the mandatory ID check of handleClick play no
    // part here.
    if (!m_hasMedia)
        return;
    emit deckASingleContentRequested(this, m_filePath);
    qDebug() << ">>> PAD PLAY MEDIA → DECK A:" << this << m_filePath;
}


void pad::setPreviewMode(bool enabled)
{
    // There is only a toggle, so asking for the present mode must do nothing; otherwise a repeated
    // call would switch it back.
    if (m_previewMode != enabled)
        togglePreviewMode();
}

bool pad::isRunning() const
{
    return m_tickTimer->isActive();
}

bool pad::ownsProgram() const
{
    // A pad without components owns nothing, which lets clearing and swapping go ahead.
    return m_universal && m_universal->isProgramOwner(this);
}

void pad::markPlaybackStarted() { m_controls->markPlaybackStarted(); }
void pad::markPlaybackStopped() { m_controls->markPlaybackStopped(); }

void pad::setPlaylistState(bool inPlaylist, bool playlistLoop)
{
    m_inPlaylist = inPlaylist;
    m_playlistLoop = playlistLoop;
    m_controls->refreshLoopBadge();
}


void pad::setPlaylistShortcut(int key)
{
    m_playlistShortcutKey = key;
    m_controls->refreshShortcutBadge();
}

void pad::refreshPlaylistBadge() { m_controls->refreshPlaylistBadge(); }
void pad::setGlowActive(bool active) { m_appearance->setGlowActive(active); }

void pad::setUsePlaylistGlowColor(bool use)
{
    m_usePlaylistGlowColor = use;
    update();
}


void pad::setPlaylistGlowColor(const QColor &color)
{
    m_playlistGlowColor = color;
    update();
}


// The payload is the pad's address as decimal text, for example "4096" for address 0x1000. It has
// a meaning in this process alone.
QByteArray pad::dragPayload() const
{
    return QByteArray::number(quintptr(this));
}

// Turns the text back into a number and looks for a live pad at that address. The number itself is
// not dereferenced, so a malformed text, zero or an address without a live pad gives a null
// pointer. The const_cast undoes the const that the set adds.
pad *pad::fromDragPayload(const QByteArray &payload)
{
    bool ok = false;
    const quintptr value = quintptr(payload.trimmed().toULongLong(&ok));
    if (!ok || value == 0)
        return nullptr;
    for (const pad *candidate : livePads()) {
        if (quintptr(candidate) == value)
            return const_cast<pad *>(candidate);
    }
    return nullptr;
}

// ---------------------------------------------------------------------------
// Clicks

void pad::handleClick()
{
    qDebug() << ">>> BUTTON CLICK:" << this << m_filePath;
    // A pad without a board cannot be started by click, since the ID check and the hover time both
    // come from the board.
    if (!m_board)
        return;
    // A key press skips the mandatory ID check. For a mouse click a failed check is logged, and
    // the click goes on.
    if (m_triggeredByShortcut) {
        qDebug() << ">>> KEYBOARD SHORTCUT" << "MANDATORY ID bypassed" << "source =" << this;
    } else if (!m_board->checkMandatoryId(this)) {
        qWarning() << "MANDATORY ID INVALID — playback not blocked" << "source =" << this
                   << "path =" << m_filePath;
    }
    logInfo(QStringLiteral("TIME BEFORE BEING PLAYED %1 ms | Source=%2")
                .arg(QString::number(m_board->hoverElapsedMs(), 10), m_filePath));
    if (!m_hasMedia)
        return;
    // In preview mode the path goes out by previewRequested and the return keeps it off the deck.
    if (m_previewMode) {
        qDebug() << ">>> PAD PREVIEW REQUESTED:" << this << m_filePath;
        emit previewRequested(this, m_filePath);
        return;
    }
    // The running state does not change here; the pad has asked for playback but is not marked as
    // started.
    emit deckASingleContentRequested(this, m_filePath);
    qDebug() << ">>> PAD PLAY MEDIA → DECK A:" << this << m_filePath;
}

void pad::togglePreviewMode()
{
    m_previewMode = !m_previewMode;
    m_previewButton->setIcon(PadIcons::icon(m_previewMode ? QStringLiteral(":/icon/eye-off")
                                                 : QStringLiteral(":/icon/eye")));
    // Follows the change of mode because the preview button gets its style sheet with the badge
    // layout.
    m_appearance->layoutBadges();
    update();
}

// ---------------------------------------------------------------------------
// Events

bool pad::eventFilter(QObject *watched, QEvent *event)
{
    if (watched != m_ui->button)
        return QWidget::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::Enter:
        // The board is told of the hover, and false lets the button handle the event as well.
        if (m_board)
            m_board->padHoverEntered(this);
        return false;
    case QEvent::Leave:
        if (m_board)
            m_board->padHoverLeft(this);
        return false;
    case QEvent::DragEnter: {
        auto *drag = static_cast<QDragEnterEvent *>(event);
        if (drag->mimeData() && drag->mimeData()->hasFormat(QLatin1String(PlaylistRemoveMimeType))) {
            drag->acceptProposedAction();
            return true;
        }
        break;
    }
    case QEvent::MouseButtonPress: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        // Kept in button coordinates, the same as the later moves, so the two can be subtracted.
        if (mouse->button() == Qt::LeftButton)
            m_pressPos = mouse->position().toPoint();
        break;
    }
    case QEvent::MouseMove: {
        auto *mouse = static_cast<QMouseEvent *>(event);
        if (!(mouse->buttons() & Qt::LeftButton))
            break;
        const QPoint delta = mouse->position().toPoint() - m_pressPos;
        // Keeps a shaky click from becoming a drag. With a start distance of 10, a move by 6 and 3
        // gives 9 and is ignored, while 6 and 4 gives 10 and starts the drag.
        if (delta.manhattanLength() < QApplication::startDragDistance())
            break;
        startDrag();
        return true;
    }
    default:
        break;
    }
    return QWidget::eventFilter(watched, event);
}

void pad::startDrag()
{
    // The QDrag takes ownership of the mime data, and Qt disposes of the drag object when it is
    // done.
    auto *mime = new QMimeData;
    mime->setData(QLatin1String(PadMimeType), dragPayload());
    auto *drag = new QDrag(m_ui->button);
    drag->setMimeData(mime);
    qDebug() << "PAD: drag started" << this << m_filePath;
    // Returns when the drag is over. A drop on another pad is handled meanwhile, so this pad may
    // hold different content afterwards.
    drag->exec(Qt::MoveAction);
}

void pad::paintEvent(QPaintEvent *)
{
    m_appearance->paint();
}

void pad::resizeEvent(QResizeEvent *event)
{
    QWidget::resizeEvent(event);
    m_appearance->layoutBadges();
    // At 200x150 the label covers x 30 to 160 and the settings button starts at x 155. They
    // overlap by 5 pixels, so the button is raised after the label to stay on top.
    m_infoLabel->setGeometry(30, height() - 37, width() - 70, 24);
    m_infoLabel->raise();
    m_settingsButton->setGeometry(width() - 45, height() - 40, 30, 30);
    m_settingsButton->raise();
    m_controls->onTick();
}

void pad::dragEnterEvent(QDragEnterEvent *event)
{
    qDebug() << "PAD: dragEnterEvent received";
    const QMimeData *data = event->mimeData();
    if (!data) {
        event->ignore();
        return;
    }
    if (data->hasFormat(QLatin1String(PlaylistRemoveMimeType))
        && !data->hasFormat(QLatin1String(PadMimeType)))
        qDebug() << "PAD: PLAYLIST REMOVE dragEnter";
    // Data of other formats is accepted here too; handleDrop sorts it out and may still refuse it.
    event->acceptProposedAction();
}

void pad::dropEvent(QDropEvent *event)
{
    if (handleDrop(event))
        event->acceptProposedAction();
    else
        event->ignore();
}

// Tries the pad format first, then playlist removal, then file URLs. True means the drop is dealt
// with, even if nothing changed.
bool pad::handleDrop(QDropEvent *event)
{
    const QMimeData *data = event->mimeData();
    if (!data)
        return false;
    // Only a different live pad of the same board is swapped. A pad drop that does not qualify
    // ends here and is not looked at as a file.
    if (data->hasFormat(QLatin1String(PadMimeType))) {
        pad *dragged = fromDragPayload(data->data(QLatin1String(PadMimeType)));
        if (dragged && dragged != this && m_board && dragged->ownerBoard() == m_board)
            dragged->swapContentWith(this);
        else
            qDebug() << "PAD: pad drop ignored" << "source =" << dragged << "target =" << this;
        return true;
    }
    if (data->hasFormat(QLatin1String(PlaylistRemoveMimeType))) {
        qDebug() << "PAD: PLAYLIST REMOVE drop" << this;
        if (m_board)
            m_board->removePadFromPlaylists(this);
        return true;
    }
    const QList<QUrl> urls = data->urls();
    // Several files do not fit one pad, so the list is passed on and this pad keeps its content.
    if (urls.size() >= 2) {
        emit multipleFilesDropped(urls);
        return true;
    }
    if (urls.size() == 1) {
        const QString local = urls.first().toLocalFile();
        // toLocalFile is empty for a URL that is not a local file, such as a web address.
        if (local.isEmpty())
            return false;
        // A folder or a file gone since the drag began would replace good content with none.
        if (!QFileInfo(local).isFile()) {
            qWarning() << "PAD: drop refused, not a file" << local << "pad =" << this;
            return false;
        }
        setMedia(local);
        return true;
    }
    return false;
}

// ---------------------------------------------------------------------------
// Swapping contents

bool pad::swapContentWith(pad *other)
{
    // Each refusal returns before the first swap, so false means that both pads are unchanged.
    if (!other || other == this)
        return false;
    // The lock of either board is enough to refuse.
    if ((m_board && m_board->isPadSwapLocked())
        || (other->m_board && other->m_board->isPadSwapLocked())) {
        qDebug() << ">>> PAD SWAP REFUSED: swap lock" << this << other;
        return false;
    }
    // The program record and the on-air state stay with the pad object.
    if (ownsProgram() || other->ownsProgram()) {
        qWarning() << ">>> PAD SWAP REFUSED: program owner" << this << other;
        return false;
    }
    qDebug() << ">>> PAD SWAP:" << this << m_filePath << "<->" << other << other->m_filePath;

    // Read before anything moves: resumeAfterSwap rewrites the timer, clock and offset of the
    // first pad, and its old values are still needed for the second.
    const bool thisRunning = isRunning();
    const bool otherRunning = other->isRunning();
    const qint64 thisPosition = m_playhead->position();
    const qint64 otherPosition = other->m_playhead->position();
    const qint64 thisElapsedMs = runningElapsedMs();
    const qint64 otherElapsedMs = other->runningElapsedMs();

    // The content moves field by field. A new field that belongs to the content must be added to
    // this list, or it stays behind with the wrong file.
    std::swap(m_filePath, other->m_filePath);
    std::swap(m_source, other->m_source);
    std::swap(m_hasMedia, other->m_hasMedia);
    std::swap(m_isVideo, other->m_isVideo);
    std::swap(m_isImage, other->m_isImage);
    std::swap(m_mediaType, other->m_mediaType);
    std::swap(m_stillImage, other->m_stillImage);
    std::swap(m_videoSize, other->m_videoSize);
    std::swap(m_thumbnail, other->m_thumbnail);
    std::swap(m_thumbnailSize, other->m_thumbnailSize);
    std::swap(m_thumbnailLoaded, other->m_thumbnailLoaded);
    std::swap(m_thumbnailFailed, other->m_thumbnailFailed);
    // Open requests travel with their files, so that a late answer reaches the pad which now shows
    // the file.
    PadThumbnails::swapRequests(*m_thumbnailAnswers, *other->m_thumbnailAnswers);
    std::swap(m_loopEnabled, other->m_loopEnabled);
    std::swap(m_durationMs, other->m_durationMs);
    std::swap(m_fileDurationMs, other->m_fileDurationMs);
    std::swap(m_cue, other->m_cue);
    // Kept aside because place() on this pad overwrites the progress that the other one still has
    // to receive.
    const float thisProgress = progress();
    m_playhead->place(otherPosition, other->progress());
    other->m_playhead->place(thisPosition, thisProgress);
    std::swap(m_durationSec, other->m_durationSec);
    std::swap(m_elapsedSec, other->m_elapsedSec);
    std::swap(m_remainingSec, other->m_remainingSec);
    std::swap(m_color, other->m_color);
    std::swap(m_glowActive, other->m_glowActive);
    std::swap(m_glowLevel, other->m_glowLevel);
    std::swap(m_previewMode, other->m_previewMode);
    std::swap(m_shortcutKey, other->m_shortcutKey);

    // The values are handed over crosswise. If this pad ran for 12500 ms and the other was idle,
    // this one gets false and 0, and the other gets true and 12500.
    resumeAfterSwap(otherPosition, otherRunning, otherElapsedMs);
    other->resumeAfterSwap(thisPosition, thisRunning, thisElapsedMs);

    // The playlist fields are not among the swaps above. The board is told last, when both pads
    // are complete again.
    if (m_board && m_board == other->m_board)
        m_board->followPadSwap(this, other);
    return true;
}

qint64 pad::runningElapsedMs() const
{
    if (!isRunning())
        return 0;
    // The offset holds time from before the clock was last restarted. With an offset of 12500 and
    // a clock at 2000 the result is 14500; without a valid clock the offset alone counts.
    return (m_runClock.isValid() ? m_runClock.elapsed() : 0) + m_startOffsetMs;
}

// Brings buttons, counters, timers and labels in line with content that was just swapped in. The
// fields must be swapped already, since m_durationSec, m_hasMedia, m_glowActive and m_previewMode
// are read here.
void pad::resumeAfterSwap(qint64 positionMs, bool running, qint64 elapsedMs)
{
    m_ui->button->setEnabled(m_hasMedia);
    m_ui->button->setChecked(running);
    if (running) {
        // The counters go on from the elapsed time that came with the content.
        m_startOffsetMs = elapsedMs;
        // 12500 ms of a 30 s file gives 12 s elapsed and 18 s remaining. The lower bound of 0
        // covers a run that is longer than the stated duration.
        m_elapsedSec = int(elapsedMs / 1000);
        m_remainingSec = qMax(0, m_durationSec - m_elapsedSec);
        // The time so far is already in the offset, so the clock must begin at zero or it would be
        // counted twice.
        m_runClock.restart();
        m_tickTimer->start(1000);
    } else {
        m_tickTimer->stop();
    }
    // Comes after the clock, offset and timer are set, because the playhead's callback reads the
    // elapsed time from them.
    m_playhead->carry(positionMs, running);
    // The glow animation follows the glow state that came with the content.
    if (m_glowActive && !m_glowTimer->isActive())
        m_glowTimer->start();
    else if (!m_glowActive)
        m_glowTimer->stop();
    // The swap exchanged m_previewMode directly, without togglePreviewMode, so the icon has to be
    // set here.
    m_previewButton->setIcon(PadIcons::icon(m_previewMode ? QStringLiteral(":/icon/eye-off")
                                                 : QStringLiteral(":/icon/eye")));
    m_infoLabel->setVisible(m_hasMedia);
    m_settingsButton->setVisible(m_hasMedia);
    refreshAll();
}

// Redraws what depends on the pad's fields. Call it once they are final; a field changed
// afterwards needs its own refresh.
void pad::refreshAll()
{
    m_controls->refreshButtonText();
    m_appearance->refreshStyle();
    m_controls->refreshLoopBadge();
    m_appearance->refreshLoopIcon();
    m_controls->refreshShortcutBadge();
    m_controls->refreshPlaylistBadge();
    m_controls->onTick();
    update();
}

// ---------------------------------------------------------------------------
// On-air notifications

void pad::setUniversalComponents(UniversalComponents *components)
{
    // Returning for the same object also prevents a second set of connections, which would run
    // each handler twice.
    if (components == m_universal)
        return;
    // The old object must still exist at this point, and ownsProgram uses it as well. Pass null
    // before the components are destroyed.
    if (m_universal)
        disconnect(m_universal, nullptr, this, nullptr);
    m_universal = components;
    // With the connections gone no stopped signal can arrive any more, so the glow is ended here.
    if (!components) {
        setGlowActive(false);
        return;
    }
    connect(components, &UniversalComponents::playing, this,
            [this](pad *source) { handleUniversalPlaying(source); });
    connect(components, &UniversalComponents::stopped, this,
            [this](pad *source) { handleUniversalStopped(source); });
    connect(components, &UniversalComponents::ended, this,
            [this](pad *source) { handleUniversalEnded(source); });
}

void pad::handleUniversalPlaying(pad *source)
{
    qDebug() << "[GLOW] PLAYING received" << "this =" << this << "source =" << source
             << "match =" << (source == this);
    // The signal reaches every connected pad, so each one reacts to its own playback and ignores
    // the rest.
    if (source != this)
        return;
    const int playlist = m_board ? m_board->playlistNumberOf(this) : 0;
    qDebug() << "[GLOW] SOURCE PAD" << "pad =" << this << "path =" << m_filePath
             << "SoundBoard =" << m_board << "playlist =" << playlist;
    // A number above 0 means the pad is in a playlist and the board sets the glow. It also implies
    // that m_board is not null, because without a board the number is 0.
    if (playlist > 0)
        m_board->setPlaylistGlow(this, true);
    else
        setGlowActive(true);
}

void pad::handleUniversalStopped(pad *source)
{
    if (source != this)
        return;
    // The playlist is asked for again instead of remembered from the start. This handler ends the
    // glow and leaves the counters alone; stopping those belongs to the ended signal.
    if (m_board && m_board->playlistNumberOf(this) > 0)
        m_board->setPlaylistGlow(this, false);
    else
        setGlowActive(false);
}

void pad::handleUniversalEnded(pad *source)
{
    if (source != this)
        return;
    // Makes isRunning false, and runningElapsedMs then gives 0 even though m_runClock is not
    // reset. The style refresh has to come after this to see the stopped state.
    m_tickTimer->stop();
    m_playhead->stop();
    setGlowActive(false);
    // The info line stops looking on air once the counters stop.
    m_appearance->refreshStyle();
}
