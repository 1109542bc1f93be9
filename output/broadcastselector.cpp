/*
 * Lets the operator pick a screen or a custom size for the program picture, and how it is adapted,
 * while showing what formats the loaded pads have. The fixed form is built once; the format texts
 * and the output rows are filled afterwards and again on each refresh. Each row's number is its
 * index in the stored output list, and the checked button is the only record of the choice, so the
 * getters work it out when asked. Nothing is applied here: the dialog only reports acceptance, an
 * adaptation change or a wish to close the output, and its user reads the selection.
 */
#include "output/broadcastselector.h"

#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "output/contentformatscan.h"
#include "output/customdisplaysetup.h"
#include "playout/outputadaptation.h"

#include <QButtonGroup>
#include <QDebug>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QMessageBox>
#include <QPushButton>
#include <QRadioButton>
#include <QScrollArea>
#include <QScreen>
#include <QScrollBar>
#include <QSpinBox>
#include <QTimer>
#include <QVBoxLayout>

namespace {

// Dynamic properties tell the rows apart: a detected output carries its list index, the custom row
// a true flag. checkedRecord() relies on both.
const char *const OutputIndexProperty = "outputIndex";
const char *const CustomOutputProperty = "customOutput";

// Gives text such as "1920x1080" with a plain letter x, unlike the × shown in the rows. A size
// never set is invalid and gives an empty string.
QString sizeFormat(const QSize &p_size)
{
    return p_size.isValid() ? QStringLiteral("%1x%2").arg(p_size.width()).arg(p_size.height()) : QString();
}

} // namespace

BroadcastSelector::BroadcastSelector(BoardSelector *p_content, QWidget *p_parent)
    : BroadcastSelector(p_content, OutputProvider::create(), p_parent)
{
}

// Takes ownership of the provider, which may be null; listOutputs() then offers just the custom
// row. The form has to exist first, because the format scan reads a label's text and the output
// list fills a layout made there.
BroadcastSelector::BroadcastSelector(BoardSelector *p_content, std::unique_ptr<OutputProvider> p_provider,
                                     QWidget *p_parent)
    : QDialog(p_parent), m_content(p_content), m_provider(std::move(p_provider))
{
    buildForm();
    // The position is known only once the dialog is shown, so the move waits for the event loop.
    // It happens once, not at every showing.
    QTimer::singleShot(0, this, &BroadcastSelector::placeOnScreen);
    scanFormats();
    listOutputs();
    // Connected after the form has checked its default, so building the dialog emits no
    // adaptationChanged().
    for (QRadioButton *button : adaptationButtons()) {
        connect(button, &QRadioButton::toggled, this, [this, button](bool p_on) {
            // A switch toggles two buttons, one off and one on; reacting to the second alone gives
            // one signal per change.
            if (!p_on)
                return;
            qDebug() << "BROADCAST ADAPTATION:" << button->text();
            emit adaptationChanged(selectedAdaptation());
        });
    }
}

BroadcastSelector::~BroadcastSelector() = default;

void BroadcastSelector::buildForm()
{
    resize(400, 400);
    // The minimum width wins over the 400 asked for above, so the dialog opens at least 450 wide.
    setMinimumSize(450, 0);
    setWindowTitle(tr("Screen Output"));
    auto *layout = new QVBoxLayout(this);
    auto *description = new QLabel(tr("Set up your video output display and options"), this);
    description->setObjectName(QStringLiteral("descriptionLabel"));
    layout->addWidget(description);
    layout->addWidget(buildFormatGroup());
    layout->addWidget(buildOutputGroup());
    layout->addWidget(buildAdaptationGroup());
    layout->addStretch(1);
    layout->addLayout(buildButtons());
}

