/*
 * Loads damaged, oversized and misleading project files while a show is open, and checks that a
 * refused file leaves that show as it was. Each data row pairs raw bytes with whether they should
 * load; the test writes them to a temporary file and hands its path to
 * ProjectLifecycle::readProjectFile(). init() opens a one-board show before every row, and
 * openShowIntact() compares it after a refusal. Files that should load are checked by the name of
 * their first board and by what its pads hold.
 */
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "project/projectfilereader.h"
#include "project/projectfilewriter.h"
#include "project/projectlifecycle.h"
#include "support/fifoguard.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QFile>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QtTest>

namespace {

// A real project of two full boards with playlists.
QByteArray realProject()
{
    ProjectDocument document;
    document.name = QStringLiteral("Real");
    for (int b = 0; b < 2; ++b) {
        ProjectBoard board;
        board.name = QStringLiteral("Board %1").arg(b + 1);
        board.rows = 2;
        board.columns = 3;
        // Positions count from zero here: i = 4 gives row 1, column 1, clip_4.mp4 and Qt::Key_F5.
        for (int i = 0; i < 6; ++i)
            board.buttons << ProjectButton{i / 3, i % 3, QStringLiteral("/media/clip_%1.mp4").arg(i),
                                           QColor(10 * i, 20, 30), Qt::Key_F1 + i, i % 2 == 0};
        BoardPlaylist playlist;
        playlist.crossfadeMs = 500;
        playlist.entries << PlaylistEntry{QStringLiteral("/media/clip_0.mp4"), 0, 0, 1, 4000};
        board.playlists << playlist;
        document.boards << board;
    }
    return ProjectFileWriter::toXml(document);
}

QByteArray preset(const QByteArray &p_body)
{
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<Preset Name=\"H\" SoundBoards=\"1\">\n" + p_body
         + "\n</Preset>\n";
}

QByteArray deepNesting(int p_levels)
{
    QByteArray bytes = "<Preset Name=\"Deep\"><Board Name=\"B\">";
    // A level takes 7 bytes, 3 to open and 4 to close, so 8 per level leaves room for the outer
    // tags: 100000 levels use 700000 of the 800000 bytes reserved.
    bytes.reserve(p_levels * 8);
    for (int i = 0; i < p_levels; ++i)
        bytes += "<a>";
    for (int i = 0; i < p_levels; ++i)
        bytes += "</a>";
    return bytes + "</Board></Preset>";
}

// Each entity holds ten of the one before it; lol1 refers to the plain lol, which is why i == 1
// gets no number. Expanded in full, lol9 would be 10^9 times three letters, about 3 GB of text
// from a file of under 1 KB.
QByteArray billionLaughs()
{
    QByteArray dtd = "<?xml version=\"1.0\"?>\n<!DOCTYPE Preset [\n<!ENTITY lol \"lol\">\n";
    for (int i = 1; i < 10; ++i)
        dtd += QStringLiteral("<!ENTITY lol%1 \"%2\">\n")
                   .arg(i)
                   .arg(QStringLiteral("&lol%1;").arg(i == 1 ? QString() : QString::number(i - 1)).repeated(10))
                   .toUtf8();
    return dtd + "]>\n<Preset Name=\"&lol9;\"><Board Name=\"&lol9;\"/></Preset>\n";
}

} // namespace

class TestProjectHostile : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void hostileFileKeepsTheOpenShow_data();
    void hostileFileKeepsTheOpenShow();
    void fifoIsNeverOpened();

private:
    void openShow();
    bool openShowIntact() const;
    QString writeFile(const QByteArray &p_bytes);

    TestEnvironment m_env;
    QTemporaryDir m_dir;
    BoardSelector *m_selector = nullptr;
    ProjectLifecycle *m_lifecycle = nullptr;
};

void TestProjectHostile::initTestCase()
{
    QVERIFY(m_env.isValid());
    m_env.redirectSettings();
    QVERIFY(m_dir.isValid());
}

