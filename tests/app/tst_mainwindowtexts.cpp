// Texts of the real main window measured against the widgets that show them:
// a text wider than its widget is cut off for the operator.
#include "app/mainwindow.h"
#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "monitor/addon.h"
#include "output/broadcastselector.h"
#include "support/modalanswer.h"
#include "support/testenvironment.h"
#include "support/testmain.h"

#include <QAbstractButton>
#include <QFontMetrics>
#include <QImage>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QScreen>
#include <QScrollArea>
#include <QStyle>
#include <QStyleOptionButton>
#include <QTemporaryDir>
#include <QTextDocument>
#include <QtTest>

namespace {

// The widest line of p_text in p_font.
int widestLine(const QString &p_text, const QFont &p_font)
{
    const QFontMetrics metrics(p_font);
    int widest = 0;
    // Split first, because horizontalAdvance measures a single line. For "AB\nCDEF" the result is
    // the width of "CDEF"; an empty text gives 0.
    for (const QString &line : p_text.split(QLatin1Char('\n')))
        widest = qMax(widest, metrics.horizontalAdvance(line));
    return widest;
}

// The part of p_widget the operator can see: inside its window and inside
// every scrolling viewport above it.
QRect visiblePart(const QWidget *p_widget)
{
    const QWidget *window = p_widget->window();
    // Everything is compared in the window's coordinates, since each parent has its own origin.
    QRect visible(p_widget->mapTo(window, QPoint(0, 0)), p_widget->size());
    // Climbs up to and including the window, and each step can only shrink the rectangle. A label
    // at x 50 and 300 wide, in a viewport at 0 and 200 wide, keeps 150. One scrolled out
    // completely ends up with width 0. A widget that is itself the window skips the loop and
    // counts as wholly visible.
    for (const QWidget *above = p_widget; above != window; ) {
        above = above->parentWidget();
        visible &= QRect(above->mapTo(window, QPoint(0, 0)), above->size());
    }
    return visible;
}

// What the label's text needs beside what it has; empty when it fits.
QString labelCut(const QLabel *p_label)
{
    // A text document can lay out both plain and rich text and report the size. Its default margin
    // is set to 0, or it would count as space the text needs.
    QTextDocument document;
    document.setDefaultFont(p_label->font());
    document.setDocumentMargin(0);
    // The same guess QLabel makes for its automatic text format, so markup is measured as it is
    // drawn and not as tags.
    if (Qt::mightBeRichText(p_label->text()))
        document.setHtml(p_label->text());
    else
        document.setPlainText(p_label->text());
    const QRect shown = visiblePart(p_label);
    if (p_label->wordWrap())
        document.setTextWidth(p_label->contentsRect().width());
    // With a text width set, a wrapped label that is too small shows up mainly as extra height.
    // Without one, the document takes the full width of its longest line.
    const QSizeF needed = document.size();
    // An unwrapped label has only what is both inside its contents and visible: 200 px of contents
    // with 150 px in view count as 150.
    const int width = p_label->wordWrap() ? p_label->contentsRect().width() : qMin(p_label->contentsRect().width(), shown.width());
    // One pixel of slack absorbs the fractional sizes of the document: in 120 px, a need of 120.6
    // passes and 121.5 fails. The last condition reports a label that is partly hidden sideways
    // even when its text would fit.
    if (needed.width() > width + 1 || needed.height() > p_label->contentsRect().height() + 1
        || shown.width() < p_label->width())
        return QStringLiteral("%1: needs %2 x %3, has %4 x %5, visible %6")
            .arg(p_label->objectName().isEmpty() ? p_label->text().left(40) : p_label->objectName())
            .arg(needed.width())
            .arg(needed.height())
            .arg(p_label->contentsRect().width())
            .arg(p_label->contentsRect().height())
            .arg(shown.width());
    return QString();
}

// p_padding is what the button needs across its width beside the text; it differs by kind of
// button, so the caller works it out. Returns an empty string when the text fits.
QString buttonCut(const QAbstractButton *p_button, int p_padding)
{
    const int needed = widestLine(p_button->text(), p_button->font()) + p_padding;
    const QRect shown = visiblePart(p_button);
    // An exact fit passes: 80 px of text with 26 px of padding is whole in a button of 106 px. The
    // message names the button by the first line of its text.
    if (needed > p_button->width() || needed > shown.width())
        return QStringLiteral("%1: needs %2, has %3, visible %4")
            .arg(p_button->text().section(QLatin1Char('\n'), 0, 0))
            .arg(needed)
            .arg(p_button->width())
            .arg(shown.width());
    return QString();
}

} // namespace

class TestMainWindowTexts : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void init();
    void cleanup();
    void emergencyTextFitsAtTheStartSize();
    void selectorTextsFitWithManyFormats();

private:
    TestEnvironment m_environment;
    MainWindow *m_window = nullptr;
};

void TestMainWindowTexts::initTestCase()
{
    qApp->setQuitOnLastWindowClosed(false);
    QVERIFY(m_environment.isValid());
    m_environment.redirectSettings();
}