QWidget *BroadcastSelector::buildFormatGroup()
{
    auto *group = new QGroupBox(tr("OTVP media files format"), this);
    group->setObjectName(QStringLiteral("otvpFormatGroup"));
    auto *layout = new QVBoxLayout(group);
    layout->setObjectName(QStringLiteral("otvpFormatLayout"));
    // This starting text is also input: scanFormats() hands the label's current text to the scan
    // each time.
    m_resolutionLabel = new QLabel(tr("Resolution: 1920 × 1080"), group);
    m_resolutionLabel->setObjectName(QStringLiteral("otvpResolutionLabel"));
    m_aspectLabel = new QLabel(tr("Format OTVP: 16:9"), group);
    m_aspectLabel->setObjectName(QStringLiteral("otvpAspectLabel"));
    m_sourceLabel = new QLabel(tr("Source / Thumbnail"), group);
    m_sourceLabel->setObjectName(QStringLiteral("otvpSourceLabel"));
    for (QLabel *label : {m_resolutionLabel, m_aspectLabel, m_sourceLabel}) {
        label->setAlignment(Qt::AlignCenter);
        // One line per pad's format would run off the dialog's right edge.
        label->setWordWrap(true);
        layout->addWidget(label);
    }
    auto *refreshButton = new QPushButton(tr("Refresh"), group);
    refreshButton->setObjectName(QStringLiteral("refreshButton"));
    connect(refreshButton, &QPushButton::clicked, this, &BroadcastSelector::refresh);
    layout->addWidget(refreshButton);
    return group;
}

QWidget *BroadcastSelector::buildOutputGroup()
{
    auto *group = new QGroupBox(tr("Select output"), this);
    group->setObjectName(QStringLiteral("outputScreenGroup"));
    auto *layout = new QVBoxLayout(group);
    layout->setObjectName(QStringLiteral("outputScreenLayout"));
    // This container stays while its contents are thrown away and rebuilt by listOutputs(). It
    // also bounds the search in checkedOutputButton(), keeping the adaptation buttons out of it.
    m_outputContainer = new QWidget(group);
    m_outputContainer->setObjectName(QStringLiteral("outputDisplayContainer"));
    m_outputLayout = new QVBoxLayout(m_outputContainer);
    m_outputLayout->setObjectName(QStringLiteral("outputDisplayLayout"));
    m_outputLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(m_outputContainer);
    return group;
}

// The button texts double as identifiers: selectedAdaptation() returns them and setSelection()
// compares against them, so both sides must take them from OutputAdaptation.
QWidget *BroadcastSelector::buildAdaptationGroup()
{
    auto *group = new QGroupBox(tr("Display adaptation"), this);
    group->setObjectName(QStringLiteral("adaptationGroup"));
    auto *layout = new QVBoxLayout(group);
    layout->setObjectName(QStringLiteral("adaptationLayout"));
    m_ioEqual = new QRadioButton(OutputAdaptation::directIoText(), group);
    m_ioEqual->setObjectName(QStringLiteral("ioEqualRadioButton"));
    // One button is checked from the start, and radio buttons sharing a parent exclude each other,
    // so an adaptation is selected at any time.
    m_ioEqual->setChecked(true);
    m_fitToOutput = new QRadioButton(OutputAdaptation::fitToOutputText(), group);
    m_fitToOutput->setObjectName(QStringLiteral("fitToOutputRadioButton"));
    m_adaptHorizontal = new QRadioButton(OutputAdaptation::adaptHorizontallyText(), group);
    m_adaptHorizontal->setObjectName(QStringLiteral("adaptHorizontalRadioButton"));
    m_adaptVertical = new QRadioButton(OutputAdaptation::adaptVerticallyText(), group);
    m_adaptVertical->setObjectName(QStringLiteral("adaptVerticalRadioButton"));
    for (QRadioButton *button : adaptationButtons())
        layout->addWidget(button);
    return group;
}

// The returned layout has no parent yet; buildForm() gives it one by adding it to the dialog's
// layout.
QLayout *BroadcastSelector::buildButtons()
{
    auto *buttons = new QHBoxLayout;
    buttons->setObjectName(QStringLiteral("buttonLayout"));
    buttons->addStretch(1);
    m_removeOutputButton = new QPushButton(tr("Close Output"), this);
    m_removeOutputButton->setObjectName(QStringLiteral("removeOutputButton"));
    auto *cancel = new QPushButton(tr("Cancel"), this);
    cancel->setObjectName(QStringLiteral("cancelButton"));
    auto *apply = new QPushButton(tr("Apply"), this);
    apply->setObjectName(QStringLiteral("applyButton"));
    connect(m_removeOutputButton, &QPushButton::clicked, this, &BroadcastSelector::confirmCloseOutput);
    connect(cancel, &QPushButton::clicked, this, &QDialog::reject);
    connect(apply, &QPushButton::clicked, this, &QDialog::accept);
    buttons->addWidget(m_removeOutputButton);
    buttons->addWidget(cancel);
    buttons->addWidget(apply);
    return buttons;
}

