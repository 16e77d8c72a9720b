#pragma once

#include <QColor>
#include <QString>

// A colour preference as the messaging client stores it: a number of blue,
// green and red bytes ("$" for hexadecimal); system colours (high byte set)
// and unreadable texts give the fallback.
QColor PrefColor(const QString& text, const QColor& fallback);
