// A pad's properties: the dialog from its menu, the timecodes it reads and
// what the pad shows and reports afterwards.
#include "cartwall/pad.h"
#include "cartwall/padappearance.h"
#include "cartwall/padpropertiesdialog.h"
#include "playout/cuetimecode.h"
#include "support/menuanswer.h"
#include "support/modalanswer.h"
#include "support/testenvironment.h"
#include "support/testmedia.h"
#include "support/testmain.h"

#include <QComboBox>
#include <QDoubleSpinBox>
#include <QLabel>
#include <QLineEdit>
#include <QSignalSpy>
#include <QSpinBox>
#include <QtTest>

namespace {

constexpr int AnswerTimeoutMs = 30000;

// The tests fill this by position in braces, so the order of the members matters. Members left out
// keep their defaults: {QString(), in, out} means no fades, no gain change and holding the last
// frame.
struct DialogInput
{
    QString title;
    QString in;
    QString out;
    int fadeIn = 0;
    int fadeOut = 0;
    double gainDb = 0.0;
    int end = PadPropertiesDialog::HoldLastFrame;
};

// The fields are found by object name and used without a null check, so a field renamed in the
// dialog must be renamed here as well.
void fill(PadPropertiesDialog *p_dialog, const DialogInput &p_input)
{
    p_dialog->findChild<QLineEdit *>(QStringLiteral("title"))->setText(p_input.title);
    p_dialog->findChild<QLineEdit *>(QStringLiteral("inPoint"))->setText(p_input.in);
    p_dialog->findChild<QLineEdit *>(QStringLiteral("outPoint"))->setText(p_input.out);
    p_dialog->findChild<QSpinBox *>(QStringLiteral("fadeIn"))->setValue(p_input.fadeIn);
    p_dialog->findChild<QSpinBox *>(QStringLiteral("fadeOut"))->setValue(p_input.fadeOut);
    p_dialog->findChild<QDoubleSpinBox *>(QStringLiteral("gain"))->setValue(p_input.gainDb);
    // The enum value is used directly as the row of the box, so the order of the rows must match
    // PadPropertiesDialog's enum.
    p_dialog->findChild<QComboBox *>(QStringLiteral("endAction"))->setCurrentIndex(p_input.end);
}

} // namespace

class TestPadProperties : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void timecodes_data();
    void timecodes();
    void framesFormatBack_data();
    void framesFormatBack();
    void propertiesFromMenuTrimThePad();
    void cancelChangesNothing();
    void loopChoiceIsTheLoopSwitch();
    void badInputIsRefusedWithAMessage_data();
    void badInputIsRefusedWithAMessage();
    void newFileStartsUntrimmed();

private:
    void loadClip(pad &p_pad);
    // One environment serves all tests of the class, so its settings are redirected once, in
    // initTestCase, before the first pad or dialog is built.
    TestEnvironment m_env;
};

void TestPadProperties::initTestCase()
{
    QVERIFY(m_env.isValid());
    m_env.redirectSettings();
    QVERIFY2(TestMedia::exists(TestMedia::Clip2s), "test media missing");
}

void TestPadProperties::loadClip(pad &p_pad)
{
    p_pad.resize(240, 200);
    p_pad.show();
    QVERIFY(QTest::qWaitForWindowExposed(&p_pad));
    p_pad.setMedia(TestMedia::path(TestMedia::Clip2s));
    // The file's length arrives some time after setMedia returns. The tests compare trimmed
    // lengths with it, so they start from a pad that knows it.
    QTRY_VERIFY_WITH_TIMEOUT(p_pad.fileDurationMs() > 0, AnswerTimeoutMs);
}

