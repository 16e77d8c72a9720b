// The demo quarterly income-tax return (resources/templates/demo-income-tax)
// as the editor opens it: a new form of the first quarter of 2026 for a
// company whose name needs escaping, loaded from a plain workbook file and
// from the form file zarn-template-install writes, then filled in.

#include "FormDataXmlCheck.h"
#include "GbkCodec.h"
#include "TZarnExpQueries.h"
#include "TZarnFormMD.h"
#include "TZarnTemplate.h"
#include "TZarnTemplateSources.h"
#include "Workbook.h"
#include "WorkbookStream.h"
#include "XlsxImporter.h"
#include "ZFDFormFile.h"
#include "ZarnSecrets.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <algorithm>
#include <array>
#include <gtest/gtest.h>
#include <memory>

namespace {

constexpr int kMain = 0;      // 主表
constexpr int kIncome = 1;    // 附表一
constexpr int kExempt = 2;    // 附表二
constexpr int kRelief = 3;    // 附表三
constexpr int kParams = 4;    // 参数
constexpr int kAmount = 2;    // column C of every schedule
const QString kCompany = QStringLiteral("A&B<C>");
const QString kTaxpayerId = QStringLiteral("91440300MA5F0XYZ1K");

struct Company : TZarnTemplateSources {
    QStringList HiddenSheets(const TZarnFormMD&) override { return {}; }
    QString AccountField(const TZarnFormMD&, const QString& column) override
    {
        if (column == QLatin1String("FullName"))
            return kCompany;
        return column == QLatin1String("TaxpayerID") ? kTaxpayerId : QString();
    }
    QString AccountProp(const TZarnFormMD&, const QString&, const QString&, const QString&) override { return {}; }
    QString GlobalValue(const QString&) override { return {}; }
};

// The balance-fetch rules of a new form find nothing to copy.
struct NoRules : TZarnExpQueries {
    std::vector<QVariantMap> Open(const QString&, const QVariantMap&) override { return {}; }
    int Execute(const QString&, const QVariantMap&) override { return 0; }
};

// Row (0-based) of line n of the main sheet.
int mainLine(int n)
{
    return 6 + n;
}

class DemoIncomeTaxTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(dir.isValid());
        form.FormType = 1;
        form.BizDateBegin = QDateTime(QDate(2026, 1, 1), QTime(0, 0));
        form.BizDateEnd = QDateTime(QDate(2026, 3, 31), QTime(0, 0));
        workbook::Workbook source;
        workbook::XlsxImporter::loadFile(QStringLiteral(TEMPLATE_DIR "/demo-income-tax.xlsx"), source);
        plainFile = dir.filePath(QStringLiteral("demo-income-tax.zws"));
        WriteFormFile(plainFile, workbook::WorkbookStream::save(source), ZarnSecrets::Current().FormFileKey);
        engine = open(book, plainFile);
    }

    std::unique_ptr<TZarnTemplate> open(workbook::Workbook& into, const QString& file)
    {
        auto t = std::make_unique<TZarnTemplate>(into, form, file, sources, rules);
        t->ParseWorkbook(true);
        return t;
    }

    void set(int sheet, int row, const QString& text, int col = kAmount) { book.setCellText(sheet, col, row, text); }
    QString shown(int sheet, int row, int col = kAmount) const { return book.displayText(sheet, col, row); }

    // A quarter's figures: profit 310,000.00, actual profit 250,000.00.
    void fillQuarter()
    {
        const char* income[] = {"1200000", "50000", nullptr, "700000", "30000", nullptr, "12000",
                                "80000",   "120000", "8000", "20000",  nullptr, "5000",  "15000"};
        for (int i = 0; i < int(std::size(income)); ++i)
            if (income[i])
                set(kIncome, 2 + i, QString::fromLatin1(income[i]));
        set(kExempt, 2, QStringLiteral("6000"));
        set(kExempt, 3, QStringLiteral("14000"));
        set(kExempt, 5, QStringLiteral("技术转让所得"), 1);
        set(kExempt, 5, QStringLiteral("3000"));
        set(kExempt, 7, QStringLiteral("7000"));
        set(kMain, mainLine(5), QStringLiteral("10000"));
        set(kMain, mainLine(9), QStringLiteral("20000"));
        set(kMain, mainLine(14), QStringLiteral("15000"));
        set(kRelief, 4, QStringLiteral("2500"));
        set(kMain, 4, QStringLiteral("2026-04-15"), 4);
        book.recalculate();
    }

    QTemporaryDir dir;
    QString plainFile;
    Company sources;
    NoRules rules;
    TZarnFormMD form;
    workbook::Workbook book;
    std::unique_ptr<TZarnTemplate> engine;
};

