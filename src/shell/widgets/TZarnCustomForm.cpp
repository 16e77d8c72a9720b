/*
 * Gives windows a fallback caption and size and centres each one in the primary screen's available
 * area on its first showing; later showings leave the position alone, so a window the user moved
 * stays there.
 */
#include "TZarnCustomForm.h"

#include <QGuiApplication>
#include <QScreen>

TZarnCustomForm::TZarnCustomForm(QWidget* parent) : QDialog(parent)
{
    setWindowTitle(QStringLiteral("Zarn"));
    resize(502, 395);
}

void TZarnCustomForm::showEvent(QShowEvent* event)
{
    if (!placed_) {
        placed_ = true;
        if (const QScreen* screen = QGuiApplication::primaryScreen()) {
            QRect frame = frameGeometry();
            frame.moveCenter(screen->availableGeometry().center());
            move(frame.topLeft());
        }
    }
    QDialog::showEvent(event);
}
