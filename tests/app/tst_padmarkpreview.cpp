// Marking a pad's in and out points while the preview plays it: the point
// set is the frame the preview shows at the click. A counter clip at 5 fps
// (each frame a grey of its number) is previewed in the real main window.
#include "app/mainwindow.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/padpropertiesdialog.h"
#include "cartwall/soundboard.h"
#include "monitor/monitorboard.h"
#include "monitor/prwmonitor.h"
#include "playout/cuetimecode.h"
#include "support/counterclip.h"
#include "support/menuanswer.h"
#include "support/modalanswer.h"
#include "support/testenvironment.h"
#include "support/testmain.h"

#include <QDialogButtonBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QToolButton>
#include <QtTest>

using namespace counterclip;

namespace {

constexpr int Rate = 5;
// 200 ms, so frame 7 starts at 1400 ms. The rate must divide 1000 evenly, or the times expected
// below would drift from the frames.
constexpr int PreviewFrameMs = 1000 / Rate;
constexpr int WaitMs = 20000;

} // namespace

class TestPadMarkPreview : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void marksTakeTheFrameThePreviewShows();
    void markingWithoutThePreviewIsRefused();

private:
    // Returns null on failure, as QVERIFY cannot be used in a function with a result. The caller
    // has to check it.
    pad *counterPad(MainWindow &p_window);
    // The counter frame on the preview's picture now, -1 for none.
    int previewFrame(MainWindow &p_window) const;

    TestEnvironment m_env;
    QTemporaryDir m_dir;
    QString m_clip;
};

void TestPadMarkPreview::initTestCase()
{
    qApp->setQuitOnLastWindowClosed(false);
    QVERIFY(m_env.isValid());
    m_env.redirectSettings();
    QVERIFY(m_dir.isValid());
    m_clip = m_dir.filePath(QStringLiteral("counter5.mp4"));
    // Made at Rate, which PreviewFrameMs is derived from; the two must stay together.
    QVERIFY(counterclip::make(m_clip, longGop(), 0.0, Rate));
}

pad *TestPadMarkPreview::counterPad(MainWindow &p_window)
{
    auto *boards = p_window.findChild<BoardSelector *>();
    if (!boards)
        return nullptr;
    if (boards->boardCount() == 0)
        boards->addBoard(QStringLiteral("Mark"));
    SoundBoard *board = boards->currentBoard();
    board->ensureGridSize(1, 1);
    pad *p = board->padAt(0, 0);
    p->setMedia(m_clip);
    // The length arrives some time after setMedia. The wait keeps the event loop running so that
    // it can.
    if (!QTest::qWaitFor([p] { return p->fileDurationMs() > 0; }, WaitMs))
        return nullptr;
    return p;
}

int TestPadMarkPreview::previewFrame(MainWindow &p_window) const
{
    auto *preview = p_window.findChild<MonitorBoard *>()->prwMonitor();
    auto *picture = preview->findChild<QLabel *>(QStringLiteral("videoPlaceholder"));
    // A missing label is treated like an empty picture, and both end in -1 below.
    const QPixmap pixmap = picture ? picture->pixmap() : QPixmap();
    // Without a source, a picture on the label is not a frame of the clip, so it must not be read
    // as a number.
    if (pixmap.isNull() || preview->source().isEmpty())
        return -1;
    const QImage image = pixmap.toImage();
    // Every frame is one grey, so the centre pixel is enough to tell its number.
    return frameOf(image.pixelColor(image.width() / 2, image.height() / 2));
}

