// The row handlers of the control tables: one data row of a table becomes one
// record. Any error a handler raises is turned into the row's parse error by
// TZarnTemplate::ParseControlTable.

#include "TZarnTemplate.h"

#include "TOTException.h"
#include "Workbook.h"
#include "ZarnTemplateRoutines.h"

namespace {

// Turns rows of the form's control tables into records in memory. ParseAllTables hands
// ParseControlTable one reader per table, to be called with the sheet, the table's top row and the
// data row's offset. A reader fetches its cells through Text and files the record in a map, in a
// slot chosen by the offset, or at the end of a list. Records are stored after the cells have been
// read, so a row that throws leaves no half-filled record behind. In the maps, a later row with
// the same key replaces an earlier one.
enum Column { A, B, C, D, E, F, G, H, I, J, K, L, M, N, O, P, Q, R };

// A whole number with a default: anything else gives the default.
int LenientInteger(const QString& text, int fallback)
{
    bool ok = false;
    const int v = text.trimmed().toInt(&ok, 10);
    return ok ? v : fallback;
}

// Qt splits an empty string into one empty entry, hence the separate answer for it. Blanks between
// dots are kept, so a..b gives three entries and later ones keep their positions.
QStringList SplitDotted(const QString& text)
{
    return text.isEmpty() ? QStringList() : text.split(QLatin1Char('.'));
}

// A region column "DR_A.C": region name and column letters.
std::pair<QString, QString> SplitRegionColumn(const QString& text)
{
    // The last dot separates, so A.B.C gives A.B and C. Text with no dot, or with nothing before
    // or after that dot, throws.
    const int dot = text.lastIndexOf(QLatin1Char('.'));
    if (dot <= 0 || dot == text.size() - 1)
        throw TOTException(QStringLiteral("Invalid region column: %1").arg(text));
    return {text.left(dot), text.mid(dot + 1)};
}

// Check boxes and date cells: a region column stands for itself, whatever
// its sheet; a cell name is looked up with its sheet.
QString CellOrRegionKey(int sheet, const QString& text)
{
    return text.contains(QLatin1Char('.')) ? text : MakeSheetKey(sheet, text);
}

} // namespace

// The readers work on what a cell displays, not on what it stores, so a formula counts by its
// shown result.
QString TZarnTemplate::Text(int sheet, int col, int row) const
{
    return book_.displayText(sheet, col, row);
}

void TZarnTemplate::ParseAllTables()
{
    // A simple reader gets only the absolute row; an indexed one also gets the offset, to use as
    // its slot. With top 12 and offset 3, both read row 15.
    const auto simple = [this](void (TZarnTemplate::*read)(int, int)) {
        return [this, read](int sheet, int top, int i) { (this->*read)(sheet, top + i); };
    };
    const auto indexed = [this](void (TZarnTemplate::*read)(int, int, int)) {
        return [this, read](int sheet, int top, int i) { (this->*read)(sheet, top + i, i); };
    };
    ParseControlTable(QStringLiteral("CR_FORM_PROPERTY"), simple(&TZarnTemplate::ReadFormProperty));
    ParseControlTable(QStringLiteral("CR_SHEET_CONTROL"), indexed(&TZarnTemplate::ReadSheetControl));
    ParseControlTable(QStringLiteral("CR_CELL_CONTROL"), indexed(&TZarnTemplate::ReadCellControl));
    ParseControlTable(QStringLiteral("CR_CELL_HINT"), simple(&TZarnTemplate::ReadCellHint));
    ParseControlTable(QStringLiteral("CR_CHECKBOX"), simple(&TZarnTemplate::ReadCheckbox));
    ParseControlTable(QStringLiteral("CR_DATE"), simple(&TZarnTemplate::ReadDate));
    ParseControlTable(QStringLiteral("CR_LISTVALUE"), simple(&TZarnTemplate::ReadListValue));
    ParseControlTable(QStringLiteral("CR_DYLISTVALUE"), simple(&TZarnTemplate::ReadDyListValue));
    ParseControlTable(QStringLiteral("CR_HYPERLINK"), simple(&TZarnTemplate::ReadHyperLink));
    // ReadDrXml appends to this list, so it is emptied first; otherwise parsing again would repeat
    // its entries.
    movedXmlRegions_.clear();
    ParseControlTable(QStringLiteral("CR_DRXML"), simple(&TZarnTemplate::ReadDrXml));
    ParseControlTable(QStringLiteral("CR_DRXML_DYNAROWS"), simple(&TZarnTemplate::ReadDynaRow));
    ParseControlTable(QStringLiteral("CR_ED_MAP"), indexed(&TZarnTemplate::ReadExtDataMap));
    ParseControlTable(QStringLiteral("CR_EXT_DATA"), simple(&TZarnTemplate::ReadExtData));
}

