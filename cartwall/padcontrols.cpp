#include "cartwall/padcontrols.h"

#include "cartwall/pad.h"

PadControls::PadControls(pad *owner) : m_pad(owner) {}
void PadControls::refreshButtonText() {}
void PadControls::setDuration(qint64) {}
void PadControls::markPlaybackStarted() {}
void PadControls::markPlaybackStopped() {}
void PadControls::onTick() {}
void PadControls::refreshLoopBadge() {}
void PadControls::refreshShortcutBadge() {}
void PadControls::refreshPlaylistBadge() {}
void PadControls::setLoopEnabled(bool) {}
void PadControls::setShortcutKey(int) {}
void PadControls::showContextMenu() {}
QString PadControls::formatTime(qint64) { return QString(); }
QString PadControls::runningText(qint64, qint64, qint64, int) { return QString(); }
QString PadControls::staticText(int, bool, qint64) { return QString(); }
QString PadControls::darkMenuStyleSheet() { return QString(); }