void TestPadMarkPreview::marksTakeTheFrameThePreviewShows()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    pad *p = counterPad(window);
    QVERIFY(p);
    // The operator's way to the preview: the eye on the pad, then the pad.
    p->findChild<QToolButton *>(QStringLiteral("previewButton"))->click();
    auto *button = p->findChild<QPushButton *>(QStringLiteral("button"));
    QTRY_VERIFY_WITH_TIMEOUT(button->isEnabled() && button->isVisible(), WaitMs);
    QTest::mouseClick(button, Qt::LeftButton, {}, button->rect().center());
    // Waits for frame 2 so that the in point differs from 0, its value when unset. On frame 0, a
    // mark that did nothing would look right.
    QTRY_VERIFY_WITH_TIMEOUT(previewFrame(window) >= 2, WaitMs);

    // Kept outside the callback, because the checks run after the dialog has closed.
    int inFrame = -1;
    int outFrame = -1;
    QString inText;
    QString outText;
    bool answered = false;
    answerNextModal<PadPropertiesDialog>([&](PadPropertiesDialog *p_dialog) {
        answered = true;
        auto *markIn = p_dialog->findChild<QPushButton *>(QStringLiteral("markIn"));
        auto *markOut = p_dialog->findChild<QPushButton *>(QStringLiteral("markOut"));
        // Leaves through reject() and not through a QVERIFY, which would keep the modal dialog
        // open. inFrame then stays -1 and fails the check below.
        if (!markIn || !markOut || !markIn->isEnabled())
            return p_dialog->reject();
        // Read and clicked in one turn of the event loop: the picture cannot change between.
        inFrame = previewFrame(window);
        QTest::mouseClick(markIn, Qt::LeftButton);
        inText = p_dialog->findChild<QLineEdit *>(QStringLiteral("inPoint"))->text();
        // The wait runs the event loop, so the preview plays on behind the dialog. Three frames
        // put the points at least 600 ms apart. A timeout is not caught here but by the check on
        // outFrame.
        QTest::qWaitFor([&] { return previewFrame(window) >= inFrame + 3; }, WaitMs);
        // Read again, because the preview may be further on than the frame the wait asked for.
        outFrame = previewFrame(window);
        QTest::mouseClick(markOut, Qt::LeftButton);
        outText = p_dialog->findChild<QLineEdit *>(QStringLiteral("outPoint"))->text();
        // Accepted and not rejected, as the last checks look at the settings of the pad itself.
        p_dialog->findChild<QDialogButtonBox *>()->button(QDialogButtonBox::Ok)->click();
    });
    chooseFromMenu(*p, QStringLiteral("Properties..."));
    // Waited for instead of tested at once, since the dialog need not have come up by the time
    // chooseFromMenu returns.
    QTRY_VERIFY_WITH_TIMEOUT(answered, WaitMs);
    qDebug() << "marked in on frame" << inFrame << inText << "out on frame" << outFrame << outText;
    QVERIFY(inFrame >= 2);
    QVERIFY(outFrame >= inFrame + 3);
    // The points name those frames, in the file's time, and the pad keeps them.
    QCOMPARE(CueTimecode::parseMs(inText, CueTimecode::DefaultFrameRate), qint64(inFrame) * PreviewFrameMs);
    // The field is written in DefaultFrameRate and not in the clip's 5 fps, so it is parsed with
    // that rate and compared in milliseconds: in on frame 2 is 400, out on frame 5 is 1000.
    QCOMPARE(CueTimecode::parseMs(outText, CueTimecode::DefaultFrameRate), qint64(outFrame) * PreviewFrameMs);
    QCOMPARE(p->cueSettings().inMs, qint64(inFrame) * PreviewFrameMs);
    QCOMPARE(p->cueSettings().outMs, qint64(outFrame) * PreviewFrameMs);
}

// With the preview on another file, a mark changes nothing and says why.
void TestPadMarkPreview::markingWithoutThePreviewIsRefused()
{
    MainWindow window;
    window.show();
    QVERIFY(QTest::qWaitForWindowExposed(&window));
    // The pad is loaded but its preview is never started, so there is no frame for a mark to take.
    pad *p = counterPad(window);
    QVERIFY(p);
    QString inText;
    QString message;
    bool answered = false;
    answerNextModal<PadPropertiesDialog>([&](PadPropertiesDialog *p_dialog) {
        answered = true;
        auto *markIn = p_dialog->findChild<QPushButton *>(QStringLiteral("markIn"));
        // Without the button the callback still runs to its end and closes the dialog; the missing
        // message then fails the test.
        if (markIn)
            QTest::mouseClick(markIn, Qt::LeftButton);
        inText = p_dialog->findChild<QLineEdit *>(QStringLiteral("inPoint"))->text();
        message = p_dialog->findChild<QLabel *>(QStringLiteral("problem"))->text();
        p_dialog->reject();
    });
    chooseFromMenu(*p, QStringLiteral("Properties..."));
    QTRY_VERIFY_WITH_TIMEOUT(answered, WaitMs);
    // The expected text is made by the same formatter, so the check holds whatever the default
    // frame rate is.
    QCOMPARE(inText, CueTimecode::format(0, CueTimecode::DefaultFrameRate));
    QCOMPARE(message, QStringLiteral("Preview this pad to mark its points."));
    // The pad itself must be untouched as well, not just the field in the dialog.
    QCOMPARE(p->cueSettings().inMs, qint64(0));
}

OTVP_TEST_MAIN(TestPadMarkPreview)
#include "tst_padmarkpreview.moc"
