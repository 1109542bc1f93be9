// Playlists in the whole program: built in the designer on the main window's
// board, fired by real key presses, saved and loaded again as a project, and
// logged as they go on air.
#include "base/datafolder.h"
#include "app/mainwindow.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "log/playlog.h"
#include "log/playlogparser.h"
#include "log/playstatistics.h"
#include "playlist/playlistdesigner.h"
#include "project/projectlifecycle.h"
#include "support/dropevents.h"
#include "support/modalanswer.h"
#include "support/presentedframe.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QApplication>
#include <QLabel>
#include <QDir>
#include <QFile>
#include <QListWidget>
#include <QMimeData>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

#include <memory>

namespace {

constexpr int AnswerTimeoutMs = 20000;
constexpr int PlayTimeoutMs = 60000;

QStringList playLogActions()
{
    QFile file(playLogFilePath());
    QStringList actions;
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return actions;
    for (const QString &line : QString::fromUtf8(file.readAll()).split('\n', Qt::SkipEmptyParts)) {
        PlayLogEntry entry;
        if (PlayLogParser::parseLine(line, &entry))
            actions << entry.action;
    }
    return actions;
}

} // namespace

class TestPlaylistShow : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void keysAndLoopSurviveSaveAndLoad();
    void eachEntryIsLoggedAsItGoesOnAir();
    void designerMarksTheEntryOnAir();

private:
    // Builds the given playlists (pad columns of row 0) in the designer and confirms.
    void design(const QList<QList<int>> &p_playlists);
    // Saves the show as a project and opens it again through the project selector's load.
    void saveAndLoad(const QString &p_name);
    pad *padAt(int p_column) const { return m_boards->currentBoard()->padAt(0, p_column); }
    void loadPads(const QStringList &p_files);

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<MainWindow> m_window;
    BoardSelector *m_boards = nullptr;
    ProjectLifecycle *m_project = nullptr;
};

void TestPlaylistShow::initTestCase()
{
    qApp->setQuitOnLastWindowClosed(false);
}

void TestPlaylistShow::init()
{
    for (const char *file : {TestMedia::SolidRed1s, TestMedia::SolidBlue1s, TestMedia::Clip2s, TestMedia::StillJpeg})
        QVERIFY2(TestMedia::exists(QLatin1String(file)), file);
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->isValid());
    m_env->redirectSettings();
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    m_boards = m_window->findChild<BoardSelector *>();
    m_project = m_window->findChild<ProjectLifecycle *>();
    QVERIFY(m_boards && m_project && m_boards->currentBoard());
    m_boards->currentBoard()->ensureGridSize(1, 4);
    QApplication::setActiveWindow(m_window.get());
}

void TestPlaylistShow::cleanup()
{
    m_window.reset();
    m_env.reset();
}

void TestPlaylistShow::loadPads(const QStringList &p_files)
{
    for (int column = 0; column < p_files.size(); ++column)
        padAt(column)->setMedia(p_files.at(column));
    for (int column = 0; column < p_files.size(); ++column) {
        pad *p = padAt(column);
        QTRY_VERIFY_WITH_TIMEOUT(p->isImage() || p->durationMs() > 0, AnswerTimeoutMs);
    }
}

void TestPlaylistShow::design(const QList<QList<int>> &p_playlists)
{
    // As the pad menu opens it: modeless, on the pad's board.
    auto *designer = new PlaylistDesigner(m_boards->currentBoard(), m_window.get());
    designer->setAttribute(Qt::WA_DeleteOnClose);
    designer->show();
    QVERIFY(QTest::qWaitForWindowExposed(designer));
    for (int i = 1; i < p_playlists.size(); ++i)
        designer->findChild<QPushButton *>(QStringLiteral("addPlaylistButton"))->click();
    for (int i = 0; i < p_playlists.size(); ++i) {
        auto *available = designer->findChild<QListWidget *>(
            i == 0 ? QStringLiteral("availableTracksList") : QStringLiteral("availableTracksList%1").arg(i + 1));
        auto *list = designer->findChild<QListWidget *>(QStringLiteral("playlist%1List").arg(i + 1));
        QVERIFY(available && list);
        QVERIFY(dragRows(available, p_playlists.at(i), list));
    }
    designer->findChild<QPushButton *>(QStringLiteral("buttonOK"))->click();
}