void TestProjectHostile::init()
{
    // Both objects are new for every row, so nothing a file leaves in them reaches the next row.
    m_selector = new BoardSelector;
    m_lifecycle = new ProjectLifecycle(m_selector, nullptr, nullptr);
    openShow();
}

void TestProjectHostile::cleanup()
{
    // The lifecycle was given a pointer to the selector, so it goes first.
    delete m_lifecycle;
    delete m_selector;
}

void TestProjectHostile::openShow()
{
    SoundBoard *board = m_selector->addBoard(QStringLiteral("Open show"));
    // padAt() counts from zero, so column 1 needs a grid two columns wide.
    board->ensureGridSize(1, 2);
    board->padAt(0, 1)->setMedia(TestMedia::path(TestMedia::StillPng));
    board->padAt(0, 1)->setShortcutKey(Qt::Key_F9);
}

bool TestProjectHostile::openShowIntact() const
{
    // The count is compared first: if no board is left, && stops before boardAt(0) is
    // dereferenced.
    return m_selector->boardCount() == 1 && m_selector->boardName(0) == QLatin1String("Open show")
        && m_selector->boardAt(0)->padAt(0, 1)->filePath() == TestMedia::path(TestMedia::StillPng)
        && m_selector->boardAt(0)->padAt(0, 1)->shortcutKey() == Qt::Key_F9;
}

QString TestProjectHostile::writeFile(const QByteArray &p_bytes)
{
    // Every call reuses one name and truncates the old content. The QFile closes on return, so its
    // buffer is flushed before the caller reads the path. An empty path means that the file could
    // not be opened.
    const QString path = m_dir.filePath(QStringLiteral("hostile.vcw"));
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate))
        return QString();
    file.write(p_bytes);
    return path;
}

void TestProjectHostile::hostileFileKeepsTheOpenShow_data()
{
    QTest::addColumn<QByteArray>("bytes");
    QTest::addColumn<bool>("loads");
    QTest::addColumn<QString>("firstBoard");

    const QByteArray real = realProject();
    // Offset just past the closing tag, the shortest length that is still whole. With the tag at
    // 1000, its 9 bytes would give 1009: a cut at 960 must fail, one at 1024 must load.
    const int end = real.lastIndexOf("</Preset>") + int(qstrlen("</Preset>"));
    for (int cut = 0; cut < real.size(); cut += 64) {
        // A cut after the closing tag only loses the final line end: still a whole project.
        QTest::addRow("truncated at %d", cut) << real.left(cut) << (cut >= end) << "Board 1";
    }
    // The fixed seed gives the same noise in every run, so a failing row can be repeated.
    QRandomGenerator random(20261221);
    for (int i = 0; i < 4; ++i) {
        QByteArray noise(4096, Qt::Uninitialized);
        for (char &c : noise)
            c = char(random.bounded(256));
        QTest::addRow("random bytes %d", i) << noise << false << QString();
    }
    QTest::newRow("random bytes after a valid start") << real.left(200) + QByteArray(300, '\xff') << false << QString();
    // This is well-formed XML, so the refusal expected here has to come from its size and not from
    // its syntax.
    QTest::newRow("50 MB attribute")
        << preset("<Board Name=\"" + QByteArray(50 * 1024 * 1024, 'A') + "\"/>") << false << QString();
    QTest::newRow("deep nesting") << deepNesting(100000) << false << QString();
    QTest::newRow("billion laughs") << billionLaughs() << false << QString();
    QTest::newRow("external entity")
        << QByteArray("<?xml version=\"1.0\"?><!DOCTYPE p [<!ENTITY x SYSTEM \"file:///etc/passwd\">]>"
                      "<Preset Name=\"&x;\"/>")
        << false << QString();
    // XML allows a single root element, and the error shows only after the board First is
    // complete. A reader that applied boards as it met them would already have changed the open
    // show.
    QTest::newRow("two Preset elements")
        << QByteArray("<Preset Name=\"A\"><Board Name=\"First\"/></Preset><Preset Name=\"B\"><Board Name=\"Second\"/></Preset>")
        << false << QString();
    QTest::newRow("empty file") << QByteArray() << false << QString();
    // Unusable values do not reject the file: the board must still load under its name. 2147483648
    // is one more than a 32-bit int can hold.
    QTest::newRow("wrong types")
        << preset("<Board Name=\"Typed\" Rows=\"many\" Columns=\"-4\" Color=\"blue-ish\">"
                  "<Button Row=\"one\" Column=\"1\" Loop=\"true\" Shortcut=\"\xe2\x98\x83\"/>"
                  "<Playlist Number=\"2147483648\" Crossfade=\"x\"/>"
                  "<Playlist Number=\"1\" Crossfade=\"-5\"><Entry Duration=\"-1\"/></Playlist></Board>")
        << true << "Typed";
    // This number does fit an int, so conversion succeeds; creating a playlist for every number up
    // to it would exhaust memory.
    QTest::newRow("huge playlist number")
        << preset("<Board Name=\"Big\"><Playlist Number=\"2000000000\"/></Board>") << true << "Big";
    QTest::newRow("path with dot-dot")
        << preset("<Board Name=\"Dots\"><Button Row=\"1\" Column=\"1\" FileName=\"../../../../etc/shadow\"/></Board>")
        << true << "Dots";
    QTest::newRow("wrong root") << QByteArray("<Project><Board Name=\"X\"/></Project>") << false << QString();
    QTest::newRow("web page")
        << QByteArray("<?xml version=\"1.0\"?>\n<html><head><title>Not found</title></head><body/></html>\n")
        << false << QString();
    QTest::newRow("preset below another root")
        << QByteArray("<Show><Preset Name=\"Inner\"><Board Name=\"X\"/></Preset></Show>") << false << QString();
}

