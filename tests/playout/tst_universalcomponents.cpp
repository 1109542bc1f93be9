/*
 * Drives a UniversalComponents object by direct calls and checks the record it keeps and the
 * signals it emits. A click through inputClick() fills the record and announces it with playing();
 * later stop, end and deck-finished calls are judged against that record and answered with
 * stopped(), ended() or silence. Two flags steer this: padClickActive is up while playing() is
 * being delivered, and endReported keeps a playlist from ending twice until the next click. Signal
 * spies count the emissions, and expected debug lines are registered before the call that prints
 * them.
 */
#include "cartwall/pad.h"
#include "cartwall/universalcomponents.h"
#include "support/testmain.h"

#include <QRegularExpression>
#include <QSignalSpy>
#include <QtTest>

class TestUniversalComponents : public QObject
{
    Q_OBJECT

private:
    // Records pad A as a single pad playing a video.
    void clickSinglePad(UniversalComponents &p_components, pad *p_source,
                        pad::MediaType p_type = pad::Unknown)
    {
        // The duration follows the type: pad::Image gives 0 and any other type 12000, so the
        // default call is announced as Unknown with 12000.
        p_components.inputClick(p_source, QStringLiteral("/media/a.mp4"), SinglePad, SingleDeck,
                                DeckAOnly, p_type == pad::Image ? 0 : 12000, p_type);
    }

    // Records a playlist over both decks. The end tests compare against this media id, so changing
    // it here means changing their expected strings too.
    void clickPlaylist(UniversalComponents &p_components, pad *p_source)
    {
        p_components.inputClick(p_source, QStringLiteral("/media/list-1.mov"), Playlist,
                                PlaylistDecks, DeckAB, 0, pad::Unknown);
    }

private slots:
    // Pins the numbers behind the enumerators. Inserting a new one ahead of an existing one would
    // shift the values after it and fail here.
    void enumerationValuesAreStable()
    {
        QCOMPARE(int(SinglePad), 0);
        QCOMPARE(int(Playlist), 1);
        QCOMPARE(int(Emergency), 2);
        QCOMPARE(int(Colorbars), 3);
        QCOMPARE(int(SingleDeck), 0);
        QCOMPARE(int(PlaylistDecks), 1);
        QCOMPARE(int(NoRouting), 0);
        QCOMPARE(int(DeckAOnly), 1);
        QCOMPARE(int(DeckAB), 2);
    }

    // Label and scenario start at their zero values, so a fresh record already reads as a single
    // pad on a single deck. The null source, the empty media id and NoRouting show that nothing
    // has been clicked yet.
    void initialState()
    {
        UniversalComponents components;
        QCOMPARE(components.source.data(), nullptr);
        QVERIFY(components.mediaId.isEmpty());
        QCOMPARE(components.label, SinglePad);
        QCOMPARE(components.scenario, SingleDeck);
        QCOMPARE(components.routing, NoRouting);
        QCOMPARE(components.duration, 0);
        QCOMPARE(components.mediaType, pad::Unknown);
        QVERIFY(!components.padClickActive);
        QVERIFY(!components.endReported);
        QVERIFY(!components.gpuFlow);
        QVERIFY(!components.isPlaylistCrossfadeRouting());
    }

