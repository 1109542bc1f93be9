// The pad that owns the program output cannot be deleted, cleared, removed
// with its row, column or board, swapped away or sorted while it owns it.
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "playout/universalcomponents.h"
#include "support/menuanswer.h"
#include "support/modalanswer.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QPointer>
#include <QSignalSpy>
#include <QToolButton>
#include <QtTest>

#include <memory>

namespace {

// Answers a box with OK where it has one (a refusal), otherwise with Yes.
void answerOkOrYes(MessageBoxRecord *p_record)
{
    // The button is chosen when the box appears, so this has to be called before the action that
    // opens it. The record is filled in at that moment and must live until then.
    answerNextMessageBoxWith(
        [](QMessageBox *box) -> QAbstractButton * {
            // QMessageBox::button gives null where the box has no such button, which is how a
            // refusal is told from a question.
            if (QAbstractButton *ok = box->button(QMessageBox::Ok))
                return ok;
            return box->button(QMessageBox::Yes);
        },
        p_record);
}

} // namespace

// Each test starts from the fixture built by init(). An action on the owner is refused while it
// owns the program and goes ahead after inputStop(), which shows that ownership was the only
// obstacle.
class TestProgramOwner : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();

    void ownerIsNotRemoved_data();
    void ownerIsNotRemoved();
    void swapWithOwnerIsRefused_data();
    void swapWithOwnerIsRefused();
    void sortWithOwnerIsRefused();

private:
    void removeThrough(const QString &p_path);

    std::unique_ptr<TestEnvironment> m_env;
    std::unique_ptr<BoardSelector> m_selector;
    std::unique_ptr<UniversalComponents> m_components;
    // The selector owns the board and its pads. These three pointers dangle once it is reset or
    // the board or pad is removed.
    SoundBoard *m_board = nullptr;
    pad *m_owner = nullptr;
    pad *m_other = nullptr;
};

void TestProgramOwner::initTestCase()
{
    // A failure in initTestCase keeps QtTest from running the test functions, so missing media is
    // reported once and not as a string of odd mismatches.
    if (!TestMedia::exists(QLatin1String(TestMedia::StillJpeg))
        || !TestMedia::exists(QLatin1String(TestMedia::StillPng)))
        QFAIL("test media missing");
}

// A 2 x 2 board whose last pad owns the program without running: the state
// after a single pad's end, or of a type whose counters do not run.
void TestProgramOwner::init()
{
    m_env = std::make_unique<TestEnvironment>();
    QVERIFY(m_env->isValid());
    m_components = std::make_unique<UniversalComponents>();
    m_selector = std::make_unique<BoardSelector>();
    m_board = m_selector->addBoard(QStringLiteral("Show"));
    m_board->ensureGridSize(2, 2);
    m_selector->resize(900, 600);
    m_selector->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_selector.get()));
    m_owner = m_board->padAt(1, 1);
    m_other = m_board->padAt(0, 0);
    // The two pads hold different files, so a swap or a sort shows up in filePath().
    m_owner->setMedia(TestMedia::path(TestMedia::StillJpeg));
    m_other->setMedia(TestMedia::path(TestMedia::StillPng));
    m_owner->setUniversalComponents(m_components.get());
    m_other->setUniversalComponents(m_components.get());
    // Makes the pad the program source without starting playback.
    m_components->inputClick(m_owner, m_owner->filePath(), SinglePad, SingleDeck, DeckAOnly, 0, pad::Image);
    // If the pad were running, a refusal could be due to that and not to ownership.
    QVERIFY(!m_owner->isRunning());
}

void TestProgramOwner::cleanup()
{
    // The pads were given a pointer to the components, so the selector goes first, and the
    // environment that surrounds both goes last.
    m_selector.reset();
    m_components.reset();
    m_env.reset();
}

// The last branch serves both the row and the column button. The owner sits at (1, 1), in the last
// row and the last column, so either button would take it away.
void TestProgramOwner::removeThrough(const QString &p_path)
{
    if (p_path == QLatin1String("delete")) {
        chooseFromMenu(*m_owner, QStringLiteral("Delete"));
    } else if (p_path == QLatin1String("clear")) {
        m_owner->clearMedia();
    } else if (p_path == QLatin1String("close board")) {
        m_selector->closeBoard(1);
    } else {
        const QString name = p_path == QLatin1String("remove row") ? QStringLiteral("RemoveRowButton")
                                                                     : QStringLiteral("RemoveColumnButton");
        m_board->findChild<QToolButton *>(name)->click();
    }
}

