#pragma once

#include "app/pathsettingdialog.h"

// Chooses the external video editor a pad can open its file with. Reset
// takes effect at once; a new choice only on OK.
class AudioEditorDialog : public PathSettingDialog
{
    Q_OBJECT

public:
    explicit AudioEditorDialog(QWidget *parent = nullptr);

    QString candidate() const { return m_candidate; }

private slots:
    void setNewEditor();
    void resetEditor();
    void saveEditor();

private:
    void refreshDisplay();

    QString m_candidate;
};
