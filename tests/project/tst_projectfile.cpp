/*
 * Checks the project file format from both sides: the exact XML that is written, what is read from
 * odd or older files, and whether a project survives the way there and back. Some tests use
 * ProjectFileWriter and ProjectFileReader directly on a ProjectDocument; others go through
 * ProjectLifecycle, which carries the data between the file, a BoardSelector and an output link.
 * FakeOutputLink takes the place of the real output, so a test can decide which display is
 * connected. In the file rows, columns and playlist numbers count from 1, in memory from 0.
 */
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "project/projectboards.h"
#include "project/projectfilereader.h"
#include "project/projectfilewriter.h"
#include "project/projectlifecycle.h"
#include "project/projectoutputlink.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QFile>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// Stands in for the broadcast selector: one connected display.
class FakeOutputLink : public ProjectOutputLink
{
public:
    // Leaves the caller's object untouched when nothing is chosen, so the return value has to be
    // checked first.
    bool currentOutput(ProjectOutput *p_output) const override
    {
        if (m_chosen)
            *p_output = m_output;
        return m_chosen;
    }
    // Clears the stored output as well, so that no format or connector from the previous project
    // shines through.
    void forgetOutput() override { m_chosen = false; m_output = ProjectOutput(); }
    // Format and adaptation are taken over in any case, the display only if its connector is
    // present. With HDMI-1 present, restoring DP-7 at 720p50 returns false but leaves 720p50 as
    // the format.
    bool restoreOutput(const ProjectOutput &p_output) override
    {
        m_output.format = p_output.format;
        m_output.adaptation = p_output.adaptation;
        m_chosen = p_output.connector == m_presentConnector;
        if (m_chosen)
            m_output = p_output;
        return m_chosen;
    }

    // The connector that counts as plugged in; restoreOutput() succeeds for this one alone.
    QString m_presentConnector = QStringLiteral("HDMI-1");
    bool m_chosen = false;
    ProjectOutput m_output;
};

// SoundBoards stays at 1 whatever the body holds. Tests with no board or with many use it too, so
// the reader's result must follow the Board elements found and not this number.
QString xmlPreset(const QString &p_body)
{
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Name=\"T\" SoundBoards=\"1\">\n")
         + p_body + QStringLiteral("\n</Preset>\n");
}

// A parse error is printed but does not end the test; the caller's own checks then fail on the
// incomplete document. The document is returned by value because the reader ends with this
// function.
ProjectDocument parse(const QString &p_xml)
{
    ProjectFileReader reader;
    if (!reader.readBytes(p_xml.toUtf8()))
        qWarning() << "parse failed:" << reader.errorString();
    return reader.document();
}

// Fills a 2 x 3 board with every pad field and a second board, playlists included.
void buildShow(BoardSelector &p_selector)
{
    SoundBoard *first = p_selector.addBoard(QStringLiteral("Opening"));
    p_selector.setBoardTabColor(0, QColor(0x12, 0x34, 0x56));
    // The grid has to be large enough before padAt() is asked for a cell in it.
    first->ensureGridSize(2, 3);
    first->padAt(0, 0)->setMedia(TestMedia::path(TestMedia::Clip2s));
    first->padAt(0, 0)->setShortcutKey(Qt::Key_F5);
    first->padAt(0, 0)->setColor(QColor(200, 10, 10));
    first->padAt(0, 1)->setMedia(TestMedia::path(TestMedia::StillJpeg));
    first->padAt(0, 1)->setShortcutKey(Qt::Key_F6);
    first->padAt(0, 1)->setLoopEnabled(true);
    // A file that does not exist: the path must still be stored and written, so that a project
    // survives missing media.
    first->padAt(1, 2)->setMedia(QStringLiteral("/no/such/clip.mp4"));
    BoardPlaylist playlist;
    playlist.crossfadeMs = 750;
    // An entry holds path, row, column, position and duration in milliseconds. The second one
    // points to padAt(0, 1) and plays for 5000 ms.
    playlist.entries << PlaylistEntry{TestMedia::path(TestMedia::Clip2s), 0, 0, 1, 2000}
                     << PlaylistEntry{TestMedia::path(TestMedia::StillJpeg), 0, 1, 2, 5000};
    // The empty playlist in front keeps its place, so the filled one is number 2 in the file.
    first->setPlaylists({BoardPlaylist(), playlist});

    // Umlaut, ampersand and angle brackets check both the UTF-8 encoding and the XML escaping of
    // names.
    SoundBoard *second = p_selector.addBoard(QStringLiteral("Späte Nachrichten & <Co>"));
    second->ensureGridSize(1, 2);
    second->padAt(0, 1)->setMedia(TestMedia::path(TestMedia::Wav));
}

} // namespace

