// Every seeded form type that writes filing files reads them back: each of
// its input cells is filled as a user fills it, every filing file is
// exported, and a new return of the same type imports them. The new return
// then holds every input cell the files carry, writes the same files byte
// for byte, and the import names nothing. Text cells take texts that mean
// something in XML, so every file must escape what the user typed.

#include "TemplateFixture.h"

#include "CellAddress.h"
#include "CellEditChecks.h"
#include "FilingXmlImport.h"
#include "FormDataXmlCheck.h"
#include "GbkCodec.h"
#include "NumberFormat.h"

#include <QDate>
#include <QFile>
#include <QFileInfo>
#include <QRegularExpression>
#include <QXmlStreamReader>
#include <map>
#include <set>
#include <tuple>

namespace {

struct SeededType {
    QString Seed;      // the seed file that inserts it
    QString Name;      // the form type's name: its mapping file is Name.xml
    QString Template;  // the template's base name
};

// The FormType rows of the seed files whose option string asks for the
// filing XML export (first position).
std::vector<SeededType> ExportingTypes()
{
    std::vector<SeededType> types;
    static const QRegularExpression row(QStringLiteral(
        R"(\(\s*\d+\s*,\s*'[^']*'\s*,\s*'[^']*'\s*,\s*'([^']*)'\s*,\s*'[^']*'\s*,\s*'([^']*)'\s*,(?:\s*'[^']*'\s*,){4}\s*'([^']*)'\s*\))"));
    for (const char* seed : {"seed.sql", "variant-eit.sql"}) {
        QFile file(QStringLiteral(ZARN_SOURCE_DIR "/resources/seed/") + QLatin1String(seed));
        if (!file.open(QIODevice::ReadOnly))
            continue;
        const QString text = QString::fromUtf8(file.readAll());
        for (qsizetype at = text.indexOf(QLatin1String("insert into FormType")); at >= 0;
             at = text.indexOf(QLatin1String("insert into FormType"), at + 1)) {
            const QString statement = text.mid(at, text.indexOf(u';', at) - at);
            for (auto m = row.globalMatch(statement); m.hasNext();) {
                const QRegularExpressionMatch match = m.next();
                if (match.captured(3).startsWith(u'0'))
                    continue;
                types.push_back({QLatin1String(seed), match.captured(1), QFileInfo(match.captured(2)).completeBaseName()});
            }
        }
    }
    return types;
}

using Cell = std::tuple<int, int, int>;

// What text cells are filled with, in turn: markup characters, an entity
// typed as it is, the end of a CDATA section and plain Chinese.
const QString kTexts[] = {
    QStringLiteral("A&B"),  QStringLiteral("a<b>c"), QStringLiteral("\"q\""),   QStringLiteral("'"),
    QStringLiteral("]]>"),  QStringLiteral("&amp;"), QStringLiteral("项目（甲）"),
};

// The leaf texts of a form-data file as an XML reader reads it, in the
// order of the start tags, the document element left out (as FiledElements
// counts them). Empty when the file does not parse, with the reason.
std::vector<QString> LeafTexts(const QByteArray& file, QString& error)
{
    std::vector<QString> texts;
    std::vector<std::size_t> open;
    bool root = true;
    // Handed over decoded: the reader knows no GBK.
    QXmlStreamReader reader(gbk::Decode(file));
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement:
            if (!open.empty() && open.back() != std::size_t(-1))
                texts[open.back()].clear();  // not a leaf: no text of its own
            if (root) {
                open.push_back(std::size_t(-1));
                root = false;
            } else {
                open.push_back(texts.size());
                texts.emplace_back();
            }
            break;
        case QXmlStreamReader::Characters:
            if (!open.empty() && open.back() != std::size_t(-1))
                texts[open.back()] += reader.text();
            break;
        case QXmlStreamReader::EndElement:
            open.pop_back();
            break;
        default:
            break;
        }
    }
    if (reader.hasError()) {
        error = reader.errorString();
        return {};
    }
    return texts;
}

