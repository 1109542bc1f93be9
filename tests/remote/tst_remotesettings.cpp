/*
 * Tests the remote control settings at three levels: the stored values and their rules, the dialog
 * that edits them, and the service that opens ports according to them. One rule links the three:
 * an address beyond loopback needs a token, so startRefusal() gives a reason, the dialog disables
 * OK and the service does not start. The stored settings are shared by the tests of this class, so
 * a test that saves has to put the defaults back.
 */
#include "remote/remotecontroldialog.h"
#include "remote/remoteoscserver.h"
#include "remote/remoteservice.h"
#include "remote/remotesettings.h"
#include "support/remotewire.h"
#include "support/testenvironment.h"
#include "support/testmain.h"

#include <QCheckBox>
#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QNetworkInterface>
#include <QPushButton>
#include <QSpinBox>
#include <QTcpServer>
#include <QUdpSocket>
#include <QtTest>

// QtTest runs the slots in the order of their declaration, so the defaults are read before any
// test here has saved something.
class TestRemoteSettings : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void defaultsAreOffAndLoopback();
    void storedSettingsComeBack();
    void startRefusal_data();
    void startRefusal();
    void tokenComparison_data();
    void tokenComparison();
    void dialogEditsAndRefusesUnsafeSettings();
    void serviceFollowsTheSettings_data();
    void serviceFollowsTheSettings();

private:
    TestEnvironment m_env;
};

void TestRemoteSettings::initTestCase()
{
    QVERIFY(m_env.isValid());
    // Comes before the first load() or save(), as the tests write settings of their own.
    m_env.redirectSettings();
}

void TestRemoteSettings::defaultsAreOffAndLoopback()
{
    const RemoteSettings settings = RemoteSettings::load();
    QCOMPARE(settings.enabled, false);
    QCOMPARE(settings.httpPort, quint16(7373));
    QCOMPARE(settings.oscPort, quint16(7374));
    QCOMPARE(settings.listenAddresses, QStringList{QStringLiteral("127.0.0.1")});
    QVERIFY(settings.token.isEmpty());
    QVERIFY(settings.isLoopbackOnly());
    // An empty text means that nothing stands against starting; the later tests rely on this too.
    QCOMPARE(settings.startRefusal(), QString());
}

// Every value differs from its default, such as port 8080 against 7373, so a field lost on the way
// to the store or back makes the comparison fail.
void TestRemoteSettings::storedSettingsComeBack()
{
    RemoteSettings stored;
    stored.enabled = true;
    stored.httpPort = 8080;
    stored.oscPort = 9000;
    stored.listenAddresses = {QStringLiteral("127.0.0.1"), QStringLiteral("::1")};
    stored.token = QByteArrayLiteral("t0ken");
    stored.save();
    QVERIFY(RemoteSettings::load() == stored);
    // Saves a default object over the test values, so later loads find the defaults again.
    RemoteSettings().save();
}

// Each row gives a piece of the expected reason, or an empty text where starting is allowed.
void TestRemoteSettings::startRefusal_data()
{
    QTest::addColumn<QStringList>("addresses");
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<int>("oscPort");
    QTest::addColumn<QString>("refusal");

    QTest::newRow("loopback without token") << QStringList{"127.0.0.1"} << QByteArray() << 7374 << QString();
    QTest::newRow("IPv6 loopback") << QStringList{"::1"} << QByteArray() << 7374 << QString();
    QTest::newRow("every interface without token") << QStringList{"0.0.0.0"} << QByteArray() << 7374
                                                   << "needs a token";
    // One address outside loopback is enough to require a token, even with a loopback address
    // beside it.
    QTest::newRow("LAN address without token") << QStringList{"127.0.0.1", "192.168.1.20"} << QByteArray() << 7374
                                               << "needs a token";
    QTest::newRow("LAN address with token") << QStringList{"192.168.1.20"} << QByteArray("x") << 7374 << QString();
    // A token is given here, so that only the malformed address can be the reason.
    QTest::newRow("not an address") << QStringList{"studio-pc"} << QByteArray("x") << 7374 << "is not an IP address";
    QTest::newRow("no address") << QStringList{} << QByteArray() << 7374 << "No address";
    // Port 7373 is the default HTTP port, which the test leaves unchanged, so both servers would
    // get the same number.
    QTest::newRow("same ports") << QStringList{"127.0.0.1"} << QByteArray() << 7373 << "must differ";
}

