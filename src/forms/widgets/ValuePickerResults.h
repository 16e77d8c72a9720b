#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <utility>
#include <vector>

// What the value pickers report, and the texts the editing frame writes into
// the cells from it. No widgets.
namespace ValuePickerResults {

// One row of the code picker.
struct CodeEntry {
    QString Name;
    QString Code;
};

// The code picker's result.
struct Choice {
    QString Names;
    QString Codes;
    bool ClearCell = false;
};

// Multiple choice: the ticked rows in list order, names and codes each
// joined by ","; nothing ticked empties the cells.
Choice FromTicked(const QList<CodeEntry>& ticked);
// Single choice. When the list feeds one cell (`codeWithName`) both texts
// are the code, a blank and the name.
Choice FromSelected(const CodeEntry& entry, bool codeWithName);

// The two texts the frame writes: the description and the code, both empty
// when the cells are to be emptied.
struct CellTexts {
    QString Description;
    QString Code;
};
CellTexts TextsForCells(const Choice& choice);

// The pieces of a cell text that preselect rows of a multiple-choice list:
// split at "," and at blanks outside double quotes (a quote inside quotes is
// doubled); empty pieces are dropped.
QStringList SplitCellText(const QString& text);

// The rows of the dynamic-list picker: every non-empty text with its index
// in the given list, so that the choice names the source row.
std::vector<std::pair<QString, int>> DyListEntries(const QStringList& texts);

} // namespace ValuePickerResults