TEST_F(DemoIncomeTaxTest, ParsesEveryControlTable)
{
    EXPECT_EQ(book.sheetCount(), 6);
    EXPECT_EQ(engine->ControlRegions().size(), 12u);
    EXPECT_EQ(engine->SheetControls().size(), 6u);
    EXPECT_EQ(engine->Checkboxes().size(), 3u);
    EXPECT_EQ(engine->Dates().size(), 1u);
    EXPECT_EQ(engine->Hints().size(), 3u);
    EXPECT_TRUE(engine->IsListValueCell(kMain, 2, 3));
    EXPECT_TRUE(engine->IsDateCell(kMain, 4, 4));
    ASSERT_NE(engine->FindCheckbox(kMain, 2, 4), nullptr);
    EXPECT_EQ(engine->FindCheckbox(kMain, 2, 4)->On, QStringLiteral("是"));
    EXPECT_EQ(engine->GetDataXmlSheetIndex(), 5);
    EXPECT_EQ(engine->GetFormProperty(QStringLiteral("FORM.CANSUBMIT")), QStringLiteral("1"));
    EXPECT_EQ(engine->GetDynamicRegionCaption(QStringLiteral("DR_MSSR")), QStringLiteral("增加免税收入明细"));
    // The control and XML sheets are not shown to the user.
    EXPECT_FALSE(book.sheet(kParams).isVisible());
    EXPECT_FALSE(book.sheet(5).isVisible());
    EXPECT_TRUE(book.sheet(kRelief).isVisible());

    // A new form takes the account's name and the period.
    EXPECT_EQ(shown(kMain, 2, 4), kCompany);
    EXPECT_EQ(shown(kMain, 2, 2), kTaxpayerId);
    EXPECT_EQ(shown(kMain, 1, 2), QStringLiteral("2026-01-01"));
    EXPECT_EQ(shown(kMain, 1, 4), QStringLiteral("2026-03-31"));
    EXPECT_TRUE(engine->Modified());
}

TEST_F(DemoIncomeTaxTest, SchedulesFeedTheMainSheet)
{
    fillQuarter();
    struct Line {
        int n;
        const char* amount;
    } lines[] = {{1, "1,250,000.00"}, {2, "730,000.00"}, {3, "310,000.00"},  {6, "30,000.00"},
                 {10, "250,000.00"},  {12, "62,500.00"}, {13, "2,500.00"},   {15, "45,000.00"}};
    for (const Line& l : lines)
        EXPECT_EQ(shown(kMain, mainLine(l.n)), QString::fromLatin1(l.amount)) << "line " << l.n;
    EXPECT_EQ(shown(kMain, mainLine(11)), QStringLiteral("25.00%"));

    // The reliefs follow the check boxes: a small low-profit enterprise is
    // taxed at 5% instead of 25%, a high-tech one at 15% unless it is small.
    struct Case {
        const char* small;
        const char* highTech;
        const char* relief;
        const char* due;
    } cases[] = {{"是", "否", "52,500.00", "-5,000.00"},
                 {"否", "是", "27,500.00", "20,000.00"},
                 {"是", "是", "52,500.00", "-5,000.00"},
                 {"否", "否", "2,500.00", "45,000.00"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.small + std::string("/") + c.highTech);
        set(kMain, 4, QString::fromUtf8(c.small));
        set(kMain, 5, QString::fromUtf8(c.highTech));
        book.recalculate();
        EXPECT_EQ(shown(kMain, mainLine(13)), QString::fromLatin1(c.relief));
        EXPECT_EQ(shown(kMain, mainLine(15)), QString::fromLatin1(c.due));
    }
}

