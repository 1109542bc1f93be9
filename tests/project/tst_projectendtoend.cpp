/*
 * Runs the real main window on a project file written by hand, from choosing it in the selector to
 * quitting. The file must be in the data folder before the window is built, because the selector's
 * list is checked right after start-up. Loading is then checked on the boards and pads, and a key
 * press on the signals it sets off. The same key stops the pad again before the window is closed,
 * and each expected question has its answer armed beforehand.
 */
#include "base/datafolder.h"
#include "app/mainwindow.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "cartwall/universalcomponents.h"
#include "support/modalanswer.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QComboBox>
#include <QDir>
#include <QImage>
#include <QSignalSpy>
#include <QApplication>
#include <QtTest>

// The whole program with a hand-written project in its data folder: open it
// from the project selector, fire a pad with a real key press, quit.
class TestProjectEndToEnd : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void opensHandWrittenProjectAndFiresItsKeys();
};

void TestProjectEndToEnd::initTestCase()
{
    // Without the clip and the still the pads could not load, and the failure would look like a
    // fault in the project reader.
    if (!TestMedia::exists(TestMedia::Clip6s) || !TestMedia::exists(TestMedia::StillJpeg))
        QFAIL("test media missing");
    qApp->setQuitOnLastWindowClosed(false);
}

void TestProjectEndToEnd::opensHandWrittenProjectAndFiresItsKeys()
{
    // Declared before the window, so it is destroyed after it and the data folder outlasts the
    // program using it.
    TestEnvironment env;
    QVERIFY(env.isValid());
    env.redirectSettings();
    QVERIFY(QDir().mkpath(DataFolder::filePath(QStringLiteral("presets"))));
    QFile project(DataFolder::filePath(QStringLiteral("presets/Evening.vcw")));
    QVERIFY(project.open(QIODevice::WriteOnly));
    // Rows and columns count from 1 in the file and from 0 in padAt(): Row 1, Column 2 is padAt(0,
    // 1). Both paths go in through one arg() call, so a percent sign in the first cannot be taken
    // for the second placeholder.
    project.write(QStringLiteral(
                      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                      "<Preset Name=\"Evening\" SoundBoards=\"1\">\n"
                      "  <Board Name=\"News\" Rows=\"1\" Columns=\"2\" Color=\"#204080\">\n"
                      "    <Button Row=\"1\" Column=\"1\" FileName=\"%1\" Color=\"#aa0000\" Shortcut=\"F5\" Loop=\"0\"/>\n"
                      "    <Button Row=\"1\" Column=\"2\" FileName=\"%2\" Color=\"#00aa00\" Shortcut=\"F6\" Loop=\"1\"/>\n"
                      "  </Board>\n"
                      "  <Output Connector=\"XVFB-0\" DisplayName=\"Xvfb screen\" Format=\"1080p25\" Adaptation=\"Fit\"/>\n"
                      "</Preset>\n")
                      .arg(TestMedia::path(TestMedia::Clip6s), TestMedia::path(TestMedia::StillJpeg))
                      .toUtf8());
    // Flushes the text to disk before the window comes to read it.
    project.close();

    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    auto *selector = window.findChild<QComboBox *>(QStringLiteral("ProjectSelector"));
    auto *boards = window.findChild<BoardSelector *>();
    QVERIFY(selector && boards);
    QCOMPARE(selector->currentText(), QStringLiteral("_BlankProject.vcw"));
    // Start-up writes the prepared pictures into the data folder.
    for (const char *picture : {"OTVP_Emergency.jpg", "OTVP_Colorbars_4K.jpg"})
        QVERIFY2(!QImage(DataFolder::filePath(QLatin1String(picture))).isNull(), picture);
    // Index 1, since the blank project comes first in the list.
    QCOMPARE(selector->findText(QStringLiteral("Evening.vcw")), 1);

    MessageBoxRecord question;
    answerNextMessageBox(QMessageBox::No, &question);
    // The question is raised and answered inside this call, so the record can be read on the next
    // line.
    selector->setCurrentText(QStringLiteral("Evening.vcw"));
    QCOMPARE(question.text, QStringLiteral("Save current project before loading a new one?"));
    QCOMPARE(boards->boardCount(), 1);
    QCOMPARE(boards->boardName(0), QStringLiteral("News"));
    SoundBoard *board = boards->currentBoard();
    QVERIFY(board);
    // Polled with the event loop running, since the media need not be ready when the load returns.
    QTRY_VERIFY(board->padAt(0, 0)->hasMedia());
    QVERIFY(board->padAt(0, 1)->isLoopEnabled());

    QSignalSpy single(boards, &BoardSelector::deckASingleContentRequested);
    // Without a window manager, and with the output window shown above it, the X
    // server's focus can come late under load; the keys go to Qt's active window.
    QApplication::setActiveWindow(&window);
    // F5 is the shortcut the file gives to the first pad, so this also proves that the key was
    // taken over from the file.
    QTest::keyClick(&window, Qt::Key_F5);
    QTRY_VERIFY(!single.isEmpty());
    // The signal carries the pad and its file; both must belong to the first button, not to the
    // looping still on F6.
    QCOMPARE(single.last().at(0).value<pad *>(), board->padAt(0, 0));
    QCOMPARE(single.last().at(1).toString(), TestMedia::path(TestMedia::Clip6s));
    // The pad owns the program now; quitting is refused until it is stopped.
    QSignalSpy stopped(window.findChild<UniversalComponents *>(), &UniversalComponents::stopped);
    // A second press of the same key stops the running pad. The spy is set up before it, or the
    // signal could be missed.
    QTest::keyClick(&window, Qt::Key_F5);
    QTRY_VERIFY(!stopped.isEmpty());

    MessageBoxRecord quit;
    // The button is chosen by its text, and the title checked below shows that it was the quit
    // question that got this answer.
    answerNextMessageBox(QStringLiteral("Exit without saving"), &quit);
    window.close();
    QCOMPARE(quit.title, QStringLiteral("Quit OTVP"));
}

OTVP_TEST_MAIN(TestProjectEndToEnd)
#include "tst_projectendtoend.moc"
