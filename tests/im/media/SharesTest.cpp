// Shared folders: "shares.xml", share states, the share list built in the
// background, and the "我的共享" window on real widgets.
#include "MediaTestSupport.h"
#include "TBuildShareListThread.h"
#include "TShareFolders.h"
#include "TShareListState.h"
#include "TfrmMyShare.h"
#include "WindowShot.h"

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QListWidget>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

using namespace ShareFolders;

namespace {

// A missing file reads as empty, so a comparison with expected content fails instead of stopping
// the test.
QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A failed assertion leaves only this helper, not the calling test. The file is closed on return,
// so its content can be read back straight away.
void Write(const QString& path, const QByteArray& content)
{
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content);
}

class Shares : public ::testing::Test
{
protected:
    // Both paths end in a slash, so the tests append names to them directly.
    Shares() : config(dir.path() + QStringLiteral("/config/")), data(dir.path() + QStringLiteral("/data/"))
    {
        QDir().mkpath(config);
        QDir().mkpath(data);
    }
    // Creates the folder with its parents and returns it in the form that FolderPath gives, which
    // the tests put into share lists.
    QString MakeDir(const QString& relative)
    {
        QDir().mkpath(data + relative);
        return FolderPath(data + relative);
    }
    // Declared before config and data, because their initializers read its path.
    QTemporaryDir dir;
    QString config;
    QString data;
};

TEST_F(Shares, SharesFileGoldenAndPerUser)
{
    ASSERT_TRUE(SaveSharedFolders(config, QStringLiteral("alice"), {QStringLiteral("/a/"), QStringLiteral("/b & c/")}));
    ASSERT_TRUE(SaveSharedFolders(config, QStringLiteral("bob"), {QStringLiteral("/c/")}));
    ASSERT_TRUE(SaveSharedFolders(config, QStringLiteral("alice"), {QStringLiteral("/d/")}));
    // Alice's second save replaced her two paths without adding to them, left Bob's entry alone
    // and kept her place before him.
    EXPECT_EQ(ReadAll(config + FileName),
              QByteArray("<Mivo_Sharedirs><user_alice><path>/d/</path></user_alice><user_bob><path>/c/</path></user_bob></Mivo_Sharedirs>\n"));
    EXPECT_EQ(LoadSharedFolders(config, QStringLiteral("bob")), QStringList{QStringLiteral("/c/")});
    EXPECT_TRUE(LoadSharedFolders(config, QStringLiteral("carol")).isEmpty());
    // The ampersand has to be escaped on writing and restored on reading for the path to come back
    // unchanged.
    ASSERT_TRUE(SaveSharedFolders(config, QStringLiteral("bob"), {QStringLiteral("/b & c/")}));
    EXPECT_EQ(LoadSharedFolders(config, QStringLiteral("bob")), QStringList{QStringLiteral("/b & c/")});

    // An unreadable file reads as nothing shared; saving starts it afresh.
    Write(config + FileName, "<Mivo_Sharedirs><user_alice><path>/x/");
    // The path element itself is complete, but its parents are never closed, and then not even /x/
    // may be taken from the file.
    EXPECT_TRUE(LoadSharedFolders(config, QStringLiteral("alice")).isEmpty());
    // The byte 0xFF does not occur in UTF-8, so this is not readable as text at all.
    Write(config + FileName, QByteArray(64, '\xff'));
    EXPECT_TRUE(LoadSharedFolders(config, QStringLiteral("alice")).isEmpty());
    ASSERT_TRUE(SaveSharedFolders(config, QStringLiteral("alice"), {QStringLiteral("/e/")}));
    EXPECT_EQ(LoadSharedFolders(config, QStringLiteral("alice")), QStringList{QStringLiteral("/e/")});
}

TEST_F(Shares, StatesJoinsAndOuterReplacesInner)
{
    // The match has to stop at a folder boundary: /home/u/docs2/ begins with the text /home/u/docs
    // but is not inside it. A parent such as /home/u/ is not shared because of its child, and a
    // missing final slash makes no difference.
    const QStringList shared{QStringLiteral("/home/u/docs/"), QStringLiteral("/srv/")};
    struct Case {
        const char* path;
        State state;
    } cases[] = {
        {"/home/u/docs/", Shared}, {"/home/u/docs", Shared}, {"/home/u/docs/a/", Inside},
        {"/home/u/", NotShared},   {"/home/u/docs2/", NotShared}, {"/srv/x/y/", Inside},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(ShareStateOf(shared, QString::fromLatin1(c.path)), c.state);
    }
    // Exactly one slash joins the parts, whether it came with the first or with the second.
    EXPECT_EQ(JoinSharePath(QStringLiteral("/a/"), QStringLiteral("b")), QStringLiteral("/a/b"));
    EXPECT_EQ(JoinSharePath(QStringLiteral("/a"), QStringLiteral("/b")), QStringLiteral("/a/b"));
    QStringList list{QStringLiteral("/home/u/docs/a/"), QStringLiteral("/srv/")};
    // Adding the outer folder removes docs/a/, which it now covers, keeps /srv/ and appends the
    // new path with its final slash.
    AddShare(list, QStringLiteral("/home/u/docs"));
    EXPECT_EQ(list, (QStringList{QStringLiteral("/srv/"), QStringLiteral("/home/u/docs/")}));
}

