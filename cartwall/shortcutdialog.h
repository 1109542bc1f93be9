#pragma once

#include <QDialog>

// Captures one key for a pad's shortcut: the first key pressed without any
// modifier is taken and the dialog accepts; keys with modifiers are ignored.
class ShortcutDialog : public QDialog
{
    Q_OBJECT

public:
    explicit ShortcutDialog(QWidget *parent = nullptr);

    // Qt::Key_unknown until a key was captured.
    int capturedKey() const;

protected:
    void keyPressEvent(QKeyEvent *event) override;

private:
    int m_capturedKey = Qt::Key_unknown;
};
