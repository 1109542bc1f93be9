/*
 * Builds the streaming controls once per main window and keeps recorder, desk and stored settings
 * in step. create() makes the object and hooks its menu action to openDialog(). The constructor
 * loads the stored destinations into the recorder before it builds the desk and its dock. An
 * accepted dialog sends a new list the same way: settings, recorder, desk, then dock visibility.
 */
#include "app/streamingwiring.h"

#include "base/appsettings.h"
#include "app/streamdesk.h"
#include "app/streamdestinationsdialog.h"
#include "stream/programrecorder.h"

#include <QDebug>
#include <QDockWidget>
#include <QMainWindow>
#include <QMenu>
#include <QSettings>

StreamingWiring *StreamingWiring::create(QMainWindow *p_window, ProgramThread *p_program, QMenu *p_settingsMenu)
{
    // The window is the QObject parent and deletes this object, so the caller must not.
    auto *wiring = new StreamingWiring(p_window, p_program);
    QAction *action = p_settingsMenu->addAction(tr("Streaming and Recording..."));
    action->setObjectName(QStringLiteral("streamingAction"));
    connect(action, &QAction::triggered, wiring, &StreamingWiring::openDialog);
    return wiring;
}

StreamingWiring::StreamingWiring(QMainWindow *p_window, ProgramThread *p_program)
    : QObject(p_window), m_window(p_window), m_recorder(new ProgramRecorder(this))
{
    m_recorder->setProgramThread(p_program);
    QSettings settings(AppSettings::organizationName(), AppSettings::applicationName());
    m_recorder->setDestinations(StreamDestinations::load(settings));
    auto *dock = new QDockWidget(tr("Streaming and Recording"), p_window);
    // QMainWindow's saveState() and restoreState() identify a dock by its object name, so keep it
    // stable.
    dock->setObjectName(QStringLiteral("streamDock"));
    dock->setFeatures(QDockWidget::NoDockWidgetFeatures);
    m_desk = new StreamDesk(m_recorder, dock);
    dock->setWidget(m_desk);
    p_window->addDockWidget(Qt::BottomDockWidgetArea, dock);
    dock->setVisible(!m_recorder->destinations().isEmpty());
}

void StreamingWiring::openDialog()
{
    StreamDestinationsDialog dialog(m_recorder->destinations(), m_window);
    // Cancelling leaves settings, recorder and desk untouched.
    if (dialog.exec() != QDialog::Accepted) {
        qDebug() << "MAINWINDOW: streaming dialog cancelled";
        return;
    }
    QSettings settings(AppSettings::organizationName(), AppSettings::applicationName());
    StreamDestinations::save(settings, dialog.destinations());
    m_recorder->setDestinations(dialog.destinations());
    m_desk->rebuild();
    // setWidget() made the dock the desk's parent, so no dock pointer is kept.
    if (auto *dock = qobject_cast<QDockWidget *>(m_desk->parentWidget()))
        dock->setVisible(!m_recorder->destinations().isEmpty());
}