class FilingRoundTripTest : public TemplateFixture {
protected:
    // A value the cell takes typed, different for every cell (`k`); text
    // cells take kTexts in turn (`texts` counts them).
    static QString ValueFor(TZarnTemplate& engine, int sheet, int col, int row, int k, std::size_t& texts)
    {
        workbook::Workbook& b = engine.Workbook();
        if (const TOTCheckbox* box = engine.FindCheckbox(sheet, col, row))
            return b.storedText(sheet, col, row) == box->On ? box->Off : box->On;
        if (engine.IsDateCell(sheet, col, row))
            return QDate(2026, 1, 1).addDays(k).toString(QStringLiteral("yyyy-MM-dd"));
        if (engine.IsListValueCell(sheet, col, row))
            return QString::number(2 + k % 2);
        const workbook::CellStyle style = b.cellStyle(sheet, col, row);
        if (CellEditChecks::IsTextCell(b, style))
            return QString::number(k) + kTexts[texts++ % std::size(kTexts)];
        if (CellEditChecks::IsAmountCell(style))
            return QStringLiteral("%1.%2").arg(1000 * k + 7).arg(k % 100, 2, 10, QLatin1Char('0'));
        if (style.numberFormat == 1)
            return QString::number(k + 1);
        if (style.numberFormat == 10)
            return QStringLiteral("%1.5%").arg(k % 90);
        return QString::number(k + 1);
    }

    // The input cells of the pages the user sees, on the rows he sees.
    static std::vector<Cell> InputCells(TZarnTemplate& engine)
    {
        std::vector<Cell> cells;
        workbook::Workbook& b = engine.Workbook();
        const bool locked = b.isProtected();
        for (int sheet = 0; sheet < b.sheetCount(); ++sheet) {
            if (!engine.IsSheetVisible(sheet))
                continue;
            const workbook::Sheet& page = b.sheet(sheet);
            for (int row = 0; row < page.usedRowCount(); ++row) {
                if (!page.isRowVisible(row))
                    continue;
                for (int col = 0; col < page.usedColumnCount(); ++col) {
                    const workbook::CellRect* merge = page.mergeAt(col, row);
                    if (merge && (merge->left != col || merge->top != row))
                        continue;
                    if (engine.IsEntryCell(sheet, col, row, locked))
                        cells.emplace_back(sheet, col, row);
                }
            }
        }
        return cells;
    }

    // The pages a filing export writes a file from (-1: the data XML page).
    static std::vector<int> ExportPages(const TZarnTemplate& engine)
    {
        std::vector<std::pair<QString, int>> sheets;
        engine.GetXmlExportSheets(sheets);
        std::vector<int> pages;
        for (const auto& [pattern, page] : sheets)
            pages.push_back(page);
        if (pages.empty())
            pages.push_back(-1);
        return pages;
    }

    // Prompts of a user who is never asked anything: a box fails the test.
    static CellEditChecks::Prompts Unasked()
    {
        CellEditChecks::Prompts prompts;
        prompts.Warn = [](const QString& text) { ADD_FAILURE() << text.toStdString(); };
        prompts.Ask = [](const QString& text) {
            ADD_FAILURE() << text.toStdString();
            return false;
        };
        return prompts;
    }
    // 附表二 of the quarterly return: its region of other exempt income
    // (rows from row 6) holds `rows` rows, each with a name and an amount.
    static constexpr int kExemptSheet = 2, kExemptRow = 5;
    static void FillExemptRows(TZarnTemplate& engine, int rows)
    {
        engine.SetCurrentSheet(kExemptSheet);
        engine.SetCurrentRegion(QStringLiteral("DR_MSSR"));
        for (int i = 1; i < rows; ++i)
            ASSERT_TRUE(engine.AddDynamicRow(kExemptSheet));
        for (int i = 0; i < rows; ++i) {
            EnterExempt(engine, 1, kExemptRow + i, QStringLiteral("免税%1").arg(i + 1));
            EnterExempt(engine, 2, kExemptRow + i, QStringLiteral("%1.25").arg(100 * (i + 1)));
        }
        engine.Workbook().recalculate();
    }
    static void EnterExempt(TZarnTemplate& engine, int col, int row, const QString& text)
    {
        EXPECT_EQ(CellEditChecks::EnterChecked(engine, kExemptSheet, col, row, text,
                                               CellEditChecks::EntrySource::Typed, {}, Unasked()),
                  QString());
    }
    // The filing file of a quarterly return with `rows` rows of 附表二.
    QByteArray ExemptFile(int rows)
    {
        openTemplate(QStringLiteral("demo-income-tax"));
        EXPECT_TRUE(engine);
        if (!engine)
            return {};
        FillExemptRows(*engine, rows);
        return engine->BuildFormDataXml()->data();
    }
    // The quarterly return's file imported into `target`; nothing is named.
    static void ImportQuarterly(TZarnTemplate& target, const QByteArray& file,
                                const CellEditChecks::CodeTables& codes = {})
    {
        ASSERT_TRUE(target.LoadMappingFile(
            QStringLiteral(ZARN_SOURCE_DIR "/resources/templates/mappings/QYSDS_YJ_A.xml")));
        const TFilingXmlImportResult result = ImportFilingXml(target, file, codes);
        EXPECT_EQ(result.Refusal.toStdString(), "");
        for (const TImportProblem& problem : result.Problems)
            ADD_FAILURE() << problem.Text.toStdString();
    }

