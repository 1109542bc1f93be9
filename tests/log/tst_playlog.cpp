/*
 * The play log is checked here from the writing side: the tests write through the log functions or
 * through a listener attached to a UniversalComponents object, then read the file back from disk
 * and compare its lines. A line holds a time stamp, a bracketed type and a message, parted by
 * tabs, and the message may contain tabs itself. A test that writes creates its TestEnvironment
 * first, because the log path lies inside that object's data folder.
 */
#include "base/datafolder.h"
#include "cartwall/pad.h"
#include "log/playlog.h"
#include "cartwall/playloglistener.h"
#include "cartwall/universalcomponents.h"
#include "support/testenvironment.h"
#include "support/testmain.h"

#include <QDateTime>
#include <QDir>
#include <QFile>
#include <QRegularExpression>
#include <QtTest>

namespace {

QStringList readLines()
{
    QFile file(DataFolder::filePath("OrinexTaliverCoVideoPlayer.log"));
    // A file that cannot be opened reads as no lines, so a caller must check the size or use
    // value() before it takes a line.
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    QStringList lines = QString::fromUtf8(file.readAll()).split('\n');
    // The final line feed leaves an empty string after the split: "a\nb\n" gives "a", "b" and "".
    // Only that one is dropped, so a stray blank line would still be counted.
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    return lines;
}

// Third field and beyond, as a reader that splits at tabs puts them back together.
QString messageOf(const QString &p_line)
{
    return p_line.section('\t', 2);
}

} // namespace

class TestPlayLog : public QObject
{
    Q_OBJECT

private slots:
    void writesTimeStampedLinesIntoNewFolder()
    {
        TestEnvironment env;
        QVERIFY(env.isValid());
        QVERIFY(!QDir(env.dataFolderPath()).exists());
        QCOMPARE(playLogFilePath(),
                 QDir(env.dataFolderPath()).filePath("OrinexTaliverCoVideoPlayer.log"));

        const QDateTime before = QDateTime::currentDateTime().addSecs(-1);
        writePlayLog("Info", "first");
        // The é is read back through fromUtf8(), so it matches only if the log is written as
        // UTF-8.
        logInfo(QStringLiteral("second é"));
        logWarning("Video file missing \"/media/gone.mp4\"");
        const QDateTime after = QDateTime::currentDateTime().addSecs(1);

        const QStringList lines = readLines();
        QCOMPARE(lines.size(), 3);
        const QRegularExpression format(
                "^(\\d\\d/\\d\\d/\\d{4} \\d\\d:\\d\\d:\\d\\d)\\t\\[(Info|Warning)\\]\\t(.*)$");
        const QStringList types{"Info", "Info", "Warning"};
        const QStringList texts{"first", QStringLiteral("second é"),
                                "Video file missing \"/media/gone.mp4\""};
        for (int i = 0; i < lines.size(); ++i) {
            const auto match = format.match(lines.at(i));
            QVERIFY2(match.hasMatch(), qPrintable(lines.at(i)));
            const QDateTime stamp = QDateTime::fromString(match.captured(1), "dd/MM/yyyy HH:mm:ss");
            QVERIFY(stamp.isValid());
            // Stamps carry whole seconds, so the lower bound is cut to a whole second as well.
            // With writing at 10:00:05.700, before is 10:00:04.700 and is cut to 10:00:04.000; the
            // stamp reads 10:00:05 and passes.
            QVERIFY(stamp >= before.addMSecs(-before.time().msec()) && stamp <= after);
            QCOMPARE(match.captured(2), types.at(i));
            QCOMPARE(match.captured(3), texts.at(i));
        }
    }

