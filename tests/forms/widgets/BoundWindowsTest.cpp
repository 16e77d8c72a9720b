// Windows that show data of the editor's current form follow the form: the
// return switched under each of them (the fill window, the rule history,
// the findings, the formula bar, the guide, the properties, the form
// information, the validation detail), and the fill window opened again on
// a return of another year reads that year's balances, in both orders.
#include "BalanceFillAnswers.h"
#include "EditFrameFixture.h"
#include "ModalDriver.h"
#include "TZarnBalanceRuleStore.h"
#include "TZarnDM_Exp.h"
#include "TZarnEditForm.h"
#include "TZarnEditFrame.h"
#include "TZarnYearFolder.h"
#include "TableQuery.h"
#include "Workbook.h"
#include "XlsxImporter.h"
#include "ZarnSecrets.h"

#include <QDialog>
#include <QLineEdit>
#include <QPointer>
#include <QStandardItemModel>
#include <gtest/gtest.h>
#include <memory>
#include <vector>

namespace {

// The text of the 2018 return's cell A1 of its first sheet: the two returns
// differ there.
const QString kMark2018 = QStringLiteral("二〇一八年度");

// Opens F12 (sheet 0, column 5, row 11, all from 0) for the fill. The style is read, changed and
// set back, so its other attributes stay.
void unlockF12(workbook::Workbook& book)
{
    workbook::CellStyle style = book.cellStyle(0, 5, 11);
    style.numberFormat = 0;
    style.locked = false;
    book.setCellStyle(0, 5, 11, style);
}

// Two returns of one account, made from the same template but with different balances per year, so
// that a window still holding the other year gives a visibly different sum.
class BoundWindowsTest : public EditFrameFixture {
protected:
    void SetUp() override
    {
        FormTablesFixture::SetUp();
        UseAccount();
        context.Misc = misc;
        exp = std::make_unique<TZarnDM_Exp>(dm->Database(), *globals, ZarnSecrets::Current());
        store = std::make_unique<TZarnBalanceRuleStore>(*exp);
        // The context keeps a bare pointer to the store, which is why TearDown clears it before
        // the store goes.
        context.BalanceRules = store.get();
        installYearForm(QStringLiteral("template-controls"), QString(), unlockF12);
        // Kept under its own name, next to the id of the second return inserted below.
        form2024 = formId;
        // The 2018 return: the same template with its own mark.
        workbook::Workbook source;
        workbook::XlsxImporter::loadFile(QStringLiteral(TEMPLATE_DIR "/template-controls.xlsx"), source);
        unlockF12(source);
        // A1 is the cell by which the tests recognise which return the editor holds.
        source.setCellRawText(0, 0, 0, kMark2018);
        // A copy of the first return's record with only the file name and the dates changed, so
        // both share the rest.
        TZarnFormMD form = formMD;
        form.URL = QStringLiteral("template-controls_20180101_20181231_090000.zfd");
        form.BizDateBegin = date(2018, 1, 1);
        form.BizDateEnd = date(2018, 12, 31);
        form2018 = formHelper->InsertForm(form, QStringLiteral("op1"));
        // Written under the name that the record carries as its URL, so record and file belong
        // together.
        writeFormFile(source, form.URL);
        // Account 1001 is in both years with different amounts and 1002 only in 2024, so a mix-up
        // shows in the sum as well as in the list of codes.
        addYear(2024, {{"1001", "库存现金", 100}, {"1002", "银行存款", 25.5}});
        addYear(2018, {{"1001", "库存现金", 2700}});
    }
    void TearDown() override
    {
        // The editor and its fill window go before the store and the exchange
        // module they point at.
        window.reset();
        context.BalanceRules = nullptr;
        store.reset();
        folders.clear();
        exp.reset();
        // The base goes last, since the exchange module was built on its database.
        EditFrameFixture::TearDown();
    }

    // One account row for addYear; the code is read as Latin-1 and the name as UTF-8, so only the
    // name may hold Chinese text.
    struct Balance {
        const char* code;
        const char* name;
        double qmjf;
    };
    // Seeds one year in two places: account codes and names go into the year folder's database,
    // the amounts through the exchange module into t_KMBalanceList. KMDM and the year tie the two
    // together, so both parts must use the same values.
    void addYear(int year, const std::vector<Balance>& balances)
    {
        auto folder = std::make_unique<TZarnYearFolder>(
            TZarnYearFolder::PathFor(*globals, accountId, QString::number(year)), ZarnSecrets::Current());
        tabledb::Database& db = folder->Create();
        tabledb::Query(db, QStringLiteral("insert into t_Account_ZT(ZTID, ZTName, FiscalYear, KM1Length, KM2Length, "
                                          "KM3Length, KM4Length, KM5Length, KM6Length, KM7Length) values('1', '帐套', "
                                          ":y, 4, 2, 2, 0, 0, 0, 0)"))
            .bind(QStringLiteral("y"), year)
            .exec();
        for (const Balance& b : balances) {
            tabledb::Query(db, QStringLiteral("insert into t_Account_KM(KMDM, KMMC) values(:k, :n)"))
                .bind(QStringLiteral("k"), QString::fromLatin1(b.code))
                .bind(QStringLiteral("n"), QString::fromUtf8(b.name))
                .exec();
            exp->Execute(QStringLiteral("insert into t_KMBalanceList(ACCOUNTID, FiscalYear, KMDM, QMJF) values(:a, "
                                        ":y, :k, :v)"),
                         {{QStringLiteral("a"), accountId},
                          {QStringLiteral("y"), year},
                          {QStringLiteral("k"), QString::fromLatin1(b.code)},
                          {QStringLiteral("v"), b.qmjf}});
        }
        // Handed to the fixture so that the folder outlives this call and stays until TearDown,
        // after the windows that read from it.
        folders.push_back(std::move(folder));
    }

