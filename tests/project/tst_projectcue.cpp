// Pads' cue settings in the project file: optional attributes of Button and
// Entry that leave a project without them exactly as it was.
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "project/projectfilereader.h"
#include "project/projectfilewriter.h"
#include "project/projectlifecycle.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <QtTest>

// Lets the settings travel in a QVariant, which the data tables need for columns of this type.
Q_DECLARE_METATYPE(PadCueSettings)

namespace {

// Upper limit for the wait until a pad knows its file's length; the wait ends as soon as the
// length is there.
constexpr int AnswerTimeoutMs = 30000;

// A project as the writer produced it before pads had cue settings.
QByteArray oldProject()
{
    // The layout must equal the writer's output to the byte, including indentation, attribute
    // order and the two empty buttons. Both paths go into one arg() call, so a percent sign within
    // the first path is not taken for a place marker.
    const QString clip = TestMedia::path(TestMedia::Clip2s);
    const QString still = TestMedia::path(TestMedia::StillJpeg);
    return QStringLiteral(
               "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
               "<Preset Name=\"Old\" SoundBoards=\"1\">\n"
               "    <Board Name=\"Main\" Rows=\"2\" Columns=\"2\" Color=\"#123456\">\n"
               "        <Button Row=\"1\" Column=\"1\" FileName=\"%1\" Color=\"#c80a0a\" Shortcut=\"F5\" Loop=\"0\"/>\n"
               "        <Button Row=\"1\" Column=\"2\" FileName=\"%2\" Color=\"#505050\" Shortcut=\"\" Loop=\"1\"/>\n"
               "        <Button Row=\"2\" Column=\"1\" Color=\"#505050\" Shortcut=\"\" Loop=\"0\"/>\n"
               "        <Button Row=\"2\" Column=\"2\" Color=\"#505050\" Shortcut=\"\" Loop=\"0\"/>\n"
               "        <Playlist Number=\"1\" Crossfade=\"500\">\n"
               "            <Entry Position=\"1\" Row=\"1\" Column=\"1\" FileName=\"%1\" Duration=\"2000\"/>\n"
               "            <Entry Position=\"2\" Row=\"1\" Column=\"2\" FileName=\"%2\" Duration=\"5000\"/>\n"
               "        </Playlist>\n"
               "    </Board>\n"
               "</Preset>\n")
        .arg(clip, still)
        .toUtf8();
}

// Gives every setting a value other than its default. The title holds an ampersand, angle brackets
// and quotes to exercise XML escaping. In and out lie inside the two-second clip and leave 640 ms;
// the fades add up to 680 ms and must still come back unchanged.
PadCueSettings everySetting()
{
    PadCueSettings cue;
    cue.title = QStringLiteral("Nachrichten & <Intro> \"A\"");
    cue.inMs = 1240;
    cue.outMs = 1880;
    cue.fadeInMs = 200;
    cue.fadeOutMs = 480;
    cue.gainTenthsDb = -65;
    cue.endAction = PadCueSettings::EndAction::Black;
    return cue;
}

// Puts the same settings on the one button and on the one playlist entry, which is why an
// attribute is later expected twice in the output. The document goes straight to the writer, so
// the media path need not exist.
ProjectDocument documentWith(const PadCueSettings &p_cue)
{
    ProjectDocument document;
    document.name = QStringLiteral("Cue");
    ProjectBoard board;
    board.name = QStringLiteral("B");
    board.rows = 1;
    board.columns = 1;
    ProjectButton button{0, 0, QStringLiteral("/m/a.mp4"), QColor(255, 0, 16), Qt::Key_F5, false};
    button.cue = p_cue;
    board.buttons << button;
    BoardPlaylist playlist;
    PlaylistEntry entry{QStringLiteral("/m/a.mp4"), 0, 0, 1, 2000};
    entry.cue = p_cue;
    playlist.entries << entry;
    board.playlists << playlist;
    document.boards << board;
    return document;
}

// A file that cannot be opened gives an empty array, which cannot equal the original project's
// bytes.
QByteArray readAll(const QString &p_path)
{
    QFile file(p_path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

} // namespace

// Checks the settings along three routes: from file through boards and pads to file again, between
// document and XML in memory, and from hand-written XML with bad values into the reader.
class TestProjectCue : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void oldProjectUnchangedByteForByte();
    void everySettingRoundTrips_data();
    void everySettingRoundTrips();
    void settingsRoundTripThroughThePads();
    void badValuesAreBounded_data();
    void badValuesAreBounded();

private:
    // A member rather than a local of initTestCase(), so that it lasts through all the test
    // functions.
    TestEnvironment m_env;
};

// QtTest runs this first and skips the other tests if it fails, so missing media shows up as one
// clear message.
void TestProjectCue::initTestCase()
{
    QVERIFY(m_env.isValid());
    m_env.redirectSettings();
    QVERIFY2(TestMedia::exists(TestMedia::Clip2s) && TestMedia::exists(TestMedia::StillJpeg), "test media missing");
}

// Read into the boards and written again, an old project gives back its own bytes.
void TestProjectCue::oldProjectUnchangedByteForByte()
{
    // Separate folders keep the written project from replacing the one it is compared with.
    QTemporaryDir source;
    QTemporaryDir target;
    QVERIFY(source.isValid() && target.isValid());
    const QByteArray original = oldProject();
    const QString path = source.filePath(QStringLiteral("Old.vcw"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    QCOMPARE(file.write(original), original.size());
    // Closing flushes the buffered bytes to disk before the project is read from the same path.
    file.close();

    BoardSelector selector;
    ProjectLifecycle lifecycle(&selector, nullptr, nullptr);
    QVERIFY(lifecycle.readProjectFile(path));
    // Pads count from 0 and the file from 1, so padAt(0, 0) is the button at row 1, column 1.
    pad *clip = selector.boardAt(0)->padAt(0, 0);
    // The length may become known only after loading has returned, so the test polls for it before
    // comparing durations.
    QTRY_VERIFY_WITH_TIMEOUT(clip->fileDurationMs() > 0, AnswerTimeoutMs);
    QVERIFY(clip->cueSettings().isDefault());
    // Without in and out points the pad's duration is the whole file.
    QCOMPARE(clip->durationMs(), clip->fileDurationMs());
    const QString again = target.filePath(QStringLiteral("Old.vcw"));
    QVERIFY(lifecycle.writeProjectFile(again));
    QCOMPARE(readAll(again), original);
}

// The settings are reset between rows so that each row sets a single one. The second gain row
// needs no reset, as it overwrites the only value that was set.
void TestProjectCue::everySettingRoundTrips_data()
{
    QTest::addColumn<PadCueSettings>("cue");
    QTest::addColumn<QString>("attribute");
    PadCueSettings cue;
    cue.title = QStringLiteral("Opening");
    QTest::newRow("title") << cue << "Title=\"Opening\"";
    cue = PadCueSettings();
    cue.inMs = 4000;
    QTest::newRow("in point") << cue << "In=\"4000\"";
    cue = PadCueSettings();
    // Above 4294967296, the range of 32 bits, so the value survives only if writer and reader both
    // keep it in 64 bits.
    cue.outMs = 9000000000;
    QTest::newRow("out point beyond 32 bits") << cue << "Out=\"9000000000\"";
    cue = PadCueSettings();
    cue.fadeInMs = 1500;
    QTest::newRow("fade in") << cue << "FadeIn=\"1500\"";
    cue = PadCueSettings();
    cue.fadeOutMs = 40;
    QTest::newRow("fade out") << cue << "FadeOut=\"40\"";
    cue = PadCueSettings();
    cue.gainTenthsDb = -400;
    QTest::newRow("gain at -40 dB") << cue << "Gain=\"-400\"";
    cue.gainTenthsDb = 120;
    QTest::newRow("gain at +12 dB") << cue << "Gain=\"120\"";
    cue = PadCueSettings();
    cue.endAction = PadCueSettings::EndAction::Black;
    QTest::newRow("go to black") << cue << "EndAction=\"Black\"";
    // The string spans three attributes and so also fixes their order and spacing.
    QTest::newRow("every setting") << everySetting() << "In=\"1240\" Out=\"1880\" FadeIn=\"200\"";
}

void TestProjectCue::everySettingRoundTrips()
{
    QFETCH(PadCueSettings, cue);
    QFETCH(QString, attribute);
    const QByteArray bytes = ProjectFileWriter::toXml(documentWith(cue));
    // Once on the Button, once on the Entry.
    QCOMPARE(bytes.count(attribute.toUtf8()), 2);
    ProjectFileReader reader;
    QVERIFY2(reader.readBytes(bytes), qPrintable(reader.errorString()));
    const ProjectBoard &board = reader.document().boards.at(0);
    QCOMPARE(board.buttons.at(0).cue, cue);
    QCOMPARE(board.playlists.at(0).entries.at(0).cue, cue);
    // Writing the document just read must give the same bytes, which covers the parts the two cue
    // comparisons do not look at.
    QCOMPARE(ProjectFileWriter::toXml(reader.document()), bytes);
}

// Here the settings start on pads instead of in a document, so the test also covers collecting
// them from the boards and handing them back.
void TestProjectCue::settingsRoundTripThroughThePads()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    BoardSelector original;
    SoundBoard *board = original.addBoard(QStringLiteral("Main"));
    board->ensureGridSize(1, 2);
    board->padAt(0, 0)->setMedia(TestMedia::path(TestMedia::Clip2s));
    board->padAt(0, 0)->setCueSettings(everySetting());
    PadCueSettings gainOnly;
    gainOnly.gainTenthsDb = 60;
    board->padAt(0, 1)->setMedia(TestMedia::path(TestMedia::Clip3s));
    board->padAt(0, 1)->setCueSettings(gainOnly);
    BoardPlaylist playlist;
    // The entries are created without settings. After reading, each is expected to carry those of
    // the pad at its row and column: 0, 0 the full set and 0, 1 the gain alone.
    playlist.entries << PlaylistEntry{TestMedia::path(TestMedia::Clip2s), 0, 0, 1, 2000}
                     << PlaylistEntry{TestMedia::path(TestMedia::Clip3s), 0, 1, 2, 3000};
    board->setPlaylists({playlist});
    ProjectLifecycle writer(&original, nullptr, nullptr);
    const QString first = dir.filePath(QStringLiteral("Cue.vcw"));
    QVERIFY(writer.writeProjectFile(first));

    // A second selector starts empty, so whatever is found on it came from the file.
    BoardSelector restored;
    ProjectLifecycle reader(&restored, nullptr, nullptr);
    QVERIFY(reader.readProjectFile(first));
    pad *trimmed = restored.boardAt(0)->padAt(0, 0);
    QCOMPARE(trimmed->cueSettings(), everySetting());
    QCOMPARE(restored.boardAt(0)->padAt(0, 1)->cueSettings(), gainOnly);
    QCOMPARE(restored.boardAt(0)->playlists().at(0).entries.at(0).cue, everySetting());
    QCOMPARE(restored.boardAt(0)->playlists().at(0).entries.at(1).cue, gainOnly);
    QTRY_VERIFY_WITH_TIMEOUT(trimmed->fileDurationMs() > 0, AnswerTimeoutMs);
    // The trimmed pad lasts from in to out, 1880 - 1240 = 640 ms, not the clip's full length.
    QCOMPARE(trimmed->durationMs(), qint64(1880 - 1240));

    QTemporaryDir other;
    const QString second = other.filePath(QStringLiteral("Cue.vcw"));
    QVERIFY(reader.writeProjectFile(second));
    QCOMPARE(readAll(second), readAll(first));
}

// A bad value is either clamped to the nearest limit or falls back to its default, depending on
// what is wrong with it; the rows show which.
void TestProjectCue::badValuesAreBounded_data()
{
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<PadCueSettings>("expected");
    PadCueSettings cue;
    cue.gainTenthsDb = PadCueSettings::MaxGainTenthsDb;
    QTest::newRow("gain too high") << "Gain=\"999\"" << cue;
    // Used by the row after next. The row in between expects the default instead: -99999999999
    // does not fit 32 bits and is dropped, while -2000 is readable and is raised to the minimum.
    cue.gainTenthsDb = PadCueSettings::MinGainTenthsDb;
    QTest::newRow("gain too low") << "Gain=\"-99999999999\"" << PadCueSettings();
    QTest::newRow("gain far too low") << "Gain=\"-2000\"" << cue;
    QTest::newRow("in not a number") << "In=\"abc\"" << PadCueSettings();
    QTest::newRow("negative in") << "In=\"-50\"" << PadCueSettings();
    cue = PadCueSettings();
    cue.inMs = 2000;
    // An out point of 1000 before the in point of 2000 is discarded, and the in point stays.
    QTest::newRow("out before in") << "In=\"2000\" Out=\"1000\"" << cue;
    QTest::newRow("unknown end action") << "EndAction=\"Sideways\"" << PadCueSettings();
    cue = PadCueSettings();
    cue.fadeInMs = PadCueSettings::MaxFadeMs;
    QTest::newRow("fade too long") << "FadeIn=\"99999999\"" << cue;
}

void TestProjectCue::badValuesAreBounded()
{
    QFETCH(QString, attributes);
    QFETCH(PadCueSettings, expected);
    // The attributes under test are placed in an otherwise complete button, so the outcome depends
    // on them alone.
    const QString xml = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Name=\"T\" SoundBoards=\"1\">"
                                       "<Board Name=\"B\" Rows=\"1\" Columns=\"1\" Color=\"#ffffff\">"
                                       "<Button Row=\"1\" Column=\"1\" Color=\"#ffffff\" Shortcut=\"\" Loop=\"0\" %1/>"
                                       "</Board></Preset>\n")
                            .arg(attributes);
    ProjectFileReader reader;
    // A bad setting must not make the project unreadable; reading succeeds and just the value is
    // corrected.
    QVERIFY2(reader.readBytes(xml.toUtf8()), qPrintable(reader.errorString()));
    QCOMPARE(reader.document().boards.at(0).buttons.at(0).cue, expected);
}

OTVP_TEST_MAIN(TestProjectCue)
#include "tst_projectcue.moc"
