/*
 * Exercises TZarnTemplate end to end: loading a form file into a workbook, reading its control
 * tables, refreshing properties, and saving. The fixture builds one template in memory, writes it
 * as a plain .zws file in a temporary directory, and gives the engine a scripted source of outside
 * values and a fresh rule database. Tests open that file, or an altered copy, into the fixture's
 * shared book, then compare parsed records, cell texts, file bytes and rule rows. Parsing must
 * come before the property getters and setters, and validation rules need a separate call. Most
 * expected row numbers follow from the order in which the tables are laid out.
 */
#include "FormFileStamp.h"
#include "TOTException.h"
#include "TZarnFormMD.h"
#include "TZarnLocalExpQueries.h"
#include "TZarnTemplate.h"
#include "TZarnTemplateSources.h"
#include "TableDatabase.h"
#include "TableQuery.h"
#include "Workbook.h"
#include "WorkbookStream.h"
#include "ZFDFormFile.h"
#include "ZarnSecrets.h"

#include <QFile>
#include <functional>
#include <QTemporaryDir>
#include <gtest/gtest.h>
#include <map>

using workbook::CellRect;
using workbook::Workbook;

namespace {

struct FakeSources : TZarnTemplateSources {
    QStringList hidden;
    // The account whose fields and properties these are; any other form's
    // account has none, so the engine must ask for its own form's.
    QString account = QStringLiteral("ACC1");
    // Keyed three ways: `fields` by column name ("FullName"), `props` by the three parts joined
    // with slashes ("TAX/INFO/HYDM"), and `config` by the whole dotted key ("SYSTEM.TAXCODE").
    std::map<QString, QString> fields, props, config;
    QDate today{2026, 3, 15};

