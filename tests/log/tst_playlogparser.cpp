/*
 * Log lines are checked here from the reading side, without a file: a line is cut into fields and
 * unescaped, its action is given a tone and a colour, and action text is counted as a play or not
 * under its media name. The parser tests call static functions, while the counting tests also fill
 * PlayStatistics objects and look at their records. Each slot ending in _data fills the table for
 * its namesake, which Qt Test then runs once per row.
 */
#include "log/playlogparser.h"
#include "log/playstatistics.h"

#include <QtTest>

// A column of this type passes through QVariant, so the declaration must come before the first
// addColumn or QFETCH that uses it.
Q_DECLARE_METATYPE(PlayLogTone)

class TestPlayLogParser : public QObject
{
    Q_OBJECT

private slots:
    void parsesFields_data()
    {
        QTest::addColumn<QString>("line");
        QTest::addColumn<bool>("kept");
        QTest::addColumn<QString>("timestamp");
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("action");

        QTest::newRow("written line") << "16/12/2026 08:30:05\t[Info]\tPLAYING | Playlist | D:/show/opener.mov" << true
                                      << "16/12/2026 08:30:05" << "[Info]" << "PLAYING | Playlist | D:/show/opener.mov";
        QTest::newRow("two fields") << "16/12/2026 08:30:05\t[Info]" << false << "" << "" << "";
        QTest::newRow("one field") << "PLAYING | Single Pad | /a.mp4" << false << "" << "" << "";
        QTest::newRow("blank") << " \t  " << false << "" << "" << "";
        QTest::newRow("empty") << "" << false << "" << "" << "";
        QTest::newRow("fields trimmed") << "  16/12/2026 08:30:05 \t [Warning] \t  Video file missing \"/a\"  " << true
                                        << "16/12/2026 08:30:05" << "[Warning]" << "Video file missing \"/a\"";
        // Only the first two tabs part fields; the later ones, with the empty place between them,
        // belong to the action.
        QTest::newRow("tabs in action") << "t\t[Info]\tleft\tright\t\tend" << true << "t" << "[Info]"
                                        << "left\tright\t\tend";
        // Three fields come out here, but all are blank, and the line must be rejected. The next
        // row has a stamp and a type and is kept although its action is empty.
        QTest::newRow("empty fields kept") << "\t\t" << false << "" << "" << "";
        QTest::newRow("empty action") << "t\t[Info]\t" << true << "t" << "[Info]" << "";
        // After the C++ escapes the line contains C:\\show\\a\nb.mov, with n as a letter. Parsing
        // turns each double backslash into one and the \n into a real line feed.
        QTest::newRow("escaped text") << "t\t[Info]\tENDED | Single Pad | C:\\\\show\\\\a\\nb.mov" << true << "t" << "[Info]"
                                      << "ENDED | Single Pad | C:\\show\\a\nb.mov";
        // fromUtf8() puts replacement characters in place of bytes that are not UTF-8; such a line
        // must still be kept with them.
        QTest::newRow("undecodable bytes") << QString::fromUtf8("t\t[Info]\tPLAYING | Single Pad | /\xff\xfe.mp4") << true
                                           << "t" << "[Info]" << QString::fromUtf8("PLAYING | Single Pad | /\xff\xfe.mp4");
    }

    void parsesFields()
    {
        QFETCH(QString, line);
        QFETCH(bool, kept);
        PlayLogEntry entry;
        QCOMPARE(PlayLogParser::parseLine(line, &entry), kept);
        // For a rejected line the other columns are only fillers, and the entry's content is not
        // checked.
        if (!kept)
            return;
        QFETCH(QString, timestamp);
        QFETCH(QString, type);
        QFETCH(QString, action);
        QCOMPARE(entry.timestamp, timestamp);
        QCOMPARE(entry.type, type);
        QCOMPARE(entry.action, action);
    }

