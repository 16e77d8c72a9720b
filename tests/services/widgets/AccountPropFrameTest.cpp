// The account property grid on a seeded database: rows and editors from the
// definitions, required rows, saving to the account and into value lists.
#include "AccountPropFixture.h"
#include "QtPrinters.h"
#include "TAccountPropFrame.h"
#include "TZarnException.h"
#include "ZarnMessageBox.h"

#include <QCheckBox>
#include <QComboBox>
#include <QDateEdit>
#include <QLineEdit>
#include <QRadioButton>
#include <QTest>
#include <QTreeWidget>

namespace {

// Puts a property grid on top of the seeded database. The grid gets plain pointers to the two
// helpers, which the base fixture owns; as a member of the derived class, frame is destroyed
// before them.
class AccountPropFrameTest : public AccountPropFixture {
protected:
    void SetUp() override
    {
        AccountPropFixture::SetUp();
        frame = std::make_unique<TAccountPropFrame>();
        frame->SetHelpers(accounts.get(), misc.get());
        // The record of the last message box lives outside the fixture, so a box shown by an
        // earlier test could otherwise be taken for one of this test.
        ZarnMessageBox::ClearLastShown();
    }
    // Loads the TAX category from the account itself, as no value list is passed. The assertion
    // ends just this helper, not the calling test. Tests look their rows up again after each load
    // instead of keeping references from before it.
    void load(const QString& subFilter = QString())
    {
        ASSERT_TRUE(frame->LoadProperties(accountId, QStringLiteral("TAX"), true, false, nullptr, subFilter));
    }
    // Finds a row by its property name alone, without category and sub-category. It is for rows
    // that must exist: the result is dereferenced, and a function returning a value cannot use a
    // gtest ASSERT. A test expecting a row to be absent calls FindRow directly.
    const TPropRow& row(const QString& name)
    {
        const TPropRow* r = frame->FindRow(name);
        EXPECT_NE(r, nullptr) << name.toStdString();
        return *r;
    }
    // Stores NSRSBH through the helper because its row is disabled in the grid. It has to run
    // before load, which is when the grid picks up stored values. NSRMC and USER_TYPE are left for
    // the test to fill.
    void fillRequired()
    {
        accounts->SetAccountProp(accountId, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("NSRSBH"),
                                 QStringLiteral("91110000123456789X"));
    }
    std::unique_ptr<TAccountPropFrame> frame;
};

TEST_F(AccountPropFrameTest, OneCategoryStartsWithSubCategoryRowsAndKeepsCodesWithUnderscores)
{
    load();
    QTreeWidget* grid = frame->vgProps();
    // With a single category there is no category row, so the two sub-categories, EXTRA and then
    // INFO, are the top-level items.
    ASSERT_EQ(grid->topLevelItemCount(), 2);
    EXPECT_EQ(frame->Rows().front()->RowKind, TPropRow::SubCategoryRow);
    EXPECT_EQ(frame->Rows().front()->Name, QStringLiteral("TAX_EXTRA"));
    EXPECT_EQ(grid->topLevelItem(1)->text(0), QStringLiteral("基本信息"));

    // The full row name joins the three codes with underscores, and the last code holds one
    // itself. TAX_INFO_USER_TYPE must still be split as TAX, INFO and USER_TYPE.
    const TPropRow& userType = row(QStringLiteral("USER_TYPE"));
    EXPECT_EQ(userType.Name, QStringLiteral("TAX_INFO_USER_TYPE"));
    EXPECT_EQ(userType.SubCategoryCode, QStringLiteral("INFO"));
    EXPECT_EQ(userType.Caption, QStringLiteral("用户类型(*)"));
    // Finding a row here would mean that the property code had been cut at its own underscore.
    EXPECT_EQ(frame->FindRow(QStringLiteral("USER")), nullptr);
    EXPECT_EQ(row(QStringLiteral("NSRSBH")).Tag, -1);
    EXPECT_EQ(row(QStringLiteral("NSRSBH")).RowStyle, TPropRow::Disabled);
    // NSRMC is required and still empty: the name given to InsertAccount does not fill this
    // property. HY is just as empty but optional, so it keeps the normal style.
    EXPECT_EQ(row(QStringLiteral("NSRMC")).RowStyle, TPropRow::Invalidated);
    EXPECT_EQ(row(QStringLiteral("HY")).RowStyle, TPropRow::Content);
}

// The user type reads as words, never as the bare code it is stored as.
TEST_F(AccountPropFrameTest, TheUserTypeShowsItsNameNotItsCode)
{
    for (const auto& [code, shown] : {std::pair{"1", "普通用户"}, std::pair{"2", "个人所得税用户"}}) {
        SCOPED_TRACE(code);
        accounts->SetAccountProp(accountId, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("USER_TYPE"),
                                 QString::fromLatin1(code));
        load();
        const TPropRow& userType = row(QStringLiteral("USER_TYPE"));
        ASSERT_NE(userType.Editor, nullptr);
        EXPECT_EQ(userType.Editor->findChild<QLineEdit*>(), nullptr);
        // Collecting the labels of the checked buttons makes the comparison fail both when none is
        // checked and when more than one is.
        QStringList checked;
        for (const QRadioButton* button : userType.Editor->findChildren<QRadioButton*>())
            if (button->isChecked())
                checked << button->text();
        EXPECT_EQ(checked, QStringList{QString::fromUtf8(shown)});
        // The words are for display; the row's value stays the code. Code 2 shows 个人所得税用户 and
        // still yields "2", which is what a save stores.
        EXPECT_EQ(TAccountPropFrame::ValueText(frame->RowValue(userType)), QString::fromLatin1(code));
    }
}

TEST_F(AccountPropFrameTest, SecondCategoryAddsCategoryRows)
{
    exec(QStringLiteral("insert into CodeTable (Name, Code, Description) values ('CAT.FIN', 'FIN', '财务'),"
                        "('CAT.BASE', 'BASE', '账套')"));
    exec(QStringLiteral("insert into AccountPropDef (Category, SubCategory, Name, Label, Editable, Visible, "
                        "FormEditable, EditType, Required) values ('FIN', 'BASE', 'KJZD', '会计制度', 1, 1, 0, '0', 0)"));
    // No category is named, so the definitions of TAX and FIN are both loaded and each category
    // gets a top-level row above its sub-categories.
    ASSERT_TRUE(frame->LoadProperties(accountId, QString(), true, false, nullptr, QString()));
    ASSERT_EQ(frame->vgProps()->topLevelItemCount(), 2);
    EXPECT_EQ(frame->Rows().front()->RowKind, TPropRow::CategoryRow);
    EXPECT_EQ(frame->Rows().front()->Name, QStringLiteral("FIN"));
    // Two steps up from the editor row: KJZD lies under BASE, which lies under FIN. RowByName
    // takes the full name with all three codes, where FindRow takes the property code.
    EXPECT_EQ(frame->RowByName(QStringLiteral("FIN_BASE_KJZD"))->Item->parent()->parent()->text(0),
              QStringLiteral("财务"));
}

TEST_F(AccountPropFrameTest, EditorsFollowTheEditType)
{
    load();
    // The expected editors follow from the EditType values in the fixture: 2 gives a check box, 8
    // a date editor and 6 a line edit.
    EXPECT_TRUE(qobject_cast<QCheckBox*>(row(QStringLiteral("SFXW")).Editor));
    EXPECT_TRUE(qobject_cast<QDateEdit*>(row(QStringLiteral("KYRQ")).Editor));
    EXPECT_TRUE(qobject_cast<QLineEdit*>(row(QStringLiteral("ZCZB")).Editor));
    EXPECT_TRUE(qobject_cast<QLineEdit*>(row(QStringLiteral("NSRMC")).Editor));
    // HY has edit type 0 and names the code table HYLB. Its two entries become the choices, shown
    // by description, so index 1 is the entry with code 02.
    auto* combo = qobject_cast<QComboBox*>(row(QStringLiteral("HY")).Editor);
    ASSERT_TRUE(combo);
    EXPECT_EQ(combo->count(), 2);
    EXPECT_EQ(combo->itemText(1), QStringLiteral("服务业"));
    // The editor of edit type 3 is a container, so the buttons are looked up as its children, one
    // for each entry of the code table NSRLX.
    const auto radios = row(QStringLiteral("NSRLX")).Editor->findChildren<QRadioButton*>();
    ASSERT_EQ(radios.size(), 2);
    EXPECT_EQ(radios.at(0)->text(), QStringLiteral("一般纳税人"));
}

// A captured grid put back shows what it showed, editor by editor, with its
// switches, styles and choices, and no edit handler runs meanwhile.
TEST_F(AccountPropFrameTest, ACapturedGridIsPutBackAsItWas)
{
    load();
    // Turns the grid into one text line per editor with name, value, enabled switch, style and
    // choices, so that two states can be compared as a whole. Group rows have no editor and are
    // left out.
    const auto shown = [&] {
        QStringList out;
        for (const auto& r : frame->Rows()) {
            if (!r->Editor)
                continue;
            QString choices;
            if (auto* combo = qobject_cast<QComboBox*>(r->Editor))
                for (int i = 0; i < combo->count(); ++i)
                    choices += combo->itemText(i) + QLatin1Char('=') + combo->itemData(i).toString() + QLatin1Char(';');
            out << QStringLiteral("%1|%2|%3|%4|%5")
                       .arg(r->Name, TAccountPropFrame::ValueText(frame->RowValue(*r)))
                       .arg(r->Editor->isEnabled())
                       .arg(int(r->RowStyle))
                       .arg(choices);
        }
        return out;
    };
    const QStringList before = shown();
    // Taken before the edits below, which touch check box, date, line edits, radio buttons and
    // combo in turn. Setting NSRMC also changes its style from Invalidated to Content, so the
    // style has to come back too.
    const TPropGridState state = frame->CaptureState();

    frame->SetRowValue(row(QStringLiteral("SFXW")), true);
    frame->SetRowValue(row(QStringLiteral("KYRQ")), QStringLiteral("2026-03-01"));
    frame->SetRowValue(row(QStringLiteral("ZCZB")), QStringLiteral("12.5"));
    frame->SetRowValue(row(QStringLiteral("NSRMC")), QStringLiteral("甲"));
    frame->SetRowValue(row(QStringLiteral("NSRLX")), QStringLiteral("2"));
    auto* combo = qobject_cast<QComboBox*>(row(QStringLiteral("HY")).Editor);
    ASSERT_TRUE(combo);
    // Changes the list of choices and not just the selection: code 01 goes and code 9 arrives.
    // Putting back the selected value alone would not restore this.
    combo->removeItem(0);
    combo->addItem(QStringLiteral("其他"), QStringLiteral("9"));
    combo->setCurrentIndex(1);
    row(QStringLiteral("HY")).Editor->setEnabled(false);
    // Guards the comparison after the restore, which would prove nothing if the edits had left the
    // grid unchanged.
    ASSERT_NE(shown(), before);

    // The handler is installed after the edits, so the count covers calls made during RestoreState
    // alone.
    int edits = 0;
    frame->OnRowChange = [&](const TPropRow*) {
        ++edits;
        return true;
    };
    ASSERT_TRUE(frame->RestoreState(state));
    EXPECT_EQ(shown(), before);
    EXPECT_EQ(edits, 0);

    // A grid built from other definitions is not touched.
    TPropGridState other = state;
    // A state one row shorter than the grid no longer matches it. NSRMC is set to a fresh value
    // first, so that even a partly applied restore would show.
    other.Rows.pop_back();
    frame->SetRowValue(row(QStringLiteral("NSRMC")), QStringLiteral("乙"));
    EXPECT_FALSE(frame->RestoreState(other));
    EXPECT_EQ(frame->RowValue(row(QStringLiteral("NSRMC"))).toString(), QStringLiteral("乙"));
}

TEST_F(AccountPropFrameTest, EmptyRequiredRowRefusesSavingAndWritesNothing)
{
    fillRequired();
    load();
    // Gives the save something to write. HY is in EXTRA, which the grid lists before INFO, so a
    // save that wrote row by row while checking could store it before reaching the empty NSRMC.
    frame->SetRowValue(row(QStringLiteral("HY")), QStringLiteral("02"));
    const int before = count(QStringLiteral("select count(*) from AccountProp"));
    // The answer has to be waiting before the save starts, because SaveProperties shows the
    // message box itself.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    EXPECT_THROW(frame->SaveProperties(accountId, nullptr), TSilentAbort);
    const auto shown = ZarnMessageBox::LastShown();
    ASSERT_TRUE(shown);
    EXPECT_EQ(shown->text, QStringLiteral("显示为红色的输入框为必填项，请填写后再保存。"));
    EXPECT_EQ(shown->caption, QStringLiteral("数据检查"));
    EXPECT_EQ(shown->icon, ZarnMessageBox::Icon::Warning);
    EXPECT_EQ(count(QStringLiteral("select count(*) from AccountProp")), before);
    // The refused save also leads the user to the row to fill by making it the current one.
    EXPECT_EQ(frame->vgProps()->currentItem(), row(QStringLiteral("NSRMC")).Item);
    EXPECT_EQ(row(QStringLiteral("NSRMC")).RowStyle, TPropRow::Invalidated);

    // Filling it turns the row back to white.
    frame->SetRowValue(row(QStringLiteral("NSRMC")), QStringLiteral("示例公司"));
    EXPECT_EQ(row(QStringLiteral("NSRMC")).RowStyle, TPropRow::Content);
}

TEST_F(AccountPropFrameTest, SavingStoresEachRowUnderItsThreeCodes)
{
    fillRequired();
    load();
    frame->SetRowValue(row(QStringLiteral("NSRMC")), QStringLiteral("示例公司"));
    // Rows with choices are set by code, not by the words shown: "2" here selects the button
    // labelled 个人所得税用户.
    frame->SetRowValue(row(QStringLiteral("USER_TYPE")), QStringLiteral("2"));
    frame->SetRowValue(row(QStringLiteral("SFXW")), true);
    frame->SetRowValue(row(QStringLiteral("NSRLX")), QStringLiteral("2"));
    frame->SetRowValue(row(QStringLiteral("HY")), QStringLiteral("01"));
    frame->SetRowValue(row(QStringLiteral("KYRQ")), QStringLiteral("2020-03-15"));
    frame->SetRowValue(row(QStringLiteral("ZCZB")), QStringLiteral("1000000.5"));
    EXPECT_TRUE(frame->SaveProperties(accountId, nullptr));

    EXPECT_EQ(prop(QStringLiteral("INFO"), QStringLiteral("USER_TYPE")), QStringLiteral("2"));
    // No property may be stored under the part of USER_TYPE before its underscore.
    EXPECT_EQ(count(QStringLiteral("select count(*) from AccountProp where Name='USER'")), 0);
    EXPECT_EQ(prop(QStringLiteral("INFO"), QStringLiteral("NSRMC")), QStringLiteral("示例公司"));
    EXPECT_EQ(prop(QStringLiteral("EXTRA"), QStringLiteral("SFXW")), QStringLiteral("1"));
    EXPECT_EQ(prop(QStringLiteral("EXTRA"), QStringLiteral("NSRLX")), QStringLiteral("2"));
    EXPECT_EQ(prop(QStringLiteral("EXTRA"), QStringLiteral("HY")), QStringLiteral("01"));
    EXPECT_EQ(prop(QStringLiteral("EXTRA"), QStringLiteral("KYRQ")), QStringLiteral("2020-03-15"));
    EXPECT_EQ(prop(QStringLiteral("EXTRA"), QStringLiteral("ZCZB")), QStringLiteral("1000000.5"));

    // Reloaded, every editor shows what was saved.
    load();
    EXPECT_EQ(frame->RowValue(row(QStringLiteral("USER_TYPE"))).toString(), QStringLiteral("2"));
    EXPECT_EQ(frame->RowValue(row(QStringLiteral("SFXW"))).toBool(), true);
    EXPECT_EQ(frame->RowValue(row(QStringLiteral("NSRLX"))).toString(), QStringLiteral("2"));
    EXPECT_EQ(frame->RowValue(row(QStringLiteral("KYRQ"))).toString(), QStringLiteral("2020-03-15"));

    // A check box cleared stores "0".
    frame->SetRowValue(row(QStringLiteral("SFXW")), false);
    // This second save replaces the "1" stored above. A cleared box is written as "0" and so stays
    // distinct from a property that has no value.
    frame->SaveProperties(accountId, nullptr);
    EXPECT_EQ(prop(QStringLiteral("EXTRA"), QStringLiteral("SFXW")), QStringLiteral("0"));
}

// One trip of a figure from the database through the editor and back. For PercentTyped, 0.15 is
// stored and shown as 15; typing 7.5 saves 7.5 / 100 = 0.075. A format without the percent sign
// leaves the figure as it is in both directions.
struct ScaleCase {
    const char* name;
    const char* prop;    // SL: format "0.00%", BL: format ",0.00"
    const char* stored;  // nullptr: no value
    double shown;
    const char* typed;   // nullptr: keep what is shown; "": clear
    const char* saved;
};

// gtest finds this by argument-dependent lookup, so it must stay in the namespace of ScaleCase.
// Without it a failure would print the parameter as raw bytes.
void PrintTo(const ScaleCase& c, std::ostream* os)
{
    *os << c.name;
}

class PercentScaleTest : public AccountPropFrameTest, public ::testing::WithParamInterface<ScaleCase> {};

TEST_P(PercentScaleTest, ScalesOnlyPercentagesBothWays)
{
    const ScaleCase& c = GetParam();
    fillRequired();
    const QString name = QString::fromLatin1(c.prop);
    // The required rows are filled through the helper before loading, so the figure under test is
    // what decides the outcome.
    accounts->SetAccountProp(accountId, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("NSRMC"),
                             QStringLiteral("示例公司"));
    accounts->SetAccountProp(accountId, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("USER_TYPE"),
                             QStringLiteral("1"));
    if (c.stored)
        accounts->SetAccountProp(accountId, QStringLiteral("TAX"), QStringLiteral("EXTRA"), name,
                                 QString::fromLatin1(c.stored));
    load();
    // EXPECT_DOUBLE_EQ tolerates the small rounding error that scaling by 100 can bring.
    EXPECT_DOUBLE_EQ(frame->RowValue(row(name)).toDouble(), c.shown);
    if (c.typed)
        qobject_cast<QLineEdit*>(row(name).Editor)->setText(QString::fromLatin1(c.typed));
    frame->SaveProperties(accountId, nullptr);
    // Compared as text, so a figure that went through the scaling must come back as "0.15" with no
    // trailing rounding digits.
    EXPECT_EQ(prop(QStringLiteral("EXTRA"), name), QString::fromLatin1(c.saved));
}

// A row left blank is not skipped: with nothing stored, SL shows 0 and a save writes "0", the same
// result as clearing a stored 0.15.
const ScaleCase kScaleCases[] = {
    {"PercentShownTimes100", "SL", "0.15", 15, nullptr, "0.15"},
    {"PercentTyped", "SL", "0.15", 15, "7.5", "0.075"},
    {"PercentClearedSavesZero", "SL", "0.15", 15, "", "0"},
    {"PercentBlankShowsZero", "SL", nullptr, 0, nullptr, "0"},
    {"PlainNumberUnscaled", "BL", "2.5", 2.5, nullptr, "2.5"},
    {"PlainNumberTyped", "BL", "2.5", 2.5, "1234.56", "1234.56"},
};
// The case name becomes part of the test name, so it has to be unique in the table and made of
// letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(EditType7, PercentScaleTest, ::testing::ValuesIn(kScaleCases),
                         [](const auto& info) { return std::string(info.param.name); });

