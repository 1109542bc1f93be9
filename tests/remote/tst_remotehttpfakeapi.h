/*
 * Stands in for a real cartwall behind RemoteApi, so a transport can be tested without one. A
 * command goes into a list first; a fire that the preset reply accepts then stores the pad and
 * starts a timer, whose ticks rebuild the program and push it through stateChanged. Snapshots and
 * pushes are built from the same members, so they agree with each other. The countdown moves only
 * while an event loop runs.
 */
#pragma once

#include "remote/remoteapi.h"

#include <QJsonArray>
#include <QList>
#include <QPair>
#include <QTimer>

// A cartwall as the remote transports see it: one board of 2 x 3 pads, a
// record of every command, a reply that a test can set, and (when asked) a
// program that counts down after a fire, pushed ten times a second.
class FakeRemoteApi : public RemoteApi
{
public:
    explicit FakeRemoteApi(QObject *p_parent = nullptr)
        : RemoteApi(p_parent)
    {
        // The same 100 ms that tick() takes off the remaining time, so the countdown keeps pace
        // with the clock; change both together.
        m_countdown.setInterval(100);
        QObject::connect(&m_countdown, &QTimer::timeout, this, [this] { tick(); });
    }

    QList<QPair<QJsonObject, QString>> commands;
    Reply reply{200, QJsonObject{{"ok", true}}};
    // A fire puts the pad on air with this duration and starts the countdown.
    qint64 fireDurationMs = 0;
    // Every pad's title when set, else "Clip <row><column>".
    QString title;

    Reply execute(const QJsonObject &p_command, const QString &p_peer) override
    {
        // Recorded before the reply is looked at, so refused commands count too.
        commands.append({p_command, p_peer});
        // The first push goes out before the reply is returned. A missing row or column reads as
        // 0, and the command's board is not read.
        if (reply.status == 200 && fireDurationMs > 0 && p_command.value("command") == "fire")
            putOnAir(p_command.value("row").toInt(), p_command.value("column").toInt());
        return reply;
    }

    QJsonObject state() const override
    {
        return QJsonObject{{"boards", boards()}, {"program", m_program}, {"clock", "12:00:00"},
                           {"countdown", QJsonObject{{"title", ""}, {"value", ""}}}};
    }

    QJsonArray boards() const
    {
        QJsonArray pads;
        for (int row = 0; row < 2; ++row)
            for (int column = 0; column < 3; ++column) {
                // Both members are -1 until the first fire, so no pad matches.
                const bool onAir = row == m_onAirRow && column == m_onAirColumn;
                // Shortcuts count along the rows: row 1, column 2 gives 1 * 3 + 2 + 1, so F6.
                pads.append(QJsonObject{
                    {"row", row}, {"column", column}, {"title", title.isEmpty() ? QStringLiteral("Clip %1%2").arg(row).arg(column) : title},
                    {"type", "video"}, {"durationMs", 4000}, {"shortcut", QStringLiteral("F%1").arg(row * 3 + column + 1)},
                    {"color", column == 1 ? "#e0c020" : "#2050c0"}, {"playlists", QJsonArray()}, {"onAir", onAir}});
            }
        const QJsonObject news{{"index", 0}, {"name", "News"}, {"color", "#c03030"}, {"current", true},
                               {"rows", 2}, {"columns", 3}, {"pads", pads}};
        // A second board of another size, not current, whose one pad is empty and never on air.
        const QJsonObject sport{{"index", 1}, {"name", "Sport"}, {"color", "#30a030"}, {"current", false},
                                {"rows", 1}, {"columns", 1},
                                {"pads", QJsonArray{QJsonObject{{"row", 0}, {"column", 0}, {"title", ""},
                                                                {"type", "empty"}, {"durationMs", 0},
                                                                {"shortcut", ""}, {"color", "#000000"},
                                                                {"playlists", QJsonArray()}, {"onAir", false}}}}};
        return QJsonArray{news, sport};
    }

private:
    void putOnAir(int p_row, int p_column)
    {
        // These members must be set before boards() and programJson() read them for the push
        // below.
        m_onAirRow = p_row;
        m_onAirColumn = p_column;
        m_remainingMs = fireDurationMs;
        m_program = programJson();
        emit stateChanged(QJsonObject{{"boards", boards()}, {"program", m_program}});
        m_countdown.start();
    }

    void tick()
    {
        // Held at 0 so that positionMs never passes durationMs: a 250 ms clip goes 150, 50, 0.
        m_remainingMs = qMax<qint64>(0, m_remainingMs - 100);
        m_program = programJson();
        emit stateChanged(QJsonObject{{"program", m_program}});
    }

    QJsonObject programJson() const
    {
        return QJsonObject{{"owner", "pad"}, {"board", 0}, {"row", m_onAirRow}, {"column", m_onAirColumn},
                           {"label", QStringLiteral("Clip %1%2").arg(m_onAirRow).arg(m_onAirColumn)},
                           {"positionMs", fireDurationMs - m_remainingMs}, {"durationMs", fireDurationMs},
                           {"remainingMs", m_remainingMs}, {"state", "playing"}};
    }

    QTimer m_countdown;
    int m_onAirRow = -1;
    int m_onAirColumn = -1;
    qint64 m_remainingMs = 0;
    QJsonObject m_program{{"owner", "none"}, {"label", ""}, {"positionMs", 0}, {"durationMs", 0},
                          {"remainingMs", 0}, {"state", "stopped"}};
};
