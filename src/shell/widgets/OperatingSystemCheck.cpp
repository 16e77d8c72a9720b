/*
 * Measures the primary screen at start-up and shows a warning box only when
 * ScreenResolutionWarning returns a text for its size; without a primary screen there is nothing
 * to measure.
 */
#include "OperatingSystemCheck.h"

#include "SystemRoutines.h"
#include "ZarnMessageBox.h"

#include <QApplication>
#include <QScreen>

bool CheckOperatingSystem()
{
    const QScreen* screen = QGuiApplication::primaryScreen();
    if (!screen)
        return true;
    const QString warning = ScreenResolutionWarning(screen->size().width(), screen->size().height());
    if (!warning.isEmpty())
        ZarnMessageBox::Show(QApplication::activeWindow(), warning, QString::fromUtf16(kOperatingSystemCheckCaption),
                             ZarnMessageBox::Icon::Warning);
    return true;
}
