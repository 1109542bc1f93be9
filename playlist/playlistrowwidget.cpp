/*
 * Builds one playlist row as a strip of name, on-air tag, duration field and remove button, and
 * turns the operator's input into signals. The constructor does all the wiring; the row changes no
 * list itself, so whoever listens must act on a removal or a new duration. After construction only
 * setOnAir changes its look, while the getters read the child widgets directly, so no second copy
 * can go stale.
 */
#include "playlist/playlistrowwidget.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>

PlaylistRowWidget::PlaylistRowWidget(const QString &p_name, const QString &p_duration, bool p_editableDuration,
                                     QWidget *parent)
    : QWidget(parent)
{
    qDebug() << "PlaylistRowWidget CREATED:" << p_name << p_duration;
    qDebug() << "PlaylistRowWidget editableDuration =" << p_editableDuration;

    // setOnAir selects by this name, which keeps its red border off the child widgets.
    setObjectName(QStringLiteral("playlistRow"));
    // Without this attribute a plain QWidget subclass does not paint a style sheet's background
    // and border.
    setAttribute(Qt::WA_StyledBackground);
    auto *layout = new QHBoxLayout(this);
    layout->setContentsMargins(6, 2, 4, 2);
    layout->setSpacing(6);

    m_nameLabel = new QLabel(p_name, this);
    m_nameLabel->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
    m_nameLabel->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);
    layout->addWidget(m_nameLabel);

    m_onAirTag = new QLabel(tr("ON AIR"), this);
    m_onAirTag->setObjectName(QStringLiteral("onAirTag"));
    m_onAirTag->setStyleSheet(QStringLiteral("QLabel { background: #ff1a1a; color: #ffffff; font-weight: bold; "
                                             "padding: 0px 4px; border-radius: 2px; }"));
    // Matches m_onAir starting as false: setOnAir(false) on a new row returns early and would not
    // hide it.
    m_onAirTag->hide();
    layout->addWidget(m_onAirTag);

    m_durationEdit = new QLineEdit(p_duration, this);
    m_durationEdit->setFixedWidth(70);
    m_durationEdit->setAlignment(Qt::AlignRight);
    layout->addWidget(m_durationEdit);

    m_removeButton = new QPushButton(QStringLiteral("\u00D7"), this);
    m_removeButton->setFixedSize(28, 24);
    m_removeButton->setFlat(true);
    // The click itself takes no focus from a duration being typed, so it does not finish that edit
    // first.
    m_removeButton->setFocusPolicy(Qt::NoFocus);
    // Inside a dialog, Enter in the duration must not press it.
    m_removeButton->setAutoDefault(false);
    layout->addWidget(m_removeButton);

    qDebug() << "DURATION STATE:" << "readOnly =" << m_durationEdit->isReadOnly()
             << "enabled =" << m_durationEdit->isEnabled() << "focusPolicy =" << m_durationEdit->focusPolicy();

    if (p_editableDuration) {
        m_durationEdit->setReadOnly(false);
        m_durationEdit->setEnabled(true);
        m_durationEdit->setFocusPolicy(Qt::StrongFocus);
        // Comes on Enter or loss of focus, not at each keystroke, so half-typed times are not
        // sent.
        connect(m_durationEdit, &QLineEdit::editingFinished, this, [this] {
            qDebug() << "DURATION EDITING FINISHED:" << m_durationEdit->text();
            emit durationChanged(m_durationEdit->text());
        });
    } else {
        // Still enabled, so the text can be read and selected.
        m_durationEdit->setReadOnly(true);
        m_durationEdit->setFocusPolicy(Qt::NoFocus);
    }
    connect(m_removeButton, &QPushButton::clicked, this, &PlaylistRowWidget::removeRequested);
}

void PlaylistRowWidget::setOnAir(bool p_onAir)
{
    if (m_onAir == p_onAir)
        return;
    m_onAir = p_onAir;
    qDebug() << "PLAYLIST ROW ON AIR:" << name() << p_onAir;
    m_onAirTag->setVisible(p_onAir);
    // The empty sheet gives the row back its inherited look.
    setStyleSheet(p_onAir ? QStringLiteral("#playlistRow { border: 2px solid #ff1a1a; background: #3a0000; }")
                          : QString());
}

QString PlaylistRowWidget::name() const
{
    return m_nameLabel->text();
}

QString PlaylistRowWidget::durationText() const
{
    // During an edit this is already the unfinished text, ahead of durationChanged.
    return m_durationEdit->text();
}
