/*
 * Runs the data transfer window in its commit and server data modes for two installations, op1 and
 * op2, that talk to one scriptable server. SetUp gives op1 two accounts and a form and leaves op2
 * without accounts, so that whatever op2 holds later came through the server. open() connects a
 * window in the wanted mode, and the tests then call its click handlers directly. Results are read
 * from the recorded message boxes, the tree texts, the server log and op2's database. Boxes and
 * log entries pile up, so a step that checks them clears them first.
 */
#include "BoxCloser.h"
#include "FolderPack.h"
#include "PackageInstallation.h"
#include "SmallDisk.h"
#include "SystemConfigKey.h"
#include "TTaxDataTransForm.h"
#include "TZarnException.h"
#include "TemporaryFolderAt.h"
#include "WindowShot.h"
#include "WpServerFixture.h"
#include "ZarnMessageBox.h"

#include <QCheckBox>
#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonObject>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QTemporaryDir>
#include <QTest>
#include <QTreeWidget>
#include <algorithm>
#include <gtest/gtest.h>

using namespace std::chrono_literals;

namespace {

// Walks the whole tree, children included, and returns the first match in tree order, or null.
// Matching by prefix is needed because node texts end in a time that a test can't predict.
QTreeWidgetItem* nodeStarting(QTreeWidget* tree, const QString& prefix)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->text(0).startsWith(prefix))
            return *it;
    }
    return nullptr;
}

// Texts of the boxes since the last clear, in the order they appeared.
QStringList shown()
{
    QStringList out;
    for (const auto& r : ZarnMessageBox::Shown())
        out << r.text;
    return out;
}

// Joins the texts for the failure output, one box per line.
std::string text(const QStringList& list)
{
    return list.join(QLatin1Char('\n')).toStdString();
}

class ServerDataModesTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ZarnMessageBox::ClearLastShown();
        // Both installations must point at the same server, otherwise op2 could not see op1's
        // locks.
        for (PackageInstallation* p : {&a, &b}) {
            p->config->Set(ConfigKey::RemoteIP, QStringLiteral("127.0.0.1"));
            p->config->Set(ConfigKey::RemotePort, QString::number(server.Port()));
            p->config->Set(ConfigKey::RemotePsw, server.Password());
        }
        const qint32 type = a.AddFormType();
        // op2 gets the form type as well but no account, so its counts start from zero.
        b.AddFormType();
        account = a.AddAccount(QStringLiteral("甲公司"), QStringLiteral("TP001"));
        a.AddForm(account, type, QStringLiteral("甲-2009.zfd"), 2009, "form 2009");
        a.AddFormRecords(account, type, 2009, QStringLiteral("甲-2009.zfd"), QStringLiteral("a"));
        a.AddAccountSet(account, 2009, "year table");
        // This account has no forms. Tests untick it when they need an item that stays local
        // beside the one they commit.
        a.AddAccount(QStringLiteral("乙公司"), QStringLiteral("TP002"));
        a.AddStandardRule(QStringLiteral("D4"));
        // The one right the server hands out. The import test expects to find T1 with RightSet 0
        // in op2's UserFormRight table.
        server.SetRights({{"rights", QJsonArray{QJsonObject{{"ID", 700}, {"Name", "T1"}, {"TaxID", ""},
                                                            {"BizDateBegin", "2009-01-01"},
                                                            {"BizDateEnd", "2009-12-31"}, {"RightSet", 0}}}},
                          {"sheets", QJsonArray{}}});
    }

    // The limits must be set before SetMode, since SetMode already talks to the server. A
    // TSilentAbort thrown there is not caught, so a test that expects opening to fail has to build
    // the form itself.
    std::unique_ptr<TTaxDataTransForm> open(PackageInstallation& p, int mode)
    {
        auto form = std::make_unique<TTaxDataTransForm>(p.Services());
        TWpServerLimits limits;
        limits.Pause = 0ms;
        limits.ReplyTimeout = 5000ms;
        limits.BusyResends = 3;
        form->SetServerLimits(limits);
        EXPECT_TRUE(form->SetMode(mode));
        return form;
    }

    // Position of the first log entry that starts with the given text, or -1. Comparing two
    // positions tells which message reached the server first.
    int firstWith(const QString& part)
    {
        const QStringList log = server.Log();
        for (int i = 0; i < log.size(); ++i) {
            if (log[i].startsWith(part))
                return i;
        }
        return -1;
    }

    WpServerFixture server;
    PackageInstallation a{QStringLiteral("op1")};
    PackageInstallation b{QStringLiteral("op2"), QStringLiteral("李四")};
    QString account;
    BoxCloser closer;
};

