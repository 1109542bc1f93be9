/*
 * Manages the project files of the presets folder directly on disk, while the list on the left is
 * only a view that refreshList reads again from the folder. The constructor builds the form,
 * points m_dir at the folder and binds the buttons to the actions. An action takes its project
 * from the current row, or asks through a virtual method that a subclass can answer. Typed and
 * imported names pass through acceptedName before a path is made from them. m_selectedName, which
 * the caller reads afterwards, is set only once an add, rename, duplicate or import has succeeded;
 * export and delete leave it as it is.
 */
#include "project/projectmanagerdialog.h"

#include "base/datafolder.h"
#include "project/projectfilewriter.h"
#include "project/projectimport.h"
#include "project/projectlifecycle.h"
#include "project/projectname.h"

#include <QDebug>
#include <QFile>
#include <QFileDialog>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QInputDialog>
#include <QListWidget>
#include <QMessageBox>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

namespace {

// Joins a message and its cause with a blank line between them. Without a cause the text stays as
// it is, so the box does not end in empty lines.
QString withReason(const QString &p_text, const QString &p_reason)
{
    return p_reason.isEmpty() ? p_text : p_text + QStringLiteral("\n\n") + p_reason;
}

} // namespace

ProjectManagerDialog::ProjectManagerDialog(QWidget *parent)
    : QDialog(parent)
    , m_importDeadlineMs(ProjectImport::DefaultDeadlineMs)
{
    // The form comes first: the connections below need its buttons, and refreshList fills its
    // list.
    buildForm();
    m_dir.setPath(DataFolder::filePath(QStringLiteral("presets")));
    // On a first start the folder may not exist yet; mkpath(".") creates m_dir itself together
    // with missing parents.
    if (!m_dir.exists())
        m_dir.mkpath(QStringLiteral("."));
    qDebug() << ">>> initializeProjectFolder END:" << m_dir.absolutePath();
    // Paired with m_actionButtons by position, so this order must match the addActionButton calls
    // in buildForm. Index 3, for example, is deleteProject here and deleteProjectButton there;
    // moving one without the other would put an action behind the wrong button.
    const QList<void (ProjectManagerDialog::*)()> actions = {
        &ProjectManagerDialog::addProject,    &ProjectManagerDialog::renameProject,
        &ProjectManagerDialog::duplicateProject, &ProjectManagerDialog::deleteProject,
        &ProjectManagerDialog::exportProject, &ProjectManagerDialog::importProject};
    for (int i = 0; i < actions.size(); ++i)
        connect(m_actionButtons.at(i), &QPushButton::clicked, this, actions.at(i));
    connect(m_closeButton, &QPushButton::clicked, this, &QDialog::accept);
    refreshList();
}

// Appends the button to m_actionButtons as well as returning it for the layout. The position in
// that list decides which action the constructor connects, and setActionsEnabled walks the same
// list.
QPushButton *ProjectManagerDialog::addActionButton(const QString &p_name, const QString &p_text, const QString &p_icon)
{
    auto *button = new QPushButton(QIcon(p_icon), p_text, this);
    button->setObjectName(p_name);
    button->setIconSize(QSize(24, 24));
    m_actionButtons << button;
    return button;
}

