#pragma once

#include "project/projectdocument.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>

class BoardSelector;
class ProjectOutputLink;
class QComboBox;
class QWidget;
class SoundBoard;
class pad;

// The life of the project files: the list in the project selector, the blank
// project, loading with its guards, saving, save-as, and the two hidden pads
// (fallback and colour bars) of every board. The main window owns it and
// forwards its slots here; the monitors and the output are reached through
// the hooks below so that this class stays free of them.
class ProjectLifecycle : public QObject
{
    Q_OBJECT

public:
    static constexpr const char *BlankProjectName = "_BlankProject.vcw";
    static constexpr const char *ColorbarsFileName = "OTVP_Colorbars_4K.jpg";
    static constexpr const char *EmergencyFileName = "OTVP_Emergency.jpg";

    struct Hooks
    {
        std::function<bool()> isPlaying;              // the crossfader plays
        std::function<void()> startLoading;           // loading overlay
        std::function<void()> finishLoading;
        std::function<void(pad *)> setEmergencyPad;   // emergency panel
        std::function<void(pad *)> setColorbarsPad;   // PGM monitor
        std::function<void()> forgetProgramSource;    // before the boards are replaced
    };

    ProjectLifecycle(BoardSelector *p_boards, QComboBox *p_selector, QWidget *p_dialogParent,
                     QObject *parent = nullptr);

    void setHooks(const Hooks &p_hooks) { m_hooks = p_hooks; }
    void setOutputLink(ProjectOutputLink *p_link) { m_output = p_link; }

    QString presetsDir() const;
    QString presetPath(const QString &p_name) const;
    QString currentProjectName() const { return m_currentProjectName; }
    // True while a question of a load (save first, reload) or its save-as is
    // open: the show must not change under it, the remote is refused.
    bool isLoadQuestionOpen() const { return m_questionsOpen > 0; }
    // True when the boards differ from what was last loaded or saved.
    bool isModified() const;

    bool writeProjectFile(const QString &p_path);
    // Applies the file only when it was read whole; otherwise the open show stays.
    bool readProjectFile(const QString &p_path);
    QString lastError() const { return m_lastError; }

    // Sorted as the project selector shows them: '_' names first, then case-folded.
    static QStringList sortedProjectNames(const QStringList &p_names);
    // Writes the emergency picture and the colour bars to the data folder when missing.
    static void preparePictures();

public slots:
    void refreshProjectList();
    // p_name: the show to open instead of the blank project, when it loads.
    void loadInitialProject(const QString &p_name = QString());
    // True when the project was loaded.
    bool loadPreset(QString p_presetName);
    // True when the project was written (for the blank project: when save-as was completed).
    bool savePreset();
    bool savePresetAs(QString p_presetName);
    void applyFallbackContent(QString path);
    // The project manager renamed p_old to p_new: the loaded project follows it.
    void followRename(const QString &p_old, const QString &p_new);

signals:
    void projectLoaded(QString p_name);
    void projectSaved(QString p_name);

private:
    ProjectDocument currentDocument(const QString &p_name) const;
    void rememberSaved();
    bool ensureBlankTemplate();
    void ensureRequiredBoard();
    bool saveBlankAs();
    bool confirmReload(const QString &p_name);
    void warnNotLoaded(const QString &p_title, const QString &p_text);
    static QString extractResource(const QString &p_resource, bool p_replace);
    void prepareBoard(SoundBoard *p_board);
    void logColorbarsDiagnostic(const QString &p_path);
    void logColorbarsPad(const pad *p_pad);
    bool askToSaveCurrent(const QString &p_next);
    void initialiseAfterLoad(const QString &p_name);
    void initialiseHiddenPad(pad *p_pad, const char *p_fileName, const std::function<void(pad *)> &p_hook,
                             const char *p_label);
    void showColorbars();
    void selectWithoutLoading(const QString &p_name);

    BoardSelector *m_boards = nullptr;
    QComboBox *m_selector = nullptr;
    QWidget *m_dialogParent = nullptr;
    ProjectOutputLink *m_output = nullptr;
    Hooks m_hooks;
    QString m_currentProjectName;
    QString m_lastError;
    // The text of the project as last loaded or saved, to tell unsaved edits.
    QByteArray m_savedText;
    // A stored output whose display was absent at load: written back until the
    // operator chooses another.
    bool m_hasAbsentOutput = false;
    ProjectOutput m_absentOutput;
    int m_questionsOpen = 0;
};
