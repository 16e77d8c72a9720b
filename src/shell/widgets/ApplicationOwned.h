#pragma once

#include <QCoreApplication>
#include <QPointer>

// The window kept in `slot`, made on first use; the application owns it and
// frees it when it quits (or the window goes earlier, and is made again).
template <typename T>
T* ApplicationOwned(QPointer<T>& slot)
{
    if (!slot) {
        slot = new T;
        if (QCoreApplication* app = QCoreApplication::instance())
            QObject::connect(app, &QCoreApplication::aboutToQuit, slot.data(), &QObject::deleteLater);
    }
    return slot;
}