class TestProjectFile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void writesElementsAndAttributesInOrder();
    void roundTripIsByteIdentical();
    void outputScreenIsAddedBesideTheTexts_data();
    void outputScreenIsAddedBesideTheTexts();
    void readsEdgeCases_data();
    void readsEdgeCases();
    void missingMediaGivesMissingPadAndTheRestLoads();
    void outputRestoredOnlyWhenConnected_data();
    void outputRestoredOnlyWhenConnected();
    void writeFailureKeepsPreviousFile();
    void playlistKeyAndLoopComeFromTheFile_data();
    void playlistKeyAndLoopComeFromTheFile();
    void unholdableCharactersReadBack_data();
    void unholdableCharactersReadBack();
    void boardCountIsCapped_data();
    void boardCountIsCapped();

private:
    // Shared by all tests of the class; tests that write files use a QTemporaryDir of their own,
    // so they do not meet there.
    TestEnvironment m_env;
};

void TestProjectFile::initTestCase()
{
    QVERIFY(m_env.isValid());
    m_env.redirectSettings();
    if (!TestMedia::exists(TestMedia::Clip2s))
        QFAIL("test media missing");
}

void TestProjectFile::writesElementsAndAttributesInOrder()
{
    ProjectDocument document;
    document.name = QStringLiteral("Show");
    ProjectBoard board;
    board.name = QStringLiteral("B");
    board.rows = 1;
    board.columns = 2;
    // One button with all fields set and one with none. The second shows what unset values become:
    // no FileName attribute, white as the colour, an empty Shortcut and Loop 0.
    board.buttons << ProjectButton{0, 0, QStringLiteral("/m/a.mp4"), QColor(255, 0, 16), Qt::Key_F5, true}
                  << ProjectButton{0, 1, QString(), QColor(), Qt::Key_unknown, false};
    BoardPlaylist filled;
    filled.crossfadeMs = 300;
    // The duration does not fit into 32 bits and must come out in full. Row 0, column 1 becomes
    // Row 1, Column 2.
    filled.entries << PlaylistEntry{QString(), 0, 1, 1, 1234567890123};
    // The empty playlist is not written, but it still counts: the filled one gets Number 2.
    board.playlists << BoardPlaylist() << filled;
    document.boards << board;
    document.hasOutput = true;
    document.output = ProjectOutput{QStringLiteral("HDMI-1"), QStringLiteral("Desk"), QStringLiteral("1080p50"),
                                    QStringLiteral("Fit")};

    // Compared as a whole, so a change in order, indentation or default values shows up here. The
    // playlist has neither Shortcut nor Loop, because its own values equal those of the pad it
    // plays.
    const QString expected = QStringLiteral(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<Preset Name=\"Show\" SoundBoards=\"1\">\n"
        "    <Board Name=\"B\" Rows=\"1\" Columns=\"2\" Color=\"#ffffff\">\n"
        "        <Button Row=\"1\" Column=\"1\" FileName=\"/m/a.mp4\" Color=\"#ff0010\" Shortcut=\"F5\" Loop=\"1\"/>\n"
        "        <Button Row=\"1\" Column=\"2\" Color=\"#ffffff\" Shortcut=\"\" Loop=\"0\"/>\n"
        "        <Playlist Number=\"2\" Crossfade=\"300\">\n"
        "            <Entry Position=\"1\" Row=\"1\" Column=\"2\" FileName=\"\" Duration=\"1234567890123\"/>\n"
        "        </Playlist>\n"
        "    </Board>\n"
        "    <Output Connector=\"HDMI-1\" DisplayName=\"Desk\" Format=\"1080p50\" Adaptation=\"Fit\"/>\n"
        "</Preset>\n");
    QCOMPARE(QString::fromUtf8(ProjectFileWriter::toXml(document)), expected);
}

