/*
 * Shows or hides a warning label from the service's problem text, taken once at construction and
 * again on each problemChanged.
 */
#include "remote/remotestatuslabel.h"

#include "remote/remoteservice.h"

#include <QDebug>

RemoteStatusLabel::RemoteStatusLabel(RemoteService *p_service, QWidget *p_parent)
    : QLabel(p_parent)
{
    setObjectName(QStringLiteral("remoteStatus"));
    setStyleSheet(QStringLiteral("QLabel {color: #ff6060; font-weight: bold;}"));
    setTextFormat(Qt::PlainText);
    hide();
    connect(p_service, &RemoteService::problemChanged, this, &RemoteStatusLabel::showProblem);
    // A problem that arose before the connect above sent its signal too early for this label, so
    // the current one is fetched here.
    showProblem(p_service->lastProblem());
}

void RemoteStatusLabel::showProblem(const QString &p_problem)
{
    // An empty text means no problem.
    setVisible(!p_problem.isEmpty());
    setText(tr("REMOTE NOT RUNNING"));
    setToolTip(tr("Remote control is not running: %1").arg(p_problem));
    setAccessibleDescription(toolTip());
    if (!p_problem.isEmpty())
        qDebug().noquote() << "MAINWINDOW: remote control problem shown:" << p_problem;
}