TEST_F(Shares, IsSharedPathResolvesLinksAndDots)
{
    const QString shared = MakeDir(QStringLiteral("shared"));
    MakeDir(QStringLiteral("secret"));
    Write(data + QStringLiteral("shared/ok.txt"), "ok");
    Write(data + QStringLiteral("secret/no.txt"), "no");
    // A link that lies in the shared folder but leads out of it.
    QFile::link(data + QStringLiteral("secret"), data + QStringLiteral("shared/link"));
    const QStringList list{shared};
    EXPECT_TRUE(IsSharedPath(list, data + QStringLiteral("shared/ok.txt")));
    // As plain text this path begins with the shared folder; only resolving the dots shows that it
    // leaves it.
    EXPECT_FALSE(IsSharedPath(list, data + QStringLiteral("shared/../secret/no.txt")));
    // Here the text holds no dots, so the link itself must be followed to find that the file lies
    // in secret.
    EXPECT_FALSE(IsSharedPath(list, data + QStringLiteral("shared/link/no.txt")));
    // A file that does not exist is refused even though its path lies inside the shared folder.
    EXPECT_FALSE(IsSharedPath(list, data + QStringLiteral("shared/missing.txt")));
}

TEST_F(Shares, ShareListGolden)
{
    const QString shared = MakeDir(QStringLiteral("shared"));
    MakeDir(QStringLiteral("shared/empty"));
    MakeDir(QStringLiteral("outside"));
    Write(data + QStringLiteral("shared/a&b.txt"), "abc");
    Write(data + QStringLiteral("outside/x.txt"), "xxxxxxxx");
    // Neither the linked folder nor the linked file may appear in the list, or a share would
    // reveal what lies outside it.
    QFile::link(data + QStringLiteral("outside"), data + QStringLiteral("shared/link"));
    QFile::link(data + QStringLiteral("outside/x.txt"), data + QStringLiteral("shared/x-link.txt"));
    // The second folder does not exist. It must leave no DIR element and must not make the build
    // fail.
    ASSERT_TRUE(SaveSharedFolders(config, QStringLiteral("alice"), {shared, data + QStringLiteral("gone/")}));
    TShareListState state(config, QStringLiteral("alice"));
    // Until a list is built the path names the general file; a successful build switches it to the
    // user's own.
    EXPECT_EQ(state.ShareListPath(), config + QStringLiteral("sharelist.xml"));
    ASSERT_TRUE(TBuildShareListThread::BuildShareList(state, state.Generation));
    EXPECT_EQ(state.ShareListPath(), config + QStringLiteral("alice_sharelist.xml"));
    const QByteArray expected = "<Mivo_ShareList_alice><DIR name=\"" + shared.toUtf8() +
                                "\"><DIR name=\"empty\"/><FILE name=\"a&amp;b.txt\" size=\"3\"/></DIR></Mivo_ShareList_alice>\n";
    EXPECT_EQ(ReadAll(state.ShareListPath()), expected);
    EXPECT_EQ(state.Folders, 2);
    // Only a&b.txt counts, with the 3 bytes of "abc". Following either link would have brought in
    // the 8 bytes of x.txt.
    EXPECT_EQ(state.Files, 1);
    EXPECT_EQ(state.Bytes, 3);
    EXPECT_FALSE(state.Busy);
}

// 3 GiB is 3,221,225,472, above the signed 32-bit limit of 2,147,483,647. Cut to 32 bits it would
// read as -1,073,741,824, so both the size attribute and the total need 64 bits.
TEST_F(Shares, SizesPastTwoGibibytesStayPositive)
{
    const QString shared = MakeDir(QStringLiteral("big"));
    QFile big(data + QStringLiteral("big/huge.bin"));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // Sparse: takes no disk space.
    ASSERT_TRUE(big.resize(3LL * 1024 * 1024 * 1024));
    big.close();
    ASSERT_TRUE(SaveSharedFolders(config, QStringLiteral("alice"), {shared}));
    TShareListState state(config, QStringLiteral("alice"));
    ASSERT_TRUE(TBuildShareListThread::BuildShareList(state, state.Generation));
    EXPECT_TRUE(ReadAll(state.ShareListPath()).contains("size=\"3221225472\""));
    EXPECT_EQ(state.Bytes, 3LL * 1024 * 1024 * 1024);
}

