/*
 * Collects what the engine cannot compute in a loaded workbook and words it as report lines. Valid
 * formula trees, from cells and from names, feed one set of unknown functions; cell formulas that
 * failed to parse are counted instead, with the first kept as a sample.
 */
#include "XlsxFormulaReport.h"

#include "CellAddress.h"
#include "Workbook.h"

#include <set>

namespace workbook {

namespace {
// A function node with no function attached is unknown. Upper case makes foo and FOO one entry,
// and the search goes on into the arguments, so in FOO(BAR(1)) both can be found.
void unknownFunctions(const FormulaNode& n, std::set<QString>* out)
{
    if (n.kind == FormulaNode::Kind::Function && !n.function)
        out->insert(n.text.toUpper());
    for (const auto& c : n.children)
        unknownFunctions(*c, out);
}
} // namespace

QStringList unreadFormulas(const Workbook& book)
{
    std::set<QString> unknown;
    int unparsed = 0;
    QString first;
    for (int s = 0; s < book.sheetCount(); ++s) {
        const Sheet& sheet = book.sheet(s);
        sheet.forEachCell({0, 0, kMaxColumns - 1, kMaxRows - 1}, [&](int col, int row, const Cell& cell) {
            if (!cell.formula)
                return;
            if (cell.formula->isValid()) {
                unknownFunctions(*cell.formula->root(), &unknown);
            } else if (unparsed++ == 0) {
                first = QStringLiteral("'%1'!%2 %3").arg(sheet.caption(), cellName(col, row), cell.formula->text());
            }
        });
    }
    // A name's expression calls functions too; it shows #NAME? where it is used.
    for (const DefinedName& d : book.names())
        if (const Formula* f = book.nameExpression(d); f && f->isValid())
            unknownFunctions(*f->root(), &unknown);
    QStringList lines;
    // The set is sorted, so the lines come in name order, not in cell order.
    for (const QString& name : unknown)
        lines.push_back(QStringLiteral("function %1 (unknown; its cells show #NAME?)").arg(name));
    if (unparsed > 0)
        lines.push_back(QStringLiteral("%1 formula(s) that could not be read (they show #NAME?), the first %2")
                            .arg(unparsed)
                            .arg(first));
    return lines;
}

} // namespace workbook
