// The enterprise directory against Prosody and the directory components of
// tests/fixtures/xmppcomponent: the own entry saved and read back, the
// search by province, and the users of a found enterprise.
#include "FormsProsodyFixture.h"
#include "WindowShot.h"

#include "DirectoryMenu.h"
#include "EnterpriseChoices.h"
#include "TJUDResultView.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TZarnGlobals.h"
#include "TfrmEntInfo.h"
#include "TfrmFindEnt.h"

#include <QAction>
#include <QComboBox>
#include <QFile>
#include <QLineEdit>
#include <QMenu>
#include <QPointer>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Two trades with their sub-trades. The tests expect three entries in the trade box, so index 0 is
// a leading entry and index 1 is the first trade, 农业. Its sub-trade at index 1 is 种植业 in the same
// way, and both names return in the log line of the saved entry.
const QString kTrades = QStringLiteral("<hyfl><dl name=\"农业\"><xl name=\"种植业\"/><xl name=\"畜牧业\"/></dl>"
                                       "<dl name=\"制造业\"><xl name=\"食品\"/></dl></hyfl>");

class EnterpriseProsodyTest : public FormsProsodyTest
{
protected:
    void SetUp() override
    {
        // The base fixture runs first, because the file goes into the installation of the sessions
        // it sets up. The path is joined without a separator, so InstallRoot has to end with one.
        // The file is closed when SetUp returns, complete before a test body opens a dialog.
        FormsProsodyTest::SetUp();
        // The trade lists beside the program of the sessions' installation.
        QFile file(TZarnGlobals::Instance().InstallRoot + QStringLiteral("hyfl.xml"));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(kTrades.toUtf8());
    }
    QStringList LogLinesOf(const QString& prefix) const
    {
        // The prefix is escaped because service names can contain dots, which would otherwise
        // match any character. The filter keeps the log's order, so last() on the result is the
        // newest matching request.
        return component->Log().filter(QRegularExpression(u'^' + QRegularExpression::escape(prefix)));
    }
};

