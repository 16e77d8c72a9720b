// Import of filing XML through a mapping file, and the mapping export, over
// the generated template "structure": page 0 "主表" with single cells (C5
// input, D5 its formula), page 2 "隐藏表" hidden by the sheet controls,
// page 3 "附表" with the check box E2 (是/否), the date cell E3 and the
// three-row region DR_X (rows 4-6, a hidden model row 7 under it) whose XML
// lines lie in DRXML_X on the last page "XML". The region's check-box column
// A and date column B take plain values here (their rules are moved to the
// formula column D), except where a test opens the template as it is.

#include "TemplateFixture.h"

#include "CellAddress.h"
#include "FilingXmlImport.h"
#include "FormDataXmlCheck.h"
#include "GbkCodec.h"
#include "QtPrinters.h"
#include "TOTException.h"
#include "WorkbookStream.h"

#include <QFile>
#include <map>

namespace {

constexpr int kMain = 0;
constexpr int kSchedule = 3;
constexpr int kControls = 6;
constexpr int kXml = 7;

// The control cells naming the region columns of the check box and the date.
constexpr int kRuleCellColumn = 2;
constexpr int kRegionCheckboxRow = 21, kRegionDateRow = 26;

void PlainRegionColumns(workbook::Workbook& book)
{
    book.setCellText(kControls, kRuleCellColumn, kRegionCheckboxRow, QStringLiteral("DR_X.D"));
    book.setCellText(kControls, kRuleCellColumn, kRegionDateRow, QStringLiteral("DR_X.D"));
}

const char* const kMapping = R"(<?xml version="1.0" encoding="GBK"?>
<root>
  <head>
    <nsrmc>0!C3</nsrmc>
    <je>0!C5</je>
    <hj>0!D5</hj>
    <bz>0!C7</bz>
    <bad>0!5C</bad>
    <nopage>9!C5</nopage>
    <hidden>2!C3<sub>0!C7</sub></hidden>
    <group><inner>0 ! C6</inner></group>
  </head>
  <body>
    <mx>
      <row><xh>DR_X!3!A</xh><mc>DR_X!3!B</mc><je>DR_X!3!C</je></row>
    </mx>
  </body>
</root>
)";

QByteArray Rows(int count, int first = 1)
{
    QByteArray out;
    for (int i = first; i < first + count; ++i)
        out += QStringLiteral("<row><xh>%1</xh><mc>第%1行</mc><je>%2</je></row>").arg(i).arg(i * 100).toUtf8();
    return gbk::Encode(QString::fromUtf8(out));
}

QByteArray Filing(const QByteArray& head, const QByteArray& rows = {})
{
    return "<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<root><head>" + head + "</head><body><mx>" + rows +
           "</mx></body></root>";
}

class TZarnTemplateImportTest : public TemplateFixture {
protected:
    void SetUp() override { openTemplate(QStringLiteral("structure"), PlainRegionColumns); }

    bool loadMapping(const QString& xml)
    {
        const QString path = dir.filePath(QStringLiteral("mapping.xml"));
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly | QIODevice::Truncate))
            return false;
        f.write(gbk::Encode(xml));
        f.close();
        return engine->LoadMappingFile(path);
    }
    const TOTRegion& dyn(const char* name) const { return *engine->DynamicRegions().at(QLatin1String(name)); }
    const TOTRegion& xml(const char* name) const { return *engine->XmlRegions().at(QLatin1String(name)); }
    const workbook::Cell* cell(int sheet, int col, int row) const { return book.cell(sheet, col, row); }
    std::string SheetCellNameOf(int sheet, int col, int row) const
    {
        return (book.sheet(sheet).caption() + u'!' + workbook::cellName(col, row)).toStdString();
    }
    QString formDataXml() const
    {
        const auto stream = engine->BuildFormDataXml();
        return gbk::Decode(stream->data());
    }
};

TEST_F(TZarnTemplateImportTest, MappingFileBecomesEntriesByElementPath)
{
    ASSERT_TRUE(loadMapping(QString::fromUtf8(kMapping)));
    const auto& map = engine->Mapping();
    const TOTExport& je = *map.at(QStringLiteral("\\head\\je"));
    EXPECT_EQ(je.SheetIndex, 0);
    EXPECT_EQ(je.CellText, QStringLiteral("C5"));
    EXPECT_TRUE(je.DRAreaName.isEmpty());
    EXPECT_TRUE(je.ID.isEmpty());
    const TOTExport& column = *map.at(QStringLiteral("\\body\\mx\\row\\je"));
    EXPECT_EQ(column.DRAreaName, QStringLiteral("DR_X"));
    EXPECT_EQ(column.SheetIndex, kSchedule);
    EXPECT_EQ(column.CellText, QStringLiteral("C"));
    // Blanks separate parts as "!" does.
    EXPECT_EQ(map.at(QStringLiteral("\\head\\group\\inner"))->CellText, QStringLiteral("C6"));
    // A hidden page maps nothing, nor does anything below it; elements
    // without an address map nothing.
    EXPECT_EQ(map.count(QStringLiteral("\\head\\hidden")), 0u);
    EXPECT_EQ(map.count(QStringLiteral("\\head\\hidden\\sub")), 0u);
    EXPECT_EQ(map.count(QStringLiteral("\\head")), 0u);
    EXPECT_EQ(map.count(QStringLiteral("\\body\\mx\\row")), 0u);
}

TEST_F(TZarnTemplateImportTest, MissingOrBrokenMappingFileKeepsTheMapping)
{
    ASSERT_TRUE(loadMapping(QString::fromUtf8(kMapping)));
    const std::size_t entries = engine->Mapping().size();
    EXPECT_FALSE(engine->LoadMappingFile(dir.filePath(QStringLiteral("none.xml"))));
    EXPECT_EQ(engine->Mapping().size(), entries);
    EXPECT_THROW(loadMapping(QStringLiteral("<root><a>x!C5</a></root>")), TOTException);
    EXPECT_EQ(engine->Mapping().size(), entries);
}

