#pragma once

#include "cartwall/pad.h"

#include <QObject>
#include <QPointer>
#include <QString>

class BoardSelector;
class Crossfader;
class UniversalComponents;


// Decides which pad owns the program output. Every request of the boards, the
// emergency panel and the PGM monitor comes through one of the handlers; each
// accepts or ignores it, drives the crossfader and keeps the record of the owner.
// The record itself belongs to the main window (its quit check and the deck-end
// forwarding read it), so the routing works on the window's two members.
class ProgramRouting : public QObject
{
    Q_OBJECT

public:
    ProgramRouting(QPointer<pad> &p_currentPGMSource, bool &p_playlistLoopRestart,
                   QObject *p_parent = nullptr);

    void setCrossfader(Crossfader *p_crossfader);
    void setBoardSelector(BoardSelector *p_boardSelector);
    void setUniversalComponents(UniversalComponents *p_universalComponents);
    // The colour-bar request is served only while the monitor column exists.
    void setMonitorBoard(QObject *p_monitorBoard);
    // The emergency panel's pad: firing it again keeps it on air.
    void setEmergencyPad(pad *p_pad);

    pad *currentPGMSource() const { return m_currentPGMSource.data(); }
    // An owner whose content has not ended (a clip that ended keeps its
    // last picture and its record, but nothing plays).
    bool ownerIsPlaying() const;

    void handleSinglePlayRequest(pad *p_source, const QString &p_path);
    // p_cue: how the entry's pad plays its file (part, fades, level, end).
    void handlePgmPlaylistRequest(pad *p_source, qulonglong p_sessionId, const QString &p_path,
                                  qlonglong p_duration, const PadCueSettings &p_cue = PadCueSettings());
    void handlePlaylistDeckAContent(pad *p_source, qulonglong p_sessionId, const QString &p_path,
                                    qlonglong p_duration, const PadCueSettings &p_cue = PadCueSettings());
    void handlePlaylistDeckBContent(pad *p_source, qulonglong p_sessionId, const QString &p_path,
                                    qlonglong p_duration, const PadCueSettings &p_cue = PadCueSettings());
    void handlePlaylistEnded(pad *p_source);
    // The label of the request is not needed: the bars come from the current board.
    void handleColorBarsRequest();

public slots:
    void handlePadLoopEnabledChanged(pad *p_source, bool p_enabled);

signals:
    // PGM monitor connection points: its setStatus(text) and markPlaylistEnded().
    void pgmStatusRequested(QString status);
    void pgmPlaylistEnded();

private slots:
    void announceOwnerPlaying();
    void announceOwnerStopped();
    void noteEnded(pad *p_source);

private:
    bool hasCurrentSession(const pad *p_source, qulonglong p_sessionId) const;
    void stopProgram();
    bool isColorBarsPad(const pad *p_pad) const;
    void takeProgramAsSinglePad(pad *p_source, const QString &p_path);
    void releasePreviousOwner();
    void followOwner(pad *p_source);
    void preloadPlaylistDeck(bool p_deckB, pad *p_source, qulonglong p_sessionId, const QString &p_path,
                             qlonglong p_duration, const PadCueSettings &p_cue);
    // Loads p_path on the deck to play as p_cue says.
    void loadDeckWithCue(bool p_deckB, const QString &p_path, qlonglong p_duration, const PadCueSettings &p_cue);

    QPointer<pad> &m_currentPGMSource;
    bool &m_playlistLoopRestart;
    QPointer<Crossfader> m_crossfader;
    QPointer<BoardSelector> m_boardSelector;
    QPointer<UniversalComponents> m_universalComponents;
    QPointer<QObject> m_monitorBoard;
    QPointer<pad> m_emergencyPad;
    // The owner's content ended; cleared whenever the program is taken or stopped.
    bool m_ownerEnded = false;
};
