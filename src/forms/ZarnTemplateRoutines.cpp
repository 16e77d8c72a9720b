/*
 * Translates between cell names and 0-based column and row numbers, builds map keys and reads the
 * flags, numbers and region names of the control tables. The cell functions build on one another:
 * rectangles and range texts go through CellPointFromString, which leaves the letters to
 * CellColumnFromLetters. The property parsers likewise share ReadStrictInteger, so bad text raises
 * TOTException before any range check.
 */
#include "ZarnTemplateRoutines.h"

#include "TOTException.h"
#include "Workbook.h"

namespace {

const QString kBadColumn = QStringLiteral("Invalid cell column number: %1");
const QString kBadPoint = QStringLiteral("Invalid cell point string: %1");

bool isLetter(QChar c)
{
    return c >= u'A' && c <= u'Z';
}

} // namespace

int CellColumnFromLetters(const QString& letters)
{
    const QString up = letters.toUpper();
    if (up.size() == 1 && isLetter(up[0]))
        return up[0].unicode() - u'A';
    // "AA" gives 1 * 26 + 0 = 26, the column after Z, and "ZZ" gives 26 * 26 + 25 = 701.
    if (up.size() == 2 && isLetter(up[0]) && isLetter(up[1]))
        return (up[0].unicode() - 64) * 26 + (up[1].unicode() - u'A');
    throw TOTException(kBadColumn.arg(letters));
}

QString CellColumnLetters(int index)
{
    if (index < 0 || index > 701)
        throw TOTException(kBadColumn.arg(index));
    if (index < 26)
        return QString(QChar(u'A' + index));
    // Index 27 gives 27 / 26 = 1, "A", and 27 % 26 = 1, "B", so "AB".
    return QString(QChar(index / 26 + 64)) + QChar(index % 26 + 65);
}

TCellPoint CellPointFromString(const QString& cellName)
{
    const QString up = cellName.toUpper();
    if (up.size() < 2 || !isLetter(up[0]))
        throw TOTException(kBadPoint.arg(cellName));
    // The size test above makes up[1] readable. A third letter falls into the number part and
    // fails there.
    const qsizetype letters = isLetter(up[1]) ? 2 : 1;
    bool ok = false;
    const int number = up.mid(letters).toInt(&ok, 10);
    if (!ok)
        throw TOTException(kBadPoint.arg(cellName));
    // "AB12" gives column 27 and row 11.
    return {CellColumnFromLetters(up.left(letters)), number - 1};
}

QString CellNameFromPoint(int col, int row)
{
    return CellColumnLetters(col) + QString::number(row + 1);
}

TCellRect CellRectFromString(const QString& range)
{
    const qsizetype colon = range.indexOf(u':');
    const TCellPoint first = CellPointFromString(colon < 0 ? range : range.left(colon));
    // The corners are kept as written: with the lower right one first, PointInCellRect finds no
    // point inside.
    const TCellPoint last = colon < 0 ? first : CellPointFromString(range.mid(colon + 1));
    return {first.Col, first.Row, last.Col, last.Row};
}

bool PointInCellRect(int col, int row, const TCellRect& rect)
{
    return col >= rect.Left && col <= rect.Right && row >= rect.Top && row <= rect.Bottom;
}

QString MakeCellKey(int sheet, int col, int row)
{
    // The dots keep 1.12.3 apart from 11.2.3.
    return QStringLiteral("%1.%2.%3").arg(sheet).arg(col).arg(row);
}

QString MakeSheetKey(int sheet, const QString& text)
{
    return QString::number(sheet) + u'.' + text;
}

QString MakeRowKey(const QString& region, int offset)
{
    return region + u'.' + QString::number(offset);
}

bool IsTrueFlagText(const QString& text)
{
    return text.trimmed() == QLatin1String("1");
}

int ReadStrictInteger(const QString& text)
{
    // Strict: no blanks around the digits, which QString::toInt would allow.
    bool ok = text == text.trimmed();
    // Empty text passes the blank test but fails in toInt, so it raises as well.
    const int v = ok ? text.toInt(&ok, 10) : 0;
    if (!ok)
        throw TOTException(QStringLiteral("'%1' is not a valid integer value").arg(text));
    return v;
}

int ParsePropertyType(const QString& text)
{
    const int v = ReadStrictInteger(text);
    return v >= 1 && v <= 7 ? v : 0;
}

int ParsePropertyKind(const QString& text)
{
    const int v = ReadStrictInteger(text);
    return v >= 1 && v <= 4 ? v : 0;
}

int ParseXmlRowType(const QString& text)
{
    // Tested first, because ReadStrictInteger raises on empty text.
    if (text.isEmpty())
        return 1;
    const int v = ReadStrictInteger(text);
    return v == 1 || v == 2 ? v : 0;
}

bool IsFlagOne(const QString& text)
{
    return !text.isEmpty() && ReadStrictInteger(text) == 1;
}

QString FormatBizDate(const QDate& date)
{
    return date.toString(QStringLiteral("yyyy-MM-dd"));
}

QString FormatCompactDate(const QString& text)
{
    if (text.size() != 8)
        return text;
    for (QChar c : text)
        if (c < u'0' || c > u'9')
            return text;
    // "20240305" becomes "2024-03-05". Digits are checked, not whether the day exists.
    return text.left(4) + u'-' + text.mid(4, 2) + u'-' + text.mid(6, 2);
}

bool IsControlRegionName(const QString& name)
{
    return name.startsWith(QLatin1String("CR_"));
}

bool IsDynamicRegionName(const QString& name)
{
    return name.startsWith(QLatin1String("DR_"));
}

bool IsXmlRegionName(const QString& name)
{
    // Such a name is not also a dynamic one: its third letter is X where IsDynamicRegionName wants
    // an underscore.
    return name.startsWith(QLatin1String("DRXML_"));
}

QString GetRangeText(const workbook::Workbook& book, int sheet, const QString& firstCell, const QString& lastCell)
{
    const TCellPoint a = CellPointFromString(firstCell);
    const TCellPoint b = CellPointFromString(lastCell);
    QString out;
    // Texts join with no separator, and corners in reverse order give an empty result.
    for (int r = a.Row; r <= b.Row; ++r)
        for (int c = a.Col; c <= b.Col; ++c)
            out += book.displayText(sheet, c, r);
    return out;
}