void TestProgramOwner::ownerIsNotRemoved_data()
{
    QTest::addColumn<QString>("path");
    QTest::addColumn<bool>("stoppedFirst");
    QTest::addColumn<QString>("box");
    // Five paths, each with and without a stop beforehand, make ten rows. An empty title means
    // that the path acts, or refuses, without a message box.
    for (const char *path : {"delete", "clear", "remove row", "remove column", "close board"}) {
        const QString name = QString::fromLatin1(path);
        const QString refusal = name == QLatin1String("delete")        ? QStringLiteral("Cannot delete pad")
                                : name == QLatin1String("close board") ? QStringLiteral("Cannot delete board")
                                                                       : QString();
        const QString question = name == QLatin1String("delete")        ? QStringLiteral("Delete pad")
                                 : name == QLatin1String("close board") ? QStringLiteral("Delete board")
                                                                        : QString();
        QTest::addRow("%s while owning", path) << name << false << refusal;
        QTest::addRow("%s after stop", path) << name << true << question;
    }
}

void TestProgramOwner::ownerIsNotRemoved()
{
    QFETCH(QString, path);
    QFETCH(bool, stoppedFirst);
    QFETCH(QString, box);
    // Without the stop, a warning containing "on air" is required as well: QtTest fails a test
    // whose ignored message never arrives.
    if (stoppedFirst)
        m_components->inputStop();
    else
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("on air")));
    // Created after inputStop(), so the stop made by the test itself is not counted and zero is
    // right for both kinds of row.
    QSignalSpy stopped(m_components.get(), &UniversalComponents::stopped);
    MessageBoxRecord record;
    if (!box.isEmpty())
        answerOkOrYes(&record);

    // A successful removal may delete the pad, and m_owner would then dangle; the QPointer turns
    // null instead.
    QPointer<pad> owner(m_owner);
    removeThrough(path);
    if (!box.isEmpty())
        QTRY_VERIFY(record.seen);

    // Where no box is expected the record stays unfilled, and its empty title matches the empty
    // column.
    QCOMPARE(record.title, box);
    // Removed means either that the pad object is gone or, as after a clear, that it holds no
    // file. The null test comes first, so filePath() is not called on a deleted pad.
    const bool removed = !owner || owner->filePath().isEmpty();
    QCOMPARE(removed, stoppedFirst);
    QCOMPARE(stopped.count(), 0);
    // Checked only after a refusal, since closing the board leaves m_board dangling.
    if (!stoppedFirst) {
        QCOMPARE(m_selector->boardCount(), 1);
        QCOMPARE(m_board->rowCount(), 2);
        QCOMPARE(m_board->columnCount(), 2);
        QCOMPARE(m_components->source.data(), m_owner);
        QVERIFY(m_components->isProgramOwner(m_owner));
    }
}

// The guard has to look at both ends of a swap, so the owner is tried as the dragged pad and as
// the target.
void TestProgramOwner::swapWithOwnerIsRefused_data()
{
    QTest::addColumn<bool>("ownerDragged");
    QTest::newRow("owner dragged") << true;
    QTest::newRow("owner is the target") << false;
}

void TestProgramOwner::swapWithOwnerIsRefused()
{
    QFETCH(bool, ownerDragged);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("SWAP REFUSED: program owner")));
    pad *dragged = ownerDragged ? m_owner : m_other;
    pad *target = ownerDragged ? m_other : m_owner;
    QVERIFY(!dragged->swapContentWith(target));
    QCOMPARE(m_owner->filePath(), TestMedia::path(TestMedia::StillJpeg));
    QCOMPARE(m_other->filePath(), TestMedia::path(TestMedia::StillPng));

    // Once stopped, the same swap goes ahead.
    m_components->inputStop();
    QVERIFY(dragged->swapContentWith(target));
    // Content moves between the pads while the pads stay in their cells, so the owner now holds
    // the PNG.
    QCOMPARE(m_owner->filePath(), TestMedia::path(TestMedia::StillPng));
}

void TestProgramOwner::sortWithOwnerIsRefused()
{
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("not sorted")));
    // The fixture is out of name order on purpose: a sort would bring the JPEG from (1, 1) to (0,
    // 0), so unchanged files prove the refusal.
    m_selector->sortPads(1, BoardSelector::SortKey::Name, true);
    QCOMPARE(m_owner->filePath(), TestMedia::path(TestMedia::StillJpeg));
    QCOMPARE(m_other->filePath(), TestMedia::path(TestMedia::StillPng));
    m_components->inputStop();
    m_selector->sortPads(1, BoardSelector::SortKey::Name, true);
    QCOMPARE(m_board->padAt(0, 0)->filePath(), TestMedia::path(TestMedia::StillJpeg));
}

OTVP_TEST_MAIN(TestProgramOwner)
#include "tst_programowner.moc"