void TZarnTemplate::ParseValidationRules()
{
    ParseControlTable(QStringLiteral("CR_VALIDATION_RULE"),
                      [this](int sheet, int top, int i) { ReadValidationRule(sheet, top + i); });
}

void TZarnTemplate::ReadFormProperty(int sheet, int row)
{
    auto p = std::make_shared<TOTFormProperty>();
    p->Name = Text(sheet, B, row);
    p->Value = Text(sheet, C, row);
    // An absolute sheet row, which GrowControlTable raises when a table above this one gains a
    // row.
    p->Row = row;
    p->Type = std::uint8_t(ParsePropertyType(Text(sheet, D, row)));
    p->Kind = std::uint8_t(ParsePropertyKind(Text(sheet, E, row)));
    // std::move by itself moves nothing: the key is read from p->Name before the assignment takes
    // p over.
    formProperties_[p->Name] = std::move(p);
}

void TZarnTemplate::ReadBizProperty(int sheet, int row)
{
    auto p = std::make_shared<TOTBizProperty>();
    p->Caption = Text(sheet, A, row);
    p->Name = Text(sheet, B, row);
    p->Value = Text(sheet, C, row);
    p->Row = row;
    p->SourceType = std::uint8_t(ParsePropertyType(Text(sheet, D, row)));
    p->RefreshKind = std::uint8_t(ParsePropertyKind(Text(sheet, E, row)));
    p->Flag = IsTrueFlagText(Text(sheet, F, row)) ? 1 : 0;
    bizProperties_[p->Name] = std::move(p);
}

// The slot for index must already exist, since assigning to it does not enlarge sheetControls_.
// The sheet index is read strictly, whereas an unreadable scale or copy source falls back to 100
// or -1.
void TZarnTemplate::ReadSheetControl(int sheet, int row, int index)
{
    auto c = std::make_unique<TOTSheetControl>();
    c->Caption = Text(sheet, A, row);
    c->SheetIndex = ReadStrictInteger(Text(sheet, B, row));
    // hiddenSheets_ has to be filled before this table is parsed. It lists indexes as text, hence
    // the conversion, and a sheet listed there stays invisible even when its flag is set.
    c->Visible = IsTrueFlagText(Text(sheet, C, row)) && !hiddenSheets_.contains(QString::number(c->SheetIndex));
    c->Landscape = Text(sheet, D, row).trimmed().compare(QLatin1String("P"), Qt::CaseInsensitive) == 0 ? 0 : 1;
    c->Scale = LenientInteger(Text(sheet, E, row), 100);
    // Only an exact 0 gives 0; a blank cell gives 1.
    c->NoBackgrounds = Text(sheet, F, row) != QLatin1String("0") ? 1 : 0;
    c->Title = Text(sheet, G, row);
    if (c->Title.isEmpty())
        c->Title = c->Caption;
    c->CopySource = LenientInteger(Text(sheet, H, row), -1);
    c->XmlBlockName = Text(sheet, I, row);
    c->SeparateExport = IsTrueFlagText(Text(sheet, J, row)) ? 1 : 0;
    c->ExportPattern = Text(sheet, K, row).trimmed();
    c->L = Text(sheet, L, row).trimmed();
    c->M = Text(sheet, M, row).trimmed();
    c->N = IsTrueFlagText(Text(sheet, N, row)) ? 1 : 0;
    c->DataRange = Text(sheet, O, row).trimmed();
    sheetControls_[std::size_t(index)] = std::move(c);
}