// Builds the widgets in code and gives them object names by which they can be found or styled. The
// order of the six addActionButton calls is part of the contract with the constructor. Nothing is
// connected or filled here.
void ProjectManagerDialog::buildForm()
{
    setObjectName(QStringLiteral("ProjectManagerDialog"));
    setWindowTitle(tr("Project Manager"));
    setMinimumSize(500, 350);
    // Given the dialog as parent, this layout becomes the dialog's own; the nested ones get their
    // owner when they are added to it.
    auto *mainLayout = new QVBoxLayout(this);
    mainLayout->setObjectName(QStringLiteral("mainLayout"));
    auto *contentLayout = new QHBoxLayout;
    contentLayout->setObjectName(QStringLiteral("contentLayout"));
    contentLayout->setSpacing(12);
    m_list = new QListWidget(this);
    m_list->setObjectName(QStringLiteral("projectList"));
    m_list->setMinimumSize(250, 250);
    m_list->setMaximumWidth(250);
    contentLayout->addWidget(m_list);
    auto *actionLayout = new QVBoxLayout;
    actionLayout->setObjectName(QStringLiteral("actionLayout"));
    actionLayout->setSpacing(6);
    actionLayout->addWidget(addActionButton(QStringLiteral("addProjectButton"), tr("Add Project"), QStringLiteral(":/icon/plus")));
    actionLayout->addWidget(addActionButton(QStringLiteral("renameProjectButton"), tr("Rename Project"), QStringLiteral(":/icon/rename")));
    actionLayout->addWidget(addActionButton(QStringLiteral("duplicateProjectButton"), tr("Duplicate Project"), QStringLiteral(":/icon/duplicate")));
    actionLayout->addWidget(addActionButton(QStringLiteral("deleteProjectButton"), tr("Delete Project"), QStringLiteral(":/icon/delete")));
    actionLayout->addWidget(addActionButton(QStringLiteral("exportProjectButton"), tr("Export"), QStringLiteral(":/icon/export")));
    actionLayout->addWidget(addActionButton(QStringLiteral("importProjectButton"), tr("Import"), QStringLiteral(":/icon/import")));
    // The expanding spacer takes up the spare height, which keeps the buttons together at the top.
    actionLayout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));
    contentLayout->addLayout(actionLayout);
    mainLayout->addLayout(contentLayout);
    auto *bottomLayout = new QHBoxLayout;
    bottomLayout->setObjectName(QStringLiteral("bottomLayout"));
    bottomLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_closeButton = new QPushButton(QIcon(QStringLiteral(":/icon/x")), tr("Close"), this);
    m_closeButton->setObjectName(QStringLiteral("closeButton"));
    bottomLayout->addWidget(m_closeButton);
    mainLayout->addLayout(bottomLayout);
}

// Rebuilds the list from the folder, so files added or removed by other means show up too.
// Clearing drops the current row; a caller that wants a row current afterwards must set it again,
// as addProject does with selectName.
void ProjectManagerDialog::refreshList()
{
    m_list->clear();
    if (!m_dir.exists()) {
        qDebug() << "Preset folder does not exist:" << m_dir.absolutePath();
        return;
    }
    // The folder is read unsorted because sortedProjectNames sets the order, the same one the
    // project selector uses.
    const QStringList names = ProjectLifecycle::sortedProjectNames(
        m_dir.entryList({QStringLiteral("*.vcw")}, QDir::Files, QDir::Unsorted));
    qDebug() << "Projects found:" << names;
    m_list->addItems(names);
    qDebug() << "List count:" << m_list->count();
}

// Empty when no row is current; the actions on an existing project take that as nothing to do.
QString ProjectManagerDialog::currentName() const
{
    return m_list->currentItem() ? m_list->currentItem()->text() : QString();
}

// Needs the full file name with its ending, since the match is exact. A name that is not in the
// list leaves the current row alone.
void ProjectManagerDialog::selectName(const QString &p_name)
{
    const QList<QListWidgetItem *> items = m_list->findItems(p_name, Qt::MatchExactly);
    if (!items.isEmpty())
        m_list->setCurrentItem(items.first());
}

// p_ok is what tells a cancelled question from an empty answer, since both return an empty text.
QString ProjectManagerDialog::askText(const QString &p_title, const QString &p_label, const QString &p_text, bool *p_ok)
{
    return QInputDialog::getText(this, p_title, p_label, QLineEdit::Normal, p_text, p_ok);
}

QString ProjectManagerDialog::askExportPath(const QString &p_fileName)
{
    // The dialog asks before it names an existing file.
    return QFileDialog::getSaveFileName(this, tr("Export Project"), p_fileName, tr("OTVP Project (*.vcw)"));
}

QString ProjectManagerDialog::askImportPath()
{
    return QFileDialog::getOpenFileName(this, tr("Import Project"), QString(), tr("OTVP Project (*.vcw)"));
}

bool ProjectManagerDialog::confirmDelete(const QString &p_name)
{
    // Enter keeps the project.
    return QMessageBox::question(this, tr("Delete Project"), tr("Delete selected project?\n\n%1").arg(p_name),
                                 QMessageBox::Yes | QMessageBox::No, QMessageBox::No)
        == QMessageBox::Yes;
}

