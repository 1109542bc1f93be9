/*
 * Drives the real main window through its modal broadcast selector and checks what becomes of the
 * output window and of the stored choice. A test first queues a callback that will act on the
 * selector, then clicks screenButton; the dialog runs inside that click, so the checks after it
 * see the state once the dialog is closed. The window is built anew for each test, while the
 * redirected settings and the media folder serve the whole run. The last test goes on to load a
 * picture into the playout and compares the colour that the program thread presents.
 */
#include "app/mainwindow.h"
#include "output/broadcastselector.h"
#include "output/customdisplaysetup.h"
#include "output/outputwindow.h"
#include "playout/crossfader.h"
#include "playout/programrenderer.h"
#include "playout/programthread.h"
#include "support/modalanswer.h"
#include "support/presentedframe.h"
#include "support/testenvironment.h"
#include "support/testmain.h"

#include <QElapsedTimer>
#include <QGuiApplication>
#include <QImage>
#include <QRadioButton>
#include <QScreen>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

namespace {

// Answers the next broadcast selector with p_answer once it is up.
template<typename Answer>
void answerSelector(Answer p_answer)
{
    // Only queues the answer and returns. It must be called before the click that opens the
    // selector, because that click does not come back while the dialog is up.
    answerNextModal<BroadcastSelector>(p_answer);
}

void click(QWidget *p_parent, const char *p_name)
{
    auto *button = p_parent->findChild<QAbstractButton *>(QLatin1String(p_name));
    // A failed QVERIFY2 returns from this helper only: a missing button marks the test as failed,
    // but the caller runs on.
    QVERIFY2(button, p_name);
    // A radio button takes clicks on its indicator and text only, not the whole row.
    const QPoint at = qobject_cast<QRadioButton *>(button) ? QPoint(6, button->height() / 2) : button->rect().center();
    QTest::mouseClick(button, Qt::LeftButton, {}, at);
}

} // namespace

class TestMainWindowOutput : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void applyShowsTheOutputWindowOverTheScreen();
    void closeOutputHidesAndKeepsTheChoice();
    void acceptingWithoutValidOutputForgetsIt();
    void cancelKeepsTheLiveAdaptation();
    void closedOutputStaysClosedThroughTheSelector();
    void programPictureReachesTheOutputWindow();

private:
    // Leaves the output applied with the adaptation of the named radio button. Needs the window
    // that init() has shown.
    void selectFirstOutput(const char *p_adaptationButton);

    TestEnvironment m_environment;
    QTemporaryDir m_media;
    // Owned by the test: built in init(), deleted in cleanup(), null in between.
    MainWindow *m_window = nullptr;
};

void TestMainWindowOutput::initTestCase()
{
    // Main windows come and go between the tests; by default the closing of the last one could end
    // the application in the middle of the run.
    qApp->setQuitOnLastWindowClosed(false);
    QVERIFY(m_environment.isValid());
    // Done before init() builds the first MainWindow, so that no window starts on the user's own
    // settings.
    m_environment.redirectSettings();
    QVERIFY(m_media.isValid());
}