void TestPadProperties::timecodes_data()
{
    QTest::addColumn<QString>("text");
    QTest::addColumn<double>("rate");
    QTest::addColumn<qint64>("ms");
    // At 25 frames a second a frame lasts 40 ms, so one second and five frames make 1000 + 200 =
    // 1200 ms.
    QTest::newRow("frames at 25") << "00:00:01:05" << 25.0 << qint64(1200);
    // A frame lasts 33.37 ms at this rate, and the result is rounded up to 34, the first whole
    // millisecond inside frame 1.
    QTest::newRow("first frame at 29.97") << "00:00:00:01" << 29.97 << qint64(34);
    QTest::newRow("hours") << "01:00:00:00" << 25.0 << qint64(3600000);
    QTest::newRow("milliseconds") << "00:00:02.480" << 25.0 << qint64(2480);
    QTest::newRow("minutes and seconds") << "01:30" << 25.0 << qint64(90000);
    QTest::newRow("seconds") << "1.5" << 25.0 << qint64(1500);
    // An empty text is valid and reads as 0, unlike the texts below, which are refused with -1.
    QTest::newRow("empty") << "" << 25.0 << qint64(0);
    // Frames count from 0, so 24 is the last one at 25 frames a second.
    QTest::newRow("frame beyond the rate") << "00:00:00:25" << 25.0 << qint64(-1);
    QTest::newRow("61 seconds") << "00:00:61:00" << 25.0 << qint64(-1);
    QTest::newRow("words") << "soon" << 25.0 << qint64(-1);
    QTest::newRow("negative") << "-00:01" << 25.0 << qint64(-1);
}

void TestPadProperties::timecodes()
{
    QFETCH(QString, text);
    QFETCH(double, rate);
    QFETCH(qint64, ms);
    QCOMPARE(CueTimecode::parseMs(text, rate), ms);
}

void TestPadProperties::framesFormatBack_data()
{
    QTest::addColumn<double>("rate");
    QTest::newRow("25") << 25.0;
    QTest::newRow("29.97") << 29.97;
    QTest::newRow("50") << 50.0;
    QTest::newRow("23.976") << 23.976;
}

// Every frame's timecode reads back as the same frame: a typed point is frame-exact.
void TestPadProperties::framesFormatBack()
{
    QFETCH(double, rate);
    // The 10800 frames cover 216 s at rate 50 and 432 s at rate 25, enough to cross several full
    // minutes at each rate.
    for (qint64 frame = 0; frame < 3 * 60 * 60; ++frame) {
        // The frame's start is rounded up to a whole millisecond, because rounding down would land
        // in the frame before: frame 1 at 29.97 starts at 33.37 ms, and 33 still belongs to frame
        // 0. The small subtraction keeps floating-point error from lifting an exact value such as
        // 40 to 41.
        const qint64 ms = qint64(std::ceil(double(frame) * 1000.0 / rate - 1e-6));
        const QString text = CueTimecode::format(ms, rate);
        QCOMPARE(CueTimecode::parseMs(text, rate), ms);
    }
}

void TestPadProperties::propertiesFromMenuTrimThePad()
{
    pad p;
    loadClip(p);
    const qint64 fileMs = p.fileDurationMs();
    QSignalSpy changed(&p, &pad::cueSettingsChanged);
    // The answer is set up before the menu entry is chosen, because the modal dialog opens during
    // chooseFromMenu and has to be closed for that call to return.
    answerNextModal<PadPropertiesDialog>([](PadPropertiesDialog *dialog) {
        fill(dialog, {QStringLiteral("Opening"), QStringLiteral("00:00:00:10"), QStringLiteral("00:00:01:10"), 200,
                      320, -6.0, PadPropertiesDialog::GoToBlack});
        dialog->accept();
    });
    chooseFromMenu(p, QStringLiteral("Properties..."));
    // The whole dialog is reported as one change, however many fields differ.
    QCOMPARE(changed.count(), 1);
    const PadCueSettings cue = p.cueSettings();
    QCOMPARE(cue.title, QStringLiteral("Opening"));
    // Ten frames at 25 a second are 400 ms, and one second and ten frames are 1400. The
    // difference, 1000 ms, is what durationMs() gives below, while the file's own length stays as
    // it was.
    QCOMPARE(cue.inMs, qint64(400));
    QCOMPARE(cue.outMs, qint64(1400));
    QCOMPARE(cue.fadeInMs, 200);
    QCOMPARE(cue.fadeOutMs, 320);
    // The gain is stored as a whole number of tenths of a decibel, so -6.0 becomes -60.
    QCOMPARE(cue.gainTenthsDb, -60);
    QCOMPARE(cue.endAction, PadCueSettings::EndAction::Black);
    QVERIFY(cue.isTrimmed());
    QCOMPARE(p.durationMs(), qint64(1000));
    QCOMPARE(p.fileDurationMs(), fileMs);
    QCOMPARE(PadAppearance::cueMarkText(cue), QStringLiteral("TRIM -6.0 dB"));
}