void TestRemoteSettings::startRefusal()
{
    QFETCH(QStringList, addresses);
    QFETCH(QByteArray, token);
    QFETCH(int, oscPort);
    QFETCH(QString, refusal);
    RemoteSettings settings;
    settings.listenAddresses = addresses;
    settings.token = token;
    settings.oscPort = quint16(oscPort);
    // The empty case needs an exact comparison: every text contains the empty text, so contains()
    // would accept any refusal.
    if (refusal.isEmpty())
        QCOMPARE(settings.startRefusal(), QString());
    else
        QVERIFY2(settings.startRefusal().contains(refusal), qPrintable(settings.startRefusal()));
}

void TestRemoteSettings::tokenComparison_data()
{
    QTest::addColumn<QByteArray>("expected");
    QTest::addColumn<QByteArray>("given");
    QTest::addColumn<bool>("accepted");

    // Without a token set, any given one is accepted; access is then limited by the addresses
    // alone.
    QTest::newRow("none set") << QByteArray() << QByteArray("anything") << true;
    QTest::newRow("equal") << QByteArray("s3cret") << QByteArray("s3cret") << true;
    QTest::newRow("empty given") << QByteArray("s3cret") << QByteArray() << false;
    // This row and the next two are near misses: one byte short, one byte too many, and the same
    // length with only the last byte in another case. A comparison of just the common length or
    // without regard to case would let one of them through.
    QTest::newRow("prefix") << QByteArray("s3cret") << QByteArray("s3cre") << false;
    QTest::newRow("longer") << QByteArray("s3cret") << QByteArray("s3cret!") << false;
    QTest::newRow("last byte") << QByteArray("s3cret") << QByteArray("s3creT") << false;
}

void TestRemoteSettings::tokenComparison()
{
    QFETCH(QByteArray, expected);
    QFETCH(QByteArray, given);
    QFETCH(bool, accepted);
    // The static function and the member must give the same answer, so each row goes through both.
    QCOMPARE(RemoteSettings::tokenAccepted(expected, given), accepted);
    RemoteSettings settings;
    settings.token = expected;
    QCOMPARE(settings.tokenMatches(given), accepted);
}

void TestRemoteSettings::dialogEditsAndRefusesUnsafeSettings()
{
    // The braces matter: with round brackets this line would declare a function and not create a
    // dialog.
    RemoteControlDialog dialog{RemoteSettings()};
    // The widgets are looked up by object name, so renaming one in the dialog breaks this test.
    auto *enabled = dialog.findChild<QCheckBox *>(QStringLiteral("remoteEnabled"));
    auto *addresses = dialog.findChild<QLineEdit *>(QStringLiteral("remoteAddresses"));
    auto *token = dialog.findChild<QLineEdit *>(QStringLiteral("remoteToken"));
    auto *generate = dialog.findChild<QPushButton *>(QStringLiteral("remoteGenerateToken"));
    auto *verdict = dialog.findChild<QLabel *>(QStringLiteral("remoteVerdict"));
    auto *ok = dialog.findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok);
    QVERIFY(enabled && addresses && token && generate && verdict && ok);
    QCOMPARE(token->echoMode(), QLineEdit::Password);

    enabled->setChecked(true);
    // Mixes a loopback address with the one for all interfaces while the token is still empty,
    // which must block OK and show the reason.
    addresses->setText(QStringLiteral("127.0.0.1, 0.0.0.0"));
    QVERIFY(!ok->isEnabled());
    QVERIFY(verdict->text().contains(QStringLiteral("needs a token")));

    // Nothing but the token changes here, so the generated one alone must lift the refusal and
    // clear the verdict.
    generate->click();
    QCOMPARE(token->text().size(), 32);
    QVERIFY(ok->isEnabled());
    QCOMPARE(verdict->text(), QString());
    dialog.findChild<QSpinBox *>(QStringLiteral("remoteOscPort"))->setValue(9100);

    const RemoteSettings edited = dialog.settings();
    QCOMPARE(edited.enabled, true);
    // The text field's comma-separated line comes back as two entries, without the space after the
    // comma.
    QCOMPARE(edited.listenAddresses, QStringList({QStringLiteral("127.0.0.1"), QStringLiteral("0.0.0.0")}));
    QCOMPARE(edited.oscPort, quint16(9100));
    QCOMPARE(edited.token, token->text().toUtf8());
}