// The order here is the order on screen. It reads the members directly, so it may be called only
// after all four buttons have been created.
QList<QRadioButton *> BroadcastSelector::adaptationButtons() const
{
    return {m_ioEqual, m_fitToOutput, m_adaptHorizontal, m_adaptVertical};
}

// Rebuilding the rows drops the operator's current pick and the custom display controls; the
// preselection applies again, as on opening.
void BroadcastSelector::refresh()
{
    qDebug() << "BROADCAST: refresh";
    scanFormats();
    listOutputs();
    // While hidden there is no need to adjust the height, since showEvent() does so.
    if (isVisible())
        fitToContents();
}

// A little above where the dialog would open, but whole on its screen: a
// title bar above the screen's top cannot be grabbed.
void BroadcastSelector::placeOnScreen()
{
    QPoint wanted = pos() - QPoint(0, 100);
    if (const QScreen *shown = screen()) {
        const QRect area = shown->availableGeometry();
        const QSize frame = frameGeometry().size();
        // The upper bound is never let below the lower one, so a dialog larger than the screen
        // keeps its top left corner visible. On a screen with rows 0 to 1079, a 600 high frame may
        // start at 0 to 480; opened at 60, it is wanted at -40 and placed at 0.
        wanted.setX(qBound(area.left(), wanted.x(), qMax(area.left(), area.right() + 1 - frame.width())));
        wanted.setY(qBound(area.top(), wanted.y(), qMax(area.top(), area.bottom() + 1 - frame.height())));
    }
    qDebug() << "BROADCAST: placed at" << wanted;
    move(wanted);
}

void BroadcastSelector::showEvent(QShowEvent *p_event)
{
    QDialog::showEvent(p_event);
    fitToContents();
}

// The format texts wrap: the window takes the height their lines need at its
// width, which a window's layout does not do by itself.
void BroadcastSelector::fitToContents()
{
    QLayout *form = layout();
    if (!form || !form->hasHeightForWidth())
        return;
    const int needed = form->totalHeightForWidth(width());
    // The minimum is replaced each time, so shorter texts lower it again, but the window itself is
    // only ever enlarged; a height the operator chose is kept if it suffices.
    setMinimumHeight(needed);
    if (height() < needed)
        resize(width(), needed);
    qDebug() << "BROADCAST: height for the texts =" << needed << "at a width of" << width();
}

void BroadcastSelector::confirmCloseOutput()
{
    // Cancel is the default, so a stray Enter does not take the output away.
    const QMessageBox::StandardButton answer =
        QMessageBox::question(this, tr("Remove Output"), tr("Are you sure to close the screen output ?"),
                              QMessageBox::Yes | QMessageBox::Cancel, QMessageBox::Cancel);
    qDebug() << "BROADCAST: close output answered" << (answer == QMessageBox::Yes ? "Yes" : "Cancel");
    if (answer != QMessageBox::Yes)
        return;
    // The request goes out before the dialog closes, and the close is a rejection, so a user of
    // the dialog does not take it for Apply.
    emit disconnectOutputRequested();
    reject();
}

void BroadcastSelector::scanFormats()
{
    QList<ContentFormatScan::Item> items;
    // Without a content selector the loop does not run, and the scan still gets an empty list so
    // that all three labels are set.
    for (int board = 0; m_content && board < m_content->boardCount(); ++board) {
        const SoundBoard *soundBoard = m_content->boardAt(board);
        if (!soundBoard)
            continue;
        for (const pad *each : soundBoard->allPads())
            items.append({each->mediaResolution(), each->filePath()});
    }
    const ContentFormatScan::Texts texts = ContentFormatScan::scan(items, m_resolutionLabel->text());
    m_resolutionLabel->setText(texts.resolution);
    m_aspectLabel->setText(texts.aspect);
    m_sourceLabel->setText(texts.source);
}