TEST_F(ServerDataModesTest, TwoUsersShareLockedItems)
{
    // op1 commits 甲公司 with a lock; 乙公司 stays local.
    auto commit = open(a, TTaxDataTransForm::ServerCommit);
    EXPECT_EQ(commit->windowTitle(), QStringLiteral("提交数据到服务器"));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("当前没有从服务器读取到报表锁定信息")});
    QTreeWidget* tree = commit->CTData();
    // Items are looked up by text again after server actions, so the test doesn't depend on a node
    // surviving a refresh of the tree.
    nodeStarting(tree, QStringLiteral("企业：乙公司"))->setCheckState(0, Qt::Unchecked);
    ZarnMessageBox::ClearLastShown();
    commit->btnCommitLockClick();
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("请确认提交选择的数据, 将覆盖服务器上相同的数据, 并锁定服务上的数据!"),
                                    QStringLiteral("数据提交成功")}))
        << text(shown());
    EXPECT_TRUE(nodeStarting(tree, QStringLiteral("企业：甲公司 <TP001> 【op1: 锁定;时间: ")));
    EXPECT_EQ(nodeStarting(tree, QStringLiteral("企业：乙公司"))->text(0), QStringLiteral("企业：乙公司 <TP002> 【未提交】"));
    // The exchange folder keeps neither list nor package.
    EXPECT_TRUE(QDir(commit->ExchangeFolder()).entryList(QDir::Files).isEmpty());
    // Reading the locks again must not lose the mark of the account that was left out of the
    // commit.
    commit->btnLockInfoClick();
    EXPECT_EQ(nodeStarting(tree, QStringLiteral("企业：乙公司"))->text(0), QStringLiteral("企业：乙公司 <TP002> 【未提交】"));
    ShootWindow(*commit, QStringLiteral("server-commit-mode3.png"));

    // op2 sees the lock and is refused an import with lock.
    ZarnMessageBox::ClearLastShown();
    auto data = open(b, TTaxDataTransForm::ServerData);
    EXPECT_EQ(data->windowTitle(), QStringLiteral("远程服务器数据管理"));
    QTreeWidget* list = data->CTData();
    ASSERT_TRUE(nodeStarting(list, QStringLiteral("企业：甲公司 <TP001> 【op1: 锁定;时间: ")));
    ShootWindow(*data, QStringLiteral("server-data-mode2.png"));
    data->rdoCheckallClick();
    // Emptied here so that the missing <GetFiles> below speaks for this click alone: the refusal
    // comes before a download is requested, and op2's database stays as it was.
    server.ClearLog();
    ZarnMessageBox::ClearLastShown();
    data->btnUpdateLockClick();
    // Stops the test when boxes are missing, which also keeps last() from being called on an empty
    // list.
    ASSERT_GE(shown().size(), 2);
    EXPECT_TRUE(shown().last().contains(QStringLiteral("op1锁定"))) << text(shown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->icon, ZarnMessageBox::Icon::Warning);
    EXPECT_TRUE(server.Log().filter(QStringLiteral("<GetFiles>")).isEmpty());
    EXPECT_EQ(b.Count(QStringLiteral("select count(*) from Account where TaxpayerID='TP001'")), 0);

    // op1 unlocks on the server.
    auto manage = open(a, TTaxDataTransForm::ServerData);
    manage->rdoCheckallClick();
    ZarnMessageBox::ClearLastShown();
    manage->btnUnlockClick();
    EXPECT_TRUE(shown().contains(QStringLiteral("操作成功"))) << text(shown());
    EXPECT_TRUE(nodeStarting(manage->CTData(), QStringLiteral("企业：甲公司 <TP001> 【op1: 未锁定;时间: ")));

    // op2 imports with a lock: the check goes before the request.
    data->btnListClick();
    data->rdoCheckallClick();
    server.ClearLog();
    ZarnMessageBox::ClearLastShown();
    data->btnUpdateLockClick();
    EXPECT_TRUE(shown().contains(QStringLiteral("导入打勾数据成功"))) << text(shown());
    const int check = firstWith(QStringLiteral("op2,<SendFileToSvr>,<Begin>,<SendList>0,"));
    const int request = firstWith(QStringLiteral("op2,<SendFileToSvr>,<Begin>,<GetFiles>,"));
    // Needed beside the next line: if the check were missing, its -1 would still be smaller than
    // the position of the request.
    EXPECT_GE(check, 0);
    EXPECT_GT(request, check);
    EXPECT_EQ(b.Count(QStringLiteral("select count(*) from Account where TaxpayerID='TP001'")), 1);
    EXPECT_EQ(b.Count(QStringLiteral("select count(*) from Form")), 1);
    // The form rights of the login name came along.
    EXPECT_EQ(b.Count(QStringLiteral("select count(*) from UserFormRight where UserID='op2' and Name='T1' and "
                                     "RightSet=0")),
              1);
    // The node still names op1 although op2 now holds the lock; the refusal further down names
    // op2. The name in the node is therefore not that of the lock holder.
    EXPECT_TRUE(nodeStarting(list, QStringLiteral("企业：甲公司 <TP001> 【op1: 锁定;时间: ")));

    // op1's commit is refused now and builds no package.
    server.ClearLog();
    ZarnMessageBox::ClearLastShown();
    // Ticks everything and then takes the local account out again, so the refusal can only concern
    // the locked one. It applies to a commit without a lock too.
    commit->rdoCheckallClick();
    nodeStarting(tree, QStringLiteral("企业：乙公司"))->setCheckState(0, Qt::Unchecked);
    commit->btnCommitClick();
    EXPECT_TRUE(shown().last().contains(QStringLiteral("op2锁定"))) << text(shown());
    EXPECT_TRUE(server.Log().filter(QStringLiteral("<DataFile>")).isEmpty());
    EXPECT_FALSE(QFile::exists(commit->ExchangeFolder() + QStringLiteral("DataFile.zip")));

    // A plain import sends only the request.
    server.ClearLog();
    ZarnMessageBox::ClearLastShown();
    // op2 holds the lock itself, and this import takes none, so no <SendList>0 check goes out
    // before the request.
    data->btnUpdateClick();
    EXPECT_TRUE(shown().contains(QStringLiteral("导入打勾数据成功"))) << text(shown());
    EXPECT_TRUE(server.Log().filter(QStringLiteral("<SendList>0")).isEmpty());
    EXPECT_FALSE(server.Log().filter(QStringLiteral("<GetFiles>")).isEmpty());
}

