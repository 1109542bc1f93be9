#pragma once

class QGridLayout;
class QPushButton;
class QWidget;

// Widgets of the pad form (built in code, no .ui file).
struct PadForm
{
    QGridLayout *gridLayout = nullptr;
    QPushButton *button = nullptr;

    void setupUi(QWidget *form);
    void retranslateUi(QWidget *form);
};
