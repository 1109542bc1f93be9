/*
 * Drives the output selection dialog with a made-up list of outputs and checks what it shows,
 * selects and announces. FixedOutputs takes the place of real detection, output() builds its
 * entries and fixed() wraps them for the dialog's constructor. The tests then reach the widgets
 * through object names and dynamic properties, act on them, and read the result from the dialog's
 * public methods or signals. Two static functions, outputText() and indexOfOutput(), and
 * ContentFormatScan::scan() are also tested directly, without a dialog.
 */
#include "output/broadcastselector.h"
#include "output/contentformatscan.h"
#include "output/customdisplaysetup.h"
#include "support/modalanswer.h"
#include "support/testenvironment.h"
#include "support/testmain.h"

#include <QGuiApplication>
#include <QLabel>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

namespace {

// Detection answered from a fixed list.
class FixedOutputs : public OutputProvider
{
public:
    explicit FixedOutputs(QList<OutputInfo> p_outputs) : m_outputs(std::move(p_outputs)) {}
    QList<OutputInfo> outputs() const override { return m_outputs; }

private:
    QList<OutputInfo> m_outputs;
};

// Entries are connected and, by default, tied to the primary screen. Passing false leaves the
// screen null, which makes an output that can be listed and checked but is no valid selection.
// Screen name and position are left at their defaults; tests that need them set them afterwards.
OutputInfo output(const QString &p_connector, const QString &p_name, const QSize &p_size, bool p_withScreen = true)
{
    OutputInfo info;
    info.connector = p_connector;
    info.displayName = p_name;
    info.size = p_size;
    info.screen = p_withScreen ? QGuiApplication::primaryScreen() : nullptr;
    info.connected = true;
    return info;
}

std::unique_ptr<OutputProvider> fixed(const QList<OutputInfo> &p_outputs)
{
    return std::make_unique<FixedOutputs>(p_outputs);
}

// Collects the radio buttons that stand for detected outputs. Tests use a position in this list as
// the index of the output, so the buttons have to be found in the order of the provider's list.
// The container is used without a null check and must exist even when there are no outputs.
QList<QRadioButton *> outputButtons(const BroadcastSelector &p_selector)
{
    QList<QRadioButton *> buttons;
    for (QRadioButton *button : p_selector.findChild<QWidget *>(QStringLiteral("outputDisplayContainer"))
                                    ->findChildren<QRadioButton *>())
        if (button->property("outputIndex").isValid())
            buttons.append(button);
    return buttons;
}

// Finds the button for the custom size by its property. It returns null if there is none, and the
// callers dereference the result directly.
QRadioButton *customButton(const BroadcastSelector &p_selector)
{
    for (QRadioButton *button : p_selector.findChildren<QRadioButton *>())
        if (button->property("customOutput").toBool())
            return button;
    return nullptr;
}

// Second line of each expected output text; the line break is part of the label.
const QString Connected = QStringLiteral("\nConnected: can be selected as output");

} // namespace

class TestBroadcastSelector : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void outputText_data();
    void outputText();
    void formatScan_data();
    void formatScan();
    void listHeightFollowsTheOutputs_data();
    void listHeightFollowsTheOutputs();
    void withoutDetectionOnlyCustomRemains();
    void selectionReadsTheCheckedOutput();
    void customSelectionIsNoValidSelection();
    void setSelectionAndFindOutputMatchBothTexts();
    void twinOutputsAreFoundByScreenThenPlace_data();
    void twinOutputsAreFoundByScreenThenPlace();
    void adaptationIsAnnouncedAtOnce();
    void closeOutputAsksFirst_data();
    void closeOutputAsksFirst();
    void customSetupShowsAspectAndInteraction();
    void formIsAsDescribed();

private:
    // Built with the test object and kept until it is destroyed, so it covers all the tests.
    TestEnvironment m_environment;
};

void TestBroadcastSelector::initTestCase()
{
    // QtTest runs initTestCase() first and skips the other tests if it fails, so none of them runs
    // in an invalid environment.
    QVERIFY(m_environment.isValid());
}

