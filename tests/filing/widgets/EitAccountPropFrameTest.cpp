// The income-tax account property page on a root seeded as the income-tax
// build: the rules between rows, the accounting systems of each enterprise
// type, the taxpayer-number rule, and the registration that puts the page
// under the base frame's name.
#include "EitClasses.h"
#include "EitFixture.h"
#include "FilingClasses.h"
#include "QtPrinters.h"
#include "ServicesClasses.h"
#include "TEitAccountPropFrame.h"
#include "TWizardNewForm.h"
#include "TZarnException.h"
#include "ZarnClassRegistry.h"

#include <QComboBox>
#include <QLineEdit>
#include <QTreeWidget>

namespace {

// Rows on the page are addressed by a prefixed name, while stored properties use the bare one.
// That is why the rule cases keep bare codes such as "ZSFS", hand them straight to setProp and
// wrap them in this call before looking up a row.
QString row(const char* name)
{
    return TEitAccountPropFrame::EitRowName(QString::fromLatin1(name));
}

// Gives each test a fresh page over the seeded demo account. SetUp only wires the helpers. A test
// calls load() itself, so that it can first store the property values the page should start from.
class EitAccountPropFrameTest : public EitFixture {
protected:
    void SetUp() override
    {
        // The base set-up has to run first, because it creates the account and code-table helpers
        // whose raw pointers the frame is given below.
        EitFixture::SetUp();
        frame = std::make_unique<TEitAccountPropFrame>();
        frame->SetHelpers(accounts.get(), misc.get());
    }
    // Loads the page with both the general rows and the income-tax rows. A failed assertion here
    // leaves only this helper, and the calling test still runs on.
    void load()
    {
        ASSERT_TRUE(frame->LoadProperties(kDemo, QStringLiteral("TAX"), true, false, nullptr,
                                          QStringLiteral("INFO,QYSDSND")));
    }
    TPropRow* at(const QString& name)
    {
        // Uses EXPECT because gtest's ASSERT macros need a function returning void. Callers
        // dereference the result, so the name must be that of a row on the loaded page.
        TPropRow* r = frame->EditorRow(name);
        EXPECT_NE(r, nullptr) << name.toStdString();
        return r;
    }
    QComboBox* combo(const QString& name) { return qobject_cast<QComboBox*>(at(name)->Editor); }
    // Picks a choice the way a user does: on the focused row.
    void choose(const QString& name, const QString& code)
    {
        // The row is made current before its value changes, so the rules run as they do for a
        // focused editor. Qt signals an index change only when the index differs, so choosing the
        // code already shown triggers nothing.
        frame->vgProps()->setCurrentItem(at(name)->Item);
        QComboBox* box = combo(name);
        ASSERT_GE(box->findData(code), 0) << name.toStdString() << " " << code.toStdString();
        box->setCurrentIndex(box->findData(code));
    }
    QString text(const QString& name) { return frame->RowText(at(name)); }
    bool enabled(const QString& name) { return at(name)->Editor->isEnabled(); }
    QStringList codes(const QString& name)
    {
        // Collects the codes held as item data, in list order, so comparisons check the order as
        // well as the content. The visible captions are separate.
        QStringList out;
        for (int i = 0; i < combo(name)->count(); ++i)
            out << combo(name)->itemData(i).toString();
        return out;
    }

