#pragma once

// The records the template engine builds from a template's control tables
// ("CR_" names) and defined regions. Plain data; the engine owns them.

#include <QString>
#include <QStringList>
#include <cstdint>

// A kept defined name ("CR_", "DR_" or "DRXML_"): sheet and inclusive rectangle.
struct TOTRegion {
    QString Name;
    int NameIndex = 0;  // position in the workbook's list of names
    std::uint8_t SheetIndex = 0;
    int Left = 0;
    int Top = 0;
    int Right = 0;
    int Bottom = 0;
    virtual ~TOTRegion() = default;
};

// A dynamic region made by a sheet copy.
struct TOTDynaRegion : TOTRegion {};

// CR_FORM_PROPERTY
struct TOTFormProperty {
    QString Name;
    QString Value;
    std::int32_t Row = 0;
    std::uint8_t Type = 0;
    std::uint8_t Kind = 0;
};

// CR_BIZ_PROPERTY
struct TOTBizProperty {
    QString Caption;
    QString Name;
    QString Value;
    std::int32_t Row = 0;
    std::uint8_t SourceType = 0;
    std::uint8_t RefreshKind = 0;
    std::uint8_t Flag = 0;
};

// CR_SHEET_CONTROL, one per sheet in sheet order.
struct TOTSheetControl {
    QString Caption;
    std::uint8_t Visible = 0;
    std::int32_t SheetIndex = 0;
    std::uint8_t Landscape = 0;
    std::int32_t Scale = 100;
    std::uint8_t NoBackgrounds = 0;
    QString Title;
    std::int32_t CopySource = -1;
    QString XmlBlockName;
    std::uint8_t SeparateExport = 0;
    QString ExportPattern;
    QString L;
    QString M;
    std::uint8_t N = 0;
    QString DataRange;
};

// CR_CELL_CONTROL
struct TOTCellFormatControl {
    std::uint8_t Editable = 0;
    std::uint8_t RowMode = 0;  // 0 leave, 1 hide, 2 show
    std::int32_t Sheet = 0;
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    std::int32_t DefaultIndex = 0;
    QStringList Defaults;
    QString M;
    QString N;
    QString O;
    QString P;
    QString R;
    QString Q;
};

// CR_VALIDATION_RULE
struct TOTCellValidationRule {
    std::uint8_t Handled = 0;
    QString Position;
    QString Description;
    std::int32_t Sheet = 0;
    std::int32_t Col = 0;
    std::int32_t Row = 0;
    std::int32_t Level = 0;  // 0 doubtful item, 1 error, 2 correction
    QString Correction;
};

// CR_CELL_HINT
struct TOTCellHint {
    std::int32_t Sheet = 0;
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
    QString Text;
    std::uint8_t RegionColumn = 0;
    QString Region;
};

// CR_LISTVALUE
struct TOTListValueDef {
    std::int32_t Sheet = 0;
    QString Source;
    std::uint8_t Flag = 0;
    QString CodeCell;
    QString NameCell;
    std::uint8_t Multiple = 0;
    std::uint8_t Mode = 0;
};

// CR_DYLISTVALUE
struct TOTDYListValueDef {
    std::int32_t Sheet = 0;
    QString SourceRegion;
    QString Target;
    QString SourceColumns;
    QString TargetColumns;
};

// CR_CHECKBOX
struct TOTCheckbox {
    std::int32_t Sheet = 0;
    QString Cell;
    QString Group;
    QString On;
    QString Off;
};

// CR_DATE
struct TOTDate {
    std::int32_t Sheet = 0;
    QString Cell;
};

// CR_HYPERLINK
struct TOTHyperLink {
    std::int32_t Sheet = 0;
    std::int32_t Left = 0;
    std::int32_t Top = 0;
    std::int32_t Right = 0;
    std::int32_t Bottom = 0;
};

// CR_DRXML
struct TOTDRXMLDef {
    QString Caption;
    QString Region;
    QString XmlRegion;
    QString Head;
    QString Tail;
    QStringList Columns;
    QStringList Tags;
    std::uint8_t XmlType = 1;
    std::uint8_t Addable = 1;
    std::int32_t Row = 0;
};

// CR_DRXML_DYNAROWS
struct TOTDRXMLDynaRow {
    QString Region;
    std::int32_t Offset = 0;
    QString XmlRegion;
    std::int32_t Top = 0;
    std::int32_t Bottom = 0;
};

// CR_EXT_DATA
struct TOTExtDataDef {
    QString Name;
    QString Text;
    QString Value;
};

// CR_ED_MAP
struct TOTExtDataMap {
    QString Name;
    QString C;
    QString D;
    QString E;
    QStringList F;
    bool G = false;
};