void TestBroadcastSelector::outputText_data()
{
    QTest::addColumn<OutputInfo>("output");
    QTest::addColumn<QString>("text");
    // Without a display name the connector stands at the front; with one, the name replaces it, as
    // in the next row.
    QTest::newRow("unnamed HDMI") << output("HDMI", "", QSize(1920, 1080)) << "HDMI - 1920 × 1080 | 16:9" + Connected;
    QTest::newRow("named DisplayPort") << output("DisplayPort", "Dell U2720Q", QSize(2560, 1440))
                                       << "Dell U2720Q - 2560 × 1440 | 16:9" + Connected;
    QTest::newRow("5:4") << output("DVI", "", QSize(1280, 1024)) << "DVI - 1280 × 1024 | 5:4" + Connected;
    // 1366 / 768 is 1.7786 and 16 / 9 is 1.7778, so the ratio is not exact but close enough to be
    // shown as 16:9.
    QTest::newRow("1366 within tolerance") << output("HDMI", "", QSize(1366, 768)) << "HDMI - 1366 × 768 | 16:9" + Connected;
    QTest::newRow("64:27") << output("HDMI", "", QSize(2560, 1080)) << "HDMI - 2560 × 1080 | 64:27" + Connected;
    // A ratio without a common name is reduced by the greatest common divisor: 1024 and 1000 share
    // 8, which gives 128:125.
    QTest::newRow("reduced 128:125") << output("VGA", "", QSize(1024, 1000)) << "VGA - 1024 × 1000 | 128:125" + Connected;
    QTest::newRow("4:3") << output("VGA", "", QSize(1024, 768)) << "VGA - 1024 × 768 | 4:3" + Connected;
    // An invalid size drops the dimensions and puts a dash in place of the ratio.
    QTest::newRow("no size") << output("Other", "Panel", QSize()) << "Panel | —" + Connected;
    OutputInfo second = output("HDMI", "", QSize(1920, 1080));
    second.screenName = QStringLiteral("HDMI-2");
    second.position = QPoint(1920, 0);
    // Screen name and position form an extra part of the text, which tells apart two outputs that
    // otherwise read the same.
    QTest::newRow("with its screen") << second << "HDMI - 1920 × 1080 | 16:9 | HDMI-2 at 1920, 0" + Connected;
}

void TestBroadcastSelector::outputText()
{
    QFETCH(OutputInfo, output);
    QFETCH(QString, text);
    QCOMPARE(BroadcastSelector::outputText(output), text);
}