void TestPlaylistShow::saveAndLoad(const QString &p_name)
{
    QVERIFY(m_project->writeProjectFile(m_project->presetPath(p_name)));
    m_project->refreshProjectList();
    MessageBoxRecord question;
    answerNextMessageBox(QMessageBox::No, &question);
    QVERIFY(m_project->loadPreset(p_name));
    QVERIFY(m_boards->currentBoard());
    QTRY_VERIFY_WITH_TIMEOUT(padAt(1)->hasMedia() && padAt(1)->durationMs() > 0, AnswerTimeoutMs);
}

// Pads keep their own keys in a playlist; a shared pad keeps playlist 1's key;
// a loop switched off stays off; all of it also after a save and a load.
void TestPlaylistShow::keysAndLoopSurviveSaveAndLoad()
{
    const QStringList files{TestMedia::path(TestMedia::SolidRed1s), TestMedia::path(TestMedia::SolidBlue1s),
                            TestMedia::path(TestMedia::Clip2s), TestMedia::path(TestMedia::StillJpeg)};
    loadPads(files);
    const QList<int> ownKeys{Qt::Key_F6, Qt::Key_F7, Qt::Key_F9, Qt::Key_F10};
    for (int column = 0; column < ownKeys.size(); ++column)
        padAt(column)->setShortcutKey(ownKeys.at(column));
    padAt(1)->setLoopEnabled(true);
    design({{0, 1}, {1, 2, 3}});
    SoundBoard *board = m_boards->currentBoard();
    QCOMPARE(board->playlistNumberOf(padAt(1)), 1);
    QCOMPARE(board->playlistNumberOf(padAt(3)), 2);
    // As the pad menu does it: a member's key and loop are its playlist's.
    padAt(0)->setShortcutKey(Qt::Key_F5);
    padAt(2)->setShortcutKey(Qt::Key_F8);
    QVERIFY(board->playlistLoopOf(padAt(0)));
    padAt(0)->setLoopEnabled(false);
    QVERIFY(!board->playlistLoopOf(padAt(1)));

    const auto check = [this](const char *p_when) {
        SoundBoard *now = m_boards->currentBoard();
        for (int column = 1; column < 4; ++column)
            QVERIFY2(padAt(column)->shortcutKey() == QList<int>({Qt::Key_F6, Qt::Key_F7, Qt::Key_F9, Qt::Key_F10}).at(column), p_when);
        QVERIFY2(now->playlists().value(0).shortcutKey == Qt::Key_F5, p_when);
        QVERIFY2(now->playlists().value(1).shortcutKey == Qt::Key_F8, p_when);
        QVERIFY2(!now->playlists().value(0).loop, p_when);
        QVERIFY2(padAt(1)->isLoopEnabled(), p_when);
        QVERIFY2(padAt(1)->playlistShortcut() == Qt::Key_F5, p_when);

        // F5 starts playlist 1 from the shared pad's first member, F8 playlist 2.
        QSignalSpy requests(m_boards, &BoardSelector::playlistContentRequested);
        QTest::keyClick(m_window.get(), Qt::Key_F5);
        QVERIFY2(requests.count() == 1, p_when);
        QCOMPARE(requests.last().at(0).value<pad *>(), padAt(0));
        QCOMPARE(requests.last().at(2).toString(), TestMedia::path(TestMedia::SolidRed1s));
        QTest::keyClick(m_window.get(), Qt::Key_F8);
        QVERIFY2(requests.count() == 2, p_when);
        QCOMPARE(requests.last().at(0).value<pad *>(), padAt(2));
        QCOMPARE(requests.last().at(2).toString(), TestMedia::path(TestMedia::SolidBlue1s));
        // Off air again before the show is replaced.
        QTest::keyClick(m_window.get(), Qt::Key_F8);
        QTRY_VERIFY_WITH_TIMEOUT(!padAt(2)->ownsProgram(), AnswerTimeoutMs);
    };
    check("before saving");
    if (QTest::currentTestFailed())
        return;

    saveAndLoad(QStringLiteral("Keys.vcw"));
    QFile saved(m_project->presetPath(QStringLiteral("Keys.vcw")));
    QVERIFY(saved.open(QIODevice::ReadOnly));
    const QByteArray xml = saved.readAll();
    for (const char *key : {"Shortcut=\"F7\"", "Shortcut=\"F9\"", "Shortcut=\"F10\""})
        QVERIFY2(xml.contains(key), key);
    check("after loading");
}

