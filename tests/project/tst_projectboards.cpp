#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "project/projectfilewriter.h"
#include "project/projectlifecycle.h"
#include "support/testenvironment.h"
#include "support/testmain.h"

#include <QHash>
#include <QPointer>
#include <QTemporaryDir>
#include <QtTest>

// Building a project's boards costs each widget a fixed amount of work, not
// work for every board that comes after it.
namespace {

// Counts the style changes every widget receives.
class StyleChangeCounter : public QObject
{
public:
    bool eventFilter(QObject *p_watched, QEvent *p_event) override
    {
        if (p_event->type() == QEvent::StyleChange)
            ++m_counts[p_watched];
        return false;
    }
    QHash<QObject *, int> m_counts;
};

} // namespace

class TestProjectBoards : public QObject
{
    Q_OBJECT

private slots:
    void laterBoardsDoNotRestyleEarlierOnes_data();
    void laterBoardsDoNotRestyleEarlierOnes();

private:
    int mostStyleChanges(int p_boards, bool p_coloured);
};

void TestProjectBoards::laterBoardsDoNotRestyleEarlierOnes_data()
{
    QTest::addColumn<bool>("coloured");
    QTest::newRow("boards of the default colour") << false;
    QTest::newRow("boards of their own colours") << true;
}

// The most style changes a widget of the first board receives while a project
// of p_boards boards replaces one of the same size.
int TestProjectBoards::mostStyleChanges(int p_boards, bool p_coloured)
{
    ProjectDocument document;
    document.name = QStringLiteral("Many");
    for (int b = 0; b < p_boards; ++b)
        document.boards << ProjectBoard{QStringLiteral("Board %1").arg(b + 1), 2, 3,
                                        p_coloured ? QColor(b * 5, 90, 120) : QColor(), {}, {}};
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("Many.vcw"));
    if (!ProjectFileWriter::writeFile(path, document))
        return -1;
    BoardSelector selector;
    selector.show();
    if (!QTest::qWaitForWindowExposed(&selector))
        return -1;
    ProjectLifecycle lifecycle(&selector, nullptr, nullptr);
    // Counted over the second of two loads, as when the operator changes shows.
    if (!lifecycle.readProjectFile(path))
        return -1;
    StyleChangeCounter counter;
    qApp->installEventFilter(&counter);
    const bool read = lifecycle.readProjectFile(path);
    QCoreApplication::processEvents();
    qApp->removeEventFilter(&counter);
    if (!read || selector.boardCount() != p_boards)
        return -1;
    int most = 0;
    for (QWidget *widget : selector.boardAt(0)->findChildren<QWidget *>())
        most = qMax(most, counter.m_counts.value(widget));
    return most;
}

void TestProjectBoards::laterBoardsDoNotRestyleEarlierOnes()
{
    QFETCH(bool, coloured);
    TestEnvironment env;
    QVERIFY(env.isValid());
    env.redirectSettings();
    ProjectLifecycle::preparePictures();
    const int few = mostStyleChanges(5, coloured);
    const int many = mostStyleChanges(40, coloured);
    QVERIFY(few >= 0 && many >= 0);
    QCOMPARE(many, few);
}

OTVP_TEST_MAIN(TestProjectBoards)
#include "tst_projectboards.moc"