// "listening" is the expected outcome: false either because the service is disabled or because the
// settings are refused.
void TestRemoteSettings::serviceFollowsTheSettings_data()
{
    QTest::addColumn<bool>("enabled");
    QTest::addColumn<QString>("address");
    QTest::addColumn<QByteArray>("token");
    QTest::addColumn<bool>("listening");

    QTest::newRow("disabled") << false << "127.0.0.1" << QByteArray() << false;
    QTest::newRow("loopback") << true << "127.0.0.1" << QByteArray() << true;
    QTest::newRow("every interface without token") << true << "0.0.0.0" << QByteArray() << false;
    QTest::newRow("every interface with token") << true << "0.0.0.0" << QByteArray("s3cret") << true;
}

// The service starts listeners only for settings that may start, and says why not.
void TestRemoteSettings::serviceFollowsTheSettings()
{
    QFETCH(bool, enabled);
    QFETCH(QString, address);
    QFETCH(QByteArray, token);
    QFETCH(bool, listening);
    RemoteService service(nullptr);
    RemoteSettings settings;
    settings.enabled = enabled;
    settings.listenAddresses = {address};
    settings.token = token;
    // Ports found free at run time keep the test independent of whatever already uses the default
    // ones.
    settings.oscPort = RemoteWire::freeUdpPort();
    settings.httpPort = RemoteWire::freeTcpPort();
    // Only enabled but refused settings must give the warning. ignoreMessage() also fails the test
    // when the announced message does not come, so this checks the message as well as hiding it.
    if (enabled && !listening)
        QTest::ignoreMessage(QtWarningMsg, QRegularExpression(QStringLiteral("^REMOTE SERVICE: not started: ")));

    service.apply(settings);
    QCOMPARE(service.isRunning(), listening);
    // A problem is expected in one case only, enabled and not listening. A disabled service does
    // not run either, but that is no problem to report.
    QCOMPARE(service.lastProblem().isEmpty(), !enabled || listening);
    if (listening) {
        // One listen address was given, so there is one OSC server.
        QCOMPARE(service.oscServers().size(), 1);
        QCOMPARE(service.oscServers().first()->port(), settings.oscPort);
        // The port is taken until the service stops.
        QUdpSocket other;
        QVERIFY(!other.bind(QHostAddress(address), settings.oscPort));
        QTcpServer otherHttp;
        QVERIFY(!otherHttp.listen(QHostAddress(address), settings.httpPort));
    }
    // Also called in the rows where nothing was started, so stop() has to cope with that.
    service.stop();
    QVERIFY(!service.isRunning());
    // Binding both ports now succeeds only if the service has let go of them, or never took them.
    QUdpSocket after;
    QVERIFY(after.bind(QHostAddress(address), settings.oscPort));
    QTcpServer afterHttp;
    QVERIFY(afterHttp.listen(QHostAddress(address), settings.httpPort));
}

// The class with Q_OBJECT is defined in a .cpp file, so its generated moc code has to be included
// after it.
OTVP_TEST_MAIN(TestRemoteSettings)
#include "tst_remotesettings.moc"