void TestBroadcastSelector::formatScan_data()
{
    using Item = ContentFormatScan::Item;
    QTest::addColumn<QList<Item>>("items");
    QTest::addColumn<QString>("resolution");
    QTest::addColumn<QString>("aspect");
    QTest::addColumn<QString>("source");
    const QString compatible = "<b><span style=\"color:green;\">Format OTVP: COMPATIBLE</span></b>";
    const QString mixed = "<b><span style=\"color:orange;\">Format OTVP: MIXED</span></b>";
    const QString okVideo = "<b><span style=\"color:green;\">✓ Video:</span></b><br>&nbsp;&nbsp;";
    const QString warnVideo = "<b><span style=\"color:orange;\">⚠ Video:</span></b><br>&nbsp;&nbsp;";
    const QString okImage = "<b><span style=\"color:green;\">✓ Image:</span></b><br>&nbsp;&nbsp;";
    const QString crop = "<br><br><b><span style=\"color:red;\">⚠ Some visual content may require crop or resize.</span></b>";
    const QString keep = "Resolution: 1920 × 1080";
    // Sound files do not count as visual content. With nothing else in the list, even the
    // resolution text passed in is replaced by a dash.
    QTest::newRow("nothing visual") << QList<Item>{{QSize(), "a.wav"}} << "Resolution: —" << "Format OTVP: —"
                                    << "Source: No visual content detected";
    // Each file gets its own entry, in list order, and equal formats are not merged. The
    // upper-case extensions check that the file type is recognised regardless of case, and 3840 x
    // 2160 fits because only the ratio has to agree.
    QTest::newRow("compatible") << QList<Item>{{QSize(1920, 1080), "a.mp4"}, {QSize(1920, 1080), "b.MOV"},
                                               {QSize(1920, 1080), "c.jpg"}, {QSize(3840, 2160), "d.PNG"}}
                                << keep << compatible
                                << okVideo + "16:9 (1920 x 1080) - 16:9 (1920 x 1080)<br><br>" + okImage
                                       + "16:9 (1920 x 1080) - 16:9 (3840 x 2160)";
    // 1440 x 1080 is 4:3 beside a 16:9 video. Only the video group gets the warning sign, while
    // the images keep their green mark; the crop notice is added once at the end.
    QTest::newRow("one 4:3 video mixes") << QList<Item>{{QSize(1920, 1080), "a.mp4"}, {QSize(1440, 1080), "b.mp4"},
                                                        {QSize(1920, 1080), "c.jpg"}}
                                         << keep << mixed
                                         << warnVideo + "16:9 (1920 x 1080) - 4:3 (1440 x 1080)<br><br>" + okImage
                                                + "16:9 (1920 x 1080)" + crop;
    // The ratio stays 1024:1000 here, unlike the reduced 128:125 in the output text. A single
    // format counts as compatible even though it is not 16:9, so the verdict is about the items
    // agreeing with each other. A group without files reads None.
    QTest::newRow("unreduced line, no pictures") << QList<Item>{{QSize(1024, 1000), "a.mkv"}} << keep << compatible
                                                 << okVideo + "1024:1000 (1024 x 1000)<br><br>" + okImage + "None";
    QTest::newRow("pictures only") << QList<Item>{{QSize(1000, 1000), "a.webp"}} << keep << compatible
                                   << okVideo + "None<br><br>" + okImage + "1:1 (1000 x 1000)";
}

void TestBroadcastSelector::formatScan()
{
    QFETCH(QList<ContentFormatScan::Item>, items);
    QFETCH(QString, resolution);
    QFETCH(QString, aspect);
    QFETCH(QString, source);
    const ContentFormatScan::Texts texts = ContentFormatScan::scan(items, QStringLiteral("Resolution: 1920 × 1080"));
    QCOMPARE(texts.resolution, resolution);
    QCOMPARE(texts.aspect, aspect);
    QCOMPARE(texts.source, source);
}

void TestBroadcastSelector::listHeightFollowsTheOutputs_data()
{
    QTest::addColumn<int>("count");
    QTest::addColumn<int>("height");
    // The height is 48 px per output plus 4: one gives 52 and three give 148. From there on the
    // height stays the same and the list scrolls.
    QTest::newRow("none") << 0 << 4;
    QTest::newRow("one") << 1 << 52;
    QTest::newRow("three") << 3 << 148;
    QTest::newRow("five scroll") << 5 << 148;
}

