/*
 * Opens the real main window on stored remote settings and checks what the operator is told when
 * remote control cannot listen, and that no state goes out while it is off. Settings are saved
 * first, then openDesk builds the window that picks them up. The settings dialog is modal, so its
 * answer is armed before the action that opens it, and the outcome is carried out in a
 * DialogRecord. The window lives in m_window and is destroyed after each test, when the stored
 * settings also return to their defaults.
 */
#include "app/mainwindow.h"
#include "remote/remotecontrol.h"
#include "remote/remotecontroldialog.h"
#include "remote/remoteservice.h"
#include "remote/remotesettings.h"
#include "remote/remotestatepublisher.h"
#include "remote/remotestatuslabel.h"
#include "support/modalanswer.h"
#include "support/remotewire.h"
#include "support/testenvironment.h"
#include "support/testmain.h"

#include <QAction>
#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QSpinBox>
#include <QTcpServer>
#include <QUdpSocket>
#include <QtTest>

#include <memory>

namespace {

// A Qt message handler is a plain function without captures, so the list it fills has to be
// reached through a static. Null means nothing is being collected.
QStringList *s_lines = nullptr;
QtMessageHandler s_previous = nullptr;

void recordLine(QtMsgType p_type, const QMessageLogContext &p_context, const QString &p_text)
{
    // Messages can come from other threads, and the list has no lock, so just those of the
    // application's own thread are kept.
    if (s_lines && QThread::currentThread() == qApp->thread())
        s_lines->append(p_text);
    // Passing the line on keeps the normal test output complete while lines are being collected.
    if (s_previous)
        s_previous(p_type, p_context, p_text);
}

// What the dialog showed when it came up, and after OK.
struct DialogRecord
{
    QString shownAtStart;
    QString shownAfterOk;
    bool stayedOpen = false;
};

} // namespace

class TestRemoteStartup : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void cleanup();

    void aRemoteThatCannotStartIsToldOnTheDesk_data();
    void aRemoteThatCannotStartIsToldOnTheDesk();
    void theDialogStaysOpenWhenItsSettingsCannotStart();
    void noStatePushedWhileTheRemoteIsOff();

private:
    void openDesk();
    RemoteStatusLabel *status() const { return m_window->findChild<RemoteStatusLabel *>(); }
    QAction *remoteAction() const { return m_window->findChild<QAction *>(QStringLiteral("remoteControlAction")); }

    TestEnvironment *m_env = nullptr;
    std::unique_ptr<MainWindow> m_window;
};

void TestRemoteStartup::initTestCase()
{
    // Each test closes its window. With the default setting, closing the last one would ask the
    // application to quit between tests.
    qApp->setQuitOnLastWindowClosed(false);
    m_env = new TestEnvironment;
    QVERIFY(m_env->isValid());
    // This has to come before the first save or window, so that the tests do not touch the user's
    // own settings.
    m_env->redirectSettings();
}

void TestRemoteStartup::cleanupTestCase()
{
    delete m_env;
}

void TestRemoteStartup::cleanup()
{
    // Qt Test calls this after each data row too. The window goes first, then the defaults are
    // stored, so the next desk starts with no fault left over.
    m_window.reset();
    RemoteSettings().save();
}

void TestRemoteStartup::openDesk()
{
    m_window = std::make_unique<MainWindow>();
    m_window->show();
    QVERIFY(QTest::qWaitForWindowExposed(m_window.get()));
    QVERIFY(status());
    QVERIFY(remoteAction());
}

void TestRemoteStartup::aRemoteThatCannotStartIsToldOnTheDesk_data()
{
    QTest::addColumn<QString>("fault");
    QTest::addColumn<QString>("told");

    // The expected text stops before the port number, because the port is picked at run time.
    QTest::newRow("HTTP port in use") << "http" << "HTTP cannot listen on 127.0.0.1 port";
    QTest::newRow("OSC port in use") << "osc" << "OSC cannot listen on 127.0.0.1 port";
    QTest::newRow("every interface without a token") << "token" << "needs a token";
}