TEST_F(TZarnTemplateImportTest, SingleValuesGoIntoTheirCellsAsDataOnly)
{
    ASSERT_TRUE(loadMapping(QString::fromUtf8(kMapping)));
    const auto result = ImportFilingXml(
        *engine, Filing("<nsrmc>=1+1</nsrmc><je>12</je><hj>99</hj><bz></bz><bad>x</bad><nopage>5</nopage>"
                        "<hidden>7<sub>8</sub></hidden><unmapped>1</unmapped>"));
    ASSERT_TRUE(result.Refusal.isEmpty()) << result.Refusal.toStdString();
    EXPECT_DOUBLE_EQ(book.value(kMain, 2, 4).numberValue(), 12);
    EXPECT_EQ(book.displayText(kMain, 3, 4), QStringLiteral("24"));  // the formula cell kept its formula
    EXPECT_TRUE(cell(kMain, 3, 4)->hasFormula());
    EXPECT_TRUE(engine->Modified());
    // A value from outside that looks like a formula stays the text it is.
    EXPECT_FALSE(cell(kMain, 2, 2)->hasFormula());
    EXPECT_EQ(book.value(kMain, 2, 2), workbook::CellValue::text(QStringLiteral("=1+1")));
    EXPECT_EQ(book.displayText(kMain, 2, 6), QStringLiteral("原值"));  // an empty value changes nothing
    EXPECT_EQ(book.displayText(2, 2, 2), QStringLiteral("隐藏值"));
    ASSERT_EQ(result.Problems.size(), 3u);
    EXPECT_EQ(result.Problems[0].Caption, QStringLiteral("导入错误"));
    EXPECT_EQ(result.Problems[0].Text, QStringLiteral(" ID: \r ObjName: \\head\\bad\r ObjPath: 0.0.4\r DRAreaName: \r"
                                                      " SheetIndex: 0\r CellText: 5C\r Value: x"));
    EXPECT_TRUE(result.Problems[1].Text.contains(QStringLiteral("SheetIndex: 9")));
    // The formula cell's value is not what the imported figures give it.
    EXPECT_EQ(result.Problems[2].Text, QStringLiteral("以下单元格导入的值未被接受，单元格保留原值：\r\n"
                                                      "主表!D5 “99”：此单元格的值由公式计算，不能导入其他值"));
    EXPECT_EQ(result.Problems[2].NotTaken, 1);
    EXPECT_TRUE(book.isProtected());
}

TEST_F(TZarnTemplateImportTest, ThreeRowRegionGrowsToFiveWithXmlLinesForEveryAddedRow)
{
    ASSERT_TRUE(loadMapping(QString::fromUtf8(kMapping)));
    const int xmlBottom = xml("DRXML_X").Bottom;
    const auto result = ImportFilingXml(*engine, Filing("<je>5</je>", Rows(4) + "<row><xh>5</xh><mc>=2*3</mc>"
                                                                                "<je>500</je></row>"));
    ASSERT_TRUE(result.Refusal.isEmpty());
    EXPECT_TRUE(result.Problems.empty());
    EXPECT_EQ(dyn("DR_X").Top, 3);
    EXPECT_EQ(dyn("DR_X").Bottom, 7);
    EXPECT_EQ(book.findName(QStringLiteral("DR_X"))->rect, (workbook::CellRect{0, 3, 3, 7}));
    for (int i = 0; i < 4; ++i) {
        EXPECT_EQ(book.displayText(kSchedule, 0, 3 + i), QString::number(i + 1));
        EXPECT_EQ(book.displayText(kSchedule, 1, 3 + i), QStringLiteral("第%1行").arg(i + 1));
        EXPECT_DOUBLE_EQ(book.value(kSchedule, 2, 3 + i).numberValue(), (i + 1) * 100);
    }
    EXPECT_EQ(book.value(kSchedule, 1, 7), workbook::CellValue::text(QStringLiteral("=2*3")));
    // The model row's formula in every row, and the model row still hidden below.
    EXPECT_EQ(book.storedText(kSchedule, 3, 7), QStringLiteral("=C8*2"));
    EXPECT_EQ(book.displayText(kSchedule, 3, 7), QStringLiteral("1000"));
    EXPECT_FALSE(book.sheet(kSchedule).isRowVisible(8));
    EXPECT_EQ(book.sheet(kSchedule).rowHeight(7), book.sheet(kSchedule).rowHeight(5));
    EXPECT_EQ(engine->CurrentSheet(), kSchedule);
    EXPECT_EQ(engine->CurrentRegion(), QStringLiteral("DR_X"));

    // Both added rows have their five XML lines, each recorded.
    EXPECT_EQ(xml("DRXML_X").Bottom, xmlBottom + 10);
    EXPECT_EQ(engine->DynaRows().size(), 2u);
    EXPECT_EQ(engine->DynaRows().at(QStringLiteral("DR_X.3"))->Top, xmlBottom + 1);
    EXPECT_EQ(engine->DynaRows().at(QStringLiteral("DR_X.4"))->Top, xmlBottom + 6);
    EXPECT_EQ(book.displayText(kXml, 0, xmlBottom + 1), QStringLiteral("<row>"));
    const QString out = formDataXml();
    EXPECT_TRUE(CheckFormDataXml(gbk::Encode(out)).isEmpty()) << out.toStdString();
    EXPECT_TRUE(out.contains(QStringLiteral("<xh>4</xh>\r\n<mc>第4行</mc>\r\n<je>400</je>\r\n</row>")));
    EXPECT_TRUE(out.contains(QStringLiteral("<xh>5</xh>\r\n<mc>=2*3</mc>\r\n<je>500</je>")));
    EXPECT_TRUE(out.contains(QStringLiteral("<je>300</je>")));
}