    QStringList HiddenSheets(const TZarnFormMD&) override { return hidden; }
    QString AccountField(const TZarnFormMD& form, const QString& column) override
    {
        // A missing key makes the map's operator[] insert and return an empty string, so an
        // unknown column and a foreign account look the same to the engine: no value.
        return form.AccountID == account ? fields[column] : QString();
    }
    QString AccountProp(const TZarnFormMD& form, const QString& c, const QString& s, const QString& n) override
    {
        return form.AccountID == account ? props[c + QLatin1Char('/') + s + QLatin1Char('/') + n] : QString();
    }
    QString GlobalValue(const QString& key) override { return config[key]; }
    QDate Today() override { return today; }
};

// A row of texts from column A rightwards, written with analysis.
void putRow(Workbook& book, int sheet, int row, const QStringList& cells)
{
    // Empty strings are skipped, not written, so a gap in a row leaves the cell as it was. That is
    // how the tables express "column not filled", which the parser often treats differently from a
    // zero.
    for (int c = 0; c < cells.size(); ++c)
        if (!cells[c].isEmpty())
            book.setCellText(sheet, c, row, cells[c]);
}

// Lays out one control table and registers its name. `row` is carried from call to call and ends
// just below the last data row, so adding or removing a row in one table shifts all the tables
// after it.
void putTable(Workbook& book, int sheet, int& row, const QString& name, const QList<QStringList>& rows)
{
    // Starting from -2, the first table begins at row 0 and its six rows end at 5. The next call
    // moves 6 to 8, so CR_FORM_PROPERTY covers rows 8 to 10; the parsing test relies on that 10.
    row += 2;  // a blank and a heading row, outside the name
    const int top = row;
    for (const QStringList& r : rows)
        putRow(book, sheet, row++, r);
    // The rectangle is left, top, right, bottom, zero-based and inclusive. It always spans columns
    // A to P, however short the rows are, and `row - 1` is the last row written. An empty table
    // would give a bottom above its top.
    book.appendName({name, sheet, CellRect{0, top, 15, row - 1}});
}

// Sheet 0 "主表" (a form sheet with a dynamic region), sheet 1 "附表",
// sheet 2 "控制" (every control table).
void buildTemplate(Workbook& book)
{
    book.addSheet(QStringLiteral("主表"));
    book.addSheet(QStringLiteral("附表"));
    book.addSheet(QStringLiteral("控制"));
    // B1 of the main sheet reads C1 of the control sheet, the value cell of the first business
    // property. Tests read B1 to see whether a property change has reached dependent formulas.
    putRow(book, 0, 0, {QStringLiteral("纳税人"), QStringLiteral("=控制!C1")});
    putRow(book, 0, 2, {QStringLiteral("1"), QStringLiteral("100"), QStringLiteral("=B3*2")});
    // Unlocks B3 alone, giving the round trip a cell style that differs from the default and must
    // survive saving.
    book.setCellStyle(0, 1, 2, [] {
        workbook::CellStyle s;
        s.locked = false;
        return s;
    }());
    // These three names are appended ahead of the control tables, so they take name positions 0, 1
    // and 2 and CR_BIZ_PROPERTY gets 3. Print_Area has none of the recognised prefixes and must be
    // ignored.
    book.appendName({QStringLiteral("DR_A"), 0, CellRect{0, 2, 3, 3}});
    book.appendName({QStringLiteral("DRXML_A"), 2, CellRect{0, 60, 3, 61}});
    book.appendName({QStringLiteral("Print_Area"), 0, CellRect{0, 0, 3, 3}});
    int row = -2;
    // Columns are caption, key, value, source type, refresh kind and flag. The rows pair types
    // with kinds: 2 is an account field, 1 a system value, 7 a global setting and 3 an account
    // property. Kind 0 is refreshed for a new form, kind 1 also before a save, and kind 2 on old
    // forms too.
    putTable(book, 2, row, QStringLiteral("CR_BIZ_PROPERTY"),
             {{QStringLiteral("名称"), QStringLiteral("Account.FullName.x"), QStringLiteral("旧名"),
               QStringLiteral("2"), QStringLiteral("2"), QStringLiteral("1")},
              {QStringLiteral("日期"), QStringLiteral("System.CurrentDate.x"), QString(), QStringLiteral("1"),
               QStringLiteral("1")},
              {QStringLiteral("开始"), QStringLiteral("System.BizDateBegin.x"), QString(), QStringLiteral("1"),
               QStringLiteral("0")},
              {QStringLiteral("配置"), QStringLiteral("SYSTEM.TAXCODE"), QStringLiteral("c0"), QStringLiteral("7"),
               QStringLiteral("0")},
              {QStringLiteral("属性"), QStringLiteral("TAX.INFO.HYDM"), QString(), QStringLiteral("3"),
               QStringLiteral("2")},
              {QStringLiteral("两段"), QStringLiteral("System.CurrentDate"), QStringLiteral("keep"),
               QStringLiteral("1"), QStringLiteral("2")}});
    // FORM.CANSUBMIT appears twice on purpose, at rows 8 and 10 with values 1 and 0, to pin down
    // which duplicate wins.
    putTable(book, 2, row, QStringLiteral("CR_FORM_PROPERTY"),
             {{QStringLiteral("d"), QStringLiteral("FORM.CANSUBMIT"), QStringLiteral("1"), QStringLiteral("1"),
               QStringLiteral("9")},
              {QStringLiteral("d"), QStringLiteral("FORM.DataXmlSheetIndex"), QStringLiteral("2"),
               QStringLiteral("2"), QStringLiteral("1")},
              {QStringLiteral("d"), QStringLiteral("FORM.CANSUBMIT"), QStringLiteral("0"), QStringLiteral("1"),
               QStringLiteral("1")}});
    // The first row leaves cells empty or holds unusable text ("x" as a scale) to draw out
    // defaults; the second gives explicit values; the third turns its sheet off with 0 in column
    // C.
    putTable(book, 2, row, QStringLiteral("CR_SHEET_CONTROL"),
             {{QStringLiteral("主表"), QStringLiteral("0"), QStringLiteral("1"), QStringLiteral("p"),
               QStringLiteral("x"), QString(), QString(), QStringLiteral("0"), QStringLiteral("Main"),
               QStringLiteral("1"), QStringLiteral(" m.xml ")},
              {QStringLiteral("附表"), QStringLiteral("1"), QStringLiteral("1"), QStringLiteral("L"),
               QStringLiteral("80"), QStringLiteral("0"), QStringLiteral("附表标题")},
              {QStringLiteral("控制"), QStringLiteral("2"), QStringLiteral("0")}});
    // Padded text, a leading apostrophe and an empty cell before a filled one are deliberate
    // inputs for the parsing of default values.
    putTable(book, 2, row, QStringLiteral("CR_CELL_CONTROL"),
             {{QStringLiteral("d"), QStringLiteral("0"), QStringLiteral("B3:C4"), QStringLiteral("1"),
               QStringLiteral(" 0 "), QStringLiteral("2"), QStringLiteral("'12.00"), QStringLiteral("x")},
              {QStringLiteral("d"), QStringLiteral("0"), QStringLiteral("A1"), QStringLiteral("0"),
               QStringLiteral("1"), QString(), QString(), QStringLiteral("y")}});
    putTable(book, 2, row, QStringLiteral("CR_CELL_HINT"),
             {{QString(), QStringLiteral("0"), QStringLiteral("B3:C3"), QStringLiteral("填写收入")},
              {QString(), QStringLiteral("0"), QStringLiteral("DR_A.C"), QStringLiteral("区域提示"),
               QStringLiteral("1")}});
    putTable(book, 2, row, QStringLiteral("CR_CHECKBOX"),
             {{QString(), QStringLiteral("2"), QStringLiteral("C5"), QStringLiteral("g"), QStringLiteral("是"),
               QStringLiteral("否")},
              {QString(), QStringLiteral("0"), QStringLiteral("DR_A.C"), QString(), QStringLiteral("√")}});
    putTable(book, 2, row, QStringLiteral("CR_DATE"), {{QString(), QStringLiteral("0"), QStringLiteral("D1")}});
    putTable(book, 2, row, QStringLiteral("CR_LISTVALUE"),
             {{QString(), QStringLiteral("0"), QStringLiteral("A5"), QStringLiteral("B5"), QStringLiteral("HY"),
               QStringLiteral("1"), QString(), QStringLiteral("2")},
              {QString(), QStringLiteral("0"), QStringLiteral("A6"), QStringLiteral("B6"), QStringLiteral("DQ"),
               QString(), QStringLiteral("1"), QStringLiteral("1")}});
    putTable(book, 2, row, QStringLiteral("CR_DYLISTVALUE"),
             {{QString(), QStringLiteral("0"), QStringLiteral("DR_A"), QStringLiteral("DR_B.C"),
               QStringLiteral("A.B"), QStringLiteral("C.D")}});
    putTable(book, 2, row, QStringLiteral("CR_HYPERLINK"),
             {{QString(), QStringLiteral("0"), QStringLiteral("A1:B2")},
              {QString(), QStringLiteral("1"), QStringLiteral("C3")}});
    // DR_B and DRXML_B are not defined names in this book, yet the second row is still expected to
    // yield a definition.
    putTable(book, 2, row, QStringLiteral("CR_DRXML"),
             {{QStringLiteral("增加行"), QStringLiteral("DR_A"), QStringLiteral("DRXML_A"),
               QStringLiteral("<r id=\"%s\">"), QStringLiteral("</r>"), QStringLiteral("A.B"),
               QStringLiteral("a.b")},
              {QStringLiteral("固定"), QStringLiteral("DR_B"), QStringLiteral("DRXML_B"), QString(), QString(),
               QString(), QString(), QStringLiteral("3"), QStringLiteral("0")}});
    // The second row has a blank region and "x" where a number belongs. It must be skipped for the
    // blank before the number is read, or parsing the whole book would fail.
    putTable(book, 2, row, QStringLiteral("CR_DRXML_DYNAROWS"),
             {{QString(), QStringLiteral("DR_A"), QStringLiteral("1"), QStringLiteral("DRXML_A"),
               QStringLiteral("61"), QStringLiteral("61")},
              {QString(), QStringLiteral(" "), QStringLiteral("x")}});
    // The second row has no identifier. It is not dropped altogether: it keeps its place in the
    // list as a null entry.
    putTable(book, 2, row, QStringLiteral("CR_ED_MAP"),
             {{QString(), QStringLiteral("m1"), QStringLiteral("c"), QStringLiteral("d"), QStringLiteral("e"),
               QStringLiteral("a.b.c"), QStringLiteral("1")},
              {QString(), QString(), QStringLiteral("ignored")}});
    // A value starting with ":=" is evaluated as a formula against the control sheet, so A1&B1
    // joins the first property's caption and key. Other text is taken literally.
    putTable(book, 2, row, QStringLiteral("CR_EXT_DATA"),
             {{QString(), QStringLiteral("x1"), QStringLiteral("t"), QStringLiteral(":=A1&B1")},
              {QString(), QStringLiteral("x2"), QStringLiteral("t"), QStringLiteral("plain")}});
    putTable(book, 2, row, QStringLiteral("CR_VALIDATION_RULE"),
             {{QString(), QStringLiteral("0"), QStringLiteral("C3"), QStringLiteral("1"), QStringLiteral("p"),
               QStringLiteral("ok")},
              {QString(), QStringLiteral("0"), QStringLiteral("C4"), QStringLiteral("0"), QStringLiteral("第4行"),
               QStringLiteral("不平"), QStringLiteral("2"), QStringLiteral("5")}});
    // B1 of the main sheet was given its formula before the cell it reads was filled, so the
    // results are computed once everything is in place and before the stream is saved.
    book.recalculate();
}

// Common ground for the tests: temporary directory, rule database, sources, form and a saved
// template. GoogleTest builds a new instance for each test, so files and rule rows do not leak
// between them.
class TZarnTemplateTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        tabledb::Session session;
        session.addPassword(QStringLiteral("test"));
        db = std::make_unique<tabledb::Database>(QStringLiteral("ZarnDB"), dir.path() + QStringLiteral("/db"),
                                                 session);
        db->open(tabledb::Database::OpenMode::CreateIfMissing);
        // One column list serves both rule tables, the working one and the _BZ one holding the
        // standard rules, so rows can be copied from one to the other.
        const QString columns = QStringLiteral(
            "(RuleID text, FormType integer, FiscalYear integer, SheetIndex integer, CellType integer, CellXY text, "
            "KeyWords text, eWordsList text, RuleSets text, CanGetData text, Remark text, EditDatetime text, "
            "AccountID text)");
        db->executeScript(QStringLiteral("create table t_KMBalanceList_Rule ") + columns + QStringLiteral(";") +
                          QStringLiteral("create table t_KMBalanceList_Rule_BZ ") + columns);
        queries = std::make_unique<TZarnLocalExpQueries>(*db);
        // Type 7 and the 2026 start date decide which rules are copied and for which fiscal year.
        // The account must equal the one in `sources`, or fields and properties come back empty.
        form.FormType = 7;
        form.AccountID = QStringLiteral("ACC1");
        form.BizDateBegin = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
        form.BizDateEnd = QDateTime(QDate(2026, 12, 31), QTime(0, 0));
        sources.fields[QStringLiteral("FullName")] = QStringLiteral("示例公司");
        sources.props[QStringLiteral("TAX/INFO/HYDM")] = QStringLiteral("7310");
        sources.config[QStringLiteral("SYSTEM.TAXCODE")] = QStringLiteral("c1");
        // Built in a local workbook so that the fixture's `book` stays empty until a test opens a
        // template into it.
        Workbook source;
        buildTemplate(source);
        templateStream = workbook::WorkbookStream::save(source);
        writeFile(QStringLiteral("t.zws"), templateStream);
    }

    QString path(const QString& name) const { return dir.path() + QLatin1Char('/') + name; }
    void writeFile(const QString& name, const QByteArray& workbookBytes)
    {
        // The key is passed whatever the extension, but the file name decides the form: .zfd
        // content comes out encrypted, while .zws content stays the plain workbook stream.
        WriteFormFile(path(name), workbookBytes, ZarnSecrets::Current().FormFileKey);
    }
    static QByteArray fileBytes(const QString& file)
    {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }
    std::unique_ptr<TZarnTemplate> open(const QString& name)
    {
        // Loads into the shared `book`, and the template goes on working on it, so a second open
        // takes over the same book. Tests that need two books at once declare their own. Opening
        // does not parse; that is a separate call.
        return std::make_unique<TZarnTemplate>(book, form, path(name), sources, *queries);
    }
    int ruleCount(const QString& where)
    {
        // `where` is joined into the SQL as it stands, so it must be a complete condition; "1=1"
        // counts the whole table.
        tabledb::Query q(*db, QStringLiteral("select count(*) from t_KMBalanceList_Rule where ") + where);
        q.next();
        return q.value(0).toInt();
    }

    // Declared first and so destroyed last: the database is closed before its directory is
    // removed. Likewise `queries`, which was built on the database, goes before `db`.
    QTemporaryDir dir;
    std::unique_ptr<tabledb::Database> db;
    std::unique_ptr<TZarnLocalExpQueries> queries;
    FakeSources sources;
    TZarnFormMD form;
    Workbook book;
    QByteArray templateStream;
};

