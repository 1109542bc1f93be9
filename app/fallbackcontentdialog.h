#pragma once

#include "app/pathsettingdialog.h"

// Chooses what the emergency pads play: the compiled-in picture or a media
// file. Nothing is stored until OK.
class FallbackContentDialog : public PathSettingDialog
{
    Q_OBJECT

public:
    explicit FallbackContentDialog(QWidget *parent = nullptr);

    QString candidate() const { return m_candidate; }

signals:
    void fallbackContentApplied(QString path);

private slots:
    void setNewFallback();
    void resetFallback();
    void saveFallback();

private:
    void refreshDisplay();

    QString m_candidate;
};
