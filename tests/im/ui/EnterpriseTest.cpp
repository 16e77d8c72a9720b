// The enterprise directory's entries, trade lists and windows without a
// server: replies are handed to the callbacks directly.
#include "ModelTestSupport.h"
#include "UiTestSupport.h"

#include "EnterpriseChoices.h"
#include "MivoLater.h"
#include "TEnterpriseInfo.h"
#include "TJUDResultView.h"
#include "TfrmEntInfo.h"
#include "TfrmFindEnt.h"
#include "TradeClassFile.h"

#include <QApplication>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Three trades in file order: the first has two subtrades, the second one, the last none. The
// second sits in an element named any with a child named x, yet the Generated case expects it
// between the other two, so the tag dl cannot be what marks a trade. The window tests count on
// these numbers: three trades plus the prompt make a trade box of four rows, so adding a trade
// here changes their expectations too.
const QString kTrades = QStringLiteral(
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
    "<hyfl><dl name=\"农业\"><xl name=\"种植业\"/><xl name=\"畜牧业\"/></dl>"
    "<any name=\"制造业\"><x name=\"食品\"/></any><dl name=\"服务业\"/></hyfl>");

// The last three fields describe the first entry only; with a count of 0 they are not compared and
// stay empty.
struct ReplyCase
{
    const char* name;
    const char* reply;
    int count;
    const char* jid;
    const char* company;
    const char* trade;
};

// The replies come in two shapes: plain item elements, and a data form whose items hold field
// elements. In the Legacy case the jid attribute must win over a jid child element. In a form the
// address may come from a field named jid or jid-single, and a field with another name, such as
// other, must not disturb the entry. A child or field that is absent leaves its text empty, but
// the item still counts. A reply with no items and an error reply both give an empty list.
const ReplyCase kReplies[] = {
    {"Legacy", "<iq type='result'><query xmlns='jabber:iq:search'><item jid='a@x'><company>甲</company><trade>农业</trade>"
               "<jid>ignored@x</jid></item></query></iq>", 1, "a@x", "甲", "农业"},
    {"LegacyTwoItemsInOrder", "<iq type='result'><query xmlns='jabber:iq:search'><item jid='a@x'><company>甲</company></item>"
                              "<item jid='b@x'><company>乙</company></item></query></iq>", 2, "a@x", "甲", ""},
    {"LegacyWithoutChildren", "<iq type='result'><query xmlns='jabber:iq:search'><item jid='a@x'/></query></iq>", 1, "a@x", "", ""},
    {"DataFormJid", "<iq type='result'><query xmlns='jabber:iq:search'><x xmlns='jabber:x:data' type='result'>"
                    "<item><field var='jid'><value>c@x</value></field><field var='company'><value>丙</value></field>"
                    "<field var='other'><value>z</value></field></item></x></query></iq>", 1, "c@x", "丙", ""},
    {"DataFormJidSingle", "<iq type='result'><query xmlns='jabber:iq:search'><x xmlns='jabber:x:data' type='result'>"
                          "<item><field var='jid-single'><value>d@x</value></field><field var='trade'><value>服务业</value></field>"
                          "</item></x></query></iq>", 1, "d@x", "", "服务业"},
    {"NoItems", "<iq type='result'><query xmlns='jabber:iq:search'/></iq>", 0, "", "", ""},
    {"ErrorReply", "<iq type='error'><error type='cancel'/></iq>", 0, "", "", ""},
};

class EnterpriseReplyTest : public ::testing::TestWithParam<ReplyCase>
{
};

TEST_P(EnterpriseReplyTest, ReadsTheEntries)
{
    const ReplyCase& c = GetParam();
    const auto reply = ParseXml(QString::fromUtf8(c.reply));
    ASSERT_TRUE(reply);
    const std::vector<TEnterpriseInfo> entries = ReadEnterprises(*reply);
    // A fatal check, because the comparisons below index entries[0] and would read past the end of
    // a list that came out empty.
    ASSERT_EQ(int(entries.size()), c.count);
    if (c.count == 0)
        return;
    EXPECT_EQ(entries[0].jid, QString::fromUtf8(c.jid));
    EXPECT_EQ(entries[0].company, QString::fromUtf8(c.company));
    EXPECT_EQ(entries[0].trade, QString::fromUtf8(c.trade));
}

INSTANTIATE_TEST_SUITE_P(Replies, EnterpriseReplyTest, ::testing::ValuesIn(kReplies),
                         [](const auto& info) { return std::string(info.param.name); });

struct TradeFileCase
{
    const char* name;
    // The null test, not an emptiness test, decides whether a file is written, so an empty but
    // non-null text still creates a file of zero bytes.
    QString text;  // null: no file
    QStringList trades;
};

class TradeClassFileTest : public ::testing::TestWithParam<TradeFileCase>
{
};

