// The roster tree with its check boxes, and the two contact pickers.
#include "RosterTestSupport.h"
#include "TPrefController.h"
#include "TfmNewRoom.h"
#include "TfrmBroadcastMsg.h"
#include "TfrmBroadcastSMS.h"
#include "TfrmSendContact.h"
#include "TfrmGetContact.h"
#include "TfrmSelContact.h"
#include "TframeTreeRoster.h"
#include "WindowShot.h"

#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QLineEdit>
#include <QListWidget>
#include <QPushButton>
#include <QTabWidget>
#include <QTimer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// The fixture fills a session with five contacts and one presence and puts a bare roster frame on
// it. The constructor stops short of LoadRoster, so a test can still set preferences or add
// contacts first and then chooses with the argument whether offline contacts are left out.
class TreeRosterTest : public ::testing::Test
{
protected:
    // The contacts cover the cases of the tree: Anna and Bert in one group, Cleo in two, Dora with
    // a subscription still pending and no group, Egon with no subscription at all. Anna alone is
    // online.
    TreeRosterTest()
    {
        r.Contact(QStringLiteral("a@localhost"), QStringLiteral("Anna"), {QStringLiteral("同事")});
        r.Contact(QStringLiteral("b@localhost"), QStringLiteral("Bert"), {QStringLiteral("同事")});
        r.Contact(QStringLiteral("c@localhost"), QStringLiteral("Cleo"), {QStringLiteral("同事"), QStringLiteral("朋友")});
        r.Contact(QStringLiteral("d@localhost"), QStringLiteral("Dora"), {}, QStringLiteral("none"), QStringLiteral("subscribe"));
        r.Contact(QStringLiteral("e@localhost"), QStringLiteral("Egon"), {QStringLiteral("朋友")}, QStringLiteral("none"));
        r.Online(QStringLiteral("a@localhost"), QStringLiteral("away"), QStringLiteral("午饭"));
        frame.Initialize();
        // The clicks in Press aim at real row rectangles, so the frame needs a size and has to be
        // shown before a test presses anything.
        frame.resize(300, 500);
        frame.show();
    }
    // The destructor's body runs before the members are destroyed, so Finalize still finds the
    // frame and its session alive.
    ~TreeRosterTest() override { frame.Finalize(); }

    // A contact has one node for each group it is shown in, and `which` picks among them.
    // QList::value gives nullptr when there is no such node, so a test can check for absence
    // without looking at the size first.
    QTreeWidgetItem* Node(const QString& jid, int which = 0) const { return frame.NodesOf(jid).value(which); }
    static QStringList Jids(const QList<TJabberRosterItem*>& items)
    {
        QStringList jids;
        for (const TJabberRosterItem* item : items)
            jids << item->JabberID.Jid();
        // Sorting makes the comparison independent of the order of nodes in the tree. Duplicates
        // stay, so a contact returned for two checked nodes is listed twice.
        jids.sort();
        return jids;
    }
    // A press in the middle of the node's row, right of the check box range.
    void Press(QTreeWidgetItem* node)
    {
        // The rectangle is valid only while the row can be seen: a node under a collapsed parent
        // has none, and the press would miss it. Expand the parent first, as the test of the
        // offline group does.
        const QRect rect = frame.treeRoster()->visualItemRect(node);
        frame.PressAt(QPoint(rect.right() - 2, rect.center().y()));
    }

    // The order of these two members matters: the frame takes the session by reference, so the rig
    // has to be constructed before it and destroyed after it.
    RosterRig r;
    TframeTreeRoster frame{r.session};
};