void TestPadProperties::cancelChangesNothing()
{
    pad p;
    loadClip(p);
    QSignalSpy changed(&p, &pad::cueSettingsChanged);
    answerNextModal<PadPropertiesDialog>([](PadPropertiesDialog *dialog) {
        // The values are acceptable ones, so it is the reject alone that keeps them from the pad.
        fill(dialog, {QString(), QStringLiteral("00:00:00:10"), QString(), 0, 0, 3.0});
        dialog->reject();
    });
    chooseFromMenu(p, QStringLiteral("Properties..."));
    QCOMPARE(changed.count(), 0);
    QVERIFY(p.cueSettings().isDefault());
    QCOMPARE(p.durationMs(), p.fileDurationMs());
}

void TestPadProperties::loopChoiceIsTheLoopSwitch()
{
    pad p;
    loadClip(p);
    QSignalSpy loop(&p, &pad::loopEnabledChanged);
    answerNextModal<PadPropertiesDialog>([](PadPropertiesDialog *dialog) {
        fill(dialog, {QString(), QString(), QString(), 0, 0, 0.0, PadPropertiesDialog::Loop});
        dialog->accept();
    });
    chooseFromMenu(p, QStringLiteral("Properties..."));
    QVERIFY(p.isLoopEnabled());
    QCOMPARE(loop.count(), 1);
    answerNextModal<PadPropertiesDialog>([](PadPropertiesDialog *dialog) {
        // The reopened dialog must show the state of the pad's switch, which proves that the
        // choice is read from there as well as written to it.
        QCOMPARE(dialog->findChild<QComboBox *>(QStringLiteral("endAction"))->currentIndex(),
                 int(PadPropertiesDialog::Loop));
        fill(dialog, {QString(), QString(), QString(), 0, 0, 0.0, PadPropertiesDialog::HoldLastFrame});
        dialog->accept();
    });
    chooseFromMenu(p, QStringLiteral("Properties..."));
    QVERIFY(!p.isLoopEnabled());
    QCOMPARE(loop.count(), 2);
}

void TestPadProperties::badInputIsRefusedWithAMessage_data()
{
    QTest::addColumn<QString>("in");
    QTest::addColumn<QString>("out");
    QTest::newRow("in not a timecode") << "ten" << "";
    // The out point at frame 12 is 480 ms, before the in point at 1000 ms. The next row sets both
    // to 1000 ms, which would leave nothing to play.
    QTest::newRow("out before in") << "00:00:01:00" << "00:00:00:12";
    QTest::newRow("out at in") << "00:00:01:00" << "00:00:01:00";
    QTest::newRow("in beyond the file") << "00:10:00:00" << "";
}

void TestPadProperties::badInputIsRefusedWithAMessage()
{
    QFETCH(QString, in);
    QFETCH(QString, out);
    // The dialog is built directly for a file of 2000 ms at 25 frames a second, so no pad or media
    // is needed. An in point of ten minutes lies beyond that length.
    PadPropertiesDialog dialog(PadCueSettings(), false, 2000, 25.0);
    dialog.show();
    fill(&dialog, {QString(), in, out});
    dialog.accept();
    QVERIFY(dialog.isVisible());
    QVERIFY(!dialog.isValid());
    QVERIFY(!dialog.findChild<QLabel *>(QStringLiteral("problem"))->text().isEmpty());
    // The same dialog is then given a good in point of 200 ms and an empty out point: a refusal
    // leaves it open for correction and does not spoil the next attempt.
    fill(&dialog, {QString(), QStringLiteral("00:00:00:05"), QString()});
    dialog.accept();
    QCOMPARE(dialog.result(), int(QDialog::Accepted));
}

void TestPadProperties::newFileStartsUntrimmed()
{
    pad p;
    loadClip(p);
    PadCueSettings cue;
    cue.inMs = 500;
    cue.gainTenthsDb = 30;
    p.setCueSettings(cue);
    QCOMPARE(p.durationMs(), p.fileDurationMs() - 500);
    p.setMedia(TestMedia::path(TestMedia::Clip3s));
    // The new file drops the trim and gain at once, before its length is known.
    QVERIFY(p.cueSettings().isDefault());
    // The limit of 2500 ms tells the 3 s clip from the 2 s clip loaded before. A test for more
    // than 0 could pass on the old length.
    QTRY_VERIFY_WITH_TIMEOUT(p.fileDurationMs() > 2500, AnswerTimeoutMs);
    QCOMPARE(p.durationMs(), p.fileDurationMs());
}

OTVP_TEST_MAIN(TestPadProperties)
#include "tst_padproperties.moc"
