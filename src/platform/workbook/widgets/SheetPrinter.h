#pragma once

#include "CellRect.h"

#include <QRectF>
#include <QString>
#include <functional>

class QPainter;
class QPrinter;

namespace workbook {

class Workbook;

// How one sheet goes onto paper.
struct SheetPrintSettings {
    bool landscape = true;
    int scale = 100;  // percent
    bool ignoreBackgrounds = true;
    // Printed centred above the cells of every page; none when empty.
    QString title;
    // For each cell with text: 0 prints a ticked check box instead of the
    // text, 1 an empty one, 2 the plain cell. Without it every cell is plain.
    std::function<int(int col, int row)> checkboxState;
};

// Prints sheets on A4 paper through Qt PrintSupport. The cells are painted
// by the grid's own cell delegate, so paper shows what the screen shows:
// texts as displayed, fonts, alignment, borders, merged areas, and colours
// unless the settings leave them out. Grid lines and headers are not
// printed; hidden rows are left out. One logical unit is one screen pixel.
class SheetPrinter {
public:
    // A4 in the settings' orientation at screen resolution.
    static void setUpPrinter(QPrinter& printer, const SheetPrintSettings& settings);
    // Prints the used range of `sheet` onto `printer`, which must be set up
    // already (a preview's printer is); pages that do not hold all columns or
    // rows continue on the next page, columns first. The number of pages.
    static int print(Workbook& book, int sheet, const SheetPrintSettings& settings, QPrinter& printer);
    // Paints `range` of `sheet` at `topLeft` in the painter's units, at the
    // given scale; the size painted. Used for tables placed among other
    // things on one page.
    static QSizeF paintRange(Workbook& book, int sheet, const CellRect& range, const SheetPrintSettings& settings,
                             QPainter& painter, const QPointF& topLeft);
    // The size of `range` in pixels (hidden rows count 0).
    static QSize rangeSize(const Workbook& book, int sheet, const CellRect& range);
};

} // namespace workbook