    static QString Name(const TZarnTemplate& engine, const Cell& c)
    {
        const auto [sheet, col, row] = c;
        return engine.Workbook().sheet(sheet).caption() + u'!' + workbook::cellName(col, row);
    }
};

TEST_F(FilingRoundTripTest, EveryExportingSeededTypeReadsItsOwnFilesBack)
{
    const std::vector<SeededType> types = ExportingTypes();
    // The quarterly return of the base, the annual returns and the
    // statements of the income-tax build.
    std::set<QString> names;
    for (const SeededType& t : types)
        names.insert(t.Name);
    for (const char* expected : {"QYSDS_YJ_A", "TAX_QYSDSND_JMA", "TAX_QYSDSND_FJMB", "TAX_KJBB"})
        EXPECT_TRUE(names.count(QLatin1String(expected))) << expected;

    std::size_t texts = 0;        // text cells filled
    std::set<QString> textsRead;  // which of kTexts came back through the XML reader
    for (const SeededType& type : types) {
        SCOPED_TRACE((type.Seed + u' ' + type.Name).toStdString());
        openTemplate(type.Template);
        ASSERT_TRUE(engine);
        const QString mapping = QStringLiteral(ZARN_SOURCE_DIR "/resources/templates/mappings/") + type.Name
            + QStringLiteral(".xml");

        // Filled as a user fills it: every value is taken without a word.
        const CellEditChecks::Prompts prompts = Unasked();
        const std::vector<Cell> inputs = InputCells(*engine);
        ASSERT_FALSE(inputs.empty());
        int k = 1;
        std::map<Cell, QString> typedTexts;
        for (const auto& [sheet, col, row] : inputs) {
            const std::size_t textsBefore = texts;
            const QString value = ValueFor(*engine, sheet, col, row, k, texts);
            if (texts != textsBefore)
                typedTexts[{sheet, col, row}] = value;
            ++k;
            EXPECT_EQ(CellEditChecks::EnterChecked(*engine, sheet, col, row, value, CellEditChecks::EntrySource::Typed,
                                                   {}, prompts),
                      QString())
                << Name(*engine, {sheet, col, row}).toStdString() << " " << value.toStdString();
        }

        // The cells the files carry, and the files.
        // Each text cell's leaf reads back, through an XML reader, exactly
        // as typed.
        std::set<Cell> filed;
        std::map<int, QByteArray> files;
        for (const int page : ExportPages(*engine)) {
            ASSERT_EQ(engine->UnfileableMessage(page), QString());
            files[page] = engine->BuildFormDataXml(page)->data();
            EXPECT_EQ(CheckFormDataXml(files[page]), QString());
            QString error;
            const std::vector<QString> read = LeafTexts(files[page], error);
            EXPECT_EQ(error.toStdString(), "") << "page " << page;
            const std::vector<TZarnTemplate::FiledElement> elements = engine->FiledElements(page);
            for (std::size_t i = 0; i < elements.size(); ++i) {
                const TZarnTemplate::FiledElement& e = elements[i];
                if (!e.Leaf || e.Sheet < 0)
                    continue;
                filed.insert({e.Sheet, e.Col, e.Row});
                const auto typed = typedTexts.find({e.Sheet, e.Col, e.Row});
                if (typed == typedTexts.end() || !error.isEmpty())
                    continue;
                for (const QString& text : kTexts)
                    if (typed->second.endsWith(text))
                        textsRead.insert(text);
                ASSERT_LT(i, read.size()) << "page " << page;
                EXPECT_EQ(read[i].toStdString(), typed->second.toStdString()) << e.Path.toStdString();
            }
        }

        // A new return of the type imports each file; nothing is named.
        workbook::Workbook fresh;
        std::unique_ptr<TZarnTemplate> target = reopen(fresh);
        if (QFileInfo::exists(mapping))
            ASSERT_TRUE(target->LoadMappingFile(mapping));
        for (const auto& [page, bytes] : files) {
            const TFilingXmlImportResult result = ImportFilingXml(*target, bytes);
            EXPECT_EQ(result.Refusal.toStdString(), "") << "page " << page;
            for (const TImportProblem& problem : result.Problems)
                ADD_FAILURE() << "page " << page << ": " << problem.Text.toStdString();
        }

        // Every input cell a file carries holds what was typed, and the new
        // return files the same files.
        int carried = 0;
        for (const Cell& cell : inputs) {
            if (!filed.count(cell))
                continue;
            ++carried;
            const auto [sheet, col, row] = cell;
            EXPECT_EQ(fresh.storedText(sheet, col, row).toStdString(), book.storedText(sheet, col, row).toStdString())
                << Name(*engine, cell).toStdString();
        }
        EXPECT_GT(carried, 0);
        for (const auto& [page, bytes] : files)
            EXPECT_EQ(target->BuildFormDataXml(page)->data().toStdString(), bytes.toStdString())
                << "page " << page;

        // The input cells no file carries (schedules kept for the user alone)
        // emptied as in the new return: no filed figure depends on them, and
        // then every cell of the pages the user sees is the same.
        for (const Cell& cell : inputs) {
            if (filed.count(cell))
                continue;
            const auto [sheet, col, row] = cell;
            CellEditChecks::RestoreCell(book, sheet, col, row, CellEditChecks::SaveCell(fresh, sheet, col, row));
        }
        for (const auto& [page, bytes] : files)
            EXPECT_EQ(engine->BuildFormDataXml(page)->data().toStdString(), bytes.toStdString())
                << "page " << page << ": a filed figure depends on an input no file carries";
        for (int sheet = 0; sheet < book.sheetCount(); ++sheet) {
            if (!engine->IsSheetVisible(sheet))
                continue;
            book.sheet(sheet).forEachCell([&](int col, int row, const workbook::Cell&) {
                const Cell cell{sheet, col, row};
                EXPECT_EQ(fresh.displayText(sheet, col, row).toStdString(), book.displayText(sheet, col, row).toStdString())
                    << Name(*engine, cell).toStdString();
            });
        }
    }
    EXPECT_EQ(textsRead.size(), std::size(kTexts));
}

