/*
 * Shows a list of time editors that grows and shrinks at its end. Each list row matches the entry
 * of m_editors at the same index, so addTimer and removeTimer change both together. buildForm has
 * to come before the first addTimer, because it creates the list. setTimes fills the rows through
 * addTimer as well, so the MaximumTimers limit holds for it too.
 */
#include "timerdialog.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QListWidget>
#include <QPointer>
#include <QTimeEdit>
#include <QToolButton>
#include <QVBoxLayout>

TimerDialog::TimerDialog(QWidget *parent)
    : QDialog(parent)
{
    buildForm();
    addTimer();
}

void TimerDialog::buildForm()
{
    setObjectName(QStringLiteral("TimerDialog"));
    setWindowTitle(tr("Set Target times for countdown"));
    resize(420, 320);

    auto *layout = new QVBoxLayout(this);
    layout->setObjectName(QStringLiteral("verticalLayout"));

    auto *titleLabel = new QLabel(tr("Set target times for countdown"), this);
    titleLabel->setObjectName(QStringLiteral("windowTitleLabel"));
    titleLabel->setAlignment(Qt::AlignCenter);
    layout->addWidget(titleLabel);

    auto *buttonLayout = new QHBoxLayout();
    buttonLayout->setObjectName(QStringLiteral("buttonLayout"));
    auto makeButton = [this, buttonLayout](const char *name, const QString &text) {
        auto *button = new QToolButton(this);
        button->setObjectName(QLatin1String(name));
        button->setText(text);
        buttonLayout->addWidget(button);
        return button;
    };
    QToolButton *addButton = makeButton("addTimerButton", tr("+"));
    QToolButton *removeButton = makeButton("removeTimerButton", tr("-"));
    QToolButton *validateButton = makeButton("validateTimerButton", tr("Validate"));
    layout->addLayout(buttonLayout);

    m_listWidget = new QListWidget(this);
    m_listWidget->setObjectName(QStringLiteral("timerListWidget"));
    layout->addWidget(m_listWidget);

    connect(addButton, &QToolButton::clicked, this, &TimerDialog::addTimer);
    connect(removeButton, &QToolButton::clicked, this, &TimerDialog::removeTimer);
    connect(validateButton, &QToolButton::clicked, this, &TimerDialog::validateTimer);
}

// 10:15:20 gets 40 seconds added and becomes 10:16:00, while 10:15:00 stays as it is. addSecs
// wraps at midnight, so 23:59:30 gives 00:00:00.
QTime TimerDialog::defaultTime(const QTime &p_now)
{
    // Milliseconds are dropped, so 10:15:00.400 counts as a whole minute and is not moved on.
    QTime time(p_now.hour(), p_now.minute(), p_now.second());
    if (time.second() > 0)
        time = time.addSecs(60 - time.second());
    return time;
}

void TimerDialog::addTimer()
{
    // At the limit this only logs and returns, so a caller has to compare the count to learn
    // whether a row was added.
    if (m_editors.size() >= MaximumTimers) {
        qDebug() << "TIMERDIALOG: maximum number of timers reached" << MaximumTimers;
        return;
    }

    auto *row = new QWidget(m_listWidget);
    auto *rowLayout = new QHBoxLayout(row);
    // The editor is not in m_editors yet, hence the + 1. Rows are removed only from the end, which
    // keeps the numbers without gaps.
    rowLayout->addWidget(new QLabel(tr("TIMER %1").arg(m_editors.size() + 1), row));
    auto *editor = new QTimeEdit(row);
    editor->setDisplayFormat(QStringLiteral("HH:mm:ss"));
    editor->setTime(defaultTime(QTime::currentTime()));
    rowLayout->addWidget(editor);

    // Passing the list to the constructor already appends the item.
    auto *item = new QListWidgetItem(m_listWidget);
    // The item does not take its height from the widget set on it, so the row's size is handed
    // over here.
    item->setSizeHint(row->sizeHint());
    m_listWidget->setItemWidget(item, row);
    m_editors.append(editor);
    qDebug() << "TIMERDIALOG: timer added" << m_editors.size();
}

void TimerDialog::removeTimer()
{
    const int count = m_listWidget->count();
    if (count == 0)
        return;
    QListWidgetItem *item = m_listWidget->item(count - 1);
    // The view only schedules its row widgets for deletion; delete it now so
    // the editor list never points at a row that is gone.
    QPointer<QWidget> row = m_listWidget->itemWidget(item);
    delete item;
    // The QPointer is null if the row went with the item, and deleting null does nothing. The
    // editor is a child of the row and goes too, so its pointer must leave m_editors next.
    delete row.data();
    m_editors.removeLast();
    qDebug() << "TIMERDIALOG: timer removed" << m_editors.size();
}

void TimerDialog::validateTimer()
{
    qDebug() << "TIMERDIALOG: validated" << m_editors.size() << "timers";
    // The rows stay in place, so times() can still be read after the dialog closes.
    accept();
}

void TimerDialog::clearTimers()
{
    while (m_listWidget->count() > 0)
        removeTimer();
}

void TimerDialog::setTimes(const QList<QTime> &p_times)
{
    clearTimers();
    for (const QTime &time : p_times) {
        const int before = m_editors.size();
        addTimer();
        // Given sixteen times, the last addTimer adds nothing; without this check the sixteenth
        // would overwrite the fifteenth.
        if (m_editors.size() > before)
            m_editors.last()->setTime(time);
    }
}

QList<QTime> TimerDialog::times() const
{
    QList<QTime> result;
    result.reserve(m_editors.size());
    for (const QTimeEdit *editor : m_editors)
        result.append(editor->time());
    return result;
}

int TimerDialog::timerCount() const
{
    return m_editors.size();
}