TEST_P(TradeClassFileTest, ListsTheTrades)
{
    const TradeFileCase& c = GetParam();
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("hyfl.xml"));
    // The QFile lives only in this block. Its destructor closes the file and flushes the text, so
    // Load below reads the complete content; widening the scope could let it read a file still
    // sitting in the buffer.
    if (!c.text.isNull()) {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(c.text.toUtf8());
    }
    TradeClassFile trades;
    trades.Load(path);
    EXPECT_EQ(trades.TradeNames(), c.trades);
}

// Apart from the first case, each one must end in an empty list rather than an error. The
// Oversized text is well-formed and contains an element with a name, so only its length can be the
// reason for refusing it: the padding alone reaches MaxFileBytes and the markup adds 20 bytes
// more.
INSTANTIATE_TEST_SUITE_P(
    Files, TradeClassFileTest,
    ::testing::Values(TradeFileCase{"Generated", kTrades, {QStringLiteral("农业"), QStringLiteral("制造业"), QStringLiteral("服务业")}},
                      TradeFileCase{"Missing", QString(), {}}, TradeFileCase{"Empty", QStringLiteral(""), {}},
                      TradeFileCase{"NotXml", QStringLiteral("行业 <<<"), {}},
                      TradeFileCase{"Oversized", QStringLiteral("<r>") + QString(int(TradeClassFile::MaxFileBytes), u' ') + QStringLiteral("<t name=\"a\"/></r>"), {}}),
    [](const auto& info) { return std::string(info.param.name); });

// Gives each test a folder of its own holding kTrades as hyfl.xml. SetUp runs after the members
// are built, so dir already exists when the file is written, and the folder is removed again with
// the fixture.
class EnterpriseWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        QFile file(dir.filePath(QStringLiteral("hyfl.xml")));
        // A fatal failure in SetUp keeps the test body from running, so no window is tested
        // against a trade file that could not be written.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kTrades.toUtf8());
    }
    QString TradeFile() const { return dir.filePath(QStringLiteral("hyfl.xml")); }
    MivoRig rig;
    QTemporaryDir dir;
};

TEST_F(EnterpriseWindowTest, TradeChoiceFillsTheSubtrades)
{
    QWidget owner;
    EnterpriseChoices shown(&owner, TradeFile());
    QComboBox* trade = shown.Trade();
    // The prompt at index 0 plus the three trades of kTrades. The trade at index n of the box is
    // therefore the trade n - 1 of the file.
    ASSERT_EQ(trade->count(), 4);
    EXPECT_EQ(trade->itemText(0), kTradePrompt);
    // Index 1 is the first trade, which has two subtrades. The subtrade box must then hold three
    // rows, its own first row plus those two, which puts the second subtrade at index 2 and leaves
    // index 0 current.
    trade->setCurrentIndex(1);
    shown.TradeChanged();
    EXPECT_EQ(shown.Subtrade()->count(), 3);
    EXPECT_EQ(shown.Subtrade()->itemText(2), QStringLiteral("畜牧业"));
    EXPECT_EQ(shown.Subtrade()->currentIndex(), 0);
    // Going back to the prompt must also empty the subtrade box down to one row. Subtrades left
    // over from the earlier choice would fail the count.
    trade->setCurrentIndex(0);
    shown.TradeChanged();
    EXPECT_EQ(shown.Subtrade()->count(), 1);
    EXPECT_FALSE(shown.AnyChosen());

    // Without the file only the prompts are offered.
    EnterpriseChoices bare(&owner, dir.filePath(QStringLiteral("none.xml")));
    // Only the trades depend on the file. The province and mode boxes keep their full lists
    // without it.
    EXPECT_EQ(bare.Trade()->count(), 1);
    EXPECT_EQ(bare.Province()->count(), 33);
    EXPECT_EQ(bare.Mode()->count(), 5);
}