void TestProjectHostile::hostileFileKeepsTheOpenShow()
{
    QFETCH(QByteArray, bytes);
    QFETCH(bool, loads);
    QFETCH(QString, firstBoard);
    const QString path = writeFile(bytes);
    QVERIFY(!path.isEmpty());

    QCOMPARE(m_lifecycle->readProjectFile(path), loads);
    if (!loads) {
        QVERIFY(!m_lifecycle->lastError().isEmpty());
        QVERIFY(openShowIntact());
        return;
    }
    QCOMPARE(m_selector->boardName(0), firstBoard);
    // A pad must be empty or name an existing regular file, which is the check that matters for
    // the dot-dot row.
    for (pad *p : m_selector->boardAt(0) ? m_selector->boardAt(0)->allPads() : QList<pad *>())
        QVERIFY(!p->hasMedia() || QFileInfo(p->filePath()).isFile());
}

void TestProjectHostile::fifoIsNeverOpened()
{
    // Opening a fifo for reading normally blocks until a writer appears, so a load that opened
    // this path could hang the program.
    const QString path = m_dir.filePath(QStringLiteral("pipe.vcw"));
    FifoGuard fifo(path);
    QVERIFY(fifo.isCreated());
    QVERIFY(!m_lifecycle->readProjectFile(path));
    QVERIFY(openShowIntact());
    QCOMPARE(fifo.readersReleased(), 0);

    // A pad that names the fifo is refused too, and the rest of the project loads.
    const QString project = writeFile(preset(QStringLiteral("<Board Name=\"Pipe\"><Button Row=\"1\" Column=\"1\" "
                                                            "FileName=\"%1\"/></Board>")
                                                 .arg(path)
                                                 .toUtf8()));
    QVERIFY(m_lifecycle->readProjectFile(project));
    QCOMPARE(m_selector->boardName(0), QStringLiteral("Pipe"));
    // Row 1, column 1 in the file is padAt(0, 0): the file counts from one, the board from zero.
    QVERIFY(!m_selector->boardAt(0)->padAt(0, 0)->hasMedia());
    QCOMPARE(fifo.readersReleased(), 0);
}

OTVP_TEST_MAIN(TestProjectHostile)
#include "tst_projecthostile.moc"