TEST_F(ServerDataModesTest, DeletingAnAccountNeedsEverythingBelowIt)
{
    auto commit = open(a, TTaxDataTransForm::ServerCommit);
    // Commits without ticking first, since the commit window opens with its items ticked.
    commit->btnCommitClick();
    auto manage = open(a, TTaxDataTransForm::ServerData);
    QTreeWidget* tree = manage->CTData();
    manage->rdoCheckallClick();
    QTreeWidgetItem* accountNode = nodeStarting(tree, QStringLiteral("企业：甲公司"));
    ASSERT_TRUE(accountNode);
    QTreeWidgetItem* form = nodeStarting(tree, QStringLiteral("企业所得税底稿"));
    ASSERT_TRUE(form);
    // The account stays ticked while a form below it is not. Deleting it would leave that form on
    // the server without its account, so the window refuses, unticks the account and makes it the
    // current item.
    form->setCheckState(0, Qt::Unchecked);
    ZarnMessageBox::ClearLastShown();
    manage->btnRemoteDelClick();
    EXPECT_EQ(shown().last(), QStringLiteral("当前企业有业务数据, 不能删除企业信息!"));
    EXPECT_EQ(accountNode->checkState(0), Qt::Unchecked);
    EXPECT_EQ(tree->currentItem(), accountNode);

    manage->rdoCheckallClick();
    ZarnMessageBox::ClearLastShown();
    manage->btnRemoteDelClick();
    // Two questions come before the deletion. The list is then read again, and as nothing is left,
    // the empty list message follows the success message.
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("将删除打勾选择的服务器上的数据（不能恢复，请谨慎操作）, 确认删除操作！?"),
                                    QStringLiteral("再次确认是否删除服务器的数据（不能恢复，请谨慎操作）！?"),
                                    QStringLiteral("操作成功"), QStringLiteral("列表为空")}))
        << text(shown());
    EXPECT_EQ(tree->topLevelItemCount(), 0);
    // Nothing listed: the import asks nothing.
    ZarnMessageBox::ClearLastShown();
    manage->btnUpdateClick();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("请点击【查看列表】列出服务器上可供下载的企业和报表!")});
}

