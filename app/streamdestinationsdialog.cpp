/*
 * Edits a private copy of the destination list, with a list on the left and one shared form on the
 * right. showDestination() copies the selected entry into the form, and takeForm() copies the form
 * back on every change, so there is no separate apply step. m_shown is the index both work on, and
 * m_showing keeps the first from setting off the second. After each step refreshVerdict() checks
 * the whole list and enables or disables OK. Edits land in the copy even if the dialog is then
 * cancelled, so a caller must look at the dialog's result before using destinations().
 */
#include "app/streamdestinationsdialog.h"

#include <QComboBox>
#include <QDebug>
#include <QDialogButtonBox>
#include <QFileDialog>
#include <QFormLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QStackedWidget>
#include <QStandardPaths>
#include <QVBoxLayout>

namespace {
// QSpinBox clamps what it is given to this range. A stored bitrate of 50 would show as 200 in a
// box that starts at 200, and the next edit of the form would store 200.
QSpinBox *spinBox(int p_minimum, int p_maximum, const QString &p_name, QWidget *p_parent)
{
    auto *box = new QSpinBox(p_parent);
    box->setRange(p_minimum, p_maximum);
    box->setObjectName(p_name);
    return box;
}

// A secret field shows placeholder characters on screen; text() still returns what was typed.
QLineEdit *lineEdit(const QString &p_name, QWidget *p_parent, bool p_secret = false)
{
    auto *edit = new QLineEdit(p_parent);
    edit->setObjectName(p_name);
    if (p_secret)
        edit->setEchoMode(QLineEdit::Password);
    return edit;
}
} // namespace

StreamDestinationsDialog::StreamDestinationsDialog(const QList<StreamDestination> &p_destinations, QWidget *p_parent)
    : QDialog(p_parent), m_destinations(p_destinations)
{
    setWindowTitle(tr("Streaming and Recording"));
    // The form comes first because the lines below use m_list and rely on its signal being
    // connected.
    buildForm();
    for (const StreamDestination &each : m_destinations)
        m_list->addItem(each.name);
    if (!m_destinations.isEmpty())
        m_list->setCurrentRow(0);
    // With entries present, selecting row 0 has already filled the form through the signal. With
    // an empty list no signal comes, and this call, with row -1, disables the form and sets the
    // verdict.
    showDestination(m_list->currentRow());
}

void StreamDestinationsDialog::buildForm()
{
    auto *layout = new QVBoxLayout(this);
    auto *columns = new QHBoxLayout;
    layout->addLayout(columns);
    auto *left = new QVBoxLayout;
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("destinationList"));
    left->addWidget(m_list);
    auto *add = new QPushButton(tr("Add"), this);
    add->setObjectName(QStringLiteral("addDestination"));
    auto *remove = new QPushButton(tr("Remove"), this);
    remove->setObjectName(QStringLiteral("removeDestination"));
    auto *listButtons = new QHBoxLayout;
    listButtons->addWidget(add);
    listButtons->addWidget(remove);
    left->addLayout(listButtons);
    columns->addLayout(left, 1);

    auto *right = new QVBoxLayout;
    auto *common = new QFormLayout;
    m_name = lineEdit(QStringLiteral("destinationName"), this);
    m_kind = new QComboBox(this);
    m_kind->setObjectName(QStringLiteral("destinationKind"));
    // The index is cast to and from StreamDestination::Kind, so these entries must stay in the
    // order of that enumeration. The pages added below must follow the same order, as the same
    // index selects them.
    m_kind->addItems({tr("SRT"), tr("RTMP / RTMPS"), tr("UDP MPEG-TS"), tr("Recording to a file")});
    m_bitrate = spinBox(200, 100000, QStringLiteral("videoBitrate"), this);
    m_bitrate->setSuffix(tr(" kb/s"));
    common->addRow(tr("Name:"), m_name);
    common->addRow(tr("Kind:"), m_kind);
    common->addRow(tr("H.264 bitrate:"), m_bitrate);
    right->addLayout(common);
    m_pages = new QStackedWidget(this);
    m_pages->addWidget(buildSrtPage());
    m_pages->addWidget(buildRtmpPage());
    m_pages->addWidget(buildUdpPage());
    m_pages->addWidget(buildFilePage());
    right->addWidget(m_pages);
    columns->addLayout(right, 2);

    m_verdict = new QLabel(this);
    m_verdict->setObjectName(QStringLiteral("verdict"));
    m_verdict->setWordWrap(true);
    layout->addWidget(m_verdict);
    m_buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(m_buttons);

    connect(m_buttons, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    connect(add, &QPushButton::clicked, this, &StreamDestinationsDialog::addDestination);
    connect(remove, &QPushButton::clicked, this, &StreamDestinationsDialog::removeDestination);
    connect(m_list, &QListWidget::currentRowChanged, this, &StreamDestinationsDialog::showDestination);
    // Choosing another kind switches the page directly; storing the kind is left to takeForm(),
    // connected further down.
    connect(m_kind, qOverload<int>(&QComboBox::currentIndexChanged), m_pages, &QStackedWidget::setCurrentIndex);
    // These loops run last, when every page has been built, so that each field is found and a new
    // one needs no connection of its own. The search also finds the line edits inside the spin
    // boxes, so takeForm() can run more than once for one change. Values set while building, such
    // as the combo box entries, come before the connections and do not trigger it.
    for (QLineEdit *edit : findChildren<QLineEdit *>())
        connect(edit, &QLineEdit::textChanged, this, &StreamDestinationsDialog::takeForm);
    for (QSpinBox *box : findChildren<QSpinBox *>())
        connect(box, qOverload<int>(&QSpinBox::valueChanged), this, &StreamDestinationsDialog::takeForm);
    for (QComboBox *box : findChildren<QComboBox *>())
        connect(box, qOverload<int>(&QComboBox::currentIndexChanged), this, &StreamDestinationsDialog::takeForm);
}

