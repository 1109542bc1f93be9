/*
 * Builds the widget tree of the playlist designer dialog in code and leaves the widgets needed
 * later in the form's public pointers. setupUi() lays out the instruction text, the panels, the
 * add button and the OK/Cancel row from top to bottom, calling setupPanel() once per panel. Each
 * widget gets a Qt parent, so the dialog's object tree owns it and the form only points to it. No
 * signal is connected and no panel is hidden here; both are left to the code that uses the form.
 */
#include "playlist/playlistdesignerform.h"

#include "playlist/playlistlistwidget.h"

#include <QCoreApplication>
#include <QDialog>
#include <QFrame>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPushButton>
#include <QSlider>
#include <QVBoxLayout>

namespace {

// The form is not a QObject and has no tr() of its own, so this one looks texts up in the dialog
// class's context. Changing the context string would detach the texts from their translations.
QString tr(const char *p_text)
{
    return QCoreApplication::translate("PlaylistDesigner", p_text);
}

// Object names of panel n: "playlist<n>Title" and the like.
QString named(const char *p_pattern, int p_number)
{
    // The pattern must contain %1; without it arg() has nothing to replace and the panels would
    // share one object name.
    return QString::fromLatin1(p_pattern).arg(p_number);
}

QLabel *centredLabel(const QString &p_text, const QString &p_name, QWidget *p_parent)
{
    auto *label = new QLabel(p_text, p_parent);
    label->setObjectName(p_name);
    label->setAlignment(Qt::AlignCenter);
    return label;
}

} // namespace

// Call once per dialog, before any of the pointers is read. The order of the calls is the order on
// screen, because each part is appended to mainLayout.
void PlaylistDesignerForm::setupUi(QDialog *p_dialog)
{
    p_dialog->setObjectName(QStringLiteral("PlaylistDesigner"));
    p_dialog->resize(760, 720);
    p_dialog->setWindowTitle(tr("Playlist"));

    // Must exist before the panels are built, as setupPanel() appends each container to it.
    mainLayout = new QVBoxLayout(p_dialog);
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    mainLayout->setSpacing(8);
    playlistInstruction = centredLabel(
        tr("Drag & drop your available files into the playlist and arrange them in your desired order."),
        QStringLiteral("playlistInstruction"), p_dialog);
    mainLayout->addWidget(playlistInstruction);
    for (int number = 1; number <= PanelCount; ++number)
        setupPanel(p_dialog, number);

    addPlaylistButton = new QPushButton(tr("+ Add Playlist"), p_dialog);
    addPlaylistButton->setObjectName(QStringLiteral("addPlaylistButton"));
    mainLayout->addWidget(addPlaylistButton);

    // Created without a parent; addLayout() below hands it to mainLayout. The stretch in front
    // pushes both buttons to the right.
    buttonLayout = new QHBoxLayout;
    buttonLayout->setObjectName(QStringLiteral("buttonLayout"));
    buttonLayout->addStretch();
    buttonOK = new QPushButton(tr("OK"), p_dialog);
    buttonOK->setObjectName(QStringLiteral("buttonOK"));
    buttonCancel = new QPushButton(tr("Cancel"), p_dialog);
    buttonCancel->setObjectName(QStringLiteral("buttonCancel"));
    buttonLayout->addWidget(buttonOK);
    buttonLayout->addWidget(buttonCancel);
    mainLayout->addLayout(buttonLayout);
}

