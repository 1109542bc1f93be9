/*
 * Builds a dialog with a single text field that hands the typed name over by signal. OK emits the
 * name and then closes the dialog as accepted; Cancel closes it without the signal.
 */
#include "cartwall/newsoundboarddialog.h"

#include <QDebug>
#include <QDialogButtonBox>
#include <QEvent>
#include <QLineEdit>
#include <QVBoxLayout>

NewSoundBoardDialog::NewSoundBoardDialog(QWidget *parent)
    : QDialog(parent)
{
    setObjectName(QStringLiteral("NewSoundBoardDialog"));
    setWindowModality(Qt::ApplicationModal);
    resize(249, 75);

    m_layout = new QVBoxLayout(this);
    m_layout->setObjectName(QStringLiteral("verticalLayout"));
    m_lineEdit = new QLineEdit(this);
    m_lineEdit->setObjectName(QStringLiteral("lineEdit"));
    m_layout->addWidget(m_lineEdit);
    m_buttonBox = new QDialogButtonBox(QDialogButtonBox::Ok | QDialogButtonBox::Cancel, Qt::Horizontal, this);
    m_buttonBox->setObjectName(QStringLiteral("buttonBox"));
    m_layout->addWidget(m_buttonBox);

    // Slots run in the order of their connection, so the name goes out while the dialog is still
    // open, before accept() closes it.
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &NewSoundBoardDialog::validateSoundBoardName);
    connect(m_buttonBox, &QDialogButtonBox::accepted, this, &QDialog::accept);
    connect(m_buttonBox, &QDialogButtonBox::rejected, this, &QDialog::reject);
    retranslateUi();
}

QLineEdit *NewSoundBoardDialog::lineEdit() const
{
    return m_lineEdit;
}

// Passes the text on as typed, empty or blank included, and does not close the dialog itself.
void NewSoundBoardDialog::validateSoundBoardName()
{
    qDebug() << "NEWSOUNDBOARDDIALOG: name =" << m_lineEdit->text();
    emit addSoundBoardAs(m_lineEdit->text());
}

void NewSoundBoardDialog::changeEvent(QEvent *event)
{
    if (event->type() == QEvent::LanguageChange)
        retranslateUi();
    QDialog::changeEvent(event);
}

void NewSoundBoardDialog::retranslateUi()
{
    setWindowTitle(tr("Set Sound Board Name"));
}