    // One accepted click must give exactly one playing() whose seven arguments repeat what was
    // passed in, and must leave the same values in the record.
    void clickRecordsAndAnnounces()
    {
        UniversalComponents components;
        pad a;
        QSignalSpy playing(&components, &UniversalComponents::playing);
        // The flag is sampled inside a slot because it is already down again when inputClick()
        // returns. Both objects live in one thread, so the slot runs during the emission itself.
        bool activeDuringEmit = false;
        connect(&components, &UniversalComponents::playing, this,
                [&] { activeDuringEmit = components.padClickActive; });

        // A message announced this way must really appear, or QtTest fails the test. Only the
        // start of the line is matched, since the pointer printed after it differs from run to
        // run.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^>>> UNIVERSAL INPUT CLICK source = 0x"));
        clickSinglePad(components, &a);

        QCOMPARE(playing.count(), 1);
        const QList<QVariant> args = playing.takeFirst();
        QCOMPARE(args.at(0).value<pad *>(), &a);
        QCOMPARE(args.at(1).toString(), QStringLiteral("/media/a.mp4"));
        QCOMPARE(args.at(2).value<UniversalSourceLabel>(), SinglePad);
        QCOMPARE(args.at(3).value<UniversalDeckScenario>(), SingleDeck);
        QCOMPARE(args.at(4).value<UniversalDeckRouting>(), DeckAOnly);
        QCOMPARE(args.at(5).toLongLong(), 12000);
        QCOMPARE(args.at(6).value<pad::MediaType>(), pad::Unknown);
        QVERIFY(activeDuringEmit);
        QVERIFY(!components.padClickActive);
        QCOMPARE(components.source.data(), &a);
        QCOMPARE(components.routing, DeckAOnly);
        QCOMPARE(components.duration, 12000);
    }

    // Labels travel as int so that a row can hold a number that is not an enumerator, such as 7.
    void clickIgnored_data()
    {
        QTest::addColumn<bool>("withSource");
        QTest::addColumn<int>("label");
        QTest::newRow("null source") << false << int(SinglePad);
        QTest::newRow("emergency label") << true << int(Emergency);
        QTest::newRow("unknown label") << true << 7;
    }

    // A refused click must neither announce anything nor touch the record. The media id, routing
    // and type passed along are ordinary ones, which leaves the source or the label as the reason
    // for the refusal.
    void clickIgnored()
    {
        QFETCH(bool, withSource);
        QFETCH(int, label);
        UniversalComponents components;
        pad a;
        QSignalSpy playing(&components, &UniversalComponents::playing);
        components.inputClick(withSource ? &a : nullptr, QStringLiteral("/media/x.mp4"),
                              UniversalSourceLabel(label), SingleDeck, DeckAOnly, 1, pad::Video);
        // The record still looks like that of a new object: an ignored click is dropped before
        // anything is stored.
        QCOMPARE(playing.count(), 0);
        QCOMPARE(components.source.data(), nullptr);
        QVERIFY(components.mediaId.isEmpty());
    }

    // The colour bars are recorded under their own label (the play log names them,
    // the statistics skip them) and, a picture, never end on a deck's report.
    void colourBarsAreRecordedAsSuch()
    {
        UniversalComponents components;
        pad a;
        QSignalSpy playing(&components, &UniversalComponents::playing);
        QSignalSpy ended(&components, &UniversalComponents::ended);
        components.inputClick(&a, QStringLiteral("/data/bars.jpg"), Colorbars, SingleDeck, DeckAOnly, 0, pad::Image);
        QCOMPARE(playing.count(), 1);
        QCOMPARE(playing.first().at(2).value<UniversalSourceLabel>(), Colorbars);
        QCOMPARE(components.source.data(), &a);
        // Ownership of the program goes by the recorded pad here, although the label is not
        // SinglePad or Playlist.
        QVERIFY(components.isProgramOwner(&a));
        // The same deck report ends a single video in deckFinished(); here the recorded type is
        // pad::Image, so it must stay silent.
        components.onPlaybackDeckAFinished();
        QCOMPARE(ended.count(), 0);
    }

    // Stopping reports the recorded pad, media id and label but does not clear them, so code
    // running after the stop can still ask what was on.
    void stopAnnouncesRecordedSourceAndKeepsRecord()
    {
        UniversalComponents components;
        pad a;
        QSignalSpy stopped(&components, &UniversalComponents::stopped);

        // With no source recorded, a stop has nothing to name and emits nothing.
        components.inputStop();
        QCOMPARE(stopped.count(), 0);

        clickPlaylist(components, &a);
        components.inputStop();
        QCOMPARE(stopped.count(), 1);
        QCOMPARE(stopped.at(0).at(0).value<pad *>(), &a);
        QCOMPARE(stopped.at(0).at(1).toString(), QStringLiteral("/media/list-1.mov"));
        QCOMPARE(stopped.at(0).at(2).value<UniversalSourceLabel>(), Playlist);
        QCOMPARE(components.source.data(), &a);
        QCOMPARE(components.label, Playlist);
    }