void TestProjectFile::outputScreenIsAddedBesideTheTexts_data()
{
    // The first column is pasted into the Output element; the others say what must be read from
    // it.
    QTest::addColumn<QString>("attributes");
    QTest::addColumn<QString>("screenName");
    QTest::addColumn<bool>("hasPosition");
    QTest::addColumn<QPoint>("position");
    QTest::newRow("screen and place") << " Screen=\"HDMI-2\" Position=\"1920,0\"" << "HDMI-2" << true << QPoint(1920, 0);
    // A screen left of and above the primary one has negative coordinates, so the sign must
    // survive.
    QTest::newRow("left of the desk") << " Screen=\"DP-1\" Position=\"-1280,-40\"" << "DP-1" << true << QPoint(-1280, -40);
    QTest::newRow("older file") << QString() << QString() << false << QPoint();
    // An unreadable place is dropped without costing the screen name beside it.
    QTest::newRow("place unreadable") << " Screen=\"HDMI-2\" Position=\"left\"" << "HDMI-2" << false << QPoint();
    // One number without the second is no place at all; it must not be read as 1920,0.
    QTest::newRow("place half given") << " Position=\"1920\"" << QString() << false << QPoint();
}

// The screen's own name and place are added attributes: read where present,
// written back the same, absent (and the file unchanged) where unknown.
void TestProjectFile::outputScreenIsAddedBesideTheTexts()
{
    QFETCH(QString, attributes);
    QFETCH(QString, screenName);
    QFETCH(bool, hasPosition);
    QFETCH(QPoint, position);
    const ProjectDocument document = parse(xmlPreset(
        QStringLiteral("<Board Name=\"B\"/><Output Connector=\"HDMI\" DisplayName=\"\" Format=\"1920x1080\" "
                       "Adaptation=\"Fit to Output\"%1/>")
            .arg(attributes)));
    QVERIFY(document.hasOutput);
    QCOMPARE(document.output.connector, QStringLiteral("HDMI"));
    QCOMPARE(document.output.adaptation, QStringLiteral("Fit to Output"));
    QCOMPARE(document.output.screenName, screenName);
    QCOMPARE(document.output.hasPosition, hasPosition);
    QCOMPARE(document.output.position, position);

    const QString written = QString::fromUtf8(ProjectFileWriter::toXml(document));
    // Built from the values expected after reading, not from the input: for Position "left" the
    // written element carries the Screen attribute and no Position.
    QString expected = QStringLiteral("<Output Connector=\"HDMI\" DisplayName=\"\" Format=\"1920x1080\" Adaptation=\"Fit to Output\"");
    if (!screenName.isEmpty())
        expected += QStringLiteral(" Screen=\"%1\"").arg(screenName);
    if (hasPosition)
        expected += QStringLiteral(" Position=\"%1,%2\"").arg(position.x()).arg(position.y());
    // The closing "/>" is part of the search, so an extra attribute at the end would be noticed.
    QVERIFY2(written.contains(expected + QStringLiteral("/>")), qPrintable(written));
}