void TestRemoteStartup::aRemoteThatCannotStartIsToldOnTheDesk()
{
    QFETCH(QString, fault);
    QFETCH(QString, told);

    // Both sockets live to the end of the test, so a port taken here is still taken when the
    // window starts.
    QTcpServer busyTcp;
    QUdpSocket busyUdp;
    RemoteSettings stored;
    stored.enabled = true;
    stored.httpPort = RemoteWire::freeTcpPort();
    stored.oscPort = RemoteWire::freeUdpPort();
    if (fault == QLatin1String("http")) {
        // Port 0 lets the system choose a free port, and the socket then holds it. The number is
        // read back into the settings to force the clash.
        QVERIFY(busyTcp.listen(QHostAddress::LocalHost, 0));
        stored.httpPort = busyTcp.serverPort();
    } else if (fault == QLatin1String("osc")) {
        QVERIFY(busyUdp.bind(QHostAddress::LocalHost, 0));
        stored.oscPort = busyUdp.localPort();
    } else {
        // Both ports stay free in this row, so the address without a token is the one reason left
        // for refusing.
        stored.listenAddresses = {QStringLiteral("0.0.0.0")};
    }
    stored.save();

    openDesk();
    QVERIFY(status()->isVisible());
    QVERIFY2(status()->toolTip().contains(told), qPrintable(status()->toolTip()));

    // The dialog says why; with a free port on loopback, OK starts it and the sign goes.
    DialogRecord record;
    // trigger() below runs the dialog modally, so the answer must be waiting beforehand.
    answerNextModal<RemoteControlDialog>([&record](RemoteControlDialog *p_dialog) {
        record.shownAtStart = p_dialog->findChild<QLabel *>(QStringLiteral("remoteVerdict"))->text();
        // Both ports and the address are replaced whatever the fault was, so the same edits cure
        // all three rows.
        p_dialog->findChild<QSpinBox *>(QStringLiteral("remoteHttpPort"))->setValue(RemoteWire::freeTcpPort());
        p_dialog->findChild<QSpinBox *>(QStringLiteral("remoteOscPort"))->setValue(RemoteWire::freeUdpPort());
        p_dialog->findChild<QLineEdit *>(QStringLiteral("remoteAddresses"))->setText(QStringLiteral("127.0.0.1"));
        p_dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        record.stayedOpen = p_dialog->isVisible();
    });
    remoteAction()->trigger();
    QVERIFY2(record.shownAtStart.contains(told), qPrintable(record.shownAtStart));
    QVERIFY(!record.stayedOpen);
    QVERIFY(!status()->isVisible());
    QVERIFY(m_window->findChild<RemoteService *>()->isRunning());
}

void TestRemoteStartup::theDialogStaysOpenWhenItsSettingsCannotStart()
{
    openDesk();
    QVERIFY(!status()->isVisible());
    QTcpServer busy;
    QVERIFY(busy.listen(QHostAddress::LocalHost, 0));
    DialogRecord record;
    answerNextModal<RemoteControlDialog>([&record, &busy](RemoteControlDialog *p_dialog) {
        p_dialog->findChild<QCheckBox *>(QStringLiteral("remoteEnabled"))->setChecked(true);
        p_dialog->findChild<QSpinBox *>(QStringLiteral("remoteHttpPort"))->setValue(busy.serverPort());
        p_dialog->findChild<QSpinBox *>(QStringLiteral("remoteOscPort"))->setValue(RemoteWire::freeUdpPort());
        // The busy socket still holds the chosen port, so OK must fail and leave the dialog up.
        p_dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
        record.stayedOpen = p_dialog->isVisible();
        record.shownAfterOk = p_dialog->findChild<QLabel *>(QStringLiteral("remoteVerdict"))->text();
        // OK did not close the dialog, so it is dismissed here. Otherwise trigger() would not
        // return.
        p_dialog->reject();
    });
    remoteAction()->trigger();
    QVERIFY(record.stayedOpen);
    QVERIFY2(record.shownAfterOk.contains(QStringLiteral("did not start: HTTP cannot listen on 127.0.0.1 port %1")
                                              .arg(busy.serverPort())),
             qPrintable(record.shownAfterOk));
    QVERIFY(status()->isVisible());
}

void TestRemoteStartup::noStatePushedWhileTheRemoteIsOff()
{
    QStringList lines;
    s_lines = &lines;
    // Installed before the window is built, so lines written during its startup are collected as
    // well.
    s_previous = qInstallMessageHandler(recordLine);
    openDesk();
    RemoteControl *remote = m_window->findChild<RemoteControl *>();
    QVERIFY(remote);
    QVERIFY(!remote->publisher()->isActive());
    // Long enough for the once-a-second refresh to have run twice.
    QTest::qWait(2 * RemoteStatePublisher::SlowIntervalMs + 200);
    QVERIFY(!remote->publisher()->isActive());

    // On: pushes go out, without a line each.
    RemoteSettings on;
    on.enabled = true;
    on.httpPort = RemoteWire::freeTcpPort();
    on.oscPort = RemoteWire::freeUdpPort();
    RemoteService *service = m_window->findChild<RemoteService *>();
    QVERIFY(service->apply(on));
    QVERIFY(remote->publisher()->isActive());
    {
        QSignalSpy pushes(remote, &RemoteApi::stateChanged);
        // One push could be a single report at start. Waiting again after clearing shows that they
        // keep coming.
        QVERIFY(pushes.wait(10000));
        pushes.clear();
        QVERIFY(pushes.wait(10000));
    }

    // Off again: the publisher stops with its listeners.
    QVERIFY(service->apply(RemoteSettings()));
    QTRY_VERIFY_WITH_TIMEOUT(!remote->publisher()->isActive(), 10000);
    // The handler is put back and the pointer cleared before the local list is searched or goes
    // away.
    qInstallMessageHandler(s_previous);
    s_lines = nullptr;
    // Finding the start line once also proves that collecting worked, which gives the empty result
    // below its meaning.
    QVERIFY(lines.filter(QStringLiteral("REMOTE: state publishing started")).size() == 1);
    QVERIFY2(lines.filter(QStringLiteral("REMOTE: state pushed")).isEmpty(),
             qPrintable(lines.filter(QStringLiteral("REMOTE: state pushed")).join('\n')));
}

OTVP_TEST_MAIN(TestRemoteStartup)
#include "tst_remotestartup.moc"