    // The pad is created on the heap so that it can be deleted while it is still recorded. The
    // recorded source must then read as null, and later stop and deck reports must not hand out
    // the dead pointer.
    void deletedPadIsForgotten()
    {
        UniversalComponents components;
        auto *a = new pad;
        clickSinglePad(components, a);
        delete a;
        QSignalSpy stopped(&components, &UniversalComponents::stopped);
        QSignalSpy ended(&components, &UniversalComponents::ended);
        components.inputStop();
        components.onPlaybackDeckAFinished();
        QCOMPARE(stopped.count(), 0);
        QCOMPARE(ended.count(), 0);
        QCOMPARE(components.source.data(), nullptr);
    }

    // Walks endReported through a full cycle: the first end raises it, a second end is refused
    // because of it, and a new click lowers it so that the next end counts again.
    void playlistEndsOnce()
    {
        UniversalComponents components;
        pad a;
        QSignalSpy ended(&components, &UniversalComponents::ended);
        clickPlaylist(components, &a);

        components.playlistEnd(&a);
        QCOMPARE(ended.count(), 1);
        QCOMPARE(ended.at(0).at(0).value<pad *>(), &a);
        QCOMPARE(ended.at(0).at(1).toString(), QStringLiteral("/media/list-1.mov"));
        QCOMPARE(ended.at(0).at(2).value<UniversalSourceLabel>(), Playlist);
        QVERIFY(components.endReported);

        // The expected line shows the reason for the refusal: the source still matches, so it is
        // the earlier end that blocks this one.
        QTest::ignoreMessage(QtDebugMsg, QRegularExpression("^>>> UNIVERSAL INPUT END IGNORED "
                                                            "already ended = true source matches = true"));
        components.playlistEnd(&a);
        QCOMPARE(ended.count(), 1);

        // A new click of the same playlist may end again.
        clickPlaylist(components, &a);
        // The flag is checked before the next playlistEnd() to show that the click itself resets
        // it.
        QVERIFY(!components.endReported);
        components.playlistEnd(&a);
        QCOMPARE(ended.count(), 2);
    }

    // Each row breaks one condition of playlistEnd(): the recorded label is not Playlist, the pad
    // is another one, or the pad is null.
    void playlistEndMismatch_data()
    {
        QTest::addColumn<bool>("playlistRecorded");
        QTest::addColumn<bool>("otherPad");
        QTest::addColumn<bool>("nullPad");
        QTest::newRow("single pad recorded") << false << false << false;
        QTest::newRow("other pad") << true << true << false;
        QTest::newRow("null pad") << true << false << true;
    }

    void playlistEndMismatch()
    {
        QFETCH(bool, playlistRecorded);
        QFETCH(bool, otherPad);
        QFETCH(bool, nullPad);
        UniversalComponents components;
        pad a, b;
        if (playlistRecorded)
            clickPlaylist(components, &a);
        else
            clickSinglePad(components, &a);
        // The spy is set up after the click, so it sees nothing but the reaction to playlistEnd().
        QSignalSpy ended(&components, &UniversalComponents::ended);

        // Given as plain text, the message has to match in full, unlike the regular expressions
        // used elsewhere.
        QTest::ignoreMessage(QtDebugMsg, ">>> UNIVERSAL PLAYLIST END IGNORED: context mismatch");
        // A null pad takes precedence over the other pad, and with both switches off the recorded
        // pad itself is passed.
        components.playlistEnd(nullPad ? nullptr : otherPad ? &b : &a);
        QCOMPARE(ended.count(), 0);
        // A refused end must leave the flag down, otherwise the genuine end that follows would be
        // ignored as a repeat.
        QVERIFY(!components.endReported);
    }

