#pragma once

#include <QDateTime>
#include <QObject>
#include <QString>

class BoardSelector;
class ProjectLifecycle;
class ProjectRecovery;
class QMenu;
class QWidget;

// How the main window starts. The program asks for a session (the last show,
// recovery after a crash, autosave) and may name a project file; windows made
// without one start on the blank project as before.
struct StartOptions
{
    bool session = false;
    QString projectFile;
};

// The program's start and what lasts across runs: which show opens (a
// recovered one the operator takes back, the command line's file, the last
// show or the blank project), the offer of recovered changes, autosave, and
// the record of the last show.
class SessionStart : public QObject
{
    Q_OBJECT

public:
    enum class Answer { OpenRecovered, Discard, Later };

    SessionStart(ProjectLifecycle *p_project, BoardSelector *p_boards, QWidget *p_dialogParent,
                 QObject *parent = nullptr);

    void start(const StartOptions &p_options);
    void addSettingsActions(QMenu *p_menu);
    ProjectRecovery *recovery() const { return m_recovery; }

    // The name under which a project file is opened from the projects folder.
    // A file from elsewhere is copied in (an existing copy with the same bytes
    // is reused, a different one keeps its name and the copy gets " (2)"...);
    // the original is never written. Empty, with p_error set, when refused.
    static QString adoptProjectFile(const QString &p_path, const QString &p_presetsDir, QString *p_error);

private:
    QString requestedProject(const StartOptions &p_options);
    QString offerRecoveries();
    Answer offer(const QString &p_name, const QDateTime &p_time);
    static QString freeName(const QString &p_presetsDir, const QString &p_fileName);

    ProjectLifecycle *m_project = nullptr;
    BoardSelector *m_boards = nullptr;
    QWidget *m_dialogParent = nullptr;
    ProjectRecovery *m_recovery = nullptr;
};