void TestMainWindowTexts::init()
{
    m_window = new MainWindow;
    m_window->show();
    // Style sheet, fonts and layout have taken effect once the window is exposed. Sizes read
    // earlier could be those of widgets not yet laid out.
    QVERIFY(QTest::qWaitForWindowExposed(m_window));
}

void TestMainWindowTexts::cleanup()
{
    delete m_window;
    m_window = nullptr;
}

// The window as it first comes up, nothing resized.
void TestMainWindowTexts::emergencyTextFitsAtTheStartSize()
{
    // Logged because the result depends on the screen: it helps to explain a failure seen on one
    // machine only.
    qInfo() << "start size" << m_window->size() << "screen" << m_window->screen()->geometry();
    auto *addon = m_window->findChild<Addon *>();
    QVERIFY(addon);
    QPushButton *button = addon->emergencyButton();
    QVERIFY(button && button->isVisible());
    // The style sheet's 12 px padding each side and its 1 px border.
    const QString cut = buttonCut(button, 2 * 12 + 2);
    QVERIFY2(cut.isEmpty(), qPrintable(cut));
    // Two line breaks make three lines. At a font height of 18 px they need 54 px, so with the
    // border's 2 px the button must be at least 56 px high.
    const int lines = button->text().count(QLatin1Char('\n')) + 1;
    QVERIFY2(lines * QFontMetrics(button->font()).height() <= button->height() - 2,
             qPrintable(QStringLiteral("%1 lines in %2 px").arg(lines).arg(button->height())));
}

// Pads of many formats: every text of the selector is whole, and the dialog
// is within the screen.
void TestMainWindowTexts::selectorTextsFitWithManyFormats()
{
    // Has to outlive the loading of the pads, as the folder and its pictures are deleted when this
    // goes out of scope.
    QTemporaryDir media;
    QVERIFY(media.isValid());
    auto *boards = m_window->findChild<BoardSelector *>();
    SoundBoard *board = boards->currentBoard();
    QVERIFY(board);
    board->ensureGridSize(4, 6);
    int made = 0;
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 6; ++column) {
            // Both sides grow with the count, so no two pads share a format: from 200 x 150 for
            // the first to 1051 x 403 for the 24th. The count moves on only in the file name
            // below.
            QImage picture(QSize(200 + 37 * made, 150 + 11 * made), QImage::Format_RGB32);
            picture.fill(Qt::darkCyan);
            const QString path = media.filePath(QStringLiteral("format%1.png").arg(made++));
            QVERIFY(picture.save(path));
            board->padAt(row, column)->setMedia(path);
        }
    // A second pass, so that all pictures are already loading while the first is waited for. The
    // selector must not open before every format is known, or there would be fewer texts to
    // measure.
    for (int row = 0; row < 4; ++row)
        for (int column = 0; column < 6; ++column)
            QTRY_VERIFY_WITH_TIMEOUT(board->padAt(row, column)->mediaResolution().isValid(), 20000);

    QStringList cuts;
    QRect dialog;
    bool answered = false;
    // The callback only collects; the checks follow after the dialog has closed. A QVERIFY in here
    // would return before reject() and leave the modal dialog open.
    answerNextModal<BroadcastSelector>([&](BroadcastSelector *p_selector) {
        answered = true;
        // Taken with the window frame, so the title bar must be on the screen too.
        dialog = p_selector->frameGeometry();
        for (const QLabel *label : p_selector->findChildren<QLabel *>())
            if (label->isVisible() && !label->text().isEmpty())
                if (const QString cut = labelCut(label); !cut.isEmpty())
                    cuts << cut;
        for (const QRadioButton *button : p_selector->findChildren<QRadioButton *>()) {
            if (!button->isVisible())
                continue;
            // A style may size the indicator by the widget's state and font, so the option is
            // filled from this very button.
            QStyleOptionButton option;
            option.initFrom(button);
            // The text starts after the indicator and the gap beside it: with 16 px and 6 px, a
            // radio button needs 22 px more than its text.
            const int indicator = button->style()->pixelMetric(QStyle::PM_ExclusiveIndicatorWidth, &option, button)
                + button->style()->pixelMetric(QStyle::PM_RadioButtonLabelSpacing, &option, button);
            if (const QString cut = buttonCut(button, indicator); !cut.isEmpty())
                cuts << cut;
        }
        p_selector->reject();
    });
    QTest::mouseClick(m_window->findChild<QAbstractButton *>(QStringLiteral("screenButton")), Qt::LeftButton);
    QVERIFY(answered);
    QVERIFY2(cuts.isEmpty(), qPrintable(cuts.join(QStringLiteral("; "))));
    // The available part leaves out task bars and panels, and contains() holds only if the dialog
    // lies in it completely.
    const QRect screen = m_window->screen()->availableGeometry();
    QVERIFY2(screen.contains(dialog), qPrintable(QStringLiteral("dialog %1,%2 %3x%4 on a screen of %5x%6")
                                                     .arg(dialog.x())
                                                     .arg(dialog.y())
                                                     .arg(dialog.width())
                                                     .arg(dialog.height())
                                                     .arg(screen.width())
                                                     .arg(screen.height())));
}

OTVP_TEST_MAIN(TestMainWindowTexts)
#include "tst_mainwindowtexts.moc"
