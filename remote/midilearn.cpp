/*
 * Learns which command a controller key should run, from a click in the window or from a command
 * handed in. arm() puts an event filter on the application; a click that commandAt() can translate
 * becomes m_target, and offer() then pairs that target with the next press it is given and emits
 * learned(). armFor() supplies the target itself and needs no click. m_armed and m_target hold the
 * state between these calls, and cancel() clears both.
 */
#include "remote/midilearn.h"

#include "cartwall/boardselector.h"
#include "cartwall/pad.h"
#include "cartwall/soundboard.h"
#include "cartwall/vcwtabwidget.h"
#include "monitor/addon.h"
#include "monitor/monitorboard.h"

#include <QApplication>
#include <QDebug>
#include <QJsonDocument>
#include <QMouseEvent>
#include <QPushButton>
#include <QTabBar>

MidiLearn::MidiLearn(const RemoteLinks &p_links, QObject *p_parent)
    : QObject(p_parent)
    , m_links(p_links)
{
}

MidiLearn::~MidiLearn()
{
    cancel();
}

void MidiLearn::arm()
{
    // A key pressed before the new click finds no target, so offer() refuses it.
    m_target = QJsonObject();
    if (!m_armed)
        qApp->installEventFilter(this);
    m_armed = true;
    qDebug() << "MIDI: learn armed: click a pad, a board tab or the emergency button";
}

void MidiLearn::armFor(const QJsonObject &p_command)
{
    // Takes the event filter off if arm() had set it, so clicks keep their usual effect while the
    // key is awaited.
    cancel();
    m_armed = true;
    m_target = p_command;
    qDebug().noquote() << "MIDI: learn armed for" << QJsonDocument(p_command).toJson(QJsonDocument::Compact)
                       << ": press the controller's key";
    emit targetChosen(p_command);
}

void MidiLearn::cancel()
{
    if (m_armed)
        qApp->removeEventFilter(this);
    m_armed = false;
    m_target = QJsonObject();
}

bool MidiLearn::offer(const MidiMessage &p_message)
{
    if (!m_armed || m_target.isEmpty() || !p_message.isPress())
        return false;
    // Copied because cancel() clears m_target; disarmed before the signal, so a slot that arms
    // again is not undone.
    const QJsonObject command = m_target;
    cancel();
    qDebug().noquote() << "MIDI: learned" << p_message.describe() << "->"
                       << QJsonDocument(command).toJson(QJsonDocument::Compact);
    emit learned(p_message, command);
    return true;
}

QJsonObject MidiLearn::commandAt(QWidget *p_widget, const QPoint &p_position) const
{
    const Addon *addon = m_links.monitors ? m_links.monitors->addon() : nullptr;
    // The click can land on a child of a pad, so the parents are searched too.
    for (QWidget *widget = p_widget; widget; widget = widget->parentWidget()) {
        if (addon && widget == addon->emergencyButton())
            return {{"command", "emergency"}};
        if (auto *cell = qobject_cast<pad *>(widget)) {
            int row = -1;
            int column = -1;
            for (int i = 0; m_links.boards && i < m_links.boards->boardCount(); ++i) {
                if (m_links.boards->boardAt(i) == cell->ownerBoard() && cell->ownerBoard()->cellOf(cell, &row, &column))
                    return {{"command", "fire"}, {"board", i}, {"row", row}, {"column", column}};
            }
            return {};
        }
    }
    auto *tabs = qobject_cast<QTabBar *>(p_widget);
    if (tabs && m_links.boards && tabs->parentWidget() == m_links.boards->tabWidget()) {
        // The first tab adds a board.
        const int board = tabs->tabAt(p_position) - 1;
        // tabAt() gives -1 beside the tabs, so board is -2 there, -1 on the first tab and 0 on the
        // second.
        if (board >= 0 && board < m_links.boards->boardCount())
            return {{"command", "selectBoard"}, {"board", board}};
    }
    return {};
}

bool MidiLearn::eventFilter(QObject *p_watched, QEvent *p_event)
{
    if (p_event->type() != QEvent::MouseButtonPress || !p_watched->isWidgetType())
        return false;
    auto *mouse = static_cast<QMouseEvent *>(p_event);
    const QJsonObject command = commandAt(static_cast<QWidget *>(p_watched), mouse->position().toPoint());
    if (command.isEmpty())
        return false;
    m_target = command;
    qDebug().noquote() << "MIDI: learn target" << QJsonDocument(command).toJson(QJsonDocument::Compact)
                       << ": press the controller's key";
    emit targetChosen(command);
    // Swallows the press so the pad does not act on it; the filter stays, so another click can
    // still change the target.
    return true;
}