TEST_F(DemoIncomeTaxTest, AnAddedExemptionRowCountsAndIsRecorded)
{
    fillQuarter();
    engine->SetCurrentSheet(kExempt);
    bool canAdd = false, canDelete = false;
    ASSERT_TRUE(engine->GetDynamicRegionState(kExempt, 1, 5, canAdd, canDelete));
    EXPECT_TRUE(canAdd);
    EXPECT_FALSE(canDelete) << "the template's own row stays";
    ASSERT_TRUE(engine->AddDynamicRow(kExempt));
    set(kExempt, 6, QStringLiteral("3.2"), 0);
    set(kExempt, 6, QStringLiteral("4000"));
    book.recalculate();
    EXPECT_EQ(shown(kExempt, 9), QStringLiteral("34,000.00"));
    EXPECT_EQ(shown(kMain, mainLine(6)), QStringLiteral("34,000.00"));
    EXPECT_EQ(shown(kMain, mainLine(15)), QStringLiteral("44,000.00"));
    EXPECT_EQ(engine->DynaRows().size(), 1u);
    ASSERT_TRUE(engine->GetDynamicRegionState(kExempt, 1, 6, canAdd, canDelete));
    EXPECT_TRUE(canDelete);

    ASSERT_TRUE(engine->DeleteDynamicRow(kExempt, 6));
    book.recalculate();
    EXPECT_EQ(shown(kMain, mainLine(6)), QStringLiteral("30,000.00"));
    EXPECT_TRUE(engine->DynaRows().empty());
}

TEST_F(DemoIncomeTaxTest, ValidationFindsNegativeRevenueAndALoss)
{
    fillQuarter();
    EXPECT_TRUE(engine->GetValidationRules().empty());
    set(kIncome, 2, QStringLiteral("-1"));
    book.recalculate();
    const auto findings = engine->GetValidationRules();
    ASSERT_EQ(findings.size(), 3u);
    EXPECT_EQ(findings[0].first, QStringLiteral("1_2_2"));
    EXPECT_EQ(findings[0].second->Description, QStringLiteral("主营业务收入不能为负数"));
    EXPECT_EQ(findings[0].second->Level, 1);
    EXPECT_EQ(findings[1].second->Description, QStringLiteral("利润总额为负数，请确认是否正确"));
    EXPECT_EQ(findings[1].second->Level, 0);
    // No tax is due on a loss, so the tax paid exceeds it.
    EXPECT_EQ(findings[2].first, QStringLiteral("0_2_20"));
}

