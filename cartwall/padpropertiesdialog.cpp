/*
 * Builds the form, fills it from the given settings and gives the entered values back through
 * settings() and loopChosen(). A change to a point field runs validate(), which leaves its finding
 * in m_problem; the message label, isValid() and accept() all go by that text. The Mark buttons
 * write a timecode into the same fields, so a marked point passes the same checks as a typed one.
 * The preview function is shared by all dialogs and has to be set before a dialog is built for its
 * Mark buttons to be enabled.
 */
#include "cartwall/padpropertiesdialog.h"

#include "playout/cuetimecode.h"

#include <QComboBox>
#include <QDebug>
#include <QDialogButtonBox>
#include <QDoubleSpinBox>
#include <QFormLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// Empty until setPreviewPosition() is called. As a static inside a function it is created on first
// use, whatever the order in which other statics are set up.
PadPropertiesDialog::PreviewPosition &previewPosition()
{
    static PadPropertiesDialog::PreviewPosition position;
    return position;
}

} // namespace

PadPropertiesDialog::PadPropertiesDialog(const PadCueSettings &p_settings, bool p_loop, qint64 p_fileDurationMs,
                                         double p_frameRate, QWidget *p_parent)
    : QDialog(p_parent)
    , m_initial(p_settings)
    , m_fileDurationMs(p_fileDurationMs)
    , m_frameRate(p_frameRate > 0.0 ? p_frameRate : CueTimecode::DefaultFrameRate)
{
    setWindowTitle(tr("Pad properties"));
    setObjectName(QStringLiteral("PadPropertiesDialog"));
    // The widgets must exist before the values go in, because setting the points already runs
    // validate().
    buildForm();
    m_title->setText(p_settings.title);
    m_in->setText(CueTimecode::format(p_settings.inMs, m_frameRate));
    // An out point of 0 means none; the field stays blank and shows its "End of file" placeholder.
    m_out->setText(p_settings.outMs > 0 ? CueTimecode::format(p_settings.outMs, m_frameRate) : QString());
    m_fadeIn->setValue(p_settings.fadeInMs);
    m_fadeOut->setValue(p_settings.fadeOutMs);
    m_gain->setValue(p_settings.gainDb());
    // The loop switch wins over the stored end action, which then does not show in the box.
    m_end->setCurrentIndex(p_loop ? Loop : p_settings.endAction == PadCueSettings::EndAction::Black ? GoToBlack
                                                                                                     : HoldLastFrame);
    // Setting a text that is already there sends no textChanged, so this call makes sure that the
    // problem and the duration match the fields from the start.
    validate();
}

void PadPropertiesDialog::buildForm()
{
    auto *form = new QFormLayout;
    m_title = new QLineEdit(this);
    m_title->setObjectName(QStringLiteral("title"));
    m_title->setPlaceholderText(tr("File name"));
    m_in = new QLineEdit(this);
    m_in->setObjectName(QStringLiteral("inPoint"));
    m_out = new QLineEdit(this);
    m_out->setObjectName(QStringLiteral("outPoint"));
    m_out->setPlaceholderText(tr("End of file"));
    // validate() also writes to m_duration and m_message, which are created further down, so
    // neither field may get a text before this method is done.
    for (QLineEdit *edit : {m_in, m_out})
        connect(edit, &QLineEdit::textChanged, this, &PadPropertiesDialog::validate);
    m_fadeIn = new QSpinBox(this);
    m_fadeIn->setObjectName(QStringLiteral("fadeIn"));
    m_fadeOut = new QSpinBox(this);
    m_fadeOut->setObjectName(QStringLiteral("fadeOut"));
    for (QSpinBox *fade : {m_fadeIn, m_fadeOut}) {
        fade->setRange(0, PadCueSettings::MaxFadeMs);
        fade->setSingleStep(40);
        fade->setSuffix(tr(" ms"));
    }
    m_gain = new QDoubleSpinBox(this);
    m_gain->setObjectName(QStringLiteral("gain"));
    // The limits are whole tenths of a dB and the box works in dB. Dividing by 10.0 keeps the
    // tenth, which an integer division would drop.
    m_gain->setRange(PadCueSettings::MinGainTenthsDb / 10.0, PadCueSettings::MaxGainTenthsDb / 10.0);
    m_gain->setDecimals(1);
    m_gain->setSingleStep(0.5);
    m_gain->setSuffix(tr(" dB"));
    m_end = new QComboBox(this);
    m_end->setObjectName(QStringLiteral("endAction"));
    // The order must match EndChoice, since the current index is set from and compared with its
    // values.
    m_end->addItems({tr("Hold last frame"), tr("Go to black"), tr("Loop")});
    m_duration = new QLabel(this);
    m_duration->setObjectName(QStringLiteral("duration"));
    form->addRow(tr("Title"), m_title);
    form->addRow(tr("In point"), pointRow(m_in, "markIn", tr("Mark In"), true));
    form->addRow(tr("Out point"), pointRow(m_out, "markOut", tr("Mark Out"), false));
    form->addRow(tr("Duration"), m_duration);
    form->addRow(tr("Fade in"), m_fadeIn);
    form->addRow(tr("Fade out"), m_fadeOut);
    form->addRow(tr("Gain"), m_gain);
    form->addRow(tr("At the end"), m_end);
    m_message = new QLabel(this);
    m_message->setObjectName(QStringLiteral("problem"));
    m_message->setStyleSheet(QStringLiteral("QLabel {color: #ff6060;}"));
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    connect(buttons, &QDialogButtonBox::accepted, this, &PadPropertiesDialog::accept);
    connect(buttons, &QDialogButtonBox::rejected, this, &PadPropertiesDialog::reject);
    auto *layout = new QVBoxLayout(this);
    layout->addLayout(form);
    layout->addWidget(m_message);
    layout->addWidget(buttons);
}