TEST_F(EnterpriseWindowTest, RefreshShowsTheFirstItemAndUnknownTradesAsPrompt)
{
    auto* own = new TfrmEntInfo(TfrmEntInfo::Mode::Own, TradeFile());
    // The trade in this reply does not occur in kTrades, and its domain differs from the server of
    // the session. The second item is there to show that it does not overwrite the fields filled
    // from the first.
    const auto reply = ParseXml(QStringLiteral(
        "<iq type='result'><query xmlns='jabber:iq:search'>"
        "<item jid='a@x'><company>甲</company><province>浙江</province><trade>矿业</trade><content>介绍</content>"
        "<domain>other.x</domain></item><item jid='b@x'><company>乙</company></item></query></iq>"));
    own->RefreshCallback(QStringLiteral("xml"), reply.get());
    EXPECT_EQ(own->Edit(QStringLiteral("lbledtCompany"))->text(), QStringLiteral("甲"));
    EXPECT_EQ(own->TntMemContent()->toPlainText(), QStringLiteral("介绍"));
    EXPECT_EQ(own->Choices()->Province()->currentText(), QStringLiteral("浙江"));
    // In the user's own form an unknown trade falls back to the prompt. The read-only view below
    // gets the same trade and must show no current row at all, index -1.
    EXPECT_EQ(own->Choices()->Trade()->currentIndex(), 0);
    // The own entry shows the own server as its domain.
    EXPECT_EQ(own->Edit(QStringLiteral("lbledtDomain"))->text(), QStringLiteral("localhost"));
    delete own;

    TEnterpriseInfo entry;
    entry.jid = QStringLiteral("a@x");
    entry.company = QStringLiteral("甲");
    entry.trade = QStringLiteral("矿业");
    entry.domain = QStringLiteral("other.x");
    // Opens the view for somebody else's entry: fields are read-only, the trade box is disabled,
    // the modify button is hidden while refresh stays, and the domain is the one in the entry, not
    // the session's server.
    TfrmEntInfo* view = ShowEntInfo(entry);
    EXPECT_EQ(view->Choices()->Trade()->currentIndex(), -1);
    EXPECT_FALSE(view->Choices()->Trade()->isEnabled());
    EXPECT_TRUE(view->Edit(QStringLiteral("lbledtCompany"))->isReadOnly());
    EXPECT_TRUE(view->btnModify()->isHidden());
    EXPECT_FALSE(view->btnRefresh()->isHidden());
    EXPECT_EQ(view->Edit(QStringLiteral("lbledtDomain"))->text(), QStringLiteral("other.x"));
    view->close();
    RunPosted();
}

struct CallbackCase
{
    // Besides naming the test, the prefix selects what is run: Refresh and Save go to TfrmEntInfo,
    // and a name starting with neither goes to the search wizard. A new case needs the right
    // prefix or it exercises the wrong callback.
    const char* name;
    const char* event;
    const char* reply;  // nullptr: none
    const char* toast;
};

class EnterpriseCallbackTest : public EnterpriseWindowTest, public ::testing::WithParamInterface<CallbackCase>
{
};

TEST_P(EnterpriseCallbackTest, ReportsTheOutcome)
{
    const CallbackCase& c = GetParam();
    // Without a reply text the pointer stays empty, so the callback receives a null element, as
    // the timeout cases need.
    const auto reply = c.reply ? ParseXml(QString::fromUtf8(c.reply)) : nullptr;
    const QString event = QString::fromLatin1(c.event);
    const QString name = QString::fromLatin1(c.name);
    if (name.startsWith(QStringLiteral("Refresh"))) {
        TfrmEntInfo form(TfrmEntInfo::Mode::Own, TradeFile());
        form.RefreshCallback(event, reply.get());
        // The button must be usable after the callback whether the refresh timed out or found
        // nothing, so that the user can try again.
        EXPECT_TRUE(form.btnRefresh()->isEnabled());
    } else if (name.startsWith(QStringLiteral("Save"))) {
        TfrmEntInfo form(TfrmEntInfo::Mode::Own, TradeFile());
        form.SaveCallback(event, reply.get());
        EXPECT_TRUE(form.btnModify()->isEnabled());
    } else {
        TfrmFindEnt wizard(TradeFile());
        wizard.EnterpriseCallback(event, reply.get());
        EXPECT_EQ(wizard.lvEnt()->topLevelItemCount(), 0);
    }
    // The form or wizard went out of scope with its branch, so the toast has to outlive the window
    // that raised it.
    EXPECT_EQ(ToastText(), QString::fromUtf8(c.toast));
}

