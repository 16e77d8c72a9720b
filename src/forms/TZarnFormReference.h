#pragma once

#include <QString>
#include <memory>
#include <vector>

class TFormDataDM;

// One note of the form-filling guide (a row of table FormReference): for a
// sheet and an item (a row or group of cells) of a form type, a titled text.
struct TZarnFormReference {
    QString ID;
    QString FormName;
    QString FormSheetName;
    qint32 FormSheetIndex = 0;
    QString ItemTitle;  // "【" RowCell "】" FormItemName
    QString FormItemCells;
    QString Category;
    QString Title;
    bool IsDefault = false;
    bool IsFree = false;
    QString Content;
};

using TZarnFormReferences = std::vector<std::unique_ptr<TZarnFormReference>>;
using TZarnFormReferenceRefs = std::vector<const TZarnFormReference*>;

// Appends the notes of form type `formName` in table order. A non-empty
// `sheetFilter` (page indexes joined by ",") keeps only the notes of those
// sheets; it is applied here to the rows read, never written into the query.
void LoadFormReferences(TFormDataDM& dm, const QString& formName, TZarnFormReferences& list,
                        const QString& sheetFilter);

// The notes whose title or content holds `keyword` (case-sensitive), in order.
TZarnFormReferenceRefs FilterFormReferences(const QString& keyword, const TZarnFormReferences& source);

// True when the cell named `cellName` ("AB7") is one of `itemCells`: cell
// names and ranges of two cell names joined by ":", separated by "," or
// blanks. A range holds every cell between its two ends, given in either
// order. Entries that are no cell names match nothing. The text comes from
// the delivered database, so it is read defensively and bounded.
bool IsCellInCellList(const QString& itemCells, const QString& cellName);
