/*
 * Emits clicked() on a left press, then passes each press on to QFrame.
 */
#include "clickableframe.h"

#include <QMouseEvent>

ClickableFrame::ClickableFrame(QWidget *parent)
    : QFrame(parent)
{
}

void ClickableFrame::mousePressEvent(QMouseEvent *event)
{
    if (event->button() == Qt::LeftButton)
        emit clicked();
    QFrame::mousePressEvent(event);
}
