#include "output/outputwindow.h"

#include "playout/programthread.h"

#include <QCloseEvent>
#include <QDebug>
#include <QGuiApplication>
#include <QScreen>

OutputWindow::OutputWindow(QWindow *p_parent)
    : gpu::RenderWindow(QSurface::OpenGLSurface, p_parent)
{
    setFlags(Qt::Tool | Qt::FramelessWindowHint);
    // The one window whose presents wait for the display; they run on the program thread.
    setWaitsForVerticalBlank(true);
    setTitle(tr("VideoOutput OTVP"));
    qRegisterMetaType<OutputInfo>("OutputInfo");
    connect(qGuiApp, &QGuiApplication::screenRemoved, this, &OutputWindow::handleScreenRemoved);
    connect(qGuiApp, &QGuiApplication::screenAdded, this, &OutputWindow::handleScreenAdded);
}

OutputWindow::~OutputWindow()
{
    detachFromProgram();
}

void OutputWindow::setProgramThread(ProgramThread *p_program)
{
    detachFromProgram();
    m_program = p_program;
    if (isVisible())
        attachToProgram();
}

QSize OutputWindow::outputSize() const
{
    if (!m_output.size.isEmpty())
        return m_output.size;
    if (m_output.screen && !m_output.screen->geometry().isEmpty())
        return m_output.screen->geometry().size();
    return size() * devicePixelRatio();
}

void OutputWindow::setOutput(const OutputInfo &p_output, const QString &p_format, const QString &p_adaptation)
{
    m_output = p_output;
    // A new choice replaces the one waiting for its display.
    if (p_output.screen)
        m_lostScreenName.clear();
    m_format = p_format;
    m_adaptation = p_adaptation;
    qDebug() << "OUTPUTWINDOW: setOutput" << p_output.connector << p_output.displayName << p_output.size << p_format
             << p_adaptation;
    if (m_program && m_attached)
        m_program->setOutputLayout(outputSize(), m_adaptation);
    if (!m_output.screen) {
        qDebug() << "OUTPUTWINDOW: the output has no screen, nothing shown";
        return;
    }
    setScreen(m_output.screen);
    setWindowStates(Qt::WindowNoState);
    setGeometry(m_output.screen->geometry());
    show();
}

void OutputWindow::setGpuFrame(GpuVideoFrame p_frame)
{
    if (!p_frame.isValid() || p_frame.size.isEmpty())
        return;
    if (m_placeholderShown)
        qDebug() << "OUTPUTWINDOW: first program frame, placeholder gone" << p_frame.size;
    m_placeholderShown = false;
    m_inputSize = p_frame.size;
}

void OutputWindow::clean()
{
    qDebug() << "OUTPUTWINDOW: clean requested";
    if (m_program && m_attached)
        m_program->clearOutput();
}

void OutputWindow::closeEvent(QCloseEvent *p_event)
{
    // The window survives a close request: the next setOutput shows it again.
    qDebug() << "OUTPUTWINDOW: close request, hiding";
    p_event->ignore();
    hide();
}

void OutputWindow::showEvent(QShowEvent *p_event)
{
    gpu::RenderWindow::showEvent(p_event);
    attachToProgram();
}

void OutputWindow::hideEvent(QHideEvent *p_event)
{
    // A hidden window is not presented into: the program keeps its own clock.
    detachFromProgram();
    gpu::RenderWindow::hideEvent(p_event);
}

void OutputWindow::attachToProgram()
{
    if (!m_program || m_attached)
        return;
    m_attached = true;
    // The layout first, so that the first present already has the output's size.
    m_program->setOutputLayout(outputSize(), m_adaptation);
    m_program->setOutputSurface(this, m_output.screen ? m_output.screen->refreshRate() : 0.0);
    qDebug() << "OUTPUTWINDOW: presenting from the program thread at" << outputSize();
}

void OutputWindow::detachFromProgram()
{
    if (!m_attached)
        return;
    m_attached = false;
    if (m_program)
        m_program->setOutputSurface(nullptr);
    qDebug() << "OUTPUTWINDOW: no longer presented into";
}

void OutputWindow::handleScreenRemoved(QScreen *p_screen)
{
    // QPointer clears itself only once the screen object is gone; this signal comes first.
    if (!p_screen || p_screen != m_output.screen)
        return;
    // Hidden rather than moved: on the remaining screen it would cover the
    // operator's main window in the middle of a show.
    qWarning() << "OUTPUTWINDOW: the output's screen was removed, output hidden:" << p_screen->name();
    const bool shown = isVisible();
    m_output.screen = nullptr;
    hide();
    if (!shown)
        return;
    m_lostScreenName = p_screen->name();
    emit outputLost(m_lostScreenName);
}

// The display lost on air is back (the same screen name): the output goes
// back over it as it was.
void OutputWindow::handleScreenAdded(QScreen *p_screen)
{
    if (!p_screen || m_lostScreenName.isEmpty() || p_screen->name() != m_lostScreenName)
        return;
    const QString name = m_lostScreenName;
    qDebug() << "OUTPUTWINDOW: the lost output's screen is back, output shown again:" << name;
    OutputInfo back = m_output;
    back.screen = p_screen;
    back.position = p_screen->geometry().topLeft();
    back.size = p_screen->geometry().size();
    back.connected = true;
    setOutput(back, m_format, m_adaptation);
    emit outputRestored(name);
}