TEST_F(TZarnTemplateTest, LoadsPlainAndZfdAndProtectsTheBook)
{
    writeFile(QStringLiteral("t.zfd"), templateStream);
    // Shows that the .zfd file really is encrypted, without which the loop below would test the
    // same path twice.
    EXPECT_NE(fileBytes(path(QStringLiteral("t.zfd"))), templateStream);
    for (const QString& name : {QStringLiteral("t.zws"), QStringLiteral("t.zfd")}) {
        SCOPED_TRACE(name.toStdString());
        Workbook other;
        TZarnTemplate t(other, form, path(name), sources, *queries);
        EXPECT_TRUE(other.isProtected());
        // Once protection is lifted again, the book must serialise to the very bytes it was loaded
        // from, so loading may not touch cells, names or styles.
        other.setProtected(false);  // the only change loading makes
        EXPECT_FALSE(t.Modified());
        EXPECT_EQ(workbook::WorkbookStream::save(other), templateStream);
    }
}

TEST_F(TZarnTemplateTest, ByteCopyOfAnInstalledTemplateUnderANewZfdNameLoads)
{
    writeFile(QStringLiteral("template.zfd"), templateStream);
    ASSERT_TRUE(QFile::copy(path(QStringLiteral("template.zfd")), path(QStringLiteral("公司_20260101_20261231.zfd"))));
    EXPECT_NO_THROW(open(QStringLiteral("公司_20260101_20261231.zfd")));
}