void TestProjectFile::roundTripIsByteIdentical()
{
    QTemporaryDir dir;
    FakeOutputLink link;
    link.m_chosen = true;
    // The quotes in the display name have to be escaped inside an attribute and come back
    // unescaped.
    link.m_output = ProjectOutput{QStringLiteral("HDMI-1"), QStringLiteral("Studio \"A\""), QStringLiteral("1080i50"),
                                  QStringLiteral("Stretch")};
    BoardSelector original;
    buildShow(original);
    // Works without a project combo box and without a parent; reading and writing files by path
    // does not need them.
    ProjectLifecycle writer(&original, nullptr, nullptr);
    writer.setOutputLink(&link);
    const QString first = dir.filePath(QStringLiteral("Show.vcw"));
    QVERIFY(writer.writeProjectFile(first));

    QFile firstFile(first);
    QVERIFY(firstFile.open(QIODevice::ReadOnly));
    const QByteArray firstBytes = firstFile.readAll();
    // All pads are written, the empty ones too: 2 x 3 on the first board and 1 x 2 on the second
    // make 8.
    QCOMPARE(firstBytes.count("<Button "), 8);
    QCOMPARE(firstBytes.count("FileName=\"/no/such/clip.mp4\""), 1);
    // Its own key and loop differ from its pads': they are written.
    QCOMPARE(firstBytes.count("<Playlist Number=\"2\" Crossfade=\"750\" Shortcut=\"\" Loop=\"0\">"), 1);

    FakeOutputLink readLink;
    BoardSelector restored;
    // A board from an earlier project, which reading must replace. Were it kept, the count below
    // would be 3.
    restored.addBoard(QStringLiteral("Previous show"));
    ProjectLifecycle reader(&restored, nullptr, nullptr);
    reader.setOutputLink(&readLink);
    QVERIFY(reader.readProjectFile(first));
    QCOMPARE(restored.boardCount(), 2);
    QCOMPARE(restored.boardName(1), QStringLiteral("Späte Nachrichten & <Co>"));
    QCOMPARE(restored.boardAt(0)->padAt(0, 0)->shortcutKey(), int(Qt::Key_F5));
    QVERIFY(restored.boardAt(0)->padAt(0, 1)->isLoopEnabled());
    // The file holds playlist number 2 alone; the reader has to put the empty first one back to
    // keep the numbering.
    QCOMPARE(restored.boardAt(0)->playlists().size(), 2);
    QVERIFY(restored.boardAt(0)->playlists().at(0).entries.isEmpty());
    // The stored connector equals the one the fresh link has present, so the output is chosen
    // again.
    QVERIFY(readLink.m_chosen);

    const QString second = dir.filePath(QStringLiteral("Show2.vcw"));
    // Written from the restored objects, so anything lost on the way in is missing here and breaks
    // the byte comparison.
    QVERIFY(reader.writeProjectFile(second));
    QFile secondFile(second);
    QVERIFY(secondFile.open(QIODevice::ReadOnly));
    // Only the name differs, since it comes from the file name.
    QByteArray secondBytes = secondFile.readAll();
    secondBytes.replace("Name=\"Show2\"", "Name=\"Show\"");
    QCOMPARE(secondBytes, firstBytes);
}

// A playlist's own key and loop are read back as stored; a file without them
// (written before they were stored) takes them from the pads.
void TestProjectFile::playlistKeyAndLoopComeFromTheFile_data()
{
    QTest::addColumn<QString>("playlistAttributes");
    QTest::addColumn<int>("key");
    QTest::addColumn<bool>("loop");

    // The stored values differ from the second pad's F7 and loop on, so the result shows which
    // source was used.
    QTest::newRow("stored, loop off") << QStringLiteral(" Shortcut=\"F8\" Loop=\"0\"") << int(Qt::Key_F8) << false;
    // An empty Shortcut is a stored value meaning no key, and must not fall back to the pad's F7.
    QTest::newRow("stored, no key") << QStringLiteral(" Shortcut=\"\" Loop=\"1\"") << int(Qt::Key_unknown) << true;
    // The first pad has neither key nor loop, the second has F7 and loop. The playlist ends up
    // with F7 and loop on, so it is not enough to look at the first entry.
    QTest::newRow("older file") << QString() << int(Qt::Key_F7) << true;
}

void TestProjectFile::playlistKeyAndLoopComeFromTheFile()
{
    QFETCH(QString, playlistAttributes);
    QFETCH(int, key);
    QFETCH(bool, loop);

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Keys.vcw"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                              "<Preset Name=\"Keys\" SoundBoards=\"1\"><Board Name=\"B\" Rows=\"1\" Columns=\"2\">"
                              "<Button Row=\"1\" Column=\"1\" Shortcut=\"\" Loop=\"0\"/>"
                              "<Button Row=\"1\" Column=\"2\" Shortcut=\"F7\" Loop=\"1\"/>"
                              "<Playlist Number=\"1\" Crossfade=\"0\"%1>"
                              "<Entry Position=\"1\" Row=\"1\" Column=\"1\" FileName=\"\"/>"
                              "<Entry Position=\"2\" Row=\"1\" Column=\"2\" FileName=\"\"/>"
                              "</Playlist></Board></Preset>\n")
                   .arg(playlistAttributes)
                   .toUtf8());
    file.close();

    BoardSelector restored;
    ProjectLifecycle reader(&restored, nullptr, nullptr);
    QVERIFY(reader.readProjectFile(path));
    // value(0) gives a default playlist if none was read, so a failed read ends in a failed
    // comparison and not in an out-of-range access.
    const BoardPlaylist playlist = restored.boardAt(0)->playlists().value(0);
    QCOMPARE(playlist.shortcutKey, key);
    QCOMPARE(playlist.loop, loop);
    // The pads keep their own keys and loops either way.
    QCOMPARE(restored.boardAt(0)->padAt(0, 1)->shortcutKey(), int(Qt::Key_F7));
    QVERIFY(restored.boardAt(0)->padAt(0, 1)->isLoopEnabled());
}

