/*
 * Asks for a preset name and hands on only one that passes the checks. The Save button runs
 * validatePresetName(), which either warns and leaves the dialog open for another try or emits
 * savePresetAs() and closes it. The list of taken names is a copy made at construction.
 */
#include "project/savepresetdialog.h"

#include "project/projectname.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QPushButton>
#include <QVBoxLayout>

SavePresetDialog::SavePresetDialog(QWidget *parent, const QStringList &p_existingNames)
    : QDialog(parent)
    , m_existingNames(p_existingNames)
{
    setObjectName(QStringLiteral("SavePresetDialog"));
    setWindowTitle(tr("Save Preset"));
    setWindowModality(Qt::ApplicationModal);
    resize(281, 100);
    m_layout = new QVBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("verticalLayout"));
    m_lineEdit = new QLineEdit(this);
    m_lineEdit->setObjectName(QStringLiteral("lineEdit"));
    m_layout->addWidget(m_lineEdit);
    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Save | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    m_layout->addWidget(m_buttonBox);
    // The click goes to the check and not to accept(), so a refused name cannot close the dialog.
    connect(m_buttonBox->button(QDialogButtonBox::Save), &QPushButton::clicked, this,
            &SavePresetDialog::validatePresetName);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
}

void SavePresetDialog::validatePresetName()
{
    QString error;
    // From here on the returned name counts, not the raw input; an empty one means refusal, with
    // or without an error text.
    const QString name = ProjectName::fileName(m_lineEdit->text(), &error);
    if (name.isEmpty()) {
        qDebug() << "[SAVE PRESET] refused a name:" << m_lineEdit->text() << error;
        QMessageBox::warning(this, tr("Save Preset"), error.isEmpty() ? tr("Please enter a preset name.") : error);
        return;
    }
    if (m_existingNames.contains(name, Qt::CaseInsensitive)) {
        qDebug() << "[SAVE PRESET] refused an existing name:" << name;
        QMessageBox::warning(this, tr("Save Preset"), tr("This project already exists."));
        return;
    }
    qDebug() << "[SAVE PRESET] accepted:" << name;
    // Emitted before accept(), so directly connected slots run while the dialog is still open.
    emit savePresetAs(name);
    accept();
}