    // The recorded click is the playlist /media/list-1.mov. Every refused row differs from it in a
    // single field, and the LIST-1 row shows that media ids are compared with regard to case.
    void inputEndNeedsExactMatch_data()
    {
        QTest::addColumn<QString>("mediaId");
        QTest::addColumn<int>("label");
        QTest::addColumn<bool>("emitted");
        QTest::newRow("match") << "/media/list-1.mov" << int(Playlist) << true;
        QTest::newRow("other media") << "/media/list-2.mov" << int(Playlist) << false;
        QTest::newRow("case differs") << "/media/LIST-1.mov" << int(Playlist) << false;
        QTest::newRow("other label") << "/media/list-1.mov" << int(SinglePad) << false;
    }

    void inputEndNeedsExactMatch()
    {
        QFETCH(QString, mediaId);
        QFETCH(int, label);
        QFETCH(bool, emitted);
        UniversalComponents components;
        pad a;
        clickPlaylist(components, &a);
        QSignalSpy ended(&components, &UniversalComponents::ended);
        components.inputEnd(&a, mediaId, UniversalSourceLabel(label));
        QCOMPARE(ended.count(), emitted ? 1 : 0);
        // The flag goes up together with the signal, so an end that does not match cannot use up
        // the real one.
        QCOMPARE(components.endReported, emitted);
    }

    // A receiver of playing() may call inputEnd() at once, while the click is still being
    // announced. The arguments handed back are the recorded ones, so the end is dropped because of
    // its timing and not because of a mismatch.
    void endDuringPlayingDeliveryIsDropped()
    {
        UniversalComponents components;
        pad a;
        QSignalSpy ended(&components, &UniversalComponents::ended);
        // The slot takes the first three of the seven signal arguments; Qt drops the rest.
        connect(&components, &UniversalComponents::playing, this,
                [&](pad *p_source, const QString &p_mediaId, UniversalSourceLabel p_label) {
                    components.inputEnd(p_source, p_mediaId, p_label);
                });
        clickPlaylist(components, &a);
        QCOMPARE(ended.count(), 0);
        QVERIFY(!components.endReported);

        // Once playing() has been delivered the end goes through.
        components.playlistEnd(&a);
        QCOMPARE(ended.count(), 1);
    }

    // Of the three kinds of source, only a single pad that is not a picture ends on a deck's
    // report. A playlist stays silent here because its end comes through playlistEnd(). Both decks
    // are run through the same three cases.
    void deckFinished_data()
    {
        QTest::addColumn<bool>("deckB");
        QTest::addColumn<int>("label");
        QTest::addColumn<int>("mediaType");
        QTest::addColumn<bool>("emitted");
        for (const bool deckB : {false, true}) {
            const char *deck = deckB ? "deck B: " : "deck A: ";
            QTest::addRow("%ssingle video", deck) << deckB << int(SinglePad) << int(pad::Unknown) << true;
            QTest::addRow("%ssingle picture", deck) << deckB << int(SinglePad) << int(pad::Image) << false;
            QTest::addRow("%splaylist", deck) << deckB << int(Playlist) << int(pad::Unknown) << false;
        }
    }

    void deckFinished()
    {
        QFETCH(bool, deckB);
        QFETCH(int, label);
        QFETCH(int, mediaType);
        QFETCH(bool, emitted);
        UniversalComponents components;
        pad a;
        if (label == Playlist)
            clickPlaylist(components, &a);
        else
            clickSinglePad(components, &a, pad::MediaType(mediaType));
        QSignalSpy ended(&components, &UniversalComponents::ended);

        const QString line = deckB ? ">>> UNIVERSAL INPUT PLAYBACK DECK B FINISHED"
                                   : ">>> UNIVERSAL INPUT PLAYBACK DECK A FINISHED";
        // The line is expected in the silent rows too, so a deck's report is logged whether or not
        // it leads to ended().
        QTest::ignoreMessage(QtDebugMsg,
                             QRegularExpression("^" + QRegularExpression::escape(line)
                                                + " mediaType = " + QString::number(mediaType)));
        deckB ? components.onPlaybackDeckBFinished() : components.onPlaybackDeckAFinished();
        QCOMPARE(ended.count(), emitted ? 1 : 0);
        if (emitted) {
            QCOMPARE(ended.at(0).at(0).value<pad *>(), &a);
            QCOMPARE(ended.at(0).at(2).value<UniversalSourceLabel>(), SinglePad);
            // A looping single pad ends on every pass; the end flag is not involved.
            QVERIFY(!components.endReported);
            // The second report comes from deck A in the deck B rows as well, so either deck can
            // end the recorded pad, and a repeat is not swallowed as it is for a playlist.
            components.onPlaybackDeckAFinished();
            QCOMPARE(ended.count(), 2);
        }
    }