TEST_F(EnterpriseProsodyTest, OwnEntrySavedReadBackAndFoundByProvince)
{
    // No entry yet.
    TfrmEntInfo* own = ShowMyEntInfo();
    ASSERT_NE(own, nullptr);
    EXPECT_EQ(own->windowTitle(), QStringLiteral("本企业信息"));
    EXPECT_FALSE(own->btnRefresh()->isEnabled());
    // Pending() turning false marks the answer as handled. The toast and the log are read after
    // such a wait, since before it they could still show the previous step.
    ASSERT_TRUE(WaitUntil([&] { return !own->Pending(); }));
    EXPECT_EQ(ToastText(), QStringLiteral("没有找到符合条件的企业！"));
    EXPECT_EQ(LogLinesOf(service("ent") + QStringLiteral(" search")).last(), service("ent") + QStringLiteral(" search cid=") + jid("alice"));

    // The suffix is part of the saved name and of the exact match in Bob's search below. The
    // single row expected there depends on it being different from names already in the directory.
    own->Edit(QStringLiteral("lbledtCompany"))->setText(QStringLiteral("恒信茶业") + suffix);
    own->Edit(QStringLiteral("lbledtTel"))->setText(QStringLiteral("0571-1"));
    own->Edit(QStringLiteral("lbledtService"))->setText(QStringLiteral("龙井"));
    own->TntMemContent()->setPlainText(QStringLiteral("百年老店"));
    EnterpriseChoices* choices = own->Choices();
    ASSERT_EQ(choices->Trade()->count(), 3);
    choices->Province()->setCurrentIndex(choices->Province()->findText(QStringLiteral("浙江")));
    choices->Trade()->setCurrentIndex(1);
    // setCurrentIndex() does not emit activated(), which Qt keeps for a choice by the user, so the
    // handler is called directly. It has to run before the sub-trade is picked, because that list
    // depends on the trade.
    choices->TradeChanged();
    choices->Subtrade()->setCurrentIndex(1);
    ShootWindow(*own, QStringLiteral("entinfo-own.png"));
    own->btnModify()->click();
    ASSERT_TRUE(WaitUntil([&] { return !own->Pending(); }));
    EXPECT_EQ(ToastText(), QStringLiteral("修改企业信息成功！"));
    // Mode was not chosen: it is not sent; the domain is the own server.
    EXPECT_EQ(LogLinesOf(service("ent") + QStringLiteral(" entry")).last(),
              service("ent") + QStringLiteral(" entry cid=%1 company=恒信茶业%2 service=龙井 person= tel=0571-1 fax= city= street= "
                                              "postcode= url= content=百年老店 domain=%3 province=浙江 trade=农业 subtrade=种植业")
                                   .arg(jid("alice"), suffix, prosody->Domain()));
    // Closing and then running the posted work removes the first dialog, so the values checked
    // next come from the directory and not from widgets that were filled in by hand.
    own->close();
    RunPosted();

    // Read back in a new dialog.
    own = ShowMyEntInfo();
    ASSERT_TRUE(WaitUntil([&] { return !own->Pending(); }));
    EXPECT_EQ(own->Edit(QStringLiteral("lbledtCompany"))->text(), QStringLiteral("恒信茶业") + suffix);
    EXPECT_EQ(own->TntMemContent()->toPlainText(), QStringLiteral("百年老店"));
    EXPECT_EQ(own->Choices()->Subtrade()->currentText(), QStringLiteral("种植业"));
    EXPECT_EQ(own->Choices()->Mode()->currentIndex(), 0);
    EXPECT_EQ(own->Edit(QStringLiteral("lbledtDomain"))->text(), prosody->Domain());
    own->close();
    RunPosted();

    // Bob finds it by province alone and lists its users.
    MainSession = b->session.get();
    b->session->Roster().Fetch();
    ASSERT_TRUE(WaitUntil([&] { return b->session->Roster().Fetched(); }));
    TfrmFindEnt* wizard = ShowFindEnt();
    wizard->Choices()->Province()->setCurrentIndex(wizard->Choices()->Province()->findText(QStringLiteral("浙江")));
    ShootWindow(*wizard, QStringLiteral("findent-conditions.png"));
    wizard->btnNext()->click();
    ASSERT_TRUE(WaitUntil([&] { return !wizard->Pending(); }));
    EXPECT_EQ(LogLinesOf(service("ent") + QStringLiteral(" search")).last(), service("ent") + QStringLiteral(" search province=浙江"));
    const QList<QTreeWidgetItem*> rows =
        wizard->lvEnt()->findItems(QStringLiteral("恒信茶业") + suffix, Qt::MatchExactly, 0);
    ASSERT_EQ(rows.size(), 1);
    EXPECT_EQ(rows[0]->text(1), QStringLiteral("龙井"));
    // The users are listed for the selected enterprise, so a row must be selected before the
    // button is pressed. The page changes at once, and its contents follow with the answer.
    rows[0]->setSelected(true);
    ShootWindow(*wizard, QStringLiteral("findent-result.png"));
    wizard->btnNext()->click();
    EXPECT_EQ(wizard->CurrentPage(), TfrmFindEnt::tabUsers);
    ASSERT_TRUE(WaitUntil([&] { return !wizard->Pending(); }));
    // The user search goes by the domain stored in the found entry, which was filled in with the
    // server's own domain when Alice saved it.
    EXPECT_EQ(LogLinesOf(service("user") + QStringLiteral(" legacy")).last(),
              service("user") + QStringLiteral(" legacy domain=") + prosody->Domain());
    TJUDResultView* users = wizard->lvUsers();
    ASSERT_EQ(users->Results().Rows().size(), 2u);
    ShootWindow(*wizard, QStringLiteral("findent-users.png"));
    users->selectionModel()->select(users->model()->index(0, 0), QItemSelectionModel::Select | QItemSelectionModel::Rows);
    // The address is read from whichever user comes first, so the test does not rely on the order
    // of the two results.
    const QString picked = users->SelectedJid();
    wizard->Button3()->click();
    // The item is looked up anew in each round, since it may not exist until the server's roster
    // push arrives. An ask value of subscribe means that the request is sent and not yet answered.
    ASSERT_TRUE(WaitUntil([&] {
        const TJabberRosterItem* item = b->session->Roster().Find(picked);
        return item && item->Ask == QStringLiteral("subscribe");
    }));
    EXPECT_EQ(b->session->Roster().Find(picked)->Groups, QStringList{QStringLiteral("其他联系人")});

    // The read-only entry of the found enterprise re-reads it by its jid.
    wizard->btnPrvClick();
    // The index is taken from the row found earlier, so stepping back must leave the result list
    // as it was. If the list were filled again on the way, rows[0] would point to a deleted item.
    wizard->ShowRowInfo(wizard->lvEnt()->indexOfTopLevelItem(rows[0]));
    TfrmEntInfo* view = nullptr;
    // The dialog is found among the application's top-level windows. The visibility test passes
    // over dialogs that still exist but are hidden.
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<TfrmEntInfo*>(widget); found && found->isVisible())
            view = found;
    ASSERT_NE(view, nullptr);
    EXPECT_TRUE(view->btnModify()->isHidden());
    ShootWindow(*view, QStringLiteral("entinfo-view.png"));
    view->btnRefresh()->click();
    ASSERT_TRUE(WaitUntil([&] { return !view->Pending(); }));
    // The search carries Alice's address although Bob is the one asking, so the key comes from the
    // entry shown and not from the session.
    EXPECT_EQ(LogLinesOf(service("ent") + QStringLiteral(" search")).last(), service("ent") + QStringLiteral(" search cid=") + jid("alice"));
    EXPECT_EQ(view->Edit(QStringLiteral("lbledtDomain"))->text(), prosody->Domain());
}

