/*
 * Edits one stored path, the external video editor, through a working copy in m_candidate. The
 * constructor fills the copy from AppSettings, the set and reset slots change it and redraw the
 * form, and OK writes it back before accepting the dialog.
 */
#include "audioeditordialog.h"

#include "base/appsettings.h"

#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QMessageBox>
#include <QPushButton>

AudioEditorDialog::AudioEditorDialog(QWidget *parent)
    : PathSettingDialog(parent)
{
    setupForm(QStringLiteral("AudioEditorDialog"), tr("Manage Video Editor"),
              tr("Current Video Editor"), QStringLiteral("editorPathEdit"));
    connect(m_setButton, &QPushButton::clicked, this, &AudioEditorDialog::setNewEditor);
    connect(m_resetButton, &QPushButton::clicked, this, &AudioEditorDialog::resetEditor);
    connect(m_okButton, &QPushButton::clicked, this, &AudioEditorDialog::saveEditor);

    m_candidate = AppSettings::videoEditor();
    refreshDisplay();
}

void AudioEditorDialog::refreshDisplay()
{
    if (m_candidate.isEmpty())
        showPath(tr("No editor configured"), QString());
    else
        showPath(m_candidate, QFileInfo(m_candidate).fileName());
}

void AudioEditorDialog::setNewEditor()
{
    const QString path = QFileDialog::getOpenFileName(this, tr("Select Video Editor"));
    // An empty path means the file dialog was cancelled; the earlier candidate stays.
    if (path.isEmpty()) {
        qDebug() << "VIDEOEDITOR: no program chosen";
        return;
    }
    qDebug() << "VIDEOEDITOR: candidate" << path;
    m_candidate = path;
    refreshDisplay();
}

void AudioEditorDialog::resetEditor()
{
    // The stored setting is removed here, not on OK, so leaving the dialog afterwards does not
    // bring the old editor back.
    AppSettings::removeVideoEditor();
    m_candidate.clear();
    refreshDisplay();
    qDebug() << ">>> VIDEO EDITOR RESET";
    QMessageBox::information(this, tr("Video Editor"), tr("Video editor reset done!"));
}

void AudioEditorDialog::saveEditor()
{
    AppSettings::setVideoEditor(m_candidate);
    qDebug() << ">>> VIDEO EDITOR SAVED" << m_candidate;
    accept();
}
