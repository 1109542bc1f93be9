/*
 * Builds named sections of JSON and emits, as one object, those whose value differs from the one
 * last emitted. A mark or a poll tick sets dirty flags and calls schedule(), which starts the
 * single-shot push timer; its timeout passes through onTimer() to pushNow(), which builds,
 * compares and emits. The sections share that timer and the last push time, so marks made while it
 * runs join the same push. Marks are kept while inactive, but no timer is started for them.
 */
#include "remotestatepublisher.h"

#include <QDebug>
#include <QLoggingCategory>
#include <QTimer>

// One line per push: off unless asked for (QT_LOGGING_RULES="otvp.remote.push=true").
Q_LOGGING_CATEGORY(remotePushLog, "otvp.remote.push", QtWarningMsg)

RemoteStatePublisher::RemoteStatePublisher(QObject *p_parent)
    : QObject(p_parent)
    , m_pushTimer(new QTimer(this))
    , m_pollTimer(new QTimer(this))
    , m_slowTimer(new QTimer(this))
{
    m_monotonic.start();
    // Backdated by one interval, so the first push is due at once: a start at 0 gives -100, and
    // -100 + 100 - 0 is a delay of 0.
    m_lastPushMs = now() - MinIntervalMs;
    m_pushTimer->setSingleShot(true);
    m_pushTimer->setTimerType(Qt::PreciseTimer);
    connect(m_pushTimer, &QTimer::timeout, this, &RemoteStatePublisher::onTimer);
    m_pollTimer->setInterval(MinIntervalMs);
    connect(m_pollTimer, &QTimer::timeout, this, [this] {
        // Without a function set, polling goes on until setActive(false) is called.
        if (m_wanted && !m_wanted()) {
            setActive(false);
            return;
        }
        for (Section &section : m_sections)
            section.dirty = section.dirty || section.polled;
        schedule();
    });
    m_slowTimer->setInterval(SlowIntervalMs);
    connect(m_slowTimer, &QTimer::timeout, this, &RemoteStatePublisher::markAllDirty);
}

void RemoteStatePublisher::setActive(bool p_active)
{
    if (p_active == isActive())
        return;
    qDebug() << "REMOTE: state publishing" << (p_active ? "started" : "stopped");
    if (p_active) {
        // The poll timer must run before markAllDirty(), since isActive() reads it and schedule()
        // does nothing while inactive.
        m_pollTimer->start();
        m_slowTimer->start();
        markAllDirty();
    } else {
        m_pollTimer->stop();
        m_slowTimer->stop();
        m_pushTimer->stop();
    }
}

bool RemoteStatePublisher::isActive() const
{
    return m_pollTimer->isActive();
}

void RemoteStatePublisher::addSection(const QString &p_name, Builder p_build, bool p_polled)
{
    m_sections.append(Section{p_name, std::move(p_build), p_polled, true});
    schedule();
}

void RemoteStatePublisher::setClock(std::function<qint64()> p_clock)
{
    m_clock = std::move(p_clock);
    // Times of two clocks cannot be compared, so the last push is set anew on the new clock.
    m_lastPushMs = now() - MinIntervalMs;
}

void RemoteStatePublisher::markDirty(const QString &p_name)
{
    for (Section &section : m_sections)
        section.dirty = section.dirty || section.name == p_name;
    schedule();
}

void RemoteStatePublisher::markAllDirty()
{
    for (Section &section : m_sections)
        section.dirty = true;
    schedule();
}

int RemoteStatePublisher::delayBeforeNextPush() const
{
    // With the last push at 1000 and now at 1030, 70 ms are left. The upper bound keeps a clock
    // that jumped back from delaying a push by more than one interval.
    return int(qBound<qint64>(qint64(0), m_lastPushMs + MinIntervalMs - now(), qint64(MinIntervalMs)));
}

void RemoteStatePublisher::schedule()
{
    if (isActive() && !m_pushTimer->isActive())
        m_pushTimer->start(delayBeforeNextPush());
}

// A timer may fire a little early; the push waits for the full interval.
void RemoteStatePublisher::onTimer()
{
    const int delay = delayBeforeNextPush();
    if (delay > 0) {
        m_pushTimer->start(delay);
        return;
    }
    pushNow();
}

void RemoteStatePublisher::pushNow()
{
    m_lastPushMs = now();
    QJsonObject changes;
    for (Section &section : m_sections) {
        if (!section.dirty)
            continue;
        // Cleared before build() runs, so a mark set during the build stays for a later push.
        section.dirty = false;
        const QJsonValue value = section.build();
        const auto sent = m_sent.constFind(section.name);
        // A section never sent before goes out whatever its value. m_sent outlives
        // setActive(false), so a restart does not emit unchanged sections again.
        if (sent != m_sent.constEnd() && sent.value() == value)
            continue;
        m_sent.insert(section.name, value);
        changes.insert(section.name, value);
    }
    if (changes.isEmpty())
        return;
    qCDebug(remotePushLog) << "REMOTE: state pushed" << changes.keys();
    emit changed(changes);
}

qint64 RemoteStatePublisher::now() const
{
    return m_clock ? m_clock() : m_monotonic.elapsed();
}
