/*
 * Runs the whole program once, from a project file on disk to pictures on the output. The test
 * writes a project that names the primary screen and two clips, opens the main window, chooses the
 * project and waits for the colour bars on the output window. It then starts and stops the first
 * pad by its shortcut and closes the window. The steps build on each other, and results that
 * arrive later are polled with a time limit instead of being read once.
 */
#include "base/datafolder.h"
#include "app/mainwindow.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "monitor/monitorboard.h"
#include "monitor/prwmonitor.h"
#include "output/outputwindow.h"
#include "output/screenoutputprovider.h"
#include "playout/crossfader.h"
#include "playout/programthread.h"
#include "cartwall/universalcomponents.h"
#include "support/modalanswer.h"
#include "support/presentedframe.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QComboBox>
#include <QDir>
#include <QGuiApplication>
#include <QImage>
#include <QLabel>
#include <QScreen>
#include <QSignalSpy>
#include <QApplication>
#include <QtTest>

namespace {

// Upper limit for waits on playback and presented frames; the polling macros go on as soon as
// their condition holds.
constexpr int OnAirTimeoutMs = 20000;
constexpr const char *RedClip = "solid_red_3s.mp4";
constexpr const char *BlueClip = "solid_blue_3s.mp4";

// Both pictures reduced to a coarse grid of area means, cell by cell within
// p_tolerance: enough to tell the colour bars from anything else.
bool looksLike(const QImage &p_shown, const QImage &p_expected, int p_tolerance = 20)
{
    // A null picture counts as no match, so a polled comparison simply tries again when no frame
    // can be had yet.
    if (p_shown.isNull() || p_expected.isNull())
        return false;
    // Both pictures shrink to 16 by 9, or 144 cells. Ignoring the aspect ratio gives them the same
    // cell layout whatever their sizes, and smooth scaling averages out fine differences from
    // resizing or compression.
    const QSize grid(16, 9);
    const QImage a = p_shown.convertToFormat(QImage::Format_RGB32)
                         .scaled(grid, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    const QImage b = p_expected.convertToFormat(QImage::Format_RGB32)
                         .scaled(grid, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    for (int y = 0; y < grid.height(); ++y)
        for (int x = 0; x < grid.width(); ++x)
            if (!nearColour(a.pixelColor(x, y), b.pixelColor(x, y), p_tolerance))
                return false;
    return true;
}

// The primary screen as the Linux provider reports it.
OutputInfo primaryOutput()
{
    for (const OutputInfo &info : ScreenOutputProvider().outputs())
        if (info.screen == QGuiApplication::primaryScreen())
            return info;
    return OutputInfo();
}

} // namespace

// The program with a hand-written project in its data folder that names the
// screen it runs on: the project brings its output up, keys fire its pads.
class TestProjectOnAir : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void projectBringsItsOutputAndKeysFireOnAir();

private:
    void writeProject(const OutputInfo &p_output);
};

// A missing OpenGL skips the test, as the platform cannot run it, whereas missing clips fail it.
// Quitting on the last closed window is turned off so that closing the main window does not end
// the application under the test.
void TestProjectOnAir::initTestCase()
{
    if (!TestEnvironment::hasOpenGL())
        QSKIP("no OpenGL on this platform");
    if (!TestMedia::exists(QLatin1String(RedClip)) || !TestMedia::exists(QLatin1String(BlueClip)))
        QFAIL("test media missing");
    qApp->setQuitOnLastWindowClosed(false);
}

void TestProjectOnAir::writeProject(const OutputInfo &p_output)
{
    // The folder has to be made first, because opening a QFile for writing does not create its
    // directories.
    QVERIFY(QDir().mkpath(DataFolder::filePath(QStringLiteral("presets"))));
    QFile project(DataFolder::filePath(QStringLiteral("presets/Studio.vcw")));
    QVERIFY(project.open(QIODevice::WriteOnly));
    // The four values go in through a single arg() call, so a "%1" inside a path or screen name is
    // not replaced again. Connector and display name are escaped because characters such as & or
    // quotes would break the XML attributes. The file is closed when the function returns, before
    // the main window is built.
    project.write(QStringLiteral(
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<Preset Name=\"Studio\" SoundBoards=\"1\">\n"
                      "    <Board Name=\"Live\" Rows=\"1\" Columns=\"2\" Color=\"#203040\">\n"
                      "        <Button Row=\"1\" Column=\"1\" FileName=\"%1\" Color=\"#aa0000\" Shortcut=\"F5\" Loop=\"1\"/>\n"
                      "        <Button Row=\"1\" Column=\"2\" FileName=\"%2\" Color=\"#0000aa\" Shortcut=\"F6\" Loop=\"0\"/>\n"
                      "    </Board>\n"
                      "    <Output Connector=\"%3\" DisplayName=\"%4\" Format=\"1920x1080\" Adaptation=\"Fit to Output\"/>\n"
                      "</Preset>\n")
                      .arg(TestMedia::path(QLatin1String(RedClip)), TestMedia::path(QLatin1String(BlueClip)),
                           p_output.connector.toHtmlEscaped(), p_output.displayName.toHtmlEscaped())
                      .toUtf8());
}

void TestProjectOnAir::projectBringsItsOutputAndKeysFireOnAir()
{
    TestEnvironment env;
    QVERIFY(env.isValid());
    // Done before the main window is constructed, so that the window starts with the redirected
    // settings.
    env.redirectSettings();
    const OutputInfo screen = primaryOutput();
    QVERIFY(screen.screen);
    qInfo() << "SCREEN:" << screen.connector << screen.displayName << QRect(screen.position, screen.size);
    writeProject(screen);

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *selector = window.findChild<QComboBox *>(QStringLiteral("ProjectSelector"));
    auto *boards = window.findChild<BoardSelector *>();
    auto *crossfader = window.findChild<Crossfader *>();
    auto *components = window.findChild<UniversalComponents *>();
    QVERIFY(selector && boards && crossfader && components);
    // Nothing may be on the output before a project asks for it; this gives the later exposure
    // check its meaning.
    QVERIFY(!window.outputWindow()->isVisible());
    // A first start in an empty data folder: the preview shows the bars written there.
    const QImage bars(DataFolder::filePath(QStringLiteral("OTVP_Colorbars_4K.jpg")));
    QVERIFY(!bars.isNull());
    auto *preview = window.findChild<PRWMonitor *>()->findChild<QLabel *>(QStringLiteral("videoPlaceholder"));
    QVERIFY(preview);
    QVERIFY(looksLike(preview->pixmap().toImage(), bars));

    MessageBoxRecord question;
    // Armed before the selection changes, since the question opens inside setCurrentText() and has
    // been seen by the time that call returns.
    answerNextMessageBox(QMessageBox::No, &question);
    selector->setCurrentText(QStringLiteral("Studio.vcw"));
    QVERIFY(question.seen);
    QCOMPARE(boards->boardName(0), QStringLiteral("Live"));

    // The output named in the project is up over the screen with the colour bars.
    OutputWindow *output = window.outputWindow();
    QVERIFY(QTest::qWaitForWindowExposed(output));
    QCOMPARE(output->geometry(), QRect(screen.position, screen.size));
    QCOMPARE(output->adaptation(), QStringLiteral("Fit to Output"));
    ProgramThread *program = crossfader->programThread();
    // Polled because the window can be exposed before the program has presented its first frame
    // with the bars.
    QTRY_VERIFY_WITH_TIMEOUT(looksLike(presentedFrame(program), bars), OnAirTimeoutMs);

    SoundBoard *board = boards->currentBoard();
    // Pads are counted from zero here but from one in the project file: padAt(0, 0) is the button
    // with Row 1 and Column 1, the red clip on F5.
    pad *red = board->padAt(0, 0);
    QTRY_VERIFY(red->hasMedia());
    // Both spies are connected before the key press, so a signal sent at once is not missed.
    QSignalSpy playing(components, &UniversalComponents::playing);
    QSignalSpy stopped(components, &UniversalComponents::stopped);
    // Without a window manager, and with the output window shown above it, the X
    // server's focus can come late under load; the keys go to Qt's active window.
    QApplication::setActiveWindow(&window);
    QTRY_VERIFY(window.isActiveWindow());
    QTest::keyClick(&window, Qt::Key_F5);
    QTRY_COMPARE_WITH_TIMEOUT(playing.size(), 1, OnAirTimeoutMs);
    QCOMPARE(playing.first().at(0).value<pad *>(), red);
    // The playing signal alone does not prove a picture, so the centre of the presented frame must
    // also turn red.
    QTRY_VERIFY_WITH_TIMEOUT(nearColour(presentedCentre(program), QColor(255, 0, 0)), OnAirTimeoutMs);

    // The same key stops the pad. Its clip is set to loop, so the stop comes from this press and
    // not from the clip reaching its end.
    QTest::keyClick(&window, Qt::Key_F5);
    QTRY_VERIFY(!stopped.isEmpty());
    QCOMPARE(stopped.last().at(0).value<pad *>(), red);

    MessageBoxRecord quit;
    // Chosen by button text, and armed before close(), which asks its question before it returns.
    answerNextMessageBox(QStringLiteral("Exit without saving"), &quit);
    window.close();
    QVERIFY(quit.seen);
    QCOMPARE(quit.title, QStringLiteral("Quit OTVP"));
}

OTVP_TEST_MAIN(TestProjectOnAir)
#include "tst_projectonair.moc"
