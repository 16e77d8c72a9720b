#pragma once

#include <QString>

namespace workbook {

// Column letters of the whole grid (A .. XFD), 0-based.
QString columnLetters(int col);
// -1 when the letters name no column of the grid.
int columnFromLetters(QStringView letters);
// "B3" for column 1, row 2.
QString cellName(int col, int row);
// Column and row of a name such as "B3"; false for anything else.
bool parseCellName(QStringView name, int* col, int* row);

} // namespace workbook
