#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

namespace workbook {

class Workbook;

// Reads .xlsx templates (through liborcus): values, formulas, the styles the
// grid shows (bold, font and fill colour, alignment, number format, locked
// and hidden, thin borders), merges, defined names, hidden rows and sheets,
// column widths and row heights. Every formula is recalculated, as the
// values a file caches may be stale. What the workbook cannot hold is left
// out and listed.
class XlsxImporter {
public:
    // Replaces the book's contents with the file's and returns one line per
    // feature left out. Throws WorkbookError, leaving the book empty, when the
    // data is no readable .xlsx workbook.
    static QStringList load(const QByteArray& bytes, Workbook& book);
    static QStringList loadFile(const QString& path, Workbook& book);
};

} // namespace workbook
