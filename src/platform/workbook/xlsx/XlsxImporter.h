#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace workbook {

class Workbook;

// Reads .xlsx templates (through liborcus): values, formulas, the styles the
// grid shows (font name and size, bold, italic, font and fill colour,
// alignment, wrapped text, number format, locked and hidden, thin borders),
// merges, defined names (rectangles, constants and formulas, the workbook's
// and each sheet's own), hidden rows and sheets, column widths and row
// heights. Every formula is recalculated, as the values a file caches may
// be stale. What the workbook cannot hold is left out and listed. A file
// past the size limits (see XlsxPackageScan, XlsxSheetImport) is refused
// before it fills memory.
class XlsxImporter {
public:
    // Replaces the book's contents with the file's and returns one line per
    // feature left out. Throws WorkbookError, leaving the book empty, when the
    // data is no readable .xlsx workbook or one too large; its message says which.
    static QStringList load(const QByteArray& bytes, Workbook& book);
    static QStringList loadFile(const QString& path, Workbook& book);
};

} // namespace workbook
