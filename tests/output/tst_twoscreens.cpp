/*
 * Drives the main window on an X server with two screens and checks which output the selector
 * offers, where the output window lands, and what happens when the display on air goes and comes
 * back. main starts the server and sets DISPLAY before the application connects. A fresh
 * MainWindow is made for each test; the tests work the selector as an operator would, arming an
 * answer before the click that opens the dialog. xrandr changes the layout of the one shared
 * server, so the order of the tests matters: the last ones put HDMI-2 in the place of DP-2.
 */
#include "app/mainwindow.h"
#include "base/datafolder.h"
#include "output/broadcastselector.h"
#include "output/outputwindow.h"
#include "playout/crossfader.h"
#include "playout/programrenderer.h"
#include "playout/programthread.h"
#include "monitor/monitorboard.h"
#include "monitor/pgmmonitor.h"
#include "support/modalanswer.h"
#include "support/monitorprobe.h"
#include "support/presentedframe.h"
#include "support/testenvironment.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QImage>
#include <QMenu>
#include <QProcess>
#include <QRadioButton>
#include <QScreen>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QtTest>

#include <csignal>
#include <cstdio>
#include <cstdlib>

namespace {

// Directly right of the first screen. The xrandr geometries below, which end in +1920+0, have to
// agree with it.
const QRect SecondScreen(1920, 0, 1920, 1080);

// The selector's radio buttons also include those for the adaptation; the outputIndex property
// sets the output rows apart. Callers index into the returned list, not by the value of the
// property.
QList<QRadioButton *> outputButtons(const BroadcastSelector &p_selector)
{
    QList<QRadioButton *> buttons;
    for (QRadioButton *button : p_selector.findChildren<QRadioButton *>())
        if (button->property("outputIndex").isValid())
            buttons.append(button);
    return buttons;
}

// execute() waits for the command to end. It returns a negative number when xrandr can't be
// started or crashes, so that counts as failure too.
bool runXrandr(const QStringList &p_arguments)
{
    return QProcess::execute(QStringLiteral("xrandr"), p_arguments) == 0;
}

// Sorted, so that comparisons don't depend on the order in which Qt lists the screens.
QStringList screenNames()
{
    QStringList names;
    for (const QScreen *screen : QGuiApplication::screens())
        names << screen->name();
    names.sort();
    return names;
}

// The row whose text names p_screen.
QRadioButton *outputButtonOn(const BroadcastSelector &p_selector, const QString &p_screen)
{
    // The " at " that follows the name in a row closes it off: HDMI-1 matches "HDMI-1 at 0, 0" but
    // would not match a row for HDMI-10.
    for (QRadioButton *button : outputButtons(p_selector))
        if (button->text().contains(p_screen + QLatin1String(" at ")))
            return button;
    return nullptr;
}

} // namespace

// Runs on an X server with two screens; skips where it cannot be started.
class TestTwoScreens : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void selectorListsBothScreens();
    void selectorOffersTheScreenBesideTheDesk();
    void applyingTheSecondCoversItExactly();
    void closeOutputHidesTheWindow();
    void removingTheScreenOnAirKeepsTheProgramRunning();
    // Qt Test runs the slots in the order of declaration. From here on the server has HDMI-2
    // instead of DP-2, so a test that needs DP-2 belongs above this one.
    void sameModelScreensAreToldApart();
    void projectOutputReturnsToItsOwnScreen_data();
    void projectOutputReturnsToItsOwnScreen();
    void cleanupTestCase();

private:
    void applyOutput(int p_index);
    void useTwinScreens();
    void loadProject(const QString &p_name);

    TestEnvironment m_environment;
    QTemporaryDir m_media;
    // Owned here: made in init, deleted in cleanup. A test may replace it, as
    // projectOutputReturnsToItsOwnScreen does, if it leaves a valid pointer or null behind.
    MainWindow *m_window = nullptr;
};