void TestProjectFile::readsEdgeCases_data()
{
    // The probe names the part of the document that readsEdgeCases() turns into text; several
    // values are joined by commas.
    QTest::addColumn<QString>("body");
    QTest::addColumn<QString>("probe");
    QTest::addColumn<QString>("expected");

    const QString gap = QStringLiteral(
        "<Board Name=\"B\" Rows=\"1\" Columns=\"1\" Color=\"#000000\">"
        "<Playlist Number=\"3\" Crossfade=\"40\"><Entry Position=\"1\" Row=\"1\" Column=\"1\" FileName=\"a\"/></Playlist>"
        "</Board>");
    // Number 3 alone yields three playlists, the first two empty, so the entry counts are 0,0,1.
    QTest::newRow("playlist number gap") << gap << "playlists" << "0,0,1";
    QTest::newRow("entry without duration") << gap << "duration" << "5000";
    // A duration that is present but unreadable gives 0; the 5000 ms of the row above apply when
    // the attribute is absent.
    QTest::newRow("entry duration abc")
        << QStringLiteral("<Board Name=\"B\" Rows=\"1\" Columns=\"1\"><Playlist Number=\"1\">"
                          "<Entry Position=\"1\" Row=\"1\" Column=\"1\" FileName=\"a\" Duration=\"abc\"/></Playlist></Board>")
        << "duration" << "0";
    // 9000000000 is above the 32-bit limit of 4294967296 and would be cut to a wrong length in a
    // narrower type.
    QTest::newRow("entry duration beyond 32 bits")
        << QStringLiteral("<Board Name=\"B\"><Playlist Number=\"1\">"
                          "<Entry Position=\"1\" Row=\"x\" Column=\"1\" FileName=\"a\" Duration=\"9000000000\"/></Playlist></Board>")
        << "duration" << "9000000000";
    // A text and a number too large for an int both end as -1, the value that 0 in the file's
    // counting from 1 would give.
    QTest::newRow("entry row not a number")
        << QStringLiteral("<Board Name=\"B\"><Playlist Number=\"1\">"
                          "<Entry Position=\"1\" Row=\"x\" Column=\"99999999999\" FileName=\"a\"/></Playlist></Board>")
        << "entrycell" << "-1,-1";
    // Playlist numbers start at 1, so 0 has no slot; the list stays empty and joins to an empty
    // text.
    QTest::newRow("playlist number zero ignored")
        << QStringLiteral("<Board Name=\"B\"><Playlist Number=\"0\"><Entry Position=\"1\"/></Playlist></Board>")
        << "playlists" << "";
    // The pad gets the bare key: Ctrl and Shift are dropped and F7 remains.
    QTest::newRow("shortcut with modifier")
        << QStringLiteral("<Board Name=\"B\"><Button Row=\"1\" Column=\"1\" Shortcut=\"Ctrl+Shift+F7\"/></Board>")
        << "shortcut" << QString::number(Qt::Key_F7);
    QTest::newRow("shortcut garbage")
        << QStringLiteral("<Board Name=\"B\"><Button Row=\"1\" Column=\"1\" Shortcut=\"Nope+Key\"/></Board>")
        << "shortcut" << QString::number(Qt::Key_unknown);
    // One text has letters that are no hex digits, the other seven digits, a length Qt does not
    // know. Both give an invalid colour and the file still loads.
    QTest::newRow("colour text out of range")
        << QStringLiteral("<Board Name=\"B\" Color=\"#gg0000\"><Button Row=\"1\" Column=\"1\" Color=\"#1234567\"/></Board>")
        << "colors" << "invalid,invalid";
    // QColor::name() returns lower-case hex, so mixed case comes back lowered and "red" as
    // #ff0000.
    QTest::newRow("colour texts valid")
        << QStringLiteral("<Board Name=\"B\" Color=\"#0A0b0C\"><Button Row=\"1\" Column=\"1\" Color=\"red\"/></Board>")
        << "colors" << "#0a0b0c,#ff0000";
    QTest::newRow("preset without board") << QString() << "boards" << "";
    // An unknown element is passed over but its content is not: the board inside Extra is read,
    // and in document order it comes first.
    QTest::newRow("unknown elements skipped")
        << QStringLiteral("<Extra><Board Name=\"Nested\"/></Extra><Board Name=\"B\"><Note/></Board>")
        << "boards" << "Nested,B";
    // -3 counts as on; "yes" is no number and counts as off.
    QTest::newRow("loop is any non-zero integer")
        << QStringLiteral("<Board Name=\"B\"><Button Row=\"1\" Column=\"1\" Loop=\"-3\"/><Button Row=\"1\" Column=\"2\" Loop=\"yes\"/></Board>")
        << "loops" << "1,0";
}