TEST_F(TZarnTemplateImportTest, RegionReceivingFewerRowsKeepsItsRowsClearedAndFormatted)
{
    ASSERT_TRUE(loadMapping(QString::fromUtf8(kMapping)));
    ASSERT_TRUE(ImportFilingXml(*engine, Filing({}, Rows(2, 7))).Refusal.isEmpty());
    EXPECT_EQ(dyn("DR_X").Bottom, 5);
    EXPECT_EQ(book.displayText(kSchedule, 2, 3), QStringLiteral("700"));
    EXPECT_EQ(book.displayText(kSchedule, 2, 4), QStringLiteral("800"));
    EXPECT_EQ(book.displayText(kSchedule, 2, 5), QString());  // the third row cleared
    EXPECT_EQ(book.displayText(kSchedule, 0, 5), QString());
    EXPECT_EQ(book.storedText(kSchedule, 3, 5), QStringLiteral("=C6*2"));
    EXPECT_TRUE(engine->DynaRows().empty());
}

TEST_F(TZarnTemplateImportTest, BadRegionColumnLeavesTheRegionAsItWas)
{
    ASSERT_TRUE(loadMapping(QStringLiteral("<root><mx><row><je>DR_X!3!C</je><x>DR_X!3!9</x></row></mx></root>")));
    const auto result = ImportFilingXml(*engine, "<root><mx><row><je>1</je><x>2</x></row><row><je>1</je></row>"
                                                 "<row><je>1</je></row><row><je>1</je></row></mx></root>");
    ASSERT_EQ(result.Problems.size(), 1u);
    EXPECT_EQ(result.Problems[0].Caption, QStringLiteral("导入错误"));
    EXPECT_EQ(result.Problems[0].Text, QStringLiteral("DrName: DR_X\r FieldName: 9"));
    EXPECT_EQ(dyn("DR_X").Bottom, 5);
    EXPECT_EQ(book.displayText(kSchedule, 2, 3), QStringLiteral("10"));
}

// Imported figures go through the checks of typed ones, here in amount
// cells: the single cell C5 and the region's column C.
TEST_F(TZarnTemplateImportTest, FiguresAreCheckedAsTypedOnesAndTheRefusedCellsNamed)
{
    const auto amount = [this](int sheet, int col, int row) {
        workbook::CellStyle style = book.cellStyle(sheet, col, row);
        style.numberFormat = 4;  // "#,##0.00"
        book.setCellStyle(sheet, col, row, style);
    };
    amount(kMain, 2, 4);
    for (int row = 3; row <= 6; ++row)
        amount(kSchedule, 2, row);
    ASSERT_TRUE(loadMapping(QString::fromUtf8(kMapping)));
    const QByteArray sixteen = "1234567890123456";

    // Sixteen digits cannot be kept: the cell keeps its value, the rest of
    // the file is taken, and one message names the cell.
    auto result = ImportFilingXml(*engine, Filing("<je>" + sixteen + "</je><bz>new note</bz>"));
    ASSERT_TRUE(result.Refusal.isEmpty());
    EXPECT_DOUBLE_EQ(book.value(kMain, 2, 4).numberValue(), 1);
    EXPECT_EQ(book.displayText(kMain, 2, 6), QStringLiteral("new note"));
    ASSERT_EQ(result.Problems.size(), 1u);
    EXPECT_EQ(result.Problems[0].Caption, QStringLiteral("导入错误"));
    EXPECT_EQ(result.Problems[0].NotTaken, 1);
    EXPECT_TRUE(result.Problems[0].Text.endsWith(
        QStringLiteral("\r\n主表!C5 “1234567890123456”：数值超过15位数字（整数与小数合计），不能准确保存和申报")))
        << result.Problems[0].Text.toStdString();

    // In a region one such figure leaves the whole region as it was, and
    // none of its values is taken.
    result = ImportFilingXml(*engine, Filing({}, "<row><xh>1</xh><je>7</je></row><row><xh>2</xh><je>" + sixteen +
                                                     "</je></row>" + Rows(3, 3)));
    ASSERT_EQ(result.Problems.size(), 1u);
    EXPECT_TRUE(result.Problems[0].Text.contains(QStringLiteral("\r\n附表!C5 “1234567890123456”：")))
        << result.Problems[0].Text.toStdString();
    EXPECT_TRUE(result.Problems[0].Text.endsWith(QStringLiteral("有值未被接受的明细行区域整体未导入，各行保留原值。")));
    EXPECT_EQ(result.Problems[0].NotTaken, 5 * 3);
    EXPECT_EQ(dyn("DR_X").Bottom, 5);
    EXPECT_EQ(book.displayText(kSchedule, 2, 3), QStringLiteral("10.00"));
    EXPECT_EQ(book.displayText(kSchedule, 2, 4), QStringLiteral("20.00"));

    // An amount is kept rounded to two decimals on its digits; a long
    // fraction it keeps in fifteen digits is no refusal.
    result = ImportFilingXml(*engine, Filing("<je>1234.5678901234567</je>",
                                             "<row><xh>1</xh><je>2.675</je></row><row><xh>2</xh><je>-1.005</je></row>"));
    EXPECT_TRUE(result.Problems.empty());
    EXPECT_EQ(book.value(kMain, 2, 4).numberValue(), 1234.57);
    EXPECT_EQ(book.displayText(kMain, 2, 4), QStringLiteral("1,234.57"));
    EXPECT_EQ(book.value(kSchedule, 2, 3).numberValue(), 2.68);
    EXPECT_EQ(book.value(kSchedule, 2, 4).numberValue(), -1.01);
}