void TestTwoScreens::initTestCase()
{
    // Fewer than two screens is a failure, while missing OpenGL only skips. Either one here keeps
    // the test functions from running at all.
    if (QGuiApplication::screens().size() < 2)
        QFAIL("two screens are needed: the Xorg dummy rig could not be started "
              "(tests/support/two-screens.sh; scripts/install-deps.sh installs Xorg and its dummy driver)");
    if (!TestEnvironment::hasOpenGL())
        QSKIP("no OpenGL on this display");
    // Between two tests there is no main window; that must not make the application quit.
    qApp->setQuitOnLastWindowClosed(false);
    QVERIFY(m_environment.isValid());
    // Has to come before init builds the first MainWindow, so that it already works with the
    // redirected settings.
    m_environment.redirectSettings();
    QVERIFY(m_media.isValid());
}

void TestTwoScreens::init()
{
    m_window = new MainWindow;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestTwoScreens::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

// Chooses the output at position p_index in the selector, always with "Fit to Output". A failed
// check returns only from this helper, so callers go on and must check the output window
// themselves.
void TestTwoScreens::applyOutput(int p_index)
{
    bool answered = false;
    // Armed before the click, because the modal dialog holds up the click until it is closed. The
    // lambda writes to a local variable, which is still alive for that reason.
    answerNextModal<BroadcastSelector>([&answered, p_index](BroadcastSelector *p_selector) {
        const QList<QRadioButton *> buttons = outputButtons(*p_selector);
        // An index past the end leaves answered false. The dialog is accepted all the same, as the
        // click would otherwise hang in it.
        if (p_index < buttons.size()) {
            buttons[p_index]->setChecked(true);
            answered = true;
        }
        p_selector->findChild<QRadioButton *>(QStringLiteral("fitToOutputRadioButton"))->setChecked(true);
        p_selector->accept();
    });
    QTest::mouseClick(m_window->findChild<QAbstractButton *>(QStringLiteral("screenButton")), Qt::LeftButton);
    QVERIFY(answered);
}

void TestTwoScreens::selectorListsBothScreens()
{
    BroadcastSelector selector(nullptr);
    const QList<QRadioButton *> buttons = outputButtons(selector);
    QCOMPARE(buttons.size(), 2);
    // Section 0 up to the line break is the row's first line; the state text on the second line is
    // checked separately below.
    const QStringList firstLines = {buttons[0]->text().section(QLatin1Char('\n'), 0, 0),
                                    buttons[1]->text().section(QLatin1Char('\n'), 0, 0)};
    // The dummy monitors have no maker or model: the connector names them.
    QCOMPARE(firstLines, QStringList({QStringLiteral("HDMI - 1920 × 1080 | 16:9 | HDMI-1 at 0, 0"),
                                      QStringLiteral("DisplayPort - 1920 × 1080 | 16:9 | DP-2 at 1920, 0")}));
    for (QRadioButton *button : buttons)
        QVERIFY(button->text().endsWith(QStringLiteral("\nConnected: can be selected as output")));
    // Opened on its own, the selector checks the first row. Opened from a desk on HDMI-1 it checks
    // the second, as the next test shows.
    QVERIFY(buttons[0]->isChecked());
}

// A blind Apply must not cover the desk: the desk is on HDMI-1, the
// selector comes up on DP-2, and Apply puts the output there.
void TestTwoScreens::selectorOffersTheScreenBesideTheDesk()
{
    m_window->move(100, 100);
    QTRY_COMPARE(m_window->screen()->name(), QStringLiteral("HDMI-1"));
    bool answered = false;
    answerNextModal<BroadcastSelector>([&answered](BroadcastSelector *p_selector) {
        const QList<QRadioButton *> buttons = outputButtons(*p_selector);
        // Looks at the state in which the dialog comes up and changes nothing, so that accept()
        // applies the selector's own proposal.
        answered = buttons.size() == 2 && !buttons[0]->isChecked() && buttons[1]->isChecked();
        p_selector->accept();
    });
    QTest::mouseClick(m_window->findChild<QAbstractButton *>(QStringLiteral("screenButton")), Qt::LeftButton);
    QVERIFY(answered);
    OutputWindow *output = m_window->outputWindow();
    QVERIFY(QTest::qWaitForWindowExposed(output));
    // The geometry is set through the X server and may arrive after the window is exposed, hence
    // the retries.
    QTRY_COMPARE(output->geometry(), SecondScreen);
}

void TestTwoScreens::applyingTheSecondCoversItExactly()
{
    applyOutput(1);
    OutputWindow *output = m_window->outputWindow();
    QVERIFY(QTest::qWaitForWindowExposed(output));
    QTRY_COMPARE(output->geometry(), SecondScreen);
    QCOMPARE(output->screen()->name(), QStringLiteral("DP-2"));
    QCOMPARE(m_window->outputInfo().connector, QStringLiteral("DisplayPort"));

    QImage picture(QSize(320, 180), QImage::Format_RGB32);
    picture.fill(QColor(200, 30, 160));
    const QString path = m_media.filePath(QStringLiteral("magenta.png"));
    QVERIFY(picture.save(path));
    auto *crossfader = m_window->findChild<Crossfader *>();
    ProgramThread *program = crossfader->programThread();
    // Start-up has drawn the colour bars already.
    const quint64 drawn = program->renderer()->counters().straightDraws;
    crossfader->loadDeckA(path, 0);
    crossfader->play();
    QTRY_VERIFY_WITH_TIMEOUT(program->renderer()->counters().straightDraws > drawn, 10000);
    QImage shown;
    // The macro evaluates its condition anew on each try, so the assignment inside it fetches a
    // fresh frame every time. The size is compared first, which keeps the centre pixel from being
    // read out of a frame of another size.
    QTRY_VERIFY_WITH_TIMEOUT((shown = presentedFrame(program)).size() == SecondScreen.size()
                                 && nearColour(shown.pixelColor(shown.width() / 2, shown.height() / 2),
                                               QColor(200, 30, 160)),
                             10000);
    crossfader->clean();
}

void TestTwoScreens::closeOutputHidesTheWindow()
{
    applyOutput(1);
    QVERIFY(QTest::qWaitForWindowExposed(m_window->outputWindow()));
    MessageBoxRecord record;
    answerNextModal<BroadcastSelector>([&record](BroadcastSelector *p_selector) {
        // The confirmation opens inside the click on the next line, so its answer must be armed
        // within the outer one, before that click.
        answerNextMessageBoxWith([](QMessageBox *p_box) { return p_box->button(QMessageBox::Yes); }, &record);
        p_selector->findChild<QAbstractButton *>(QStringLiteral("removeOutputButton"))->click();
    });
    QTest::mouseClick(m_window->findChild<QAbstractButton *>(QStringLiteral("screenButton")), Qt::LeftButton);
    // Makes sure that the question was really asked; a window hidden without it would not be
    // enough.
    QVERIFY(record.seen);
    QVERIFY(!m_window->outputWindow()->isVisible());
}

// The display on air unplugged and plugged back: the desk says it is lost,
// the program goes on, and the output comes back over the same display.
void TestTwoScreens::removingTheScreenOnAirKeepsTheProgramRunning()
{
    applyOutput(1);
    OutputWindow *output = m_window->outputWindow();
    QVERIFY(QTest::qWaitForWindowExposed(output));
    QImage picture(QSize(320, 180), QImage::Format_RGB32);
    picture.fill(Qt::yellow);
    const QString path = m_media.filePath(QStringLiteral("yellow.png"));
    QVERIFY(picture.save(path));
    auto *crossfader = m_window->findChild<Crossfader *>();
    crossfader->loadDeckA(path, 0);
    crossfader->play();
    const ProgramRenderer::Counters &counters = crossfader->programThread()->renderer()->counters();
    // The output must have presented at least once before it is unplugged, or the test wouldn't
    // cover a display on air.
    QTRY_VERIFY_WITH_TIMEOUT(counters.presents >= 1, 10000);

    // Set up before the monitor is deleted, so the signal can't be missed.
    QSignalSpy removed(qGuiApp, &QGuiApplication::screenRemoved);
    QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^OUTPUTWINDOW: the output's screen was removed")));
    QVERIFY(runXrandr({QStringLiteral("--delmonitor"), QStringLiteral("DP-2")}));
    QTRY_COMPARE_WITH_TIMEOUT(removed.count(), 1, 10000);
    QTRY_COMPARE(QGuiApplication::screens().size(), 1);
    QVERIFY(!output->isVisible());
    QVERIFY(!output->output().screen);
    QVERIFY(!m_window->outputInfo().screen);
    // The program goes on at its own clock.
    const quint64 refreshes = counters.refreshes;
    // With no output left there is no vertical blank to wait for, yet the refresh count must keep
    // rising by more than five.
    QTRY_VERIFY_WITH_TIMEOUT(counters.refreshes > refreshes + 5, 10000);

    // The desk says so, in the PGM monitor's state word and menu.
    PGMMonitor *pgm = m_window->findChild<MonitorBoard *>()->pgmMonitor();
    QCOMPARE(MonitorProbe::plainText(pgm, "statusLabel"), QStringLiteral("OUTPUT LOST"));
    QVERIFY(pgm->isOutputLost());
    QStringList entries;
    for (QAction *action : pgm->findChild<QMenu *>()->actions())
        entries << action->text();
    QVERIFY2(entries.contains(QStringLiteral("Select PGM output")), qPrintable(entries.join(", ")));

    {
        // The block ends the selector's life before the second screen comes back.
        BroadcastSelector selector(nullptr);
        QCOMPARE(outputButtons(selector).size(), 1);
        QVERIFY(outputButtons(selector)[0]->text().startsWith(QStringLiteral("HDMI - ")));
    }

    // The same display back: the output is over it again, with the picture on air.
    QVERIFY(runXrandr({QStringLiteral("--setmonitor"), QStringLiteral("DP-2"), QStringLiteral("1920/508x1080/286+1920+0"),
                       QStringLiteral("none")}));
    QTRY_COMPARE_WITH_TIMEOUT(QGuiApplication::screens().size(), 2, 10000);
    // Nobody opens the selector here: the window has to return by itself once its display is back.
    QTRY_VERIFY_WITH_TIMEOUT(output->isVisible(), 10000);
    QTRY_COMPARE(output->geometry(), SecondScreen);
    QCOMPARE(output->screen()->name(), QStringLiteral("DP-2"));
    QVERIFY(!pgm->isOutputLost());
    QVERIFY(MonitorProbe::plainText(pgm, "statusLabel") != QStringLiteral("OUTPUT LOST"));
    QVERIFY(m_window->outputInfo().screen);
    // The picture isn't loaded again after the loss, so yellow in the centre means that the
    // program was kept.
    QTRY_VERIFY_WITH_TIMEOUT(nearColour(presentedCentre(crossfader->programThread()), QColor(Qt::yellow)), 10000);
    crossfader->clean();
}

// Two screens of one model on two ports of one kind: HDMI-1 and HDMI-2,
// neither with a maker or model.
void TestTwoScreens::useTwinScreens()
{
    // The layout belongs to the server and outlives a test, so later calls and data rows find it
    // in place and return at once.
    if (screenNames() == QStringList({QStringLiteral("HDMI-1"), QStringLiteral("HDMI-2")}))
        return;
    // DP-2 goes first because HDMI-2 takes over the same place at 1920, 0.
    QVERIFY(runXrandr({QStringLiteral("--delmonitor"), QStringLiteral("DP-2")}));
    QVERIFY(runXrandr({QStringLiteral("--setmonitor"), QStringLiteral("HDMI-2"), QStringLiteral("1920/508x1080/286+1920+0"),
                       QStringLiteral("none")}));
    // xrandr is done before Qt has heard of the change, so wait until both names show up.
    QTRY_COMPARE_WITH_TIMEOUT(screenNames(), QStringList({QStringLiteral("HDMI-1"), QStringLiteral("HDMI-2")}), 10000);
}

void TestTwoScreens::cleanupTestCase()
{
    // Without HDMI-2 the layout was not switched, so there is nothing to put back.
    if (!screenNames().contains(QStringLiteral("HDMI-2")))
        return;
    runXrandr({QStringLiteral("--delmonitor"), QStringLiteral("HDMI-2")});
    runXrandr({QStringLiteral("--setmonitor"), QStringLiteral("DP-2"), QStringLiteral("1920/508x1080/286+1920+0"),
               QStringLiteral("none")});
}

// The operator tells the two apart in the selector, the choice comes back
// checked, and an Apply of another adaptation leaves the output where it is.
void TestTwoScreens::sameModelScreensAreToldApart()
{
    useTwinScreens();
    m_window->move(100, 100);
    QTRY_COMPARE(m_window->screen()->name(), QStringLiteral("HDMI-1"));
    bool listed = false;
    QStringList firstLines;
    answerNextModal<BroadcastSelector>([&](BroadcastSelector *p_selector) {
        for (QRadioButton *button : outputButtons(*p_selector))
            firstLines << button->text().section(QLatin1Char('\n'), 0, 0);
        // Found by its name, since connector, size and format read the same in both rows.
        QRadioButton *second = outputButtonOn(*p_selector, QStringLiteral("HDMI-2"));
        listed = second != nullptr;
        if (second)
            second->setChecked(true);
        p_selector->accept();
    });
    QTest::mouseClick(m_window->findChild<QAbstractButton *>(QStringLiteral("screenButton")), Qt::LeftButton);
    // The rows are compared as a set, as which twin is listed first doesn't matter here.
    firstLines.sort();
    QCOMPARE(firstLines, QStringList({QStringLiteral("HDMI - 1920 × 1080 | 16:9 | HDMI-1 at 0, 0"),
                                      QStringLiteral("HDMI - 1920 × 1080 | 16:9 | HDMI-2 at 1920, 0")}));
    QVERIFY(listed);
    OutputWindow *output = m_window->outputWindow();
    QVERIFY(QTest::qWaitForWindowExposed(output));
    QTRY_COMPARE(output->geometry(), SecondScreen);
    QCOMPARE(output->screen()->name(), QStringLiteral("HDMI-2"));

    // Reopened: the output on air is the one checked; only the adaptation changes.
    bool checkedOnAir = false;
    answerNextModal<BroadcastSelector>([&checkedOnAir](BroadcastSelector *p_selector) {
        QRadioButton *second = outputButtonOn(*p_selector, QStringLiteral("HDMI-2"));
        checkedOnAir = second && second->isChecked();
        p_selector->findChild<QRadioButton *>(QStringLiteral("adaptHorizontalRadioButton"))->setChecked(true);
        p_selector->accept();
    });
    QTest::mouseClick(m_window->findChild<QAbstractButton *>(QStringLiteral("screenButton")), Qt::LeftButton);
    QVERIFY(checkedOnAir);
    // The geometry is right already, so a retrying check would pass at once. The pause gives a
    // wrong move time to show.
    QTest::qWait(200);
    QCOMPARE(output->geometry(), SecondScreen);
    QCOMPARE(output->screen()->name(), QStringLiteral("HDMI-2"));
    QCOMPARE(m_window->outputInfo().screen.data(), output->screen());

    // Saved with the screen's name and place beside the texts.
    m_window->savePresetAs(QStringLiteral("Twins.vcw"));
    QFile saved(DataFolder::filePath(QStringLiteral("presets/Twins.vcw")));
    QVERIFY2(saved.open(QIODevice::ReadOnly), qPrintable(saved.fileName()));
    const QByteArray xml = saved.readAll();
    // Connector and an empty DisplayName fit both twins; only Screen and Position tell which one
    // was meant. On failure the whole file is printed.
    QVERIFY2(xml.contains("Connector=\"HDMI\" DisplayName=\"\"") && xml.contains("Screen=\"HDMI-2\"")
                 && xml.contains("Position=\"1920,0\""),
             xml.constData());
}

void TestTwoScreens::projectOutputReturnsToItsOwnScreen_data()
{
    // identity is pasted into the project's Output element as it stands, so a text that isn't
    // empty starts with a blank. screen is the name the output must end up on.
    QTest::addColumn<QString>("identity");
    QTest::addColumn<QString>("screen");
    QTest::newRow("screen and place") << QStringLiteral(" Screen=\"HDMI-2\" Position=\"1920,0\"") << QStringLiteral("HDMI-2");
    // The place alone is enough: 1920, 0 is where HDMI-2 lies.
    QTest::newRow("place only") << QStringLiteral(" Position=\"1920,0\"") << QStringLiteral("HDMI-2");
    // No screen has the name HDMI-A-2, so the choice must fall back to the position.
    QTest::newRow("name of a renamed port, its place") << QStringLiteral(" Screen=\"HDMI-A-2\" Position=\"1920,0\"")
                                                        << QStringLiteral("HDMI-2");
    // An older file: the first output with the texts, as it always was.
    QTest::newRow("older file") << QString() << QGuiApplication::screens().first()->name();
}

void TestTwoScreens::loadProject(const QString &p_name)
{
    // The answer is armed before the selection changes, because the question may come up while the
    // project is being loaded.
    MessageBoxRecord question;
    answerNextMessageBox(QMessageBox::No, &question);
    m_window->findChild<QComboBox *>(QStringLiteral("ProjectSelector"))->setCurrentText(p_name);
}

void TestTwoScreens::projectOutputReturnsToItsOwnScreen()
{
    QFETCH(QString, identity);
    QFETCH(QString, screen);
    useTwinScreens();
    QVERIFY(QDir().mkpath(DataFolder::filePath(QStringLiteral("presets"))));
    // The row's tag goes into the name, for example "Twin place only.vcw", so each row writes and
    // loads its own project.
    const QString name = QStringLiteral("Twin %1.vcw").arg(QTest::currentDataTag());
    QFile project(DataFolder::filePath(QStringLiteral("presets/") + name));
    QVERIFY(project.open(QIODevice::WriteOnly));
    // Connector, name and format fit both twins, so the pasted identity alone can decide between
    // them. An empty one leaves the element without Screen and Position.
    project.write(QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                 "<Preset Name=\"Twin\" SoundBoards=\"1\">\n"
                                 "    <Board Name=\"Live\" Rows=\"1\" Columns=\"1\"/>\n"
                                 "    <Output Connector=\"HDMI\" DisplayName=\"\" Format=\"1920x1080\" "
                                 "Adaptation=\"Fit to Output\"%1/>\n"
                                 "</Preset>\n")
                      .arg(identity)
                      .toUtf8());
    // Writes out what is still buffered before the new window reads the file.
    project.close();
    // A window started after the file was written lists it.
    delete m_window;
    m_window = new MainWindow;
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
    loadProject(name);
    OutputWindow *output = m_window->outputWindow();
    QVERIFY(QTest::qWaitForWindowExposed(output));
    QTRY_COMPARE(output->screen()->name(), screen);
    // Compared with the screen it landed on rather than with SecondScreen, as the expected screen
    // differs between the rows.
    QTRY_COMPARE(output->geometry(), output->screen()->geometry());
    QCOMPARE(m_window->outputInfo().screen.data(), output->screen());
}

