/*
 * Checks how screens known to Qt become output records. Two static functions that turn platform
 * names into connector labels and monitor data into display names are tested with tables,
 * independent of the machine. The provider is then compared with the screens of the running
 * application, whatever they are, and a default record is shown to hold nothing that could be
 * selected.
 */
#include "output/outputprovider.h"
#include "output/screenoutputprovider.h"
#include "support/testmain.h"

#include <QGuiApplication>
#include <QScreen>
#include <QtTest>

class TestOutputDetection : public QObject
{
    Q_OBJECT

private slots:
    void connectorFromOutputName_data();
    void connectorFromOutputName();
    void displayNameFromManufacturerAndModel_data();
    void displayNameFromManufacturerAndModel();
    void everyScreenIsListedWithItsGeometry();
    void emptyRecordCannotBeSelected();
};

void TestOutputDetection::connectorFromOutputName_data()
{
    QTest::addColumn<QString>("name");
    QTest::addColumn<QString>("connector");
    QTest::newRow("HDMI-1") << "HDMI-1" << "HDMI";
    QTest::newRow("HDMI-A-1") << "HDMI-A-1" << "HDMI";
    // The number may follow the prefix directly or after a dash.
    QTest::newRow("HDMI1 without dash") << "HDMI1" << "HDMI";
    QTest::newRow("DP-2") << "DP-2" << "DisplayPort";
    QTest::newRow("DisplayPort-0") << "DisplayPort-0" << "DisplayPort";
    // eDP-1 contains DP, so it must be recognised as an internal panel before the DisplayPort rule
    // can claim it.
    QTest::newRow("eDP-1 before DP") << "eDP-1" << "Internal Display";
    QTest::newRow("LVDS-1") << "LVDS-1" << "Internal Display";
    QTest::newRow("DSI-1") << "DSI-1" << "Internal Display";
    QTest::newRow("DVI-D-0") << "DVI-D-0" << "DVI";
    QTest::newRow("DVI-I-1") << "DVI-I-1" << "DVI";
    QTest::newRow("VGA-1") << "VGA-1" << "VGA";
    QTest::newRow("USB-C-0") << "USB-C-0" << "USB-C";
    QTest::newRow("Virtual-1") << "Virtual-1" << "Other";
    QTest::newRow("Xvfb screen") << ":99.0" << "Other";
    QTest::newRow("empty") << "" << "Other";
    // A known prefix isn't enough: the letter after HDMI makes this a different name, which falls
    // to Other like the empty one.
    QTest::newRow("HDMIX is no HDMI") << "HDMIX-1" << "Other";
}

void TestOutputDetection::connectorFromOutputName()
{
    QFETCH(QString, name);
    QFETCH(QString, connector);
    QCOMPARE(ScreenOutputProvider::connectorForOutputName(name), connector);
}

void TestOutputDetection::displayNameFromManufacturerAndModel_data()
{
    QTest::addColumn<QString>("manufacturer");
    QTest::addColumn<QString>("model");
    QTest::addColumn<QString>("displayName");
    QTest::newRow("both") << "Dell" << "U2720Q" << "Dell U2720Q";
    // The maker is left out when the model already starts with it, which avoids "Dell Dell
    // U2720Q".
    QTest::newRow("model repeats maker") << "Dell" << "Dell U2720Q" << "Dell U2720Q";
    QTest::newRow("model only") << "" << "PHL 243V7" << "PHL 243V7";
    QTest::newRow("maker only") << "Samsung" << "" << "Samsung";
    QTest::newRow("unknown") << "" << "" << "";
    // Both parts are trimmed before they are joined, so blanks count as unknown and leave no stray
    // space. An empty name lets the output list fall back to the connector.
    QTest::newRow("blanks") << "  " << " " << "";
}

void TestOutputDetection::displayNameFromManufacturerAndModel()
{
    QFETCH(QString, manufacturer);
    QFETCH(QString, model);
    QFETCH(QString, displayName);
    QCOMPARE(ScreenOutputProvider::displayNameOf(manufacturer, model), displayName);
}

void TestOutputDetection::everyScreenIsListedWithItsGeometry()
{
    const std::unique_ptr<OutputProvider> provider = OutputProvider::create();
    QVERIFY(provider);
    const QList<OutputInfo> outputs = provider->outputs();
    const QList<QScreen *> screens = QGuiApplication::screens();
    // The counts must agree first, since the loop uses one index for both lists. It also fixes the
    // order: records follow QGuiApplication::screens().
    QCOMPARE(outputs.size(), screens.size());
    for (int i = 0; i < outputs.size(); ++i) {
        QCOMPARE(outputs[i].screen.data(), screens[i]);
        QCOMPARE(outputs[i].size, screens[i]->geometry().size());
        QCOMPARE(outputs[i].position, screens[i]->geometry().topLeft());
        QVERIFY(outputs[i].connected);
        // The expected label is derived from the actual screen name, so the check holds on any
        // platform, including one where it is Other.
        QCOMPARE(outputs[i].connector, ScreenOutputProvider::connectorForOutputName(screens[i]->name()));
    }
}

void TestOutputDetection::emptyRecordCannotBeSelected()
{
    // A default QSize is invalid, not 0 × 0, so isValid() tells an unset size. Position (0, 0)
    // proves nothing alone, as a real screen can lie there; the null screen and the false
    // connected flag mark the record as empty.
    const OutputInfo empty;
    QVERIFY(empty.connector.isEmpty());
    QVERIFY(empty.displayName.isEmpty());
    QVERIFY(!empty.size.isValid());
    QCOMPARE(empty.position, QPoint(0, 0));
    QVERIFY(!empty.screen);
    QVERIFY(!empty.connected);
}

OTVP_TEST_MAIN(TestOutputDetection)
#include "tst_outputdetection.moc"
