#pragma once

#include <QDialog>
#include <QDir>
#include <QString>

class QListWidget;
class QPushButton;

// Adds, renames, duplicates, deletes, exports and imports project files of the
// projects folder and hands back the project to open next. It works on files
// only; a new project is a copy of the blank project.
class ProjectManagerDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ProjectManagerDialog(QWidget *parent = nullptr);

    QString selectedProjectName() const { return m_selectedName; }
    QListWidget *projectList() const { return m_list; }
    QDir projectDir() const { return m_dir; }
    void refreshList();
    // How long an import may wait for its file.
    void setImportDeadline(int p_ms) { m_importDeadlineMs = p_ms; }

signals:
    void projectRenamed(QString p_old, QString p_new);

public slots:
    void addProject();
    void renameProject();
    void duplicateProject();
    void deleteProject();
    void exportProject();
    void importProject();

protected:
    // The operator's answers; tests give their own.
    virtual QString askText(const QString &p_title, const QString &p_label, const QString &p_text, bool *p_ok);
    virtual QString askExportPath(const QString &p_fileName);
    virtual QString askImportPath();
    virtual bool confirmDelete(const QString &p_name);

private:
    void buildForm();
    QPushButton *addActionButton(const QString &p_name, const QString &p_text, const QString &p_icon);
    QString currentName() const;
    void selectName(const QString &p_name);
    // The file name for the operator's answer, or empty after telling why.
    QString acceptedName(const QString &p_title, const QString &p_text);
    void setActionsEnabled(bool p_enabled);

    QDir m_dir;
    QString m_selectedName;
    QListWidget *m_list = nullptr;
    QPushButton *m_closeButton = nullptr;
    QList<QPushButton *> m_actionButtons;
    int m_importDeadlineMs;
};
