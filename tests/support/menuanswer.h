#pragma once

#include "cartwall/pad.h"

#include <QAction>
#include <QApplication>
#include <QMenu>
#include <QStringList>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <memory>

// Opens the pad's menu, records its entries and chooses the one with the given
// text (or closes the menu when the text is empty).
inline QStringList chooseFromMenu(pad &p, const QString &choice)
{
    auto entries = std::make_shared<QStringList>();
    auto *timer = new QTimer(qApp);
    timer->setInterval(10);
    QObject::connect(timer, &QTimer::timeout, timer, [timer, entries, choice] {
        auto *menu = qobject_cast<QMenu *>(QApplication::activePopupWidget());
        if (!menu || !menu->isVisible())
            return;
        timer->stop();
        timer->deleteLater();
        QAction *target = nullptr;
        for (QAction *action : menu->actions()) {
            if (action->isSeparator())
                continue;
            *entries << action->text();
            if (action->text() == choice)
                target = action;
        }
        if (!target) {
            menu->close();
            return;
        }
        menu->setActiveAction(target);
        QTest::keyClick(menu, Qt::Key_Return);
    });
    timer->start();
    p.findChild<QToolButton *>(QStringLiteral("settingsButton"))->click();
    return *entries;
}