void BroadcastSelector::clearOutputList()
{
    // Widgets are deleted at once rather than later, so checkedOutputButton() cannot find an old
    // row beside the new ones. Deleting the scroll area takes its rows along; the layout item
    // needs its own delete because takeAt() hands it over.
    while (QLayoutItem *item = m_outputLayout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    delete m_outputGroup;
    m_outputGroup = nullptr;
    // These were deleted with the layout's widgets above, so the pointers are cleared before
    // anything can use them.
    m_scrollArea = nullptr;
    m_customButton = nullptr;
    m_customSetup = nullptr;
}

void BroadcastSelector::listOutputs()
{
    clearOutputList();
    m_outputs.clear();
    // Detected rows sit inside the scroll area and the custom row outside it. Having different
    // parents, they would not exclude each other without this group.
    m_outputGroup = new QButtonGroup(this);
    m_outputGroup->setExclusive(true);
    if (!m_provider) {
        qWarning() << "BROADCAST: output detection is not available";
        m_outputLayout->addWidget(new QLabel(tr("⚠ Output detection is not available"), m_outputContainer));
        addCustomRow();
        m_customButton->setChecked(true);
        return;
    }
    m_outputs = m_provider->outputs();
    qDebug() << "BROADCAST: outputs detected =" << m_outputs.size();
    m_outputLayout->addWidget(new QLabel(tr("Available outputs detected on device"), m_outputContainer));
    m_scrollArea = new QScrollArea(m_outputContainer);
    m_scrollArea->setFrameShape(QFrame::NoFrame);
    m_scrollArea->setWidgetResizable(true);
    m_scrollArea->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_scrollArea->setVerticalScrollBarPolicy(Qt::ScrollBarAsNeeded);
    auto *rowsWidget = new QWidget(m_scrollArea);
    auto *rows = new QVBoxLayout(rowsWidget);
    rows->setContentsMargins(0, 0, 0, 0);
    rows->setSpacing(2);
    addOutputRows(rows);
    rows->addStretch(1);
    // Set after the rows are in place, so the scroll area and the width taken below start from the
    // finished contents.
    m_scrollArea->setWidget(rowsWidget);
    // The rows do not scroll sideways: the list is as wide as its widest row.
    m_scrollArea->setMinimumWidth(rowsWidget->sizeHint().width() + m_scrollArea->verticalScrollBar()->sizeHint().width());
    // The list grows with the outputs up to VisibleOutputRows and scrolls beyond that. The 4 extra
    // pixels leave some room for the gaps between rows.
    m_scrollArea->setFixedHeight(qMin(int(m_outputs.size()), VisibleOutputRows) * OutputRowHeight + 4);
    m_outputLayout->addWidget(m_scrollArea);
    addCustomRow();
    // With no outputs, row 0 has no button, and the custom row is checked instead, so a listing
    // always ends with one choice made.
    if (QAbstractButton *first = m_outputGroup->button(preselectedRow()))
        first->setChecked(true);
    else
        m_customButton->setChecked(true);
}

// A blind Apply must not cover the desk: the first screen the desk is not on,
// else the first row.
int BroadcastSelector::preselectedRow() const
{
    // The desk is taken to be the window holding this dialog's parent. Without a parent there is
    // nothing to avoid, and row 0 is used.
    const QWidget *desk = parentWidget() ? parentWidget()->window() : nullptr;
    const QScreen *deskScreen = desk ? desk->screen() : nullptr;
    if (!deskScreen)
        return 0;
    // With the desk on the screen of row 0 and another screen in row 1, this gives 1. Rows without
    // a screen are passed over, since they cannot be compared.
    for (int i = 0; i < m_outputs.size(); ++i)
        if (m_outputs[i].screen && m_outputs[i].screen != deskScreen) {
            qDebug() << "BROADCAST: preselected output" << i << "beside the desk's screen";
            return i;
        }
    return 0;
}

QString BroadcastSelector::outputText(const OutputInfo &p_output)
{
    // The connector stands in for a missing display name, so a row still names its output. An
    // unknown size shows a dash in place of the dimensions and aspect.
    const QString name = p_output.displayName.isEmpty() ? p_output.connector : p_output.displayName;
    const QString first = p_output.size.isValid()
        ? QStringLiteral("%1 - %2 × %3 | %4")
              .arg(name)
              .arg(p_output.size.width())
              .arg(p_output.size.height())
              .arg(ContentFormatScan::aspectText(p_output.size, true))
        : QStringLiteral("%1 | —").arg(name);
    // Two outputs of the same kind and model differ only by their screen.
    const QString screen = p_output.screenName.isEmpty()
        ? QString()
        : QStringLiteral(" | ")
            + tr("%1 at %2, %3").arg(p_output.screenName).arg(p_output.position.x()).arg(p_output.position.y());
    return first + screen + tr("\nConnected: can be selected as output");
}

void BroadcastSelector::addOutputRows(QVBoxLayout *p_rows)
{
    for (int i = 0; i < m_outputs.size(); ++i) {
        auto *button = new QRadioButton(outputText(m_outputs[i]), p_rows->parentWidget());
        // The same index goes into the property and the group id, and both must match the position
        // in m_outputs: checkedRecord() uses the first, setSelection() and the preselection the
        // second.
        button->setProperty(OutputIndexProperty, i);
        button->setFixedHeight(OutputRowHeight);
        m_outputGroup->addButton(button, i);
        p_rows->addWidget(button);
        // The handler keeps its own copy, so it does not depend on the list, which a refresh
        // replaces.
        const OutputInfo output = m_outputs[i];
        connect(button, &QRadioButton::toggled, this, [output](bool p_on) {
            if (p_on)
                qDebug() << "BROADCAST OUTPUT CHANGED:" << output.displayName << output.screenName << output.size;
        });
    }
}

void BroadcastSelector::addCustomRow()
{
    m_customButton = new QRadioButton(tr("Custom display"), m_outputContainer);
    m_customButton->setProperty(CustomOutputProperty, true);
    // Added without an id, it gets a negative one from Qt, so it never collides with a row number.
    m_outputGroup->addButton(m_customButton);
    m_outputLayout->addWidget(m_customButton);
    m_customSetup = new CustomDisplaySetup(m_outputContainer);
    m_outputLayout->addWidget(m_customSetup);
    // Touching the custom controls selects their row, and the exclusive group then unchecks the
    // detected output.
    connect(m_customSetup, &CustomDisplaySetup::interacted, m_customButton, [this] { m_customButton->setChecked(true); });
}

QRadioButton *BroadcastSelector::checkedOutputButton() const
{
    for (QRadioButton *button : m_outputContainer->findChildren<QRadioButton *>())
        if (button->isChecked())
            return button;
    return nullptr;
}

// The result points into m_outputs and is good only until the next listing. It is null when
// nothing or the custom row is checked, or when the index is missing or out of range.
const OutputInfo *BroadcastSelector::checkedRecord() const
{
    const QRadioButton *button = checkedOutputButton();
    if (!button || button->property(CustomOutputProperty).toBool())
        return nullptr;
    bool ok = false;
    const int index = button->property(OutputIndexProperty).toInt(&ok);
    return ok && index >= 0 && index < m_outputs.size() ? &m_outputs[index] : nullptr;
}

// True just for a detected output that is connected and has a screen; a custom display gives false
// and has to be asked for with isCustomSelected().
bool BroadcastSelector::hasValidSelection() const
{
    const OutputInfo *record = checkedRecord();
    return record && record->connected && record->screen;
}

OutputInfo BroadcastSelector::selectedOutput() const
{
    const OutputInfo *record = checkedRecord();
    if (!record)
        return OutputInfo();
    OutputInfo copy = *record;
    // The screen is asked again because it may have been moved or resized since the listing. The
    // stored record is left alone, so selectedFormat() still gives the listed size.
    if (copy.screen) {
        copy.position = copy.screen->geometry().topLeft();
        copy.size = copy.screen->geometry().size();
    }
    return copy;
}

bool BroadcastSelector::isCustomSelected() const
{
    const QRadioButton *button = checkedOutputButton();
    return button && button->property(CustomOutputProperty).toBool();
}

QString BroadcastSelector::selectedFormat() const
{
    // The custom row has no record, so its size comes from the controls: 1280 and 720 give
    // "1280x720".
    if (isCustomSelected())
        return sizeFormat(QSize(m_customSetup->horizontalSize(), m_customSetup->verticalSize()));
    const OutputInfo *record = checkedRecord();
    return record ? sizeFormat(record->size) : QString();
}

QString BroadcastSelector::selectedAdaptation() const
{
    for (const QRadioButton *button : adaptationButtons())
        if (button->isChecked())
            return button->text();
    return QString();
}

void BroadcastSelector::setSelection(const OutputInfo &p_current, const QString &p_format, const QString &p_adaptation)
{
    qDebug() << "BROADCAST: set selection" << p_current.connector << p_current.displayName << p_current.screenName
             << p_current.position << p_format << p_adaptation;
    // An output that is no longer listed gives -1 and leaves the preselected row checked.
    const int current = indexOfOutput(m_outputs, p_current.connector, p_current.displayName, p_current.screenName,
                                      p_current.position);
    if (QAbstractButton *button = current >= 0 ? m_outputGroup->button(current) : nullptr)
        button->setChecked(true);
    for (QRadioButton *button : adaptationButtons()) {
        // A text that matches no button keeps the present adaptation. Checking a different button
        // emits adaptationChanged(), just as a click would.
        if (button->text() == p_adaptation) {
            button->setChecked(true);
            break;
        }
    }
}

// Searches the current listing by connector and display name alone, so of several equal outputs
// the first is returned.
OutputInfo BroadcastSelector::findOutput(const QString &p_connector, const QString &p_displayName) const
{
    return findOutput(m_outputs, p_connector, p_displayName);
}

OutputInfo BroadcastSelector::findOutput(const QList<OutputInfo> &p_outputs, const QString &p_connector,
                                         const QString &p_displayName, const QString &p_screenName,
                                         std::optional<QPoint> p_position)
{
    // Callers get a copy, or a default OutputInfo when neither text pair matches, so they need not
    // handle an index.
    const int index = indexOfOutput(p_outputs, p_connector, p_displayName, p_screenName, p_position);
    return index >= 0 ? p_outputs[index] : OutputInfo();
}

// Connector and display name must both match; screen name and then position only choose among
// those that do. Take two equal outputs, A at 0,0 and B at 1920,0: asking for C at 1920,0 finds no
// such name and settles on B by position, while C at an unknown position gives A.
int BroadcastSelector::indexOfOutput(const QList<OutputInfo> &p_outputs, const QString &p_connector,
                                     const QString &p_displayName, const QString &p_screenName,
                                     std::optional<QPoint> p_position)
{
    QList<int> sameTexts;
    for (int i = 0; i < p_outputs.size(); ++i)
        if (p_outputs[i].connector == p_connector && p_outputs[i].displayName == p_displayName)
            sameTexts.append(i);
    if (sameTexts.isEmpty())
        return -1;
    // The name is tried over all candidates before any position, so a screen that was moved is
    // still found, even if another now stands in its old place.
    if (!p_screenName.isEmpty())
        for (int i : sameTexts)
            if (p_outputs[i].screenName == p_screenName)
                return i;
    if (p_position)
        for (int i : sameTexts)
            if (p_outputs[i].position == *p_position)
                return i;
    // Logged when the choice was a guess: several candidates remained, or the named screen was not
    // among them. A lone candidate is returned even if its screen name differs.
    if (sameTexts.size() > 1 || !p_screenName.isEmpty())
        qDebug() << "BROADCAST: no output" << p_screenName << "at" << p_position.value_or(QPoint())
                 << "among" << sameTexts.size() << p_connector << p_displayName << "outputs, the first taken";
    return sameTexts.first();
}
