/*
 * Decides which project is loaded at program start and sets up recovery and autosave around it.
 * start() first works out the requested name, then asks about leftover recoveries, whose answer
 * can replace that name, and then loads the project and lays the recovered changes over it. A
 * project file from outside is first copied into the projects folder, so the rest of the code
 * works with names in that folder. Once loading is done, later loads and saves are recorded as the
 * last project for the next run.
 */
#include "app/sessionstart.h"

#include "app/sessionsettings.h"
#include "project/projectlifecycle.h"
#include "project/projectrecovery.h"

#include <QAction>
#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QMenu>
#include <QMessageBox>
#include <QPushButton>

namespace {

// The project reader's own cap; a larger file is refused before it is copied.
constexpr qint64 MaxProjectBytes = 16 * 1024 * 1024;

// A file that cannot be opened counts as different, so the caller makes a new copy instead of
// reusing one it could not compare. Sizes are compared before any content is read; as the incoming
// file has passed the size cap, equal sizes also bound both reads.
bool sameBytes(const QString &p_first, const QString &p_second)
{
    QFile first(p_first);
    QFile second(p_second);
    if (!first.open(QIODevice::ReadOnly) || !second.open(QIODevice::ReadOnly) || first.size() != second.size())
        return false;
    return first.readAll() == second.readAll();
}

} // namespace

SessionStart::SessionStart(ProjectLifecycle *p_project, BoardSelector *p_boards, QWidget *p_dialogParent,
                           QObject *parent)
    : QObject(parent)
    , m_project(p_project)
    , m_boards(p_boards)
    , m_dialogParent(p_dialogParent)
{
}

void SessionStart::start(const StartOptions &p_options)
{
    // recovery() returns null until this point. It has to exist before offerRecoveries(), which
    // calls hold() and discard() on it. start() is meant to run once: another call would make a
    // second recovery object and connect the signals again.
    m_recovery = new ProjectRecovery(m_project, m_boards, this);
    QString name = requestedProject(p_options);
    const QString recovered = offerRecoveries();
    if (!recovered.isEmpty()) {
        if (!name.isEmpty() && name != recovered)
            qDebug() << "[SESSION] the recovered show opens instead of" << name;
        // The recovered show may have no project file, only recovery data. Then the blank project
        // is loaded and restore() below brings in the changes.
        name = QFileInfo::exists(m_project->presetPath(recovered)) ? recovered : QString();
    }
    qDebug() << "[SESSION] start project:" << (name.isEmpty() ? QStringLiteral("blank") : name);
    m_project->loadInitialProject(name);
    // The base project is loaded by now, and restore() works on top of it. If it fails, the
    // operator is told where the recovery file is and the start goes on with what was loaded.
    if (!recovered.isEmpty()) {
        QString error;
        if (!m_recovery->restore(recovered, &error)) {
            QMessageBox::warning(m_dialogParent, tr("Recover Show"),
                                 tr("Unable to open the recovered show:\n%1\n\n%2")
                                     .arg(ProjectRecovery::recoveryPathOf(m_project->presetPath(recovered)), error));
        }
    }
    m_recovery->setInterval(SessionSettings::autosaveSeconds());
    auto remember = [](const QString &p_name) { SessionSettings::setLastProject(p_name); };
    // Connected after the initial load, so that load is not caught by these signals and is
    // recorded by hand below. A blank project has no name, so it leaves the stored last project as
    // it was.
    connect(m_project, &ProjectLifecycle::projectLoaded, this, remember);
    connect(m_project, &ProjectLifecycle::projectSaved, this, remember);
    if (!m_project->currentProjectName().isEmpty())
        remember(m_project->currentProjectName());
}

void SessionStart::addSettingsActions(QMenu *p_menu)
{
    if (!p_menu)
        return;
    p_menu->addSeparator();
    QAction *reopen = p_menu->addAction(tr("Reopen Last Show at Start"));
    reopen->setCheckable(true);
    // Set before the connection is made, so showing the stored value does not write it back.
    reopen->setChecked(SessionSettings::reopenLastProject());
    connect(reopen, &QAction::toggled, this, [](bool p_on) { SessionSettings::setReopenLastProject(p_on); });
}

// The command line's file first, else the last show when that setting is on;
// empty for the blank project.
QString SessionStart::requestedProject(const StartOptions &p_options)
{
    if (!p_options.projectFile.isEmpty()) {
        QString error;
        const QString name = adoptProjectFile(p_options.projectFile, m_project->presetsDir(), &error);
        if (!name.isEmpty())
            return name;
        // A refused file does not end the start: after the warning the code goes on to the last
        // show, as if no file had been named.
        qWarning() << "[SESSION] project file refused:" << p_options.projectFile << error;
        QMessageBox::warning(m_dialogParent, tr("Open Project"),
                             tr("Unable to open the project file:\n%1\n\n%2").arg(p_options.projectFile, error));
    }
    if (!SessionSettings::reopenLastProject())
        return QString();
    const QString last = SessionSettings::lastProject();
    // A show that was deleted or renamed since the last run gives the blank project; the stored
    // name is left alone.
    if (last.isEmpty() || !QFileInfo(m_project->presetPath(last)).isFile()) {
        if (!last.isEmpty())
            qDebug() << "[SESSION] last project no longer there:" << last;
        return QString();
    }
    qDebug() << "[SESSION] reopening the last project:" << last;
    return last;
}

