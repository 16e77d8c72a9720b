#pragma once

#include <QString>
#include <QStringList>
#include <vector>

namespace workbook {

class Workbook;

// Writes pages of a workbook into a new .xlsx file through libxlsxwriter.
// Each page goes out as it is shown: values (numbers with their number
// formats, texts, booleans, error texts), styles, merged areas, column
// widths, row heights and hidden rows, but no formula, so a copy of a few
// pages never holds a reference to a page left behind.
class XlsxExporter {
public:
    // Writes `pages` (indexes into `book`, in that order) into `path`. The
    // file is written beside its final name and renamed into place, so a
    // failed write leaves a former file as it was. Empty when written,
    // otherwise the reason.
    static QString writeFile(const Workbook& book, const std::vector<int>& pages, const QString& path);

    // Sheet names a spreadsheet accepts for `captions`, in order: the
    // characters []:*?/\ become "_", an apostrophe at either end is dropped,
    // names are cut to 31 characters, an empty one becomes "Sheet<n>", and a
    // name met before (case ignored) gets "(2)", "(3)"... within the limit.
    static QStringList sheetNames(const QStringList& captions);
};

} // namespace workbook
