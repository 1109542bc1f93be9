#pragma once

#include "gpu/renderwindow.h"
#include "output/outputinfo.h"
#include "playout/gpuvideoframe.h"

#include <QPointer>
#include <QSize>
#include <QString>

class ProgramThread;
class QScreen;

// The program output on air: a borderless window over the whole of the
// selected display. Drawing and the vsynced present run on the program
// thread, which presents straight into this window; the GUI thread only
// places the window and hands the layout over, so it never waits for the
// display's refresh.
class OutputWindow : public gpu::RenderWindow
{
    Q_OBJECT

public:
    explicit OutputWindow(QWindow *p_parent = nullptr);
    ~OutputWindow() override;

    // The program thread that presents into this window; null detaches it.
    void setProgramThread(ProgramThread *p_program);

    // Shows the window over the output's screen (nothing without a screen)
    // and hands the output size and the adaptation to the program.
    void setOutput(const OutputInfo &p_output, const QString &p_format, const QString &p_adaptation);

    OutputInfo output() const { return m_output; }
    QString outputFormat() const { return m_format; }
    QString adaptation() const { return m_adaptation; }
    QSize inputSize() const { return m_inputSize; }
    // The size the program's buffers get: the output's, else its screen's, else the window's.
    QSize outputSize() const;
    bool placeholderShown() const { return m_placeholderShown; }

    // The name of the screen lost while the output was shown; empty otherwise.
    QString lostScreenName() const { return m_lostScreenName; }

signals:
    // The output's display went away while shown: the window is hidden.
    void outputLost(QString screenName);
    // The same display came back: the window is over it again.
    void outputRestored(QString screenName);

public slots:
    // The program frame presented into this window; keeps its size.
    void setGpuFrame(GpuVideoFrame p_frame);
    // Presents black.
    void clean();

protected:
    void closeEvent(QCloseEvent *p_event) override;
    void showEvent(QShowEvent *p_event) override;
    void hideEvent(QHideEvent *p_event) override;

private:
    void handleScreenRemoved(QScreen *p_screen);
    void handleScreenAdded(QScreen *p_screen);
    void attachToProgram();
    void detachFromProgram();

    QPointer<ProgramThread> m_program;
    OutputInfo m_output;
    QString m_lostScreenName;
    QString m_format;
    QString m_adaptation;
    QSize m_inputSize;
    bool m_placeholderShown = true;
    bool m_attached = false;
};
