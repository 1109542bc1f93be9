/*
 * Declares a dialog whose result arrives through a signal; lineEdit() lets the caller reach the
 * text field directly.
 */
#pragma once

#include <QDialog>

class QDialogButtonBox;
class QLineEdit;
class QVBoxLayout;

// Small modal dialog in which the operator names a new board.
class NewSoundBoardDialog : public QDialog
{
    Q_OBJECT

public:
    explicit NewSoundBoardDialog(QWidget *parent = nullptr);

    QLineEdit *lineEdit() const;

signals:
    // Receivers have to handle an empty or blank name themselves.
    void addSoundBoardAs(QString name);

public slots:
    void validateSoundBoardName();

protected:
    void changeEvent(QEvent *event) override;

private:
    void retranslateUi();

    QVBoxLayout *m_layout = nullptr;
    QLineEdit *m_lineEdit = nullptr;
    QDialogButtonBox *m_buttonBox = nullptr;
};