// A list package whose index does not match its digest.
QByteArray tamperedList()
{
    QTemporaryDir dir;
    // Two layers are built: the index folder becomes outer/root.zip, and outer, with the digest
    // file added, becomes list.zip. Both layers unpack normally, so the digest is the one thing
    // wrong.
    QDir().mkpath(dir.filePath(QStringLiteral("index")));
    QDir().mkpath(dir.filePath(QStringLiteral("outer")));
    QFile ini(dir.filePath(QStringLiteral("index/ListEnv.Ini")));
    EXPECT_TRUE(ini.open(QIODevice::WriteOnly));
    ini.write("[root.zip]\r\nFileCount=0\r\n");
    // Closed before packing, so that the buffered text is in the file when PackFolder reads it.
    ini.close();
    PackFolder(dir.filePath(QStringLiteral("index")), dir.filePath(QStringLiteral("outer/root.zip")));
    QFile md5(dir.filePath(QStringLiteral("outer/root-md5.txt")));
    EXPECT_TRUE(md5.open(QIODevice::WriteOnly));
    // A fixed text, not computed from root.zip.
    md5.write("00000000000000000000000000000000\r\n");
    md5.close();
    PackFolder(dir.filePath(QStringLiteral("outer")), dir.filePath(QStringLiteral("list.zip")));
    QFile list(dir.filePath(QStringLiteral("list.zip")));
    EXPECT_TRUE(list.open(QIODevice::ReadOnly));
    // The bytes are returned by value, so they outlive the temporary folder, which is deleted on
    // return.
    return list.readAll();
}

