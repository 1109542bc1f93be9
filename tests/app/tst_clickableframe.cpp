/*
 * Checks that pressing the left button emits clicked() once, and that neither its release nor the
 * right or middle button emits it.
 */
#include "app/clickableframe.h"
#include "support/testmain.h"

#include <QtTest>

class TestClickableFrame : public QObject
{
    Q_OBJECT

private slots:
    void clickedOnLeftPressOnly_data();
    void clickedOnLeftPressOnly();
};

void TestClickableFrame::clickedOnLeftPressOnly_data()
{
    QTest::addColumn<Qt::MouseButton>("button");
    QTest::addColumn<int>("clicks");
    QTest::newRow("left") << Qt::LeftButton << 1;
    QTest::newRow("right") << Qt::RightButton << 0;
    QTest::newRow("middle") << Qt::MiddleButton << 0;
}

void TestClickableFrame::clickedOnLeftPressOnly()
{
    QFETCH(Qt::MouseButton, button);
    QFETCH(int, clicks);

    ClickableFrame frame;
    frame.resize(100, 40);
    QSignalSpy clicked(&frame, &ClickableFrame::clicked);
    QTest::mousePress(&frame, button);
    QCOMPARE(clicked.count(), clicks);
    QTest::mouseRelease(&frame, button);
    // Counted again after the release: the left button must still stand at 1, so a signal sent on
    // both press and release would fail here.
    QCOMPARE(clicked.count(), clicks);
}

OTVP_TEST_MAIN(TestClickableFrame)
#include "tst_clickableframe.moc"
