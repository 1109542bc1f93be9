#pragma once

#include <QAbstractButton>
#include <QApplication>
#include <QMap>
#include <QMessageBox>
#include <QPointer>
#include <QPushButton>
#include <QStringList>
#include <QTimer>

// What a message box showed before the test answered it.
struct MessageBoxRecord
{
    bool seen = false;
    QString title;
    QString text;
    QStringList buttons;
    QMap<QString, QMessageBox::ButtonRole> roles;
    QString defaultButton;
};

// Polls for the next modal widget of type T and hands it to p_answer once it is
// up. Used to drive dialogs and message boxes that block in exec().
template<typename T, typename Answer>
void answerNextModal(Answer p_answer)
{
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, p_answer] {
        T *widget = qobject_cast<T *>(QApplication::activeModalWidget());
        if (!widget || !widget->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        p_answer(widget);
    });
    timer->start();
}

// Records what the box shows, then clicks the button p_pick chooses (rejects
// the box when it chooses none).
template<typename Pick>
void answerNextMessageBoxWith(Pick p_pick, MessageBoxRecord *p_record)
{
    answerNextModal<QMessageBox>([p_pick, p_record](QMessageBox *box) {
        p_record->seen = true;
        p_record->title = box->windowTitle();
        p_record->text = box->text();
        for (QAbstractButton *button : box->buttons()) {
            p_record->buttons << button->text();
            p_record->roles.insert(button->text(), box->buttonRole(button));
        }
        if (box->defaultButton())
            p_record->defaultButton = box->defaultButton()->text();
        if (QAbstractButton *target = p_pick(box))
            target->click();
        else
            box->reject();
    });
}

// Clicks the button with the given text on the next message box.
inline void answerNextMessageBox(const QString &p_buttonText, MessageBoxRecord *p_record)
{
    answerNextMessageBoxWith(
        [p_buttonText](QMessageBox *box) -> QAbstractButton * {
            for (QAbstractButton *button : box->buttons()) {
                if (button->text() == p_buttonText)
                    return button;
            }
            return nullptr;
        },
        p_record);
}

// Clicks the given standard button on the next message box.
inline void answerNextMessageBox(QMessageBox::StandardButton p_button, MessageBoxRecord *p_record)
{
    answerNextMessageBoxWith([p_button](QMessageBox *box) -> QAbstractButton * { return box->button(p_button); },
                             p_record);
}