// Saving reports an error reply and a timeout with the same text. Refresh and search share their
// texts for a timeout and for an empty result.
const CallbackCase kCallbacks[] = {
    {"RefreshTimeout", "timeout", nullptr, "查询超时"},
    {"RefreshNoItems", "xml", "<iq type='result'><query xmlns='jabber:iq:search'/></iq>", "没有找到符合条件的企业！"},
    {"SaveResult", "xml", "<iq type='result'/>", "修改企业信息成功！"},
    {"SaveError", "xml", "<iq type='error'/>", "无法修改企业信息！"},
    {"SaveTimeout", "timeout", nullptr, "无法修改企业信息！"},
    {"SearchTimeout", "timeout", nullptr, "查询超时"},
    {"SearchNoItems", "xml", "<iq type='result'><query xmlns='jabber:iq:search'/></iq>", "没有找到符合条件的企业！"},
};
INSTANTIATE_TEST_SUITE_P(Callbacks, EnterpriseCallbackTest, ::testing::ValuesIn(kCallbacks),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(EnterpriseWindowTest, WizardRefusesAnEmptySearchAndWalksItsPages)
{
    TfrmFindEnt wizard(TradeFile());
    EXPECT_FALSE(wizard.btnPrv()->isEnabled());
    // With no condition set the wizard must stay on the search page and say why. Choosing a
    // province below is enough of a condition to let the same call move on.
    wizard.btnNextClick();
    EXPECT_EQ(ToastText(), QStringLiteral("请输入查询条件！"));
    EXPECT_EQ(wizard.CurrentPage(), TfrmFindEnt::tabSearch);

    wizard.Choices()->Province()->setCurrentIndex(2);
    wizard.btnNextClick();
    EXPECT_EQ(wizard.CurrentPage(), TfrmFindEnt::tabResult);
    EXPECT_TRUE(wizard.btnPrv()->isEnabled());
    const auto reply = ParseXml(QStringLiteral(
        "<iq type='result'><query xmlns='jabber:iq:search'><item jid='a@x'><company>甲</company><service>茶</service>"
        "<tel>1</tel><domain>x</domain></item><item jid='b@x'><company>乙</company></item></query></iq>"));
    // Fills the result page directly. The first item's service appears in column 1 and its
    // telephone in column 5, while the second item has only a company and still gets a row.
    wizard.EnterpriseCallback(QStringLiteral("xml"), reply.get());
    ASSERT_EQ(wizard.lvEnt()->topLevelItemCount(), 2);
    EXPECT_EQ(wizard.lvEnt()->topLevelItem(0)->text(1), QStringLiteral("茶"));
    EXPECT_EQ(wizard.lvEnt()->topLevelItem(0)->text(5), QStringLiteral("1"));
    // Selecting and clearing a row must switch the next button by itself, since no wizard method
    // is called in between.
    wizard.lvEnt()->topLevelItem(0)->setSelected(true);
    EXPECT_TRUE(wizard.btnNext()->isEnabled());
    wizard.lvEnt()->clearSelection();
    EXPECT_FALSE(wizard.btnNext()->isEnabled());

    // Next without a selected enterprise shows an empty user page.
    wizard.btnNextClick();
    // The step was taken by calling btnNextClick itself, which the disabled button does not
    // prevent. With no row selected, State is empty and the user list has no rows.
    EXPECT_EQ(wizard.CurrentPage(), TfrmFindEnt::tabUsers);
    EXPECT_EQ(wizard.btnNext()->text(), QStringLiteral("完成"));
    EXPECT_TRUE(wizard.State().isEmpty());
    EXPECT_EQ(wizard.lvUsers()->Results().Rows().size(), 0u);
    // Each step back undoes what the page changed: the button caption returns from its last-page
    // text, and the back button is disabled again only on the first page.
    wizard.btnPrvClick();
    EXPECT_EQ(wizard.CurrentPage(), TfrmFindEnt::tabResult);
    EXPECT_EQ(wizard.btnNext()->text(), QStringLiteral("下一步(&N)＞"));
    EXPECT_TRUE(wizard.btnPrv()->isEnabled());
    wizard.btnPrvClick();
    EXPECT_EQ(wizard.CurrentPage(), TfrmFindEnt::tabSearch);
    EXPECT_FALSE(wizard.btnPrv()->isEnabled());
}

TEST_F(EnterpriseWindowTest, SavingWithoutACompanyNameIsRefused)
{
    TfrmEntInfo form(TfrmEntInfo::Mode::Own, TradeFile());
    // A click does nothing on a disabled button, so the toast also shows that the button was
    // enabled to begin with. The refusal must come before a request starts: nothing is pending
    // afterwards and the button is still enabled.
    form.btnModify()->click();
    EXPECT_EQ(ToastText(), QStringLiteral("企业名称不能为空！"));
    EXPECT_FALSE(form.Pending());
    EXPECT_TRUE(form.btnModify()->isEnabled());
}

TEST_F(EnterpriseWindowTest, FirstLoginOfANewAdministratorOpensTheRegistration)
{
    MivoLater::ShowEnterpriseInfo(QStringLiteral("请注册企业信息"));
    TfrmEntInfo* shown = nullptr;
    // ShowEnterpriseInfo is called without taking a window from it, so the form is looked up among
    // the top-level widgets. Hidden forms are skipped, and the last visible one is taken.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TfrmEntInfo*>(widget); form && form->isVisible())
            shown = form;
    ASSERT_NE(shown, nullptr);
    EXPECT_EQ(shown->windowTitle(), QStringLiteral("请注册企业信息"));
    EXPECT_EQ(shown->FormMode(), TfrmEntInfo::Mode::Register);
    // The window is modal, yet the call that opened it has already returned, so it must not run an
    // event loop of its own until closed; otherwise this test would hang.
    EXPECT_TRUE(shown->isModal());
    shown->close();
    RunPosted();
}

} // namespace