    void appendsToExistingFile()
    {
        TestEnvironment env;
        QVERIFY(DataFolder::ensureExists());
        {
            // The inner scope destroys the QFile, which flushes and closes it, before logInfo()
            // adds its line.
            QFile file(playLogFilePath());
            QVERIFY(file.open(QIODevice::WriteOnly | QIODevice::Text));
            file.write("01/01/2026 10:00:00\t[Info]\told line\n");
        }
        logInfo("new line");
        const QStringList lines = readLines();
        QCOMPARE(lines.size(), 2);
        QCOMPARE(lines.at(0), QStringLiteral("01/01/2026 10:00:00\t[Info]\told line"));
        QCOMPARE(messageOf(lines.at(1)), QStringLiteral("new line"));
    }

    void tabsInTextStayInTheMessage()
    {
        TestEnvironment env;
        logInfo("left\tright\t\tend");
        const QStringList lines = readLines();
        QCOMPARE(lines.size(), 1);
        const QStringList fields = lines.first().split('\t');
        QCOMPARE(fields.size(), 6);
        QCOMPARE(fields.at(1), QStringLiteral("[Info]"));
        QCOMPARE(messageOf(lines.first()), QStringLiteral("left\tright\t\tend"));
    }

    void lineBreaksInTextStayInOneLine()
    {
        TestEnvironment env;
        // After the line feed comes text shaped like a whole PLAYING entry. Written raw, it would
        // stand in the log as a line of its own.
        const QString forged = QStringLiteral("Video file missing \"/media/a\n"
                                              "01/01/2026 10:00:00\t[Info]\tPLAYING | Single Pad | /forged.mp4\"");
        logWarning(forged);
        logInfo("after\r\nbreak");
        const QStringList lines = readLines();
        // Two calls must give two lines; with the line feeds written raw there would be four.
        QCOMPARE(lines.size(), 2);
        QVERIFY(lines.at(0).contains(QStringLiteral("/media/a\\n01/01/2026")));
        QCOMPARE(unescapePlayLogText(messageOf(lines.at(0))), forged);
        QCOMPARE(messageOf(lines.at(1)), QStringLiteral("after\\r\\nbreak"));
    }

    void escapedTextReadsBackUnchanged_data()
    {
        QTest::addColumn<QString>("text");
        QTest::newRow("plain") << QStringLiteral("PLAYING | Single Pad | /media/a.mp4");
        QTest::newRow("line feed") << QStringLiteral("a\nb");
        QTest::newRow("carriage return and line feed") << QStringLiteral("a\r\nb\r");
        QTest::newRow("backslash") << QStringLiteral("C:\\show\\clip.mov");
        // This text holds a backslash and an n, not a line feed. Unless the backslash is escaped
        // too, reading it back would turn the pair into a line break.
        QTest::newRow("backslash before n") << QStringLiteral("literal \\n stays");
        QTest::newRow("trailing backslash") << QStringLiteral("end\\");
        QTest::newRow("tabs") << QStringLiteral("left\tright");
        // An empty message still produces a line, and the null QString compares equal to the empty
        // text read back.
        QTest::newRow("empty") << QString();
    }

    void escapedTextReadsBackUnchanged()
    {
        QFETCH(QString, text);
        TestEnvironment env;
        logInfo(text);
        const QStringList lines = readLines();
        QCOMPARE(lines.size(), 1);
        QCOMPARE(unescapePlayLogText(messageOf(lines.first())), text);
        // The escaped text is checked without the file, because reading in text mode alters
        // carriage returns on its own.
        QVERIFY(!escapePlayLogText(text).contains(QLatin1Char('\n')));
        QVERIFY(!escapePlayLogText(text).contains(QLatin1Char('\r')));
    }

    void unwritableFileLosesLineSilently()
    {
        TestEnvironment env;
        // A folder in place of the log file cannot be opened for appending.
        QVERIFY(QDir().mkpath(playLogFilePath()));
        logInfo("lost");
        // Reaching this check shows that the failed open did not end the program, and the folder
        // must still be in place.
        QVERIFY(QFileInfo(playLogFilePath()).isDir());
    }