    void colours_data()
    {
        QTest::addColumn<QString>("type");
        QTest::addColumn<QString>("action");
        QTest::addColumn<PlayLogTone>("tone");
        QTest::addColumn<QString>("colour");

        QTest::newRow("hover in action") << "[Info]" << "MOUSE HOVER time = 812 ms) | Source=/a.mp4"
                                         << PlayLogTone::Hover << "#ffff00";
        QTest::newRow("hover in type") << "[Hovering]" << "PLAYING | Single Pad | /a.mp4" << PlayLogTone::Hover
                                       << "#ffff00";
        QTest::newRow("hover before stop") << "[Info]" << "MOUSE HOVER time under 250 ms) | Source=/stop.mp4"
                                           << PlayLogTone::Hover << "#ffff00";
        QTest::newRow("pre-identification") << "[Info]" << "TIME BEFORE BEING PLAYED 420 ms | Source=/a.mp4"
                                            << PlayLogTone::PreIdentification << "#ffa500";
        QTest::newRow("stopped") << "[Info]" << "STOPPED | Single Pad | /a.mp4" << PlayLogTone::Stop << "#ff5555";
        // The media name is searched along with the rest, and stop is decided before end, so
        // BusStop.mov gives an ENDED line the stop tone.
        QTest::newRow("ended with stop in id") << "[Info]" << "ENDED | Playlist | /media/BusStop.mov"
                                               << PlayLogTone::Stop << "#ff5555";
        QTest::newRow("ended") << "[Info]" << "ENDED | Playlist | /media/a.mov" << PlayLogTone::End << "#5599ff";
        // End is decided before play, as this text contains "playing" too.
        QTest::newRow("finished playing") << "[Info]" << "Finished playing \"/a.mp4\"" << PlayLogTone::End
                                          << "#5599ff";
        QTest::newRow("playing") << "[Info]" << "PLAYING | Single Pad | /a.mp4" << PlayLogTone::Play << "#55dd55";
        QTest::newRow("start playing lower case") << "[Info]" << "start playing \"/a.mp4\"" << PlayLogTone::Play
                                                  << "#55dd55";
        QTest::newRow("missing file") << "[Warning]" << "Video file missing \"/a.mp4\"" << PlayLogTone::Plain << "";
    }

    void colours()
    {
        QFETCH(QString, type);
        QFETCH(QString, action);
        QFETCH(PlayLogTone, tone);
        QFETCH(QString, colour);
        QCOMPARE(PlayLogParser::toneOf(type, action), tone);
        const QColor shown = PlayLogParser::colourOf(tone);
        // name() on an invalid QColor gives "#000000", so an uncoloured tone is mapped to an empty
        // string; otherwise it could not be told from black.
        QCOMPARE(shown.isValid() ? shown.name() : QString(), colour);
    }

