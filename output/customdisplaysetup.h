#pragma once

#include <QWidget>

class QLabel;
class QSpinBox;

// A custom output resolution: two sizes and the aspect ratio they make.
class CustomDisplaySetup : public QWidget
{
    Q_OBJECT

public:
    explicit CustomDisplaySetup(QWidget *p_parent = nullptr);

    int horizontalSize() const;
    int verticalSize() const;
    QSpinBox *horizontalSpinBox() const { return m_horizontal; }
    QSpinBox *verticalSpinBox() const { return m_vertical; }
    QString aspectText() const;

signals:
    void changed();
    // The operator pressed the mouse on the widget or one of its children.
    void interacted();

protected:
    bool eventFilter(QObject *p_watched, QEvent *p_event) override;

private:
    void updateAspect();

    QSpinBox *m_horizontal = nullptr;
    QSpinBox *m_vertical = nullptr;
    QLabel *m_aspect = nullptr;
};
