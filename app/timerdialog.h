#pragma once

#include <QDialog>
#include <QList>
#include <QTime>

class QListWidget;
class QTimeEdit;

// Edits up to fifteen countdown target times, one row each.
class TimerDialog : public QDialog
{
    Q_OBJECT

public:
    static constexpr int MaximumTimers = 15;

    explicit TimerDialog(QWidget *parent = nullptr);

    // Replaces every row with one row per time, in list order.
    void setTimes(const QList<QTime> &p_times);
    QList<QTime> times() const;

    int timerCount() const;

    // The current time rounded up to the next whole minute.
    static QTime defaultTime(const QTime &p_now);

private slots:
    void addTimer();
    void removeTimer();
    void validateTimer();

private:
    void buildForm();
    void clearTimers();

    QListWidget *m_listWidget = nullptr;
    QList<QTimeEdit *> m_editors;
};