    // Declared in the derived class, so it is destroyed before the helpers it points to, which
    // belong to the base fixture.
    std::unique_ptr<TEitAccountPropFrame> frame;
};

TEST_F(EitAccountPropFrameTest, TheSeedListsSixAccountingSystemsInCodeOrder)
{
    load();
    EXPECT_EQ(frame->AccountingSystemTexts(),
              (QStringList{QStringLiteral("企业会计制度"), QStringLiteral("企业会计准则"), QStringLiteral("小企业会计制度"),
                           QStringLiteral("小企业会计准则"), QStringLiteral("金融企业会计制度"),
                           QStringLiteral("金融企业会计准则")}));
    // The demo account: audit collection, general enterprise, standards.
    EXPECT_EQ(text(row("ZSFS")), QStringLiteral("1"));
    // Only three of the six systems are offered here, because the list is already narrowed to the
    // demo account's enterprise type.
    EXPECT_EQ(codes(row("SYKJZD")), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    EXPECT_EQ(text(row("SYKJZD")), QStringLiteral("2"));
    EXPECT_FALSE(enabled(row("HDFS")));
    EXPECT_FALSE(enabled(row("HDSE")));
    EXPECT_TRUE(enabled(row("YJFS")));
}

// One rule between rows: `changed` is stored as `from`, the page is loaded, and the row is then
// switched to `to`. Rows in neither list are not checked, so an empty list claims nothing.
struct RuleCase {
    const char* name;
    const char* changed;
    const char* from;
    const char* to;
    std::vector<const char*> enabledRows;
    std::vector<const char*> disabledRows;
};

// Adds only the parameter interface, because the fixture already derives from testing::Test and
// TestWithParam would bring in that base a second time.
class EitRuleTest : public EitAccountPropFrameTest, public ::testing::WithParamInterface<RuleCase> {};

TEST_P(EitRuleTest, ChangingARowSwitchesItsDependants)
{
    const RuleCase& c = GetParam();
    // Stored before load() so that the page opens in the starting state. For CrossRegionBranch,
    // QYSDSBS opens as 0, is switched to 2, and all four listed rows must then be editable. With
    // ProvincialHead the switch to 3 frees only HJBZ and NDJDYJBL.
    setProp(QString::fromLatin1(c.changed), QString::fromLatin1(c.from));
    load();
    choose(row(c.changed), QString::fromLatin1(c.to));
    for (const char* name : c.enabledRows)
        EXPECT_TRUE(enabled(row(name))) << name;
    for (const char* name : c.disabledRows)
        EXPECT_FALSE(enabled(row(name))) << name;
}

INSTANTIATE_TEST_SUITE_P(
    Rules, EitRuleTest,
    ::testing::Values(RuleCase{"AssessedCollection", "ZSFS", "1", "2", {"HDFS", "HDSE", "YSSDL"}, {"YJFS"}},
                      RuleCase{"AuditCollection", "ZSFS", "2", "1", {"YJFS"}, {"HDFS", "HDSE", "YSSDL"}},
                      RuleCase{"PublicBody", "QYLX", "0", "3", {"BYKCJSFF"}, {}},
                      RuleCase{"Enterprise", "QYLX", "3", "0", {}, {"BYKCJSFF"}},
                      RuleCase{"CrossRegionBranch", "QYSDSBS", "0", "2", {"HJBZ", "NDJDYJBL", "KDQSSZYQY", "SBLB"}, {}},
                      RuleCase{"ProvincialHead", "QYSDSBS", "0", "3", {"HJBZ", "NDJDYJBL"}, {"KDQSSZYQY", "SBLB"}},
                      RuleCase{"NotConsolidated", "QYSDSBS", "1", "0", {}, {"HJBZ", "NDJDYJBL", "KDQSSZYQY", "SBLB"}}),
    [](const ::testing::TestParamInfo<RuleCase>& info) { return std::string(info.param.name); });

TEST_F(EitAccountPropFrameTest, AssessedCollectionClearsThePrepaymentMethod)
{
    load();
    ASSERT_EQ(text(row("YJFS")), QStringLiteral("1"));
    // Moved off code 1 first. Otherwise the later check for 1 would pass even if switching to
    // assessed collection reset nothing.
    combo(row("YJFS"))->setCurrentIndex(combo(row("YJFS"))->findData(QStringLiteral("2")));
    choose(row("ZSFS"), QStringLiteral("2"));
    EXPECT_FALSE(enabled(row("YJFS")));
    // Reset to the first choice: an image combo's value when disabled.
    EXPECT_EQ(text(row("YJFS")), QStringLiteral("1"));
    EXPECT_EQ(at(row("YJFS"))->RowStyle, TPropRow::Disabled);
    // HDFS becomes editable only under assessed collection, so this step has to follow the ZSFS
    // change. Code 3 then closes the amount row, which falls back to 0, and leaves the rate row
    // open.
    choose(row("HDFS"), QStringLiteral("3"));
    EXPECT_FALSE(enabled(row("HDSE")));
    EXPECT_EQ(text(row("HDSE")), QStringLiteral("0"));
    EXPECT_TRUE(enabled(row("YSSDL")));
}

// A choice picked with the mouse from a row's list leaves the grid's focus
// where it was: 核定税额 and 应税所得率 turn grey or editable at once all
// the same, both ways.
TEST_F(EitAccountPropFrameTest, AChoicePickedWithTheMouseRulesAtOnce)
{
    load();
    choose(row("ZSFS"), QStringLiteral("2"));
    const struct {
        const char* method;
        bool amount;
    } picks[] = {{"3", false}, {"1", true}, {"4", false}, {"2", true}};
    // The picks alternate, so the two rows must swap state in both directions: 3 and 4 open the
    // rate row YSSDL, while 1 and 2 open the amount row HDSE.
    for (const auto& pick : picks) {
        SCOPED_TRACE(pick.method);
        // The focus stays on another row, as a click into the list leaves it.
        frame->vgProps()->setCurrentItem(at(row("ZSFS"))->Item);
        QComboBox* box = combo(row("HDFS"));
        const int index = box->findData(QString::fromLatin1(pick.method));
        // Checked before use, because an index of -1 would clear the combo box instead of picking
        // a method.
        ASSERT_GE(index, 0);
        box->setCurrentIndex(index);
        EXPECT_EQ(enabled(row("HDSE")), pick.amount);
        EXPECT_EQ(enabled(row("YSSDL")), !pick.amount);
    }
}

TEST_F(EitAccountPropFrameTest, TheEnterpriseTypeLimitsTheAccountingSystems)
{
    load();
    choose(row("QYLX"), QStringLiteral("1"));
    EXPECT_EQ(codes(row("SYKJZD")), (QStringList{QStringLiteral("3"), QStringLiteral("4")}));
    // The earlier value 2 is not offered for type 1, so the row falls to the first code in the new
    // list.
    EXPECT_EQ(text(row("SYKJZD")), QStringLiteral("3"));
    // Index 1 holds code 4, so its caption must be the fourth system. This catches codes and
    // captions that drift apart when the list is filtered.
    EXPECT_EQ(combo(row("SYKJZD"))->itemText(1), QStringLiteral("小企业会计准则"));
    choose(row("QYLX"), QStringLiteral("0"));
    EXPECT_EQ(codes(row("SYKJZD")), (QStringList{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3")}));
    // Code 3 is in both lists, so it survives the switch back. A plain reset to the first entry
    // would show 1.
    EXPECT_EQ(text(row("SYKJZD")), QStringLiteral("3"));
    choose(row("QYLX"), QStringLiteral("2"));
    EXPECT_EQ(text(row("SYKJZD")), QStringLiteral("5"));
    choose(row("QYLX"), QStringLiteral("3"));
    EXPECT_TRUE(codes(row("SYKJZD")).isEmpty());
}

TEST_F(EitAccountPropFrameTest, ConsolidatedEnterprisesLoseTheUnconsolidatedFilingCategory)
{
    load();
    ASSERT_EQ(codes(row("SBLB")).first(), QStringLiteral("0"));
    choose(row("QYSDSBS"), QStringLiteral("1"));
    EXPECT_FALSE(codes(row("SBLB")).contains(QStringLiteral("0")));
    // Unlike the accounting system row, this one is left blank when its code disappears and does
    // not move on to another code.
    EXPECT_TRUE(text(row("SBLB")).isEmpty());
}

struct NumberCase {
    const char* number;
    bool valid;
};

class EitNumberTest : public EitAccountPropFrameTest, public ::testing::WithParamInterface<NumberCase> {};

TEST_P(EitNumberTest, TheTaxpayerNumberHas15To18Characters)
{
    load();
    // setText emits neither textEdited nor editingFinished, so saving has to pick up text that was
    // never confirmed with Return.
    qobject_cast<QLineEdit*>(at(TEitAccountPropFrame::InfoRowName(QStringLiteral("NSRSBH")))->Editor)
        ->setText(QString::fromLatin1(GetParam().number));
    ZarnMessageBox::ClearLastShown();
    if (GetParam().valid) {
        EXPECT_NO_THROW(frame->SaveProperties(kDemo, nullptr));
        EXPECT_EQ(prop(kDemo, QStringLiteral("INFO"), QStringLiteral("NSRSBH")), QString::fromLatin1(GetParam().number));
    } else {
        // The answer is supplied in advance because nobody is there to press the button. The
        // exception then ends the save after the message has been shown.
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        EXPECT_THROW(frame->SaveProperties(kDemo, nullptr), TSilentAbort);
        ASSERT_TRUE(ZarnMessageBox::LastShown());
        EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("纳税人识别号错误，长度必须大于等于15且小于等于18。"));
        EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("数据检查"));
    }
}

// The cases sit on both edges of the range: 14 characters fail, 15 and 18 pass, 19 fail.
INSTANTIATE_TEST_SUITE_P(Lengths, EitNumberTest,
                         ::testing::Values(NumberCase{"11010100000001", false}, NumberCase{"110101000000001", true},
                                           NumberCase{"91110108MA01K7XG3T", true},
                                           NumberCase{"91110108MA01K7XG3TX", false}));

// INFO is left out of the load, so there is no number row. Treating the missing row as an empty
// number would give length 0 and wrongly refuse the save.
TEST_F(EitAccountPropFrameTest, WithoutTheNumberRowOnlyTheRequiredRowsAreChecked)
{
    ASSERT_TRUE(frame->LoadProperties(kDemo, QStringLiteral("TAX"), true, false, nullptr, QStringLiteral("QYSDSND")));
    EXPECT_NO_THROW(frame->SaveProperties(kDemo, nullptr));
}

TEST_F(EitAccountPropFrameTest, TheIncomeTaxBuildsWizardGetsThisPageByTheBaseName)
{
    RegisterServicesClasses();
    RegisterFilingClasses();
    QWidget* base = CreateFrameByClassName(QStringLiteral("TAccountPropFrame"), nullptr, QString());
    EXPECT_EQ(qobject_cast<TEitAccountPropFrame*>(base), nullptr);
    delete base;
    // Registering last is what matters: the same class name now yields the derived page, with no
    // change to the code that asks for it.
    RegisterEitClasses();
    std::unique_ptr<QWidget> made(CreateFrameByClassName(QStringLiteral("TAccountPropFrame"), nullptr, QString()));
    EXPECT_NE(qobject_cast<TEitAccountPropFrame*>(made.get()), nullptr);

    TWizardNewForm wizard;
    wizard.SetContext({globals.get(), config.get(), accounts.get(), misc.get(), forms.get()});
    wizard.SetSection(QStringLiteral("TAX"));
    EXPECT_NE(qobject_cast<TEitAccountPropFrame*>(wizard.PropFrame()), nullptr);
    // Back to the base build for the tests that follow.
    ZarnClassRegistry::Instance().Unregister(QStringLiteral("TAccountPropFrame"));
    // The registry is one instance for the whole process, so the derived page must be gone from
    // this name before the base classes are registered again.
    EXPECT_FALSE(ZarnClassRegistry::Instance().IsRegistered(QStringLiteral("TAccountPropFrame")));
    RegisterServicesClasses();
}

TEST_F(EitAccountPropFrameTest, TheVariantSeedReplacesTheDemoTypesAndTheirModules)
{
    EXPECT_EQ(count(QStringLiteral("select count(*) from FormType")), 14);
    QStringList annual;
    tabledb::Query q(dm->Database(), QStringLiteral("select Name from FormType where ID between 1 and 4 order by ID"));
    while (q.next())
        annual << q.value(0).toString();
    EXPECT_EQ(annual, (QStringList{QStringLiteral("TAX_QYSDSND_JMA"), QStringLiteral("TAX_QYSDSND_JMB"),
                                   QStringLiteral("TAX_QYSDSND_FJMA"), QStringLiteral("TAX_QYSDSND_FJMB")}));
    // The pattern is anchored at the start, so the TAX_QYSDSND names above do not match it. Only
    // leftover base types would.
    EXPECT_EQ(count(QStringLiteral("select count(*) from FormType where Name like 'QYSDS%'")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Module where ModuleName in ('M_EIT_ANNUAL','M_EIT_QUARTER')")), 0);
    EXPECT_EQ(count(QStringLiteral("select count(*) from Module where FrameClassName='TTaxListFrame'")), 1);
    EXPECT_EQ(count(QStringLiteral("select count(*) from FormReference")), 0);
    // These six rows match the six system names that the first test reads through the page.
    EXPECT_EQ(count(QStringLiteral("select count(*) from CodeTable where Name='QYSDS.SYKJZD'")), 6);
    // The base's rows stay: the demo user and the configuration.
    EXPECT_EQ(count(QStringLiteral("select count(*) from \"User\" where UserName='demo'")), 1);
    // A name containing a path step and a name without a seed both give an empty script.
    EXPECT_EQ(ZarnDBVariantSeedScript(QStringLiteral("../eit")), QString());
    EXPECT_EQ(ZarnDBVariantSeedScript(QStringLiteral("none")), QString());
}

} // namespace
