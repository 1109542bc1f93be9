/*
 * Edits the stored fallback content through a working copy, m_candidate, read from AppSettings on
 * opening. Choosing a file and resetting change only the copy and redraw the form. OK stores the
 * copy, announces it with fallbackContentApplied and then accepts the dialog.
 */
#include "fallbackcontentdialog.h"

#include "base/appsettings.h"
#include "base/datafolder.h"

#include <QDebug>
#include <QFileDialog>
#include <QFileInfo>
#include <QPushButton>

FallbackContentDialog::FallbackContentDialog(QWidget *parent)
    : PathSettingDialog(parent)
{
    setupForm(QStringLiteral("FallbackContentDialog"), tr("Fallback Content"),
              tr("Current fallback content"), QStringLiteral("contentPathEdit"));
    connect(m_setButton, &QPushButton::clicked, this, &FallbackContentDialog::setNewFallback);
    connect(m_resetButton, &QPushButton::clicked, this, &FallbackContentDialog::resetFallback);
    connect(m_okButton, &QPushButton::clicked, this, &FallbackContentDialog::saveFallback);

    m_candidate = AppSettings::fallbackContent();
    refreshDisplay();
}

void FallbackContentDialog::refreshDisplay()
{
    // The order of the cases matters: the default is recognised by its value and shown as the
    // picture in the data folder, and anything else is treated as a path.
    if (m_candidate.isEmpty())
        showPath(tr("No fallback content configured"), QString());
    else if (m_candidate == AppSettings::defaultFallbackContent())
        showPath(DataFolder::filePath(QStringLiteral("OTVP_Emergency.jpg")), tr("Default fallback content"));
    else
        showPath(m_candidate, QFileInfo(m_candidate).fileName());
}

void FallbackContentDialog::setNewFallback()
{
    const QString path = QFileDialog::getOpenFileName(
        this, tr("Select Fallback Content"), QString(),
        tr("Media files (*.png *.jpg *.jpeg *.bmp *.gif *.webp *.mp4 *.mov *.avi *.mkv *.m4v);;"
           "Images (*.png *.jpg *.jpeg *.bmp *.gif *.webp);;"
           "Videos (*.mp4 *.mov *.avi *.mkv *.m4v);;"
           "All files (*.*)"));
    // Empty after a cancel; the earlier candidate stays.
    if (path.isEmpty()) {
        qDebug() << "FALLBACKCONTENT: no file chosen";
        return;
    }
    qDebug() << "FALLBACKCONTENT: candidate" << path;
    m_candidate = path;
    refreshDisplay();
}

void FallbackContentDialog::resetFallback()
{
    qDebug() << "FALLBACKCONTENT: reset to default";
    m_candidate = AppSettings::defaultFallbackContent();
    refreshDisplay();
}

void FallbackContentDialog::saveFallback()
{
    AppSettings::setFallbackContent(m_candidate);
    qDebug() << ">>> FALLBACK CONTENT APPLIED" << m_candidate;
    // Sent after storing, so a slot that reads the setting finds the new value.
    emit fallbackContentApplied(m_candidate);
    accept();
}