void TestBroadcastSelector::listHeightFollowsTheOutputs()
{
    QFETCH(int, count);
    QFETCH(int, height);
    QList<OutputInfo> outputs;
    for (int i = 0; i < count; ++i)
        outputs.append(output("HDMI", QStringLiteral("Monitor %1").arg(i), QSize(1920, 1080)));
    BroadcastSelector selector(nullptr, fixed(outputs));
    QScrollArea *area = selector.findChild<QScrollArea *>();
    QVERIFY(area);
    QCOMPARE(area->height(), height);
    QCOMPARE(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
    QCOMPARE(outputButtons(selector).size(), count);
    for (QRadioButton *button : outputButtons(selector))
        QCOMPARE(button->height(), 48);
    // The custom choice is preselected only when there is no output to offer; otherwise the first
    // output is checked.
    QCOMPARE(customButton(selector)->isChecked(), count == 0);
    if (count > 0)
        QVERIFY(outputButtons(selector).first()->isChecked());
}

void TestBroadcastSelector::withoutDetectionOnlyCustomRemains()
{
    // A null provider means that there is no detection at all, unlike a provider that returns an
    // empty list. The dialog has to open anyway, show a warning and fall back to the custom size.
    BroadcastSelector selector(nullptr, std::unique_ptr<OutputProvider>());
    bool warned = false;
    for (QLabel *label : selector.findChildren<QLabel *>())
        warned = warned || label->text() == QStringLiteral("⚠ Output detection is not available");
    QVERIFY(warned);
    QVERIFY(outputButtons(selector).isEmpty());
    QVERIFY(customButton(selector)->isChecked());
    QVERIFY(!selector.hasValidSelection());
}

void TestBroadcastSelector::selectionReadsTheCheckedOutput()
{
    BroadcastSelector selector(nullptr, fixed({output("HDMI", "", QSize(1280, 720), false),
                                               output("DisplayPort", "Wall", QSize(1280, 720))}));
    QVERIFY(!selector.hasValidSelection()); // the first has no screen
    // The format can still be read although the selection is not valid, so it must not be taken as
    // proof of a usable output.
    QCOMPARE(selector.selectedFormat(), QStringLiteral("1280x720"));
    outputButtons(selector)[1]->setChecked(true);
    QVERIFY(selector.hasValidSelection());
    QVERIFY(!selector.isCustomSelected());
    const OutputInfo chosen = selector.selectedOutput();
    QCOMPARE(chosen.displayName, QStringLiteral("Wall"));
    // Refreshed from the screen's geometry.
    QCOMPARE(chosen.size, QGuiApplication::primaryScreen()->geometry().size());
    // No adaptation was clicked, so this is the default one.
    QCOMPARE(selector.selectedAdaptation(), QStringLiteral("Direct I/O — no sizing or framing"));
}

void TestBroadcastSelector::customSelectionIsNoValidSelection()
{
    BroadcastSelector selector(nullptr, fixed({output("HDMI", "", QSize(1920, 1080))}));
    auto *setup = selector.findChild<CustomDisplaySetup *>();
    QVERIFY(setup);
    setup->horizontalSpinBox()->setValue(1280);
    setup->verticalSpinBox()->setValue(1024);
    customButton(selector)->setChecked(true);
    QVERIFY(selector.isCustomSelected());
    // A custom choice has no output behind it, so hasValidSelection() is false and
    // selectedOutput() comes back unconnected. Callers have to ask isCustomSelected() separately;
    // the format then comes from the two spin boxes.
    QVERIFY(!selector.hasValidSelection());
    QVERIFY(!selector.selectedOutput().connected);
    QCOMPARE(selector.selectedFormat(), QStringLiteral("1280x1024"));
}

void TestBroadcastSelector::setSelectionAndFindOutputMatchBothTexts()
{
    BroadcastSelector selector(nullptr, fixed({output("HDMI", "", QSize(1920, 1080)),
                                               output("DisplayPort", "Wall", QSize(2560, 1440)),
                                               output("DisplayPort", "Desk", QSize(1920, 1200))}));
    // The size is left invalid and the format text is arbitrary, because connector and display
    // name are enough to find the output.
    selector.setSelection(output("DisplayPort", "Desk", QSize()), QStringLiteral("ignored"),
                          QStringLiteral("Adapt vertically"));
    QVERIFY(outputButtons(selector)[2]->isChecked());
    QCOMPARE(selector.selectedAdaptation(), QStringLiteral("Adapt vertically"));
    // The name differs in case and the adaptation is not one of those used elsewhere here. Both
    // the checked output and the adaptation have to stay as they were.
    selector.setSelection(output("DisplayPort", "desk", QSize()), QString(), QStringLiteral("Stretch"));
    QVERIFY(outputButtons(selector)[2]->isChecked());
    QCOMPARE(selector.selectedAdaptation(), QStringLiteral("Adapt vertically"));
    // The size comes from the list as it stands, without the refresh that selectedOutput() makes.
    QCOMPARE(selector.findOutput(QStringLiteral("DisplayPort"), QStringLiteral("Wall")).size, QSize(2560, 1440));
    // Both texts exist in the list, but on different outputs. They must match on the same entry,
    // otherwise the result is an unconnected output.
    QVERIFY(!selector.findOutput(QStringLiteral("HDMI"), QStringLiteral("Wall")).connected);
}

void TestBroadcastSelector::twinOutputsAreFoundByScreenThenPlace_data()
{
    QTest::addColumn<QString>("screenName");
    QTest::addColumn<QPoint>("position");
    QTest::addColumn<bool>("withPosition");
    QTest::addColumn<int>("found");
    // Screen name and place disagree here: HDMI-2 is entry 2, while (0, 0) belongs to entry 1. The
    // name wins.
    QTest::newRow("screen named") << "HDMI-2" << QPoint(0, 0) << true << 2;
    QTest::newRow("name before place") << "HDMI-1" << QPoint(1920, 0) << true << 1;
    // No screen has this name, so the place decides and leads to entry 2.
    QTest::newRow("renamed port, same place") << "HDMI-A-2" << QPoint(1920, 0) << true << 2;
    QTest::newRow("place only") << QString() << QPoint(1920, 0) << true << 2;
    // With neither a name nor a place, the first output with the right connector and display name
    // is taken. That is entry 1, because entry 0 is a DisplayPort output; a plain fallback to
    // index 0 would fail.
    QTest::newRow("older file: the first") << QString() << QPoint() << false << 1;
    QTest::newRow("neither present: the first") << "HDMI-7" << QPoint(640, 0) << true << 1;
}

void TestBroadcastSelector::twinOutputsAreFoundByScreenThenPlace()
{
    QFETCH(QString, screenName);
    QFETCH(QPoint, position);
    QFETCH(bool, withPosition);
    QFETCH(int, found);
    QList<OutputInfo> outputs = {output("DisplayPort", "Desk", QSize(1920, 1080)), output("HDMI", "", QSize(1920, 1080)),
                                 output("HDMI", "", QSize(1920, 1080))};
    outputs[1].screenName = QStringLiteral("HDMI-1");
    outputs[2].screenName = QStringLiteral("HDMI-2");
    outputs[2].position = QPoint(1920, 0);
    const std::optional<QPoint> place = withPosition ? std::optional<QPoint>(position) : std::nullopt;
    QCOMPARE(BroadcastSelector::indexOfOutput(outputs, QStringLiteral("HDMI"), QString(), screenName, place), found);
    // Screen name and place only choose among outputs whose connector and display name match. With
    // no VGA output the answer is -1, even where the screen name or place would fit an entry.
    QCOMPARE(BroadcastSelector::indexOfOutput(outputs, QStringLiteral("VGA"), QString(), screenName, place), -1);

    BroadcastSelector selector(nullptr, fixed(outputs));
    // The dialog has to reach the same entry through setSelection(). An OutputInfo holds a plain
    // position, so the row without a place passes (0, 0) here and still expects entry 1.
    OutputInfo current = outputs[found];
    current.screenName = screenName;
    current.position = position;
    selector.setSelection(current, QString(), QStringLiteral("Fit to Output"));
    QVERIFY(outputButtons(selector)[found]->isChecked());
}

void TestBroadcastSelector::adaptationIsAnnouncedAtOnce()
{
    BroadcastSelector selector(nullptr, fixed({output("HDMI", "", QSize(1920, 1080))}));
    QSignalSpy changed(&selector, &BroadcastSelector::adaptationChanged);
    selector.findChild<QRadioButton *>(QStringLiteral("fitToOutputRadioButton"))->click();
    selector.findChild<QRadioButton *>(QStringLiteral("adaptHorizontalRadioButton"))->click();
    // Each click also unchecks another radio button. A count of 2 shows that only the newly chosen
    // adaptation is announced, and that this happens without the apply button.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(changed[0][0].toString(), QStringLiteral("Fit to Output"));
    QCOMPARE(changed[1][0].toString(), QStringLiteral("Adapt horizontally"));
}

void TestBroadcastSelector::closeOutputAsksFirst_data()
{
    QTest::addColumn<bool>("yes");
    QTest::newRow("yes") << true;
    QTest::newRow("cancel") << false;
}

void TestBroadcastSelector::closeOutputAsksFirst()
{
    QFETCH(bool, yes);
    BroadcastSelector selector(nullptr, fixed({output("HDMI", "", QSize(1920, 1080))}));
    selector.show();
    QSignalSpy disconnect(&selector, &BroadcastSelector::disconnectOutputRequested);
    QSignalSpy rejected(&selector, &QDialog::rejected);
    MessageBoxRecord record;
    // Set up before the click, because the checks right after it already expect the box to have
    // been answered. Both answers go through the same path, and the record keeps what the box
    // displayed.
    answerNextMessageBoxWith(
        [yes](QMessageBox *p_box) { return p_box->button(yes ? QMessageBox::Yes : QMessageBox::Cancel); }, &record);
    selector.findChild<QPushButton *>(QStringLiteral("removeOutputButton"))->click();
    QVERIFY(record.seen);
    QCOMPARE(record.title, QStringLiteral("Remove Output"));
    QCOMPARE(record.text, QStringLiteral("Are you sure to close the screen output ?"));
    QCOMPARE(record.defaultButton, QStringLiteral("Cancel"));
    // Only Yes requests the disconnection and closes the dialog, which ends as rejected. After
    // Cancel neither signal may appear.
    QCOMPARE(disconnect.count(), yes ? 1 : 0);
    QCOMPARE(rejected.count(), yes ? 1 : 0);
}

void TestBroadcastSelector::customSetupShowsAspectAndInteraction()
{
    BroadcastSelector selector(nullptr, fixed({output("HDMI", "", QSize(1920, 1080))}));
    selector.show();
    // The mouse click further down needs a window that is really on screen.
    QVERIFY(QTest::qWaitForWindowExposed(&selector));
    auto *setup = selector.findChild<CustomDisplaySetup *>();
    QSignalSpy changed(setup, &CustomDisplaySetup::changed);
    QSignalSpy interacted(setup, &CustomDisplaySetup::interacted);
    setup->horizontalSpinBox()->setValue(1024);
    setup->verticalSpinBox()->setValue(1000);
    // One signal per changed box. A spin box reports nothing when it is given the value it already
    // has, so the start values must differ from 1024 and 1000.
    QCOMPARE(changed.count(), 2);
    QCOMPARE(setup->aspectText(), QStringLiteral("128:125"));
    // Values set from code do not select the custom output; only a user's action on the boxes
    // does, as the click below shows.
    QVERIFY(!customButton(selector)->isChecked());
    QTest::mouseClick(setup->verticalSpinBox(), Qt::LeftButton);
    // The exact number of signals for one click is left open; at least one must arrive.
    QVERIFY(interacted.count() >= 1);
    QVERIFY(customButton(selector)->isChecked());
}

void TestBroadcastSelector::formIsAsDescribed()
{
    BroadcastSelector selector(nullptr, fixed({}));
    QCOMPARE(selector.windowTitle(), QStringLiteral("Screen Output"));
    QCOMPARE(selector.minimumWidth(), 450);
    // These object names are what findChild() searches for here and in the tests above, so
    // renaming a widget in the form breaks the lookup without a compile error.
    const QStringList names = {"descriptionLabel",         "otvpFormatGroup",          "otvpResolutionLabel",
                               "otvpAspectLabel",          "otvpSourceLabel",          "refreshButton",
                               "outputScreenGroup",        "outputDisplayContainer",   "adaptationGroup",
                               "ioEqualRadioButton",       "fitToOutputRadioButton",   "adaptHorizontalRadioButton",
                               "adaptVerticalRadioButton", "removeOutputButton",       "cancelButton",
                               "applyButton"};
    for (const QString &name : names)
        QVERIFY2(selector.findChild<QWidget *>(name), qPrintable(name));
    QVERIFY(selector.findChild<QRadioButton *>(QStringLiteral("ioEqualRadioButton"))->isChecked());
    // No board selector: no visual content.
    QCOMPARE(selector.findChild<QLabel *>(QStringLiteral("otvpAspectLabel"))->text(), QStringLiteral("Format OTVP: —"));
}

// The moc output is included after this because the Q_OBJECT class is declared in a source file
// and not in a header.
OTVP_TEST_MAIN(TestBroadcastSelector)
#include "tst_broadcastselector.moc"
