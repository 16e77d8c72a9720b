#pragma once

#include <QString>
#include <vector>

namespace workbook {

// How many bytes each character of text takes in GBK, the code page whose
// byte counts the forms' length rules and LENB, LEFTB and MIDB use: 1 for
// ASCII, 2 for a character GBK holds, 1 for one it cannot hold (written "?").
// The sizes are given per UTF-16 unit; the second unit of a surrogate pair
// counts 0.
std::vector<int> gbkByteSizes(const QString& text);
// The GBK code of one character (CODE): its two bytes as one number, or its
// ASCII code; 63 ("?") when GBK cannot hold it.
int gbkCode(QStringView character);

} // namespace workbook
