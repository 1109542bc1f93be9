#pragma once

#include "cartwall/pad.h"
#include "playout/programsourcerecord.h"

#include <QMetaType>
#include <QObject>
#include <QPointer>
#include <QString>

// Kind of program source. The values travel in signals and the play log.
enum UniversalSourceLabel {
    SinglePad = 0,
    Playlist = 1,
    Emergency = 2,
    Colorbars = 3
};

// How the source uses the decks.
enum UniversalDeckScenario {
    SingleDeck = 0,
    PlaylistDecks = 1
};

enum UniversalDeckRouting {
    NoRouting = 0,
    DeckAOnly = 1,
    DeckAB = 2
};

Q_DECLARE_METATYPE(UniversalSourceLabel)
Q_DECLARE_METATYPE(UniversalDeckScenario)
Q_DECLARE_METATYPE(UniversalDeckRouting)

// Bookkeeping of the current program source: which pad, which file, what kind
// of source and how it is routed over the decks. Announces start, stop and end
// of the program source to the play log, the monitors and the pads.
class UniversalComponents : public QObject, public ProgramSourceRecord
{
    Q_OBJECT

public:
    explicit UniversalComponents(QObject *p_parent = nullptr);

    // Registers the enumerations and pad::MediaType with the meta-type system (idempotent).
    static void registerMetaTypes();

    // Records a new source and announces it with playing().
    void inputClick(pad *p_source, const QString &p_mediaId, UniversalSourceLabel p_label,
                    UniversalDeckScenario p_scenario, UniversalDeckRouting p_routing,
                    qlonglong p_duration, pad::MediaType p_mediaType);
    // Announces stopped() for the recorded source; the record stays.
    void inputStop();
    // End of a playlist source.
    void playlistEnd(pad *p_source);
    // An entry of the recorded playlist went on air or left it at its end;
    // the record then names the entry on air.
    void playlistEntryOnAir(pad *p_source, const QString &p_path);
    void playlistEntryEnded(pad *p_source, const QString &p_path);
    // Announces ended() once for the recorded source when everything matches.
    void inputEnd(pad *p_source, const QString &p_mediaId, UniversalSourceLabel p_label);
    // True for a playlist alternating over both decks.
    bool isPlaylistCrossfadeRouting() const override;
    // True while p_pad is the recorded source and has been neither stopped nor
    // ended as a playlist since: a single pad keeps the program after its end.
    bool isProgramOwner(const pad *p_pad) const;

    // Recorded program source (not owned); becomes null when the pad is deleted,
    // so no announcement ever carries a dangling pad.
    QPointer<pad> source;
    QString mediaId;
    UniversalSourceLabel label = SinglePad;
    UniversalDeckScenario scenario = SingleDeck;
    UniversalDeckRouting routing = NoRouting;
    qlonglong duration = 0;
    pad::MediaType mediaType = pad::Unknown;
    // True only while playing() is being emitted by inputClick().
    bool padClickActive = false;
    // ended() has been emitted for the recorded source through inputEnd().
    bool endReported = false;
    // stopped() has been emitted for the recorded source.
    bool stopReported = false;
    // Only reported in diagnostics.
    bool gpuFlow = false;

public slots:
    void onPlaybackDeckAFinished();
    void onPlaybackDeckBFinished();

signals:
    void playing(pad *source, QString mediaId, UniversalSourceLabel label,
                 UniversalDeckScenario scenario, UniversalDeckRouting routing,
                 qlonglong duration, pad::MediaType mediaType);
    void stopped(pad *source, QString mediaId, UniversalSourceLabel label);
    void ended(pad *source, QString mediaId, UniversalSourceLabel label);
    // Per entry of a playlist source, for the play log.
    void entryPlaying(pad *source, QString path);
    void entryEnded(pad *source, QString path);

private:
    void deckFinished(const char *p_logLine);
};
