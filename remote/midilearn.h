#pragma once

#include "remote/midimessage.h"
#include "remote/remotelinks.h"

#include <QJsonObject>
#include <QObject>

// Learn mode: once armed, the next click on a pad, a board tab or the
// emergency button is taken (not acted on) as the target, and the next key
// the controller presses is bound to it.
class MidiLearn : public QObject
{
    Q_OBJECT

public:
    MidiLearn(const RemoteLinks &p_links, QObject *p_parent = nullptr);
    ~MidiLearn() override;

    void arm();
    // Armed with the target given (a command no click names: stop, colour bars, a playlist).
    void armFor(const QJsonObject &p_command);
    void cancel();
    bool isArmed() const { return m_armed; }
    bool hasTarget() const { return !m_target.isEmpty(); }
    // Binds p_message to the target when both are there; true when it took it.
    bool offer(const MidiMessage &p_message);
    // The command a click on p_widget at p_position (its own coordinates) stands for.
    QJsonObject commandAt(QWidget *p_widget, const QPoint &p_position) const;

signals:
    void targetChosen(const QJsonObject &p_command);
    void learned(const MidiMessage &p_message, const QJsonObject &p_command);

protected:
    bool eventFilter(QObject *p_watched, QEvent *p_event) override;

private:
    RemoteLinks m_links;
    bool m_armed = false;
    QJsonObject m_target;
};
