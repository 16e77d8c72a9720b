// The form properties window opened by the editor's "设置" on the demo
// quarterly return: saving into the form (and the reload that follows),
// reading from and storing into the taxpayer's initial data, required rows.

#include "EditFormFixture.h"
#include "ModalDriver.h"
#include "SideWindowsShots.h"
#include "TAccountPropFrame.h"
#include "TFormPropertiesForm.h"
#include "TZarnAccountHelper.h"
#include "TZarnEditForm.h"
#include "TZarnEditFrame.h"
#include "TableQuery.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Drives the properties window against two separate stores, the form's own template and the
// account's property table, and checks which of them each button changes. A test opens the editor,
// triggers its action and works on the modal window inside a callback; message boxes are answered
// in advance and their texts compared. One property is followed throughout: the dotted key here
// names it in the form, and its three parts are passed separately for the account. Reloads of the
// editor are counted to tell a real save from one without changes.
const QString kTaxOffice = QStringLiteral("TAX.INFO.ZGSWJG");
constexpr int kParams = 4;  // the demo's 参数 sheet
// Counted from zero, so this is column C.
constexpr int kValueColumn = 2;
constexpr int kTaxOfficeRow = 5;  // row 6 of 参数

class FormPropertiesTest : public EditFormFixture {
protected:
    void open(const QString& templateName = QStringLiteral("demo-income-tax"))
    {
        installYearForm(templateName, QStringLiteral("1"));
        // The hook is set before OpenWindow, so that the window it makes has its reload counter
        // from the start.
        OnWindowMade = [this](TZarnEditForm& made) { made.OnReloaded = [this](QObject*) { ++reloads; }; };
        OpenWindow();
    }
    QString formValue() { return frame().Template()->GetBizProperty(kTaxOffice); }
    QString accountValue()
    {
        return accounts->GetAccountProp(accountId, QStringLiteral("TAX"), QStringLiteral("INFO"),
                                        QStringLiteral("ZGSWJG"));
    }

    // Opens "设置" and runs `work` on the window while it is shown.
    void withProperties(const std::function<void(TFormPropertiesForm&)>& work)
    {
        bool shown = false;
        // Armed before the action is triggered, because trigger() returns only once the modal
        // window has closed. A failed ASSERT leaves just this callback, which is why the flag is
        // checked at the end.
        WhenModal([&](QWidget* modal) {
            auto* properties = qobject_cast<TFormPropertiesForm*>(modal);
            ASSERT_TRUE(properties);
            shown = true;
            work(*properties);
            // A successful save has already closed the window. In the other cases it must be
            // closed here, or trigger() would not return.
            if (properties->isVisible())
                properties->btnCancel()->click();
        });
        window->findChild<QAction*>(QStringLiteral("dxBarButtonProperties"))->trigger();
        EXPECT_TRUE(shown);
    }
    static const TPropRow& taxOfficeRow(TFormPropertiesForm& p)
    {
        const TPropRow* row = p.PropFrame()->FindRow(QStringLiteral("ZGSWJG"));
        EXPECT_TRUE(row);
        return *row;
    }
    // Reads the grid, not the form, so an edited value shows here before it is saved anywhere.
    static QString shown(TFormPropertiesForm& p) { return p.PropFrame()->RowValue(taxOfficeRow(p)).toString(); }
    // Clicks `button` and gives the message box's text (answered with OK).
    static QString click(QPushButton* button, const QString& caption = QStringLiteral("报表属性"))
    {
        // Clearing first keeps the box of an earlier click from passing for this one's. The answer
        // is set before the click because the box opens during it.
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        button->click();
        const auto box = ZarnMessageBox::LastShown();
        EXPECT_TRUE(box);
        // Without a box the text comes back empty, so the caller's comparison fails too instead of
        // reading a missing value.
        if (!box)
            return {};
        EXPECT_EQ(box->caption, caption);
        return box->text;
    }

    // Runs on through a whole test and is never set back, so the checks compare totals.
    int reloads = 0;
};

TEST_F(FormPropertiesTest, SavingAChangeReloadsTheFormAndNoChangeDoesNot)
{
    open();
    EXPECT_TRUE(window->findChild<QAction*>(QStringLiteral("dxBarButtonProperties"))->isEnabled());
    withProperties([&](TFormPropertiesForm& p) {
        EXPECT_EQ(p.windowTitle(), QStringLiteral("报表设置"));
        EXPECT_EQ(p.btnSave()->toolTip(), QStringLiteral("只将列表中修改的报表初始数据保存到当前报表中"));
        // Only the form's business properties that are account properties.
        int editorRows = 0;
        // Adds 1 for each editor row, as the comparison converts to 0 or 1; rows of other kinds
        // are not counted.
        for (const auto& row : p.PropFrame()->Rows())
            editorRows += row->RowKind == TPropRow::EditorRow;
        EXPECT_EQ(editorRows, 1);
        // An editable row has Tag 1. The last test sees -1 when the form may not be submitted.
        EXPECT_EQ(taxOfficeRow(p).Tag, 1);
        EXPECT_EQ(shown(p), QString());
        p.PropFrame()->SetRowValue(taxOfficeRow(p), QStringLiteral("国家税务总局海淀区税务局"));
        SaveShot(&p, "form-properties");
        EXPECT_EQ(click(p.btnSave()), QStringLiteral("已成功保存报表初始设置，系统将重新加载报表。"));
        EXPECT_FALSE(p.isVisible());
    });
    EXPECT_EQ(reloads, 1);
    EXPECT_FALSE(frame().Modified());
    EXPECT_EQ(formValue(), QStringLiteral("国家税务总局海淀区税务局"));
    // The saved property also has to reach its cell on the sheet, here C6.
    EXPECT_EQ(frame().Book().displayText(kParams, kValueColumn, kTaxOfficeRow),
              QStringLiteral("国家税务总局海淀区税务局"));
    EXPECT_EQ(accountValue(), QString());  // the account is not touched

    // Saving again with nothing edited still closes the window, but the message says nothing of
    // reloading and the total stays at 1.
    withProperties([&](TFormPropertiesForm& p) {
        EXPECT_EQ(shown(p), QStringLiteral("国家税务总局海淀区税务局"));
        EXPECT_EQ(click(p.btnSave()), QStringLiteral("已成功保存报表初始设置。"));
        EXPECT_FALSE(p.isVisible());
    });
    EXPECT_EQ(reloads, 1);
}