TEST_F(TZarnTemplateTest, RefusesAStreamUnderTheWrongKindAndLeavesTheFile)
{
    // A plain stream under the form-data extension, an encrypted one under another.
    QFile plain(path(QStringLiteral("plain.zfd")));
    // Written directly through QFile, since WriteFormFile would encrypt anything with this
    // extension.
    ASSERT_TRUE(plain.open(QIODevice::WriteOnly));
    plain.write(templateStream);
    plain.close();
    writeFile(QStringLiteral("enc.zfd"), templateStream);
    // Copying the bytes keeps the content encrypted while the new name announces a plain workbook.
    ASSERT_TRUE(QFile::copy(path(QStringLiteral("enc.zfd")), path(QStringLiteral("enc.zws"))));
    for (const QString& name : {QStringLiteral("plain.zfd"), QStringLiteral("enc.zws")}) {
        SCOPED_TRACE(name.toStdString());
        const QByteArray before = fileBytes(path(name));
        EXPECT_THROW(open(name), TZarnException);
        // A refused load must leave the file byte for byte as it was, because it may be the user's
        // sole copy.
        EXPECT_EQ(fileBytes(path(name)), before);
    }
}

TEST_F(TZarnTemplateTest, ClassifiesNamesByPrefixInListOrder)
{
    auto t = open(QStringLiteral("t.zws"));
    t->ClassifyNames();
    ASSERT_EQ(t->DynamicRegions().count(QStringLiteral("DR_A")), 1u);
    const TOTRegion& dr = *t->DynamicRegions().at(QStringLiteral("DR_A"));
    // NameIndex is the position in the book's whole name list, not among names of the same prefix;
    // hence 3 for CR_BIZ_PROPERTY below.
    EXPECT_EQ(dr.NameIndex, 0);
    EXPECT_EQ(dr.SheetIndex, 0);
    EXPECT_EQ(dr.Top, 2);
    EXPECT_EQ(dr.Bottom, 3);
    EXPECT_EQ(t->XmlRegions().count(QStringLiteral("DRXML_A")), 1u);
    EXPECT_EQ(t->ControlRegions().size(), 15u);
    EXPECT_EQ(t->ControlRegions().at(QStringLiteral("CR_BIZ_PROPERTY"))->NameIndex, 3);
    for (const auto& map : {t->ControlRegions(), t->DynamicRegions(), t->XmlRegions()})
        EXPECT_EQ(map.count(QStringLiteral("Print_Area")), 0u);
}

TEST_F(TZarnTemplateTest, RefusesANameOutsideItsSheet)
{
    Workbook source;
    workbook::WorkbookStream::load(templateStream, source);
    // The book has sheets 0 to 2, so 9 points nowhere. The file still opens, since `open` stands
    // outside the try block; the name is rejected on parsing, and the message must say which one.
    source.appendName({QStringLiteral("CR_LOST"), 9, CellRect{0, 0, 1, 1}});
    writeFile(QStringLiteral("bad.zws"), workbook::WorkbookStream::save(source));
    auto t = open(QStringLiteral("bad.zws"));
    try {
        t->ParseWorkbook(false);
        FAIL() << "no error";
    } catch (const TOTException& e) {
        EXPECT_TRUE(e.Message().startsWith(QStringLiteral("[Zarn Template Parsing Error]")));
        EXPECT_TRUE(e.Message().contains(QStringLiteral("CR_LOST"))) << e.Message().toStdString();
    }
}