QWidget *StreamDestinationsDialog::buildSrtPage()
{
    auto *page = new QWidget(this);
    auto *form = new QFormLayout(page);
    m_srtMode = new QComboBox(page);
    m_srtMode->setObjectName(QStringLiteral("srtMode"));
    // The order must match StreamDestination::SrtMode, as the index is cast to it and back.
    m_srtMode->addItems({tr("Caller"), tr("Listener")});
    m_srtHost = lineEdit(QStringLiteral("srtHost"), page);
    m_srtPort = spinBox(1, 65535, QStringLiteral("srtPort"), page);
    m_srtLatency = spinBox(20, 8000, QStringLiteral("srtLatency"), page);
    m_srtLatency->setSuffix(tr(" ms"));
    m_srtPassphrase = lineEdit(QStringLiteral("srtPassphrase"), page, true);
    // This is a hint to the operator; the field itself does not limit the length. What is wrong
    // with an entry is reported through problem() in refreshVerdict().
    m_srtPassphrase->setPlaceholderText(tr("none (10 to 79 characters to encrypt)"));
    form->addRow(tr("Mode:"), m_srtMode);
    form->addRow(tr("Address:"), m_srtHost);
    form->addRow(tr("Port:"), m_srtPort);
    form->addRow(tr("Latency:"), m_srtLatency);
    form->addRow(tr("Passphrase:"), m_srtPassphrase);
    return page;
}

QWidget *StreamDestinationsDialog::buildRtmpPage()
{
    auto *page = new QWidget(this);
    auto *form = new QFormLayout(page);
    m_rtmpUrl = lineEdit(QStringLiteral("rtmpUrl"), page);
    m_rtmpUrl->setPlaceholderText(QStringLiteral("rtmps://server/app"));
    m_rtmpKey = lineEdit(QStringLiteral("rtmpKey"), page, true);
    form->addRow(tr("Server URL:"), m_rtmpUrl);
    form->addRow(tr("Stream key:"), m_rtmpKey);
    return page;
}

QWidget *StreamDestinationsDialog::buildUdpPage()
{
    auto *page = new QWidget(this);
    auto *form = new QFormLayout(page);
    // This field and the SRT address show the same stored host, and the two port boxes the same
    // stored port. takeForm() picks one pair by kind.
    m_udpHost = lineEdit(QStringLiteral("udpHost"), page);
    m_udpPort = spinBox(1, 65535, QStringLiteral("udpPort"), page);
    form->addRow(tr("Address:"), m_udpHost);
    form->addRow(tr("Port:"), m_udpPort);
    return page;
}

QWidget *StreamDestinationsDialog::buildFilePage()
{
    auto *page = new QWidget(this);
    auto *form = new QFormLayout(page);
    m_folder = lineEdit(QStringLiteral("recordingFolder"), page);
    auto *browse = new QPushButton(tr("Browse..."), page);
    auto *folderRow = new QHBoxLayout;
    folderRow->addWidget(m_folder);
    folderRow->addWidget(browse);
    m_pattern = lineEdit(QStringLiteral("namePattern"), page);
    m_pattern->setToolTip(tr("%date% and %time% are replaced by the start of the recording."));
    m_container = new QComboBox(page);
    m_container->setObjectName(QStringLiteral("container"));
    // The order must match StreamDestination::Container, as the index is cast to it and back.
    m_container->addItems({tr("H.264 / AAC in MP4"), tr("H.264 / AAC in MOV"), tr("ProRes 422 / PCM in MOV")});
    form->addRow(tr("Folder:"), folderRow);
    form->addRow(tr("File name:"), m_pattern);
    form->addRow(tr("Format:"), m_container);
    connect(browse, &QPushButton::clicked, this, &StreamDestinationsDialog::chooseFolder);
    return page;
}