void TZarnTemplate::ReadCellControl(int sheet, int row, int index)
{
    auto c = std::make_unique<TOTCellFormatControl>();
    c->Sheet = ReadStrictInteger(Text(sheet, B, row));
    const TCellRect rect = CellRectFromString(Text(sheet, C, row));
    c->Left = rect.Left;
    c->Top = rect.Top;
    c->Right = rect.Right;
    c->Bottom = rect.Bottom;
    c->Editable = IsTrueFlagText(Text(sheet, D, row)) ? 1 : 0;
    const QString mode = Text(sheet, E, row).trimmed();
    // Keeps a blank cell apart from an explicit 0: 1 is stored as 2, 0 as 1, and anything else as
    // 0.
    c->RowMode = mode == QLatin1String("1") ? 2 : mode == QLatin1String("0") ? 1 : 0;
    c->DefaultIndex = LenientInteger(Text(sheet, F, row), 0);
    const int lastColumn = book_.sheet(sheet).usedColumnCount();
    // The defaults start in column G and end at the first blank, so 5, blank, 7 yields just the 5.
    for (int col = G; col < lastColumn; ++col) {
        const QString value = Text(sheet, col, row).trimmed();
        if (value.isEmpty())
            break;
        c->Defaults << (value.endsWith(QLatin1String(".00")) ? QStringLiteral("0") : value);
    }
    c->M = Text(sheet, M, row);
    c->N = Text(sheet, N, row).trimmed();
    c->O = Text(sheet, O, row).trimmed();
    c->P = Text(sheet, P, row).trimmed();
    c->Q = Text(sheet, Q, row).trimmed();
    c->R = Text(sheet, R, row).trimmed();
    cellControls_[std::size_t(index)] = std::move(c);
}

// Rules are appended rather than given slots, because passed checks leave no record; a rule's
// position therefore says nothing about its table row.
void TZarnTemplate::ReadValidationRule(int sheet, int row)
{
    // Tested before the strict reads, so a passed row raises no error whatever its other cells
    // hold.
    if (Text(sheet, D, row).trimmed() == QLatin1String("1"))
        return;  // the check passed
    auto r = std::make_unique<TOTCellValidationRule>();
    r->Sheet = ReadStrictInteger(Text(sheet, B, row));
    const TCellPoint cell = CellPointFromString(Text(sheet, C, row));
    r->Col = cell.Col;
    r->Row = cell.Row;
    r->Position = Text(sheet, E, row);
    r->Description = Text(sheet, F, row);
    r->Level = LenientInteger(Text(sheet, G, row), 0);
    r->Correction = Text(sheet, H, row);
    validationRules_.push_back(std::move(r));
}

void TZarnTemplate::ReadCellHint(int sheet, int row)
{
    auto h = std::make_shared<TOTCellHint>();
    h->Sheet = ReadStrictInteger(Text(sheet, B, row));
    const QString where = Text(sheet, C, row);
    h->Text = Text(sheet, D, row);
    h->RegionColumn = IsTrueFlagText(Text(sheet, E, row)) ? 1 : 0;
    // Only the column is known for a region, so Top and Bottom are not set and the hint is filed
    // once, under the text as written.
    if (h->RegionColumn) {
        const auto [region, letters] = SplitRegionColumn(where);
        h->Region = region;
        h->Left = h->Right = CellColumnFromLetters(letters);
        hints_[MakeSheetKey(h->Sheet, where)] = std::move(h);
        return;
    }
    // For B2:C4 the loops below file the record under six keys, two columns by three rows. Where
    // ranges overlap, the later table row wins.
    const TCellRect rect = CellRectFromString(where);
    h->Left = rect.Left;
    h->Top = rect.Top;
    h->Right = rect.Right;
    h->Bottom = rect.Bottom;
    // One record under the key of every cell it covers.
    for (int r = rect.Top; r <= rect.Bottom; ++r)
        for (int c = rect.Left; c <= rect.Right; ++c)
            hints_[MakeCellKey(h->Sheet, c, r)] = h;
}

