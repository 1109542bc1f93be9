/*
 * Builds the fixed form of a path dialog in its constructor and leaves the meaning of the path to
 * the derived class. That class first calls setupForm for the names and the title, then showPath
 * whenever the displayed path or its status changes. Nothing here reads or stores a setting.
 */
#include "pathsettingdialog.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSpacerItem>
#include <QVBoxLayout>

PathSettingDialog::PathSettingDialog(QWidget *parent)
    : QDialog(parent)
{
    setMinimumWidth(500);

    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));

    m_titleLabel = new QLabel(this);
    m_titleLabel->setObjectName(QStringLiteral("titleLabel"));
    m_titleLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_titleLabel);

    m_pathEdit = new QLineEdit(this);
    m_pathEdit->setReadOnly(true);
    layout->addWidget(m_pathEdit);

    m_statusLabel = new QLabel(this);
    m_statusLabel->setObjectName(QStringLiteral("statusLabel"));
    m_statusLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(m_statusLabel);

    // Created without a parent because addLayout below hands it to the outer layout; the buttons
    // themselves belong to the dialog.
    auto *buttonLayout = new QHBoxLayout();
    buttonLayout->setObjectName(QStringLiteral("buttonLayout"));
    m_setButton = new QPushButton(tr("Set New..."), this);
    m_setButton->setObjectName(QStringLiteral("setButton"));
    m_resetButton = new QPushButton(tr("Reset"), this);
    m_resetButton->setObjectName(QStringLiteral("resetButton"));
    buttonLayout->addWidget(m_setButton);
    buttonLayout->addWidget(m_resetButton);
    layout->addLayout(buttonLayout);

    layout->addItem(new QSpacerItem(20, 40, QSizePolicy::Minimum, QSizePolicy::Expanding));

    auto *bottomLayout = new QHBoxLayout();
    bottomLayout->setObjectName(QStringLiteral("bottomLayout"));
    bottomLayout->addItem(new QSpacerItem(40, 20, QSizePolicy::Expanding, QSizePolicy::Minimum));
    m_okButton = new QPushButton(tr("OK"), this);
    m_okButton->setObjectName(QStringLiteral("okButton"));
    m_cancelButton = new QPushButton(tr("Cancel"), this);
    m_cancelButton->setObjectName(QStringLiteral("cancelButton"));
    bottomLayout->addWidget(m_okButton);
    bottomLayout->addWidget(m_cancelButton);
    layout->addLayout(bottomLayout);

    // Cancel is the one button wired here, since closing with a rejected result is the same for
    // every path; the other three do nothing until a derived class connects them.
    connect(m_cancelButton, &QPushButton::clicked, this, &QDialog::reject);
}

void PathSettingDialog::setupForm(const QString &p_objectName, const QString &p_windowTitle,
                                  const QString &p_title, const QString &p_pathEditName)
{
    setObjectName(p_objectName);
    setWindowTitle(p_windowTitle);
    m_titleLabel->setText(p_title);
    m_pathEdit->setObjectName(p_pathEditName);
}

// Replaces both texts together, so a caller has to pass the status that belongs to this path; an
// empty status clears the previous one.
void PathSettingDialog::showPath(const QString &p_path, const QString &p_status)
{
    m_pathEdit->setText(p_path);
    m_statusLabel->setText(p_status);
}
