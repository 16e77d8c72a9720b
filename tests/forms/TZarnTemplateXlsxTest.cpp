// The engine over a template generated from resources/templates: imported
// from .xlsx, stored in the engine's stream in the ZFD form, loaded and parsed.

#include "TZarnFormMD.h"
#include "TZarnLocalExpQueries.h"
#include "TZarnTemplate.h"
#include "TZarnTemplateSources.h"
#include "TableDatabase.h"
#include "Workbook.h"
#include "WorkbookStream.h"
#include "XlsxImporter.h"
#include "ZFDFormFile.h"
#include "ZarnSecrets.h"

#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Turns an .xlsx template into an encrypted form file, lets the engine load and parse it, and
// compares the control tables with known contents. The stub below answers for the FullName field
// and the NSRSBH property and returns empty values otherwise, so the checks on those two follow a
// value from the sources into a cell and into a business property. Results are read from both
// sides: cell texts and sheet visibility from the workbook, the parsed tables from the engine.
struct Sources : TZarnTemplateSources {
    QStringList HiddenSheets(const TZarnFormMD&) override { return {}; }
    QString AccountField(const TZarnFormMD&, const QString& c) override
    {
        return c == QLatin1String("FullName") ? QStringLiteral("示例公司") : QString();
    }
    QString AccountProp(const TZarnFormMD&, const QString&, const QString&, const QString& n) override
    {
        return n == QLatin1String("NSRSBH") ? QStringLiteral("91110000123456789X") : QString();
    }
    QString GlobalValue(const QString&) override { return {}; }
};

TEST(TZarnTemplateXlsxTest, GeneratedTemplateParsesEveryControlTable)
{
    QTemporaryDir dir;
    workbook::Workbook source;
    workbook::XlsxImporter::loadFile(QStringLiteral(TEMPLATE_DIR "/template-controls.xlsx"), source);
    const QString file = dir.path() + QStringLiteral("/template-controls.zfd");
    // The engine is later given just the path, so the file has to be written with the key that is
    // current in this process.
    WriteFormFile(file, workbook::WorkbookStream::save(source), ZarnSecrets::Current().FormFileKey);

    tabledb::Session session;
    session.addPassword(QStringLiteral("test"));
    tabledb::Database db(QStringLiteral("ZarnDB"), dir.path() + QStringLiteral("/db"), session);
    db.open(tabledb::Database::OpenMode::CreateIfMissing);
    // One column list serves both rule tables. No row is inserted, so a query on either finds
    // nothing.
    const QString columns = QStringLiteral(
        "(RuleID text, FormType integer, FiscalYear integer, SheetIndex integer, CellType integer, CellXY text, "
        "KeyWords text, eWordsList text, RuleSets text, CanGetData text, Remark text, EditDatetime text, "
        "AccountID text)");
    db.executeScript(QStringLiteral("create table t_KMBalanceList_Rule ") + columns + QStringLiteral(";") +
                     QStringLiteral("create table t_KMBalanceList_Rule_BZ ") + columns);
    TZarnLocalExpQueries queries(db);
    Sources sources;
    TZarnFormMD form;
    form.BizDateBegin = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
    form.BizDateEnd = QDateTime(QDate(2026, 12, 31), QTime(0, 0));
    workbook::Workbook book;
    TZarnTemplate t(book, form, file, sources, queries);
    // TemplateFixture passes false here and has a query stub that runs nothing; with true, a real
    // database stands behind the queries.
    t.ParseWorkbook(true);
    t.ParseValidationRules();

    EXPECT_EQ(t.ControlRegions().size(), 15u);
    // The arguments are sheet, column and row, counted from zero: (0, 1, 0) is B1 of the first
    // sheet and (0, 1, 1) is B2.
    EXPECT_EQ(book.displayText(0, 1, 0), QStringLiteral("示例公司"));
    EXPECT_EQ(book.displayText(0, 1, 1), QStringLiteral("2026-01-01"));
    EXPECT_EQ(t.GetBizProperty(QStringLiteral("TAX.INFO.NSRSBH")), QStringLiteral("91110000123456789X"));
    EXPECT_EQ(t.GetFormProperty(QStringLiteral("FORM.CANSUBMIT")), QStringLiteral("1"));
    // ASSERT stops the test on a wrong size, because the next check indexes the list.
    ASSERT_EQ(t.SheetControls().size(), 2u);
    EXPECT_EQ(t.SheetControls()[0]->Scale, 90);
    // The workbook's own flag and the engine's answer differ for this sheet, so one cannot stand
    // in for the other.
    EXPECT_FALSE(book.sheet(1).isVisible());
    EXPECT_TRUE(t.IsSheetVisible(1));  // the business-property sheet
    ASSERT_EQ(t.CellControls().size(), 1u);
    EXPECT_EQ(t.CellControls()[0]->Editable, 1);
    // Hint keys are made of three numbers, while the checkbox, date and hyperlink keys join the
    // sheet index and a cell name.
    EXPECT_EQ(t.Hints().count(QStringLiteral("0.1.2")), 1u);
    EXPECT_EQ(t.Checkboxes().count(QStringLiteral("0.C4")), 1u);
    EXPECT_EQ(t.Dates().count(QStringLiteral("0.B2")), 1u);
    EXPECT_EQ(t.ListValues().size(), 2u);
    EXPECT_EQ(t.DyListValues().count(QStringLiteral("0.DR_MX.B")), 1u);
    EXPECT_EQ(t.HyperLinks().count(QStringLiteral("0.A1")), 1u);
    EXPECT_EQ(t.DrXmlDefs().at(QStringLiteral("DR_MX"))->Tags, (QStringList{QStringLiteral("je"), QStringLiteral("se")}));
    EXPECT_EQ(t.DynaRows().at(QStringLiteral("DR_MX.0"))->Top, 30);
    ASSERT_EQ(t.ExtDataMaps().size(), 1u);
    EXPECT_TRUE(t.ExtDataMaps()[0]->G);
    // The text Account.FullName stays as written, although the stub has a value for FullName.
    EXPECT_EQ(t.ExtData().at(QStringLiteral("ext1"))->Value, QStringLiteral("纳税人名称Account.FullName.x"));
    EXPECT_TRUE(t.ValidationRules().empty());  // B3 > 0: the check passed
    EXPECT_TRUE(t.Modified());
}

} // namespace
