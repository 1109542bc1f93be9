/*
 * Edits the MIDI settings and mapping in widgets and hands them to MidiControl on OK. The
 * constructor fills the widgets from the control's state; settings() and mapping() read them back,
 * and apply() saves and applies the result. Learning does not wait for OK: it runs through the
 * control's own MidiLearn, and a learned key is bound both there and in the dialog's copy. The
 * control must outlive the dialog, which keeps a plain pointer to it.
 */
#include "remote/midicontroldialog.h"

#include "remote/midicontrol.h"
#include "remote/midilearn.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDebug>
#include <QDialogButtonBox>
#include <QFormLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QJsonDocument>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSpinBox>
#include <QVBoxLayout>

namespace {

// QSpinBox keeps its value within the range, so mapping() cannot return a grid number outside it.
QSpinBox *numberBox(QWidget *p_parent, const char *p_name, int p_low, int p_high)
{
    auto *box = new QSpinBox(p_parent);
    box->setObjectName(QLatin1String(p_name));
    box->setRange(p_low, p_high);
    return box;
}

} // namespace

MidiControlDialog::MidiControlDialog(MidiControl *p_control, QWidget *p_parent)
    : QDialog(p_parent)
    , m_control(p_control)
    , m_mapping(p_control->mapping())
{
    setWindowTitle(tr("MIDI Control"));
    // The dialog deletes itself when closed, so it must be created with new.
    setAttribute(Qt::WA_DeleteOnClose);
    // The build functions append to layout(), so it must exist before them; the button row is
    // added after them to end up at the bottom.
    auto *layout = new QVBoxLayout(this);
    buildPorts();
    buildGrid();
    buildBindings();
    auto *buttons = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, this);
    layout->addWidget(buttons);
    connect(buttons, &QDialogButtonBox::accepted, this, [this] {
        apply();
        accept();
    });
    connect(buttons, &QDialogButtonBox::rejected, this, &QDialog::reject);
    // finished comes for OK, Cancel and closing the window alike, so learning is cancelled on each
    // way out.
    connect(this, &QDialog::finished, m_control->learn(), &MidiLearn::cancel);
    showMapping(m_mapping);
}

void MidiControlDialog::buildPorts()
{
    auto *box = new QGroupBox(tr("Controller"), this);
    auto *form = new QFormLayout(box);
    m_api = new QComboBox(box);
    m_api->setObjectName(QStringLiteral("midiApi"));
    m_api->addItem(tr("ALSA"), MidiPorts::apiWord(MidiPorts::Api::Alsa));
    m_api->addItem(tr("JACK"), MidiPorts::apiWord(MidiPorts::Api::Jack));
    m_input = new QComboBox(box);
    m_input->setObjectName(QStringLiteral("midiInput"));
    m_output = new QComboBox(box);
    m_output->setObjectName(QStringLiteral("midiOutput"));
    m_profile = new QComboBox(box);
    m_profile->setObjectName(QStringLiteral("midiProfile"));
    for (const QString &word : MidiFeedback::profileWords())
        m_profile->addItem(MidiFeedback::profileName(MidiFeedback::profileFromWord(word)), word);
    form->addRow(tr("System"), m_api);
    form->addRow(tr("Keys from"), m_input);
    form->addRow(tr("Lights to"), m_output);
    form->addRow(tr("Lights"), m_profile);
    layout()->addWidget(box);

    const MidiSettings current = m_control->settings();
    m_api->setCurrentIndex(m_api->findData(MidiPorts::apiWord(current.api)));
    m_profile->setCurrentIndex(m_profile->findData(MidiFeedback::profileWord(current.profile)));
    // Called directly, because the selection above was made before the signal is connected and has
    // not filled the port lists.
    listPorts();
    connect(m_api, &QComboBox::currentIndexChanged, this, &MidiControlDialog::listPorts);
}