// A cell the user cannot type into takes nothing from a file: a computed
// cell (D5 of 主表 is C5*2, column D of the region C*2) or a locked one
// (the label B5) keeps its value, and a value other than the one it holds
// once the import is recalculated is refused and named.
TEST_F(TZarnTemplateImportTest, LockedAndComputedCellsTakeOnlyWhatTheyHold)
{
    const QString mapping = QStringLiteral("<root><head><je>0!C5</je><hj>0!D5</hj><lbl>0!B5</lbl></head>"
                                           "<mx><row><je>DR_X!3!C</je><hj>DR_X!3!D</hj></row></mx></root>");
    struct Case {
        const char* what;
        const char* head;
        const char* rows;
        const char* refused;  // empty: every value taken or unchanged
        const char* c5;       // what C5 of 主表 shows after the import
    } const cases[] = {
        {"the figures the inputs give", "<je>5</je><hj>10</hj><lbl>金额</lbl>",
         "<row><je>7</je><hj>14</hj></row><row><je>8</je><hj>16.00</hj></row>", "", "5"},
        {"a computed figure changed", "<je>5</je><hj>11</hj>", "", "主表!D5 “11”：此单元格的值由公式计算，不能导入其他值",
         "5"},
        {"a locked label changed", "<lbl>1E16</lbl>", "", "主表!B5 “1E16”：此单元格不能输入，不能导入其他值", "1"},
        {"a computed region column changed", "", "<row><je>7</je><hj>abc</hj></row><row><je>8</je><hj>16</hj></row>",
         "附表!D4 “abc”：此单元格的值由公式计算，不能导入其他值", "1"},
        {"an empty value for a computed cell", "<hj></hj>", "", "主表!D5 “”：此单元格的值由公式计算，不能导入其他值", "1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openTemplate(QStringLiteral("structure"), PlainRegionColumns);
        ASSERT_TRUE(loadMapping(mapping));
        const auto result = ImportFilingXml(
            *engine, QStringLiteral("<root><head>%1</head><mx>%2</mx></root>")
                         .arg(QString::fromUtf8(c.head), QString::fromUtf8(c.rows))
                         .toUtf8());
        ASSERT_TRUE(result.Refusal.isEmpty()) << result.Refusal.toStdString();
        EXPECT_EQ(book.displayText(kMain, 2, 4), QString::fromUtf8(c.c5));
        EXPECT_EQ(book.displayText(kMain, 1, 4), QStringLiteral("金额"));
        EXPECT_TRUE(cell(kMain, 3, 4)->hasFormula());
        EXPECT_TRUE(cell(kSchedule, 3, 3)->hasFormula());
        if (!*c.refused) {
            EXPECT_TRUE(result.Problems.empty()) << result.Problems.front().Text.toStdString();
            continue;
        }
        ASSERT_EQ(result.Problems.size(), 1u);
        EXPECT_EQ(result.Problems[0].Caption, QStringLiteral("导入错误"));
        EXPECT_EQ(result.Problems[0].NotTaken, 1);
        EXPECT_EQ(result.Problems[0].Text,
                  QStringLiteral("以下单元格导入的值未被接受，单元格保留原值：\r\n") + QString::fromUtf8(c.refused));
    }
}

// The same rule as a table over the cells of every seeded form type:
// whatever a cell is (input, label, computed, date, check box, code list),
// an imported value is taken exactly when typing it into that cell takes
// it as typed, and a cell the user cannot type into takes only what it
// holds. Every kind of cell of every form is tried (its format, alignment,
// lock, formula, value type and input kind); of the cells of one kind the
// first, the middle and the last, which keeps the table quick under the
// sanitizers.
TEST_F(TZarnTemplateImportTest, ImportTakesWhatTypingTakesInEveryCellKindOfEverySeededForm)
{
    const QStringList values{
        QStringLiteral("0"), QStringLiteral("12"), QStringLiteral("-7.5"), QStringLiteral("1,234.565"),
        QStringLiteral("0.3"), QStringLiteral("25%"), QStringLiteral("1E16"), QStringLiteral("1e3"),
        QStringLiteral("abc"), QStringLiteral("纳税人"), QStringLiteral("2026-03-31"), QStringLiteral("20260331"),
        QStringLiteral("20261345"), QStringLiteral("2026-13-45"), QStringLiteral("１２３"), QString(),
        QStringLiteral("   "), QStringLiteral("1234567890123456"), QStringLiteral("1"), QStringLiteral("9"),
        QStringLiteral("是"), QStringLiteral("√"), QStringLiteral("91110108MA01K7XG3T"),
    };
    const QMap<QString, QString> table{{QStringLiteral("1"), QStringLiteral("按照实际利润额预缴")},
                                       {QStringLiteral("2"), QStringLiteral("按照上一纳税年度应纳税所得额平均额预缴")}};
    const CellEditChecks::CodeTables codes = [&](const QString&) { return table; };
    int compared = 0;
    for (const char* name : {"demo-form", "demo-income-tax", "eit-annual", "eit-prepay", "eit-small",
                             "eit-statements"}) {
        SCOPED_TRACE(name);
        openTemplate(QString::fromLatin1(name));
        struct Target {
            int Sheet, Col, Row;
            QString Element;
        };
        std::map<QString, std::vector<Target>> kinds;
        const auto kindOf = [&](int sheet, int col, int row, const workbook::Cell& c) {
            return QStringLiteral("%1/%2/%3/%4/%5/%6%7%8%9")
                .arg(c.style.numberFormat)
                .arg(int(c.style.alignment))
                .arg(c.style.locked)
                .arg(c.hasFormula())
                .arg(c.value.isText() ? 1 : c.value.isNumber() ? 2 : c.value.isEmpty() ? 0 : 3)
                .arg(engine->FindCheckbox(sheet, col, row) != nullptr)
                .arg(engine->IsDateCell(sheet, col, row))
                .arg(engine->IsListValueCell(sheet, col, row))
                .arg(engine->IsDyListCell(sheet, col, row));
        };
        for (int sheet = 0; sheet < book.sheetCount(); ++sheet) {
            if (!engine->IsSheetVisible(sheet))
                continue;
            const workbook::Sheet& page = book.sheet(sheet);
            page.forEachCell({0, 0, page.usedColumnCount() - 1, page.usedRowCount() - 1},
                             [&](int col, int row, const workbook::Cell& c) {
                                 const workbook::CellRect* merge = page.mergeAt(col, row);
                                 if (merge && (merge->left != col || merge->top != row))
                                     return;  // no one reaches it
                                 const QString element = QStringLiteral("c%1_%2_%3").arg(sheet).arg(col).arg(row);
                                 kinds[kindOf(sheet, col, row, c)].push_back({sheet, col, row, element});
                             });
        }
        std::vector<Target> targets;
        QString xml = QStringLiteral("<root>");
        for (const auto& [kind, cells] : kinds)
            for (const std::size_t i : {std::size_t(0), cells.size() / 2, cells.size() - 1})
                if (targets.empty() || targets.back().Element != cells[i].Element) {
                    const Target& t = cells[i];
                    xml += QStringLiteral("<%1>%2!%3</%1>")
                               .arg(t.Element, QString::number(t.Sheet), workbook::cellName(t.Col, t.Row));
                    targets.push_back(t);
                }
        ASSERT_TRUE(loadMapping(xml + QStringLiteral("</root>")));
        ASSERT_FALSE(targets.empty());
        for (const Target& t : targets) {
            const std::optional<workbook::Cell> saved = CellEditChecks::SaveCell(book, t.Sheet, t.Col, t.Row);
            const workbook::Cell* held = book.cell(t.Sheet, t.Col, t.Row);
            // Where the grid takes typing, or a click writes.
            const bool typable = !(held && held->hasFormula())
                && (book.acceptsInput(t.Sheet, t.Col, t.Row) || engine->FindCheckbox(t.Sheet, t.Col, t.Row)
                    || engine->IsDateCell(t.Sheet, t.Col, t.Row) || engine->IsListValueCell(t.Sheet, t.Col, t.Row));
            for (const QString& value : values) {
                bool typed = false;
                if (typable) {
                    bool warned = false;
                    CellEditChecks::Prompts prompts;
                    prompts.Warn = [&](const QString&) { warned = true; };
                    prompts.Ask = [&](const QString&) {
                        warned = true;
                        return false;
                    };
                    workbook::WorkbookUpdate update(book);
                    const QString refusal = CellEditChecks::EnterChecked(
                        *engine, t.Sheet, t.Col, t.Row, value, CellEditChecks::EntrySource::Typed, codes, prompts);
                    CellEditChecks::RestoreCell(book, t.Sheet, t.Col, t.Row, saved);
                    typed = refusal.isEmpty() && !warned;
                } else {
                    typed = engine->HoldsValue(t.Sheet, t.Col, t.Row, value);
                }
                TOTExport item;
                item.ObjName = u'\\' + t.Element;
                item.ObjPath = QStringLiteral("0.0");
                item.Value = value;
                const auto problems = engine->ImportValues({item}, codes);
                {
                    workbook::WorkbookUpdate update(book);
                    CellEditChecks::RestoreCell(book, t.Sheet, t.Col, t.Row, saved);
                }
                EXPECT_EQ(problems.empty(), typed)
                    << SheetCellNameOf(t.Sheet, t.Col, t.Row) << " “" << value.toStdString() << "” typable=" << typable;
                ++compared;
            }
        }
    }
    EXPECT_GT(compared, 0);
}

TEST_F(TZarnTemplateImportTest, SecondDeclarationElementIsTakenOnlyOnce)
{
    std::vector<TOTExport> items;
    ASSERT_TRUE(ReadFilingXmlItems("<a><sbbGlywwlbgb><body><sbbDwtzqkb><x>1</x></sbbDwtzqkb>"
                                   "<sbbDwtzqkb><x>2</x></sbbDwtzqkb><y>3</y><y>4</y></body></sbbGlywwlbgb></a>",
                                   items)
                    .isEmpty());
    QStringList seen;
    for (const TOTExport& item : items)
        seen << item.ObjName + QLatin1Char('=') + item.ObjPath + QLatin1Char('=') + item.Value;
    EXPECT_EQ(seen, (QStringList{QStringLiteral("\\sbbGlywwlbgb=0.0="), QStringLiteral("\\sbbGlywwlbgb\\body=0.0.0="),
                                 QStringLiteral("\\sbbGlywwlbgb\\body\\sbbDwtzqkb=0.0.0.0="),
                                 QStringLiteral("\\sbbGlywwlbgb\\body\\sbbDwtzqkb\\x=0.0.0.0.0=1"),
                                 QStringLiteral("\\sbbGlywwlbgb\\body\\y=0.0.0.2=3"),
                                 QStringLiteral("\\sbbGlywwlbgb\\body\\y=0.0.0.3=4")}));
}

TEST_F(TZarnTemplateImportTest, FileThatIsNotWellFormedIsRefusedAndTheFormUnchanged)
{
    ASSERT_TRUE(loadMapping(QString::fromUtf8(kMapping)));
    const QByteArray before = workbook::WorkbookStream::save(book);
    const QByteArray cases[] = {
        Filing("<je>12</je>", Rows(5)).chopped(7),        // cut off
        "<root><head><je>12</je></hed></root>",            // mismatched tags
        "<root><head><je>12</je></head></root><root/>",    // two documents
        "<root><head><je>1&bogus;2</je></head></root>",    // unknown entity
        "just text",
    };
    for (const QByteArray& bytes : cases) {
        const auto result = ImportFilingXml(*engine, bytes);
        EXPECT_TRUE(result.Refusal.startsWith(QStringLiteral("导入文件不是格式正确的 XML"))) << bytes.toStdString();
        EXPECT_TRUE(result.Problems.empty());
    }
    EXPECT_EQ(workbook::WorkbookStream::save(book), before);
    EXPECT_FALSE(engine->Modified());
    EXPECT_EQ(dyn("DR_X").Bottom, 5);
}

// Other programs write filing files in UTF-8 or GB18030 as well as the
// client's GBK: each reads as the same Chinese text.
TEST_F(TZarnTemplateImportTest, FilesInEveryReadableEncodingImportTheSameText)
{
    ASSERT_TRUE(loadMapping(QString::fromUtf8(kMapping)));
    const QString name = QStringLiteral("北京朝阳税务师事务所");
    const QString body = QStringLiteral("<root><head><nsrmc>%1</nsrmc></head><body><mx>"
                                        "<row><xh>1</xh><mc>第一行（甲）</mc><je>100</je></row></mx></body></root>")
                             .arg(name);
    const auto declared = [&](const char* encoding, const QByteArray& text) {
        return QByteArray("<?xml version=\"1.0\" encoding=\"") + encoding + "\"?>\r\n" + text;
    };
    struct Case {
        const char* what;
        QByteArray bytes;
    } const cases[] = {
        {"GBK", declared("GBK", gbk::Encode(body))},
        {"gb2312", declared("gb2312", gbk::Encode(body))},
        {"UTF-8", declared("UTF-8", body.toUtf8())},
        {"GB18030", declared("GB18030", gbk::Encode(body))},
        {"UTF-8 without a declaration", body.toUtf8()},
        {"GBK without a declaration", gbk::Encode(body)},
        {"UTF-8 with a byte order mark", "\xEF\xBB\xBF" + body.toUtf8()},
        {"GBK with character references", declared("GBK", gbk::Encode(body).replace(
                                                           gbk::Encode(name), "&#x5317;&#20140;" + gbk::Encode(name.mid(2))))},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openTemplate(QStringLiteral("structure"), PlainRegionColumns);
        ASSERT_TRUE(loadMapping(QString::fromUtf8(kMapping)));
        const auto result = ImportFilingXml(*engine, c.bytes);
        ASSERT_TRUE(result.Refusal.isEmpty()) << result.Refusal.toStdString();
        EXPECT_EQ(book.displayText(kMain, 2, 2), name);
        EXPECT_EQ(book.displayText(kSchedule, 1, 3), QStringLiteral("第一行（甲）"));
    }
}

// A character GBK lacks is refused as where it is typed: never turned into
// "?" nor dropped unseen, and named with the character.
TEST_F(TZarnTemplateImportTest, Utf8CharacterOutsideGbkIsRefusedAndNamed)
{
    ASSERT_TRUE(loadMapping(QString::fromUtf8(kMapping)));
    const QString name = QStringLiteral("𪚥记商行");
    book.setCellText(kMain, 2, 2, QStringLiteral("原名"));
    const auto result = ImportFilingXml(
        *engine, "<?xml version=\"1.0\" encoding=\"UTF-8\"?><root><head><nsrmc>" + name.toUtf8() + "</nsrmc></head></root>");
    ASSERT_TRUE(result.Refusal.isEmpty()) << result.Refusal.toStdString();
    EXPECT_EQ(book.displayText(kMain, 2, 2), QStringLiteral("原名"));
    ASSERT_EQ(result.Problems.size(), 1u);
    EXPECT_TRUE(result.Problems[0].Text.endsWith(
        QStringLiteral("主表!C3 “𪚥记商行”：含有报表单元格不能保存的字符：𪚥")))
        << result.Problems[0].Text.toStdString();
}

// Values of a filing file edited by hand: each meets the checks a typed one
// meets in its cell, and a refused one is named with its reason while its
// cell keeps what it held. C5 of 主表 is an amount cell, E2 of 附表 a check
// box (是/否), E3 of 附表 a date cell; "tbrq" is a compact date element.
TEST_F(TZarnTemplateImportTest, HandEditedValuesMeetTheChecksOfTypedOnes)
{
    const QString mapping = QStringLiteral(
        "<root><head><je>0!C5</je><nsrmc>0!C3</nsrmc><box>3!E2</box><tbrq>3!E3</tbrq><rq>3!E3</rq></head></root>");
    struct Case {
        const char* what;
        const char* element;
        const char* value;
        const char* reason;  // empty: taken
        const char* shown;   // what the cell shows after the import
    } const cases[] = {
        {"exponent", "je", "1E16", "不是此单元格可以接受的数值", "1.00"},
        {"small exponent", "je", "1e3", "不是此单元格可以接受的数值", "1.00"},
        {"text", "je", "abc", "不是此单元格可以接受的数值", "1.00"},
        {"blank", "je", "", "不是此单元格可以接受的数值", "1.00"},
        {"blanks", "je", "   ", "不是此单元格可以接受的数值", "1.00"},
        {"too many digits", "je", "12345678901234567", "数值超过15位数字", "1.00"},
        {"a formula", "je", "=1+1", "不是此单元格可以接受的数值", "1.00"},
        {"impossible compact date", "tbrq", "20261345", "“2026-13-45”不是有效的日期", "2024-06-30"},
        {"impossible date", "rq", "2026-02-30", "“2026-02-30”不是有效的日期", "2024-06-30"},
        {"no date", "rq", "明天", "“明天”不是有效的日期", "2024-06-30"},
        {"date out of range", "rq", "1899-12-31", "日期应在1900-01-01至9999-12-31之间。", "2024-06-30"},
        {"check box", "box", "1", "不是可选的值。可选的值：是、否", "否"},
        {"commas one two three", "je", "1,2,3", "不是此单元格可以接受的数值", "1.00"},
        {"two commas", "je", "1,,2", "不是此单元格可以接受的数值", "1.00"},
        {"a leading comma", "je", ",123", "不是此单元格可以接受的数值", "1.00"},
        {"a trailing comma", "je", "123,", "不是此单元格可以接受的数值", "1.00"},
        {"a group of two", "je", "12,34.5", "不是此单元格可以接受的数值", "1.00"},
        {"fine amount", "je", "1,234.565", "", "1,234.57"},
        {"fine groups", "je", "1,234,567.89", "", "1,234,567.89"},
        {"fine negative amount", "je", "-7", "", "-7.00"},
        {"fine compact date", "tbrq", "20240131", "", "2024-01-31"},
        {"fine date", "rq", "2024/2/29", "", "2024-02-29"},
        {"blank date", "rq", "", "", "2024-06-30"},
        {"fine check box", "box", "是", "", "是"},
        {"fine text", "nsrmc", "=1+1", "", "=1+1"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        openTemplate(QStringLiteral("structure"), PlainRegionColumns);
        workbook::CellStyle style = book.cellStyle(kMain, 2, 4);
        style.numberFormat = 4;  // "#,##0.00"
        book.setCellStyle(kMain, 2, 4, style);
        book.setCellText(kSchedule, 4, 1, QStringLiteral("否"));
        book.setCellText(kSchedule, 4, 2, QStringLiteral("2024-06-30"));
        book.recalculate();
        ASSERT_TRUE(loadMapping(mapping));
        const QString element = QString::fromLatin1(c.element);
        const QString value = QString::fromUtf8(c.value);
        const auto result = ImportFilingXml(
            *engine, QStringLiteral("<root><head><%1>%2</%1></head></root>").arg(element, value).toUtf8());
        ASSERT_TRUE(result.Refusal.isEmpty());
        book.recalculate();
        const int sheet = element == QLatin1String("je") || element == QLatin1String("nsrmc") ? kMain : kSchedule;
        const int col = sheet == kMain ? 2 : 4;
        const int row = element == QLatin1String("je") ? 4 : element == QLatin1String("nsrmc") ? 2
                      : element == QLatin1String("box") ? 1 : 2;
        EXPECT_EQ(book.displayText(sheet, col, row), QString::fromUtf8(c.shown));
        if (!*c.reason) {
            EXPECT_TRUE(result.Problems.empty()) << result.Problems.front().Text.toStdString();
            continue;
        }
        ASSERT_EQ(result.Problems.size(), 1u);
        EXPECT_EQ(result.Problems[0].Caption, QStringLiteral("导入错误"));
        EXPECT_EQ(result.Problems[0].NotTaken, 1);
        const QString shownValue = element == QLatin1String("tbrq") ? FormatCompactDate(value) : value;
        const QString named = QStringLiteral("以下单元格导入的值未被接受，单元格保留原值：\r\n%1 “%2”：")
                                  .arg(sheet == kMain ? QStringLiteral("主表!C5") : QStringLiteral("附表!") +
                                                            workbook::cellName(col, row),
                                       shownValue);
        EXPECT_TRUE(result.Problems[0].Text.startsWith(named + QString::fromUtf8(c.reason)))
            << result.Problems[0].Text.toStdString();
    }
}

// The rules of a region's columns hold for every imported row: an
// impossible date in the date column leaves the region as it was.
TEST_F(TZarnTemplateImportTest, RegionValueRefusedByItsColumnsRuleLeavesTheRegionWhole)
{
    openTemplate(QStringLiteral("structure"));
    ASSERT_TRUE(loadMapping(QStringLiteral("<root><mx><row><xh>DR_X!3!A</xh><rq>DR_X!3!B</rq></row></mx></root>")));
    const auto result = ImportFilingXml(*engine, "<root><mx><row><xh>√</xh><rq>20240131</rq></row>"
                                                 "<row><xh></xh><rq>20241332</rq></row>"
                                                 "<row><xh></xh><rq></rq></row><row><xh>√</xh><rq></rq></row></mx></root>");
    ASSERT_EQ(result.Problems.size(), 1u);
    EXPECT_TRUE(result.Problems[0].Text.contains(QStringLiteral("\r\n附表!B5 “20241332”：“20241332”不是有效的日期")))
        << result.Problems[0].Text.toStdString();
    EXPECT_EQ(result.Problems[0].NotTaken, 8);
    EXPECT_EQ(dyn("DR_X").Bottom, 5);
    EXPECT_EQ(book.displayText(kSchedule, 1, 3), QStringLiteral("一"));
    EXPECT_EQ(book.displayText(kSchedule, 0, 3), QStringLiteral("1"));

    // Without the bad date the rows come in, the dates as the picker writes them.
    const auto fine = ImportFilingXml(*engine, "<root><mx><row><xh>√</xh><rq>20240131</rq></row>"
                                               "<row><xh></xh><rq>2024-2-29</rq></row></mx></root>");
    EXPECT_TRUE(fine.Problems.empty()) << fine.Problems.front().Text.toStdString();
    EXPECT_EQ(book.displayText(kSchedule, 0, 3), QStringLiteral("√"));
    EXPECT_EQ(book.displayText(kSchedule, 1, 3), QStringLiteral("2024-01-31"));
    EXPECT_EQ(book.displayText(kSchedule, 1, 4), QStringLiteral("2024-02-29"));
}

// Each value of a region is checked in the region's first row; a row laid
// out otherwise (its own format, a rule set for the very cell) meets the
// checks of its own cell.
TEST_F(TZarnTemplateImportTest, RegionRowsLaidOutOtherwiseThanTheFirstMeetTheirOwnChecks)
{
    // The hidden model row's amount format goes to every row: 2.675 is
    // kept as the amount 2.68 there, though the first row took it as it is.
    workbook::CellStyle style = book.cellStyle(kSchedule, 2, 6);
    style.numberFormat = 4;  // "#,##0.00"
    book.setCellStyle(kSchedule, 2, 6, style);
    ASSERT_TRUE(loadMapping(QStringLiteral("<root><mx><row><je>DR_X!3!C</je></row></mx></root>")));
    auto result = ImportFilingXml(*engine, "<root><mx><row><je>2.675</je></row><row><je>2.675</je></row>"
                                           "<row><je>2.675</je></row><row><je>2.675</je></row></mx></root>");
    EXPECT_TRUE(result.Problems.empty()) << result.Problems.front().Text.toStdString();
    EXPECT_EQ(dyn("DR_X").Bottom, 6);
    for (int row = 3; row <= 6; ++row)
        EXPECT_EQ(book.value(kSchedule, 2, row).numberValue(), 2.68) << row;

    // A date rule set for B5 alone: the same compact date is a date there
    // and a figure in the other rows.
    openTemplate(QStringLiteral("structure"), [](workbook::Workbook& source) {
        PlainRegionColumns(source);
        source.setCellText(kControls, kRuleCellColumn, kRegionDateRow, QStringLiteral("B5"));
    });
    ASSERT_TRUE(loadMapping(QStringLiteral("<root><mx><row><rq>DR_X!3!B</rq></row></mx></root>")));
    result = ImportFilingXml(*engine, "<root><mx><row><rq>20240131</rq></row><row><rq>20240131</rq></row>"
                                      "<row><rq>20240131</rq></row><row><rq>20240131</rq></row></mx></root>");
    EXPECT_TRUE(result.Problems.empty()) << result.Problems.front().Text.toStdString();
    EXPECT_EQ(book.displayText(kSchedule, 1, 3), QStringLiteral("20240131"));
    EXPECT_EQ(book.displayText(kSchedule, 1, 4), QStringLiteral("2024-01-31"));
    EXPECT_EQ(book.displayText(kSchedule, 1, 5), QStringLiteral("20240131"));
    EXPECT_EQ(book.displayText(kSchedule, 1, 6), QStringLiteral("20240131"));
}

TEST_F(TZarnTemplateImportTest, UnreadableEncodingIsRefusedAndTheFormUnchanged)
{
    ASSERT_TRUE(loadMapping(QString::fromUtf8(kMapping)));
    const QByteArray before = workbook::WorkbookStream::save(book);
    const QByteArray body = gbk::Encode(QStringLiteral("<root><head><nsrmc>纳税人</nsrmc></head></root>"));
    struct Case {
        QByteArray bytes;
        const char* refusal;
    } const cases[] = {
        {"<?xml version=\"1.0\" encoding=\"EBCDIC-CP-US\"?>" + body,
         "导入文件无法读取：文件声明的编码“EBCDIC-CP-US”无法识别（可读 UTF-8、GBK、GB18030），未导入任何数据。"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + body, "导入文件无法读取：文件不是有效的 UTF-8 文本，未导入任何数据。"},
    };
    for (const Case& c : cases) {
        const auto result = ImportFilingXml(*engine, c.bytes);
        EXPECT_EQ(result.Refusal.toStdString(), c.refusal);
        EXPECT_TRUE(result.Problems.empty());
    }
    EXPECT_EQ(workbook::WorkbookStream::save(book), before);
    EXPECT_FALSE(engine->Modified());
}

TEST_F(TZarnTemplateImportTest, OversizedFileIsRefusedUnread)
{
    ASSERT_TRUE(loadMapping(QString::fromUtf8(kMapping)));
    const QByteArray before = workbook::WorkbookStream::save(book);
    QByteArray bytes = Filing("<je>12</je>", Rows(3));
    bytes.append(QByteArray(kMaxFilingXmlBytes - bytes.size(), ' '));
    std::vector<TOTExport> items;
    EXPECT_TRUE(ReadFilingXmlItems(bytes, items).isEmpty());  // at the limit: read
    bytes.append(' ');
    const auto result = ImportFilingXml(*engine, bytes);
    EXPECT_TRUE(result.Refusal.startsWith(QStringLiteral("导入文件过大"))) << result.Refusal.toStdString();
    EXPECT_EQ(workbook::WorkbookStream::save(book), before);
    EXPECT_FALSE(engine->Modified());
}

TEST_F(TZarnTemplateImportTest, CompactDatesByElementName)
{
    struct Case {
        const char* element;
        const char* value;
        const char* shown;
    };
    const Case cases[] = {
        {"sbrq", "20240131", "2024-01-31"},   {"tbrq", "20240229", "2024-02-29"},
        {"skssqrqQ", "20240101", "2024-01-01"}, {"skssqrqZ", "20241231", "2024-12-31"},
        {"sbrq", "2024013", "2024013"},       {"sbrq", "2024-01-31", "2024-01-31"},
        {"sbrq", "202401311", "202401311"},   {"rq", "20240131", "20240131"},
        {"SBRQ", "20240131", "20240131"},     {"sbrqx", "20240131", "20240131"},
        {"rqq", "20240131", "20240131"},
    };
    for (const Case& c : cases) {
        const QString name = QString::fromUtf8(c.element);
        ASSERT_TRUE(loadMapping(QStringLiteral("<root><d><%1>0!C6</%1></d></root>").arg(name)));
        const auto result = ImportFilingXml(*engine, QStringLiteral("<root><d><%1>%2</%1></d></root>")
                                                         .arg(name, QString::fromUtf8(c.value))
                                                         .toUtf8());
        ASSERT_TRUE(result.Refusal.isEmpty());
        EXPECT_EQ(book.displayText(kMain, 2, 5), QString::fromUtf8(c.shown)) << c.element << " " << c.value;
    }
}

TEST_F(TZarnTemplateImportTest, MappingExportWritesEveryInputCellsAddress)
{
    engine->FillCellAddresses(10, 6);
    EXPECT_EQ(book.displayText(kMain, 2, 4), QStringLiteral("0!C5"));
    EXPECT_EQ(book.displayText(kMain, 0, 0), QStringLiteral("0!A1"));
    EXPECT_EQ(book.displayText(kMain, 4, 7), QStringLiteral("0!E8"));    // first cell of a merge
    EXPECT_DOUBLE_EQ(book.value(kMain, 5, 7).numberValue(), 0);          // covered by the merge
    EXPECT_DOUBLE_EQ(book.value(kMain, 3, 4).numberValue(), 0);          // a formula cell
    EXPECT_FALSE(book.cell(kMain, 3, 4)->hasFormula());
    EXPECT_DOUBLE_EQ(book.value(kMain, 1, 7).numberValue(), 0);          // "*..." is not mapped
    EXPECT_DOUBLE_EQ(book.value(kMain, 3, 7).numberValue(), 0);          // nor "—"
    EXPECT_EQ(book.displayText(kSchedule, 2, 3), QStringLiteral("3!C4"));
    EXPECT_EQ(book.displayText(4, 0, 0), QStringLiteral("备用"));        // one of the last four pages
    EXPECT_FALSE(engine->Modified());
    EXPECT_TRUE(book.isProtected());
    // The ordinary export now yields the mapping document.
    const QString out = formDataXml();
    EXPECT_TRUE(out.contains(QStringLiteral("<je>0!C5</je>")));
    EXPECT_TRUE(out.contains(QStringLiteral("<je>3!C6</je>")));
}

TEST_F(TZarnTemplateImportTest, MappingExportLeavesAFourPageWorkbookAlone)
{
    openTemplate(QStringLiteral("dynamic-rows"));
    ASSERT_LE(book.sheetCount(), 4);
    const QByteArray before = workbook::WorkbookStream::save(book);
    engine->FillCellAddresses(100, 25);
    EXPECT_EQ(workbook::WorkbookStream::save(book), before);
}

} // namespace
