#pragma once

#include <QStringList>

namespace workbook {

class Workbook;

// Lines for the import report about formulas the engine cannot compute:
// each unknown function once, in cells or in names' expressions (it shows
// #NAME?), and the formulas that do not parse, counted, with the first of them.
QStringList unreadFormulas(const Workbook& book);

} // namespace workbook
