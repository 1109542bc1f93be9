/*
 * Keeps one spare deck loaded with the next file and gives it away on request, yielding to the
 * decks on air. A cue is either started, with its path in m_path and the file open on m_spare, or
 * waiting in m_waiting while a watched deck loads; the two are never set together, and m_range
 * belongs to whichever is set. Deck status changes move a cue between these states, while a timer
 * compares the lost-frame count with the value noted at the start. Each way of giving a cue up
 * goes through forget(), whereas take() hands the spare over without unloading it.
 */
#include "playout/padcue.h"

#include "playout/crossfader.h"
#include "playout/deckplayerhost.h"
#include "playout/programrenderer.h"
#include "playout/programthread.h"

#include <QDebug>

PadCue::PadCue(bool p_audioDevice, QObject *p_parent)
    : QObject(p_parent), m_audioDevice(p_audioDevice)
{
    m_programCheck.setInterval(ProgramCheckMs);
    connect(&m_programCheck, &QTimer::timeout, this, &PadCue::checkProgram);
}

PadCue::~PadCue()
{
    m_programCheck.stop();
}

void PadCue::createSpare()
{
    // A dropped cue leaves its spare unloaded but alive, so it is used again here; only a take
    // makes a new one necessary.
    if (m_spare)
        return;
    m_spare = new DeckPlayerHost(QStringLiteral("CUE %1").arg(++m_spares), m_audioDevice, this);
    setBackground(m_spare, true);
}

void PadCue::cue(const QString &p_path, const PlayRange &p_range)
{
    if (p_path.isEmpty()) {
        drop();
        return;
    }
    if (p_path == cuedPath() && p_range == m_range) {
        qDebug() << "PAD CUE: already cued" << p_path;
        return;
    }
    if (deckLoading()) {
        // Must come before the two assignments, since forget() clears m_waiting as well as m_path.
        forget(QStringLiteral("replaced"));
        m_waiting = p_path;
        m_range = p_range;
        qDebug() << "PAD CUE: a deck on air loads, the cue waits" << p_path;
        return;
    }
    startCue(p_path, p_range);
}

void PadCue::startCue(QString p_path, PlayRange p_range)
{
    // p_path may be the waiting path itself: taken by value.
    m_waiting.clear();
    forget(QStringLiteral("replaced"));
    createSpare();
    m_path = p_path;
    m_range = p_range;
    // Losses from before the cue must not count against it, so the count at its start is the
    // baseline.
    m_lostAtCue = m_lostFrames ? m_lostFrames() : 0;
    qDebug() << "PAD CUE: cue" << p_path << p_range.toUrl(QString()).fragment() << "on" << m_spare;
    m_spare->setSource(p_range.toUrl(p_path));
    if (m_lostFrames)
        m_programCheck.start();
    emit cueStarted(p_path);
}

DeckPlayerHost *PadCue::take(const QString &p_path, const PlayRange &p_range)
{
    // A waiting path has no open file behind it, so there is no deck to hand over.
    if (!p_path.isEmpty() && p_path == m_waiting && p_range == m_range) {
        qDebug() << "PAD CUE: not cued yet, a deck on air was loading; the deck opens" << p_path << "itself";
        return nullptr;
    }
    if (p_path.isEmpty() || p_path != m_path || p_range != m_range) {
        qDebug() << "PAD CUE: nothing cued for" << p_path << "(cued =" << cuedPath() << ")";
        return nullptr;
    }
    if (!m_spare || m_spare->mediaStatus() == QMediaPlayer::InvalidMedia) {
        qDebug() << "PAD CUE: the cue of" << p_path << "failed, the deck opens it itself";
        forget(QStringLiteral("failed"));
        return nullptr;
    }
    // The cue's state is cleared before watchDeck(), which evaluates the deck's status at once: a
    // deck still loading would otherwise make onDeckStatus() forget a cue whose spare has already
    // gone. The disconnect also has to precede it, or it would remove the connections watchDeck()
    // makes.
    DeckPlayerHost *taken = m_spare;
    disconnect(taken, nullptr, this, nullptr);
    taken->setParent(nullptr);
    setBackground(taken, false);
    m_spare = nullptr;
    m_path.clear();
    m_programCheck.stop();
    qDebug() << "PAD CUE: taken" << p_path << "status =" << taken->mediaStatus();
    watchDeck(taken);
    emit cueTaken(p_path);
    return taken;
}

void PadCue::drop()
{
    forget(QStringLiteral("dropped"));
}

