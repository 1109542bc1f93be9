/*
 * Keeps a recovery file beside the project while the boards differ from their last loaded or saved
 * state. Loading or saving takes the current boards as m_baseline, and each timer tick compares
 * against it, then writes, skips or removes the file. m_ownPath names the one recovery file this
 * object wrote or restored, and only that one is removed automatically. Files found from elsewhere
 * wait for hold, restore or discard.
 */
#include "project/projectrecovery.h"

#include "project/projectboards.h"
#include "project/projectfilewriter.h"
#include "project/projectlifecycle.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <algorithm>

ProjectRecovery::ProjectRecovery(ProjectLifecycle *p_project, BoardSelector *p_boards, QObject *parent)
    : QObject(parent)
    , m_project(p_project)
    , m_boards(p_boards)
{
    connect(&m_timer, &QTimer::timeout, this, &ProjectRecovery::autosave);
    connect(m_project, &ProjectLifecycle::projectLoaded, this, &ProjectRecovery::followLoaded);
    connect(m_project, &ProjectLifecycle::projectSaved, this, &ProjectRecovery::followSaved);
    // A project loaded before this object existed sent its signal unheard, so its baseline is
    // taken here.
    if (!m_project->currentProjectName().isEmpty())
        takeBaseline(m_project->currentProjectName());
}

ProjectRecovery::~ProjectRecovery()
{
    removeOwn();
}

// Takes seconds; zero or less switches autosaving off, and a new value restarts the wait.
void ProjectRecovery::setInterval(int p_seconds)
{
    m_interval = std::max(0, p_seconds);
    if (m_interval > 0)
        m_timer.start(m_interval * 1000);
    else
        m_timer.stop();
    qDebug() << "[AUTOSAVE] interval (s):" << m_interval;
}

QString ProjectRecovery::recoveryPathOf(const QString &p_projectPath)
{
    return p_projectPath + QLatin1String(Suffix);
}

// Returns project names, not recovery file names, by cutting Suffix off the end. Reversed time
// order puts the oldest first.
QStringList ProjectRecovery::pendingProjects(const QString &p_presetsDir)
{
    const QDir dir(p_presetsDir);
    const QFileInfoList files = dir.entryInfoList({QStringLiteral("*.vcw") + QLatin1String(Suffix)}, QDir::Files,
                                                  QDir::Time | QDir::Reversed);
    QStringList names;
    for (const QFileInfo &file : files)
        names << file.fileName().chopped(int(qstrlen(Suffix)));
    return names;
}

QDateTime ProjectRecovery::recoveryTime(const QString &p_recoveryPath)
{
    return QFileInfo(p_recoveryPath).lastModified();
}

QString ProjectRecovery::recoveryPathFor(const QString &p_name) const
{
    return recoveryPathOf(m_project->presetPath(p_name));
}

// Until discard or restore lifts it, autosave will not write over this file.
void ProjectRecovery::hold(const QString &p_projectName)
{
    m_held.insert(recoveryPathFor(p_projectName));
    qDebug() << "[RECOVERY] kept for a later decision:" << recoveryPathFor(p_projectName);
}

// True also when there was no file. Forgetting m_ownPath makes the next autosave write again if
// the boards still differ.
bool ProjectRecovery::discard(const QString &p_projectName)
{
    const QString path = recoveryPathFor(p_projectName);
    m_held.remove(path);
    if (path == m_ownPath)
        m_ownPath.clear();
    const bool removed = !QFileInfo::exists(path) || QFile::remove(path);
    qDebug() << "[RECOVERY] discarded:" << path << "removed =" << removed;
    return removed;
}

// p_error must not be null: it is written without a check when reading fails.
bool ProjectRecovery::restore(const QString &p_projectName, QString *p_error)
{
    const QString path = recoveryPathFor(p_projectName);
    m_held.remove(path);
    if (!m_project->readProjectFile(path)) {
        *p_error = m_project->lastError();
        qWarning() << "[RECOVERY] unable to read the recovered show:" << path << *p_error;
        return false;
    }
    // The baseline stays the project's file: the recovered boards count as unsaved.
    m_ownPath = path;
    // The file already holds these boards, so the next tick need not write them again.
    m_lastWritten = currentXml();
    qDebug() << "[RECOVERY] recovered show opened:" << path << "for" << p_projectName;
    return true;
}

void ProjectRecovery::autosave()
{
    if (m_name.isEmpty())
        return;
    const QString path = recoveryPathFor(m_name);
    if (m_held.contains(path))
        return;
    const QByteArray xml = currentXml();
    if (xml == m_baseline) {
        // Back to what the file holds: nothing to recover.
        removeOwn();
        return;
    }
    // Unchanged since the last write, but a file that has vanished meanwhile is written again.
    if (xml == m_lastWritten && path == m_ownPath && QFileInfo::exists(path))
        return;
    if (!m_project->writeProjectFile(path)) {
        qWarning() << "[AUTOSAVE] unable to write the recovery file:" << path << m_project->lastError();
        return;
    }
    m_ownPath = path;
    m_lastWritten = xml;
    qDebug() << "[AUTOSAVE] unsaved changes written to" << path;
    emit recoveryWritten(path);
}

// removeOwn works from m_ownPath, not m_name, so it still hits the previous project's file.
void ProjectRecovery::followLoaded(const QString &p_name)
{
    // Loading another show answered the question about the previous one's changes.
    removeOwn();
    takeBaseline(p_name);
}

void ProjectRecovery::followSaved(const QString &p_name)
{
    removeOwn();
    takeBaseline(p_name);
}

void ProjectRecovery::takeBaseline(const QString &p_name)
{
    m_name = p_name;
    m_baseline = currentXml();
    m_lastWritten.clear();
}

void ProjectRecovery::removeOwn()
{
    if (m_ownPath.isEmpty())
        return;
    if (QFileInfo::exists(m_ownPath) && !QFile::remove(m_ownPath))
        qWarning() << "[AUTOSAVE] unable to remove the recovery file:" << m_ownPath;
    else
        qDebug() << "[AUTOSAVE] recovery file removed:" << m_ownPath;
    m_ownPath.clear();
    m_lastWritten.clear();
}

// Captured with an empty project name, so texts compare by the boards and not by what the project
// is called.
QByteArray ProjectRecovery::currentXml() const
{
    return m_boards ? ProjectFileWriter::toXml(ProjectBoards::capture(*m_boards, QString())) : QByteArray();
}