void TZarnTemplate::ReadCheckbox(int sheet, int row)
{
    auto b = std::make_shared<TOTCheckbox>();
    b->Sheet = ReadStrictInteger(Text(sheet, B, row));
    b->Cell = Text(sheet, C, row);
    b->Group = Text(sheet, D, row);
    b->On = Text(sheet, E, row);
    b->Off = Text(sheet, F, row);
    // For a region column the sheet is no part of the key: DR_A.C listed for two sheets makes one
    // entry, held by the later row.
    checkboxes_[CellOrRegionKey(b->Sheet, b->Cell)] = std::move(b);
}

void TZarnTemplate::ReadDate(int sheet, int row)
{
    auto d = std::make_shared<TOTDate>();
    d->Sheet = ReadStrictInteger(Text(sheet, B, row));
    d->Cell = Text(sheet, C, row);
    dates_[CellOrRegionKey(d->Sheet, d->Cell)] = std::move(d);
}

// Column H chooses the cell under which the list is found: 1 means the name cell, 2 means both
// cells sharing one record, and anything else means the code cell. The comparison is exact, so a 1
// with a space beside it counts as anything else.
void TZarnTemplate::ReadListValue(int sheet, int row)
{
    auto l = std::make_shared<TOTListValueDef>();
    l->Sheet = ReadStrictInteger(Text(sheet, B, row));
    l->CodeCell = Text(sheet, C, row);
    l->NameCell = Text(sheet, D, row);
    l->Source = Text(sheet, E, row);
    l->Flag = IsTrueFlagText(Text(sheet, F, row)) ? 1 : 0;
    l->Multiple = IsTrueFlagText(Text(sheet, G, row)) ? 1 : 0;
    const QString mode = Text(sheet, H, row);
    l->Mode = mode == QLatin1String("1") ? 1 : mode == QLatin1String("2") ? 2 : 0;
    const QString codeKey = MakeSheetKey(l->Sheet, l->CodeCell);
    const QString nameKey = MakeSheetKey(l->Sheet, l->NameCell);
    if (l->Mode == 0) {
        listValues_[codeKey] = l;
    } else if (l->Mode == 1) {
        listValues_[nameKey] = l;
    } else {
        listValues_[codeKey] = l;
        // When both cells are the same, a second store would only repeat the first.
        if (nameKey != codeKey)
            listValues_[nameKey] = l;
    }
}

void TZarnTemplate::ReadDyListValue(int sheet, int row)
{
    auto l = std::make_shared<TOTDYListValueDef>();
    l->Sheet = ReadStrictInteger(Text(sheet, B, row));
    l->SourceRegion = Text(sheet, C, row);
    l->Target = Text(sheet, D, row);
    l->SourceColumns = Text(sheet, E, row);
    l->TargetColumns = Text(sheet, F, row);
    // Filed by sheet and target, so of two rows that fill the same target the later one stays.
    dyListValues_[MakeSheetKey(l->Sheet, l->Target)] = std::move(l);
}

