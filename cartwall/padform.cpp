/*
 * Builds a pad's form: one checkable button filling a grid without margins, owned by the form
 * widget through Qt's parent links.
 */
#include "cartwall/padform.h"

#include "cartwall/pad.h"

#include <QGridLayout>
#include <QPushButton>

void PadForm::setupUi(QWidget *form)
{
    if (form->objectName().isEmpty())
        form->setObjectName(QStringLiteral("pad"));
    form->resize(103, 98);
    form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    gridLayout = new QGridLayout(form);
    gridLayout->setObjectName(QStringLiteral("gridLayout"));
    gridLayout->setSpacing(0);
    gridLayout->setContentsMargins(0, 0, 0, 0);
    button = new QPushButton(form);
    button->setObjectName(QStringLiteral("button"));
    // Starts disabled, and nothing in this struct enables it.
    button->setEnabled(false);
    button->setSizePolicy(QSizePolicy::Minimum, QSizePolicy::Minimum);
    button->setCheckable(true);
    button->setFlat(false);
    button->setDefault(false);
    gridLayout->addWidget(button, 0, 0);
    // Must come after the button is created, because it sets the button's text.
    retranslateUi(form);
}

void PadForm::retranslateUi(QWidget *form)
{
    form->setWindowTitle(pad::tr("Form"));
    button->setText(pad::tr("No Content"));
}