// p_number counts from 1, as in the object names and the title, while panels[] counts from 0:
// panel 3 is stored in panels[2]. Values outside 1 to PanelCount would index past the array.
void PlaylistDesignerForm::setupPanel(QDialog *p_dialog, int p_number)
{
    Panel &panel = panels[p_number - 1];
    panel.container = new QFrame(p_dialog);
    panel.container->setObjectName(named("playlist%1Container", p_number));
    panel.container->setFrameShape(QFrame::StyledPanel);
    auto *panelLayout = new QVBoxLayout(panel.container);
    panelLayout->setObjectName(named("playlist%1MainLayout", p_number));
    panelLayout->setSpacing(6);

    auto *header = new QWidget(panel.container);
    header->setObjectName(named("playlist%1Header", p_number));
    header->setMinimumHeight(32);
    auto *headerLayout = new QHBoxLayout(header);
    headerLayout->setObjectName(named("playlist%1HeaderLayout", p_number));
    headerLayout->setContentsMargins(4, 2, 4, 2);
    // The three stretches share the spare width before, between and after the title and the
    // button.
    headerLayout->addStretch();
    headerLayout->addWidget(centredLabel(tr("PLAYLIST #%1").arg(p_number), named("playlist%1Title", p_number), header));
    headerLayout->addStretch();
    panel.headerButton = new QPushButton(p_number == 1 ? tr("Clear Playlist") : tr("Delete Playlist"), header);
    panel.headerButton->setObjectName(p_number == 1 ? QStringLiteral("clearPlaylist1Button")
                                                    : named("deletePlaylist%1Button", p_number));
    headerLayout->addWidget(panel.headerButton);
    headerLayout->addStretch();
    panelLayout->addWidget(header);

    auto *lists = new QWidget(panel.container);
    lists->setObjectName(named("playlist%1ListsContainer", p_number));
    auto *listsLayout = new QHBoxLayout(lists);
    listsLayout->setObjectName(named("playlist%1Layout", p_number));
    listsLayout->setSpacing(8);
    listsLayout->setContentsMargins(0, 0, 0, 0);
    // The available-track names have no number in panel 1: it gets "availableTracksList", panel 2
    // gets "availableTracksList2". Code or style sheets that find widgets by name depend on this
    // difference.
    const QString suffix = p_number == 1 ? QString() : QString::number(p_number);

    auto *availableColumn = new QVBoxLayout;
    availableColumn->setObjectName(QStringLiteral("availableTracksColumn") + suffix);
    availableColumn->addWidget(centredLabel(tr("AVAILABLE TRACKS"), QStringLiteral("availableTracksTitle") + suffix, lists));
    panel.availableList = new QListWidget(lists);
    panel.availableList->setObjectName(QStringLiteral("availableTracksList") + suffix);
    availableColumn->addWidget(panel.availableList);
    listsLayout->addLayout(availableColumn);

    auto *playlistColumn = new QVBoxLayout;
    playlistColumn->setObjectName(named("playlist%1Column", p_number));
    playlistColumn->addWidget(centredLabel(tr("PLAYLIST"), named("playlist%1TracksTitle", p_number), lists));
    // Not a plain QListWidget like the available list: this subclass adds the playlist-remove
    // format to its drags.
    panel.playlistList = new PlaylistListWidget(lists);
    panel.playlistList->setObjectName(named("playlist%1List", p_number));
    playlistColumn->addWidget(panel.playlistList);
    playlistColumn->addWidget(centredLabel(tr("SET TRANSITION"), named("crossfadeTitle%1", p_number), lists));
    panel.crossfadeSlider = new QSlider(Qt::Horizontal, lists);
    panel.crossfadeSlider->setObjectName(named("crossfadeSlider%1", p_number));
    // The start value 0 belongs with the text CUT set below. Slider and label are not linked here,
    // so whoever moves the slider's value must also update the label.
    panel.crossfadeSlider->setRange(0, 2000);
    panel.crossfadeSlider->setValue(0);
    playlistColumn->addWidget(panel.crossfadeSlider);
    panel.crossfadeValue = centredLabel(tr("CUT"), named("crossfadeValueLabel%1", p_number), lists);
    playlistColumn->addWidget(panel.crossfadeValue);
    playlistColumn->addWidget(
        centredLabel(tr("PLAYLIST DURATION"), named("playlistDurationTitle%1", p_number), lists));
    // The same layout as PlaylistDesigner::formatDuration() describes, minutes, seconds and
    // hundredths, for a list that is still empty.
    panel.durationValue = centredLabel(QStringLiteral("00:00.00"), named("playlistDurationValue%1", p_number), lists);
    playlistColumn->addWidget(panel.durationValue);
    listsLayout->addLayout(playlistColumn);

    panelLayout->addWidget(lists);
    mainLayout->addWidget(panel.container);
}