TEST_F(ServerDataModesTest, BrokenExchangesShowTheirMessages)
{
    // An empty list or script means that the row leaves that part of the server alone. In the busy
    // row, 100 busy answers far exceed the 3 resends allowed below, so the resends run out and the
    // connection failure follows.
    const struct {
        const char* name;
        QJsonObject script;
        QByteArray list;
        QStringList messages;
    } cases[] = {
        {"damaged list", {}, "not a pack", {QStringLiteral("数据文件读取失败！")}},
        {"list failing its digest", {}, tamperedList(), {QStringLiteral("数据文件可能已经损坏！")}},
        {"busy to the end", {{"busy", 100}}, {},
         {QStringLiteral("因为服务器繁忙，请在几分钟后再进行操作"), QStringLiteral("系统连接服务器失败")}},
        {"short file", {{"reply", "100|root.zip"}}, {}, {QStringLiteral("系统连接服务器失败")}},
        {"refused login", {{"login", "-333"}}, {},
         {QStringLiteral("对不起, 你不能登陆服务器"), QStringLiteral("列表为空")}},
        {"missing list", {{"reply", "-111"}}, {}, {QStringLiteral("文件不存在"), QStringLiteral("列表为空")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        ZarnMessageBox::ClearLastShown();
        if (!c.list.isEmpty())
            server.PutFile(QStringLiteral("root.zip"), c.list);
        if (!c.script.isEmpty())
            server.Script(c.script);
        // Built by hand because open() expects SetMode to succeed and lets TSilentAbort through.
        TTaxDataTransForm form(a.Services());
        TWpServerLimits limits;
        limits.Pause = 0ms;
        limits.ReplyTimeout = 2000ms;
        limits.BusyResends = 3;
        form.SetServerLimits(limits);
        // Stays false when SetMode throws, so an abort and a false return count alike as a window
        // that did not open.
        bool opened = false;
        try {
            opened = form.SetMode(TTaxDataTransForm::ServerData);
        } catch (const TSilentAbort&) {
        }
        EXPECT_EQ(shown(), c.messages) << text(shown());
        // A list that fails after connecting keeps the window from opening.
        EXPECT_EQ(opened, c.messages.last() == QStringLiteral("列表为空"));
        // The rows share the server and installation a. The downloaded copy is deleted and the
        // server's copy overwritten with empty bytes, so that a damaged list doesn't reach the
        // next row.
        QFile::remove(QDir(form.DownloadFolder()).filePath(QStringLiteral("root.zip")));
        server.PutFile(QStringLiteral("root.zip"), QByteArray());
    }
}

// The server stored and locked the items before the refresh of its list was
// dropped: the user is told that the data went through.
TEST_F(ServerDataModesTest, ACommitWhoseListRefreshIsDroppedSaysTheDataWasStored)
{
    auto commit = open(a, TTaxDataTransForm::ServerCommit);
    nodeStarting(commit->CTData(), QStringLiteral("企业：乙公司"))->setCheckState(0, Qt::Unchecked);
    ZarnMessageBox::ClearLastShown();
    // Set after the window is open, because opening it exchanges messages of its own. The drop is
    // tied to <DataFile>, so the upload gets through and the refresh behind it fails.
    server.Script({{"after", "<DataFile>"}, {"drop", 0}});
    commit->btnCommitLockClick();
    // The click returns normally here: the lost connection is reported and followed by the notice
    // that the data is stored, with no TSilentAbort reaching the caller.
    EXPECT_EQ(shown(), (QStringList{QStringLiteral("请确认提交选择的数据, 将覆盖服务器上相同的数据, 并锁定服务上的数据!"),
                                    QStringLiteral("系统连接服务器失败"),
                                    QStringLiteral("数据已提交到服务器, 但未能刷新服务器上的列表和锁定信息")}))
        << text(shown());
    EXPECT_FALSE(server.Uploaded(QStringLiteral("DataFile.zip")).isEmpty());
    // The next refresh shows what the server holds.
    commit->btnLockInfoClick();
    EXPECT_TRUE(nodeStarting(commit->CTData(), QStringLiteral("企业：甲公司 <TP001> 【op1: 锁定;时间: ")));
}

// The server's count decides where an upload goes on: a server that holds
// back a chunk gets it again, one that never moves ends the commit with the
// failure message after three rounds, and nothing is committed then.
TEST_F(ServerDataModesTest, ACommitFollowsTheServersCountUntilItStopsMoving)
{
    auto commit = open(a, TTaxDataTransForm::ServerCommit);
    ZarnMessageBox::ClearLastShown();
    // Three counts of 0 use up all three rounds, so the commit aborts and the server holds no
    // DataFile.zip.
    server.Script({{"counts", QJsonArray{0, 0, 0}}});
    EXPECT_THROW(commit->btnCommitClick(), TSilentAbort);
    EXPECT_TRUE(shown().contains(QStringLiteral("系统连接服务器失败"))) << text(shown());
    EXPECT_FALSE(shown().contains(QStringLiteral("数据提交成功"))) << text(shown());
    EXPECT_TRUE(server.Uploaded(QStringLiteral("DataFile.zip")).isEmpty());

    ZarnMessageBox::ClearLastShown();
    // Two counts of 0 use two rounds, and the third moves on, so the commit succeeds. It runs in
    // the same window, which shows that an aborted commit leaves the window usable.
    server.Script({{"counts", QJsonArray{0, 0}}});
    commit->btnCommitClick();
    EXPECT_EQ(shown().last(), QStringLiteral("数据提交成功")) << text(shown());
    EXPECT_TRUE(nodeStarting(commit->CTData(), QStringLiteral("企业：甲公司 <TP001> 【op1: 未锁定;时间: ")));
}

// A commit that does not fit the temporary folder says so in the commit's
// own words, with the file and the cause, at whichever step the room ran
// out: the list, or the data after the list went to the server.
TEST_F(ServerDataModesTest, ACommitOnAFullTemporaryFolderNamesTheCause)
{
    SmallDisk disk(qint64(1) << 20);
    // Must stand before the window is opened, so that its files go to the small disk. Locals are
    // destroyed in reverse order, so the window goes first, then this redirection, then the disk.
    const TemporaryFolderAt temporary(disk.Path());
    auto commit = open(a, TTaxDataTransForm::ServerCommit);
    const QString prefix = QStringLiteral("数据提交不成功：无法写入文件“") + QDir::toNativeSeparators(disk.Path());
    bool committed = false;
    int failures = 0;
    // The room grows from 0 to 262144 bytes in steps of 4096, at most 65 rounds. With more room
    // the commit gets further before it fails, so the failure moves from the list to the data
    // without the test knowing their sizes.
    for (qint64 room = 0; !committed && room <= 64 * 4096; room += 4096) {
        SCOPED_TRACE(room);
        ZarnMessageBox::ClearLastShown();
        {
            // Held for the commit attempt alone; the block ends its life before the boxes are
            // examined.
            auto full = disk.LeaveRoom(room);
            try {
                commit->btnCommitClick();
            } catch (const TSilentAbort&) {
            }
        }
        const QStringList boxes = shown();
        EXPECT_FALSE(boxes.contains(QStringLiteral("数据备份不成功"))) << text(boxes);
        // Stored data whose list could not be refreshed counts as committed too, because the
        // refresh comes after the upload and can fail on its own.
        committed = std::any_of(boxes.begin(), boxes.end(), [](const QString& box) {
            return box == QStringLiteral("数据提交成功") || box.startsWith(QStringLiteral("数据已提交到服务器"));
        });
        if (committed)
            break;
        ++failures;
        // The failure text is the second box. The size is asserted first because boxes[1] is read
        // next.
        ASSERT_EQ(boxes.size(), 2) << text(boxes);
        EXPECT_TRUE(boxes[1].startsWith(prefix)) << text(boxes);
        // The wording of the cause is checked on tmpfs alone; elsewhere the path in the prefix has
        // to do.
        if (disk.IsTmpfs())
            EXPECT_TRUE(boxes[1].endsWith(QStringLiteral("：磁盘已满"))) << text(boxes);
    }
    EXPECT_TRUE(committed);
    // Guards against a disk that was never full: a commit that succeeds in the first round would
    // otherwise pass without a single failure message checked.
    EXPECT_GT(failures, 0);
}

} // namespace
