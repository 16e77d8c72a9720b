#pragma once

#include <QString>
#include <QVariant>
#include <vector>

// The first worksheet of a workbook as plain values, read from `.xls` (BIFF,
// through FreeXL) or `.xlsx` (through the workbook engine's reader), told
// apart by their contents. A cell is a double, a QString or invalid (empty).
class BalanceWorkbook {
public:
    // The cells of columns A to `columns` of the first worksheet, row by row
    // from row 1, up to the sheet's last used row. Throws TZarnException
    // when the file cannot be read as a workbook.
    static std::vector<std::vector<QVariant>> ReadFirstSheet(const QString& path, int columns);

    // A cell as text: a whole number without a fraction ("1001", never
    // "1001.0"), other numbers in their shortest form, text trimmed.
    static QString CellText(const QVariant& cell);
};
