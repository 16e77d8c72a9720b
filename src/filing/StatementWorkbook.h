#pragma once

#include "FinancialStatements.h"

#include <QString>
#include <vector>

// Writes a copy of the statement template with the given cells filled in:
// the cells are set in the worksheets' XML (numbers as numbers, texts inline)
// and the formulas lose their stored results, so that the reading program
// computes them again on load. The copy is written next to `target` and
// renamed into place; on any failure no file is left. Throws TZarnException
// naming the template when it is missing or damaged, or the target when it
// cannot be written.
void WriteStatementWorkbook(const QString& templatePath, const QString& target,
                            const std::vector<StatementCell>& cells);