    void onAirLines_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<bool>("onAir");
        QTest::newRow("playing") << "PLAYING | Single Pad | /a.mp4" << true;
        QTest::newRow("stopped") << "STOPPED | Playlist | /a.mp4" << true;
        QTest::newRow("ended lower case") << "ended | Playlist | /a.mp4" << true;
        // The word needs its space before the bar, while its case, as the row above shows, does
        // not matter.
        QTest::newRow("no space before bar") << "PLAYING| Single Pad | /a.mp4" << false;
        // Not on air by this check, although the statistics count the same wording as played
        // through.
        QTest::newRow("finished playing") << "Finished playing \"/a.mp4\"" << false;
        QTest::newRow("hover") << "MOUSE HOVER time = 300 ms) | Source=/a.mp4" << false;
        QTest::newRow("pre-identification") << "TIME BEFORE BEING PLAYED 3 ms | Source=/a.mp4" << false;
    }

    void onAirLines()
    {
        QFETCH(QString, action);
        QFETCH(bool, onAir);
        QCOMPARE(PlayLogParser::isOnAirAction(action), onAir);
    }

    void statisticsCounts_data()
    {
        QTest::addColumn<QString>("action");
        QTest::addColumn<int>("count");
        QTest::addColumn<QString>("key");
        const int nothing = PlayStatistics::Nothing;
        const int put = PlayStatistics::PutInPlayback;
        const int through = PlayStatistics::PlayedThrough;

        QTest::newRow("playing") << "PLAYING | Playlist | D:/show/opener.mov" << put << "D:/show/opener.mov";
        QTest::newRow("unknown label") << "PLAYING |  | /media/x.mp4" << put << "/media/x.mp4";
        // Only the first two bars part fields, so a bar in the name survives; the space at the end
        // is trimmed.
        QTest::newRow("bar in media id") << "ENDED | Single Pad | /media/a | b.mp4 " << through << "/media/a | b.mp4";
        QTest::newRow("ended lower case") << "ended | Playlist | /b.mov" << through << "/b.mov";
        QTest::newRow("stopped") << "STOPPED | Single Pad | /a.mp4" << nothing << "";
        QTest::newRow("start playing") << "Start playing \"/media/a b.mp4\"" << put << "/media/a b.mp4";
        QTest::newRow("finished playing") << "Finished playing \"/media/a.mp4\"" << through << "/media/a.mp4";
        QTest::newRow("finished without closing quote") << "Finished playing \"/media/a.mp4" << nothing << "";
        // Unlike "ended" above, the quoted wording is matched with its case.
        QTest::newRow("finished lower case") << "finished playing \"/media/a.mp4\"" << nothing << "";
        // One quote cannot serve as both the opening and the closing one.
        QTest::newRow("quote alone") << "Finished playing \"" << nothing << "";
        QTest::newRow("hover") << "MOUSE HOVER time = 300 ms) | Source=/a.mp4" << nothing << "";
        // The action is classified as put in playback, but the key stays empty and count() must
        // then make no record.
        QTest::newRow("playing without media") << "PLAYING | Single Pad" << put << "";
        // The colour bars are the standby picture: on air, never a play.
        QTest::newRow("colour bars playing") << "PLAYING | Colorbars | /data/OTVP_Colorbars_4K.jpg" << nothing << "";
        QTest::newRow("colour bars ended") << "ENDED | Colorbars | /data/OTVP_Colorbars_4K.jpg" << nothing << "";
    }

    void statisticsCounts()
    {
        QFETCH(QString, action);
        QFETCH(int, count);
        QFETCH(QString, key);
        QString found;
        QCOMPARE(int(PlayStatistics::classify(action, &found)), count);
        QCOMPARE(found, key);

        PlayStatistics statistics;
        statistics.count(action);
        const QList<PlayStats> records = statistics.records();
        QCOMPARE(records.size(), key.isEmpty() ? 0 : 1);
        if (records.isEmpty())
            return;
        QCOMPARE(records.first().key, key);
        QCOMPARE(records.first().putInPlayback, count == PlayStatistics::PutInPlayback ? 1 : 0);
        QCOMPARE(records.first().playedThrough, count == PlayStatistics::PlayedThrough ? 1 : 0);
    }

    void statisticsMergeInKeyOrder()
    {
        PlayStatistics first;
        first.count("PLAYING | Single Pad | b.mp4");
        // Keys are compared with their case, so this becomes a record apart from b.mp4.
        first.count("PLAYING | Single Pad | B.mp4");
        first.count("ENDED | Single Pad | b.mp4");
        PlayStatistics second;
        second.count("PLAYING | Playlist | b.mp4");
        second.count("STOPPED | Playlist | b.mp4");
        second.count("Finished playing \"a.mp4\"");
        // Merging adds up the counts of a shared key and takes over keys that first lacks. Here
        // b.mp4 has one play and one play-through, and second has one more play, which makes 2 and
        // 1; a.mp4 comes only from second. The STOPPED line adds nothing.
        first.merge(second);

        const QList<PlayStats> records = first.records();
        QCOMPARE(records.size(), 3);
        // Upper case sorts before lower case: code units, not the locale.
        QCOMPARE(records.at(0).key, QStringLiteral("B.mp4"));
        QCOMPARE(records.at(1).key, QStringLiteral("a.mp4"));
        QCOMPARE(records.at(2).key, QStringLiteral("b.mp4"));
        QCOMPARE(records.at(2).putInPlayback, 2);
        QCOMPARE(records.at(2).playedThrough, 1);
        QCOMPARE(records.at(1).putInPlayback, 0);
        QCOMPARE(records.at(1).playedThrough, 1);
    }
};

// No application object is created; nothing in these tests needs an event loop.
QTEST_APPLESS_MAIN(TestPlayLogParser)
#include "tst_playlogparser.moc"