TEST_F(Shares, StaleBuildWritesNothingAndTheLastStartWins)
{
    const QString first = MakeDir(QStringLiteral("first"));
    const QString second = MakeDir(QStringLiteral("second"));
    ASSERT_TRUE(SaveSharedFolders(config, QStringLiteral("alice"), {first}));
    TShareListState state(config, QStringLiteral("alice"));
    const quint64 old = state.Generation;
    // A build belongs to the generation it was started with. Raising the number makes the earlier
    // one stale, so the build must return false and leave no file.
    ++state.Generation;
    EXPECT_FALSE(TBuildShareListThread::BuildShareList(state, old));
    EXPECT_FALSE(QFile::exists(config + QStringLiteral("alice_sharelist.xml")));

    // The first build may be running or finished when the second starts. Either way the file must
    // end up with the second folder alone.
    TBuildShareListThread::Create(state);
    ASSERT_TRUE(SaveSharedFolders(config, QStringLiteral("alice"), {second}));
    TBuildShareListThread::Create(state);
    // Reading before the builders are done could catch the first list or none.
    ASSERT_TRUE(Await([&] { return !state.BuilderRunning(); }));
    const QByteArray list = ReadAll(config + QStringLiteral("alice_sharelist.xml"));
    EXPECT_TRUE(list.contains(second.toUtf8())) << list.constData();
    EXPECT_FALSE(list.contains(first.toUtf8()));
}

TEST_F(Shares, MyShareWindowMarksFolders)
{
    const QString root = MakeDir(QStringLiteral("disk"));
    MakeDir(QStringLiteral("disk/报表"));
    MakeDir(QStringLiteral("disk/报表/2026"));
    MakeDir(QStringLiteral("disk/photos"));
    Write(data + QStringLiteral("disk/报表/2026/q1.xls"), QByteArray(1500, 'q'));
    Write(data + QStringLiteral("disk/photos/a.jpg"), QByteArray(700, 'p'));
    TShareListState state(config, QStringLiteral("alice"));
    // The tree starts at the temporary folder, so the test does not depend on the disks of the
    // machine.
    TfrmMyShare form(state, {root});
    auto* tree = form.findChild<QTreeWidget*>(QStringLiteral("ShlTVDir"));
    auto* list = form.findChild<QListWidget*>(QStringLiteral("lstShare"));
    auto* label = form.findChild<QLabel*>(QStringLiteral("lbstate"));
    ASSERT_TRUE(tree && list && label);
    EXPECT_EQ(label->text(), QStringLiteral("已经共享了0个目录,0个文件,共0字节"));

    // Share the inner folder, then the outer one by its check box: the outer replaces the inner.
    form.ToggleFolder(root + QStringLiteral("报表/2026/"));
    QTreeWidgetItem* reports = form.ItemOf(root + QStringLiteral("报表/"));
    ASSERT_TRUE(reports);
    // Changing the state on the item takes the same signal path as a click on its box.
    reports->setCheckState(0, Qt::Checked);
    EXPECT_EQ(form.SharedFolders(), QStringList{root + QStringLiteral("报表/")});
    EXPECT_EQ(LoadSharedFolders(config, QStringLiteral("alice")), QStringList{root + QStringLiteral("报表/")});
    // A folder inside a shared one has no check box of its own. Both the flag and the stored state
    // must be gone, since Qt draws a box for as long as the item has a check state.
    QTreeWidgetItem* year = form.ItemOf(root + QStringLiteral("报表/2026/"));
    ASSERT_TRUE(year);
    EXPECT_FALSE(year->flags() & Qt::ItemIsUserCheckable);
    EXPECT_FALSE(year->data(0, Qt::CheckStateRole).isValid());
    form.ToggleFolder(root + QStringLiteral("photos/"));
    // The list keeps the order of sharing, so photos/ is row 1, which the unshare step below
    // relies on.
    ASSERT_EQ(list->count(), 2);
    EXPECT_EQ(list->item(1)->text(), root + QStringLiteral("photos/"));
    // The totals come from a build in the background, so the label is awaited. Its bytes are 1,500
    // for q1.xls and 700 for a.jpg, 2,200 together.
    ASSERT_TRUE(Await([&] { return label->text() == QStringLiteral("已经共享了2个目录,2个文件,共2200字节"); }))
        << label->text().toStdString();
    tree->expandAll();
    tree->setCurrentItem(reports);
    ShootWindow(form, QStringLiteral("my-share.png"));

    // The list's command unshares the selected folder.
    list->setCurrentRow(1);
    form.findChild<QAction*>(QStringLiteral("N1"))->trigger();
    // The command has to reach the saved file and the tree as well as the list, so that the three
    // agree.
    EXPECT_EQ(LoadSharedFolders(config, QStringLiteral("alice")), QStringList{root + QStringLiteral("报表/")});
    EXPECT_EQ(form.ItemOf(root + QStringLiteral("photos/"))->checkState(0), Qt::Unchecked);
}

} // namespace