TEST_F(TZarnTemplateTest, ParsesEveryControlTable)
{
    auto t = open(QStringLiteral("t.zws"));
    t->ParseWorkbook(false);

    EXPECT_EQ(t->GetFormProperty(QStringLiteral("FORM.CANSUBMIT")), QStringLiteral("0"));  // the lower row wins
    const TOTFormProperty& fp = *t->FormProperties().at(QStringLiteral("FORM.DataXmlSheetIndex"));
    EXPECT_EQ(fp.Type, 2);
    EXPECT_EQ(fp.Kind, 1);
    // The row is counted within the sheet, not within the table: the table starts at 8 and the
    // winning duplicate is its third row, so 8 + 2 = 10.
    EXPECT_EQ(t->FormProperties().at(QStringLiteral("FORM.CANSUBMIT"))->Row, 10);
    EXPECT_EQ(t->GetFormProperty(QStringLiteral("FORM.NONE")), QString());

    const TOTBizProperty& bp = *t->BizProperties().at(QStringLiteral("Account.FullName.x"));
    EXPECT_EQ(bp.Caption, QStringLiteral("名称"));
    EXPECT_EQ(bp.SourceType, 2);
    EXPECT_EQ(bp.RefreshKind, 2);
    EXPECT_EQ(bp.Flag, 1);
    EXPECT_EQ(bp.Row, 0);

    ASSERT_EQ(t->SheetControls().size(), 3u);
    const TOTSheetControl& s0 = *t->SheetControls()[0];
    // The defaults at work: "p" is portrait, the unusable scale "x" becomes 100, an empty column F
    // turns NoBackgrounds on, and an empty title falls back to the sheet caption. " m.xml " is
    // trimmed.
    EXPECT_EQ(s0.Landscape, 0);
    EXPECT_EQ(s0.Scale, 100);
    EXPECT_EQ(s0.NoBackgrounds, 1);
    EXPECT_EQ(s0.Title, QStringLiteral("主表"));
    EXPECT_EQ(s0.CopySource, 0);
    EXPECT_EQ(s0.XmlBlockName, QStringLiteral("Main"));
    EXPECT_EQ(s0.SeparateExport, 1);
    EXPECT_EQ(s0.ExportPattern, QStringLiteral("m.xml"));
    const TOTSheetControl& s1 = *t->SheetControls()[1];
    EXPECT_EQ(s1.Landscape, 1);
    EXPECT_EQ(s1.Scale, 80);
    EXPECT_EQ(s1.NoBackgrounds, 0);
    EXPECT_EQ(s1.Title, QStringLiteral("附表标题"));
    // An empty copy source gives -1, not 0, because 0 is a real sheet index. That is why the
    // repeatable list below holds 主表 and not 附表.
    EXPECT_EQ(s1.CopySource, -1);
    EXPECT_FALSE(book.sheet(2).isVisible());
    EXPECT_TRUE(book.sheet(1).isVisible());
    QStringList repeatable;
    t->GetRepeatableSheets(repeatable);
    EXPECT_EQ(repeatable, QStringList{QStringLiteral("主表=0")});

    ASSERT_EQ(t->CellControls().size(), 2u);
    const TOTCellFormatControl& c0 = *t->CellControls()[0];
    EXPECT_EQ(c0.Editable, 1);
    EXPECT_EQ(c0.RowMode, 1);
    EXPECT_EQ(c0.Left, 1);
    EXPECT_EQ(c0.Bottom, 3);
    EXPECT_EQ(c0.DefaultIndex, 2);
    EXPECT_EQ(c0.Defaults, (QStringList{QStringLiteral("0"), QStringLiteral("x")}));
    const TOTCellFormatControl& c1 = *t->CellControls()[1];
    EXPECT_EQ(c1.RowMode, 2);
    EXPECT_TRUE(c1.Defaults.isEmpty());  // G empty, H filled

    // Cell hints are keyed sheet.column.row, zero-based. The range B3:C3 covers columns 1 and 2 of
    // row 2, so it produces the keys 0.1.2 and 0.2.2, both pointing to one shared record.
    ASSERT_EQ(t->Hints().count(QStringLiteral("0.1.2")), 1u);
    EXPECT_EQ(t->Hints().at(QStringLiteral("0.1.2")), t->Hints().at(QStringLiteral("0.2.2")));  // one record
    // A hint on a region column is keyed by the text as written, and the letter C becomes column
    // index 2.
    const TOTCellHint& rh = *t->Hints().at(QStringLiteral("0.DR_A.C"));
    EXPECT_EQ(rh.Region, QStringLiteral("DR_A"));
    EXPECT_EQ(rh.Left, 2);

    // Checkbox keys carry the sheet index for a plain cell but not for a region column. Dynamic
    // list keys differ: they keep the sheet prefix even for a region, as in 0.DR_B.C below.
    EXPECT_EQ(t->Checkboxes().at(QStringLiteral("2.C5"))->On, QStringLiteral("是"));
    EXPECT_EQ(t->Checkboxes().count(QStringLiteral("DR_A.C")), 1u);
    EXPECT_EQ(t->Dates().count(QStringLiteral("0.D1")), 1u);

    // The first list row is reachable from both of its cells and shares one record; the second is
    // registered under B6 alone. Code looking up a list must not assume both cells have an entry.
    EXPECT_EQ(t->ListValues().at(QStringLiteral("0.A5")), t->ListValues().at(QStringLiteral("0.B5")));
    EXPECT_EQ(t->ListValues().at(QStringLiteral("0.B6"))->Multiple, 1);
    EXPECT_EQ(t->ListValues().count(QStringLiteral("0.A6")), 0u);
    EXPECT_EQ(t->DyListValues().at(QStringLiteral("0.DR_B.C"))->SourceColumns, QStringLiteral("A.B"));
    EXPECT_EQ(t->HyperLinks().count(QStringLiteral("0.A1:B2")), 1u);
    EXPECT_EQ(t->HyperLinks().count(QStringLiteral("1.C3")), 1u);

    // The first row leaves column H empty and gets XmlType 1; DR_B holds 3 there and gets 0. An
    // empty cell is thus not the same as an unknown number.
    const TOTDRXMLDef& x = *t->DrXmlDefs().at(QStringLiteral("DR_A"));
    EXPECT_EQ(x.XmlType, 1);
    EXPECT_EQ(x.Addable, 1);
    EXPECT_EQ(x.Tags, (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(t->DrXmlDefs().at(QStringLiteral("DR_B"))->XmlType, 0);
    EXPECT_EQ(t->DrXmlDefs().at(QStringLiteral("DR_B"))->Addable, 0);
    EXPECT_EQ(t->MovedXmlRegions(), QStringList{QStringLiteral("DRXML_A")});

    ASSERT_EQ(t->DynaRows().size(), 1u);
    // The key joins region and offset. The row number 61 is kept as written, not reduced by one.
    EXPECT_EQ(t->DynaRows().at(QStringLiteral("DR_A.1"))->Top, 61);

    ASSERT_EQ(t->ExtDataMaps().size(), 2u);
    EXPECT_TRUE(t->ExtDataMaps()[0]->G);
    EXPECT_EQ(t->ExtDataMaps()[0]->F.size(), 3);
    // Code walking this list must check for null, since a row without an identifier still takes a
    // slot.
    EXPECT_EQ(t->ExtDataMaps()[1], nullptr);
    EXPECT_EQ(t->ExtData().at(QStringLiteral("x1"))->Value, QStringLiteral("名称Account.FullName.x"));
    EXPECT_EQ(t->ExtData().at(QStringLiteral("x2"))->Value, QStringLiteral("plain"));

    EXPECT_TRUE(t->ValidationRules().empty());  // only on request
    t->ParseValidationRules();
    // Of the two rows, the one with 0 in column D remains. Its cell C4 gives the zero-based row 3.
    ASSERT_EQ(t->ValidationRules().size(), 1u);
    EXPECT_EQ(t->ValidationRules()[0]->Level, 2);
    EXPECT_EQ(t->ValidationRules()[0]->Row, 3);
    EXPECT_EQ(t->ValidationRules()[0]->Correction, QStringLiteral("5"));
}

// One corrupted cell: the zero-based column to overwrite in the first row of `table`, and the text
// to put there. `label` becomes part of the test name, so it must be unique and free of spaces and
// punctuation.
struct BadRow {
    const char* label;
    const char* table;
    int column;
    const char* text;
};

class TZarnTemplateBadRowTest : public TZarnTemplateTest, public ::testing::WithParamInterface<BadRow> {};

TEST_P(TZarnTemplateBadRowTest, NamesSheetAndRow)
{
    Workbook source;
    workbook::WorkbookStream::load(templateStream, source);
    const workbook::DefinedName* table = source.findName(QString::fromUtf8(GetParam().table));
    ASSERT_NE(table, nullptr);
    // Overwrites a cell in the table's first row on the control sheet, index 2. An empty text
    // clears the cell, which for a source type is an error, though an empty XmlType is accepted.
    source.setCellText(2, GetParam().column, table->rect.top, QString::fromUtf8(GetParam().text));
    writeFile(QStringLiteral("bad.zws"), workbook::WorkbookStream::save(source));
    auto t = open(QStringLiteral("bad.zws"));
    try {
        t->ParseWorkbook(false);
        FAIL() << "no error";
    } catch (const TOTException& e) {
        // The sheet is reported by its zero-based index but the row as users see it, one higher.
        // CR_SHEET_CONTROL starts at row 13, so its message reads "2.14行".
        EXPECT_EQ(e.Message(), QStringLiteral("[Zarn Template Parsing Error]系统：2.%1行解析出错")
                                   .arg(table->rect.top + 1));
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, TZarnTemplateBadRowTest,
                         ::testing::Values(BadRow{"SheetIndex", "CR_SHEET_CONTROL", 1, "x"},
                                           BadRow{"Range", "CR_CELL_CONTROL", 2, "A"},
                                           BadRow{"BizType", "CR_BIZ_PROPERTY", 3, ""},
                                           BadRow{"XmlType", "CR_DRXML", 7, "x"},
                                           BadRow{"DynaOffset", "CR_DRXML_DYNAROWS", 2, "y"},
                                           BadRow{"EdFlag", "CR_ED_MAP", 6, "t"},
                                           BadRow{"HintSheet", "CR_CELL_HINT", 1, "first"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST_F(TZarnTemplateTest, NewFormRefreshesKindsZeroOneTwo)
{
    int events = 0;
    auto t = open(QStringLiteral("t.zws"));
    // The handler is attached before parsing because the refresh inside ParseWorkbook is what
    // raises the event.
    t->OnModified = [&](TZarnTemplate&) { ++events; };
    t->ParseWorkbook(true);
    EXPECT_TRUE(t->Modified());
    EXPECT_GT(events, 0);
    // The source type decides how a key is read. Types 1 and 2 use the middle of three parts
    // (FullName, CurrentDate), type 3 uses all three, and type 7 looks up the whole key, so
    // SYSTEM.TAXCODE works with two.
    EXPECT_EQ(t->GetBizProperty(QStringLiteral("Account.FullName.x")), QStringLiteral("示例公司"));
    EXPECT_EQ(t->GetBizProperty(QStringLiteral("System.CurrentDate.x")), QStringLiteral("2026-03-15"));
    EXPECT_EQ(t->GetBizProperty(QStringLiteral("System.BizDateBegin.x")), QStringLiteral("2026-01-01"));
    EXPECT_EQ(t->GetBizProperty(QStringLiteral("SYSTEM.TAXCODE")), QStringLiteral("c1"));
    EXPECT_EQ(t->GetBizProperty(QStringLiteral("TAX.INFO.HYDM")), QStringLiteral("7310"));
    // Two parts give no value, so the old one stays.
    EXPECT_EQ(t->GetBizProperty(QStringLiteral("System.CurrentDate")), QStringLiteral("keep"));
    // A formula reading a refreshed property sees the new value.
    EXPECT_EQ(book.displayText(0, 1, 0), QStringLiteral("示例公司"));
}

TEST_F(TZarnTemplateTest, OldFormRefreshesKindTwoOnly)
{
    auto t = open(QStringLiteral("t.zws"));
    t->ParseWorkbook(false);
    // Property kinds 0 and 1 stay untouched on an old form: the date is still empty and the tax
    // code is still c0.
    EXPECT_TRUE(t->Modified());
    EXPECT_EQ(t->GetBizProperty(QStringLiteral("Account.FullName.x")), QStringLiteral("示例公司"));
    EXPECT_EQ(t->GetBizProperty(QStringLiteral("System.CurrentDate.x")), QString());
    EXPECT_EQ(t->GetBizProperty(QStringLiteral("SYSTEM.TAXCODE")), QStringLiteral("c0"));
    EXPECT_EQ(ruleCount(QStringLiteral("1=1")), 0);
}

TEST_F(TZarnTemplateTest, EmptySourceKeepsTheOldValueAndLeavesTheFormUnmodified)
{
    // With both maps empty, the kind 2 rows get no value from the account. An empty answer must
    // not wipe out what the form already holds.
    sources.fields.clear();
    sources.props.clear();
    // The cell controls change the template when it is first opened; a form
    // saved after that opens without a change.
    {
        Workbook first;
        TZarnTemplate t0(first, form, path(QStringLiteral("t.zws")), sources, *queries);
        t0.ParseWorkbook(false);
        t0.SaveToFile(path(QStringLiteral("applied.zws")));
    }
    auto t = open(QStringLiteral("applied.zws"));
    t->ParseWorkbook(false);
    EXPECT_FALSE(t->Modified());
    EXPECT_EQ(t->GetBizProperty(QStringLiteral("Account.FullName.x")), QStringLiteral("旧名"));
    EXPECT_EQ(book.storedText(2, 2, 0), QStringLiteral("旧名"));
}

TEST_F(TZarnTemplateTest, SaveWritesKindOneBeforeTakingTheStream)
{
    auto t = open(QStringLiteral("t.zws"));
    t->ParseWorkbook(false);
    // The date moves on after parsing, so the value found in the file can only have been fetched
    // during the save.
    sources.today = QDate(2026, 4, 1);
    t->SaveToFile(path(QStringLiteral("saved.zfd")));
    Workbook back;
    // The saved file is loaded but not parsed, so the cell shows what was written and not the
    // result of another refresh. Column 2 of row 1 is the value of the kind 1 date row.
    TZarnTemplate reread(back, form, path(QStringLiteral("saved.zfd")), sources, *queries);
    EXPECT_EQ(back.storedText(2, 2, 1), QStringLiteral("2026-04-01"));
}

TEST_F(TZarnTemplateTest, PropertySetters)
{
    auto t = open(QStringLiteral("t.zws"));
    t->ParseWorkbook(false);
    // Parsing has already marked the form modified, so the flag is cleared to let the following
    // calls show their own effect.
    t->SetModified(false);
    EXPECT_FALSE(t->SetBizProperty(QStringLiteral("NONE"), QStringLiteral("x"), true));
    // Setting the value a property already has returns false, just as an unknown name does, so
    // false does not tell the two apart.
    EXPECT_FALSE(t->SetBizProperty(QStringLiteral("Account.FullName.x"), QStringLiteral("示例公司"), true));
    EXPECT_TRUE(t->SetBizProperty(QStringLiteral("Account.FullName.x"), QStringLiteral("新公司"), true));
    EXPECT_TRUE(t->Modified());
    EXPECT_EQ(book.displayText(0, 1, 0), QStringLiteral("新公司"));
    t->SetModified(false);
    // The form property already reads "0", yet this setter returns true where the business one
    // would return false; the modified flag stays clear.
    EXPECT_TRUE(t->SetFormProperty(QStringLiteral("FORM.CANSUBMIT"), QStringLiteral("0")));
    EXPECT_FALSE(t->Modified());
    EXPECT_EQ(book.storedText(2, 2, 10), QStringLiteral("0"));
    EXPECT_FALSE(t->SetFormProperty(QStringLiteral("FORM.NONE"), QStringLiteral("1")));
}

TEST_F(TZarnTemplateTest, HiddenSheetStaysHiddenAndTheBizSheetIsAlwaysVisible)
{
    // The source lists sheet indexes as text. Its answer overrides the control row, which marks
    // sheet 1 as visible.
    sources.hidden = {QStringLiteral("1")};
    auto t = open(QStringLiteral("t.zws"));
    t->ParseWorkbook(false);
    EXPECT_FALSE(book.sheet(1).isVisible());
    EXPECT_FALSE(t->IsSheetVisible(1));
    EXPECT_TRUE(t->IsSheetVisible(0));
    // IsSheetVisible is not the sheet's own flag: the control row for sheet 2 holds 0 and parsing
    // hides it in the book, yet the answer here is true. A sheet without a control row counts as
    // visible too.
    EXPECT_TRUE(t->IsSheetVisible(2));  // the CR_BIZ_PROPERTY sheet
    EXPECT_TRUE(t->IsSheetVisible(9));  // no control
}

TEST_F(TZarnTemplateTest, DuplicateBizRowsReadAndRefreshTheLowerOne)
{
    Workbook source;
    workbook::WorkbookStream::load(templateStream, source);
    const workbook::DefinedName biz = *source.findName(QStringLiteral("CR_BIZ_PROPERTY"));
    // Row 5 of the table becomes a second Account.FullName.x row.
    source.setCellText(2, 1, biz.rect.bottom, QStringLiteral("Account.FullName.x"));
    // The row being reused was a type 1 system value, so its type must change to 2 for the account
    // field to be fetched. Its refresh kind is already 2, which lets an old form refresh it.
    source.setCellText(2, 3, biz.rect.bottom, QStringLiteral("2"));
    writeFile(QStringLiteral("dup.zws"), workbook::WorkbookStream::save(source));
    auto t = open(QStringLiteral("dup.zws"));
    t->ParseWorkbook(false);
    EXPECT_EQ(t->BizProperties().at(QStringLiteral("Account.FullName.x"))->Row, biz.rect.bottom);
    EXPECT_EQ(book.storedText(2, 2, biz.rect.bottom), QStringLiteral("示例公司"));
    EXPECT_EQ(book.storedText(2, 2, 0), QStringLiteral("旧名"));
}

TEST_F(TZarnTemplateTest, RoundTripLosesNothing)
{
    {
        auto t = open(QStringLiteral("t.zws"));
        t->ParseWorkbook(true);
        t->SaveToFile(path(QStringLiteral("rt.zfd")));
    }
    // Taken after the save, because saving itself refreshes kind 1 properties in the book; an
    // earlier stream could differ from what the file holds.
    const QByteArray first = workbook::WorkbookStream::save(book);
    Workbook back;
    TZarnTemplate again(back, form, path(QStringLiteral("rt.zfd")), sources, *queries);
    ASSERT_EQ(back.sheetCount(), book.sheetCount());
    for (int s = 0; s < book.sheetCount(); ++s) {
        EXPECT_EQ(back.sheet(s).caption(), book.sheet(s).caption());
        EXPECT_EQ(back.sheet(s).isVisible(), book.sheet(s).isVisible());
        // 70 rows by 16 columns cover the control tables, which end at row 61 and column P. The
        // cell-by-cell pass locates a difference; the byte comparison at the end covers whatever
        // it does not visit.
        for (int r = 0; r < 70; ++r)
            for (int c = 0; c < 16; ++c) {
                EXPECT_EQ(back.storedText(s, c, r), book.storedText(s, c, r)) << s << "." << c << "." << r;
                EXPECT_EQ(back.displayText(s, c, r), book.displayText(s, c, r));
                EXPECT_TRUE(back.cellStyle(s, c, r) == book.cellStyle(s, c, r));
            }
    }
    EXPECT_EQ(back.names(), book.names());
    EXPECT_EQ(workbook::WorkbookStream::save(back), first);
}

TEST_F(TZarnTemplateTest, NewFormCopiesStandardRulesOnceUnderOneGuid)
{
    const QString bz = QStringLiteral(
        "insert into t_KMBalanceList_Rule_BZ(RuleID, FormType, SheetIndex, CellType, CellXY, KeyWords, eWordsList, "
        "RuleSets, CanGetData, Remark, EditDatetime) values ('bz%1', %2, 0, 1, 'C%1', 'k', 'e', 'r', '1', '', '')");
    // The first arg fills both %1 markers and the second fills %2, giving rules bz1 and bz2 for
    // form type 7 and bz3 for type 8. Two of the three should therefore be copied.
    db->executeScript(bz.arg(1).arg(7) + QStringLiteral(";") + bz.arg(2).arg(7) + QStringLiteral(";") +
                      bz.arg(3).arg(8));
    open(QStringLiteral("t.zws"))->ParseWorkbook(true);
    EXPECT_EQ(ruleCount(QStringLiteral("AccountID='ACC1' and FiscalYear=2026 and FormType=7")), 2);
    // The standard rules carry the word list 'e', but a copy starts with an empty one. All the
    // rules copied together share a single new RuleID.
    EXPECT_EQ(ruleCount(QStringLiteral("eWordsList=''")), 2);
    tabledb::Query guids(*db, QStringLiteral("select count(distinct RuleID) from t_KMBalanceList_Rule"));
    guids.next();
    EXPECT_EQ(guids.value(0).toInt(), 1);
    // The file was not saved in between, so this is again a new form from the untouched template.
    // What prevents a second copy is the rules already stored for that account, type and year.
    open(QStringLiteral("t.zws"))->ParseWorkbook(true);  // same year: nothing more
    EXPECT_EQ(ruleCount(QStringLiteral("1=1")), 2);

    // The next year copies the latest earlier year of the account, with its words.
    db->executeScript(QStringLiteral("update t_KMBalanceList_Rule set eWordsList='own'"));
    form.BizDateBegin = QDateTime(QDate(2027, 1, 1), QTime(0, 0));
    open(QStringLiteral("t.zws"))->ParseWorkbook(true);
    EXPECT_EQ(ruleCount(QStringLiteral("FiscalYear=2027 and eWordsList='own' and AccountID='ACC1'")), 2);
}

} // namespace

// A save to the loaded file checks it is still the file read (or last
// written) here: whatever replaced, changed or removed it since, the save is
// refused before the book or the file changes, naming the reason.
TEST_F(TZarnTemplateTest, ASaveOverAFileChangedOrRemovedSinceTheLoadIsRefused)
{
    const QByteArray otherStream = [] {
        Workbook other;
        other.addSheet(QStringLiteral("别人的"));
        other.setCellText(0, 6, 6, QStringLiteral("777"));
        return workbook::WorkbookStream::save(other);
    }();
    const struct Case {
        const char* name;
        // Acts on the file between load and save. The ASSERT macros inside these functions need a
        // void return, and a failure leaves the lambda alone, not the test. `spare` is a free path
        // for cases that need a second file.
        std::function<void(const QString& file, const QString& spare)> change;
        bool refused;
        bool vanished;
    } cases[] = {
        {"left alone", [](const QString&, const QString&) {}, false, false},
        {"saved by another editor",
         [&](const QString& file, const QString&) {
             WriteFormFile(file, otherStream, ZarnSecrets::Current().FormFileKey);
         },
         true, false},
        {"put back with the very same bytes",
         [](const QString& file, const QString& spare) {
             // The content ends up identical but the file on disk is a different one, so comparing
             // bytes alone would not notice. The original is removed first because QFile::rename
             // does not replace an existing file.
             ASSERT_TRUE(QFile::copy(file, spare));
             ASSERT_TRUE(QFile::remove(file));
             ASSERT_TRUE(QFile::rename(spare, file));
         },
         true, false},
        {"written in place",
         [](const QString& file, const QString&) {
             QFile f(file);
             ASSERT_TRUE(f.open(QIODevice::Append));
             f.write("more");
         },
         true, false},
        {"removed (a deleted form)", [](const QString& file, const QString&) { ASSERT_TRUE(QFile::remove(file)); },
         true, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = path(QStringLiteral("guard.zfd"));
        // Clears what the previous case left behind. The result is ignored, since on the first
        // pass there is nothing to remove.
        QFile::remove(file);
        writeFile(QStringLiteral("guard.zfd"), templateStream);
        auto t = open(QStringLiteral("guard.zfd"));
        t->ParseWorkbook(false);
        c.change(file, path(QStringLiteral("spare.zfd")));
        // Both snapshots are taken after the outside change, so they show what a refused save must
        // preserve. For a removed file `before` is simply empty.
        const QByteArray before = fileBytes(file);
        const QByteArray bookBefore = workbook::WorkbookStream::save(book);
        if (!c.refused) {
            EXPECT_NO_THROW(t->SaveToFile(file));
            // The stamp follows the editor's own saves.
            EXPECT_NO_THROW(t->SaveToFile(file));
            continue;
        }
        try {
            t->SaveToFile(file);
            ADD_FAILURE() << "saved";
        } catch (const TFormFileChanged& e) {
            // Callers can tell a deleted file from a changed one by this flag; the message must
            // name the file and say that the save was not carried out.
            EXPECT_EQ(e.Vanished(), c.vanished);
            EXPECT_TRUE(e.Message().contains(QStringLiteral("本次保存未执行"))) << e.Message().toStdString();
            EXPECT_TRUE(e.Message().contains(QStringLiteral("guard.zfd")));
        }
        EXPECT_EQ(QFile::exists(file), !c.vanished);
        EXPECT_EQ(fileBytes(file), before);
        // Must be compared before the save below. A successful save writes today's date into the
        // still empty kind 1 property, so a check made after that refresh would show up here as a
        // changed book.
        EXPECT_EQ(workbook::WorkbookStream::save(book), bookBefore);
        // Written elsewhere ("save as") the book goes as it is.
        EXPECT_NO_THROW(t->SaveToFile(path(QStringLiteral("elsewhere.zfd"))));
    }
}
