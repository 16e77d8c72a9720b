#pragma once

#include <QString>

// A figure is kept, shown and filed to 15 significant digits: one of more
// digits would be kept as another figure.
inline constexpr int kMaxFigureDigits = 15;

// The digits a plain figure (an optional sign, digits, an optional point
// and fraction) is written with, leading zeros and trailing zeros of the
// fraction not counted; -1 for any other text (an exponent, letters,
// blanks inside).
int PlainFigureDigits(const QString& text);