void TestProjectFile::readsEdgeCases()
{
    QFETCH(QString, body);
    QFETCH(QString, probe);
    QFETCH(QString, expected);
    ProjectFileReader reader;
    QVERIFY2(reader.readBytes(xmlPreset(body).toUtf8()), qPrintable(reader.errorString()));
    // A reference into the reader, valid as long as the reader lives and reads nothing else.
    const ProjectDocument &document = reader.document();
    QStringList values;
    if (probe == QLatin1String("boards")) {
        for (const ProjectBoard &board : document.boards)
            values << board.name;
    } else if (probe == QLatin1String("playlists")) {
        for (const BoardPlaylist &playlist : document.boards.value(0).playlists)
            values << QString::number(playlist.entries.size());
    } else if (probe == QLatin1String("duration")) {
        // The last playlist is the one with entries: in the gap case the first two are empty, and
        // at(0) on them would be out of range.
        values << QString::number(document.boards.at(0).playlists.last().entries.at(0).durationMs);
    } else if (probe == QLatin1String("entrycell")) {
        const PlaylistEntry entry = document.boards.at(0).playlists.at(0).entries.at(0);
        values << QString::number(entry.row) << QString::number(entry.column);
    } else if (probe == QLatin1String("shortcut")) {
        values << QString::number(document.boards.at(0).buttons.at(0).shortcutKey);
    } else if (probe == QLatin1String("colors")) {
        for (const QColor &color : {document.boards.at(0).color, document.boards.at(0).buttons.at(0).color})
            values << (color.isValid() ? color.name() : QStringLiteral("invalid"));
    } else if (probe == QLatin1String("loops")) {
        for (const ProjectButton &button : document.boards.at(0).buttons)
            values << QString::number(button.loop);
    }
    QCOMPARE(values.join(QLatin1Char(',')), expected);
}

void TestProjectFile::missingMediaGivesMissingPadAndTheRestLoads()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Missing.vcw"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    // The first button's file is missing, the second's exists, and the third lies at row 9, column
    // 9 of a 1 x 3 board. Neither the first nor the third may stop the load.
    file.write(xmlPreset(QStringLiteral(
                             "<Board Name=\"B\" Rows=\"1\" Columns=\"3\">"
                             "<Button Row=\"1\" Column=\"1\" FileName=\"../../gone/clip.mp4\" Shortcut=\"F5\"/>"
                             "<Button Row=\"1\" Column=\"2\" FileName=\"%1\"/>"
                             "<Button Row=\"9\" Column=\"9\" FileName=\"%1\"/>"
                             "</Board>")
                             .arg(TestMedia::path(TestMedia::StillJpeg)))
                   .toUtf8());
    file.close();

    BoardSelector selector;
    ProjectLifecycle lifecycle(&selector, nullptr, nullptr);
    QVERIFY(lifecycle.readProjectFile(path));
    QCOMPARE(selector.boardCount(), 1);
    pad *missing = selector.boardAt(0)->padAt(0, 0);
    QVERIFY(!missing->hasMedia());
    // The pad keeps the path exactly as stored, relative parts included, along with its key,
    // although there is nothing to play.
    QCOMPARE(missing->filePath(), QStringLiteral("../../gone/clip.mp4"));
    QCOMPARE(missing->shortcutKey(), int(Qt::Key_F5));
    QVERIFY(selector.boardAt(0)->padAt(0, 1)->hasMedia());
}

