#pragma once

#include <QLabel>

class RemoteService;

// The desk's sign that the remote control was asked for and is not running,
// with the reason; hidden while it runs or is off.
class RemoteStatusLabel : public QLabel
{
    Q_OBJECT

public:
    RemoteStatusLabel(RemoteService *p_service, QWidget *p_parent = nullptr);

private:
    void showProblem(const QString &p_problem);
};