// Turns a typed text into a file name and shows the reason when it is refused. "a/b" becomes
// "a/b.vcw", is refused for the slash and brings up a warning. A blank text returns empty with no
// reason and so without a box; a caller that wants to react to it must do so itself, as
// renameProject does.
QString ProjectManagerDialog::acceptedName(const QString &p_title, const QString &p_text)
{
    QString error;
    const QString name = ProjectName::fileName(p_text, &error);
    if (name.isEmpty() && !error.isEmpty()) {
        qDebug() << "[PROJECT MANAGER] name refused:" << p_text << error;
        QMessageBox::warning(this, p_title, error);
    }
    return name;
}

// Covers the close button as well, so that no click can start a second action or accept the dialog
// while an import waits.
void ProjectManagerDialog::setActionsEnabled(bool p_enabled)
{
    for (QPushButton *button : std::as_const(m_actionButtons))
        button->setEnabled(p_enabled);
    m_closeButton->setEnabled(p_enabled);
}

// Creates a project by copying the blank template under the new name. Every refusal returns before
// the copy, so m_selectedName and the list change only when the file is there.
void ProjectManagerDialog::addProject()
{
    bool ok = false;
    const QString text = askText(tr("Add Project"), tr("Project name:"), QString(), &ok);
    if (!ok)
        return;
    const QString name = acceptedName(tr("Add Project"), text);
    if (name.isEmpty())
        return;
    const QString path = m_dir.absoluteFilePath(name);
    // QFile::copy does not overwrite either, but checking first gives the operator a plain message
    // instead of a general copy failure.
    if (QFileInfo::exists(path)) {
        QMessageBox::warning(this, tr("Add Project"), tr("This project already exists."));
        return;
    }
    const QString blank = m_dir.absoluteFilePath(QLatin1String(ProjectLifecycle::BlankProjectName));
    if (!QFileInfo::exists(blank)) {
        QMessageBox::critical(this, tr("Add Project"), tr("The blank project template is missing:\n\n") + blank);
        return;
    }
    // Copying through an object instead of the static function keeps the cause at hand in
    // errorString.
    QFile template_(blank);
    if (!template_.copy(path)) {
        QMessageBox::critical(this, tr("Add Project"),
                              withReason(tr("Unable to create the project:\n\n") + path, template_.errorString()));
        return;
    }
    m_selectedName = name;
    qDebug() << ">>> Project created:" << path;
    refreshList();
    selectName(name);
}

// Renames the current project's file and tells listeners, so that a loaded project can follow its
// file. The question starts with the full old name; an ending that is kept is not added twice, and
// one that is dropped comes back through acceptedName.
void ProjectManagerDialog::renameProject()
{
    const QString oldName = currentName();
    if (oldName.isEmpty())
        return;
    qDebug() << ">>> Rename current item:" << oldName;
    bool ok = false;
    const QString answer = askText(tr("Rename Project"), tr("New name:"), oldName, &ok);
    // Cancelling or clearing the field ends quietly, while an answer of only spaces gets a warning
    // below.
    if (!ok || answer.isEmpty())
        return;
    if (answer.trimmed().isEmpty()) {
        // Only spaces would make a hidden ".vcw" file.
        qDebug() << "[PROJECT MANAGER] rename refused, empty name";
        QMessageBox::warning(this, tr("Rename Project"), tr("Please enter a preset name."));
        return;
    }
    const QString newName = acceptedName(tr("Rename Project"), answer);
    if (newName.isEmpty())
        return;
    // QFile::rename refuses a target that already exists, so another project is not overwritten.
    // On failure the list and m_selectedName stay as they were.
    if (!QFile::rename(m_dir.absoluteFilePath(oldName), m_dir.absoluteFilePath(newName))) {
        qDebug() << "[PROJECT MANAGER] rename failed:" << oldName << "->" << newName;
        return;
    }
    m_selectedName = newName;
    qDebug() << "[PROJECT MANAGER] renamed:" << oldName << "->" << newName;
    // Sent only after the file has moved, so a receiver finds it under the new name.
    emit projectRenamed(oldName, newName);
    refreshList();
}