TEST_F(EnterpriseProsodyTest, RegistrationSavesAndClosesAndTheMenuOpensTheWindows)
{
    TfrmEntInfo* registration = ShowRegisterEnt();
    EXPECT_EQ(registration->windowTitle(), QStringLiteral("请注册企业信息"));
    EXPECT_TRUE(registration->btnModify()->isHidden());
    EXPECT_TRUE(registration->btnRefresh()->isHidden());
    EXPECT_EQ(registration->btnClose()->text(), QStringLiteral("确定"));
    ShootWindow(*registration, QStringLiteral("entinfo-register.png"));
    // Refused by the directory: the dialog stays.
    registration->Edit(QStringLiteral("lbledtCompany"))->setText(QStringLiteral("refuse"));
    // In this form the close button also saves: a refusal keeps the dialog open with its input,
    // and a success closes it.
    registration->btnClose()->click();
    ASSERT_TRUE(WaitUntil([&] { return !registration->Pending(); }));
    EXPECT_EQ(ToastText(), QStringLiteral("无法修改企业信息！"));
    QPointer<TfrmEntInfo> watched = registration;
    // Runs any deletion that might have been posted, so that the check below would notice a dialog
    // that closed in spite of the refusal.
    RunPosted();
    ASSERT_FALSE(watched.isNull());
    registration->Edit(QStringLiteral("lbledtCompany"))->setText(QStringLiteral("新企业") + suffix);
    registration->btnClose()->click();
    // The dialog is deleted through posted work, so the condition runs that work itself before it
    // looks at the guarded pointer.
    ASSERT_TRUE(WaitUntil([&] { RunPosted(); return watched.isNull(); }));
    EXPECT_EQ(ToastText(), QStringLiteral("修改企业信息成功！"));

    // The tools menu of the main window opens the own entry and the search.
    QMenu tools;
    AddDirectoryMenuItems(&tools);
    tools.findChild<QAction*>(QStringLiteral("mnuMyEntInfo"))->trigger();
    TfrmEntInfo* own = nullptr;
    for (QWidget* widget : QApplication::topLevelWidgets())
        if (auto* found = qobject_cast<TfrmEntInfo*>(widget); found && found->isVisible())
            own = found;
    ASSERT_NE(own, nullptr);
    ASSERT_TRUE(WaitUntil([&] { return !own->Pending(); }));
    EXPECT_EQ(own->Edit(QStringLiteral("lbledtCompany"))->text(), QStringLiteral("新企业") + suffix);
    tools.findChild<QAction*>(QStringLiteral("mnuFindEnt"))->trigger();
    bool wizard = false;
    for (QWidget* widget : QApplication::topLevelWidgets())
        wizard = wizard || (qobject_cast<TfrmFindEnt*>(widget) && widget->isVisible());
    EXPECT_TRUE(wizard);
}

TEST_F(EnterpriseProsodyTest, AClosedWindowDropsItsRequest)
{
    // Counted before the dialog opens, because the log may already hold searches. The dialog must
    // add exactly one to this number.
    const int searches = int(LogLinesOf(service("ent") + QStringLiteral(" search")).size());
    QPointer<TfrmEntInfo> own = ShowMyEntInfo();
    // The request must still be open when the window closes, or the test would not cover an answer
    // that arrives too late.
    ASSERT_TRUE(own->Pending());
    own->close();
    RunPosted();
    EXPECT_TRUE(own.isNull());
    // The directory answers a window that is gone: nothing reaches it.
    ASSERT_TRUE(WaitUntil([&] { return LogLinesOf(service("ent") + QStringLiteral(" search")).size() == searches + 1; }));
    // Alice's message to herself is a marker sent after the directory has logged the search.
    // Receiving it shows that the session still works after the window has gone.
    SendMessage(*a->session, jid("alice"), QStringLiteral("after"));
    ASSERT_TRUE(WaitUntil([&] { return sentByA.filter(QStringLiteral("received ")).filter(QStringLiteral("after")).size() == 1; }));
    EXPECT_EQ(ToastText(), QString());
}

} // namespace