// Starts a two-screen X server of its own for the run, on a free display, and
// points the application at it; stops it afterwards.
int main(int argc, char *argv[])
{
    long rig = -1;
    // The format below reads at most 31 characters, which leaves room for the closing zero.
    char display[32] = {};
    const QByteArray command = QByteArray("bash ") + OTVP_TEST_SOURCE_DIR + "/support/two-screens.sh 2>/dev/null";
    if (FILE *script = popen(command.constData(), "r")) {
        // The script prints a process id and a display name, such as "4242 :99". Both must be
        // read, or the server counts as not started.
        if (std::fscanf(script, "%ld %31s", &rig, display) != 2)
            rig = -1;
        // pclose() waits for the script and returns its exit status; a failed script cancels the
        // rig even if a process id was read.
        if (pclose(script) != 0)
            rig = -1;
    }
    // Must happen before QApplication is built, which connects to the display named there. Without
    // a rig the inherited display is used, and initTestCase decides whether it will do.
    if (rig > 0)
        qputenv("DISPLAY", display);
    int result = 0;
    {
        // The inner block destroys the application, and with it the connection to the X server,
        // before the server is stopped below.
        QApplication app(argc, argv);
        TestTwoScreens test;
        result = QTest::qExec(&test, argc, argv);
    }
    // The guard matters: kill() with -1 would signal every process that the user may signal, and
    // with 0 the test's own process group.
    if (rig > 0)
        ::kill(pid_t(rig), SIGTERM);
    return result;
}

#include "tst_twoscreens.moc"
