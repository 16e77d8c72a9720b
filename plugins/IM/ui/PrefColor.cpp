/*
 * Parses a colour number whose lowest byte is red: "$FF0000" gives pure blue, "255" pure red.
 */
#include "PrefColor.h"

QColor PrefColor(const QString& text, const QColor& fallback)
{
    bool ok = false;
    const qlonglong value = text.startsWith(u'$') ? text.mid(1).toLongLong(&ok, 16) : text.toLongLong(&ok, 10);
    if (!ok || value < 0 || (value & 0xFF000000))
        return fallback;
    return QColor(int(value & 0xFF), int((value >> 8) & 0xFF), int((value >> 16) & 0xFF));
}
