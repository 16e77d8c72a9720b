/*
 * Loads the guide notes of a form type into memory, narrows them by keyword, and decides whether a
 * cell belongs to a note's list of cells. The loaded list owns the notes; a filtered list only
 * points into it. Texts that cannot be read as sheet indexes or cell names are passed over and
 * raise no error.
 */
#include "TZarnFormReference.h"

#include "TFormDataDM.h"
#include "TOTException.h"
#include "ZarnTemplateRoutines.h"

#include <QRegularExpression>
#include <QSet>
#include <QVariantMap>
#include <algorithm>
#include <optional>

namespace {

// Item cell lists are a few dozen characters; a longer text is no list.
constexpr qsizetype kMaxCellListLength = 64 * 1024;

// Turns the parser's exception into an empty value, so one bad entry does not end the search
// through a whole list.
std::optional<TCellPoint> pointOf(const QString& name)
{
    try {
        return CellPointFromString(name);
    } catch (const TOTException&) {
        return std::nullopt;
    }
}

// Entries that are no whole numbers are dropped: "0, 2,x" gives 0 and 2.
QSet<qint32> sheetIndexes(const QString& filter)
{
    QSet<qint32> indexes;
    for (const QString& entry : filter.split(QLatin1Char(','), Qt::SkipEmptyParts)) {
        bool ok = false;
        const qint32 index = entry.trimmed().toInt(&ok);
        if (ok)
            indexes.insert(index);
    }
    return indexes;
}

} // namespace

void LoadFormReferences(TFormDataDM& dm, const QString& formName, TZarnFormReferences& list,
                        const QString& sheetFilter)
{
    // Judged by the text, not by the indexes found in it: a blank filter keeps every note, while
    // "x" yields no index and so keeps none.
    const bool filtered = !sheetFilter.trimmed().isEmpty();
    const QSet<qint32> sheets = sheetIndexes(sheetFilter);
    for (const QVariantMap& row : dm.GetFormReferences(formName)) {
        auto reference = std::make_unique<TZarnFormReference>();
        reference->FormSheetIndex = row.value(QStringLiteral("FormSheetIndex")).toInt();
        if (filtered && !sheets.contains(reference->FormSheetIndex))
            continue;
        reference->ID = row.value(QStringLiteral("ID")).toString();
        reference->FormName = row.value(QStringLiteral("FormName")).toString();
        reference->FormSheetName = row.value(QStringLiteral("FormSheetName")).toString();
        reference->ItemTitle = QStringLiteral("【") + row.value(QStringLiteral("RowCell")).toString()
                               + QStringLiteral("】") + row.value(QStringLiteral("FormItemName")).toString();
        reference->FormItemCells = row.value(QStringLiteral("FormItemCells")).toString();
        reference->Category = row.value(QStringLiteral("Category")).toString();
        reference->Title = row.value(QStringLiteral("Title")).toString();
        reference->IsDefault = row.value(QStringLiteral("IsDefault")).toInt() != 0;
        reference->IsFree = row.value(QStringLiteral("IsFree")).toInt() != 0;
        reference->Content = row.value(QStringLiteral("Content")).toString();
        // Added to what the list already holds; a caller that wants a fresh list empties it first.
        list.push_back(std::move(reference));
    }
}

// The pointers stay good while the notes in `source` live, even if that vector grows, since each
// note has its own allocation. An empty keyword is contained in every text and so returns all
// notes.
TZarnFormReferenceRefs FilterFormReferences(const QString& keyword, const TZarnFormReferences& source)
{
    TZarnFormReferenceRefs result;
    for (const auto& reference : source)
        if (reference->Title.contains(keyword) || reference->Content.contains(keyword))
            result.push_back(reference.get());
    return result;
}

bool IsCellInCellList(const QString& itemCells, const QString& cellName)
{
    if (itemCells.size() > kMaxCellListLength)
        return false;
    const std::optional<TCellPoint> cell = pointOf(cellName.trimmed());
    if (!cell)
        return false;
    static const QRegularExpression separators(QStringLiteral("[,\\s]+"));
    for (const QString& entry : itemCells.split(separators, Qt::SkipEmptyParts)) {
        const qsizetype colon = entry.indexOf(QLatin1Char(':'));
        if (colon < 0) {
            // An unreadable entry is an empty optional, which never equals the cell, known here to
            // hold a value.
            if (pointOf(entry) == cell)
                return true;
            continue;
        }
        const std::optional<TCellPoint> first = pointOf(entry.left(colon));
        const std::optional<TCellPoint> last = pointOf(entry.mid(colon + 1));
        if (!first || !last)
            continue;
        // Taking the smaller and larger end per axis makes "C9:A2" and "A2:C9" the same block; B5
        // lies in both, D5 in neither.
        if (cell->Col >= std::min(first->Col, last->Col) && cell->Col <= std::max(first->Col, last->Col)
            && cell->Row >= std::min(first->Row, last->Row) && cell->Row <= std::max(first->Row, last->Row))
            return true;
    }
    return false;
}