// The ports there now, and the chosen ones even while unplugged.
void MidiControlDialog::listPorts()
{
    const MidiPorts::Api api = MidiPorts::apiFromWord(m_api->currentData().toString());
    const MidiSettings current = m_control->settings();
    const auto fill = [](QComboBox *p_box, QStringList p_names, const QString &p_chosen) {
        // Keeps OK from dropping an absent port: with "X" saved and only "Y" present, the box
        // holds (none), X, Y and selects index 1.
        if (!p_chosen.isEmpty() && !p_names.contains(p_chosen))
            p_names.prepend(p_chosen);
        p_box->clear();
        p_box->addItem(tr("(none)"), QString());
        for (const QString &name : p_names)
            p_box->addItem(name, name);
        // findData() gives -1 for a missing entry; qMax() turns that into 0, the (none) entry.
        p_box->setCurrentIndex(qMax(0, p_box->findData(p_chosen)));
    };
    // The saved names belong to the saved API; under the other one both boxes start at (none).
    fill(m_input, MidiPorts::inputNames(api), current.api == api ? current.input : QString());
    fill(m_output, MidiPorts::outputNames(api), current.api == api ? current.output : QString());
}

void MidiControlDialog::buildGrid()
{
    auto *box = new QGroupBox(tr("Grid"), this);
    auto *form = new QFormLayout(box);
    m_gridEnabled = new QCheckBox(tr("Map a block of notes onto the pads of the board shown"), box);
    m_gridEnabled->setObjectName(QStringLiteral("midiGridEnabled"));
    m_gridChannel = numberBox(box, "midiGridChannel", 1, 16);
    m_gridFirstNote = numberBox(box, "midiGridFirstNote", 0, 127);
    m_gridRows = numberBox(box, "midiGridRows", 1, 16);
    m_gridColumns = numberBox(box, "midiGridColumns", 1, 16);
    m_gridRowStep = numberBox(box, "midiGridRowStep", 1, 127);
    m_gridBottomUp = new QCheckBox(tr("The first note is the bottom-left key"), box);
    form->addRow(m_gridEnabled);
    form->addRow(tr("Channel"), m_gridChannel);
    form->addRow(tr("First note"), m_gridFirstNote);
    form->addRow(tr("Rows"), m_gridRows);
    form->addRow(tr("Columns"), m_gridColumns);
    form->addRow(tr("Notes per row"), m_gridRowStep);
    form->addRow(m_gridBottomUp);
    layout()->addWidget(box);
}

void MidiControlDialog::buildBindings()
{
    auto *box = new QGroupBox(tr("Single keys"), this);
    auto *column = new QVBoxLayout(box);
    m_bindings = new QListWidget(box);
    m_bindings->setObjectName(QStringLiteral("midiBindings"));
    auto *row = new QHBoxLayout;
    auto *learn = new QPushButton(tr("Learn"), box);
    learn->setObjectName(QStringLiteral("midiLearn"));
    learn->setToolTip(tr("Then click a pad, a board tab or the emergency button, then press the controller's key."));
    auto *remove = new QPushButton(tr("Remove"), box);
    remove->setObjectName(QStringLiteral("midiRemoveBinding"));
    m_learnState = new QLabel(box);
    m_learnState->setObjectName(QStringLiteral("midiLearnState"));
    auto *commands = new QComboBox(box);
    commands->setObjectName(QStringLiteral("midiLearnCommand"));
    // Carries no item data, so its command reads as an empty object and the Learn handler waits
    // for a click on the desk.
    commands->addItem(tr("(a click on the desk)"));
    commands->addItem(tr("Stop the program"), QJsonObject{{"command", "stop"}});
    commands->addItem(tr("Emergency"), QJsonObject{{"command", "emergency"}});
    commands->addItem(tr("Colour bars"), QJsonObject{{"command", "colorbars"}});
    for (int number = 1; number <= 4; ++number)
        commands->addItem(tr("Playlist %1 of the board shown").arg(number),
                          QJsonObject{{"command", "playlist"}, {"number", number}});
    row->addWidget(learn);
    row->addWidget(commands);
    row->addWidget(remove);
    row->addWidget(m_learnState, 1);
    column->addWidget(m_bindings);
    column->addLayout(row);
    layout()->addWidget(box);

    MidiLearn *learning = m_control->learn();
    connect(learn, &QPushButton::clicked, this, [this, learning, commands] {
        QJsonObject command = commands->currentData().toJsonObject();
        // The board is fixed when Learn is clicked: with the board at index 2 shown, Playlist 3 is
        // learned with number 3 and board 2.
        if (command.value("command") == QLatin1String("playlist"))
            command.insert("board", m_control->currentBoardIndex());
        // A ready command is itself the target, so the click on the desk is left out.
        if (!command.isEmpty()) {
            learning->armFor(command);
            return;
        }
        learning->arm();
        m_learnState->setText(tr("Click a pad, a board tab or the emergency button."));
    });
    connect(learning, &MidiLearn::targetChosen, this, [this] { m_learnState->setText(tr("Press the controller's key.")); });
    connect(learning, &MidiLearn::learned, this, [this](const MidiMessage &p_message, const QJsonObject &p_command) {
        // MidiControl binds the same key in its own mapping; binding it here too keeps it when OK
        // replaces that mapping with the dialog's.
        m_mapping.bind({p_message.kind, p_message.channel, p_message.number, p_command});
        showMapping(m_mapping);
        m_learnState->setText(tr("Learned %1.").arg(p_message.describe()));
    });
    connect(remove, &QPushButton::clicked, this, [this] {
        const int index = m_bindings->currentRow();
        // Row and binding index agree because showMapping() fills the list in order; with nothing
        // selected the row is -1. The removal reaches the control only on OK.
        if (index >= 0 && index < m_mapping.bindings.size()) {
            m_mapping.bindings.removeAt(index);
            showMapping(m_mapping);
        }
    });
}

