#pragma once

#include <QDialog>
#include <QStringList>

class QDialogButtonBox;
class QLineEdit;
class QVBoxLayout;

// Asks for the name under which the blank project's content is saved; refuses
// an empty name, one that is no plain file name of the projects folder and one
// that exists already in any letter case.
class SavePresetDialog : public QDialog
{
    Q_OBJECT

public:
    SavePresetDialog(QWidget *parent, const QStringList &p_existingNames);

    QLineEdit *lineEdit() const { return m_lineEdit; }
    QDialogButtonBox *buttonBox() const { return m_buttonBox; }

signals:
    void savePresetAs(QString p_name);

public slots:
    void validatePresetName();

private:
    QStringList m_existingNames;
    QVBoxLayout *m_layout = nullptr;
    QLineEdit *m_lineEdit = nullptr;
    QDialogButtonBox *m_buttonBox = nullptr;
};