void TestProjectFile::outputRestoredOnlyWhenConnected_data()
{
    QTest::addColumn<QString>("connector");
    QTest::addColumn<bool>("chosen");
    QTest::newRow("present display") << "HDMI-1" << true;
    // Not shown, but kept in the file until the operator chooses another.
    QTest::newRow("display gone") << "DP-7" << false;
}

void TestProjectFile::outputRestoredOnlyWhenConnected()
{
    QFETCH(QString, connector);
    QFETCH(bool, chosen);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Out.vcw"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(xmlPreset(QStringLiteral("<Board Name=\"B\"/><Output Connector=\"%1\" DisplayName=\"D\" "
                                        "Format=\"720p50\" Adaptation=\"Fit\"/>")
                             .arg(connector))
                   .toUtf8());
    file.close();

    FakeOutputLink link;
    // Starts with another output chosen, so the test sees that loading a project replaces it even
    // when the stored display is gone.
    link.m_chosen = true;
    link.m_output.connector = QStringLiteral("previous");
    BoardSelector selector;
    ProjectLifecycle lifecycle(&selector, nullptr, nullptr);
    lifecycle.setOutputLink(&link);
    QVERIFY(lifecycle.readProjectFile(path));
    QCOMPARE(link.m_chosen, chosen);
    // The format applies in both cases, since restoreOutput() takes it over before it looks at the
    // connector.
    QCOMPARE(link.m_output.format, QStringLiteral("720p50"));

    const QString again = dir.filePath(QStringLiteral("Again.vcw"));
    QVERIFY(lifecycle.writeProjectFile(again));
    QFile written(again);
    QVERIFY(written.open(QIODevice::ReadOnly));
    const QByteArray bytes = written.readAll();
    // For DP-7 the link reports no output at this point, so the element written has to come from
    // what the lifecycle remembered on reading.
    QVERIFY(bytes.contains(QStringLiteral("<Output Connector=\"%1\" DisplayName=\"D\" Format=\"720p50\" "
                                          "Adaptation=\"Fit\"/>")
                               .arg(connector)
                               .toUtf8()));

    // Another output chosen by the operator replaces the stored one.
    link.m_chosen = true;
    link.m_output = ProjectOutput{QStringLiteral("HDMI-2"), QStringLiteral("E"), QStringLiteral("1080p25"),
                                  QStringLiteral("Fill")};
    QVERIFY(lifecycle.writeProjectFile(again));
    QFile rewritten(again);
    QVERIFY(rewritten.open(QIODevice::ReadOnly));
    const QByteArray replaced = rewritten.readAll();
    QVERIFY(replaced.contains("Connector=\"HDMI-2\""));
    // The remembered output must go once another is chosen; otherwise the file would keep naming a
    // display the operator has left.
    QVERIFY(!replaced.contains("Connector=\"" + connector.toUtf8() + "\""));
}

void TestProjectFile::unholdableCharactersReadBack_data()
{
    // Most rows hold characters that XML 1.0 does not allow, not even as character references, so
    // the writer needs an encoding of its own for them.
    QTest::addColumn<QString>("text");
    QTest::newRow("bell") << QStringLiteral("/media/a\u0007b.mp4");
    QTest::newRow("escape") << QStringLiteral("/media/\u001b[31mred.mp4");
    QTest::newRow("vertical tab and form feed") << QStringLiteral("/m/\u000b\u000c.mp4");
    QTest::newRow("nul") << QString(QChar(0)) + QStringLiteral("x");
    QTest::newRow("U+FFFE and U+FFFF") << QStringLiteral("a\uFFFEb\uFFFFc");
    QTest::newRow("lone high surrogate") << QStringLiteral("a") + QChar(0xD800) + QStringLiteral("b");
    QTest::newRow("lone low surrogate at the start") << QString(QChar(0xDC00)) + QStringLiteral("z");
    // The text already looks like an encoded character, so the escape character has to be encoded
    // itself or reading would change it.
    QTest::newRow("the escape character itself") << QStringLiteral("\uE000") + QStringLiteral("0041 and \uE000");
    // A valid pair passes as one character. Tab and line ends are allowed in XML, but a parser
    // turns them into spaces when they stand literally in an attribute.
    QTest::newRow("pair kept") << QStringLiteral("emoji \U0001F600 tab\tline\nend\r");
}