QString MidiControlDialog::describe(const MidiMapping::Binding &p_binding)
{
    MidiMessage control;
    control.kind = p_binding.kind;
    control.channel = p_binding.channel;
    control.number = p_binding.number;
    return tr("%1 runs %2").arg(control.describe(),
                                QString::fromUtf8(QJsonDocument(p_binding.command).toJson(QJsonDocument::Compact)));
}

void MidiControlDialog::showMapping(const MidiMapping &p_mapping)
{
    m_gridEnabled->setChecked(p_mapping.grid.enabled);
    // The mapping counts channels from 0 and the box from 1: channel 9 shows as 10, and mapping()
    // takes the 1 off again.
    m_gridChannel->setValue(p_mapping.grid.channel + 1);
    m_gridFirstNote->setValue(p_mapping.grid.firstNote);
    m_gridRows->setValue(p_mapping.grid.rows);
    m_gridColumns->setValue(p_mapping.grid.columns);
    m_gridRowStep->setValue(p_mapping.grid.rowStep);
    m_gridBottomUp->setChecked(p_mapping.grid.bottomUp);
    m_bindings->clear();
    for (const MidiMapping::Binding &binding : p_mapping.bindings)
        m_bindings->addItem(describe(binding));
}

// Reads item data instead of labels, so translated texts have no influence on what is saved.
MidiSettings MidiControlDialog::settings() const
{
    MidiSettings edited;
    edited.api = MidiPorts::apiFromWord(m_api->currentData().toString());
    edited.input = m_input->currentData().toString();
    edited.output = m_output->currentData().toString();
    edited.profile = MidiFeedback::profileFromWord(m_profile->currentData().toString());
    return edited;
}

MidiMapping MidiControlDialog::mapping() const
{
    // The bindings live only in the dialog's copy, not in editable widgets, so the result starts
    // from it and takes just the grid from the widgets.
    MidiMapping edited = m_mapping;
    edited.grid.enabled = m_gridEnabled->isChecked();
    edited.grid.channel = m_gridChannel->value() - 1;
    edited.grid.firstNote = m_gridFirstNote->value();
    edited.grid.rows = m_gridRows->value();
    edited.grid.columns = m_gridColumns->value();
    edited.grid.rowStep = m_gridRowStep->value();
    edited.grid.bottomUp = m_gridBottomUp->isChecked();
    return edited;
}

// The order matters: MidiControl::apply() loads the mapping stored under the chosen input and
// would replace the dialog's one if it ran second. With setMapping() last, the edited mapping wins
// and is stored under the new input's name.
void MidiControlDialog::apply()
{
    const MidiSettings edited = settings();
    edited.save();
    // Equal settings skip this call, which would open the ports again.
    if (!(edited == m_control->settings()))
        m_control->apply(edited);
    m_control->setMapping(mapping());
    qDebug() << "MIDI DIALOG: applied";
}
