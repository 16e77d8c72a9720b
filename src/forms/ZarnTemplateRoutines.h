#pragma once

#include <QDate>
#include <QString>

namespace workbook {
class Workbook;
}

// Cell notation of the control tables: rows and columns 0-based, columns A
// to ZZ (0 to 701), cell names such as "C5" (column 2, row 4). Malformed
// input raises TOTException.

struct TCellPoint {
    int Col = 0;
    int Row = 0;
    bool operator==(const TCellPoint&) const = default;
};

struct TCellRect {
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    bool operator==(const TCellRect&) const = default;
};

int CellColumnFromLetters(const QString& letters);
QString CellColumnLetters(int index);
TCellPoint CellPointFromString(const QString& cellName);
QString CellNameFromPoint(int col, int row);
// "A1:B2", or a single cell name for a one-cell rectangle.
TCellRect CellRectFromString(const QString& range);
bool PointInCellRect(int col, int row, const TCellRect& rect);

// Keys of the engine's maps: "sheet.col.row", "sheet.text", "region.offset".
QString MakeCellKey(int sheet, int col, int row);
QString MakeSheetKey(int sheet, const QString& text);
QString MakeRowKey(const QString& region, int offset);

// A flag cell: true when its text, trimmed, is "1".
bool IsTrueFlagText(const QString& text);
// Integers read strictly (a text that is no integer raises TOTException).
int ReadStrictInteger(const QString& text);
// 1..7 kept, any other integer 0.
int ParsePropertyType(const QString& text);
// 1..4 kept, any other integer 0.
int ParsePropertyKind(const QString& text);
// Empty or 1 gives 1, 2 gives 2, another integer 0.
int ParseXmlRowType(const QString& text);
// Empty gives false; otherwise an integer, true when it is 1.
bool IsFlagOne(const QString& text);

QString FormatBizDate(const QDate& date);
// Eight digits "yyyymmdd" become "yyyy-mm-dd"; any other text is returned unchanged.
QString FormatCompactDate(const QString& text);

bool IsControlRegionName(const QString& name);
bool IsDynamicRegionName(const QString& name);
bool IsXmlRegionName(const QString& name);

// The display texts of the rectangle between two cells of one sheet,
// concatenated row by row and left to right.
QString GetRangeText(const workbook::Workbook& book, int sheet, const QString& firstCell, const QString& lastCell);
