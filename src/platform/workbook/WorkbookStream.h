#pragma once

#include <QByteArray>

namespace workbook {

class Workbook;

// The workbook's own stream format: a magic, a version, then sheets, styles,
// cells with their formulas and computed values, merges, headers, names and
// flags. Loading keeps the computed values, so no recalculation is needed to
// show a saved book. Older versions load; newer and damaged streams are
// refused with WorkbookError.
class WorkbookStream {
public:
    // 2: cell styles carry the hidden flag and borders.
    // 3: cell styles carry italic, font size and name; names carry their
    //    sheet scope and the expression of a name that is no rectangle.
    static constexpr quint16 kVersion = 3;

    static QByteArray save(const Workbook& book);
    // Replaces the book's contents. On error the book is left empty.
    static void load(const QByteArray& bytes, Workbook& book);
};

} // namespace workbook