// The point's field with its button that takes the preview's picture.
QWidget *PadPropertiesDialog::pointRow(QLineEdit *p_edit, const char *p_buttonName, const QString &p_text, bool p_in)
{
    auto *row = new QWidget(this);
    auto *layout = new QHBoxLayout(row);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(p_edit, 1);
    auto *mark = new QPushButton(p_text, row);
    mark->setObjectName(QLatin1String(p_buttonName));
    // Push buttons in a dialog are auto-default unless told otherwise, and Enter in a text field
    // could then press a Mark button instead of OK.
    mark->setAutoDefault(false);
    // Decided once, when the row is built. The click checks the function again, as it can be
    // replaced or emptied while the dialog is open.
    mark->setEnabled(bool(previewPosition()));
    mark->setToolTip(tr("Takes the picture the preview shows"));
    connect(mark, &QPushButton::clicked, this, [this, p_in] { markFromPreview(p_in); });
    layout->addWidget(mark);
    return row;
}

void PadPropertiesDialog::setPreviewPosition(PreviewPosition p_position)
{
    previewPosition() = std::move(p_position);
}

void PadPropertiesDialog::setMarkedFile(const QString &p_path)
{
    m_markedFile = p_path;
}

void PadPropertiesDialog::markFromPreview(bool p_in)
{
    // The function is tested before it is called, because calling an empty std::function throws. A
    // missing function, no marked file and a preview showing something else all end up as a
    // negative value and leave the fields alone.
    const qint64 at = previewPosition() && !m_markedFile.isEmpty() ? previewPosition()(m_markedFile) : -1;
    if (at < 0) {
        qDebug() << "PAD PROPERTIES: mark refused, the preview does not show" << m_markedFile;
        m_message->setText(tr("Preview this pad to mark its points."));
        return;
    }
    qDebug() << "PAD PROPERTIES:" << (p_in ? "in" : "out") << "point marked at" << at << "ms";
    if (p_in)
        markIn(at);
    else
        markOut(at);
}

void PadPropertiesDialog::validate()
{
    const qint64 in = CueTimecode::parseMs(m_in->text(), m_frameRate);
    const qint64 out = CueTimecode::parseMs(m_out->text(), m_frameRate);
    // The first problem found is the one shown. With a file of 10000 ms, an in point of 10000 is
    // refused. In 5000 with out 5000 is refused too, but out 0 passes because it means no out
    // point. Out 12000 also passes; settings() later turns it into 0.
    if (in < 0)
        m_problem = tr("The in point is not a timecode (HH:MM:SS:FF).");
    else if (out < 0)
        m_problem = tr("The out point is not a timecode (HH:MM:SS:FF).");
    else if (m_fileDurationMs > 0 && in >= m_fileDurationMs)
        m_problem = tr("The in point lies beyond the end of the file.");
    else if (out > 0 && out <= in)
        m_problem = tr("The out point must come after the in point.");
    else
        m_problem.clear();
    m_message->setText(m_problem);
    // While there is a problem, the label keeps the last duration that could be worked out.
    if (m_problem.isEmpty()) {
        PadCueSettings points;
        points.inMs = in;
        points.outMs = out;
        const qint64 played = points.playedDurationMs(m_fileDurationMs);
        m_duration->setText(played > 0 ? CueTimecode::format(played, m_frameRate) : tr("unknown"));
    }
}

PadCueSettings PadPropertiesDialog::settings() const
{
    PadCueSettings result = m_initial;
    result.title = m_title->text().trimmed();
    // An unreadable timecode parses to a negative value and becomes 0 here, so callers have to
    // check isValid() first to tell it from a real 0.
    result.inMs = qMax<qint64>(0, CueTimecode::parseMs(m_in->text(), m_frameRate));
    result.outMs = qMax<qint64>(0, CueTimecode::parseMs(m_out->text(), m_frameRate));
    // An out point at or beyond the end is no out point.
    if (m_fileDurationMs > 0 && result.outMs >= m_fileDurationMs)
        result.outMs = 0;
    result.fadeInMs = m_fadeIn->value();
    result.fadeOutMs = m_fadeOut->value();
    // Back to whole tenths: -3.5 dB becomes -35. Rounding matters because a product just short of
    // the whole number would be cut by the cast alone.
    result.gainTenthsDb = int(qRound(m_gain->value() * 10.0));
    // With Loop chosen, the end action from m_initial stays. A pad set to black and then switched
    // to Loop still returns Black here, and loopChosen() reports the loop, so the earlier choice
    // is there when the loop goes off.
    if (m_end->currentIndex() != Loop)
        result.endAction = m_end->currentIndex() == GoToBlack ? PadCueSettings::EndAction::Black
                                                              : PadCueSettings::EndAction::Hold;
    return result.bounded();
}

bool PadPropertiesDialog::loopChosen() const
{
    return m_end->currentIndex() == Loop;
}

// Setting the text is enough, as textChanged runs validate(). The point is kept only as text, so
// settings() reads it back with the precision of a timecode.
void PadPropertiesDialog::markIn(qint64 p_ms)
{
    m_in->setText(CueTimecode::format(p_ms, m_frameRate));
}

void PadPropertiesDialog::markOut(qint64 p_ms)
{
    m_out->setText(CueTimecode::format(p_ms, m_frameRate));
}

// Checks the fields afresh and closes the dialog only when they hold; otherwise it stays open with
// the message showing.
void PadPropertiesDialog::accept()
{
    validate();
    if (!isValid()) {
        qDebug() << "PAD PROPERTIES: refused:" << m_problem;
        return;
    }
    QDialog::accept();
}