// The text goes into every stored text field and comes back the same; the file
// written is well-formed and replaces the previous one.
void TestProjectFile::unholdableCharactersReadBack()
{
    QFETCH(QString, text);
    ProjectDocument document;
    document.name = text;
    ProjectBoard board;
    board.name = text;
    board.rows = 1;
    board.columns = 1;
    board.buttons << ProjectButton{0, 0, text, QColor(1, 2, 3), Qt::Key_unknown, false};
    BoardPlaylist playlist;
    playlist.entries << PlaylistEntry{text, 0, 0, 1, 1000};
    board.playlists << playlist;
    document.boards << board;
    document.hasOutput = true;
    document.output = ProjectOutput{text, text, text, text};

    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Odd.vcw"));
    // Puts a file in place first, so the second write has to replace one and not just create it.
    QVERIFY(ProjectFileWriter::writeFile(path, ProjectDocument()));
    QString error;
    QVERIFY2(ProjectFileWriter::writeFile(path, document, &error), qPrintable(error));
    ProjectFileReader reader;
    QVERIFY2(reader.readFile(path), qPrintable(reader.errorString()));
    const ProjectDocument &back = reader.document();
    // The same text is compared in each place it was stored, because a single field written past
    // the encoding would be enough to damage a project.
    QCOMPARE(back.name, text);
    QCOMPARE(back.boards.size(), 1);
    QCOMPARE(back.boards.first().name, text);
    QCOMPARE(back.boards.first().buttons.first().filePath, text);
    QCOMPARE(back.boards.first().playlists.first().entries.first().filePath, text);
    QCOMPARE(back.output.connector, text);
    QCOMPARE(back.output.displayName, text);
    QCOMPARE(back.output.format, text);
    QCOMPARE(back.output.adaptation, text);
}

void TestProjectFile::boardCountIsCapped_data()
{
    QTest::addColumn<int>("boards");
    QTest::addColumn<bool>("loads");
    // The limit itself is still allowed; the next row is the smallest count that is refused.
    QTest::newRow("at the cap") << int(ProjectFileReader::MaxBoards) << true;
    QTest::newRow("one beyond") << int(ProjectFileReader::MaxBoards) + 1 << false;
    QTest::newRow("ten thousand") << 10000 << false;
}

void TestProjectFile::boardCountIsCapped()
{
    QFETCH(int, boards);
    QFETCH(bool, loads);
    // Board elements are empty, so the number of boards is the only thing that can make the read
    // fail.
    QString body;
    for (int i = 0; i < boards; ++i)
        body += QStringLiteral("<Board Name=\"B%1\"/>").arg(i);
    ProjectFileReader reader;
    QCOMPARE(reader.readBytes(xmlPreset(body).toUtf8()), loads);
    // A refused file has no document worth checking; what counts there is that the error names the
    // limit.
    if (loads) {
        QCOMPARE(reader.document().boards.size(), boards);
        return;
    }
    QVERIFY2(reader.errorString().contains(QStringLiteral("more than %1 boards").arg(ProjectFileReader::MaxBoards)),
             qPrintable(reader.errorString()));
}

void TestProjectFile::writeFailureKeepsPreviousFile()
{
    QTemporaryDir dir;
    ProjectDocument document;
    document.name = QStringLiteral("X");
    QString error;
    // The folder does not exist and is not created by the writer, so the write fails and must give
    // a reason.
    QVERIFY(!ProjectFileWriter::writeFile(dir.filePath(QStringLiteral("no/such/dir/X.vcw")), document, &error));
    QVERIFY(!error.isEmpty());

    // A directory in the way of the file: the write fails and the directory stays.
    const QString blocked = dir.filePath(QStringLiteral("Blocked.vcw"));
    QVERIFY(QDir().mkpath(blocked));
    QVERIFY(!ProjectFileWriter::writeFile(blocked, document, &error));
    QVERIFY(QFileInfo(blocked).isDir());
}

OTVP_TEST_MAIN(TestProjectFile)
#include "tst_projectfile.moc"
