#pragma once

#include <QElapsedTimer>
#include <QHash>
#include <QJsonObject>
#include <QJsonValue>
#include <QList>
#include <QObject>
#include <QString>

#include <functional>

class QTimer;

// Pushes the sections of the state that changed since the last push, never
// more often than every MinIntervalMs: changes in between are coalesced into
// the next push. The program section is looked at on every interval (its
// positions move without a signal), the others when marked and once a second.
// It works only while active: while nobody listens, it does nothing at all.
class RemoteStatePublisher : public QObject
{
    Q_OBJECT

public:
    static constexpr int MinIntervalMs = 100;
    static constexpr int SlowIntervalMs = 1000;

    using Builder = std::function<QJsonValue()>;

    explicit RemoteStatePublisher(QObject *p_parent = nullptr);

    void addSection(const QString &p_name, Builder p_build, bool p_polled = false);
    // Active: polls and pushes. p_wanted, asked on every poll, stops it when false.
    void setActive(bool p_active);
    bool isActive() const;
    void setWanted(std::function<bool()> p_wanted) { m_wanted = std::move(p_wanted); }
    // Milliseconds on a monotonic clock (tests drive their own).
    void setClock(std::function<qint64()> p_clock);

    void markDirty(const QString &p_name);
    void markAllDirty();
    // How long the next push waits from now: 0 when the last was long enough ago.
    int delayBeforeNextPush() const;
    qint64 lastPushMs() const { return m_lastPushMs; }
    // Builds the marked sections and emits those that changed; tests call it directly.
    void pushNow();

signals:
    void changed(const QJsonObject &p_changes);

private:
    struct Section
    {
        QString name;
        Builder build;
        bool polled = false;
        bool dirty = true;
    };

    void schedule();
    void onTimer();
    qint64 now() const;

    QList<Section> m_sections;
    QHash<QString, QJsonValue> m_sent;
    QTimer *m_pushTimer = nullptr;
    QTimer *m_pollTimer = nullptr;
    QTimer *m_slowTimer = nullptr;
    QElapsedTimer m_monotonic;
    std::function<qint64()> m_clock;
    std::function<bool()> m_wanted;
    qint64 m_lastPushMs = -MinIntervalMs;
};