// Figures are kept as a form's amount cells keep them: a plain figure of at
// most 15 digits, a percentage from 0 to 100. Anything else is refused with
// its reason on the row, and nothing of the save is written.
TEST_F(AccountPropFrameTest, FiguresAreCheckedAsTheFormsAmountCells)
{
    // The limit counts digits on both sides of the point: 1234567890123.45 has 13 + 2 = 15 and is
    // taken, while .456 makes 16 and is refused. A sign, leading zeros and trailing zeros are
    // accepted. Both ends of the percentage range, 0 and 100, are allowed.
    struct Case {
        const char* prop;   // ZCZB: amount, SL: percentage, BL: formatted figure
        const char* typed;
        const char* refusal;  // a part of the refusal; nullptr: taken
    } cases[] = {
        {"ZCZB", "123456789012345", nullptr},
        {"ZCZB", "1234567890123.45", nullptr},
        {"ZCZB", "-0001234.500", nullptr},
        {"ZCZB", "12345678901234567890", "最多可以输入15位数字"},
        {"ZCZB", "1234567890123.456", "最多可以输入15位数字"},
        {"ZCZB", "1e+20", "不是有效的数值"},
        {"ZCZB", "abc", "不是有效的数值"},
        {"BL", "1234567890123456", "最多可以输入15位数字"},
        {"SL", "25", nullptr},
        {"SL", "100", nullptr},
        {"SL", "0", nullptr},
        {"SL", "150", "必须在0%与100%之间"},
        {"SL", "-1", "必须在0%与100%之间"},
    };
    fillRequired();
    accounts->SetAccountProp(accountId, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("NSRMC"),
                             QStringLiteral("示例公司"));
    accounts->SetAccountProp(accountId, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("USER_TYPE"),
                             QStringLiteral("1"));
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.prop) + " " + c.typed);
        // Each case starts from a stored 7, whatever the case before it saved, so a refused save
        // can be recognised by the 7 still being there.
        accounts->SetAccountProp(accountId, QStringLiteral("TAX"), QStringLiteral("EXTRA"), QString::fromLatin1(c.prop),
                                 QStringLiteral("7"));
        load();
        const TPropRow& edited = row(QString::fromLatin1(c.prop));
        qobject_cast<QLineEdit*>(edited.Editor)->setText(QString::fromLatin1(c.typed));
        // Cleared for each case, so that an accepted figure can be shown to have raised no message
        // at all.
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        if (!c.refusal) {
            EXPECT_TRUE(frame->SaveProperties(accountId, nullptr));
            EXPECT_FALSE(ZarnMessageBox::LastShown());
            continue;
        }
        EXPECT_THROW(frame->SaveProperties(accountId, nullptr), TSilentAbort);
        ASSERT_TRUE(ZarnMessageBox::LastShown());
        EXPECT_TRUE(ZarnMessageBox::LastShown()->text.contains(QString::fromUtf8(c.refusal)))
            << ZarnMessageBox::LastShown()->text.toStdString();
        EXPECT_EQ(frame->vgProps()->currentItem(), edited.Item);
        EXPECT_EQ(prop(QStringLiteral("EXTRA"), QString::fromLatin1(c.prop)), QStringLiteral("7"));
    }
    // Typed keys are never dropped: an exponent stays as typed, to be named
    // (a dropped "e" once made 1e20 into 120 without a word).
    accounts->SetAccountProp(accountId, QStringLiteral("TAX"), QStringLiteral("EXTRA"), QStringLiteral("SL"),
                             QStringLiteral("0.25"));
    // The refused percentages above leave SL stored as 7, which would load as 700 and be refused
    // itself. The 0.25 just stored loads as 25, so ZCZB is what stops the save below.
    load();
    auto* amount = qobject_cast<QLineEdit*>(row(QStringLiteral("ZCZB")).Editor);
    amount->clear();
    // Real key events are needed here: setText, used in the cases above, bypasses the handling of
    // typed keys in which a character could be dropped.
    QTest::keyClicks(amount, QStringLiteral("1e20"));
    EXPECT_EQ(amount->text(), QStringLiteral("1e20"));
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    EXPECT_THROW(frame->SaveProperties(accountId, nullptr), TSilentAbort);
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_TRUE(ZarnMessageBox::LastShown()->text.contains(QStringLiteral("“1e20”不是有效的数值")))
        << ZarnMessageBox::LastShown()->text.toStdString();
}

