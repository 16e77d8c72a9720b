/*
 * Converts between 0-based grid positions and names such as "B3", with columns as base-26 numbers
 * whose digits run from 1 to 26, without a zero.
 */
#include "CellAddress.h"

#include "CellRect.h"

namespace workbook {

QString columnLetters(int col)
{
    QString letters;
    // The n - 1 makes up for the missing zero: column 27 starts as n = 28, gives B, then n = 1
    // gives A, so "AB".
    for (int n = col + 1; n > 0; n = (n - 1) / 26)
        letters.prepend(QChar(u'A' + (n - 1) % 26));
    return letters;
}

int columnFromLetters(QStringView letters)
{
    if (letters.isEmpty() || letters.size() > 3)
        return -1;
    int n = 0;
    for (QChar c : letters) {
        const char16_t u = c.toUpper().unicode();
        if (u < u'A' || u > u'Z')
            return -1;
        n = n * 26 + (u - u'A' + 1);
    }
    return n - 1 < kMaxColumns ? n - 1 : -1;
}

QString cellName(int col, int row)
{
    return columnLetters(col) + QString::number(row + 1);
}

bool parseCellName(QStringView name, int* col, int* row)
{
    qsizetype letters = 0;
    while (letters < name.size() && name[letters].unicode() < 128 && name[letters].isLetter())
        ++letters;
    if (letters == name.size() || !name[letters].isDigit())
        return false;  // no row, or a sign the number would accept
    bool ok = false;
    const int r = name.sliced(letters).toInt(&ok);
    const int c = columnFromLetters(name.left(letters));
    // Checked before the outputs are written, so a rejected name leaves them untouched.
    if (!ok || c < 0 || r < 1 || r > kMaxRows)
        return false;
    *col = c;
    *row = r - 1;
    return true;
}

} // namespace workbook