TEST_F(FormPropertiesTest, AccountDataIsReadIntoTheGridAndStoredFromIt)
{
    open();
    // The form and the account get different texts, so each later check shows which store a value
    // came from. Modified is cleared so that this preparation does not count as an edit.
    frame().Template()->SetBizProperty(kTaxOffice, QStringLiteral("表内的税务局"), false);
    frame().SetModified(false);
    accounts->SetAccountProp(accountId, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("ZGSWJG"),
                             QStringLiteral("账户的税务局"));
    withProperties([&](TFormPropertiesForm& p) {
        EXPECT_EQ(shown(p), QStringLiteral("表内的税务局"));
        EXPECT_EQ(click(p.btnGetFromAccount()), QStringLiteral("已成功读取企业初始数据。"));
        EXPECT_EQ(shown(p), QStringLiteral("账户的税务局"));
        EXPECT_TRUE(p.isVisible());
    });
    // Closed without "保存到报表": the form is as it was.
    EXPECT_EQ(formValue(), QStringLiteral("表内的税务局"));
    EXPECT_EQ(reloads, 0);

    // The account lacks the row: "保存到企业初始数据" adds it, the window stays.
    tabledb::Query(dm->Database(), QStringLiteral("delete from AccountProp where AccountID=:a and Name='ZGSWJG'"))
        .bind(QStringLiteral("a"), accountId)
        .exec();
    // This new window starts from the form's value again; what was read from the account earlier
    // was dropped when that window was cancelled.
    withProperties([&](TFormPropertiesForm& p) {
        p.PropFrame()->SetRowValue(taxOfficeRow(p), QStringLiteral("新的税务局"));
        EXPECT_EQ(click(p.btnSaveToAccount()), QStringLiteral("已成功保存到企业初始数据。"));
        EXPECT_TRUE(p.isVisible());
    });
    EXPECT_EQ(accountValue(), QStringLiteral("新的税务局"));
    EXPECT_EQ(formValue(), QStringLiteral("表内的税务局"));
    EXPECT_EQ(reloads, 0);
}

TEST_F(FormPropertiesTest, RequiredRowLeftEmptyStopsBothSavesAndWritesNothing)
{
    // The definition is changed before the editor and the window are opened, so that the row is
    // built as required.
    tabledb::Query(dm->Database(), QStringLiteral("update AccountPropDef set Required=1 where Name='ZGSWJG'")).exec();
    open();
    // Gives the account something to lose: the grid shows the form's empty value, and storing that
    // would overwrite this text.
    accounts->SetAccountProp(accountId, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("ZGSWJG"),
                             QStringLiteral("原来的税务局"));
    withProperties([&](TFormPropertiesForm& p) {
        EXPECT_TRUE(taxOfficeRow(p).IsRequired());
        // Both buttons run the same check before writing, and the window stays open so that the
        // value can be filled in.
        for (QPushButton* button : {p.btnSave(), p.btnSaveToAccount()}) {
            EXPECT_EQ(click(button, QStringLiteral("数据检查")),
                      QStringLiteral("显示为红色的输入框为必填项，请填写后再保存。"));
            EXPECT_TRUE(p.isVisible());
        }
    });
    EXPECT_EQ(accountValue(), QStringLiteral("原来的税务局"));
    EXPECT_EQ(formValue(), QString());
    EXPECT_FALSE(frame().Modified());
    EXPECT_EQ(reloads, 0);
}

TEST_F(FormPropertiesTest, ReadOnlyUnlessTheFormMaySubmitAndEmptyWithoutProperties)
{
    open();
    frame().SetCanSubmit(false);
    withProperties([&](TFormPropertiesForm& p) { EXPECT_EQ(taxOfficeRow(p).Tag, -1); });

    // The first editor is destroyed before open() installs another form and makes a new window.
    window.reset();
    open(QStringLiteral("demo-form"));
    withProperties([&](TFormPropertiesForm& p) {
        // This template has no property that is also an account property, so the grid may hold
        // other kinds of rows but none to edit, and there is nothing to save.
        for (const auto& row : p.PropFrame()->Rows())
            EXPECT_NE(row->RowKind, TPropRow::EditorRow) << row->Name.toStdString();
        EXPECT_TRUE(p.GetTemplateValues().isEmpty());
    });
}

} // namespace