TEST_F(AccountPropFrameTest, ListWithoutAccountFillsTheListAndWritesNothing)
{
    // List keys join the three codes with dots, whereas row names join them with underscores.
    TPropValueList values{{QStringLiteral("TAX.INFO.NSRMC"), QStringLiteral("列表公司")},
                          {QStringLiteral("TAX.INFO.USER_TYPE"), QStringLiteral("1")},
                          {QStringLiteral("TAX.EXTRA.SL"), QStringLiteral("0.2")},
                          {QStringLiteral("TAX.EXTRA.ZCZB"), QStringLiteral("500")}};
    // The id "-1" stands for no account, so the values come from the list. The fourth argument is
    // true here and false in load; with it set, ZCZB, whose FormEditable is 0, is locked.
    ASSERT_TRUE(frame->LoadProperties(QStringLiteral("-1"), QStringLiteral("TAX"), true, true, &values, QString()));
    // HY is defined and visible but missing from the list, so it gets no row.
    EXPECT_EQ(frame->FindRow(QStringLiteral("HY")), nullptr);
    EXPECT_EQ(frame->RowValue(row(QStringLiteral("NSRMC"))).toString(), QStringLiteral("列表公司"));
    EXPECT_DOUBLE_EQ(frame->RowValue(row(QStringLiteral("SL"))).toDouble(), 20);
    // Editable, but not in a form.
    EXPECT_EQ(row(QStringLiteral("ZCZB")).Tag, -1);
    EXPECT_FALSE(row(QStringLiteral("ZCZB")).Editor->isEnabled());

    const int before = count(QStringLiteral("select count(*) from AccountProp"));
    // A separate, empty list, so whatever it holds afterwards was put there by the save.
    TPropValueList saved;
    EXPECT_TRUE(frame->SaveProperties(QStringLiteral("-1"), &saved));
    EXPECT_EQ(count(QStringLiteral("select count(*) from AccountProp")), before);
    EXPECT_EQ(saved.value(QStringLiteral("TAX.INFO.USER_TYPE")), QStringLiteral("1"));
    // The percentage is scaled for lists as well: 0.2 is shown as 20 and goes back as "0.2".
    EXPECT_EQ(saved.value(QStringLiteral("TAX.EXTRA.SL")), QStringLiteral("0.2"));
    EXPECT_EQ(saved.value(QStringLiteral("TAX.INFO.NSRMC")), QStringLiteral("列表公司"));
}