TEST_F(TreeRosterTest, ShapeOfTheTree)
{
    frame.LoadRoster(false);
    QTreeWidget* tree = frame.treeRoster();
    // Without an offline group everything hangs below one root, which puts groups at level 1 and
    // contacts at level 2.
    ASSERT_EQ(tree->topLevelItemCount(), 1);
    EXPECT_EQ(frame.RootNode()->text(0), QStringLiteral("全部"));
    ASSERT_NE(frame.GroupNode(QStringLiteral("同事")), nullptr);
    EXPECT_EQ(frame.GroupNode(QStringLiteral("同事"))->childCount(), 3);
    // Cleo is filed under 同事 and 朋友 and gets a node in both.
    EXPECT_EQ(frame.NodesOf(QStringLiteral("c@localhost")).size(), 2);
    // The pending contact under "其他联系人" with its suffix; a contact without
    // subscription is left out.
    EXPECT_EQ(Node(QStringLiteral("d@localhost"))->text(0), QStringLiteral("Dora (Pending)"));
    // Dora has no group of her own, so she falls under the group for contacts without one.
    EXPECT_EQ(Node(QStringLiteral("d@localhost"))->parent()->text(0), QStringLiteral("其他联系人"));
    EXPECT_TRUE(frame.NodesOf(QStringLiteral("e@localhost")).isEmpty());
    EXPECT_EQ(TframeTreeRoster::NodeLevel(Node(QStringLiteral("a@localhost"))), 2);
    EXPECT_TRUE(frame.GroupNode(QStringLiteral("同事"))->isExpanded());
    // Inline status (on by default) follows the name.
    EXPECT_EQ(Node(QStringLiteral("a@localhost"))->text(0), QStringLiteral("Anna (午饭)"));
}

// A node's state is 1 for unchecked, 2 for checked and 3 for partly checked. A press on a contact
// has to update its group and the root above it, a press on a group or the root has to reach the
// contacts below.
TEST_F(TreeRosterTest, ChecksPropagateDownAndUp)
{
    frame.LoadRoster(false);
    QTreeWidgetItem* group = frame.GroupNode(QStringLiteral("同事"));
    QTreeWidgetItem* root = frame.RootNode();
    struct Step
    {
        const char* press;  // JID of a contact, or "group", or "root"
        int contact_a, contact_b, group, root;
    };
    // The rows build on one another: each press starts from the state the row before left behind.
    // After the third press 同事 is full and reads 2, but the root stays 3, because Cleo's other
    // node in 朋友 and Dora's are still unchecked. The fourth press finds the group at 2 and clears
    // it, which takes the root back to 1.
    const Step steps[] = {
        {"a@localhost", 2, 1, 3, 3},
        {"b@localhost", 2, 2, 3, 3},  // Cleo still unchecked in 同事
        {"c@localhost", 2, 2, 2, 3},  // Cleo's first node; 朋友 still not
        {"group", 1, 1, 1, 1},
        {"group", 2, 2, 2, 3},
        {"root", 2, 2, 2, 2},
        {"root", 1, 1, 1, 1},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.press);
        const QString what = QString::fromLatin1(s.press);
        // The two words stand for the nodes fetched above; anything else is taken as a JID, and
        // Node gives its first node. The pointers stay usable through the loop since nothing
        // reloads the tree.
        Press(what == u"group" ? group : what == u"root" ? root : Node(what));
        EXPECT_EQ(TframeTreeRoster::NodeState(Node(QStringLiteral("a@localhost"))), s.contact_a);
        EXPECT_EQ(TframeTreeRoster::NodeState(Node(QStringLiteral("b@localhost"))), s.contact_b);
        EXPECT_EQ(TframeTreeRoster::NodeState(group), s.group);
        EXPECT_EQ(TframeTreeRoster::NodeState(root), s.root);
    }
    // A partly checked node becomes checked.
    Press(Node(QStringLiteral("a@localhost")));
    // Anna alone is checked here, so the group starts the next press from 3. That press must fill
    // the group and not clear it.
    ASSERT_EQ(TframeTreeRoster::NodeState(group), 3);
    Press(group);
    EXPECT_EQ(TframeTreeRoster::NodeState(group), 2);
    // Cleo comes back once: her node in 同事 was checked along with the group, the one in 朋友 was
    // not.
    EXPECT_EQ(Jids(frame.GetCheckedItems()), (QStringList{"a@localhost", "b@localhost", "c@localhost"}));
}

TEST_F(TreeRosterTest, TwoContactsOfAGroupChecked)
{
    // The group has exactly two members, so the step from partly to fully checked comes with the
    // second press. Both are added before LoadRoster, which builds the nodes from the roster.
    r.Contact(QStringLiteral("f@localhost"), QStringLiteral("Fritz"), {QStringLiteral("小组")});
    r.Contact(QStringLiteral("g@localhost"), QStringLiteral("Gerd"), {QStringLiteral("小组")});
    frame.LoadRoster(false);
    QTreeWidgetItem* group = frame.GroupNode(QStringLiteral("小组"));
    Press(Node(QStringLiteral("f@localhost")));
    EXPECT_EQ(TframeTreeRoster::NodeState(group), 3);
    // The root stays partly checked while contacts of other groups are unchecked.
    EXPECT_EQ(TframeTreeRoster::NodeState(frame.RootNode()), 3);
    Press(Node(QStringLiteral("g@localhost")));
    EXPECT_EQ(TframeTreeRoster::NodeState(group), 2);
}