void TZarnTemplate::ReadHyperLink(int sheet, int row)
{
    auto h = std::make_shared<TOTHyperLink>();
    h->Sheet = ReadStrictInteger(Text(sheet, B, row));
    const QString range = Text(sheet, C, row);
    const TCellRect rect = CellRectFromString(range);
    h->Left = rect.Left;
    h->Top = rect.Top;
    h->Right = rect.Right;
    h->Bottom = rect.Bottom;
    // Filed once under the range as written, unlike hints, which get a key per cell. Finding a
    // link from a cell inside its range takes the stored bounds.
    hyperLinks_[MakeSheetKey(h->Sheet, range)] = std::move(h);
}

void TZarnTemplate::ReadDrXml(int sheet, int row)
{
    auto d = std::make_shared<TOTDRXMLDef>();
    d->Caption = Text(sheet, A, row);
    d->Region = Text(sheet, B, row);
    d->XmlRegion = Text(sheet, C, row);
    d->Head = Text(sheet, D, row);
    d->Tail = Text(sheet, E, row);
    d->Columns = SplitDotted(Text(sheet, F, row));
    d->Tags = SplitDotted(Text(sheet, G, row));
    d->XmlType = std::uint8_t(ParseXmlRowType(Text(sheet, H, row)));
    d->Addable = Text(sheet, I, row) != QLatin1String("0") ? 1 : 0;
    // CopyDynamicRegions uses this number to find the table row it duplicates, so it has to remain
    // the absolute row.
    d->Row = row;
    // Only regions with a non-zero row type are listed here.
    if (d->XmlType != 0)
        movedXmlRegions_ << d->XmlRegion;
    drXmlDefs_[d->Region] = std::move(d);
}

void TZarnTemplate::ReadDynaRow(int sheet, int row)
{
    const QString region = Text(sheet, B, row);
    // Rows without a region are passed over before the strict reads, so blank rows raise no error.
    if (region.trimmed().isEmpty())
        return;
    auto d = std::make_shared<TOTDRXMLDynaRow>();
    d->Region = region;
    const QString offset = Text(sheet, C, row);
    d->Offset = ReadStrictInteger(offset);
    d->XmlRegion = Text(sheet, D, row);
    d->Top = ReadStrictInteger(Text(sheet, E, row));
    d->Bottom = ReadStrictInteger(Text(sheet, F, row));
    // The key joins region and offset as written, such as DR_A.2. CopyXmlBlock later shifts Top
    // and Bottom when a block above them is repeated.
    dynaRows_[region + QLatin1Char('.') + offset] = std::move(d);
}

void TZarnTemplate::ReadExtDataMap(int sheet, int row, int index)
{
    const QString name = Text(sheet, B, row);
    if (name.trimmed().isEmpty())
        return;  // the entry stays empty
    auto m = std::make_unique<TOTExtDataMap>();
    m->Name = name;
    m->C = Text(sheet, C, row);
    m->D = Text(sheet, D, row);
    m->E = Text(sheet, E, row);
    m->F = SplitDotted(Text(sheet, F, row));
    m->G = IsFlagOne(Text(sheet, G, row));
    // Skipped rows leave their slot null, so a position still equals the row's offset, and code
    // that walks extDataMaps_ has to test for null.
    extDataMaps_[std::size_t(index)] = std::move(m);
}

void TZarnTemplate::ReadExtData(int sheet, int row)
{
    const QString name = Text(sheet, B, row);
    if (name.trimmed().isEmpty())
        return;
    auto x = std::make_shared<TOTExtDataDef>();
    x->Name = name;
    x->Text = Text(sheet, C, row);
    x->Value = Text(sheet, D, row);
    // A value such as :=B2&D5 is replaced by the text GetRangeText returns for B2 and D5 on the
    // control table's own sheet. Unless exactly two parts result, the value stays as written.
    if (x->Value.startsWith(QLatin1String(":="))) {
        const QStringList cells = x->Value.mid(2).split(QLatin1Char('&'));
        if (cells.size() == 2)
            x->Value = GetRangeText(book_, sheet, cells[0], cells[1]);
    }
    extData_[name] = std::move(x);
}