TEST_F(DemoIncomeTaxTest, FormDataXmlEqualsTheGoldenFileAndEscapesTheName)
{
    fillQuarter();
    engine->SetCurrentSheet(kExempt);
    engine->SetCurrentRegion(QStringLiteral("DR_MSSR"));
    ASSERT_TRUE(engine->AddDynamicRow(kExempt));
    set(kExempt, 6, QStringLiteral("3.2"), 0);
    set(kExempt, 6, QStringLiteral("转让<专利>&技术"), 1);
    set(kExempt, 6, QStringLiteral("1234.5"));
    book.recalculate();

    const QByteArray xml = engine->BuildFormDataXml()->data();
    EXPECT_EQ(CheckFormDataXml(xml), QString());
    const QString text = gbk::Decode(xml);
    EXPECT_TRUE(text.contains(QStringLiteral("<nsrmc>A&amp;B&lt;C&gt;</nsrmc>")));
    EXPECT_TRUE(text.contains(QStringLiteral("<xmmc>转让&lt;专利&gt;&amp;技术</xmmc>")));
    // The rows' amounts have two decimals, as every other amount: the
    // template's own row and the added one.
    EXPECT_TRUE(text.contains(QStringLiteral("<je>3000.00</je>"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("<je>1234.50</je>")));
    QFile golden(QStringLiteral(GOLDEN_DIR "/demo-income-tax-form.xml"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    EXPECT_EQ(xml, golden.readAll());

    // The outside checker reads it the same way.
    const QString copy = dir.filePath(QStringLiteral("form.xml"));
    QFile out(copy);
    ASSERT_TRUE(out.open(QIODevice::WriteOnly));
    out.write(gbk::Decode(xml).toUtf8().replace("encoding=\"GBK\"", "encoding=\"UTF-8\""));
    out.close();
    QProcess xmlwf;
    xmlwf.start(QStringLiteral("xmlwf"), {copy});
    ASSERT_TRUE(xmlwf.waitForFinished(30000));
    EXPECT_EQ(xmlwf.exitCode(), 0);
    EXPECT_EQ(xmlwf.readAllStandardOutput(), QByteArray()) << "xmlwf prints only what is wrong";
}

// Each element of the form-data XML knows the cell it files: by position
// in its line, or the one cell its line reads (also through IF).
TEST_F(DemoIncomeTaxTest, FiledElementsNameTheirCells)
{
    fillQuarter();
    struct Expected {
        const char* path;
        int sheet, col, row;
        const char* value;
    } const expected[] = {
        {"\\nsrxx\\nsrsbh", kParams, 2, 2, "91440300MA5F0XYZ1K"},
        {"\\nsrxx\\sssqq", kParams, 2, 3, "2026-01-01"},
        {"\\nsrxx\\xxwlqy", kMain, 2, 4, "N"},
        {"\\zb\\lrze", kMain, 2, mainLine(3), "310000.00"},
        {"\\zb\\ynsdse", kMain, 2, mainLine(12), "62500.00"},
        {"\\fb1\\yysrhj", kIncome, 2, 4, "1250000.00"},
    };
    const std::vector<TZarnTemplate::FiledElement> elements = engine->FiledElements();
    for (const Expected& e : expected) {
        SCOPED_TRACE(e.path);
        const auto it = std::find_if(elements.begin(), elements.end(), [&](const TZarnTemplate::FiledElement& f) {
            return f.Path == QString::fromLatin1(e.path);
        });
        ASSERT_NE(it, elements.end());
        EXPECT_TRUE(it->Leaf);
        EXPECT_EQ(it->Value, QString::fromLatin1(e.value));
        EXPECT_EQ((std::array<int, 3>{it->Sheet, it->Col, it->Row}), (std::array<int, 3>{e.sheet, e.col, e.row}));
    }
    // Elements that hold elements have no value of their own.
    const auto zb = std::find_if(elements.begin(), elements.end(),
                                 [](const TZarnTemplate::FiledElement& f) { return f.Path == QStringLiteral("\\zb"); });
    ASSERT_NE(zb, elements.end());
    EXPECT_FALSE(zb->Leaf);
}

// Amounts computed from figures of 10^13 and more cannot be held to the
// cent (the workbook computes with fifteen significant digits): they are
// shown as they are and named, while an entered figure of fifteen digits
// and what is computed below 10^13 are filed exactly.
TEST_F(DemoIncomeTaxTest, ComputedAmountsPastTheCentsAreNamed)
{
    using Kind = TZarnTemplate::UnfileableCell::Kind;
    struct Case {
        const char* income;
        const char* tax;  // 主表 line 12 as shown
        std::vector<std::pair<int, int>> named;  // (sheet, row) of column C, in order
    } const cases[] = {
        {"9999999999999.99", "2,500,000,000,000.00", {}},
        {"10000000000000", "2,500,000,000,000.00", {{kMain, mainLine(1)}, {kMain, mainLine(3)}, {kMain, mainLine(10)}, {kIncome, 4}, {kIncome, 13}, {kIncome, 16}}},
        {"999999999999999", "249,999,999,999,999.75",
         {{kMain, mainLine(1)}, {kMain, mainLine(3)}, {kMain, mainLine(10)}, {kMain, mainLine(12)},
          {kMain, mainLine(15)}, {kIncome, 4}, {kIncome, 13}, {kIncome, 16}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.income);
        set(kIncome, 2, QString::fromLatin1(c.income));
        book.recalculate();
        EXPECT_EQ(shown(kMain, mainLine(12)), QString::fromLatin1(c.tax));
        std::vector<std::pair<int, int>> named;
        for (const TZarnTemplate::UnfileableCell& cell : engine->UnfileableCells()) {
            EXPECT_EQ(cell.Why, Kind::LargeComputed);
            EXPECT_EQ(cell.Col, kAmount);
            EXPECT_EQ(cell.Shown, shown(cell.Sheet, cell.Row));
            named.emplace_back(cell.Sheet, cell.Row);
        }
        EXPECT_EQ(named, c.named);
        if (c.named.empty()) {
            const QString text = gbk::Decode(engine->BuildFormDataXml()->data());
            EXPECT_TRUE(text.contains(QStringLiteral("<zyywsr>9999999999999.99</zyywsr>")));
            EXPECT_TRUE(text.contains(QStringLiteral("<ynsdse>2500000000000.00</ynsdse>"))) << text.toStdString();
        } else {
            EXPECT_TRUE(engine->UnfileableMessage().contains(
                QStringLiteral("主表!C%1（%2）").arg(mainLine(1) + 1).arg(shown(kMain, mainLine(1)))));
        }
    }
    // The entered figure itself is no computed one: fifteen digits file.
    set(kIncome, 2, QStringLiteral("999999999999999"));
    book.recalculate();
    for (const TZarnTemplate::UnfileableCell& cell : engine->UnfileableCells())
        EXPECT_FALSE(cell.Sheet == kIncome && cell.Row == 2);
}

// The tax on a half cent is rounded from the exact figure and filed so;
// a computation whose exact value needs more digits than the workbook holds
// is named with every amount computed from it, never filed.
TEST_F(DemoIncomeTaxTest, TaxIsRoundedFromTheExactFigureOrNamed)
{
    using Kind = TZarnTemplate::UnfileableCell::Kind;
    struct Case {
        const char* income;
        const char* taxFormula;  // 主表 line 12; nullptr: the form's own
        const char* tax;         // as shown
        const char* filed;       // <ynsdse>; nullptr: named instead
    } const cases[] = {
        {"9999999999999.54", nullptr, "2,499,999,999,999.89", "2499999999999.89"},
        {"4444444444444.02", nullptr, "1,111,111,111,111.01", "1111111111111.01"},
        {"999999999999.99", "=ROUND(C17*0.999999999999999*0.999999999999999,2)", "999,999,999,999.99", nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.income);
        if (c.taxFormula)
            set(kMain, mainLine(12), QString::fromLatin1(c.taxFormula));
        set(kIncome, 2, QString::fromLatin1(c.income));
        book.recalculate();
        EXPECT_EQ(shown(kMain, mainLine(12)), QString::fromLatin1(c.tax));
        const std::vector<TZarnTemplate::UnfileableCell> named = engine->UnfileableCells();
        if (c.filed) {
            EXPECT_TRUE(named.empty());
            const QString text = gbk::Decode(engine->BuildFormDataXml()->data());
            EXPECT_TRUE(text.contains(QStringLiteral("<ynsdse>%1</ynsdse>").arg(QString::fromLatin1(c.filed))))
                << text.toStdString();
            continue;
        }
        ASSERT_FALSE(named.empty());
        EXPECT_TRUE(std::any_of(named.begin(), named.end(), [](const TZarnTemplate::UnfileableCell& cell) {
            return cell.Sheet == kMain && cell.Row == mainLine(12);
        }));
        for (const TZarnTemplate::UnfileableCell& cell : named)
            EXPECT_EQ(cell.Why, Kind::LostDigits);
        EXPECT_TRUE(engine->UnfileableMessage().contains(
            QStringLiteral("主表!C%1（%2）").arg(mainLine(12) + 1).arg(QString::fromLatin1(c.tax))));
    }
}

TEST_F(DemoIncomeTaxTest, PreSubmissionRequestIsOneWellFormedDocument)
{
    fillQuarter();
    // It travels inside the check bean's request element, so it carries no
    // XML declaration of its own.
    const QString request = engine->GetRegionText(QStringLiteral("CR_REQ_XML_PRE_SUB"));
    EXPECT_EQ(request,
              QStringLiteral("<sbjcRequest><nsrsbh>91440300MA5F0XYZ1K</nsrsbh>"
                             "<nsrmc>A&amp;B&lt;C&gt;</nsrmc><sssqq>2026-01-01</sssqq><sssqz>2026-03-31</sssqz>"
                             "<yysr>1250000.00</yysr><lrze>310000.00</lrze><sjlre>250000.00</sjlre>"
                             "<ynsdse>62500.00</ynsdse><bqybtsdse>45000.00</bqybtsdse></sbjcRequest>"));
    EXPECT_EQ(CheckFormDataXml(gbk::Encode(request)), QString());
}

TEST_F(DemoIncomeTaxTest, InstalledFormFileOpensLikeThePlainOne)
{
    QTemporaryDir root;
    QProcess tool;
    tool.start(QStringLiteral(TOOL_PATH), {QStringLiteral("--root"), root.path(), root.filePath(QStringLiteral("template")),
                                           QStringLiteral(TEMPLATE_DIR "/demo-income-tax.xlsx")});
    ASSERT_TRUE(tool.waitForFinished(60000));
    ASSERT_EQ(tool.exitCode(), 0) << tool.readAllStandardError().toStdString();
    const QString installed = root.filePath(QStringLiteral("template/demo-income-tax.zfd"));

    workbook::Workbook other;
    const auto t = open(other, installed);
    EXPECT_EQ(t->ControlRegions().size(), engine->ControlRegions().size());
    EXPECT_EQ(workbook::WorkbookStream::save(other), workbook::WorkbookStream::save(book));
    EXPECT_EQ(t->BuildFormDataXml()->data(), engine->BuildFormDataXml()->data());

    // Saved and opened again, the form keeps what was typed.
    fillQuarter();
    engine->SaveToFile(installed);
    workbook::Workbook reopened;
    const auto again = std::make_unique<TZarnTemplate>(reopened, form, installed, sources, rules);
    again->ParseWorkbook(false);
    EXPECT_EQ(reopened.displayText(kMain, kAmount, mainLine(15)), QStringLiteral("45,000.00"));
}

} // namespace
