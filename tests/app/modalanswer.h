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

// Clicks the button with the given text on the next message box (rejects the
// box when there is no such button) and records what the box showed.
inline void answerNextMessageBox(const QString &p_buttonText, MessageBoxRecord *p_record)
{
    answerNextModal<QMessageBox>([p_buttonText, p_record](QMessageBox *box) {
        p_record->seen = true;
        p_record->title = box->windowTitle();
        p_record->text = box->text();
        QAbstractButton *target = nullptr;
        for (QAbstractButton *button : box->buttons()) {
            p_record->buttons << button->text();
            p_record->roles.insert(button->text(), box->buttonRole(button));
            if (button->text() == p_buttonText)
                target = button;
        }
        if (box->defaultButton())
            p_record->defaultButton = box->defaultButton()->text();
        if (target)
            target->click();
        else
            box->reject();
    });
}