    // Builds a new editor around a new frame on the shared context. The id has to be set before
    // OpenForm, which takes no argument.
    void open(qint32 id)
    {
        window = std::make_unique<TZarnEditForm>();
        window->SetEditFrame(new TZarnEditFrame(nullptr, context));
        window->FormID = id;
        ASSERT_TRUE(window->OpenForm());
    }
    // The editor moves to another return, as the navigator moves it.
    void switchTo(qint32 id)
    {
        // Window and frame stay the same and only the form is replaced, so a window opened on the
        // old form is still there when the new one loads.
        window->FormID = id;
        window->LoadForm();
    }
    TZarnEditFrame& frame() { return *window->EditFrame(); }
    // The stored text of the fill target; empty as long as no fill has written to it.
    QString f12() { return frame().Book().storedText(0, 5, 11); }
    int yearShown() { return frame().FormMD->BizDateBegin.date().year(); }

    std::unique_ptr<TZarnDM_Exp> exp;
    std::unique_ptr<TZarnBalanceRuleStore> store;
    std::vector<std::unique_ptr<TZarnYearFolder>> folders;
    // Declared after the store, the module and the folders, so it is also destroyed before them
    // when the fixture itself goes.
    std::unique_ptr<TZarnEditForm> window;
    qint32 form2024 = 0;
    qint32 form2018 = 0;
};

// The fill window read the first return's balances; opened again on a
// return of another year it shows and writes that year's, in both orders.
TEST_F(BoundWindowsTest, TheFillWindowReadsTheBalancesOfTheReturnHeldNow)
{
    // Stale balances fail in either order. In the first, rows kept from 2024 would give codes 1001
    // and 1002 with 100 + 25.5 = 125.5 in place of 1001 alone with 2700; the second order catches
    // the reverse.
    const struct {
        const char* name;
        qint32* first;
        qint32* second;
        int secondYear;
        QString secondSum;
        QStringList secondCodes;
    } orders[] = {
        {"2024 then 2018", &form2024, &form2018, 2018, QStringLiteral("2700"), {QStringLiteral("1001")}},
        {"2018 then 2024", &form2018, &form2024, 2024, QStringLiteral("125.5"),
         {QStringLiteral("1001"), QStringLiteral("1002")}},
    };
    for (const auto& o : orders) {
        SCOPED_TRACE(o.name);
        open(*o.first);
        frame().SetCurrentCell(5, 11);
        // Set up before the fetch, because the modal window blocks that call until it is closed.
        // Refusing it lets the window read the first return's balances without writing a sum.
        WhenModal([](QWidget* w) { qobject_cast<QDialog*>(w)->reject(); });
        frame().FetchByRule();
        EXPECT_TRUE(f12().isEmpty());

        switchTo(*o.second);
        // Makes sure the switch took effect before the fill is judged.
        ASSERT_EQ(yearShown(), o.secondYear);
        // Chosen again, as loading another form need not keep the current cell.
        frame().SetCurrentCell(5, 11);
        QString title;
        QStringList codes;
        // Title and codes are copied out while the window is open, then checked after the fetch
        // has returned.
        WhenModal([&](QWidget* w) {
            auto* fill = qobject_cast<TValueForSelForm*>(w);
            ASSERT_NE(fill, nullptr);
            title = fill->windowTitle();
            for (int row = 0; row < fill->Model()->rowCount(); ++row)
                codes << fill->Model()->item(row, TValueForSelForm::ColKMDM)->text();
            fill->findChild<QComboBox*>(QStringLiteral("cboField"))->setCurrentText(QStringLiteral("期末借方"));
            // Every row is ticked, so the sum written covers all the accounts listed.
            for (int row = 0; row < fill->Model()->rowCount(); ++row)
                fill->Model()->item(row, TValueForSelForm::ColXZ)->setCheckState(Qt::Checked);
            fill->findChild<QPushButton*>(QStringLiteral("btnOK"))->click();
        });
        frame().FetchByRule();
        EXPECT_TRUE(title.startsWith(QStringLiteral("企业【%1】台帐年度余额表").arg(o.secondYear)))
            << title.toStdString();
        EXPECT_EQ(codes, o.secondCodes);
        EXPECT_EQ(f12(), o.secondSum);
        // The next order starts with a fresh editor, so nothing read here can help it pass.
        window.reset();
    }
}

// Each window bound to the editor's form, with the form switched under it.
TEST_F(BoundWindowsTest, EachBoundWindowFollowsASwitchOfTheReturn)
{
    // For a modal window `show` returns null, since the call ends only after the window has closed
    // and the modal handler has to catch it. A non-modal one is returned while still open.
    const struct Case {
        const char* name;
        bool modal;
        std::function<QPointer<QWidget>(TZarnEditForm& editor, TZarnEditFrame& frame)> show;
    } cases[] = {
        {"fill window", true, [](TZarnEditForm&, TZarnEditFrame& frame) {
             frame.SetCurrentCell(5, 11);
             frame.FetchByRule();
             return QPointer<QWidget>();
         }},
        {"rule history", true, [](TZarnEditForm&, TZarnEditFrame& frame) {
             frame.SetCurrentCell(5, 11);
             frame.muRuleHistoryClick();
             return QPointer<QWidget>();
         }},
        {"guide", true, [](TZarnEditForm& editor, TZarnEditFrame&) {
             editor.ShowFormGuide();
             return QPointer<QWidget>();
         }},
        {"properties", true, [](TZarnEditForm& editor, TZarnEditFrame&) {
             editor.ShowFormProperties();
             return QPointer<QWidget>();
         }},
        {"form information", true, [](TZarnEditForm&, TZarnEditFrame& frame) {
             frame.ShowFormInfo();
             return QPointer<QWidget>();
         }},
        {"validation detail", true, [](TZarnEditForm& editor, TZarnEditFrame&) {
             editor.ShowValidationDetail();
             return QPointer<QWidget>();
         }},
        {"findings", false, [](TZarnEditForm&, TZarnEditFrame& frame) {
             // The rules are loaded first; the window then shows the findings the frame holds.
             frame.LoadValidationRules();
             frame.ShowValidationResults(frame.Findings());
             return QPointer<QWidget>(frame.ValidateForm());
         }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        open(form2024);
        // Turns null by itself when the widget is deleted, so it can be tested after the window is
        // gone.
        QPointer<QWidget> seen;
        bool opened = false;
        if (c.modal) {
            WhenModal([&](QWidget* w) {
                seen = w;
                opened = true;
                // The handler does not close the window itself: the switch has to do that.
                switchTo(form2018);
            });
            c.show(*window, frame());
            // A separate flag, because `seen` is null both when no window opened and when one
            // opened and was deleted.
            ASSERT_TRUE(opened) << "no window opened";
            // Closed, or gone with the call that made it.
            EXPECT_TRUE(seen.isNull() || !seen->isVisible());
        } else {
            seen = c.show(*window, frame());
            ASSERT_TRUE(seen);
            EXPECT_TRUE(seen->isVisible());
            // Here the call has returned with the window still open, so the switch is made from
            // outside.
            switchTo(form2018);
            EXPECT_TRUE(seen.isNull() || !seen->isVisible());
        }
        // The editor holds the 2018 return now, untouched by the window.
        EXPECT_EQ(yearShown(), 2018);
        EXPECT_EQ(frame().Book().storedText(0, 0, 0), kMark2018);
        // A fill window ended by the switch must not leave its sum in the return that took the old
        // one's place.
        EXPECT_TRUE(f12().isEmpty());
        EXPECT_FALSE(frame().Modified());
        window.reset();
    }
}

// The formula bar shows the current cell of the form held now.
TEST_F(BoundWindowsTest, TheFormulaBarFollowsASwitchOfTheReturn)
{
    // Starts on the 2018 return because its A1 holds a text the other lacks, so a bar left
    // unchanged can be told.
    open(form2018);
    auto* bar = frame().findChild<QLineEdit*>(QStringLiteral("edtFormula"));
    ASSERT_NE(bar, nullptr);
    frame().SetCurrentCell(0, 0);
    ASSERT_EQ(bar->text(), kMark2018);
    switchTo(form2024);
    // The test does not assume which cell is current after the load: it reads the expected text
    // from that cell, column before row, or expects an empty bar if there is none.
    const QModelIndex current = frame().ssMain()->currentIndex();
    const QString expected = current.isValid()
                                 ? frame().Book().storedText(frame().Book().activeSheet(), current.column(), current.row())
                                 : QString();
    EXPECT_EQ(bar->text(), expected);
    // The check above would also pass if the switch had done nothing, as both sides would still
    // show the 2018 mark; this one would not.
    EXPECT_NE(bar->text(), kMark2018);
}

} // namespace