// A return whose region holds rows comes back whole: not only the values
// the file carries, but the region's labels and every figure computed from
// its rows, as a return whose rows the user added holds them.
TEST_F(FilingRoundTripTest, ARegionsRowsComeBackWithTheirLabelsAndTotals)
{
    constexpr int kExempt = 2;  // 附表二, its region 3.1… on row 6
    constexpr int kRelief = 3;  // 附表三
    constexpr int kFirstRow = 5;  // row 6, 0-based
    constexpr int kAmount = 2;    // column C
    for (const int rows : {1, 2, 3}) {
        SCOPED_TRACE(rows);
        openTemplate(QStringLiteral("demo-income-tax"));
        ASSERT_TRUE(engine);
        engine->SetCurrentSheet(kExempt);
        engine->SetCurrentRegion(QStringLiteral("DR_MSSR"));
        for (int i = 1; i < rows; ++i)
            ASSERT_TRUE(engine->AddDynamicRow(kExempt));
        const CellEditChecks::Prompts prompts = Unasked();
        const auto type = [&](int sheet, int col, int row, const QString& value) {
            EXPECT_EQ(CellEditChecks::EnterChecked(*engine, sheet, col, row, value, CellEditChecks::EntrySource::Typed,
                                                   {}, prompts),
                      QString())
                << Name(*engine, {sheet, col, row}).toStdString();
        };
        type(kExempt, kAmount, 2, QStringLiteral("1000.11"));
        type(kExempt, kAmount, 3, QStringLiteral("2000.22"));
        double rowsTotal = 0;
        for (int i = 0; i < rows; ++i) {
            type(kExempt, 1, kFirstRow + i, QStringLiteral("其他免税%1").arg(i + 1));
            type(kExempt, kAmount, kFirstRow + i, QStringLiteral("%1.33").arg(300 * (i + 1)));
            rowsTotal += 300 * (i + 1) + 0.33;
        }
        // Below the region and its hidden model row.
        type(kExempt, kAmount, kFirstRow + rows + 1, QStringLiteral("4000.44"));
        type(kRelief, kAmount, 4, QStringLiteral("555.55"));
        // The rest of what the file carries, filled too: an empty amount is
        // filed as 0.00 and comes back as that figure.
        std::size_t texts = 0;
        int k = 1;
        for (const TZarnTemplate::FiledElement& e : engine->FiledElements()) {
            if (e.Leaf && e.Sheet >= 0 && engine->IsEntryCell(e.Sheet, e.Col, e.Row, book.isProtected())
                && book.storedText(e.Sheet, e.Col, e.Row).isEmpty())
                type(e.Sheet, e.Col, e.Row, ValueFor(*engine, e.Sheet, e.Col, e.Row, k++, texts));
        }
        book.recalculate();
        // Row 3 totals its rows.
        const workbook::Cell* total = book.cell(kExempt, kAmount, kFirstRow - 1);
        ASSERT_TRUE(total && total->value.isNumber());
        EXPECT_NEAR(total->value.numberValue(), rowsTotal, 1e-6);
        const QByteArray file = engine->BuildFormDataXml()->data();

        workbook::Workbook fresh;
        std::unique_ptr<TZarnTemplate> target = reopen(fresh);
        ASSERT_TRUE(target->LoadMappingFile(
            QStringLiteral(ZARN_SOURCE_DIR "/resources/templates/mappings/QYSDS_YJ_A.xml")));
        const TFilingXmlImportResult result = ImportFilingXml(*target, file);
        EXPECT_EQ(result.Refusal.toStdString(), "");
        for (const TImportProblem& problem : result.Problems)
            ADD_FAILURE() << problem.Text.toStdString();
        fresh.recalculate();

        // Every cell of every page the user sees, both ways round: labels,
        // inputs and computed cells alike.
        for (int sheet = 0; sheet < book.sheetCount(); ++sheet) {
            if (!engine->IsSheetVisible(sheet))
                continue;
            std::set<std::pair<int, int>> cells;
            const auto collect = [&](int col, int row, const workbook::Cell&) { cells.insert({col, row}); };
            book.sheet(sheet).forEachCell(collect);
            fresh.sheet(sheet).forEachCell(collect);
            for (const auto& [col, row] : cells) {
                const QString where = Name(*engine, {sheet, col, row});
                EXPECT_EQ(fresh.displayText(sheet, col, row).toStdString(),
                          book.displayText(sheet, col, row).toStdString())
                    << where.toStdString();
                EXPECT_EQ(fresh.storedText(sheet, col, row).toStdString(),
                          book.storedText(sheet, col, row).toStdString())
                    << where.toStdString();
            }
        }
        EXPECT_EQ(target->BuildFormDataXml()->data().toStdString(), file.toStdString());
    }
}