TEST_F(TreeRosterTest, CheckItemsChecksTheFirstNodeMet)
{
    frame.LoadRoster(false);
    frame.CheckItems({r.session.Roster().Find(QStringLiteral("c@localhost"))});
    const QList<QTreeWidgetItem*> nodes = frame.NodesOf(QStringLiteral("c@localhost"));
    ASSERT_EQ(nodes.size(), 2);
    // The count leaves open which of Cleo's two nodes was taken; it only requires that one is
    // checked and the other left alone.
    int checked = 0;
    for (const QTreeWidgetItem* node : nodes)
        checked += TframeTreeRoster::NodeState(node) == 2;
    EXPECT_EQ(checked, 1);
    EXPECT_EQ(Jids(frame.GetCheckedItems()), QStringList{"c@localhost"});
    frame.CheckAll();
    // CheckAll works on nodes, not on contacts, so Cleo is returned twice. Dora counts too, while
    // Egon has no node to check.
    EXPECT_EQ(Jids(frame.GetCheckedItems()), (QStringList{"a@localhost", "b@localhost", "c@localhost", "c@localhost", "d@localhost"}));
}

TEST_F(TreeRosterTest, OfflineGroupIsNotReturnedWhenChecked)
{
    // The preference is set before LoadRoster(true), so that the offline contacts are gathered
    // under a node of their own in this load.
    r.session.Prefs().SetBool(QStringLiteral("roster_offline_group"), true);
    frame.LoadRoster(true);
    ASSERT_NE(frame.OfflineNode(), nullptr);
    EXPECT_EQ(frame.OfflineNode()->text(0), QStringLiteral("脱机"));
    QTreeWidgetItem* bert = Node(QStringLiteral("b@localhost"));
    ASSERT_NE(bert, nullptr);
    // The offline node starts collapsed.
    EXPECT_FALSE(frame.OfflineNode()->isExpanded());
    // Bert's node exists while its parent is collapsed, but his row has no rectangle to press
    // until the parent is open.
    frame.OfflineNode()->setExpanded(true);
    EXPECT_EQ(bert->parent(), frame.OfflineNode());
    Press(bert);
    EXPECT_EQ(TframeTreeRoster::NodeState(bert), 2);
    // The state of 2 just above shows that the press did arrive, so the empty list comes from
    // GetCheckedItems passing over the offline node.
    EXPECT_TRUE(frame.GetCheckedItems().isEmpty());
    // Anna is online and keeps her group.
    EXPECT_EQ(Node(QStringLiteral("a@localhost"))->parent()->text(0), QStringLiteral("同事"));
}

// "创建会议" offers contacts to invite, never the user: this client's own
// presence does not make the user's account one of them. Another of the
// user's resources does, as in the contact list.
TEST_F(TreeRosterTest, TheUserIsNoContactToInvite)
{
    const QString own = r.session.BareJID();
    // The user's own account is put into the roster like any contact, so its absence from the tree
    // must come from the picker's rule and not from a missing entry.
    r.Contact(own, r.session.Username(), {});
    // This presence carries the session's own resource, which makes it the one of this very
    // client.
    r.Online(own, QString(), QStringLiteral("联机"), r.session.Resource());
    {
        TfmNewRoom dialog(r.session);
        TframeTreeRoster& tree = *dialog.frameTreeRoster();
        EXPECT_TRUE(tree.NodesOf(own).isEmpty());
        EXPECT_NE(tree.NodesOf(QStringLiteral("a@localhost")).value(0), nullptr);
        tree.CheckAll();
        // These are the same five entries that CheckAll gives on the plain frame, so leaving the
        // user out costs no other contact.
        EXPECT_EQ(Jids(tree.GetCheckedItems()),
                  (QStringList{"a@localhost", "b@localhost", "c@localhost", "c@localhost", "d@localhost"}));
        ShootWindow(dialog, QStringLiteral("TfmNewRoom.png"));
    }
    r.Online(own, QStringLiteral("away"), QStringLiteral("笔记本"), QStringLiteral("laptop"));
    // A second dialog is built after the new presence, so its tree is filled with both resources
    // known.
    TfmNewRoom dialog(r.session);
    const QTreeWidgetItem* node = dialog.frameTreeRoster()->NodesOf(own).value(0);
    ASSERT_NE(node, nullptr);
    // The status shown is that of the laptop, although this client's own presence with 联机 is still
    // there.
    EXPECT_EQ(node->text(0), r.session.Username() + QStringLiteral(" (笔记本)"));
}

