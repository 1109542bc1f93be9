// A pad inside the main window holds the busy overlay while it reads a video
// for its thumbnail, and releases it when the answer arrives.
#include "app/loading.h"
#include "app/mainwindow.h"
#include "cartwall/pad.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QtTest>

class TestPadLoading : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void videoHoldsOverlayUntilThumbnail();
    void replacedVideoStillReleasesOverlay();
    void deletedPadReleasesOverlay();

private:
    pad *newPad();

    // Raw pointers, because the order of setup and teardown matters: environment before window,
    // window deleted before environment.
    TestEnvironment *m_env = nullptr;
    MainWindow *m_window = nullptr;
    Loading *m_overlay = nullptr;
};

void TestPadLoading::initTestCase()
{
    qApp->setQuitOnLastWindowClosed(false);
    m_env = new TestEnvironment;
    QVERIFY(m_env->isValid());
    // Has to come before the window is created, so that the window already starts on the
    // redirected settings.
    m_env->redirectSettings();
    if (!TestMedia::exists(QLatin1String(TestMedia::Clip6s)) || !TestMedia::exists(QLatin1String(TestMedia::Clip2s)))
        QFAIL("test media missing");
    m_window = new MainWindow;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    m_overlay = m_window->findChild<Loading *>();
    QVERIFY(m_overlay);
    // Whatever the start-up project loaded has settled.
    QTRY_COMPARE_WITH_TIMEOUT(m_overlay->requestCount(), 0, 30000);
}

void TestPadLoading::cleanupTestCase()
{
    delete m_window;
    delete m_env;
}

pad *TestPadLoading::newPad()
{
    // The overlay belongs to the main window, so the pad has to live inside it. The parent also
    // deletes a pad left over when a check fails before the test's own delete.
    auto *p = new pad(m_window->centralWidget());
    p->resize(200, 160);
    return p;
}

void TestPadLoading::videoHoldsOverlayUntilThumbnail()
{
    pad *p = newPad();
    p->setMedia(TestMedia::path(TestMedia::Clip6s));
    // Checked without waiting: the hold is taken inside setMedia(), before any answer can arrive.
    QCOMPARE(m_overlay->requestCount(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(p->isThumbnailLoaded(), 30000);
    // No polling here either, so the release may not come later than the loaded thumbnail.
    QCOMPARE(m_overlay->requestCount(), 0);
    delete p;
}

void TestPadLoading::replacedVideoStillReleasesOverlay()
{
    pad *p = newPad();
    p->setMedia(TestMedia::path(TestMedia::Clip6s));
    p->setMedia(TestMedia::path(TestMedia::Clip2s));
    // One hold per pad, released by the answer for the file it now waits for.
    QCOMPARE(m_overlay->requestCount(), 1);
    QTRY_VERIFY_WITH_TIMEOUT(p->isThumbnailLoaded(), 30000);
    QTRY_COMPARE_WITH_TIMEOUT(m_overlay->requestCount(), 0, 10000);
    QCOMPARE(p->filePath(), TestMedia::path(TestMedia::Clip2s));
    delete p;
}

void TestPadLoading::deletedPadReleasesOverlay()
{
    pad *p = newPad();
    p->setMedia(TestMedia::path(TestMedia::Clip6s));
    QCOMPARE(m_overlay->requestCount(), 1);
    // No event loop runs between setMedia() and this delete, so it is the deletion that gives back
    // the hold, not an answer.
    delete p;
    QCOMPARE(m_overlay->requestCount(), 0);
}

OTVP_TEST_MAIN(TestPadLoading)
#include "tst_padloading.moc"
