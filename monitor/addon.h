#pragma once

#include <QPointer>
#include <QWidget>

class QPushButton;
class pad;

// The emergency panel: one large red button that fires the board's hidden
// emergency pad to air at the first click, through the same routing as any
// fired pad.
class Addon : public QWidget
{
    Q_OBJECT

public:
    explicit Addon(QWidget *p_parent = nullptr);

    void setEmergencyPad(pad *p_pad);
    pad *emergencyPad() const { return m_emergencyPad; }
    QPushButton *emergencyButton() const { return m_emergencyStopButton; }

protected:
    void resizeEvent(QResizeEvent *p_event) override;

private:
    void onEmergencyClicked();
    void fitEmergencyText();

    QPushButton *m_emergencyStopButton = nullptr;
    // Owned by its board; guarded, as a board may close first.
    QPointer<pad> m_emergencyPad;
    qreal m_textPointSize = 0.0;
};
