/*
 * Shows a small prompt of fixed size and closes on the first key press without modifiers.
 * keyPressEvent() stores the key and then accepts, so the key is in place when the caller sees the
 * dialog finish. Key presses are not passed on to QDialog, so Escape and Return are captured like
 * other keys instead of closing or confirming the dialog.
 */
#include "cartwall/shortcutdialog.h"

#include <QDebug>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPixmap>
#include <QVBoxLayout>

ShortcutDialog::ShortcutDialog(QWidget *parent)
    : QDialog(parent)
{
    setWindowTitle(tr("Assign shortcut"));

    auto *icon = new QLabel(this);
    icon->setObjectName(QStringLiteral("shortcutIcon"));
    icon->setFixedSize(40, 40);
    const QPixmap pixmap(QStringLiteral(":/icon/shortcut"));
    if (!pixmap.isNull())
        icon->setPixmap(pixmap.scaled(32, 32, Qt::KeepAspectRatio, Qt::SmoothTransformation));

    auto *text = new QLabel(tr("Press a keyboard key\nto assign shortcut."), this);
    text->setObjectName(QStringLiteral("shortcutText"));
    text->setAlignment(Qt::AlignLeft | Qt::AlignVCenter);

    auto *row = new QHBoxLayout;
    row->addWidget(icon);
    row->addSpacing(10);
    row->addWidget(text);

    auto *layout = new QVBoxLayout(this);
    layout->addStretch();
    layout->addLayout(row);
    layout->addStretch();

    // The small size where the text fits; fonts of some platforms need more.
    const QSize size = QSize(200, 130).expandedTo(layout->totalMinimumSize());
    setFixedSize(size);
    qDebug() << "SHORTCUT DIALOG: size" << size;
}

int ShortcutDialog::capturedKey() const
{
    return m_capturedKey;
}

void ShortcutDialog::keyPressEvent(QKeyEvent *event)
{
    // Qt::KeypadModifier counts as a modifier here too.
    if (event->modifiers() != Qt::NoModifier) {
        qDebug() << "SHORTCUT DIALOG: key with modifiers ignored" << event->key() << event->modifiers();
        event->ignore();
        return;
    }
    m_capturedKey = event->key();
    qDebug() << ">>> SHORTCUT CAPTURED:" << m_capturedKey;
    event->accept();
    accept();
}