// 预缴方式 is a code with its name beside it (主表 C4 and D4): a file that
// brings another code brings its name too, as picking the code from the
// list does, so that the name saved and filed is the code's.
TEST_F(FilingRoundTripTest, AnImportedCodeBringsItsNameAlong)
{
    const QMap<QString, QString> methods{{QStringLiteral("1"), QStringLiteral("按照实际利润额预缴")},
                                         {QStringLiteral("2"), QStringLiteral("按照上一纳税年度应纳税所得额平均额预缴")},
                                         {QStringLiteral("3"), QStringLiteral("按照税务机关确定的其他方法预缴")}};
    const CellEditChecks::CodeTables codes = [&](const QString& table) {
        return table == QLatin1String("QYSDS.YJFS") ? methods : QMap<QString, QString>();
    };
    constexpr int kMain = 0, kCode = 2, kName = 3, kRow = 3;  // 主表 C4, D4
    for (const QString& code : {QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("1")}) {
        SCOPED_TRACE(code.toStdString());
        openTemplate(QStringLiteral("demo-income-tax"));
        ASSERT_TRUE(engine);
        // The source return as a pick from the list leaves it.
        book.setCellRawText(kMain, kName, kRow, methods.value(code));
        book.setCellRawText(kMain, kCode, kRow, code);
        const QByteArray file = engine->BuildFormDataXml()->data();

        workbook::Workbook fresh;
        std::unique_ptr<TZarnTemplate> target = reopen(fresh);
        ASSERT_EQ(fresh.storedText(kMain, kCode, kRow), QStringLiteral("1"));
        ImportQuarterly(*target, file, codes);
        EXPECT_EQ(fresh.storedText(kMain, kCode, kRow), code);
        EXPECT_EQ(fresh.storedText(kMain, kName, kRow), methods.value(code));
    }
}