// Group names that differ only in case are one group in every picker, as
// in the contact list: one node under the roster's spelling, and a contact
// filed under both spellings once in it.
TEST_F(TreeRosterTest, CaseOnlyGroupsAreOneGroupInEveryPicker)
{
    r.Contact(QStringLiteral("t1@localhost"), QStringLiteral("Tess"), {QStringLiteral("team")});
    r.Contact(QStringLiteral("t2@localhost"), QStringLiteral("Theo"), {QStringLiteral("Team")});
    r.Contact(QStringLiteral("t3@localhost"), QStringLiteral("Tina"), {QStringLiteral("team"), QStringLiteral("TEAM")});
    // The expected spelling is asked of the roster, so the test does not depend on which of the
    // three spellings it keeps.
    const QString shown = r.session.Roster().GroupName(QStringLiteral("TEAM"));
    TfmNewRoom room(r.session);
    TfrmBroadcastMsg broadcast(r.session);
    // The dialog lives on the stack. With this attribute set, closing it would make Qt delete an
    // object that was never allocated with new.
    broadcast.setAttribute(Qt::WA_DeleteOnClose, false);
    TfrmBroadcastSMS sms(r.session);
    sms.setAttribute(Qt::WA_DeleteOnClose, false);
    TfrmSelContact select(r.session);
    TfrmSendContact send(r.session);
    for (QWidget* picker : std::initializer_list<QWidget*>{&room, &broadcast, &sms, &select, &send}) {
        const QList<TframeTreeRoster*> trees = picker->findChildren<TframeTreeRoster*>();
        // A picker without a tree would let the inner loop run zero times and pass unnoticed.
        ASSERT_FALSE(trees.isEmpty()) << picker->metaObject()->className();
        for (TframeTreeRoster* tree : trees) {
            SCOPED_TRACE(picker->metaObject()->className());
            QStringList groups;
            for (int i = 0; i < tree->RootNode()->childCount(); ++i)
                groups << tree->RootNode()->child(i)->text(0);
            // The filter collects every group heading containing the word in any case. A second
            // heading such as "Team" beside "team" would make the list longer than one.
            EXPECT_EQ(groups.filter(QStringLiteral("team"), Qt::CaseInsensitive), QStringList{shown}) << groups.join(u',').toStdString();
            // The name is asked for in a spelling no contact uses, so a match shows that the
            // lookup ignores case.
            const QTreeWidgetItem* node = tree->GroupNode(QStringLiteral("tEaM"));
            ASSERT_NE(node, nullptr);
            // Tess, Theo and Tina make three; a fourth child would be Tina filed once for each of
            // her two spellings.
            EXPECT_EQ(node->childCount(), 3);
            EXPECT_EQ(tree->NodesOf(QStringLiteral("t3@localhost")).size(), 1);
            tree->CheckItems({r.session.Roster().Find(QStringLiteral("t1@localhost")), r.session.Roster().Find(QStringLiteral("t2@localhost")),
                              r.session.Roster().Find(QStringLiteral("t3@localhost"))});
            // CheckItems checks one node for a contact, so a doubled Tina would leave a node
            // unchecked and the group at 3.
            EXPECT_EQ(TframeTreeRoster::NodeState(node), 2);
        }
    }
}