    void sourceWords_data()
    {
        QTest::addColumn<int>("label");
        QTest::addColumn<QString>("word");
        QTest::newRow("single pad") << int(SinglePad) << "Single Pad";
        QTest::newRow("playlist") << int(Playlist) << "Playlist";
        QTest::newRow("emergency") << int(Emergency) << "Emergency";
        QTest::newRow("colour bars") << int(Colorbars) << "Colorbars";
        // A label without a word gives an empty string rather than a fallback name. The column is
        // int so that such values fit beside the enum's.
        QTest::newRow("unknown") << 7 << "";
        QTest::newRow("negative") << -1 << "";
    }

    void sourceWords()
    {
        QFETCH(int, label);
        QFETCH(QString, word);
        QCOMPARE(playLogSourceWord(label), word);
    }

    void listenerWritesAnnouncements()
    {
        TestEnvironment env;
        UniversalComponents components;
        pad a;
        installPlayLogListener(&components);

        // A playlist is logged per entry on air, under the entry's own file; the
        // session's start (named after its first entry) writes nothing.
        components.inputClick(&a, "D:/show/missing.mov", Playlist, PlaylistDecks, DeckAB, 0, pad::Unknown);
        components.playlistEntryOnAir(&a, "D:/show/opener.mov");
        components.playlistEntryEnded(&a, "D:/show/opener.mov");
        components.playlistEntryOnAir(&a, "D:/show/second.mov");
        // The stop is logged under the entry then on air, second.mov, and the playlistEnd() after
        // it adds no line.
        components.inputStop();
        components.playlistEnd(&a);
        emit components.playing(&a, "/media/x.mp4", UniversalSourceLabel(7), SingleDeck, DeckAOnly, 0,
                                pad::Unknown);
        // The bar in the name is written as it is, so a reader must split only at the first two
        // bars.
        emit components.ended(&a, "/media/a|b.mp4", SinglePad);
        components.inputClick(&a, "/data/bars.jpg", Colorbars, SingleDeck, DeckAOnly, 0, pad::Image);

        const QStringList lines = readLines();
        QCOMPARE(lines.size(), 7);
        for (const QString &line : lines)
            QCOMPARE(line.section('\t', 1, 1), QStringLiteral("[Info]"));
        QCOMPARE(messageOf(lines.at(0)), QStringLiteral("PLAYING | Playlist | D:/show/opener.mov"));
        QCOMPARE(messageOf(lines.at(1)), QStringLiteral("ENDED | Playlist | D:/show/opener.mov"));
        QCOMPARE(messageOf(lines.at(2)), QStringLiteral("PLAYING | Playlist | D:/show/second.mov"));
        QCOMPARE(messageOf(lines.at(3)), QStringLiteral("STOPPED | Playlist | D:/show/second.mov"));
        QCOMPARE(messageOf(lines.at(4)), QStringLiteral("PLAYING |  | /media/x.mp4"));
        QCOMPARE(messageOf(lines.at(5)), QStringLiteral("ENDED | Single Pad | /media/a|b.mp4"));
        QCOMPARE(messageOf(lines.at(6)), QStringLiteral("PLAYING | Colorbars | /data/bars.jpg"));
    }

    void mediaIdIsNotTreatedAsPlaceholder()
    {
        TestEnvironment env;
        UniversalComponents components;
        pad a;
        installPlayLogListener(&components);
        // If the message were built by chained QString::arg() calls, the %1 and %2 in the name
        // could be taken for places to fill in.
        components.inputClick(&a, "/media/100%1 %2.mp4", SinglePad, SingleDeck, DeckAOnly, 10, pad::Video);
        QCOMPARE(messageOf(readLines().value(0)), QStringLiteral("PLAYING | Single Pad | /media/100%1 %2.mp4"));
    }

    void nullListenerDoesNothing()
    {
        TestEnvironment env;
        installPlayLogListener(nullptr);
        // No announcement is made here, so what is checked is that a null object is accepted and
        // the call creates no file.
        QVERIFY(!QFile::exists(playLogFilePath()));
    }
};

OTVP_TEST_MAIN(TestPlayLog)
#include "tst_playlog.moc"