void StreamDestinationsDialog::addDestination()
{
    StreamDestination added;
    added.id = StreamDestination::newId();
    // Numbered by the length of the list: with two entries present the new one is "Destination 3".
    // The name is a label the operator can change; the id is made separately.
    added.name = tr("Destination %1").arg(m_destinations.size() + 1);
    added.folder = QStandardPaths::writableLocation(QStandardPaths::MoviesLocation);
    // The entry must be in m_destinations before its row is selected, because selecting the row
    // calls showDestination(), which reads the entry at that index. List rows and m_destinations
    // share their indexes, so both are appended to.
    m_destinations.append(added);
    m_list->addItem(added.name);
    m_list->setCurrentRow(int(m_destinations.size()) - 1);
    qDebug() << "STREAM: dialog added a destination";
}

void StreamDestinationsDialog::removeDestination()
{
    // currentRow() is -1 when nothing is selected, and then there is nothing to remove.
    const int row = m_list->currentRow();
    if (row < 0)
        return;
    m_shown = -1;
    m_destinations.removeAt(row);
    delete m_list->takeItem(row);
    // Entries behind the removed one have moved up by one index, so the form is loaded again from
    // the row that is current now. For an emptied list that is -1, which disables the form.
    showDestination(m_list->currentRow());
}

// A negative row means no selection: the fields are disabled but keep their last contents, and
// takeForm() ignores changes because m_shown is negative too.
void StreamDestinationsDialog::showDestination(int p_row)
{
    m_shown = p_row;
    m_name->setEnabled(p_row >= 0);
    m_kind->setEnabled(p_row >= 0);
    m_pages->setEnabled(p_row >= 0);
    m_bitrate->setEnabled(p_row >= 0);
    if (p_row >= 0) {
        const StreamDestination &d = m_destinations.at(p_row);
        // Each setter below can emit a change signal that leads to takeForm(). Without this flag
        // the first one, the name, would copy the rest of the form, still holding the previous
        // destination's values, over the entry being loaded.
        m_showing = true;
        m_name->setText(d.name);
        m_kind->setCurrentIndex(int(d.kind));
        // Set directly as well, so the page is right even when the kind's index stays the same and
        // its signal does not fire.
        m_pages->setCurrentIndex(int(d.kind));
        m_bitrate->setValue(d.videoBitrateKbps);
        m_srtMode->setCurrentIndex(int(d.srtMode));
        m_srtHost->setText(d.host);
        m_srtPort->setValue(d.port);
        m_srtLatency->setValue(d.latencyMs);
        m_srtPassphrase->setText(d.passphrase);
        m_rtmpUrl->setText(d.url);
        m_rtmpKey->setText(d.streamKey);
        m_udpHost->setText(d.host);
        m_udpPort->setValue(d.port);
        m_folder->setText(d.folder);
        m_pattern->setText(d.namePattern);
        m_container->setCurrentIndex(int(d.container));
        m_showing = false;
    }
    refreshVerdict();
}

// The form's fields into the destination shown.
void StreamDestinationsDialog::takeForm()
{
    // Nothing is stored while showDestination() fills the form or when no valid entry is shown.
    if (m_showing || m_shown < 0 || m_shown >= m_destinations.size())
        return;
    StreamDestination &d = m_destinations[m_shown];
    d.name = m_name->text();
    d.kind = StreamDestination::Kind(m_kind->currentIndex());
    d.videoBitrateKbps = m_bitrate->value();
    d.srtMode = StreamDestination::SrtMode(m_srtMode->currentIndex());
    d.latencyMs = m_srtLatency->value();
    d.passphrase = m_srtPassphrase->text();
    d.url = m_rtmpUrl->text();
    d.streamKey = m_rtmpKey->text();
    // SRT and UDP share the address and port: the page on show gives them.
    const bool udp = d.kind == StreamDestination::Udp;
    d.host = udp ? m_udpHost->text() : m_srtHost->text();
    d.port = udp ? m_udpPort->value() : m_srtPort->value();
    d.folder = m_folder->text();
    d.namePattern = m_pattern->text();
    d.container = StreamDestination::Container(m_container->currentIndex());
    // Keeps the label in the list in step with the name as it is typed.
    if (QListWidgetItem *item = m_list->item(m_shown))
        item->setText(d.name);
    refreshVerdict();
}

// Stops at the first entry with a problem, so one message is shown at a time; when it is solved
// the next one appears. The whole list is checked, not just the selected entry, and the name in
// front tells the operator which one to select. An empty list has no problem, so OK is enabled and
// removing every destination can be accepted.
void StreamDestinationsDialog::refreshVerdict()
{
    QString problem;
    for (const StreamDestination &each : m_destinations) {
        const QString found = each.problem();
        if (!found.isEmpty()) {
            problem = tr("%1: %2").arg(each.name, found);
            break;
        }
    }
    m_verdict->setText(problem);
    m_buttons->button(QDialogButtonBox::Ok)->setEnabled(problem.isEmpty());
}

void StreamDestinationsDialog::chooseFolder()
{
    const QString folder = QFileDialog::getExistingDirectory(this, tr("Recording folder"), m_folder->text());
    // An empty result means the operator cancelled, and the old folder stays. Otherwise setting
    // the text triggers takeForm(), which stores the folder in the entry.
    if (!folder.isEmpty())
        m_folder->setText(folder);
}
