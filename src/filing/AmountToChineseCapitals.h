#pragma once

#include <QString>

// An amount in Chinese capital numerals as vouchers and cheques write it
// (1005.00 gives 壹仟零伍圆整). `amount` is the "0.00" text of the amount, a
// leading "-" for a negative one. The integer part has room for twelve
// digits: an amount of 10^12 or more, or a text that is not an amount, gives
// an empty text.
QString AmountToChineseCapitals(const QString& amount);