void TestMainWindowOutput::init()
{
    m_window = new MainWindow;
    m_window->show();
    // show() only asks for the window. Mouse clicks need it to be really on the screen.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestMainWindowOutput::cleanup()
{
    // Qt Test also calls this after a failed test, so a check that returned early does not leave
    // its window to the next one.
    delete m_window;
    m_window = nullptr;
}

void TestMainWindowOutput::selectFirstOutput(const char *p_adaptationButton)
{
    bool answered = false;
    answerSelector([&answered, p_adaptationButton](BroadcastSelector *p_selector) {
        // Set from inside the dialog. Without this flag, a selector that never opened would show
        // up only as a puzzling failure further on.
        answered = true;
        click(p_selector, p_adaptationButton);
        click(p_selector, "applyButton");
    });
    click(m_window, "screenButton");
    QVERIFY(answered);
}

void TestMainWindowOutput::applyShowsTheOutputWindowOverTheScreen()
{
    selectFirstOutput("fitToOutputRadioButton");
    OutputWindow *output = m_window->outputWindow();
    QVERIFY(QTest::qWaitForWindowExposed(output));
    QScreen *screen = QGuiApplication::primaryScreen();
    // The whole screen is expected, not the available part, so the output also covers task bars
    // and panels.
    QCOMPARE(output->geometry(), screen->geometry());
    QCOMPARE(output->screen(), screen);
    QVERIFY(m_window->isOutputSelected());
    QCOMPARE(m_window->outputInfo().screen.data(), screen);
    // The choice kept by the main window and the adaptation of the output window are read
    // separately, since one could change without the other.
    QCOMPARE(m_window->outputAdaptation(), QStringLiteral("Fit to Output"));
    QCOMPARE(output->adaptation(), QStringLiteral("Fit to Output"));
}

void TestMainWindowOutput::closeOutputHidesAndKeepsTheChoice()
{
    selectFirstOutput("adaptVerticalRadioButton");
    QVERIFY(QTest::qWaitForWindowExposed(m_window->outputWindow()));
    QString restoredAdaptation;
    MessageBoxRecord record;
    answerSelector([&](BroadcastSelector *p_selector) {
        // Read before anything is clicked, so it is what the second selector opened with and shows
        // that the first choice was restored.
        restoredAdaptation = p_selector->selectedAdaptation();
        // The message box comes up inside the click on removeOutputButton, nested in the
        // selector's own loop, so its answer has to be queued before that click.
        answerNextMessageBoxWith([](QMessageBox *p_box) { return p_box->button(QMessageBox::Yes); }, &record);
        click(p_selector, "removeOutputButton");
    });
    click(m_window, "screenButton");
    QCOMPARE(restoredAdaptation, QStringLiteral("Adapt vertically"));
    QVERIFY(record.seen);
    QVERIFY(!m_window->outputWindow()->isVisible());
    // Closing hides the window but does not forget the output: selection and adaptation outlive
    // it.
    QVERIFY(m_window->isOutputSelected());
    QCOMPARE(m_window->outputAdaptation(), QStringLiteral("Adapt vertically"));
}

void TestMainWindowOutput::acceptingWithoutValidOutputForgetsIt()
{
    selectFirstOutput("fitToOutputRadioButton");
    QVERIFY(QTest::qWaitForWindowExposed(m_window->outputWindow()));
    answerSelector([](BroadcastSelector *p_selector) {
        // The custom outputs are found by a dynamic property instead of a name. On a button
        // without that property it reads as an invalid variant, and so as false.
        for (QRadioButton *button : p_selector->findChildren<QRadioButton *>())
            if (button->property("customOutput").toBool())
                button->setChecked(true);
        click(p_selector, "applyButton");
    });
    click(m_window, "screenButton");
    QVERIFY(!m_window->outputWindow()->isVisible());
    // Unlike Close Output, accepting here drops the whole choice: no selected output, not
    // connected, and an empty adaptation.
    QVERIFY(!m_window->isOutputSelected());
    QVERIFY(!m_window->outputInfo().connected);
    QVERIFY(m_window->outputAdaptation().isEmpty());
}

void TestMainWindowOutput::cancelKeepsTheLiveAdaptation()
{
    // Starts from another adaptation, so "Fit to Output" at the end can only come from the click
    // made in the cancelled selector.
    selectFirstOutput("ioEqualRadioButton");
    answerSelector([](BroadcastSelector *p_selector) {
        click(p_selector, "fitToOutputRadioButton");
        click(p_selector, "cancelButton");
    });
    click(m_window, "screenButton");
    QCOMPARE(m_window->outputAdaptation(), QStringLiteral("Fit to Output"));
    QCOMPARE(m_window->outputWindow()->adaptation(), QStringLiteral("Fit to Output"));
    QVERIFY(m_window->outputWindow()->isVisible());
}

// After Close Output, an adaptation tried in the selector is kept, and
// Cancel does not bring the output back.
void TestMainWindowOutput::closedOutputStaysClosedThroughTheSelector()
{
    selectFirstOutput("fitToOutputRadioButton");
    QVERIFY(QTest::qWaitForWindowExposed(m_window->outputWindow()));
    MessageBoxRecord record;
    answerSelector([&record](BroadcastSelector *p_selector) {
        answerNextMessageBoxWith([](QMessageBox *p_box) { return p_box->button(QMessageBox::Yes); }, &record);
        click(p_selector, "removeOutputButton");
    });
    click(m_window, "screenButton");
    QVERIFY(record.seen);
    QVERIFY(!m_window->outputWindow()->isVisible());

    answerSelector([](BroadcastSelector *p_selector) {
        click(p_selector, "adaptHorizontalRadioButton");
        click(p_selector, "cancelButton");
    });
    click(m_window, "screenButton");
    QCOMPARE(m_window->outputAdaptation(), QStringLiteral("Adapt horizontally"));
    // One turn of the event loop lets a show that was queued by the cancel take effect. Without
    // it, an output that comes back late would go unnoticed.
    QTest::qWait(0);
    QVERIFY(!m_window->outputWindow()->isVisible());
}

// The output window on the screen shows the program picture, drawn and
// presented by the program thread, in "Fit to Output".
void TestMainWindowOutput::programPictureReachesTheOutputWindow()
{
    if (!TestEnvironment::hasOpenGL())
        QSKIP("no OpenGL on this platform");
    // One flat colour, so a single sample at the centre is enough however the picture is scaled.
    QImage picture(QSize(320, 180), QImage::Format_RGB32);
    picture.fill(QColor(20, 200, 40));
    const QString path = m_media.filePath(QStringLiteral("green.png"));
    QVERIFY(picture.save(path));
    selectFirstOutput("fitToOutputRadioButton");
    QVERIFY(QTest::qWaitForWindowExposed(m_window->outputWindow()));
    auto *crossfader = m_window->findChild<Crossfader *>();
    // Held by reference, so the wait below sees the counters move, while presents is copied as the
    // starting point: frames may have been presented before the picture is loaded.
    const ProgramRenderer::Counters &counters = crossfader->programThread()->renderer()->counters();
    const quint64 presents = counters.presents;
    QElapsedTimer clock;
    clock.start();
    crossfader->loadDeckA(path, 0);
    crossfader->play();
    QTRY_VERIFY_WITH_TIMEOUT(counters.straightDraws >= 1 && counters.presents > presents, 10000);
    // Logged as a measurement only; the limit that can fail the test is the 10000 ms of the wait
    // above.
    qDebug() << "MEASURE: picture load to first present" << clock.elapsed() << "ms";
    const QColor shown = presentedCentre(crossfader->programThread());
    QVERIFY2(nearColour(shown, QColor(20, 200, 40)), qPrintable(shown.name()));
    // The start-up colour bars' frame may still be reported before the picture's.
    QTRY_COMPARE(m_window->outputWindow()->inputSize(), QGuiApplication::primaryScreen()->geometry().size());
    crossfader->clean();
}

// The moc output is included after this because the Q_OBJECT class is declared in a .cpp and not
// in a header.
OTVP_TEST_MAIN(TestMainWindowOutput)
#include "tst_mainwindowoutput.moc"
