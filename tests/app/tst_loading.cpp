/*
 * Checks the timing and counting rules of the Loading overlay: it appears at once or after a
 * delay, lingers briefly after the last finish, and stays up while a request is open. Each test
 * builds its own small host window with a button under the overlay, then calls the overlay
 * directly and waits on its timers. Further tests check that mouse clicks pass through it and that
 * it paints its veil and dots.
 */
#include "app/loading.h"
#include "support/testmain.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QtTest>

namespace {

// Counts how often the overlay was actually shown.
class ShowCounter : public QObject
{
public:
    // Installed as an event filter so that even a brief show is counted, which a look at
    // isVisible() afterwards would miss. It must be created before the calls under test.
    explicit ShowCounter(QWidget *p_widget) { p_widget->installEventFilter(this); }
    int shows = 0;

protected:
    bool eventFilter(QObject *p_watched, QEvent *p_event) override
    {
        if (p_event->type() == QEvent::Show)
            ++shows;
        // The base class returns false, so the overlay still receives the event.
        return QObject::eventFilter(p_watched, p_event);
    }
};

} // namespace

class TestLoading : public QObject
{
    Q_OBJECT

private:
    struct Fixture
    {
        // Must stay the first member: members are initialised in order, and the button and overlay
        // take it as their parent, which also deletes them. The overlay is created after the
        // button and therefore lies above it.
        QWidget host;
        QPushButton *button = new QPushButton(QStringLiteral("below"), &host);
        Loading *loading = new Loading(&host);
        Fixture()
        {
            host.resize(400, 300);
            button->setGeometry(150, 130, 100, 40);
            loading->setGeometry(host.rect());
            host.show();
        }
    };

private slots:
    void hiddenAfterConstruction()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.host));
        QVERIFY(!f.loading->isVisible());
        QVERIFY(!f.loading->isLoadingVisible());
        QCOMPARE(f.loading->requestCount(), 0);
        QVERIFY(f.loading->testAttribute(Qt::WA_TransparentForMouseEvents));
        QVERIFY(f.loading->testAttribute(Qt::WA_TranslucentBackground));
    }

    void startShowsAtOnce()
    {
        Fixture f;
        f.loading->startLoading();
        QVERIFY(f.loading->isVisible());
        QVERIFY(f.loading->isLoadingVisible());
        QCOMPARE(f.loading->angle(), 0);
        // The ring turns while shown.
        QTRY_VERIFY_WITH_TIMEOUT(f.loading->angle() != 0, 10000);
        // The ring moves in steps of 12, so whatever tick is caught here must be a multiple of
        // that.
        QCOMPARE(f.loading->angle() % 12, 0);
        f.loading->finishLoading();
        // Finishing only starts the hide delay; the overlay is still up right after the call.
        QVERIFY(f.loading->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!f.loading->isVisible(), 10000);
        QVERIFY(!f.loading->isLoadingVisible());
    }

    void requestShowsAfterDelay()
    {
        Fixture f;
        f.loading->requestLoading();
        // Not at once: only after the show delay.
        QVERIFY(!f.loading->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(f.loading->isVisible(), 10000);
        QVERIFY(f.loading->isLoadingVisible());
        f.loading->finishLoading();
        QVERIFY(f.loading->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!f.loading->isVisible(), 10000);
    }

    void overlappingRequestsHoldTheOverlay()
    {
        Fixture f;
        f.loading->requestLoading();
        f.loading->requestLoading();
        QTRY_VERIFY_WITH_TIMEOUT(f.loading->isVisible(), 10000);
        f.loading->finishLoading();
        QCOMPARE(f.loading->requestCount(), 1);
        // Well past the hide delay, still up: one request is open.
        QTest::qWait(3 * Loading::kHideDelayMs);
        QVERIFY(f.loading->isVisible());
        f.loading->finishLoading();
        QCOMPARE(f.loading->requestCount(), 0);
        QVERIFY(f.loading->isVisible());
        QTRY_VERIFY_WITH_TIMEOUT(!f.loading->isVisible(), 10000);
    }

    void quickRequestNeverShows()
    {
        Fixture f;
        ShowCounter counter(f.loading);
        f.loading->requestLoading();
        f.loading->finishLoading();
        // Three show delays are long enough for a show timer left running by the finished request
        // to fire and be counted.
        QTest::qWait(3 * Loading::kShowDelayMs);
        QCOMPARE(counter.shows, 0);
        QVERIFY(!f.loading->isVisible());
    }

    void newRequestWhileLingeringKeepsItUp()
    {
        Fixture f;
        f.loading->startLoading();
        f.loading->finishLoading();
        // Lingering: hide delay running. A new media request cancels it.
        f.loading->requestLoading();
        // Waits well beyond the hide delay, so a hide that was not cancelled would have taken
        // effect.
        QTest::qWait(3 * Loading::kHideDelayMs);
        QVERIFY(f.loading->isVisible());
        QCOMPARE(f.loading->requestCount(), 1);
        f.loading->finishLoading();
        QTRY_VERIFY_WITH_TIMEOUT(!f.loading->isVisible(), 10000);
    }

    void finishWithoutRequestChangesNothing()
    {
        Fixture f;
        ShowCounter counter(f.loading);
        // Without an open request the count must stay at 0 and not drop to -1, which would swallow
        // the next real request.
        f.loading->finishLoading();
        QCOMPARE(f.loading->requestCount(), 0);
        f.loading->hideLoading();
        QTest::qWait(Loading::kShowDelayMs * 2);
        QCOMPARE(counter.shows, 0);
        QCOMPARE(f.loading->requestCount(), 0);
    }

    void clicksReachTheWidgetsBelow()
    {
        Fixture f;
        QVERIFY(QTest::qWaitForWindowExposed(&f.host));
        f.loading->startLoading();
        QVERIFY(f.loading->isVisible());
        const QPoint centre = f.button->geometry().center();
        // childAt() passes over widgets that are transparent for mouse events, so it finds the
        // button although the overlay lies on top.
        QCOMPARE(f.host.childAt(centre), f.button);
        QSignalSpy clicked(f.button, &QPushButton::clicked);
        // Sent to the window and not to the button, so that Qt's own hit testing picks the
        // receiver.
        QTest::mouseClick(f.host.window()->windowHandle(), Qt::LeftButton, {}, centre);
        QTRY_COMPARE(clicked.count(), 1);
        f.loading->finishLoading();
    }

    void paintsVeilAndDots()
    {
        Fixture f;
        f.loading->startLoading();
        // No event loop runs between the start and the grab, so the ring has not turned yet.
        const QImage image = f.loading->grab().toImage();
        // The veil darkens; the dot at the top of the ring is in the accent colour.
        const QColor corner = image.pixelColor(5, 5);
        QVERIFY(corner.red() < 120);
        // With the 400x300 host the unit is 300 / 100 = 3, so the sampled point is x = 200, y =
        // 150 - 10.5 + 1.8 = 141.3, rounded to 141.
        const qreal unit = qMin(f.loading->width(), f.loading->height()) / 100.0;
        const QPoint dot(f.loading->width() / 2, qRound(f.loading->height() / 2.0 - 3.5 * unit + 0.6 * unit));
        const QColor accent = image.pixelColor(dot);
        QVERIFY2(accent.red() > 180 && accent.green() < 140, qPrintable(accent.name()));
        f.loading->finishLoading();
    }
};

OTVP_TEST_MAIN(TestLoading)
#include "tst_loading.moc"
