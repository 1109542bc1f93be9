#pragma once

#include "playout/playrange.h"

#include <QObject>
#include <QPointer>
#include <QSet>
#include <QString>
#include <QTimer>

#include <functional>

class Crossfader;
class DeckPlayer;
class DeckPlayerHost;

// Pre-rolls the pad the operator is about to click: one spare engine deck on
// a media thread of its own, off air, opens the file and decodes its first
// picture and sound, so that the deck on air can take it, thread and all,
// instead of opening the file cold. The program
// always comes first: while a deck on air loads, nothing is cued, and a cue
// is dropped as soon as the program loses frames.
class PadCue : public QObject
{
    Q_OBJECT

public:
    // How often the program's lost-frame count is read while a cue exists.
    static constexpr int ProgramCheckMs = 20;

    explicit PadCue(bool p_audioDevice, QObject *p_parent = nullptr);
    ~PadCue() override;

    // Cues p_path, played as p_range says, on the spare, replacing an earlier cue.
    void cue(const QString &p_path, const PlayRange &p_range = PlayRange());
    // The spare holding p_path in p_range, now the caller's (no parent), or
    // null when something else is cued. The next cue makes a fresh spare (its media
    // thread starts then, not on the click); the one taken is watched from
    // then on as a deck on air.
    DeckPlayerHost *take(const QString &p_path, const PlayRange &p_range = PlayRange());
    void drop();

    // The path cued (or waiting for the program to settle), or empty.
    QString cuedPath() const { return m_path.isEmpty() ? m_waiting : m_path; }
    bool isCueing() const { return !m_path.isEmpty(); }
    // The spare itself, for inspection; it stays owned here. Null before the
    // first cue and after a take.
    DeckPlayerHost *spare() const { return m_spare; }

    // The spares that follow play on a sound device, or without one.
    void setAudioDevice(bool p_audioDevice);
    // Frames the program lost so far (any monotonic count); a rise while a
    // cue exists drops it.
    void setLostFrameCounter(std::function<quint64()> p_lostFrames);
    // While p_deck loads, nothing is cued; a cue asked for meanwhile starts
    // once every watched deck has loaded.
    void watchDeck(DeckPlayer *p_deck);
    // Watches both decks of p_crossfader and the frames its program loses.
    void followProgram(Crossfader *p_crossfader);

signals:
    void cueStarted(const QString &p_path);
    void cueDropped(const QString &p_path, const QString &p_reason);
    void cueTaken(const QString &p_path);

private:
    void createSpare();
    void startCue(QString p_path, PlayRange p_range);
    void forget(const QString &p_reason);
    void checkProgram();
    void onDeckStatus(DeckPlayer *p_deck);
    bool deckLoading() const { return !m_loadingDecks.isEmpty(); }
    static void setBackground(DeckPlayerHost *p_player, bool p_background);

    DeckPlayerHost *m_spare = nullptr;
    QString m_path;
    QString m_waiting;
    // How the cued (or waiting) file plays: a cue of another part is another cue.
    PlayRange m_range;
    bool m_audioDevice = false;
    std::function<quint64()> m_lostFrames;
    quint64 m_lostAtCue = 0;
    QTimer m_programCheck;
    QSet<DeckPlayer *> m_loadingDecks;
    int m_spares = 0;
};
