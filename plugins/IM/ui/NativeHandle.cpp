/*
 * Yields the top-level window's system handle, which winId() creates if needed.
 */
#include "NativeHandle.h"

#include <QWidget>

qint64 NativeHandle(const QWidget& widget)
{
    return qint64(widget.window()->winId());
}
