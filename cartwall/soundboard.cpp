#include "cartwall/soundboard.h"

#include <QDebug>
#include <QEvent>
#include <QGridLayout>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QToolButton>
#include <QVBoxLayout>

void SoundBoardForm::setupUi(QWidget *) {}
void SoundBoardForm::retranslateUi(QWidget *) {}

SoundBoard::SoundBoard(QWidget *parent) : QWidget(parent), m_ui(new SoundBoardForm) {}
SoundBoard::~SoundBoard() { delete m_ui; }

int SoundBoard::rowCount() const { return int(m_grid.size()); }
int SoundBoard::columnCount() const { return m_grid.isEmpty() ? 0 : int(m_grid.first().size()); }
pad *SoundBoard::padAt(int, int) const { return nullptr; }
QList<pad *> SoundBoard::allPads() const { return {}; }
bool SoundBoard::containsPad(const pad *) const { return false; }
bool SoundBoard::cellOf(const pad *, int *, int *) const { return false; }
void SoundBoard::ensureGridSize(int, int) {}
pad *SoundBoard::fallbackPad() const { return m_fallbackPad; }
pad *SoundBoard::colorBarsPad() const { return m_colorBarsPad; }
QColor SoundBoard::boardColor() const { return m_boardColor; }
void SoundBoard::setBoardColor(const QColor &) {}
void SoundBoard::setPadSwapLocked(bool locked) { m_padSwapLocked = locked; }
bool SoundBoard::isPadSwapLocked() const { return m_padSwapLocked; }
bool SoundBoard::triggerShortcut(int) { return false; }
void SoundBoard::padHoverEntered(pad *) {}
void SoundBoard::padHoverLeft(pad *) {}
bool SoundBoard::checkMandatoryId(pad *) const { return false; }
qint64 SoundBoard::hoverElapsedMs() const { return 0; }
pad *SoundBoard::hoveredPad() const { return m_hoveredPad; }
void SoundBoard::setHoverClockForTesting(std::function<qint64()> elapsed) { m_hoverClockOverride = std::move(elapsed); }
void SoundBoard::distributeDroppedFiles(const QList<QUrl> &) {}
const QList<BoardPlaylist> &SoundBoard::playlists() const { return m_playlists; }
void SoundBoard::setPlaylists(const QList<BoardPlaylist> &playlists) { m_playlists = playlists; }
int SoundBoard::playlistNumberOf(const pad *) const { return 0; }
int SoundBoard::playlistPositionOf(const pad *) const { return 0; }
bool SoundBoard::playlistLoopOf(const pad *) const { return false; }
int SoundBoard::playlistShortcutOf(const pad *) const { return Qt::Key_unknown; }
qint64 SoundBoard::playlistTotalDurationMs(const pad *) const { return 0; }
void SoundBoard::startPlaylist(int, pad *) {}
void SoundBoard::cancelPlaylistSession(pad *) {}
void SoundBoard::handleDeckAFinished() {}
void SoundBoard::handleDeckBFinished() {}
void SoundBoard::checkFinalNaturalEnd(bool) {}
void SoundBoard::handleTransitionFinished() {}
bool SoundBoard::isSessionActive() const { return m_sessionActive; }
pad *SoundBoard::sessionOwner() const { return m_sessionOwner; }
qulonglong SoundBoard::sessionId() const { return m_sessionId; }
void SoundBoard::setPlaylistGlow(pad *, bool) {}
void SoundBoard::setPlaylistLoopForPad(pad *, bool) {}
void SoundBoard::setPlaylistShortcutForPad(pad *, int) {}
void SoundBoard::removePadFromPlaylists(pad *) {}
void SoundBoard::followPadSwap(pad *, pad *) {}
void SoundBoard::syncPadsWithPlaylists() {}
bool SoundBoard::eventFilter(QObject *watched, QEvent *event) { return QWidget::eventFilter(watched, event); }
void SoundBoard::keyPressEvent(QKeyEvent *event) { QWidget::keyPressEvent(event); }
void SoundBoard::changeEvent(QEvent *event) { QWidget::changeEvent(event); }
void SoundBoard::addRow() {}
void SoundBoard::addColumn() {}
void SoundBoard::removeRow() {}
void SoundBoard::removeColumn() {}
pad *SoundBoard::createPad() { return nullptr; }
void SoundBoard::wirePad(pad *) {}
void SoundBoard::placePad(pad *, int, int) {}
void SoundBoard::updateButtons() {}
bool SoundBoard::handleShortcutKey(QKeyEvent *) { return false; }
bool SoundBoard::filterMainBoardEvent(QEvent *) { return false; }
pad *SoundBoard::padAtIndex(int) const { return nullptr; }