// Asks about every recovery left behind; returns the one the operator opens.
QString SessionStart::offerRecoveries()
{
    QString opened;
    for (const QString &name : ProjectRecovery::pendingProjects(m_project->presetsDir())) {
        // One show can be opened, so once it is chosen the remaining recoveries are held without
        // asking. With A, B and C pending, "Decide Later" for A and "Open" for B, C is held and no
        // dialog appears for it.
        if (!opened.isEmpty()) {
            m_recovery->hold(name);
            continue;
        }
        const QString path = ProjectRecovery::recoveryPathOf(m_project->presetPath(name));
        switch (offer(name, ProjectRecovery::recoveryTime(path))) {
        case Answer::OpenRecovered:
            opened = name;
            break;
        case Answer::Discard:
            m_recovery->discard(name);
            break;
        case Answer::Later:
            m_recovery->hold(name);
            break;
        }
    }
    return opened;
}

SessionStart::Answer SessionStart::offer(const QString &p_name, const QDateTime &p_time)
{
    const QString time = p_time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
    qDebug() << "[RECOVERY] offered:" << p_name << "changes of" << time;
    // The two-argument arg() fills both places in one pass, so a "%2" inside a show name stays as
    // it is.
    QMessageBox box(QMessageBox::Question, tr("Recover Show"),
                    tr("The show \"%1\" has changes that were not saved when the program last ended.\n"
                       "They were recovered at %2.")
                        .arg(QFileInfo(p_name).completeBaseName(), time),
                    QMessageBox::NoButton, m_dialogParent);
    box.setInformativeText(tr("Open the recovered show? Its project file stays as it was until you save. "
                              "\"Decide Later\" keeps the recovered changes for the next start."));
    QPushButton *open = box.addButton(tr("Open Recovered Show"), QMessageBox::AcceptRole);
    QPushButton *discard = box.addButton(tr("Discard Changes"), QMessageBox::DestructiveRole);
    QPushButton *later = box.addButton(tr("Decide Later"), QMessageBox::RejectRole);
    box.setDefaultButton(open);
    // Escape or closing the box counts as "Decide Later", so dismissing the question does not
    // throw changes away. The fallback in the answer below agrees with this.
    box.setEscapeButton(later);
    box.exec();
    const Answer answer = box.clickedButton() == open      ? Answer::OpenRecovered
                          : box.clickedButton() == discard ? Answer::Discard
                                                           : Answer::Later;
    qDebug() << "[RECOVERY] answer for" << p_name << ":"
             << (answer == Answer::OpenRecovered ? "open" : answer == Answer::Discard ? "discard" : "later");
    return answer;
}

// Checks run from cheap to costly, and nothing is written until they have passed. p_error is
// written without a null check, so callers must pass a valid pointer.
QString SessionStart::adoptProjectFile(const QString &p_path, const QString &p_presetsDir, QString *p_error)
{
    const QFileInfo info(p_path);
    if (!info.exists()) {
        *p_error = tr("The file does not exist.");
        return QString();
    }
    if (!info.isFile()) {
        *p_error = tr("It is not a regular file.");
        return QString();
    }
    if (info.suffix().compare(QLatin1String("vcw"), Qt::CaseInsensitive) != 0) {
        *p_error = tr("It is not a project file (.vcw).");
        return QString();
    }
    if (info.size() > MaxProjectBytes) {
        *p_error = tr("It is larger than a project can be (16 MiB).");
        return QString();
    }
    const QDir presets(p_presetsDir);
    // Canonical paths resolve symbolic links, so a file reached through a linked folder is still
    // seen as being in the projects folder. A missing projects folder gives an empty path, which
    // cannot match because the file's own folder exists.
    if (info.absoluteDir().canonicalPath() == presets.canonicalPath())
        return info.fileName();
    if (!presets.exists() && !QDir().mkpath(p_presetsDir)) {
        *p_error = tr("The projects folder cannot be created: %1").arg(p_presetsDir);
        return QString();
    }
    const QString existing = presets.absoluteFilePath(info.fileName());
    // Opening the same outside file again finds the earlier copy here and does not add another.
    if (QFileInfo::exists(existing) && sameBytes(existing, info.absoluteFilePath()))
        return info.fileName();
    const QString name = freeName(p_presetsDir, info.fileName());
    QFile source(info.absoluteFilePath());
    // QFile::copy() does not overwrite an existing target, hence the free name chosen first.
    if (!source.copy(presets.absoluteFilePath(name))) {
        *p_error = tr("It cannot be copied into the projects folder: %1").arg(source.errorString());
        return QString();
    }
    // The copy takes over the source's permissions. A read-only original would give a project that
    // cannot be saved, so write access for the owner is added.
    QFile::setPermissions(presets.absoluteFilePath(name),
                          QFile::permissions(presets.absoluteFilePath(name)) | QFileDevice::WriteOwner);
    qDebug() << "[SESSION] project file copied into the projects folder:" << info.absoluteFilePath() << "as" << name;
    return name;
}

// Counts up from 2 until the name is unused: if "show.vcw" and "show (2).vcw" exist, the result is
// "show (3).vcw". With completeBaseName(), "a.b.vcw" becomes "a.b (2).vcw". The file is not
// created here, so the name is free just at the time of the check.
QString SessionStart::freeName(const QString &p_presetsDir, const QString &p_fileName)
{
    const QDir presets(p_presetsDir);
    const QFileInfo file(p_fileName);
    QString name = p_fileName;
    for (int n = 2; QFileInfo::exists(presets.absoluteFilePath(name)); ++n)
        name = QStringLiteral("%1 (%2).%3").arg(file.completeBaseName()).arg(n).arg(file.suffix());
    return name;
}