// The contact pickers of 创建会议 and 群发消息 draw a row with inline status
// as its name, then the status in the inline colour after it: each once,
// for right-to-left and mixed names and statuses too. The row is drawn as
// the user sees it, with the status and again without it: the name's
// pixels are the same, and all the status adds is in the inline colour,
// right of the name, as wide as the status text.
struct StatusRowCase
{
    // GoogleTest prints the parameter of a failing case through this function; without it the
    // struct would appear as raw bytes.
    friend void PrintTo(const StatusRowCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    QString nick;
    QString status;
};

// The rows mix directions within the name, within the status and between the two. The last has
// digits alone, which carry no strong direction. The names become parts of test names, so they
// must be unique and made of letters and digits.
const StatusRowCase kStatusRows[] = {
    {"Latin", QStringLiteral("bob"), QStringLiteral("联机")},
    {"ArabicWithDigits", QStringLiteral("مريم 2"), QStringLiteral("في اجتماع 5")},
    {"LatinThenArabic", QStringLiteral("Bob كارول"), QStringLiteral("lunch 3")},
    {"HebrewStatus", QStringLiteral("dana"), QStringLiteral("בפגישה 4")},
    {"ArabicDigitsOnly", QStringLiteral("٣٤"), QStringLiteral("٥")},
};

// TreeRosterTest already derives from testing::Test, so the parameter comes in through
// WithParamInterface; TestWithParam would bring in that base a second time.
class StatusInThePickers : public TreeRosterTest, public ::testing::WithParamInterface<StatusRowCase>
{};

// The row of the contact as the picker shows it.
QImage RowImage(TframeTreeRoster& tree, const QString& jid)
{
    QTreeWidget* view = tree.treeRoster();
    const QTreeWidgetItem* node = tree.NodesOf(jid).value(0);
    // The null image tells the caller that the contact has no node.
    if (!node)
        return {};
    // A selected row would be painted in highlight colours, and two pictures of it could differ
    // for reasons other than the status.
    view->clearSelection();
    // A row scrolled out of the viewport would give a rectangle outside the area that is grabbed.
    view->scrollToItem(node);
    return view->viewport()->grab(view->visualItemRect(node)).toImage();
}

// Full red (255, 0, 0) passes, and so does a half covered edge (255, 128, 128). Grey (128, 128,
// 128) fails on its red, white fails because its red is no greater than its green.
bool InInlineColour(QRgb pixel)
{
    // Red on the white ground, smoothed at the glyphs' edges: the red stays
    // full, green and blue go down together. Grey or black text never keeps
    // its red full where it differs from the ground.
    return qRed(pixel) >= 0xE0 && qRed(pixel) > qGreen(pixel) && std::abs(qGreen(pixel) - qBlue(pixel)) < 16;
}

TEST_P(StatusInThePickers, NameAndStatusDrawnOnce)
{
    const StatusRowCase& c = GetParam();
    const QString jid = QStringLiteral("m@localhost");
    // This notation puts blue first and red last, so $0000FF is the pure red that InInlineColour
    // looks for.
    r.session.Prefs().SetString(QStringLiteral("inline_color"), QStringLiteral("$0000FF"));
    r.session.Prefs().SetString(QStringLiteral("roster_bg"), QStringLiteral("$FFFFFF"));
    r.Contact(jid, c.nick, {QStringLiteral("小组")});
    TfmNewRoom room(r.session);
    TfrmBroadcastMsg broadcast(r.session);
    broadcast.setAttribute(Qt::WA_DeleteOnClose, false);
    for (const auto& [picker, tree] : {std::pair<QWidget*, TframeTreeRoster*>{&room, room.frameTreeRoster()},
                                       std::pair<QWidget*, TframeTreeRoster*>{&broadcast, broadcast.frameTreeRoster()}}) {
        SCOPED_TRACE(picker->windowTitle().toStdString());
        picker->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(picker));
        // The empty status comes first and gives the picture of the name alone, against which the
        // second picture is compared.
        r.Online(jid, QString(), QString());
        tree->LoadRoster(false);
        const QImage alone = RowImage(*tree, jid);
        r.Online(jid, QString(), c.status);
        tree->LoadRoster(false);
        // The node's text still holds name and status in one string. What is drawn in which colour
        // can therefore be seen in the pixels alone.
        ASSERT_EQ(tree->NodesOf(jid).value(0)->text(0), c.nick + QStringLiteral(" (") + c.status + u')');
        const QImage row = RowImage(*tree, jid);
        // Two null images have equal sizes too, so the comparison below needs this check before
        // it.
        ASSERT_FALSE(row.isNull());
        // Both pictures are read at the same coordinates, which requires equal sizes.
        ASSERT_EQ(row.size(), alone.size());
        ShootWindow(*picker, QStringLiteral("picker-status-%1.png").arg(QString::fromLatin1(c.name)));

        // The ground colour is taken at the right edge of the row without a status, beyond the end
        // of the name.
        const QRgb ground = alone.pixel(alone.width() - 1, alone.height() / 2);
        int nameRight = -1;
        for (int y = 0; y < alone.height(); ++y)
            for (int x = 0; x < alone.width(); ++x)
                if (alone.pixel(x, y) != ground)
                    nameRight = std::max(nameRight, x);
        int added = 0;
        // The limits start at the opposite ends, so that the first differing pixel sets both.
        int addedLeft = row.width();
        int addedRight = -1;
        for (int y = 0; y < row.height(); ++y) {
            for (int x = 0; x < row.width(); ++x) {
                if (row.pixel(x, y) == alone.pixel(x, y))
                    continue;
                ++added;
                addedLeft = std::min(addedLeft, x);
                addedRight = std::max(addedRight, x);
                EXPECT_TRUE(InInlineColour(row.pixel(x, y))) << "at " << x << ", " << y;
                // One stray pixel is enough to fail the case; going on would report a failure for
                // each further one.
                if (!InInlineColour(row.pixel(x, y)))
                    return;
            }
        }
        // With no differing pixel the limits would still have their starting values, and the
        // checks below would say nothing.
        ASSERT_GT(added, 0) << "no status drawn";
        EXPECT_GT(addedLeft, nameRight);
        const int statusWidth = tree->treeRoster()->fontMetrics().horizontalAdvance(u'(' + c.status + u')');
        // A status 60 pixels wide may span from 30 to 62. Drawn twice in a row it would exceed the
        // upper limit, cut off early it would miss the lower one; the slack allows for smoothing
        // and for the space around the glyphs.
        EXPECT_LE(addedRight - addedLeft, statusWidth + 2);
        EXPECT_GE(addedRight - addedLeft, statusWidth / 2);
        picker->hide();
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, StatusInThePickers, ::testing::ValuesIn(kStatusRows),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TreeRosterTest, OnlineOnlyWithoutOfflineGroup)
{
    frame.LoadRoster(true);
    EXPECT_NE(Node(QStringLiteral("a@localhost")), nullptr);
    // Bert has no presence, and with the offline group off there is no other place for him in the
    // tree.
    EXPECT_EQ(Node(QStringLiteral("b@localhost")), nullptr);
    // Pending requests are always shown.
    EXPECT_NE(Node(QStringLiteral("d@localhost")), nullptr);
    // 朋友 holds Cleo, who is offline, and Egon, who has no subscription. With nobody to show the
    // group gets no node at all.
    EXPECT_EQ(frame.GroupNode(QStringLiteral("朋友")), nullptr);
}

TEST_F(TreeRosterTest, SelContactGivesOnlyContactsUnderGroups)
{
    r.session.Prefs().SetBool(QStringLiteral("roster_offline_group"), true);
    TfrmSelContact dialog(r.session);
    EXPECT_EQ(dialog.windowTitle(), QStringLiteral("选择联系人"));
    EXPECT_EQ(dialog.OnlineOnlyAction()->text(), QStringLiteral("只显示联机用户"));
    TframeTreeRoster& tree = *dialog.frameTreeRoster1();
    QTreeWidget* view = tree.treeRoster();
    // GetSelectedJid works from the tree's current item, so setting that item stands for the
    // user's choice.
    view->setCurrentItem(tree.NodesOf(QStringLiteral("a@localhost")).front());
    EXPECT_EQ(dialog.GetSelectedJid(), QStringLiteral("a@localhost"));
    view->setCurrentItem(tree.GroupNode(QStringLiteral("同事")));
    EXPECT_EQ(dialog.GetSelectedJid(), QString());
    // Under "脱机" a contact lies one level deep: no JID, though a double click closes with OK.
    dialog.OnlineOnlyAction()->trigger();
    // The node is looked up after the switch to online contacts, because Bert now belongs under
    // the offline node and no longer under his group.
    QTreeWidgetItem* offline = tree.NodesOf(QStringLiteral("b@localhost")).front();
    ASSERT_EQ(offline->parent(), tree.OfflineNode());
    view->setCurrentItem(offline);
    EXPECT_EQ(dialog.GetSelectedJid(), QString());
    dialog.NodeDoubleClicked(offline);
    // The value 1 is QDialog::Accepted.
    EXPECT_EQ(dialog.result(), 1);
    ShootWindow(dialog, QStringLiteral("TfrmSelContact.png"));
}

// Runs the modal picker, letting `act` work on it once it shows.
bool RunGetContact(RosterRig& r, bool onlineOnly, QString& jid, const std::function<void(TfrmGetContact&)>& act)
{
    // The timer is set before the modal call and fires inside that call's own event loop, when the
    // dialog is already active. `act` has to close the dialog, by a button or reject(), or the
    // call would not return.
    QTimer::singleShot(0, [&] {
        auto* dialog = qobject_cast<TfrmGetContact*>(QApplication::activeModalWidget());
        if (!dialog) {
            ADD_FAILURE() << "no picker";
            return;
        }
        act(*dialog);
    });
    return ShowGetContact(r.session, QStringLiteral("发送文件"), QStringLiteral("选择联系人:"), QStringLiteral("输入ID:"), onlineOnly, jid);
}

TEST_F(TreeRosterTest, GetContactListsTheRosterSortedAndLeavesUnavailableOut)
{
    QString jid;
    QStringList captions;
    EXPECT_FALSE(RunGetContact(r, false, jid, [&](TfrmGetContact& d) {
        EXPECT_EQ(d.windowTitle(), QStringLiteral("发送文件"));
        EXPECT_EQ(d.Pages()->tabText(0), QStringLiteral("我的联系人(&C)"));
        EXPECT_EQ(d.Pages()->tabText(1), QStringLiteral("其他(&O)"));
        EXPECT_EQ(d.lbContact()->text(), QStringLiteral("选择联系人:"));
        for (int i = 0; i < d.lvRoster()->count(); ++i)
            captions << d.lvRoster()->item(i)->text();
        // No row is chosen yet, so there is nothing OK could return.
        EXPECT_FALSE(d.OkButton()->isEnabled());
        ShootWindow(d, QStringLiteral("TfrmGetContact.png"));
        d.reject();
    }));
    // Unlike the tree, this list includes Egon, who has no subscription.
    EXPECT_EQ(captions, (QStringList{"Anna", "Bert", "Cleo", "Dora", "Egon"}));

    // Online only: an "unavailable" presence counts as none.
    auto pres = std::make_unique<TJabberPres>();
    // The presence is put straight into the database, so Bert has an entry there whose type says
    // he is gone. A check for the mere existence of an entry would list him.
    pres->SetFromJID(TJabberID(QStringLiteral("b@localhost/x")));
    pres->SetPresType(QStringLiteral("unavailable"));
    r.session.PPDB().AddPres(std::move(pres));
    captions.clear();
    EXPECT_TRUE(RunGetContact(r, true, jid, [&](TfrmGetContact& d) {
        for (int i = 0; i < d.lvRoster()->count(); ++i)
            captions << d.lvRoster()->item(i)->text();
        d.lvRoster()->setCurrentRow(0);
        EXPECT_TRUE(d.OkButton()->isEnabled());
        d.OkButton()->click();
    }));
    EXPECT_EQ(captions, QStringList{"Anna"});
    EXPECT_EQ(jid, QStringLiteral("a@localhost"));
}

TEST_F(TreeRosterTest, GetContactTakesATypedId)
{
    // The old value shows that the picker overwrites the variable, on OK and on cancel alike.
    QString jid = QStringLiteral("old");
    EXPECT_TRUE(RunGetContact(r, false, jid, [&](TfrmGetContact& d) {
        d.Pages()->setCurrentIndex(1);
        // The button depends on the page in front: here the edit field counts, and it is still
        // empty.
        EXPECT_FALSE(d.OkButton()->isEnabled());
        d.lbedtSID()->setText(QStringLiteral("  li@localhost "));
        EXPECT_TRUE(d.OkButton()->isEnabled());
        d.OkButton()->click();
    }));
    // The blanks around the typed ID are cut off: "  li@localhost " comes back as "li@localhost".
    EXPECT_EQ(jid, QStringLiteral("li@localhost"));
    EXPECT_FALSE(RunGetContact(r, false, jid, [&](TfrmGetContact& d) { d.reject(); }));
    // Cancelling empties the variable, so the ID from the call before does not linger.
    EXPECT_EQ(jid, QString());
}

} // namespace