// A playlist whose first entry is missing: only what goes on air is logged,
// each entry under its own file, and a project load is no colour-bars play.
void TestPlaylistShow::eachEntryIsLoggedAsItGoesOnAir()
{
    const QString missing = QDir(m_env->appDataPath()).filePath(QStringLiteral("missing.mp4"));
    QVERIFY(QFile::copy(TestMedia::path(TestMedia::SolidRed1s), missing));
    loadPads({missing, TestMedia::path(TestMedia::SolidRed1s), TestMedia::path(TestMedia::SolidBlue1s)});
    design({{0, 1, 2}});
    saveAndLoad(QStringLiteral("Log.vcw"));
    QVERIFY(QFile::remove(missing));
    QFile::remove(playLogFilePath());

    QSignalSpy ended(m_boards, &BoardSelector::playlistEnded);
    padAt(1)->triggerFromShortcut();
    QVERIFY(ended.wait(PlayTimeoutMs));

    const QStringList actions = playLogActions();
    const QString red = TestMedia::path(TestMedia::SolidRed1s);
    const QString blue = TestMedia::path(TestMedia::SolidBlue1s);
    QStringList onAir;
    for (const QString &action : actions) {
        if (action.startsWith(QLatin1String("PLAYING |")) || action.startsWith(QLatin1String("ENDED |")))
            onAir << action;
    }
    QCOMPARE(onAir, (QStringList{"PLAYING | Playlist | " + red, "ENDED | Playlist | " + red,
                                 "PLAYING | Playlist | " + blue, "ENDED | Playlist | " + blue}));

    // The statistics of the whole log, the load's colour bars included.
    saveAndLoad(QStringLiteral("Log.vcw"));
    PlayStatistics statistics;
    for (const QString &action : playLogActions())
        statistics.count(action);
    QStringList keys;
    for (const PlayStats &record : statistics.records())
        keys << QStringLiteral("%1 %2/%3").arg(QFileInfo(record.key).fileName()).arg(record.putInPlayback).arg(record.playedThrough);
    keys.sort();
    QCOMPARE(keys, (QStringList{"solid_blue_1s.mp4 1/1", "solid_red_1s.mp4 1/1"}));
}

// The designer open beside a playing playlist marks the entry on air, a file
// listed twice at its own place, and nothing once the playlist has ended;
// one opened during an entry marks it at once.
void TestPlaylistShow::designerMarksTheEntryOnAir()
{
    loadPads({TestMedia::path(TestMedia::SolidRed1s), TestMedia::path(TestMedia::SolidBlue1s)});
    design({{0, 1, 0}});
    auto *designer = new PlaylistDesigner(m_boards->currentBoard(), m_window.get());
    designer->setAttribute(Qt::WA_DeleteOnClose);
    designer->show();
    QVERIFY(QTest::qWaitForWindowExposed(designer));
    auto *list = designer->findChild<QListWidget *>(QStringLiteral("playlist1List"));
    QVERIFY(list);
    QCOMPARE(list->count(), 3);
    // Which rows carry a visible, red "ON AIR" tag.
    const auto markedRows = [](QListWidget *list) {
        QList<int> rows;
        for (int row = 0; row < list->count(); ++row) {
            QWidget *widget = list->itemWidget(list->item(row));
            const auto *tag = widget ? widget->findChild<QLabel *>(QStringLiteral("onAirTag")) : nullptr;
            if (!tag || !tag->isVisible() || tag->text() != QLatin1String("ON AIR"))
                continue;
            const QImage picture = widget->grab().toImage();
            const QPoint edge = tag->geometry().topLeft() + QPoint(1, tag->height() / 2);
            if (nearColour(picture.pixelColor(edge * picture.devicePixelRatio()), QColor(0xff, 0x1a, 0x1a), 24))
                rows << row;
        }
        return rows;
    };
    QCOMPARE(markedRows(list), QList<int>());
    QList<QList<int>> seen;
    QList<int> openedDuringTheSecond;
    connect(m_boards->currentBoard(), &SoundBoard::playlistEntryOnAir, designer, [&, markedRows] {
        seen << markedRows(list);
        if (seen.size() != 2)
            return;
        PlaylistDesigner late(m_boards->currentBoard(), m_window.get());
        late.show();
        openedDuringTheSecond = markedRows(late.findChild<QListWidget *>(QStringLiteral("playlist1List")));
    });
    QSignalSpy ended(m_boards, &BoardSelector::playlistEnded);
    padAt(0)->triggerFromShortcut();
    QVERIFY(ended.wait(PlayTimeoutMs));
    QCOMPARE(seen, (QList<QList<int>>{{0}, {1}, {2}}));
    QCOMPARE(openedDuringTheSecond, QList<int>{1});
    QCOMPARE(markedRows(list), QList<int>());
    designer->close();
}

OTVP_TEST_MAIN(TestPlaylistShow)
#include "tst_playlistshow.moc"
