/*
 * Turns picks from a value list into the two texts written to cells, and takes a cell's text apart
 * again into pieces. A choice is built from ticked rows or from a single row, then reduced to a
 * description and a code. The functions keep no state, so the caller passes each result on.
 */
#include "ValuePickerResults.h"

namespace ValuePickerResults {

Choice FromTicked(const QList<CodeEntry>& ticked)
{
    Choice choice;
    if (ticked.isEmpty()) {
        choice.ClearCell = true;
        return choice;
    }
    QStringList names;
    QStringList codes;
    for (const CodeEntry& entry : ticked) {
        names << entry.Name;
        codes << entry.Code;
    }
    choice.Names = names.join(QLatin1Char(','));
    choice.Codes = codes.join(QLatin1Char(','));
    return choice;
}

Choice FromSelected(const CodeEntry& entry, bool codeWithName)
{
    Choice choice;
    if (codeWithName) {
        choice.Names = entry.Code + QLatin1Char(' ') + entry.Name;
        choice.Codes = choice.Names;
    } else {
        choice.Names = entry.Name;
        choice.Codes = entry.Code;
    }
    return choice;
}

CellTexts TextsForCells(const Choice& choice)
{
    if (choice.ClearCell)
        return {};
    return {choice.Names, choice.Codes};
}

QStringList SplitCellText(const QString& text)
{
    // Control characters such as tabs and line breaks count as blanks too, being below U+0020.
    const auto isBlank = [](QChar c) { return c.unicode() <= u' '; };
    QStringList pieces;
    qsizetype i = 0;
    const qsizetype n = text.size();
    while (i < n) {
        while (i < n && (isBlank(text[i]) || text[i] == u','))
            ++i;
        if (i >= n)
            break;
        QString piece;
        // A quote opens a quoted piece only at the piece's start: A1, "x ""y"" z" gives A1 and x
        // "y" z. Without a closing quote the piece runs to the end.
        if (text[i] == u'"') {
            ++i;
            while (i < n) {
                if (text[i] == u'"') {
                    if (i + 1 < n && text[i + 1] == u'"') {
                        piece += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                piece += text[i++];
            }
        } else {
            const qsizetype start = i;
            while (i < n && !isBlank(text[i]) && text[i] != u',')
                ++i;
            piece = text.mid(start, i - start);
        }
        // An empty pair of quotes, or a lone quote at the end, leaves nothing to keep.
        if (!piece.isEmpty())
            pieces << piece;
    }
    return pieces;
}

std::vector<std::pair<QString, int>> DyListEntries(const QStringList& texts)
{
    std::vector<std::pair<QString, int>> entries;
    for (int i = 0; i < texts.size(); ++i)
        if (!texts[i].isEmpty())
            entries.emplace_back(texts[i], i);
    return entries;
}

} // namespace ValuePickerResults
