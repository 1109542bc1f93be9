#include "cartwall/pad.h"

#include "cartwall/padappearance.h"
#include "cartwall/padcontrols.h"

void PadForm::setupUi(QWidget *) {}
void PadForm::retranslateUi(QWidget *) {}

pad::pad(QWidget *parent) : QWidget(parent) {}
pad::~pad() = default;

void pad::setMedia(const QString &) {}
void pad::clearMedia() {}
QString pad::filePath() const { return m_filePath; }
bool pad::hasMedia() const { return m_hasMedia; }
bool pad::isImage() const { return m_isImage; }
bool pad::isVideo() const { return m_isVideo; }
pad::MediaType pad::mediaType() const { return m_mediaType; }
qint64 pad::durationMs() const { return m_durationMs; }
QSize pad::mediaResolution() const { return QSize(); }
QImage pad::thumbnail() const { return m_thumbnail; }
bool pad::isThumbnailLoaded() const { return m_thumbnailLoaded; }
float pad::progress() const { return m_progress; }
void pad::setOwnerBoard(SoundBoard *board) { m_board = board; }
SoundBoard *pad::ownerBoard() const { return m_board; }
QColor pad::color() const { return m_color; }
void pad::setColor(const QColor &c) { if (c.isValid()) m_color = c; }
bool pad::isLoopEnabled() const { return m_loopEnabled; }
void pad::setLoopEnabled(bool e) { m_loopEnabled = e; }
int pad::shortcutKey() const { return m_shortcutKey; }
void pad::setShortcutKey(int key) { m_shortcutKey = key; }
bool pad::matchesShortcut(int key) const { return key == m_shortcutKey; }
void pad::triggerFromShortcut() {}
void pad::playToDeckA() {}
bool pad::isPreviewMode() const { return m_previewMode; }
void pad::setPreviewMode(bool e) { m_previewMode = e; }
bool pad::isRunning() const { return false; }
void pad::markPlaybackStarted() {}
void pad::markPlaybackStopped() {}
void pad::setPlaylistState(bool in, bool loop) { m_inPlaylist = in; m_playlistLoop = loop; }
bool pad::isInPlaylist() const { return m_inPlaylist; }
bool pad::playlistLoop() const { return m_playlistLoop; }
void pad::setPlaylistShortcut(int key) { m_playlistShortcutKey = key; }
int pad::playlistShortcut() const { return m_playlistShortcutKey; }
void pad::refreshPlaylistBadge() {}
void pad::setGlowActive(bool a) { m_glowActive = a; }
bool pad::isGlowActive() const { return m_glowActive; }
float pad::glowLevel() const { return m_glowLevel; }
float pad::glowTarget() const { return m_glowTarget; }
void pad::setUsePlaylistGlowColor(bool u) { m_usePlaylistGlowColor = u; }
bool pad::usesPlaylistGlowColor() const { return m_usePlaylistGlowColor; }
void pad::setPlaylistGlowColor(const QColor &c) { m_playlistGlowColor = c; }
QColor pad::playlistGlowColor() const { return m_playlistGlowColor; }
void pad::setUniversalComponents(UniversalComponents *u) { m_universal = u; }
UniversalComponents *pad::universalComponents() const { return m_universal; }
bool pad::swapContentWith(pad *) { return false; }
QByteArray pad::dragPayload() const { return QByteArray(); }
pad *pad::fromDragPayload(const QByteArray &) { return nullptr; }

bool pad::eventFilter(QObject *w, QEvent *e) { return QWidget::eventFilter(w, e); }
void pad::paintEvent(QPaintEvent *) {}
void pad::resizeEvent(QResizeEvent *e) { QWidget::resizeEvent(e); }
void pad::dragEnterEvent(QDragEnterEvent *) {}
void pad::dropEvent(QDropEvent *) {}

void pad::handleClick() {}
void pad::togglePreviewMode() {}
void pad::onThumbnailReady(const QString &, const QImage &) {}
void pad::onThumbnailError(const QString &, const QString &) {}
void pad::onThumbnailDurationReady(const QString &, qlonglong) {}
void pad::onVideoFormatReady(const QString &, const QSize &) {}
void pad::onPlayerPositionChanged(qint64) {}
void pad::onPlayerDurationChanged(qint64) {}
void pad::onPlayerMediaStatusChanged(int) {}