// The annual return's filing file has no line for its income, cost and
// expense schedules: an import names them as the pages it leaves as they
// were, and never a page the file fills or the template's own.
TEST_F(FilingRoundTripTest, ThePagesNoFileCarriesAreNamed)
{
    openTemplate(QStringLiteral("eit-annual"));
    ASSERT_TRUE(engine);
    const QStringList missing = SheetsNotCarried(*engine);
    for (const QString& caption : {QStringLiteral("收入明细表"), QStringLiteral("成本明细表"), QStringLiteral("期间费用明细表")})
        EXPECT_TRUE(missing.contains(caption)) << caption.toStdString() << " in " << missing.join(u',').toStdString();
    for (const QString& caption : {QStringLiteral("主表"), QStringLiteral("参数"), QStringLiteral("XML")})
        EXPECT_FALSE(missing.contains(caption)) << caption.toStdString();
    const QString note = SheetsNotCarriedNote(missing);
    EXPECT_TRUE(note.contains(QStringLiteral("收入明细表、成本明细表、期间费用明细表"))) << note.toStdString();
    EXPECT_EQ(SheetsNotCarriedNote({}), QString());

    // The quarterly return's file fills its main page and its schedule of rows.
    openTemplate(QStringLiteral("demo-income-tax"));
    ASSERT_TRUE(engine);
    const QStringList quarterly = SheetsNotCarried(*engine);
    EXPECT_FALSE(quarterly.contains(QStringLiteral("主表")));
    EXPECT_FALSE(quarterly.contains(QStringLiteral("附表二")));
}

// A file with fewer rows of 附表二 than the return holds: the rows the file
// no longer has go, and the return files exactly the file's rows, with no
// empty <mssr> for a row left emptied.
TEST_F(FilingRoundTripTest, AFileWithFewerRowsLeavesNoEmptiedRow)
{
    const auto regionRows = [](const TZarnTemplate& engine) {
        const TOTRegion& region = *engine.DynamicRegions().at(QStringLiteral("DR_MSSR"));
        return region.Bottom - region.Top + 1;
    };
    for (const auto& [fileRows, returnRows] : {std::pair{1, 3}, std::pair{2, 3}, std::pair{1, 2}}) {
        SCOPED_TRACE(QStringLiteral("%1 rows into %2").arg(fileRows).arg(returnRows).toStdString());
        const QByteArray file = ExemptFile(fileRows);

        workbook::Workbook fresh;
        std::unique_ptr<TZarnTemplate> target = reopen(fresh);
        FillExemptRows(*target, returnRows);
        ASSERT_EQ(regionRows(*target), returnRows);
        ImportQuarterly(*target, file);
        fresh.recalculate();
        EXPECT_EQ(regionRows(*target), fileRows);
        const QByteArray again = target->BuildFormDataXml()->data();
        EXPECT_EQ(again.count("<mssr>"), file.count("<mssr>"));
        EXPECT_EQ(again.toStdString(), file.toStdString());
    }
}

// The 行次 the user gave an added row of 附表二 (3.2) is no line of the
// file: an import of the rows keeps it, whether the file has as many rows
// or more.
TEST_F(FilingRoundTripTest, AnAddedRowKeepsItsLineNumberThroughAnImport)
{
    constexpr int kLine = 0, kName = 1;
    for (const int fileRows : {2, 3}) {
        SCOPED_TRACE(fileRows);
        const QByteArray file = ExemptFile(fileRows);

        workbook::Workbook fresh;
        std::unique_ptr<TZarnTemplate> target = reopen(fresh);
        FillExemptRows(*target, 2);
        EnterExempt(*target, kLine, kExemptRow + 1, QStringLiteral("3.2"));
        ASSERT_EQ(fresh.storedText(kExemptSheet, kLine, kExemptRow + 1), QStringLiteral("3.2"));
        ImportQuarterly(*target, file);
        EXPECT_EQ(fresh.storedText(kExemptSheet, kLine, kExemptRow), QStringLiteral("3.1"));
        EXPECT_EQ(fresh.storedText(kExemptSheet, kLine, kExemptRow + 1), QStringLiteral("3.2"));
        EXPECT_EQ(fresh.storedText(kExemptSheet, kName, kExemptRow + fileRows - 1),
                  QStringLiteral("免税%1").arg(fileRows));
    }
}

} // namespace