    // A deck may finish before any pad was clicked; neither deck's report may then produce an end
    // without a pad.
    void deckFinishedWithoutSource()
    {
        UniversalComponents components;
        QSignalSpy ended(&components, &UniversalComponents::ended);
        components.onPlaybackDeckAFinished();
        components.onPlaybackDeckBFinished();
        QCOMPARE(ended.count(), 0);
    }

    // The answer is true only when label, scenario and routing all fit. Each false row changes one
    // of the three from the first row.
    void crossfadeRouting_data()
    {
        QTest::addColumn<int>("label");
        QTest::addColumn<int>("scenario");
        QTest::addColumn<int>("routing");
        QTest::addColumn<bool>("expected");
        QTest::newRow("playlist over both decks") << int(Playlist) << int(PlaylistDecks) << int(DeckAB) << true;
        QTest::newRow("playlist on deck A") << int(Playlist) << int(PlaylistDecks) << int(DeckAOnly) << false;
        QTest::newRow("playlist single deck") << int(Playlist) << int(SingleDeck) << int(DeckAB) << false;
        QTest::newRow("single pad") << int(SinglePad) << int(PlaylistDecks) << int(DeckAB) << false;
    }

    void crossfadeRouting()
    {
        QFETCH(int, label);
        QFETCH(int, scenario);
        QFETCH(int, routing);
        QFETCH(bool, expected);
        UniversalComponents components;
        pad a;
        components.inputClick(&a, QStringLiteral("/media/x.mp4"), UniversalSourceLabel(label),
                              UniversalDeckScenario(scenario), UniversalDeckRouting(routing), 0,
                              pad::Unknown);
        QCOMPARE(components.isPlaylistCrossfadeRouting(), expected);
    }

    // A queued connection stores copies of the arguments until the event loop runs, which works
    // only if Qt knows the enumerations as meta types.
    void queuedDeliveryCarriesEnumerations()
    {
        UniversalComponents components;
        pad a;
        QObject receiver;
        UniversalDeckRouting routing = NoRouting;
        pad::MediaType type = pad::Unknown;
        bool delivered = false;
        connect(&components, &UniversalComponents::playing, &receiver,
                [&](pad *, const QString &, UniversalSourceLabel, UniversalDeckScenario,
                    UniversalDeckRouting p_routing, qlonglong, pad::MediaType p_type) {
                    routing = p_routing;
                    type = p_type;
                    delivered = true;
                },
                Qt::QueuedConnection);
        // The click uses pad::Image and DeckAOnly, which differ from the starting values of type
        // and routing, so values that never arrived would show.
        clickSinglePad(components, &a, pad::Image);
        // Runs the event loop until the slot has been called. The variables captured by reference
        // are still alive then, as the wait happens inside this function.
        QTRY_VERIFY(delivered);
        QCOMPARE(routing, DeckAOnly);
        QCOMPARE(type, pad::Image);
        QVERIFY(QMetaType::fromName("UniversalSourceLabel").isValid());
        QVERIFY(QMetaType::fromName("UniversalDeckScenario").isValid());
        QVERIFY(QMetaType::fromName("UniversalDeckRouting").isValid());
    }
};

OTVP_TEST_MAIN(TestUniversalComponents)
#include "tst_universalcomponents.moc"