// Ends a waiting cue silently and a started one with cueDropped. m_range is left alone, because
// onDeckStatus() needs it to cue the same part again.
void PadCue::forget(const QString &p_reason)
{
    m_programCheck.stop();
    if (!m_waiting.isEmpty()) {
        qDebug() << "PAD CUE: no longer waiting to cue" << m_waiting << "reason =" << p_reason;
        m_waiting.clear();
    }
    if (m_path.isEmpty())
        return;
    // The path is copied and cleared before the signal, so a receiver already finds nothing cued.
    const QString path = m_path;
    m_path.clear();
    // Closing abandons the spare's reader; nothing waits for the file.
    m_spare->unload();
    qDebug() << "PAD CUE: dropped" << path << "reason =" << p_reason;
    emit cueDropped(path, p_reason);
}

void PadCue::setAudioDevice(bool p_audioDevice)
{
    if (m_audioDevice == p_audioDevice)
        return;
    m_audioDevice = p_audioDevice;
    if (m_spare)
        m_spare->attachAudio(p_audioDevice);
    qDebug() << "PAD CUE: spares play with an audio device =" << p_audioDevice;
}

void PadCue::setLostFrameCounter(std::function<quint64()> p_lostFrames)
{
    m_lostFrames = std::move(p_lostFrames);
    // Counts of two different counters can't be compared, so a running cue gets a new baseline.
    m_lostAtCue = m_lostFrames ? m_lostFrames() : 0;
    if (m_lostFrames && isCueing())
        m_programCheck.start();
}

void PadCue::checkProgram()
{
    if (!m_lostFrames || m_path.isEmpty())
        return;
    const quint64 lost = m_lostFrames();
    // With a baseline of 12, a count of 12 keeps the cue and 13 drops it. A count below the
    // baseline, such as the 0 reported once the renderer is gone, keeps it too and never reaches
    // the unsigned subtraction.
    if (lost <= m_lostAtCue)
        return;
    qDebug() << "PAD CUE: the program lost" << lost - m_lostAtCue << "frames since the cue";
    forget(QStringLiteral("the program lost frames"));
}

void PadCue::watchDeck(DeckPlayer *p_deck)
{
    if (!p_deck)
        return;
    connect(p_deck, &DeckPlayer::mediaStatusChanged, this, [this, p_deck] { onDeckStatus(p_deck); });
    // The pointer serves only as a key here; the deck is already being destroyed and must not be
    // called.
    connect(p_deck, &QObject::destroyed, this, [this, p_deck] {
        m_loadingDecks.remove(p_deck);
    });
    // A deck that is already loading when the watch begins sends no further signal for it, so its
    // present status is read now.
    onDeckStatus(p_deck);
}

void PadCue::followProgram(Crossfader *p_crossfader)
{
    watchDeck(p_crossfader->playerHost(Crossfader::DeckA));
    watchDeck(p_crossfader->playerHost(Crossfader::DeckB));
    // Frames replaced before they were drawn never reached the output.
    QPointer<Crossfader> crossfader(p_crossfader);
    setLostFrameCounter([crossfader]() -> quint64 {
        ProgramThread *program = crossfader ? crossfader->programThread() : nullptr;
        ProgramRenderer *renderer = program ? program->renderer() : nullptr;
        return renderer ? renderer->counters().replacedFrames.load() : 0;
    });
}

void PadCue::onDeckStatus(DeckPlayer *p_deck)
{
    if (p_deck->mediaStatus() == QMediaPlayer::LoadingMedia) {
        m_loadingDecks.insert(p_deck);
        if (m_path.isEmpty())
            return;
        // forget() empties both paths, so the path is saved and put back as waiting. A cue dropped
        // for lost frames gets no such second start.
        const QString again = m_path;
        forget(QStringLiteral("a deck on air loads"));
        m_waiting = again;
        return;
    }
    // Any status other than loading ends a deck's load, a failed one included. If decks A and B
    // both load, A finishing still leaves B in the set, and the cue starts when B finishes. Status
    // changes of a deck that was not loading stop at the first test.
    if (!m_loadingDecks.remove(p_deck) || deckLoading() || m_waiting.isEmpty())
        return;
    qDebug() << "PAD CUE: the decks on air have loaded, cue again" << m_waiting;
    startCue(m_waiting, m_range);
}

// The reader of a spare must not take CPU from the decks on air.
void PadCue::setBackground(DeckPlayerHost *p_player, bool p_background)
{
    qDebug() << "PAD CUE:" << p_player << (p_background ? "is a spare, in the background" : "goes on air");
    p_player->setBackground(p_background);
}
