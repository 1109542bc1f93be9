#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QObject>
#include <QSet>
#include <QString>
#include <QStringList>
#include <QTimer>

class BoardSelector;
class ProjectLifecycle;

// Autosave for crash recovery. While the boards differ from the loaded
// project's file, they are written every interval to a recovery file beside
// it ("Show.vcw.recovery"), never over the project itself. A save, loading
// another show or a clean end of the program (this object's destruction)
// removes the recovery file this session wrote; after a crash or a kill it
// stays for the next start to offer. A recovery the operator has not decided
// on yet is held: never written over and never removed here.
class ProjectRecovery : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *Suffix = ".recovery";
    static constexpr int DefaultIntervalSeconds = 30;

    ProjectRecovery(ProjectLifecycle *p_project, BoardSelector *p_boards, QObject *parent = nullptr);
    ~ProjectRecovery() override;

    // 0 or less: no autosave.
    void setInterval(int p_seconds);
    int interval() const { return m_interval; }

    static QString recoveryPathOf(const QString &p_projectPath);
    // The projects whose recovery files a session that did not end cleanly left behind, oldest first.
    static QStringList pendingProjects(const QString &p_presetsDir);
    static QDateTime recoveryTime(const QString &p_recoveryPath);

    // The operator decides later: this session neither writes over nor removes it.
    void hold(const QString &p_projectName);
    // The operator dropped the recovered changes.
    bool discard(const QString &p_projectName);
    // Reads the recovered boards over the loaded project p_projectName; the
    // recovery file is this session's from now on.
    bool restore(const QString &p_projectName, QString *p_error);

public slots:
    void autosave();

signals:
    void recoveryWritten(QString p_path);

private:
    void followLoaded(const QString &p_name);
    void followSaved(const QString &p_name);
    void takeBaseline(const QString &p_name);
    void removeOwn();
    QString recoveryPathFor(const QString &p_name) const;
    QByteArray currentXml() const;

    ProjectLifecycle *m_project = nullptr;
    BoardSelector *m_boards = nullptr;
    QTimer m_timer;
    int m_interval = 0;
    QString m_name;
    QByteArray m_baseline;
    QByteArray m_lastWritten;
    QString m_ownPath;
    QSet<QString> m_held;
};
