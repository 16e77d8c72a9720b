// The message managers, the history picker and the page model on logs
// written as the chat windows write them, offscreen.
#include "HistoryTestSupport.h"
#include "RosterTestSupport.h"

#include "ImgLst24b.h"
#include "LogTransform.h"
#include "TExRichEdit.h"
#include "TFrmMessageManager.h"
#include "TFrmUserMsgHistory.h"
#include "TMsgLogBook.h"
#include "TMsgLogReader.h"
#include "TMsgPageView.h"
#include "TMsgPager.h"
#include "TXMLTag.h"
#include "TfmOptions.h"
#include "TfrmDebug.h"
#include "TfrmGetHistory.h"
#include "TfmMsgHistory.h"
#include "TMivoWindows.h"
#include "TPrefController.h"
#include "TfrmInputPass.h"
#include "ZarnMessageBox.h"
#include "BoxCloser.h"

#include <QApplication>
#include <QCheckBox>
#include <QFileInfo>
#include <QComboBox>
#include <QDateEdit>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTextEdit>
#include <QTimer>
#include <QToolButton>
#include <QTreeWidget>
#include <QWebEngineFindTextResult>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <algorithm>
#include <memory>
#include <gtest/gtest.h>

namespace {

const QString kBob = QStringLiteral("bob@localhost");

// Reads one column of the top-level rows in display order. Child rows are not visited, which suits
// the flat message table.
QStringList Column(const QTreeWidget& list, int column)
{
    QStringList out;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        out << list.topLevelItem(i)->text(column);
    return out;
}

// Lists the captions of the direct children only, from column 0. The node is tested before its
// child count is read, so a null node, such as child() gives for an index out of range, yields an
// empty list and the comparison fails instead of the test crashing.
QStringList Children(const QTreeWidgetItem* node)
{
    QStringList out;
    for (int i = 0; node && i < node->childCount(); ++i)
        out << node->child(i)->text(0);
    return out;
}

// ---- paging as a table ------------------------------------------------------

struct PageCase
{
    // Becomes the last part of the generated test name, so it has to be unique in its table and
    // made of letters, digits or underscores.
    const char* name;
    int messages;
    int pageSize;
    int pages;
    int onLastPage;
};

class Paging : public ::testing::TestWithParam<PageCase>
{
};

// Takes the messages from a log on disk through the book into the pager. The lookup asks for
// ".xml" while the writer names its files ".XML", so it also depends on the book ignoring case.
// One page past the last must be refused. With no messages there is still a page 1, which can be
// shown and has no rows.
TEST_P(Paging, CountsPagesAndTheLastPage)
{
    const PageCase c = GetParam();
    RosterRig rig;
    WriteLogOf(rig.session, kBob, c.messages);
    TMsgLogBook book;
    book.LoadFolder(LogFolder(rig.session));
    TMsgPager pager(c.pageSize);
    pager.AddAll(book.Messages(MungeName(kBob) + QStringLiteral(".xml")));
    pager.Repage();
    EXPECT_EQ(pager.PageCount(), c.pages);
    ASSERT_TRUE(pager.ShowPage(c.pages));
    EXPECT_EQ(pager.PageMessages().size(), c.onLastPage);
    EXPECT_FALSE(pager.ShowPage(c.pages + 1));
}

// Each page size is tried when exactly full and when one over: 20 messages at 20 a page give one
// page, 21 give 20 + 1, and 10 messages at 9 a page give 9 + 1.
INSTANTIATE_TEST_SUITE_P(Table, Paging,
                         ::testing::Values(PageCase{"Contact20", 20, 20, 1, 20}, PageCase{"Contact21", 21, 20, 2, 1},
                                           PageCase{"Global9", 9, 9, 1, 9}, PageCase{"Global10", 10, 9, 2, 1},
                                           PageCase{"Empty", 0, 20, 1, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the contact message manager ---------------------------------------------

class ContactManager : public ::testing::Test
{
protected:
    // Called by each test after it has written its log, not from SetUp, because the window reads
    // the log that is there when it opens. It returns void since ASSERT_NE can only be used in a
    // void function; the results are left in the members.
    void Open()
    {
        form = ShowUserMsgHistory(rig.session, &host, kBob);
        ASSERT_NE(form, nullptr);
        view = form->PageView();
    }
    RosterRig rig;
    // Parent of the window under test, which it deletes as a Qt parent does. Members are destroyed
    // in reverse order, so being declared after rig makes the window go while the session it was
    // opened on still exists.
    QWidget host;
    TFrmUserMsgHistory* form = nullptr;
    TMsgPageView* view = nullptr;
};

// Walks the contact window through 21 messages at its 20 a page: the first page is full, the
// second holds one row. Table columns 1, 2 and 3 carry date, time and body. MsgList shows the
// whole page as text and MsgList2 only the selected message.
TEST_F(ContactManager, TwentyOneMessagesGiveTwoPagesTheSecondOfOne)
{
    WriteLogOf(rig.session, kBob, 21);
    Open();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("消息管理器"));
    EXPECT_EQ(form->parentWidget(), &host);
    EXPECT_FALSE(view->PnPage()->isHidden());
    EXPECT_EQ(view->Lbpage()->text(), QStringLiteral("当前第1/2页"));
    EXPECT_EQ(view->cmbpage()->count(), 2);
    EXPECT_EQ(view->lvResult()->topLevelItemCount(), 20);
    // The searched text includes the characters on both sides of the number, so "第1条" cannot match
    // inside "第11条" or "第21条".
    EXPECT_EQ(Column(*view->lvResult(), 3).first(), QStringLiteral("第1条"));
    EXPECT_EQ(Column(*view->lvResult(), 1).first(), QStringLiteral("2026-03-04"));
    EXPECT_EQ(Column(*view->lvResult(), 2).first(), QStringLiteral("09:00:00"));
    // The first row is selected and shown below the table.
    EXPECT_TRUE(view->MsgList2()->toPlainText().contains(QStringLiteral("第1条")));
    EXPECT_TRUE(view->MsgList()->toPlainText().contains(QStringLiteral("第20条")));

    view->LastButton()->click();
    EXPECT_EQ(view->Lbpage()->text(), QStringLiteral("当前第2/2页"));
    ASSERT_EQ(view->lvResult()->topLevelItemCount(), 1);
    // A page of one: the flat view shows it, the detail waits for a click.
    EXPECT_TRUE(view->MsgList()->toPlainText().contains(QStringLiteral("第21条")));
    EXPECT_TRUE(view->MsgList2()->toPlainText().isEmpty());
    // Making the row current stands in for the click and fills the detail view.
    view->lvResult()->setCurrentItem(view->lvResult()->topLevelItem(0));
    EXPECT_TRUE(view->MsgList2()->toPlainText().contains(QStringLiteral("第21条")));

    view->NextButton()->click();  // on the last page: nothing
    EXPECT_EQ(view->Lbpage()->text(), QStringLiteral("当前第2/2页"));
    view->PrevButton()->click();
    EXPECT_EQ(view->Lbpage()->text(), QStringLiteral("当前第1/2页"));
}

// The boundary case: a log that exactly fills a page must not open an empty second one.
TEST_F(ContactManager, TwentyMessagesGiveOnePage)
{
    WriteLogOf(rig.session, kBob, 20);
    Open();
    EXPECT_EQ(view->Lbpage()->text(), QStringLiteral("当前第1/1页"));
    EXPECT_EQ(view->lvResult()->topLevelItemCount(), 20);
}

TEST_F(ContactManager, WithoutALogTheViewsStayEmptyAndThePageBarHidden)
{
    Open();
    EXPECT_TRUE(view->PnPage()->isHidden());
    EXPECT_EQ(view->lvResult()->topLevelItemCount(), 0);
    EXPECT_TRUE(view->MsgList()->toPlainText().isEmpty());
}

// A body counts as an action when the command is followed by a blank, whatever its case: "/ME
// waves" is listed as "waves". "/mean" starts with the same three characters but goes on with a
// letter, so it stays whole. The three entries share one time and must keep their written order.
TEST_F(ContactManager, ActionBodiesAreListedWithoutTheCommandInAnyCase)
{
    const QDateTime t(QDate(2026, 3, 4), QTime(9, 0));
    WriteXMLLog(rig.session, kBob,
                {LogEntry(rig.session, {kBob + QStringLiteral("/r"), rig.session.BareJID(), QStringLiteral("/ME waves"), t}),
                 LogEntry(rig.session, {kBob + QStringLiteral("/r"), rig.session.BareJID(), QStringLiteral("/me nods"), t}),
                 LogEntry(rig.session, {kBob + QStringLiteral("/r"), rig.session.BareJID(), QStringLiteral("/mean"), t})});
    Open();
    EXPECT_EQ(Column(*view->lvResult(), 3), (QStringList{QStringLiteral("waves"), QStringLiteral("nods"), QStringLiteral("/mean")}));
}

TEST_F(ContactManager, TheDateFilterPicksTheDaysGroupOrSaysThereIsNone)
{
    // Starting at 23:59 puts the first message on 4 March and the other two past midnight. That
    // gives the group of all messages and one group for each of the two days, and the filter for 5
    // March finds 2 rows.
    WriteLogOf(rig.session, kBob, 3, QDateTime(QDate(2026, 3, 4), QTime(23, 59)));
    Open();
    EXPECT_EQ(view->Pager().GroupNames(),
              (QStringList{QStringLiteral("全部"), QStringLiteral("2026-03-04"), QStringLiteral("2026-03-05")}));
    view->FilterByDate(QDate(2026, 3, 5));
    EXPECT_EQ(view->lvResult()->topLevelItemCount(), 2);
    EXPECT_EQ(view->Lbpage()->text(), QStringLiteral("当前第1/1页"));

    // The record is cleared so that a box found afterwards can only come from this filter call.
    // The answer is set beforehand because the call shows its box before it returns.
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    // The date box is moved away from today first. Otherwise the last check, that a failed filter
    // puts it back to today, could pass without anything having been reset.
    view->DtpDate()->setDate(QDate(2020, 1, 1));
    view->FilterByDate(QDate(2020, 1, 1));
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("该日期未找到相关的聊天记录！"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("提示信息"));
    // Group 0 is the one holding all messages, so a date without messages falls back to the full
    // list of 3 rows instead of an empty table.
    EXPECT_EQ(view->Pager().CurrentGroup(), 0);
    EXPECT_EQ(view->lvResult()->topLevelItemCount(), 3);
    EXPECT_EQ(view->DtpDate()->date(), QDate::currentDate());
}

struct SizeCase
{
    const char* name;
    const char* typed;
    // True closes the box with result 1, false with result 2, which stands for cancelling.
    bool ok;
    // The page size expected afterwards. It stays at the default of 20 when the input is refused
    // or the box is cancelled.
    int size;
};

class PageSizeBox : public ::testing::TestWithParam<SizeCase>
{
};

// Opens 25 messages at 20 a page and goes to page 2 first, so that a repaging shows itself by the
// return to page 1. Input that is refused must leave both the size and the current page alone.
TEST_P(PageSizeBox, AWholeNumberOfAtLeastOneRepages)
{
    const SizeCase c = GetParam();
    RosterRig rig;
    WriteLogOf(rig.session, kBob, 25);
    QWidget host;
    TFrmUserMsgHistory* form = ShowUserMsgHistory(rig.session, &host, kBob);
    TMsgPageView* view = form->PageView();
    view->ShowPage(2);
    QString prompt;
    // AskPageSize does not return until its box is closed, so the answer has to be queued before
    // the call. The timer fires in the box's own event loop, finds the box among the visible
    // top-level widgets, checks the preset 20, types the text and closes it.
    QTimer::singleShot(0, [&] {
        for (QWidget* w : QApplication::topLevelWidgets())
            if (auto* box = qobject_cast<TfrmInputPass*>(w); box && box->isVisible()) {
                prompt = box->Prompt()->text();
                EXPECT_EQ(box->Edit()->text(), QStringLiteral("20"));
                box->Edit()->setText(QString::fromUtf8(c.typed));
                box->Done(c.ok ? 1 : 2);
            }
    });
    view->AskPageSize();
    // Also shows that the box was found at all: if the timer had met none, prompt would still be
    // empty and the checks inside the lambda would have been skipped unnoticed.
    EXPECT_EQ(prompt, QStringLiteral("请输入单页可以显示的消息数量："));
    EXPECT_EQ(view->Pager().PageSize(), c.size);
    // Only "Five" changes the size, which leads back to page 1. "Zero", "Text" and "Cancelled"
    // keep 20 and stay on page 2.
    const bool changed = c.size != 20;
    EXPECT_EQ(view->Pager().Page(), changed ? 1 : 2);
}

// "Zero" and "Text" are confirmed but refused for their content. "Cancelled" types a valid 5 and
// must still be ignored, because the box was not confirmed.
INSTANTIATE_TEST_SUITE_P(Table, PageSizeBox,
                         ::testing::Values(SizeCase{"Five", "5", true, 5}, SizeCase{"Zero", "0", true, 20},
                                           SizeCase{"Text", "abc", true, 20}, SizeCase{"Cancelled", "5", false, 20}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the global message manager ---------------------------------------------

class GlobalManager : public ::testing::Test
{
protected:
    // The roster has to be filled before a test opens the window, which builds its tree from it.
    // The third contact has the user's own name on another host and serves the check that such an
    // entry is left out of its group.
    void SetUp() override
    {
        rig.Contact(kBob, QStringLiteral("鲍勃"), {QStringLiteral("同事")});
        rig.Contact(QStringLiteral("carol@localhost"), QStringLiteral("卡罗"), {QStringLiteral("朋友")});
        rig.Contact(QStringLiteral("demo@other"), QStringLiteral("me elsewhere"), {QStringLiteral("朋友")});
    }
    // The window is a single instance that ShowMessageManager hands out again, so one left over
    // would reach the next test with a session that no longer exists. TearDown runs before the
    // fixture's members are destroyed, so rig is still there. Deleting a null instance does
    // nothing.
    void TearDown() override { delete TFrmMessageManager::Instance(); }
    // Returns the form so that tests can use it directly. A function with a return value cannot
    // hold an ASSERT, hence the EXPECT.
    TFrmMessageManager* Open()
    {
        TFrmMessageManager* form = ShowMessageManager(rig.session);
        EXPECT_EQ(form, TFrmMessageManager::Instance());
        return form;
    }
    RosterRig rig;
};

// A log whose owner is not in the roster becomes a node under the strangers, named from the other
// side of its first message: the sender for dave, the recipient for erin. Bob has a log too but is
// in the roster, so he appears in his group only.
TEST_F(GlobalManager, ContactsByGroupStrangersFromTheirFirstMessage)
{
    WriteLogOf(rig.session, kBob, 10);
    const QDateTime t(QDate(2026, 3, 4), QTime(9, 0));
    // dave wrote first; the user wrote to erin first.
    WriteXMLLog(rig.session, QStringLiteral("dave@localhost"),
                {LogEntry(rig.session, {QStringLiteral("dave@localhost/x"), rig.session.BareJID(), QStringLiteral("hi"), t})});
    // The empty sender marks the first entry as the user's own, so the contact's address has to be
    // taken from the recipient field.
    WriteXMLLog(rig.session, QStringLiteral("erin@localhost"),
                {LogEntry(rig.session, {QString(), QStringLiteral("erin@localhost/y"), QStringLiteral("hello"), t}),
                 LogEntry(rig.session, {QStringLiteral("erin@localhost/y"), rig.session.BareJID(), QStringLiteral("yo"), t})});
    // A log without messages names nobody.
    QFile empty(LogFolder(rig.session) + QStringLiteral("nobody_localhost.XML"));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    // Well-formed XML without any message element, so the check covers an empty log and not a
    // broken one. Its LogonName attribute alone must not produce a node.
    empty.write("<?xml version=\"1.0\"?>\r\n<Log LogonName=\"nobody@localhost\"/>\r\n");
    empty.close();

    TFrmMessageManager* form = Open();
    EXPECT_EQ(form->windowTitle(), QStringLiteral("消息管理器"));
    EXPECT_EQ(Children(form->RootNode()), (QStringList{QStringLiteral("同事"), QStringLiteral("朋友"), QStringLiteral("陌生人")}));
    EXPECT_EQ(Children(form->RootNode()->child(0)), QStringList{QStringLiteral("鲍勃(bob)")});
    // The user's own name elsewhere is skipped.
    EXPECT_EQ(Children(form->RootNode()->child(1)), QStringList{QStringLiteral("卡罗(carol)")});
    EXPECT_EQ(Children(form->StrangerNode()),
              (QStringList{QStringLiteral("dave(dave@localhost/x)"), QStringLiteral("erin(erin@localhost/y)")}));
    const TUserObject* erin = form->UserObject(form->StrangerNode()->child(1));
    ASSERT_NE(erin, nullptr);
    // The key is built from the address without its resource: the node is labelled with
    // "erin@localhost/y", yet the log is found under "erin_localhost".
    EXPECT_EQ(erin->LogKey, QStringLiteral("erin_localhost"));

    // Nine a page: ten messages give two pages.
    form->TreeUser()->setCurrentItem(form->RootNode()->child(0)->child(0));
    TMsgPageView* view = form->PageView();
    EXPECT_EQ(view->Lbpage()->text(), QStringLiteral("当前第1/2页"));
    EXPECT_EQ(view->lvResult()->topLevelItemCount(), 9);
    EXPECT_FALSE(view->cmbDate()->isHidden());
    EXPECT_EQ(view->cmbDate()->count(), 2);
}

TEST_F(GlobalManager, SearchMatchesANicknameAloneAndFindsNothingWithoutAPageBar)
{
    WriteLogOf(rig.session, kBob, 3);
    rig.Contact(kBob, QStringLiteral("鲍勃"), {QStringLiteral("同事")});
    TFrmMessageManager* form = Open();
    TMsgPageView* view = form->PageView();
    // The nick "bob" (the log's fromnick) is in no body.
    form->KeywordBox()->setText(QStringLiteral("  鲍勃 "));
    form->Search();
    // A search moves the tree's selection to its own node, so the results take the place of the
    // contact's log in the page view.
    EXPECT_EQ(form->TreeUser()->currentItem(), form->SearchNode());
    EXPECT_EQ(view->lvResult()->topLevelItemCount(), 3);
    EXPECT_TRUE(view->spMemo()->isHidden());
    EXPECT_FALSE(view->PnPage()->isHidden());

    form->KeywordBox()->setText(QStringLiteral("nothing like it"));
    form->Search();
    EXPECT_EQ(view->lvResult()->topLevelItemCount(), 0);
    EXPECT_TRUE(view->PnPage()->isHidden());

    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    // Only blanks count as no keyword: the user is asked for one and no search is reported.
    form->KeywordBox()->setText(QStringLiteral("   "));
    form->Search();
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("请输入要搜索的文字!"));
}

// Goes through the four ways a deletion can end: nothing selected, the question answered with no,
// a contact of the roster and a stranger. The contact keeps an empty node because the roster still
// names it, while a stranger's node exists only through its log.
TEST_F(GlobalManager, DeleteAsksRemovesTheLogAndRefreshes)
{
    WriteLogOf(rig.session, kBob, 4);
    WriteXMLLog(rig.session, QStringLiteral("dave@localhost"),
                {LogEntry(rig.session, {QStringLiteral("dave@localhost/x"), rig.session.BareJID(), QStringLiteral("hi"),
                                        QDateTime(QDate(2026, 3, 4), QTime(9, 0))})});
    TFrmMessageManager* form = Open();
    TMsgPageView* view = form->PageView();

    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    // Clears the selection, so Delete has to ask for a contact instead of touching a log.
    form->TreeUser()->setCurrentItem(nullptr);
    form->Delete();
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("请选择联系人!"));

    QTreeWidgetItem* bob = form->RootNode()->child(0)->child(0);
    form->TreeUser()->setCurrentItem(bob);
    EXPECT_EQ(view->lvResult()->topLevelItemCount(), 4);
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    form->Delete();
    EXPECT_TRUE(QFile::exists(LogPathOf(rig.session, kBob)));

    // Clearing here drops the boxes shown so far, so the list read below holds just the question
    // and the success message, in that order.
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    {
        // The call shows two boxes but only the question has an answer set. The closer therefore
        // lives for as long as the call and is gone before the checks run.
        BoxCloser closer;
        form->Delete();
    }
    const QList<ZarnMessageBox::Record> shown = ZarnMessageBox::Shown();
    ASSERT_EQ(shown.size(), 2);
    EXPECT_EQ(shown[0].text, QStringLiteral("您确认要把该联系人历史消息删除吗？"));
    EXPECT_EQ(shown[0].caption, QStringLiteral("删除历史消息"));
    EXPECT_EQ(shown[1].text, QStringLiteral("删除历史消息成功!"));
    EXPECT_FALSE(QFile::exists(LogPathOf(rig.session, kBob)));
    // Compares with the pointer taken before the deletion: the refresh must leave the contact's
    // item in the tree and selected.
    EXPECT_EQ(form->TreeUser()->currentItem(), bob);
    EXPECT_EQ(view->lvResult()->topLevelItemCount(), 0);

    // A stranger's node goes with its log.
    ASSERT_EQ(form->StrangerNode()->childCount(), 1);
    form->TreeUser()->setCurrentItem(form->StrangerNode()->child(0));
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    {
        BoxCloser closer;
        form->Delete();
    }
    EXPECT_EQ(form->StrangerNode()->childCount(), 0);
}

// A log written while the window is open appears only after Refresh. A chat started from a
// stranger's node must go to the full address found in the log, resource included, and not to the
// bare one.
TEST_F(GlobalManager, RefreshReadsNewLogsAndChatsGoToTheLoggedJid)
{
    TFrmMessageManager* form = Open();
    EXPECT_EQ(form->StrangerNode()->childCount(), 0);
    WriteLogOf(rig.session, QStringLiteral("frank@localhost"), 1);
    form->Refresh();
    EXPECT_EQ(Children(form->StrangerNode()), QStringList{QStringLiteral("frank(frank@localhost/r)")});
    // Drops the calls recorded while the window opened, so the exact comparison below sees the
    // chat calls alone.
    rig.rig.im.windows.calls.clear();
    form->StartChatWith(form->StrangerNode()->child(0));
    form->StartChatWith(form->StrangerNode());  // not a contact: nothing
    EXPECT_EQ(rig.rig.im.windows.calls, QStringList{QStringLiteral("StartChat frank@localhost/r shown")});
}

TEST_F(GlobalManager, ASecondShowRestoresTheOneWindow)
{
    TFrmMessageManager* first = Open();
    // Minimized first, so that the second show has something to restore. It must return the same
    // window and bring it back up.
    first->showMinimized();
    TFrmMessageManager* second = ShowMessageManager(rig.session);
    EXPECT_EQ(first, second);
    EXPECT_FALSE(second->isMinimized());
}

// ---- the history picker -----------------------------------------------------

class Picker : public ::testing::Test
{
protected:
    RosterRig rig;
};

// With nothing to offer the dialog opens on page 1, the rooms, and gives an empty address.
TEST_F(Picker, NoLogsLeaveOkDisabled)
{
    TfrmGetHistory dialog(rig.session);
    dialog.Fill();
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("打开历史消息记录"));
    EXPECT_EQ(dialog.lvRoster()->count(), 0);
    EXPECT_EQ(dialog.lvRoom()->count(), 0);
    EXPECT_EQ(dialog.Pages()->currentIndex(), 1);
    EXPECT_FALSE(dialog.btnOk()->isEnabled());
    EXPECT_TRUE(dialog.Jid().isEmpty());
}

// The picker crosses the logs on disk with the roster. Five logs are written; three belong to
// contacts, one to a room, which is recognised by its address without being in the roster, and
// "gone" belongs to nobody any more and is left out.
TEST_F(Picker, OffersContactsWithLogsAndRoomsByTheirJid)
{
    rig.Contact(kBob, QStringLiteral("鲍勃"), {});
    rig.Contact(QStringLiteral("carol@localhost"), QStringLiteral("卡罗"), {});
    rig.Contact(QStringLiteral("q1@oicq.localhost"), QStringLiteral("企鹅"), {});
    rig.Online(QStringLiteral("carol@localhost"), QStringLiteral("dnd"));
    rig.Online(QStringLiteral("q1@oicq.localhost"), QStringLiteral("away"));
    for (const QString& jid : {kBob, QStringLiteral("carol@localhost"), QStringLiteral("q1@oicq.localhost"),
                              QStringLiteral("gone@localhost"), QStringLiteral("team@conference.x")})
        WriteLogOf(rig.session, jid, 1);
    // A log named with the lower-case extension is found as well.
    ASSERT_TRUE(QFile::rename(LogPathOf(rig.session, QStringLiteral("carol@localhost")),
                              LogFolder(rig.session) + QStringLiteral("carol_localhost.xml")));

    TfrmGetHistory dialog(rig.session);
    dialog.Fill();
    QStringList captions;
    QList<int> images;
    // Captions and image numbers are read in row order, so an index into captions is also a row of
    // the list and an index into images. The image number is kept in the item's data under
    // UserRole + 2.
    for (int i = 0; i < dialog.lvRoster()->count(); ++i) {
        captions << dialog.lvRoster()->item(i)->text();
        images << dialog.lvRoster()->item(i)->data(Qt::UserRole + 2).toInt();
    }
    // Sorted by caption; the contact who left the roster is not offered.
    EXPECT_EQ(captions.size(), 3);
    EXPECT_TRUE(captions.contains(QStringLiteral("鲍勃")));
    EXPECT_FALSE(captions.contains(QStringLiteral("gone")));
    const int bob = captions.indexOf(QStringLiteral("鲍勃"));
    // Bob was never put online and takes the image of an offline contact. Carol's image follows
    // her "dnd", and the third contact's comes from its gateway's own set.
    EXPECT_EQ(images[bob], 0);
    EXPECT_EQ(images[captions.indexOf(QStringLiteral("卡罗"))], 3);
    EXPECT_EQ(images[captions.indexOf(QStringLiteral("企鹅"))], 51);

    ASSERT_EQ(dialog.lvRoom()->count(), 1);
    EXPECT_EQ(dialog.lvRoom()->item(0)->text(), QStringLiteral("team"));
    EXPECT_EQ(dialog.lvRoom()->item(0)->data(Qt::UserRole + 2).toInt(), 21);
    EXPECT_FALSE(dialog.btnOk()->isEnabled());
    // Selecting the row is enough to set the address and enable the button; no click is needed.
    dialog.lvRoom()->item(0)->setSelected(true);
    EXPECT_TRUE(dialog.btnOk()->isEnabled());
    EXPECT_EQ(dialog.Jid(), QStringLiteral("team@conference.x"));
    // Showing the other page without a selection clears the result.
    dialog.Pages()->setCurrentIndex(0);
    EXPECT_FALSE(dialog.btnOk()->isEnabled());
    EXPECT_TRUE(dialog.Jid().isEmpty());
    dialog.lvRoster()->item(bob)->setSelected(true);
    EXPECT_EQ(dialog.Jid(), kBob);
}

struct GatewayCase
{
    // Names the case by gateway and status.
    const char* name;
    const char* jid;
    const char* show;  // nullptr: offline
    int image;
};

class PickerGateways : public ::testing::TestWithParam<GatewayCase>
{
};

// The set of images is chosen by the gateway named in the address's domain, and the image within
// it by the status. "PlainXa" has no gateway and shows the ordinary image for the same "xa" that
// "MsnXa" takes from its gateway's set.
TEST_P(PickerGateways, TakeTheGatewaysOwnIcon)
{
    const GatewayCase c = GetParam();
    RosterRig rig;
    const QString jid = QString::fromLatin1(c.jid);
    rig.Contact(jid, QStringLiteral("x"), {});
    // A null pointer leaves the contact offline, while an empty string puts it online without a
    // particular status. For the same address this makes the difference between image 49 and 48.
    if (c.show)
        rig.Online(jid, QString::fromLatin1(c.show));
    WriteLogOf(rig.session, jid, 1);
    TfrmGetHistory dialog(rig.session);
    dialog.Fill();
    ASSERT_EQ(dialog.lvRoster()->count(), 1);
    EXPECT_EQ(dialog.lvRoster()->item(0)->data(Qt::UserRole + 2).toInt(), c.image);
}

// Each gateway appears at least once, with the statuses spread over them. Only oicq is tried both
// offline and online.
INSTANTIATE_TEST_SUITE_P(Table, PickerGateways,
                         ::testing::Values(GatewayCase{"OicqOffline", "a@oicq.x", nullptr, 49}, GatewayCase{"OicqOnline", "a@oicq.x", "", 48},
                                           GatewayCase{"MsnXa", "a@msn.x", "xa", 46}, GatewayCase{"IcqDnd", "a@icq.x", "dnd", 55},
                                           GatewayCase{"AimAway", "a@aim.x", "away", 61}, GatewayCase{"YahooOnline", "a@yahoo.x", "chat", 63},
                                           GatewayCase{"PlainXa", "a@plain.x", "xa", 6}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- the log loader ---------------------------------------------------------

TEST(LogBook, MungedNamesAreFoundWithoutRegardToCase)
{
    RosterRig rig;
    for (const QString& jid : {QStringLiteral("a b@x"), QStringLiteral("c:d@x/res"), kBob}) {
        WriteLogOf(rig.session, jid, 1);
        const QString file = FindXmlLog(LogFolder(rig.session), jid);
        EXPECT_TRUE(file.endsWith(MungeName(jid) + QStringLiteral(".XML"))) << file.toStdString();
        EXPECT_FALSE(MungeName(jid).contains(u'@') || MungeName(jid).contains(u'/') || MungeName(jid).contains(u':') ||
                     MungeName(jid).contains(u' '));
    }
    EXPECT_TRUE(FindXmlLog(LogFolder(rig.session), QStringLiteral("nobody@x")).isEmpty());
    EXPECT_TRUE(XmlLogFileNames(QStringLiteral("/nonexistent/folder")).isEmpty());
}

// An unclosed document and an empty one are both refused, remembered in loading order and treated
// as logs without messages. One bad file must not keep the next from loading.
TEST(LogBook, BadLogsAreKeptAsFailedAndGiveNoMessages)
{
    TMsgLogBook book;
    EXPECT_FALSE(book.LoadBytes(QStringLiteral("a.XML"), "<Log><message>"));
    EXPECT_FALSE(book.LoadBytes(QStringLiteral("b.XML"), QByteArray()));
    EXPECT_TRUE(book.LoadBytes(QStringLiteral("c.XML"), "<Log><message fromnick='n' Date='d'><body>x</body></message></Log>"));
    EXPECT_EQ(book.Failed(), (QStringList{QStringLiteral("a.XML"), QStringLiteral("b.XML")}));
    EXPECT_TRUE(book.Messages(QStringLiteral("a.xml")).isEmpty());
    // File names are looked up without regard to case, but the search text is not: "n" matches the
    // nickname, "N" nothing. The body is "x", so the hit can only come from the nickname.
    ASSERT_EQ(book.Messages(QStringLiteral("C.xml")).size(), 1);
    EXPECT_EQ(book.Search(QStringLiteral("n")).size(), 1);
    EXPECT_TRUE(book.Search(QStringLiteral("N")).isEmpty());
}

// ---- the history page in parts ------------------------------------------------

struct PartCase
{
    const char* name;
    int messages;
    int parts;
    // Rows in the final part alone: 250 messages make 100 + 100 + 50, so 50.
    int lastPartRows;
};

class HistoryParts : public ::testing::TestWithParam<PartCase>
{
};

// The page of a long history is cut into parts of 100 rows in the log's order,
// each a whole table of its own.
TEST_P(HistoryParts, HoldEveryRowInOrder)
{
    const PartCase c = GetParam();
    RosterRig rig;
    WriteLogOf(rig.session, kBob, c.messages);
    const TLogPage page = TransformLog(LogPathOf(rig.session, kBob));
    ASSERT_TRUE(page.Ok);
    const QString html = QString::fromUtf8(page.Html);
    const QString open = QStringLiteral("<div class=\"part\"><table>");
    EXPECT_EQ(html.count(open), c.parts);
    EXPECT_EQ(html.count(QStringLiteral("</table></div>")), c.parts);
    // One row more than there are messages. An empty log has that row too although it has no part,
    // so it stands outside the parts.
    EXPECT_EQ(html.count(QStringLiteral("<tr")), c.messages + 1);
    // Without a part there is no last one to cut out of the page, and the checks below would have
    // nothing to look at.
    if (c.parts == 0)
        return;
    const QString last = html.mid(html.lastIndexOf(open));
    EXPECT_EQ(last.count(QStringLiteral("<tr")), c.lastPartRows);
    EXPECT_TRUE(last.contains(QStringLiteral("第%1条").arg(c.messages)));
    // The last message must follow the one before it. With a single message the text for number 0
    // is not found and gives -1, so the check still asks that message 1 be present.
    EXPECT_GT(html.indexOf(QStringLiteral("第%1条<").arg(c.messages)), html.indexOf(QStringLiteral("第%1条<").arg(c.messages - 1)));
}

// 100 messages fill one part exactly, and 101 open a second part with a single row.
INSTANTIATE_TEST_SUITE_P(Table, HistoryParts,
                         ::testing::Values(PartCase{"Empty", 0, 0, 0}, PartCase{"One", 1, 1, 1}, PartCase{"Full", 100, 1, 100},
                                           PartCase{"OneMore", 101, 2, 1}, PartCase{"ThreeParts", 250, 3, 50}),
                         [](const auto& info) { return std::string(info.param.name); });

// The history page and the contact's message panels show a log in the same
// order: conversation by conversation, each by the time its messages carry,
// however the log holds them. Entries written before they carried a stamp
// keep their place; a style sheet already in the folder that sorts by
// "DateTime" shows the same order.
TEST(HistoryOrder, ThePageAndThePanelsShareTheOrder)
{
    RosterRig rig;
    const TJabberSession& session = rig.session;
    const auto at = [](int hour) { return QDateTime(QDate(2026, 3, 4), QTime(hour, 0)); };
    const auto entry = [&](const char* body, int hour) {
        return LogEntry(session, {kBob + QStringLiteral("/r"), session.BareJID(), QString::fromUtf8(body), at(hour)});
    };
    // Conversation 1 ran late at night and got the morning's held messages
    // after the live ones; conversation 2 came before its stamps say.
    WriteXMLLog(session, kBob, {entry("live-22", 22), entry("held-07", 7), entry("held-08", 8)});
    WriteXMLLog(session, kBob, {entry("second-2", 2), entry("second-1", 1)});
    QFile file(LogPathOf(session, kBob));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray bytes = file.readAll();
    file.close();
    // Entries of an old version, without stamp: written order.
    bytes.replace("</Log>", "<message SessionID=\"3\" Date=\"2026-03-05\"><body>old-b</body></message>"
                            "<message SessionID=\"3\" Date=\"2026-03-05\"><body>old-a</body></message></Log>");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    ASSERT_EQ(file.write(bytes), bytes.size());
    file.close();
    // Hours 22, 7, 8 become 7, 8, 22 within the first conversation and 2, 1 become 1, 2 in the
    // second. The second stays behind the first although its hours are earlier. The entries
    // without a stamp stay as written, "old-b" before "old-a".
    const QStringList expected{"held-07", "held-08", "live-22", "second-1", "second-2", "old-b", "old-a"};

    const auto bodies = [](const QList<TLogMessage>& messages) {
        QStringList out;
        for (const TLogMessage& message : messages)
            out << message.Body;
        return out;
    };
    auto reader = std::make_shared<TMsgLogReader>();
    ASSERT_TRUE(reader->OpenFile(file.fileName()));
    // Twenty a page holds all seven messages, so the first page shows the complete order.
    TMsgPager panel(20);
    panel.SetLog(reader);
    EXPECT_EQ(bodies(panel.PageMessages()), expected);
    EXPECT_EQ(panel.GroupNames(), (QStringList{TMsgPager::AllGroup, QStringLiteral("2026-03-04"), QStringLiteral("2026-03-05")}));
    TMsgLogBook book;
    ASSERT_TRUE(book.LoadFile(LogFolder(session), QFileInfo(file.fileName()).fileName()));
    EXPECT_EQ(bodies(book.Messages(QFileInfo(file.fileName()).fileName())), expected);

    // Recovers the page's order by finding where each body stands between tags and sorting by
    // position. A body that is missing has position -1, comes first and turns into an empty
    // string, so the comparison fails. The log is transformed anew on each call, so a changed
    // style sheet takes effect.
    const auto pageOrder = [&] {
        const TLogPage page = TransformLog(file.fileName());
        EXPECT_TRUE(page.Ok);
        const QString html = QString::fromUtf8(page.Html);
        QList<std::pair<qsizetype, QString>> found;
        for (const QString& body : expected)
            found.append({html.indexOf(QStringLiteral(">%1<").arg(body)), body});
        std::sort(found.begin(), found.end());
        QStringList out;
        for (const auto& [where, body] : found)
            out << (where < 0 ? QString() : body);
        return out;
    };
    EXPECT_EQ(pageOrder(), expected);
    QFile sheet(LogFolder(session) + IMLog::StyleSheetName);
    ASSERT_TRUE(sheet.open(QIODevice::ReadWrite));
    QByteArray text = sheet.readAll();
    // Makes sure the replacement below really changes the sheet; otherwise the second comparison
    // would repeat the first and prove nothing.
    ASSERT_TRUE(text.contains("<xsl:sort select=\"@stamp\"/>"));
    text.replace("<xsl:sort select=\"@stamp\"/>", "<xsl:sort select=\"@DateTime\"/>");
    // Reading left the position at the end of the file. Emptying it first makes the new text
    // replace the old instead of following it, and closing the file writes it out before the next
    // transformation.
    sheet.resize(0);
    sheet.write(text);
    sheet.close();
    EXPECT_EQ(pageOrder(), expected);
}

// Parts far below the view are laid out only when reached, yet find searches them.
TEST(HistoryWindow, FindReachesTheLastRowOfALongHistory)
{
    RosterRig rig;
    WriteLogOf(rig.session, kBob, 250);
    TfmMsgHistory form(rig.session);
    form.show();
    QSignalSpy loaded(&form, &TfmMsgHistory::pageLoaded);
    form.SetJid(kBob);
    ASSERT_TRUE(form.PageUrl().isLocalFile());
    // Loading is asynchronous, and a signal may belong to another page than the one asked for. The
    // loop goes on until the browser is at the history's address and the latest load reported
    // success, waiting up to 30 seconds for each signal.
    while (form.HisBrowser()->url() != form.PageUrl() || loaded.isEmpty() || !loaded.last().at(0).toBool()) {
        loaded.clear();
        ASSERT_TRUE(loaded.wait(30000));
    }
    // The result arrives by signal after FindNext has returned, so the spy is set up first.
    QSignalSpy found(form.HisBrowser()->page(), &QWebEnginePage::findTextFinished);
    form.ShowFindBar();
    // With 250 messages this text stands in the very last row, in the third part, and nowhere
    // else, hence the single match.
    form.FindBox()->setText(QStringLiteral("第250条"));
    form.FindNext();
    ASSERT_TRUE(found.wait(30000));
    const auto result = found.last().at(0).value<QWebEngineFindTextResult>();
    EXPECT_EQ(result.numberOfMatches(), 1);
    EXPECT_EQ(result.activeMatch(), 1);
}

} // namespace

namespace {

// ---- the sound settings button ----------------------------------------------

struct SoundCase
{
    const char* name;
    bool gnome;
    bool pavucontrol;
    // The command line the started program must have recorded, without the trailing blank.
    const char* recorded;  // nullptr: the button is disabled
};

// PATH belongs to the whole process, so it is saved before and put back after each case, even when
// an ASSERT leaves the test early.
class SoundButton : public ::testing::TestWithParam<SoundCase>
{
protected:
    void SetUp() override { savedPath = qgetenv("PATH"); }
    void TearDown() override { qputenv("PATH", savedPath); }
    QByteArray savedPath;
};

// Puts small scripts in place of the real programs into a folder of their own and makes that
// folder the whole PATH, so what is installed on the machine has no influence. When both programs
// are present, gnome-control-center is preferred.
TEST_P(SoundButton, StartsTheDesktopsSoundSettingsOrSaysWhyNot)
{
    const SoundCase c = GetParam();
    QTemporaryDir bin;
    const QString record = bin.filePath(QStringLiteral("record"));
    for (const auto& [present, name] : {std::pair{c.gnome, "gnome-control-center"}, std::pair{c.pavucontrol, "pavucontrol"}}) {
        if (!present)
            continue;
        QFile script(bin.filePath(QString::fromLatin1(name)));
        ASSERT_TRUE(script.open(QIODevice::WriteOnly));
        // The script writes its name and arguments to a temporary file and then renames it, so the
        // record never exists half written; the wait below only looks whether it exists. mv needs
        // its full path because PATH holds nothing but this folder.
        script.write(QStringLiteral("#!/bin/sh\necho \"%1 $*\" > '%2.tmp' && /bin/mv '%2.tmp' '%2'\n").arg(QString::fromLatin1(name), record).toUtf8());
        script.close();
        script.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    }
    // Set before the form loads, since the button's state is expected to match the programs found
    // by then.
    qputenv("PATH", bin.path().toUtf8());
    RosterRig rig;
    TfmOptions form(rig.session);
    form.Load();
    EXPECT_EQ(form.btnNoticeSound()->isEnabled(), c.recorded != nullptr);
    // With neither program the button is disabled and its tooltip has to give a reason. Nothing is
    // started, so there is no record to wait for.
    if (!c.recorded) {
        EXPECT_FALSE(form.btnNoticeSound()->toolTip().isEmpty());
        return;
    }
    form.btnNoticeSound()->click();
    // The program runs as a process of its own, so its record is waited for, up to 10 seconds.
    ASSERT_TRUE(WaitUntil([&] { return QFile::exists(record); }, 10000));
    QFile file(record);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    // Trimming removes the line end and the blank that the script leaves after the name when there
    // are no arguments, as with pavucontrol.
    EXPECT_EQ(file.readAll().trimmed(), QByteArray(c.recorded));
}

INSTANTIATE_TEST_SUITE_P(Table, SoundButton,
                         ::testing::Values(SoundCase{"Gnome", true, true, "gnome-control-center sound"},
                                           SoundCase{"Pavucontrol", false, true, "pavucontrol"},
                                           SoundCase{"None", false, false, nullptr}),
                         [](const auto& info) { return std::string(info.param.name); });

// ---- preferences cancel and DebugMsg ------------------------------------------

TEST(Preferences, CancelSavesNothing)
{
    RosterRig rig;
    TPrefController& prefs = rig.session.Prefs();
    prefs.SetInt(IMConst::PrefNotifyOnline, 16);
    TfmOptions form(rig.session);
    form.Load();
    EXPECT_EQ(form.windowTitle(), QStringLiteral("选项"));
    EXPECT_EQ(form.Pages()->count(), 2);
    form.chkOnlineNotice()->setChecked(false);
    form.btnCancel()->click();
    EXPECT_EQ(form.ModalResult(), 2);
    EXPECT_EQ(prefs.GetInt(IMConst::PrefNotifyOnline), 16);
}

// A message reaches the console only while one exists and is visible; earlier ones are dropped,
// not kept for later. That is why the text after show() is "shown" alone.
TEST(DebugMessages, GoToTheVisibleConsoleAsRedLines)
{
    RosterRig rig;
    MainSession = &rig.session;
    TMivoWindows& windows = TMivoWindows::Install();
    windows.DebugMsg(QStringLiteral("before"));  // no console: nothing
    // Has no parent. CloseDebugConsole at the end disposes of it, after which Instance() is null.
    auto* console = new TfrmDebug(rig.session);
    EXPECT_EQ(console->lblJID()->text(), QStringLiteral("(Disconnected)"));
    windows.DebugMsg(QStringLiteral("hidden"));
    EXPECT_EQ(console->LineCount(), 0);
    console->show();
    windows.DebugMsg(QStringLiteral("shown"));
    EXPECT_EQ(console->MsgDebug()->toPlainText(), QStringLiteral("shown\n"));
    EXPECT_EQ(TfrmDebug::Instance(), console);

    // Find goes on from the selection and wraps round once.
    console->AddLine(QStringLiteral("abc"), TfrmDebug::MsgColor);
    console->AddLine(QStringLiteral("xbx"), TfrmDebug::MsgColor);
    ASSERT_TRUE(console->FindText(QStringLiteral("b")));
    // The text is "shown", "abc", "xbx", each with a line end. The first line takes positions 0 to
    // 5 and the second starts at 6, so its "b" is at 7. The third starts at 10, so its "b" is at
    // 11, and the search after that wraps back to 7.
    EXPECT_EQ(console->MsgDebug()->textCursor().selectionStart(), 7);
    ASSERT_TRUE(console->FindText(QStringLiteral("b")));
    EXPECT_EQ(console->MsgDebug()->textCursor().selectionStart(), 11);
    ASSERT_TRUE(console->FindText(QStringLiteral("b")));
    EXPECT_EQ(console->MsgDebug()->textCursor().selectionStart(), 7);
    EXPECT_FALSE(console->FindText(QStringLiteral("nowhere")));

    // Templates with fresh ids.
    console->PutTemplate(QStringLiteral("<presence to=\"\" id=\""), QStringLiteral("\"/>"));
    const QString first = console->MemoSend()->toPlainText();
    console->PutTemplate(QStringLiteral("<presence to=\"\" id=\""), QStringLiteral("\"/>"));
    EXPECT_TRUE(first.startsWith(QStringLiteral("<presence to=\"\" id=\"jcl_"))) << first.toStdString();
    // The template is the same both times, so the texts can differ only by the id placed between
    // its two halves.
    EXPECT_NE(console->MemoSend()->toPlainText(), first);
    CloseDebugConsole();
    EXPECT_EQ(TfrmDebug::Instance(), nullptr);
    // The global points at this test's local session and must not outlive it.
    MainSession = nullptr;
}

} // namespace