void ProjectManagerDialog::duplicateProject()
{
    const QString name = currentName();
    if (name.isEmpty())
        return;
    // "Show.vcw" gives "Copy_Show.vcw". QFile::copy does not replace an existing file, so
    // duplicating the same project again ends in the failure branch, while duplicating the copy
    // gives "Copy_Copy_Show.vcw".
    const QString copyName = QStringLiteral("Copy_") + name;
    if (!QFile::copy(m_dir.absoluteFilePath(name), m_dir.absoluteFilePath(copyName))) {
        qDebug() << "[PROJECT MANAGER] duplicate failed:" << copyName;
        return;
    }
    m_selectedName = copyName;
    qDebug() << "[PROJECT MANAGER] duplicated:" << name << "->" << copyName;
    refreshList();
}

void ProjectManagerDialog::deleteProject()
{
    const QString name = currentName();
    if (name.isEmpty() || !confirmDelete(name))
        return;
    if (QFile::remove(m_dir.absoluteFilePath(name))) {
        qDebug() << "[PROJECT MANAGER] deleted:" << name;
        refreshList();
    } else {
        qDebug() << "[PROJECT MANAGER] delete failed:" << name;
    }
}

// Reads the whole project into memory before the target is touched, so a source that cannot be
// read leaves an existing target as it was.
void ProjectManagerDialog::exportProject()
{
    const QString name = currentName();
    if (name.isEmpty())
        return;
    const QString target = askExportPath(name);
    if (target.isEmpty())
        return;
    // The file dialog has confirmed any replacement; the copy replaces atomically
    // and only once it is verified on disk.
    QFile source(m_dir.absoluteFilePath(name));
    QString reason;
    const bool read = source.open(QIODevice::ReadOnly);
    const QByteArray bytes = read ? source.readAll() : QByteArray();
    bool done = false;
    // readAll has no failure result of its own, so the file's error state is checked too;
    // otherwise a partly read project could be exported as a whole one.
    if (!read || source.error() != QFileDevice::NoError)
        reason = source.errorString();
    else
        done = ProjectFileWriter::writeBytes(target, bytes, &reason);
    if (!done) {
        qWarning() << "[PROJECT MANAGER] export failed:" << target << reason;
        QMessageBox::warning(this, tr("Export Project"),
                             withReason(tr("Unable to export the project:\n\n") + target, reason));
        return;
    }
    qDebug() << "[PROJECT MANAGER] exported:" << name << "->" << target;
}

// Checks the name and the target before reading, so a file that would be refused anyway costs no
// wait.
void ProjectManagerDialog::importProject()
{
    const QString source = askImportPath();
    if (source.isEmpty())
        return;
    const QString name = QFileInfo(source).fileName();
    // Checked before acceptedName, which would add the missing ending: "notes.txt" would pass
    // there as "notes.txt.vcw".
    if (!name.endsWith(QLatin1String(".vcw"), Qt::CaseInsensitive)) {
        qDebug() << "[PROJECT MANAGER] import refused, not a project file name:" << source;
        QMessageBox::warning(this, tr("Import Project"),
                             withReason(tr("Unable to import:\n\n") + source, tr("A project file ends in \".vcw\".")));
        return;
    }
    // Only whether the name is accepted counts here; the import keeps the file's own name. A file
    // called just ".vcw" stops here because it starts with a dot.
    if (acceptedName(tr("Import Project"), name).isEmpty())
        return;
    const QString target = m_dir.absoluteFilePath(name);
    // writeBytes replaces its target, so this check is what keeps an import from overwriting a
    // project of the same name.
    if (QFileInfo::exists(target)) {
        QMessageBox::warning(this, tr("Import Project"), tr("This project already exists."));
        return;
    }
    // Read off the GUI thread: a pipe or a share that does not answer would hold the desk.
    setActionsEnabled(false);
    const ProjectImport::Result read = ProjectImport::read(source, m_importDeadlineMs);
    setActionsEnabled(true);
    QString error = read.error;
    // Writes only after a complete read. Wrapping the writer's reason in a sentence leaves error
    // non-empty after a failed write, even if the writer gave none, and the test below relies on
    // that.
    if (read.ok && !ProjectFileWriter::writeBytes(target, read.bytes, &error))
        error = tr("It could not be written to the projects folder: %1").arg(error);
    if (!error.isEmpty()) {
        qWarning() << "[PROJECT MANAGER] import failed:" << source << error;
        QMessageBox::warning(this, tr("Import Project"), withReason(tr("Unable to import:\n\n") + source, error));
        return;
    }
    m_selectedName = name;
    qDebug() << "[PROJECT MANAGER] imported:" << source;
    refreshList();
}