TEST_F(AccountPropFrameTest, ListHoldingNoDefinitionGivesOnlyGroupRows)
{
    // An account is given too, yet the list decides which properties get rows, and its one key
    // matches no definition.
    const TPropValueList values{{QStringLiteral("OTHER.X.Y"), QStringLiteral("1")}};
    ASSERT_TRUE(frame->LoadProperties(accountId, QStringLiteral("TAX"), true, false, &values, QString()));
    for (const auto& r : frame->Rows())
        EXPECT_NE(r->RowKind, TPropRow::EditorRow) << r->Name.toStdString();
    // Without this check the loop above would also pass on a grid with no rows at all.
    EXPECT_FALSE(frame->Rows().empty());
}

TEST_F(AccountPropFrameTest, FailedRowLeavesNoRowOfTheSaveWritten)
{
    fillRequired();
    load();
    frame->SetRowValue(row(QStringLiteral("HY")), QStringLiteral("02"));
    frame->SetRowValue(row(QStringLiteral("NSRMC")), QStringLiteral("示例公司"));
    frame->SetRowValue(row(QStringLiteral("USER_TYPE")), QStringLiteral("1"));
    // Makes the database itself refuse one row in the middle of a save that passes the grid's
    // checks. The trigger fires on insert, so it relies on USER_TYPE not being stored for this
    // account yet.
    exec(QStringLiteral("create trigger RefuseUserType before insert on AccountProp when new.Name='USER_TYPE' "
                        "begin select raise(abort, 'refused'); end"));
    EXPECT_ANY_THROW(frame->SaveProperties(accountId, nullptr));
    // HY and NSRMC were valid and not blocked by the trigger, so finding neither stored shows that
    // the save is undone as a whole.
    EXPECT_EQ(prop(QStringLiteral("EXTRA"), QStringLiteral("HY")), QString());
    EXPECT_EQ(prop(QStringLiteral("INFO"), QStringLiteral("NSRMC")), QString());
}

TEST_F(AccountPropFrameTest, FocusLeavingARowReportsIt)
{
    load();
    std::vector<QString> left;
    // Set after load, so that nothing the loading does can be counted. The handler receives the
    // row being left, not the one being entered.
    frame->OnRowChange = [&](const TPropRow* r) {
        left.push_back(r->Name);
        return true;
    };
    // Entering NSRMC reports nothing, as no editor row had been current before. Moving on to HY
    // leaves NSRMC and gives the single report.
    frame->vgProps()->setCurrentItem(row(QStringLiteral("NSRMC")).Item);
    frame->vgProps()->setCurrentItem(row(QStringLiteral("HY")).Item);
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left.front(), QStringLiteral("TAX_INFO_NSRMC"));
}

} // namespace
