/*
 * Exercises a backup package from end to end: one temporary installation builds a zip of accounts,
 * forms, account sets and standard rules, and a second one unpacks, verifies, lists and restores
 * it. The base fixture fills the source, builds packages and opens them on the target; the derived
 * fixture adds restoring and the helpers that count or compare the target's rows. Many tests
 * unpack a built package, alter it and pack it again, so the index digests and the digest file
 * have to be kept in step or removed on purpose. Opening comes before each restore, because the
 * restore works on what was unpacked and on the entries read from the index. User messages are
 * recorded and compared word for word, so a change of wording in the package code shows up here.
 */
#include "FolderPack.h"
#include "GbkCodec.h"
#include "OpenFormRecord.h"
#include "PackageInstallation.h"
#include "ReadOnlyMount.h"
#include "SmallDisk.h"
#include "TDataPacket.h"
#include "TProfileIni.h"
#include "TZarnAccountHelper.h"
#include "SystemConfigKey.h"
#include "TZarnException.h"
#include "TZarnFormHelper.h"
#include "TAccountDM.h"
#include "TableDatabase.h"
#include "TableQuery.h"

#include <QCryptographicHash>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QTemporaryDir>
#include <functional>
#include <gtest/gtest.h>

namespace {

// A file that cannot be opened reads as an empty array, the same as an empty file. Comparisons
// with non-empty content therefore also prove that the file exists.
QByteArray readFile(const QString& path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

// Creates the parent folders first, so tests can write into folders that do not exist yet. Opening
// with WriteOnly truncates, so former content is replaced, not extended.
void writeFile(const QString& path, const QByteArray& bytes)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile f(path);
    f.open(QIODevice::WriteOnly);
    f.write(bytes);
}

// Names only, sorted, with hidden entries left out. A folder that does not exist gives an empty
// list too, so a check for "empty" also passes when the folder has been removed.
QStringList entriesOf(const QString& folder)
{
    QStringList names = QDir(folder).entryList(QDir::Files | QDir::Dirs | QDir::NoDotAndDotDot, QDir::Name);
    return names;
}

// Captions of a tree, one line per node, indented by depth.
QStringList outlineLines(const std::vector<TPackageNode>& nodes, int depth = 0)
{
    // Walks the tree in pre-order, so a parent stands directly above its children. Depth 2 gives
    // four spaces, and a node without an Item is marked as a group: "  【企业报表】 (group)" at depth 1.
    QStringList lines;
    for (const TPackageNode& n : nodes) {
        lines << QString(depth * 2, QLatin1Char(' ')) + n.Caption + (n.Item ? QString() : QStringLiteral(" (group)"));
        lines += outlineLines(n.Children, depth + 1);
    }
    return lines;
}

// Joined to one std::string so that a failed comparison prints readable text with one node per
// line.
std::string outline(const std::vector<TPackageNode>& nodes)
{
    return outlineLines(nodes).join(QLatin1Char('\n')).toStdString();
}

// Gives an expected list the same form as outline(), so the two compare as plain strings. It also
// serves to print recorded messages.
std::string lines(const QStringList& list)
{
    return list.join(QLatin1Char('\n')).toStdString();
}

// The source installation: one account with a form, records, an account set
// with its year table file, and the standard rules.
class PackageTest : public ::testing::Test {
protected:
    // Both installations get the form type, but only the source gets data, so whatever turns up on
    // the target came from a package. The 2009 form alone has records; 2010 is just a row and a
    // file. Tests that add local forms to the target pass the type ID returned by the source, so
    // both installations must number the type alike.
    void SetUp() override
    {
        type = src.AddFormType();
        dst.AddFormType();
        account = src.AddAccount(QStringLiteral("甲公司"), QStringLiteral("TP001"));
        src.AddForm(account, type, QStringLiteral("甲-2009.zfd"), 2009, "form file 2009");
        src.AddFormRecords(account, type, 2009, QStringLiteral("甲-2009.zfd"), QStringLiteral("a"));
        src.AddForm(account, type, QStringLiteral("甲-2010.zfd"), 2010, "form file 2010");
        src.AddAccountSet(account, 2009, "year table bytes");
        src.AddStandardRule(QStringLiteral("D4"));
    }

    std::vector<TPackageNode> localTree() { return src.package->LocalTree(1); }

    // A package of the whole local tree, or of the entries `pick` keeps checked.
    QString build(bool listOnly = false, const std::function<bool(const TPackageTreeEntry&)>& pick = {})
    {
        // The tree stays in a member next to its entries, so anything the entries refer to in it
        // outlives this call. The disk-full test passes the same entries to Build again
        // afterwards.
        tree = localTree();
        entries = FlattenPackageTree(tree);
        // An empty function keeps the check marks that FlattenPackageTree set, which selects the
        // whole tree. With `pick` each entry is decided anew, groups included, so a pick that
        // reads Item must allow for entries without one.
        if (pick) {
            for (TPackageTreeEntry& e : entries)
                e.Checked = pick(e);
        }
        // Each call writes to the same path. A test that loops over cases calls build() again to
        // replace the package altered by the previous case.
        const QString file = out.filePath(QStringLiteral("backup.zip"));
        RecordingPrompts prompts;
        // The path is returned even when the build fails, so callers have to look at `built`, and
        // can print buildMessages for the cause.
        built = src.package->Build(entries, file, listOnly, false, prompts);
        buildMessages = prompts.messages;
        // Failed builds come through here as well, so no wait may be left open on an error path
        // either.
        EXPECT_EQ(prompts.waits, 0);
        return file;
    }

    // Opens a package on the target installation as the restore window does.
    bool open(const QString& file)
    {
        // Unpack has to come first, since Verify and ReadIndex work on the unpacked package. A
        // count of zero is treated as a failure like a negative one. A successful restore removes
        // the work folder, so every further restore needs its own open().
        if (dst.package->Unpack(file) <= 0 || !dst.package->Verify())
            return false;
        shown = dst.package->ReadIndex();
        shownEntries = FlattenPackageTree(shown);
        return true;
    }

    // Rewrites a package through `change` applied to its unpacked folder.
    void mutate(const QString& file, const std::function<void(const QString& folder)>& change)
    {
        // The ASSERTs leave only this function, and the calling test runs on after a failure here.
        // The package is packed back to the same path, so the caller's file name stays valid.
        // Nothing adjusts digests: that is up to `change`.
        QTemporaryDir scratch;
        ASSERT_GT(UnpackFolder(scratch.path(), file), 0);
        change(scratch.path());
        ASSERT_GE(PackFolder(scratch.path(), file), 0);
    }

    PackageInstallation src;
    PackageInstallation dst;
    QTemporaryDir out;
    // Form type ID as numbered by the source installation.
    qint32 type = 0;
    QString account;
    std::vector<TPackageNode> tree;
    std::vector<TPackageTreeEntry> entries;
    std::vector<TPackageNode> shown;
    std::vector<TPackageTreeEntry> shownEntries;
    // Result of the last build(); false as well before the first one.
    bool built = false;
    QStringList buildMessages;
};

TEST_F(PackageTest, LocalTreeListsAccountsFormsSetsAndRules)
{
    // The 2010 form stands above the 2009 one although it was added second, so the expected order
    // is newest period first. Accounts come before the system-wide rules.
    EXPECT_EQ(outline(localTree()),
              lines(QStringList{QStringLiteral("企业：甲公司 <TP001>"), QStringLiteral("  【企业报表】 (group)"),
                           QStringLiteral("    企业所得税底稿 <2010-01-01 - 2010-12-31> <TP001>"),
                           QStringLiteral("    企业所得税底稿 <2009-01-01 - 2009-12-31> <TP001>"),
                           QStringLiteral("  【企业帐套】 (group)"), QStringLiteral("    帐套2009 <2009> <TP001>"),
                           QStringLiteral("系统：标准取数规则表")}));
    const auto t = localTree();
    // An item's key carries no kind letter and no extension. The pack name adds them: F- for
    // forms, T- for account sets and B- for the standard rules, then ".zip". Children[0] is the
    // group of forms and Children[1] the group of account sets.
    EXPECT_EQ(t[0].Item->Key, QStringLiteral("TP001-甲公司"));
    EXPECT_EQ(t[0].Children[0].Children[1].Item->PackName(),
              QStringLiteral("F-TP001-企业所得税底稿-2009-01-01-2009-12-31.zip"));
    EXPECT_EQ(t[0].Children[1].Children[0].Item->PackName(), QStringLiteral("T-TP001-帐套2009-2009.zip"));
    EXPECT_EQ(t[1].Item->PackName(), QStringLiteral("B-系统标准规则.zip"));
}

TEST_F(PackageTest, PackageHoldsItemPacksIndexAndItsDigest)
{
    const QString file = build();
    ASSERT_TRUE(built) << buildMessages.join(QLatin1Char('|')).toStdString();
    QTemporaryDir look;
    // Seven files: five item packs (one account, two forms, one account set, one rules pack), the
    // packed index root.zip and its digest root-md5.txt.
    ASSERT_EQ(UnpackFolder(look.path(), file), 7);
    EXPECT_EQ(entriesOf(look.path()),
              (QStringList{QStringLiteral("A-TP001-甲公司.zip"), QStringLiteral("B-系统标准规则.zip"),
                           QStringLiteral("F-TP001-企业所得税底稿-2009-01-01-2009-12-31.zip"),
                           QStringLiteral("F-TP001-企业所得税底稿-2010-01-01-2010-12-31.zip"),
                           QStringLiteral("T-TP001-帐套2009-2009.zip"), QStringLiteral("root-md5.txt"),
                           QStringLiteral("root.zip")}));
    const QByteArray md5 = readFile(look.filePath(QStringLiteral("root-md5.txt")));
    EXPECT_TRUE(md5.endsWith("\r\n"));
    // 32 hexadecimal digits plus the two bytes of the line end make 34.
    EXPECT_EQ(md5.size(), 34);
    EXPECT_EQ(md5, md5.toUpper());

    const QString form = look.filePath(QStringLiteral("form"));
    // The form's own row, four dumps of its records and the form file itself: six files. The form
    // file keeps its name inside the pack.
    ASSERT_EQ(UnpackFolder(form, look.filePath(QStringLiteral("F-TP001-企业所得税底稿-2009-01-01-2009-12-31.zip"))), 6);
    EXPECT_EQ(entriesOf(form),
              (QStringList{QStringLiteral("Form.xml"), QStringLiteral("t_CellValueEdit_Log.xml"),
                           QStringLiteral("t_KMBalanceList_History.xml"), QStringLiteral("t_KMBalanceList_Rule.xml"),
                           QStringLiteral("t_KMBalanceList_Rule_History.xml"), QStringLiteral("甲-2009.zfd")}));
    const TDataPacket formRow = TDataPacket::Load(form + QStringLiteral("/Form.xml"));
    ASSERT_EQ(formRow.RowCount(), 1);
    // The packed form row names no user as holding the lock, so a restored form does not arrive
    // locked.
    EXPECT_EQ(formRow.Text(0, QStringLiteral("UserLock")), QString());
    EXPECT_FALSE(formRow.Text(0, QStringLiteral("UpdateTime")).isEmpty());
    EXPECT_EQ(TDataPacket::Load(form + QStringLiteral("/t_CellValueEdit_Log.xml")).RowCount(), 1);

    const QString set = look.filePath(QStringLiteral("set"));
    // Three dumps plus the year's table file. The year is kept as a folder inside the pack, which
    // is where the restore looks for "2009/tables.db".
    ASSERT_EQ(UnpackFolder(set, look.filePath(QStringLiteral("T-TP001-帐套2009-2009.zip"))), 4);
    EXPECT_EQ(readFile(set + QStringLiteral("/2009/tables.db")), QByteArray("year table bytes"));

    const QString index = look.filePath(QStringLiteral("index"));
    ASSERT_EQ(UnpackFolder(index, look.filePath(QStringLiteral("root.zip"))), 1);
    const TProfileIni ini = TProfileIni::Load(index + QStringLiteral("/ListEnv.Ini"));
    // FileCount counts the item packs alone; root.zip and the digest file are not part of it,
    // hence 5 and not 7.
    EXPECT_EQ(ini.Read(QStringLiteral("root.zip"), QStringLiteral("FileCount")), QStringLiteral("5"));
    const QString f = QStringLiteral("F-TP001-企业所得税底稿-2009-01-01-2009-12-31.zip");
    EXPECT_EQ(ini.Read(f, QStringLiteral("tablename")), QStringLiteral("Form"));
    EXPECT_EQ(ini.Read(f, QStringLiteral("BizDateBegin")), QStringLiteral("2009-01-01"));
    EXPECT_EQ(ini.Read(f, QStringLiteral("URL")), QStringLiteral("甲-2009.zfd"));
    // The lock state is stored as a word in the index; 否 means "no".
    EXPECT_EQ(ini.Read(f, QStringLiteral("IfLock")), QStringLiteral("否"));
    EXPECT_EQ(ini.Read(f, QStringLiteral("WhoWrite")), QStringLiteral("op1"));
    // Each item section holds the MD5 of its pack. Verify compares against this value, so a test
    // that changes a pack has to rewrite it.
    EXPECT_EQ(ini.Read(f, QStringLiteral("MD5")).size(), 32);
    // The rules belong to no account. The check accepts either no section at all or a section
    // without an AccountID, and fails only if an account is named.
    EXPECT_FALSE(ini.HasSection(QStringLiteral("B-系统标准规则.zip")) &&
                 !ini.Read(QStringLiteral("B-系统标准规则.zip"), QStringLiteral("AccountID")).isEmpty());
    // The work folder is empty again.
    EXPECT_TRUE(entriesOf(src.package->WorkFolder()).isEmpty());
}

// One way a package can arrive, and what Verify and ReadIndex make of it. An empty `change` leaves
// the package as Build wrote it; otherwise `change` gets the folder with the outer package
// unpacked.
struct VerifyCase {
    const char* name;
    bool listOnly;
    std::function<void(const QString& folder)> change;
    bool passes;
    int shownTopLevel;  // -1: not checked
};

// Verify refuses what contradicts a digest, not what is absent. Without root-md5.txt there is
// nothing to compare, without root.zip the tree is simply empty, and an absent item pack passes
// here and is reported by the restore instead. The case of the digest's letters does not matter.
// The wrong digest has the right length and line end, so it is the comparison that fails and not
// the format.
TEST_F(PackageTest, VerifyEdgeCases)
{
    const QString formPack = QStringLiteral("F-TP001-企业所得税底稿-2009-01-01-2009-12-31.zip");
    // The count 2 stands for the account node and the standard rules node; forms and sets hang
    // below the account and are not counted. The lambdas capturing by reference use formPack,
    // which lives as long as the array.
    const VerifyCase cases[] = {
        {"as built", false, {}, true, 2},
        {"list only", true, {}, true, 2},
        {"lower-case digest",
         false,
         [](const QString& f) { writeFile(f + QStringLiteral("/root-md5.txt"), readFile(f + QStringLiteral("/root-md5.txt")).toLower()); },
         true, 2},
        {"no digest file", false, [](const QString& f) { QFile::remove(f + QStringLiteral("/root-md5.txt")); }, true, 2},
        {"wrong digest", false, [](const QString& f) { writeFile(f + QStringLiteral("/root-md5.txt"), QByteArray(32, 'A') + "\r\n"); }, false, -1},
        {"no index", false, [](const QString& f) { QFile::remove(f + QStringLiteral("/root.zip")); }, true, 0},
        {"changed byte",
         false,
         [&](const QString& f) {
             QByteArray b = readFile(f + QLatin1Char('/') + formPack);
             // Flips one bit of the third byte from the end, so the pack keeps its name and size
             // and only its MD5 changes. The index and its digest are untouched, which means the
             // mismatch can be found only by hashing the item pack itself.
             b[b.size() - 3] = char(b[b.size() - 3] ^ 0x40);
             writeFile(f + QLatin1Char('/') + formPack, b);
         },
         false, -1},
        {"missing item pack", false, [&](const QString& f) { QFile::remove(f + QLatin1Char('/') + formPack); }, true, 2},
    };
    for (const VerifyCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = build(c.listOnly);
        ASSERT_TRUE(built);
        if (c.change)
            mutate(file, c.change);
        ASSERT_GT(dst.package->Unpack(file), 0);
        EXPECT_EQ(dst.package->Verify(), c.passes);
        // Rows that fail verification carry -1, because the index is not read after a refusal.
        if (c.shownTopLevel >= 0) {
            EXPECT_EQ(int(dst.package->ReadIndex().size()), c.shownTopLevel);
        }
    }
}

TEST_F(PackageTest, ListOnlyPackageOfTwoForms)
{
    // Only entries with a form item stay checked: no account, no group nodes, no rules. Groups
    // have no Item, so it is tested before Kind.
    const QString file = build(true, [](const TPackageTreeEntry& e) { return e.Item && e.Item->Kind == TDBObj::kForm; });
    ASSERT_TRUE(built);
    QTemporaryDir look;
    // A list-only package carries the index and its digest but no item packs.
    ASSERT_EQ(UnpackFolder(look.path(), file), 2);
    EXPECT_EQ(entriesOf(look.path()), (QStringList{QStringLiteral("root-md5.txt"), QStringLiteral("root.zip")}));
    ASSERT_EQ(UnpackFolder(look.filePath(QStringLiteral("i")), look.filePath(QStringLiteral("root.zip"))), 1);
    const TProfileIni ini = TProfileIni::Load(look.filePath(QStringLiteral("i/ListEnv.Ini")));
    // One section for root.zip and one for each of the two forms.
    EXPECT_EQ(ini.Sections().size(), 3);
    // The forms are listed, yet FileCount is 0 because it counts packs that are present.
    EXPECT_EQ(ini.Read(QStringLiteral("root.zip"), QStringLiteral("FileCount")), QStringLiteral("0"));
    for (const QString& s : ini.Sections()) {
        if (s.startsWith(QLatin1String("F-"))) {
            // The default "x" tells an empty value from an absent key: the MD5 key has to be there
            // with nothing in it, since no pack exists to hash.
            EXPECT_EQ(ini.Read(s, QStringLiteral("MD5"), QStringLiteral("x")), QString());
        }
    }
    // Forms without their account show under a top-level group.
    ASSERT_TRUE(open(file));
    EXPECT_EQ(outline(shown),
              lines(QStringList{QStringLiteral("【企业报表】 (group)"),
                           QStringLiteral("  企业所得税底稿 <2010-01-01 - 2010-12-31> <TP001>"),
                           QStringLiteral("  企业所得税底稿 <2009-01-01 - 2009-12-31> <TP001>")}));
}

TEST_F(PackageTest, IndexShowsAccountsWithTheirItems)
{
    // The expected outline equals the one of the local tree, so nesting, captions and order all
    // survive the way through the index.
    ASSERT_TRUE(open(build()));
    EXPECT_EQ(outline(shown),
              lines(QStringList{QStringLiteral("企业：甲公司 <TP001>"), QStringLiteral("  【企业报表】 (group)"),
                           QStringLiteral("    企业所得税底稿 <2010-01-01 - 2010-12-31> <TP001>"),
                           QStringLiteral("    企业所得税底稿 <2009-01-01 - 2009-12-31> <TP001>"),
                           QStringLiteral("  【企业帐套】 (group)"), QStringLiteral("    帐套2009 <2009> <TP001>"),
                           QStringLiteral("系统：标准取数规则表")}));
    // First account, its group of forms, second form: the 2009 one, because 2010 is listed first.
    const TDBObj& form = *shown[0].Children[0].Children[1].Item;
    // FileName comes back from the value the index stores under URL.
    EXPECT_EQ(form.FileName, QStringLiteral("甲-2009.zfd"));
    // The end of the period is the start of its last day, with no time of day added.
    EXPECT_EQ(form.BizDateEnd, QDateTime(QDate(2009, 12, 31), QTime(0, 0)));
    EXPECT_EQ(form.FiscalYear, QStringLiteral("2009"));
    EXPECT_EQ(form.IfLock, QStringLiteral("否"));
}

TEST_F(PackageTest, BuildStopsOnAMissingFormFile)
{
    const QString formFile = src.FormFile(account, QStringLiteral("甲-2010.zfd"));
    // The form's row stays in the database while its file is gone, so the build finds the gap only
    // when it comes to pack the form.
    QFile::remove(formFile);
    const QString file = build();
    EXPECT_FALSE(built);
    EXPECT_EQ(buildMessages, QStringList{QStringLiteral("数据备份不成功：报表文件“%1”不存在")
                                             .arg(QDir::toNativeSeparators(formFile))});
    // The output folder is new for each test, so no file at this path means that no partial
    // package was left behind.
    EXPECT_FALSE(QFileInfo::exists(file));
    EXPECT_TRUE(entriesOf(src.package->WorkFolder()).isEmpty());
}

TEST_F(PackageTest, AccountSetWithoutTableFileHasItsDumpsOnly)
{
    // Removes the whole year folder, while the account set's rows stay in the database. The build
    // has to go on with the rows alone.
    QDir(src.globals->DataFolder() + account + QStringLiteral("/2009")).removeRecursively();
    const QString file = build();
    ASSERT_TRUE(built);
    QTemporaryDir look;
    UnpackFolder(look.path(), file);
    // Three dumps, one file fewer than in the pack of a set that has its table file.
    EXPECT_EQ(UnpackFolder(look.filePath(QStringLiteral("s")), look.filePath(QStringLiteral("T-TP001-帐套2009-2009.zip"))),
              3);
}

// ---- restore ----

class RestoreTest : public PackageTest {
protected:
    // Passes the entries as open() or check() left them, so their check marks decide what is
    // restored.
    TWorkingPaperPackage::RestoreOutcome restore(RecordingPrompts& prompts)
    {
        return dst.package->Restore(shownEntries, prompts);
    }
    // Sets the check marks, then derives AccountNodeChecked in a second pass over the flattened
    // tree. Entries come parent first, so the last entry at depth 0 is the root of everything up
    // to the next one. For a form at depth 2 below a checked account the flag becomes true; the
    // rules node at depth 0 sets it back to false.
    void check(const std::function<bool(const TPackageTreeEntry&)>& pick)
    {
        for (TPackageTreeEntry& e : shownEntries)
            e.Checked = pick(e);
        // As the window computes it: the node two levels up.
        bool accountChecked = false;
        for (TPackageTreeEntry& e : shownEntries) {
            if (e.Depth == 0)
                accountChecked = e.Checked && e.Item && e.Item->Kind == TDBObj::kAccount;
            e.AccountNodeChecked = e.Depth == 2 && accountChecked;
        }
    }
    int formRows(const QString& accountId)
    {
        // Takes the account ID because several tests have two accounts, or an ID that differs from
        // the one in the package.
        return dst.Count(QStringLiteral("select count(*) from Form where AccountID = :a"), {{QStringLiteral("a"), accountId}});
    }
    // Finds the account by taxpayer number, since its ID on the target may differ from the
    // source's. A result of "-1" stands for no such account.
    QString dstAccount() { return dst.facades->accounts->GetAccountIDByTaxPayerID(QStringLiteral("TP001")); }

    // Rewrites every item pack of a package through `change` (pack name,
    // unpacked folder); the index follows with the packs' digests.
    void rewriteItems(const QString& file, const std::function<void(const QString& pack, const QString& folder)>& change)
    {
        // Works inside mutate(), so the outer package is unpacked once and packed again after all
        // items have been changed. The ASSERTs in this lambda end only the lambda.
        mutate(file, [&](const QString& f) {
            QTemporaryDir index;
            ASSERT_GT(UnpackFolder(index.path(), f + QStringLiteral("/root.zip")), 0);
            TProfileIni ini = TProfileIni::Load(index.filePath(QStringLiteral("ListEnv.Ini")));
            // The pattern wants one character and then a hyphen: "A-…", "B-…", "F-…" and "T-…"
            // match, root.zip does not.
            for (const QString& name : QDir(f).entryList({QStringLiteral("?-*.zip")})) {
                const QString pack = f + QLatin1Char('/') + name;
                QTemporaryDir item;
                ASSERT_GT(UnpackFolder(item.path(), pack), 0);
                change(name, item.path());
                PackFolder(item.path(), pack);
                // The hash has to be taken after the pack is written again, as it covers the bytes
                // of the new zip. In upper case it matches the form of the digests that Build
                // writes.
                ini.Write(name, QStringLiteral("MD5"),
                          QString::fromLatin1(
                              QCryptographicHash::hash(readFile(pack), QCryptographicHash::Md5).toHex().toUpper()));
            }
            ini.Save(index.filePath(QStringLiteral("ListEnv.Ini")));
            PackFolder(index.path(), f + QStringLiteral("/root.zip"));
            // The digest belongs to the former root.zip and would make Verify fail. Verify accepts
            // a package without the digest file, so removing it is enough.
            QFile::remove(f + QStringLiteral("/root-md5.txt"));
        });
    }

    // The text columns the package carries, row by row, of an installation.
    static QStringList texts(PackageInstallation& install)
    {
        // No account ID is among the columns, so two installations that gave an account different
        // IDs can still be compared.
        const char* const queries[] = {
            "select FullName, TaxpayerLoginName from Account",
            "select Category, SubCategory, Name, Value from AccountProp",
            "select ZTName, CompanyName from t_Account_ZT",
            "select KMDM, KMMC from t_Account_KM",
            "select RuleID, KeyWords, RuleSets, Remark from t_KMBalanceList_Rule",
            "select RuleID, Remark from t_KMBalanceList_Rule_History",
            "select SheetName, OldValue, NewValue, EditOr, EditSM from t_CellValueEdit_Log",
            "select RuleID, KeyWords from t_KMBalanceList_Rule_BZ",
            "select URL, WhoWrite from Form",
        };
        QStringList rows;
        for (const char* sql : queries) {
            // Sorting by the first two columns makes the result independent of the order in which
            // the rows were inserted.
            tabledb::Query q(install.Database(), QString::fromLatin1(sql) + QStringLiteral(" order by 1, 2"));
            while (q.next()) {
                QStringList row;
                for (int c = 0; c < q.columnCount(); ++c)
                    row << q.value(c).toString();
                rows << row.join(QLatin1Char('|'));
            }
        }
        return rows;
    }

    // Restores the whole package on another installation.
    static bool restoreOn(PackageInstallation& install, const QString& file, RecordingPrompts& prompts)
    {
        // Does the work of open() and restore() for an installation other than dst, without
        // touching the fixture's shown entries. The nodes are kept in a local so that they outlive
        // the entries made from them.
        if (install.package->Unpack(file) <= 0 || !install.package->Verify())
            return false;
        const std::vector<TPackageNode> nodes = install.package->ReadIndex();
        std::vector<TPackageTreeEntry> all = FlattenPackageTree(nodes);
        return install.package->Restore(all, prompts).Result;
    }
};

// A dump as a writer elsewhere leaves it: GBK without a declaration.
void dumpsToGbkWithoutDeclaration(const QString&, const QString& folder)
{
    // The pack name goes unused; the parameter is there so that the function can be passed to
    // rewriteItems().
    for (const QString& name : QDir(folder).entryList({QStringLiteral("*.xml")})) {
        const QString path = folder + QLatin1Char('/') + name;
        QByteArray xml = readFile(path);
        ASSERT_TRUE(xml.startsWith("<?xml"));
        // Cuts everything up to and including "?>". If no declaration end were found, indexOf
        // would give -1 and one byte of the data would go, which is why the start is asserted
        // first.
        xml.remove(0, xml.indexOf("?>") + 2);
        const QByteArray gbkBytes = gbk::Encode(QString::fromUtf8(xml));
        writeFile(path, gbkBytes);
    }
}

TEST_F(RestoreTest, AccountFromAnotherInstallationKeepsItsIdAndGetsItsItems)
{
    ASSERT_TRUE(open(build()));
    RecordingPrompts prompts;
    const auto outcome = restore(prompts);
    ASSERT_TRUE(outcome.Result) << prompts.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(prompts.messages.isEmpty()) << prompts.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(prompts.questions.isEmpty());
    // The target has neither this taxpayer nor this ID, so the ID from the package can be kept.
    EXPECT_EQ(dstAccount(), account);
    // The account has to be linked to user 1 as well, or it would exist without belonging to the
    // user who restored it.
    EXPECT_TRUE(dst.facades->accountDM->IsUserAccountLinked(1, account));
    EXPECT_EQ(dst.facades->accounts->GetAccountProp(account, QStringLiteral("TAX"), QStringLiteral("INFO"),
                                                    QStringLiteral("Phone")),
              QStringLiteral("010-1234"));
    EXPECT_EQ(dst.facades->accounts->GetTaxPayerPassword(account), QStringLiteral("stored"));
    EXPECT_EQ(formRows(account), 2);
    EXPECT_EQ(readFile(dst.FormFile(account, QStringLiteral("甲-2009.zfd"))), QByteArray("form file 2009"));
    EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from t_KMBalanceList_Rule")), 1);
    EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from t_KMBalanceList_Rule_History")), 1);
    EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from t_KMBalanceList_History")), 1);
    // The value holds an ampersand, angle brackets, quotes and Chinese text, the characters that
    // an XML dump has to escape and decode correctly.
    EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from t_CellValueEdit_Log where NewValue = :v"),
                        {{QStringLiteral("v"), QStringLiteral("2 & <3> \"引号\"")}}),
              1);
    EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from t_Account_ZT where ZTName = '帐套2009'")), 1);
    EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from t_Account_KM where Custom = 1")), 1);
    EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from t_KMBalanceList where QMJF = 20.5")), 1);
    EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from t_KMBalanceList_Rule_BZ where CellXY = 'D4'")), 1);
    EXPECT_EQ(readFile(dst.globals->DataFolder() + account + QStringLiteral("/2009/tables.db")),
              QByteArray("year table bytes"));
    // Unlike the check after a build, this one wants the folder itself gone, not just empty.
    EXPECT_FALSE(QFileInfo::exists(dst.package->WorkFolder()));
}

// Each form the restore adds is announced with its account, so that the
// open lists of that account show it; a form it only updates is not.
TEST_F(RestoreTest, EveryAddedFormIsAnnouncedWithItsAccount)
{
    const QString file = build();
    ASSERT_TRUE(open(file));
    // Filled by the signal in the order of the announcements. It is declared before the listener,
    // so the listener is destroyed first and the connection is gone before the vector is.
    std::vector<std::pair<qint32, QString>> added;
    QObject listener;
    QObject::connect(&OpenFormRecord::Instance(), &OpenFormRecord::formAdded, &listener,
                     [&](qint32 formId, const QString& accountId) { added.emplace_back(formId, accountId); });
    RecordingPrompts prompts;
    ASSERT_TRUE(restore(prompts).Result) << prompts.messages.join(QLatin1Char('|')).toStdString();
    std::vector<std::pair<qint32, QString>> rows;
    // Sorted by ID, so the comparison below also requires the forms to be announced in the order
    // in which their rows were added.
    tabledb::Query q(dst.Database(), QStringLiteral("select ID, AccountID from Form order by ID"));
    while (q.next())
        rows.emplace_back(q.value(0).toInt(), q.value(1).toString());
    ASSERT_EQ(rows.size(), 2u);
    // Compares whole pairs: an announcement with the wrong account, or a form announced twice,
    // fails as well.
    EXPECT_EQ(added, rows);

    // A second restore finds the forms there and only updates them.
    added.clear();
    ASSERT_TRUE(open(file));
    RecordingPrompts again;
    ASSERT_TRUE(restore(again).Result) << again.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_TRUE(added.empty());
}

TEST_F(RestoreTest, TwoRestoresGiveTheSameRows)
{
    const QString file = build();
    // Covers every kind of item: account, forms with their records, account set and standard
    // rules. A table that gathers duplicates on a repeated restore shows by its count.
    const QString tables[] = {QStringLiteral("Form"), QStringLiteral("Account"), QStringLiteral("AccountProp"),
                              QStringLiteral("UserAccount"), QStringLiteral("t_KMBalanceList_Rule"),
                              QStringLiteral("t_KMBalanceList_Rule_History"), QStringLiteral("t_KMBalanceList_History"),
                              QStringLiteral("t_CellValueEdit_Log"), QStringLiteral("t_Account_ZT"),
                              QStringLiteral("t_Account_KM"), QStringLiteral("t_KMBalanceList"),
                              QStringLiteral("t_KMBalanceList_Rule_BZ")};
    std::vector<int> first;
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_TRUE(open(file));
        RecordingPrompts prompts;
        ASSERT_TRUE(restore(prompts).Result);
        // The second round finds everything there and asks once.
        EXPECT_EQ(prompts.questions.size(), round);
        if (round == 1) {
            // The question lists the items found on the target, the account first, each followed
            // by a semicolon and a carriage return. Only its beginning and end are compared.
            EXPECT_TRUE(prompts.questions[0].startsWith(QStringLiteral("【企业：甲公司 <TP001>;\r")))
                << prompts.questions[0].toStdString();
            EXPECT_TRUE(prompts.questions[0].endsWith(QStringLiteral("】已经存在, 继续执行将覆盖相同数据, 是否继续?")));
        }
        std::vector<int> counts;
        for (const QString& t : tables)
            counts.push_back(dst.Count(QStringLiteral("select count(*) from ") + t));
        if (round == 0)
            first = counts;
        else
            EXPECT_EQ(counts, first);
    }
    // Equal counts would also hold if nothing were restored at all; two forms rule that out.
    EXPECT_EQ(first[0], 2);
}

TEST_F(RestoreTest, DecliningTheQuestionWritesNothing)
{
    const QString file = build();
    ASSERT_TRUE(open(file));
    RecordingPrompts once;
    ASSERT_TRUE(restore(once).Result);
    // Emptying one table makes a write visible. If the declined restore went ahead after all, the
    // log row would come back.
    dst.Database().executeScript(QStringLiteral("delete from t_CellValueEdit_Log"));
    ASSERT_TRUE(open(file));
    RecordingPrompts prompts;
    // Answers the question about overwriting with no. The refusal is the user's own choice, so no
    // message is expected after it.
    prompts.answers = {false};
    EXPECT_FALSE(restore(prompts).Result);
    EXPECT_TRUE(prompts.messages.isEmpty());
    EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from t_CellValueEdit_Log")), 0);
}

TEST_F(RestoreTest, AccountKnownLocallyUnderAnotherIdTakesTheItems)
{
    const QString local = dst.AddAccount(QStringLiteral("甲公司（本地）"), QStringLiteral("TP001"));
    // The test means something only if the two installations gave the company different IDs.
    ASSERT_NE(local, account);
    ASSERT_TRUE(open(build()));
    RecordingPrompts prompts;
    ASSERT_TRUE(restore(prompts).Result);
    // The taxpayer number decides which account is meant: no second account appears, and the local
    // one takes the package's name but keeps its ID.
    EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from Account")), 1);
    EXPECT_EQ(dst.facades->accounts->GetFullName(local), QStringLiteral("甲公司"));
    EXPECT_EQ(formRows(local), 2);
    EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from t_KMBalanceList_Rule where AccountID = :a"),
                        {{QStringLiteral("a"), local}}),
              1);
    EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from t_Account_ZT where AccountID = :a"), {{QStringLiteral("a"), local}}), 1);
    // Files follow the local ID too, so the year folder has to be under it and not under the ID in
    // the package.
    EXPECT_TRUE(QFileInfo::exists(dst.globals->DataFolder() + local + QStringLiteral("/2009/tables.db")));
}

TEST_F(RestoreTest, AccountStoredInAnOlderSpellingTakesThePackagesRow)
{
    const QString local = dst.AddAccount(QStringLiteral("甲公司（本地）"), QStringLiteral("TP001"));
    const QString file = build();
    // One spelling is already normal; the others differ in letter case and in surrounding blanks,
    // tabs or line ends. All of them have to count as the same taxpayer.
    const char* const spellings[] = {"TP001", "tp001", "  tp001 ", "\tTp001\n"};
    for (const char* spelling : spellings) {
        SCOPED_TRACE(spelling);
        // As a row written before numbers were normalised.
        tabledb::Query old(dst.Database(), QStringLiteral("update Account set FullName = :n, TaxpayerLoginName = :l, "
                                                          "TaxPayerID = :t where ID = :a"));
        old.bind(QStringLiteral("n"), QStringLiteral("甲公司（本地）"))
            .bind(QStringLiteral("l"), QStringLiteral("old-login"))
            .bind(QStringLiteral("t"), QString::fromUtf8(spelling))
            .bind(QStringLiteral("a"), local)
            .exec();
        ASSERT_TRUE(open(file));
        RecordingPrompts prompts;
        ASSERT_TRUE(restore(prompts).Result) << lines(prompts.messages);
        EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from Account")), 1);
        EXPECT_EQ(dst.facades->accounts->GetFullName(local), QStringLiteral("甲公司"));
        EXPECT_EQ(dst.facades->accounts->GetTaxPayerLoginName(local), QStringLiteral("login-TP001"));
        // The restore also leaves the number in its normal spelling, whatever the row held before.
        EXPECT_EQ(dst.facades->accounts->GetTaxPayerID(local), QStringLiteral("TP001"));
        // Stays at 2 on each pass: from the second spelling on, the forms are already there and
        // are updated.
        EXPECT_EQ(formRows(local), 2);
    }
}

TEST_F(RestoreTest, AnIdHeldByAnotherTaxpayerIsNotReplaced)
{
    // Puts a different company under the very ID that the package's account carries.
    dst.facades->accountDM->InsertAccount(QStringLiteral("乙公司"), QStringLiteral("TP999"), account, QStringLiteral("0"),
                                          QString(), QString());
    ASSERT_TRUE(open(build()));
    RecordingPrompts prompts;
    ASSERT_TRUE(restore(prompts).Result) << lines(prompts.messages);
    EXPECT_EQ(dst.facades->accounts->GetTaxPayerID(account), QStringLiteral("TP999"));
    const QString restored = dstAccount();
    // Checked first, because "-1" also differs from the taken ID and would let the next comparison
    // pass without any account.
    ASSERT_NE(restored, QStringLiteral("-1"));
    EXPECT_NE(restored, account);
    // The forms have to follow the newly assigned ID. Under the ID in the package they would land
    // with the other company.
    EXPECT_EQ(formRows(restored), 2);
    EXPECT_EQ(formRows(account), 0);
}

// A selection that lacks the account it needs, and the one message expected for it.
struct RefusalCase {
    const char* name;
    std::function<bool(const TPackageTreeEntry&)> pick;
    QString message;
};

TEST_F(RestoreTest, ItemsWithoutTheirAccountAreRefusedBeforeAnythingIsWritten)
{
    // The first selection takes everything but the account, the standard rules included. The first
    // item that needs the account is a form, so the message speaks of the form (报表). The second
    // takes the account set alone and gets the wording for sets (帐套).
    const RefusalCase cases[] = {
        {"form without its account",
         [](const TPackageTreeEntry& e) { return !e.Item || e.Item->Kind != TDBObj::kAccount; },
         QStringLiteral("导入不能进行：当前报表所属企业为税号是【TP001】的企业, 系统没有该企业信息,请先导入或新增该企业信息!")},
        {"set without its account",
         [](const TPackageTreeEntry& e) { return e.Item && e.Item->Kind == TDBObj::kAccountSet; },
         QStringLiteral("导入不能进行：当前帐套所属企业为税号是【TP001】的企业, 系统没有该企业信息,请先导入或新增该企业信息!")},
    };
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(open(build()));
        check(c.pick);
        RecordingPrompts prompts;
        const auto outcome = restore(prompts);
        EXPECT_FALSE(outcome.Result);
        // Has to hold before the value is used as an index, since a negative number cast to size_t
        // would lie far outside the list.
        ASSERT_GE(outcome.RefusedEntry, 0);
        // The entry pointed out to the user is a real item and not a group heading.
        EXPECT_NE(shownEntries[size_t(outcome.RefusedEntry)].Item, nullptr);
        EXPECT_EQ(prompts.messages, QStringList{c.message});
        EXPECT_EQ(prompts.icons[0], TPackagePrompts::Icon::Warning);
        EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from Form")), 0);
        // In the first case the rules are checked and need no account, yet they are not written
        // either: one refused item stops the whole restore.
        EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from t_KMBalanceList_Rule_BZ")), 0);
    }
}

// A damaged package together with the messages and result of restoring it. A result of true can go
// with a message, namely when a part was restored.
struct PackCase {
    const char* name;
    std::function<void(const QString& folder)> change;
    QStringList messages;
    bool result;
};

TEST_F(RestoreTest, MissingPacks)
{
    // An absent pack stops the restore altogether, and having none at all gets a wording of its
    // own. A form pack that lacks only its form file costs just that form: the restore goes on,
    // succeeds and names the item and the file. That row has to stay last, because it is the one
    // that writes to the target.
    const PackCase cases[] = {
        {"no packs at all",
         [](const QString& f) {
             for (const QString& n : QDir(f).entryList({QStringLiteral("?-*.zip")}))
                 QFile::remove(f + QLatin1Char('/') + n);
         },
         {QStringLiteral("没有发现数据备份, 不能进行恢复操作！"), QStringLiteral("数据恢复失败")}, false},
        {"one pack missing",
         [](const QString& f) { QFile::remove(f + QStringLiteral("/B-系统标准规则.zip")); },
         {QStringLiteral("备份数据文件不完整, 不能进行恢复操作"), QStringLiteral("数据恢复失败")}, false},
        {"form pack without its file",
         [](const QString& f) {
             const QString pack = f + QStringLiteral("/F-TP001-企业所得税底稿-2010-01-01-2010-12-31.zip");
             QTemporaryDir d;
             UnpackFolder(d.path(), pack);
             QFile::remove(d.filePath(QStringLiteral("甲-2010.zfd")));
             PackFolder(d.path(), pack);
             // The index's digest follows the changed pack.
             QTemporaryDir i;
             UnpackFolder(i.path(), f + QStringLiteral("/root.zip"));
             TProfileIni ini = TProfileIni::Load(i.filePath(QStringLiteral("ListEnv.Ini")));
             // Opened after the pack has been written again, so the hash covers the new bytes.
             // With the former MD5 in the index, Verify would refuse the package before any
             // restore.
             QFile p(pack);
             p.open(QIODevice::ReadOnly);
             ini.Write(QStringLiteral("F-TP001-企业所得税底稿-2010-01-01-2010-12-31.zip"), QStringLiteral("MD5"),
                       QString::fromLatin1(QCryptographicHash::hash(p.readAll(), QCryptographicHash::Md5).toHex().toUpper()));
             ini.Save(i.filePath(QStringLiteral("ListEnv.Ini")));
             PackFolder(i.path(), f + QStringLiteral("/root.zip"));
             QFile::remove(f + QStringLiteral("/root-md5.txt"));
         },
         {QStringLiteral("恢复过程异常, 只成功恢复部分数据!\n未恢复:\n"
                         "TP001-企业所得税底稿-2010-01-01-2010-12-31: 甲-2010.zfd")},
         true},
    };
    for (const PackCase& c : cases) {
        SCOPED_TRACE(c.name);
        const QString file = build();
        mutate(file, c.change);
        ASSERT_TRUE(open(file));
        RecordingPrompts prompts;
        EXPECT_EQ(restore(prompts).Result, c.result);
        EXPECT_EQ(prompts.messages, c.messages);
    }
    // The first two cases wrote nothing, and the third restored the 2009 form alone. The 2010
    // form, whose file was absent, has no row either.
    EXPECT_EQ(formRows(account), 1);
}

TEST_F(RestoreTest, AFailureInsideAFormLeavesThatFormAsItWas)
{
    // The target holds the account and the 2009 form with records of its own.
    const QString file = build();
    ASSERT_TRUE(open(file));
    RecordingPrompts first;
    ASSERT_TRUE(restore(first).Result);
    // Marks the target's own records, so that rows left alone can be told from rows replaced by
    // equal ones out of the package.
    dst.Database().executeScript(QStringLiteral("update t_KMBalanceList_Rule_History set Remark = 'local'; "
                                                "update t_CellValueEdit_Log set EditSM = 'local'"));
    writeFile(dst.FormFile(account, QStringLiteral("甲-2009.zfd")), "local form");
    // The rules come last in the tree. Emptying their table shows whether the restore went on
    // after the failure.
    dst.Database().executeScript(QStringLiteral("delete from t_KMBalanceList_Rule_BZ"));

    ASSERT_TRUE(open(file));
    int forms = 0;
    // Throws when the histories step is reported for the second time. The 2010 form comes first
    // and completes; the 2009 form is the one interrupted.
    dst.package->StepHook = [&](const QString& step) {
        if (step == QLatin1String("form-histories") && ++forms == 2)
            throw TZarnException(QStringLiteral("injected"));
    };
    RecordingPrompts prompts;
    EXPECT_FALSE(restore(prompts).Result);
    EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("数据恢复失败")});
    // The exception leaves no wait open, just as a normal end does not.
    EXPECT_EQ(prompts.waits, 0);
    // The failing form (2009, second in tree order) keeps its histories, log and file.
    EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from t_KMBalanceList_Rule_History where Remark = 'local'")), 1);
    EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from t_KMBalanceList_History")), 1);
    EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from t_CellValueEdit_Log where EditSM = 'local'")), 1);
    EXPECT_EQ(readFile(dst.FormFile(account, QStringLiteral("甲-2009.zfd"))), QByteArray("local form"));
    EXPECT_EQ(formRows(account), 2);
    // Items after it are not restored.
    EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from t_KMBalanceList_Rule_BZ")), 0);
}

TEST_F(RestoreTest, ALocalFormUnderAnotherFileNameTakesThePackagesName)
{
    const QString local = dst.AddAccount(QStringLiteral("甲公司"), QStringLiteral("TP001"));
    // Same type and period as the package's 2009 form but another file name, so the two have to be
    // recognised as one form without the help of the name.
    dst.AddForm(local, type, QStringLiteral("old-name.zfd"), 2009, "old");
    ASSERT_TRUE(open(build()));
    RecordingPrompts prompts;
    ASSERT_TRUE(restore(prompts).Result);
    EXPECT_EQ(formRows(local), 2);
    // The row is changed to the new name, not joined by a second one, so the account has two forms
    // and not three.
    EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from Form where URL = 'old-name.zfd'")), 0);
    EXPECT_EQ(readFile(dst.FormFile(local, QStringLiteral("甲-2009.zfd"))), QByteArray("form file 2009"));
    // The file under the former name stays on the disk; only the row stops naming it.
    EXPECT_TRUE(QFileInfo::exists(dst.FormFile(local, QStringLiteral("old-name.zfd"))));
}

// A form an editor holds is not replaced under it, whether the package's
// file name or the local form of the same type and period is held: the
// restore (and the server's download, which restores the same way) is
// refused before anything is written.
TEST_F(RestoreTest, AFormAnEditorHoldsIsRefusedBeforeAnythingIsWritten)
{
    const QString local = dst.AddAccount(QStringLiteral("甲公司"), QStringLiteral("TP001"));
    const qint32 old = dst.AddForm(local, type, QStringLiteral("old-name.zfd"), 2009, "old");
    const qint32 same = dst.AddForm(local, type, QStringLiteral("甲-2010.zfd"), 2010, "local 2010");
    // Two ways to meet a held form: 2010 has the very file name in the package, while 2009 matches
    // by type and period under another name. Looking at file names alone would overlook the
    // second.
    const struct {
        const char* name;
        QString file;
        qint32 formId;
    } cases[] = {
        {"the package's file", dst.FormFile(local, QStringLiteral("甲-2010.zfd")), same},
        {"the local form of the period under another name", dst.FormFile(local, QStringLiteral("old-name.zfd")), old},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QObject editor;
        // A null result means that the claim succeeded, so from here on the editor object holds
        // the file.
        ASSERT_EQ(OpenFormRecord::Instance().Claim(c.file, c.formId, &editor), nullptr);
        ASSERT_TRUE(open(build()));
        RecordingPrompts prompts;
        EXPECT_FALSE(restore(prompts).Result);
        ASSERT_EQ(prompts.messages.size(), 1);
        EXPECT_TRUE(prompts.messages[0].startsWith(QStringLiteral("您已经打开报表，请先关闭报表再进行导入操作")));
        EXPECT_EQ(prompts.icons[0], TPackagePrompts::Icon::Warning);
        EXPECT_EQ(formRows(local), 2);
        EXPECT_EQ(readFile(dst.FormFile(local, QStringLiteral("old-name.zfd"))), QByteArray("old"));
        EXPECT_EQ(readFile(dst.FormFile(local, QStringLiteral("甲-2010.zfd"))), QByteArray("local 2010"));
        // The 2009 form of the package was not written under its own name either, so nothing was
        // started before the refusal.
        EXPECT_FALSE(QFileInfo::exists(dst.FormFile(local, QStringLiteral("甲-2009.zfd"))));
        // The record of open forms is shared by the whole process. Without the release, the next
        // case and the final restore would still meet this claim.
        OpenFormRecord::Instance().Release(&editor);
    }
    // Closed, the same package restores.
    ASSERT_TRUE(open(build()));
    RecordingPrompts prompts;
    EXPECT_TRUE(restore(prompts).Result);
    EXPECT_EQ(readFile(dst.FormFile(local, QStringLiteral("甲-2010.zfd"))), QByteArray("form file 2010"));
}

// A restore by a user who may not change the local form it would replace,
// or into a company that is another user's, writes nothing: no file, no
// row, no link of that company to him. Each refusal names the item and the
// reason before anything is asked; once the bar is gone the same package
// restores.
TEST_F(RestoreTest, ItemsTheUserMayNotWriteAreRefusedBeforeAnythingIsWritten)
{
    const QString local = dst.AddAccount(QStringLiteral("甲公司"), QStringLiteral("TP001"));  // user 1's
    dst.AddForm(local, type, QStringLiteral("甲-2009.zfd"), 2009, "saved 4,444.00");
    // Gives the logged-in user a right row for the type and period of the local 2009 form, taken
    // from the form's own row. A RightSet of 0 makes it read-only and -1 leaves no right.
    const auto grant = [&](int rightSet) {
        tabledb::Query(dst.Database(),
                       QStringLiteral("insert into UserFormRight (UserID, Name, TaxID, BizDateBegin, BizDateEnd, "
                                      "RightSet) select :u, b.Name, '', a.BizDateBegin, a.BizDateEnd, :r from Form a, "
                                      "FormType b where a.FormType = b.ID and a.URL = '甲-2009.zfd'"))
            .bind(QStringLiteral("u"), dst.loginName)
            .bind(QStringLiteral("r"), rightSet)
            .exec();
    };
    // A second local user, with no right rows, logged in.
    const auto secondUser = [&](int) {
        dst.globals->CurrentUserId = 2;
        dst.config->Set(ConfigKey::LoginName, QStringLiteral("op2"));
    };
    const struct {
        const char* name;
        std::function<void(int)> bar;
        int rightSet;
        const QString& reason;
        // In tree order. A bar on one form refuses that form alone, while a company of another
        // user refuses the account and the three items under it. The standard rules belong to no
        // company and are not listed.
        QStringList refusedItems;
    } cases[] = {
        {"read only", grant, 0, TZarnFormHelper::kReadOnlyWriteRefusal,
         {QStringLiteral("TP001-企业所得税底稿-2009-01-01-2009-12-31")}},
        {"no right", grant, -1, TZarnFormHelper::kNoRightWriteRefusal,
         {QStringLiteral("TP001-企业所得税底稿-2009-01-01-2009-12-31")}},
        {"another user's company", secondUser, 0, TZarnFormHelper::kOtherUsersAccountRefusal,
         {QStringLiteral("企业：甲公司 <TP001>"), QStringLiteral("TP001-企业所得税底稿-2010-01-01-2010-12-31"),
          QStringLiteral("TP001-企业所得税底稿-2009-01-01-2009-12-31"), QStringLiteral("TP001-帐套2009-2009")}},
    };
    const QString file = build();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.bar(c.rightSet);
        ASSERT_TRUE(open(file));
        RecordingPrompts prompts;
        const auto outcome = restore(prompts);
        EXPECT_FALSE(outcome.Result);
        // The package holds an account that is already on the target, which would normally raise
        // the question about overwriting. The refusal has to come before it.
        EXPECT_TRUE(prompts.questions.isEmpty()) << prompts.questions.join(QLatin1Char('|')).toStdString();
        ASSERT_EQ(prompts.messages.size(), 1) << prompts.messages.join(QLatin1Char('|')).toStdString();
        // The message is a heading followed by one line for each refused item, made of its name, a
        // full-width colon and the reason. The local variable hides the helper function of the
        // same name in this scope.
        QStringList lines = prompts.messages[0].split(QLatin1Char('\n'));
        EXPECT_EQ(lines.takeFirst(), QStringLiteral("以下数据不能恢复，恢复操作未执行："));
        QStringList expected;
        for (const QString& item : c.refusedItems)
            expected << item + QStringLiteral("：") + c.reason;
        EXPECT_EQ(lines, expected);
        EXPECT_EQ(prompts.icons[0], TPackagePrompts::Icon::Warning);
        EXPECT_EQ(readFile(dst.FormFile(local, QStringLiteral("甲-2009.zfd"))), QByteArray("saved 4,444.00"));
        EXPECT_FALSE(QFileInfo::exists(dst.FormFile(local, QStringLiteral("甲-2010.zfd"))));
        EXPECT_EQ(formRows(local), 1);
        // The one link is that of user 1, who owns the company. A second row would mean that the
        // refused user had been linked after all.
        EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from UserAccount")), 1);
        EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from t_Account_ZT")), 0);
        EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from t_CellValueEdit_Log")), 0);
        EXPECT_FALSE(dst.facades->accountDM->IsUserAccountLinked(2, local));

        // Takes the bar away again, whichever kind it was. Left in place it would add its refusals
        // to those of the next case.
        dst.globals->CurrentUserId = 1;
        dst.config->Set(ConfigKey::LoginName, dst.loginName);
        tabledb::Query(dst.Database(), QStringLiteral("delete from UserFormRight")).exec();
    }
    // Without the bar the same package restores over the local form.
    ASSERT_TRUE(open(file));
    RecordingPrompts prompts;
    EXPECT_TRUE(restore(prompts).Result) << prompts.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(readFile(dst.FormFile(local, QStringLiteral("甲-2009.zfd"))), QByteArray("form file 2009"));
}

// What the working-paper server sends refreshes a copy the user may only
// read (the server grants it); another user's company it never enters.
TEST_F(RestoreTest, TheServersDataRefreshesAReadOnlyCopyButNotAnotherUsersCompany)
{
    const QString local = dst.AddAccount(QStringLiteral("甲公司"), QStringLiteral("TP001"));
    dst.AddForm(local, type, QStringLiteral("甲-2009.zfd"), 2009, "saved 4,444.00");
    // Makes the local forms read-only for op1, with one right row per form already on the target.
    // The 2010 form is not there yet and gets none.
    tabledb::Query(dst.Database(), QStringLiteral("insert into UserFormRight (UserID, Name, TaxID, BizDateBegin, "
                                                  "BizDateEnd, RightSet) select 'op1', b.Name, '', a.BizDateBegin, "
                                                  "a.BizDateEnd, 0 from Form a, FormType b where a.FormType = b.ID"))
        .exec();
    const QString file = build();

    dst.globals->CurrentUserId = 2;
    ASSERT_TRUE(open(file));
    RecordingPrompts refused;
    // Calls Restore directly, because the fixture's helper does not pass a source. Naming the
    // server as the source lifts the read-only bar but not the one on other users' companies.
    EXPECT_FALSE(dst.package->Restore(shownEntries, refused, TWorkingPaperPackage::Source::Server).Result);
    ASSERT_EQ(refused.messages.size(), 1);
    EXPECT_TRUE(refused.messages[0].contains(TZarnFormHelper::kOtherUsersAccountRefusal));
    EXPECT_FALSE(dst.facades->accountDM->IsUserAccountLinked(2, local));
    EXPECT_EQ(readFile(dst.FormFile(local, QStringLiteral("甲-2009.zfd"))), QByteArray("saved 4,444.00"));

    // Back to the owner, with the read-only row still in place: now the same source replaces the
    // form's file.
    dst.globals->CurrentUserId = 1;
    ASSERT_TRUE(open(file));
    RecordingPrompts prompts;
    EXPECT_TRUE(dst.package->Restore(shownEntries, prompts, TWorkingPaperPackage::Source::Server).Result)
        << prompts.messages.join(QLatin1Char('|')).toStdString();
    EXPECT_EQ(readFile(dst.FormFile(local, QStringLiteral("甲-2009.zfd"))), QByteArray("form file 2009"));
}

TEST_F(RestoreTest, PackageNamesAndPathsFromOutsideStayInside)
{
    // An index whose form names a file outside the account folder and whose
    // account ID is a path.
    const QString file = build();
    // Changes only the index. The packs and their MD5 values stay right, so Verify passes once the
    // digest of the index is removed, and the values reach the restore itself.
    mutate(file, [](const QString& f) {
        QTemporaryDir i;
        UnpackFolder(i.path(), f + QStringLiteral("/root.zip"));
        TProfileIni ini = TProfileIni::Load(i.filePath(QStringLiteral("ListEnv.Ini")));
        for (const QString& s : ini.Sections()) {
            if (s.startsWith(QLatin1String("A-")))
                ini.Write(s, QStringLiteral("AccountID"), QStringLiteral("../../escape"));
            // Backslashes are used on purpose: they have to count as separators on systems where
            // the file functions do not treat them so.
            if (s.startsWith(QLatin1String("F-")))
                ini.Write(s, QStringLiteral("URL"), QStringLiteral("..\\..\\..\\甲-2009.zfd"));
        }
        ini.Save(i.filePath(QStringLiteral("ListEnv.Ini")));
        PackFolder(i.path(), f + QStringLiteral("/root.zip"));
        QFile::remove(f + QStringLiteral("/root-md5.txt"));
    });
    ASSERT_TRUE(open(file));
    RecordingPrompts prompts;
    ASSERT_TRUE(restore(prompts).Result);
    const QString restored = dstAccount();
    EXPECT_NE(restored, QStringLiteral("../../escape"));
    // An account ID that is a path is not taken over; the account gets a new one of 32 characters.
    EXPECT_EQ(restored.size(), 32);
    // Of the path in URL only the last part is used, below the folder of the restored account.
    EXPECT_TRUE(QFileInfo::exists(dst.FormFile(restored, QStringLiteral("甲-2009.zfd"))));
    EXPECT_FALSE(QFileInfo::exists(dst.root.path() + QStringLiteral("甲-2009.zfd")));
    EXPECT_FALSE(QFileInfo::exists(dst.globals->InstallRoot + QStringLiteral("escape")));
}

// Dumps made elsewhere may be GBK without a declaration: they restore the
// same Chinese text as the UTF-8 dumps written here.
TEST_F(RestoreTest, GbkDumpsWithoutDeclarationRestoreTheSameTextAsUtf8Ones)
{
    // Puts Chinese text and full-width punctuation into the free-text columns, so the comparison
    // covers more than company and account names.
    src.Database().executeScript(QStringLiteral("update t_CellValueEdit_Log set EditSM = '修改说明：调整期末数'; "
                                                "update t_KMBalanceList_Rule_History set Remark = '备注（一）'; "
                                                "update t_KMBalanceList_Rule set Remark = '规则说明'"));
    const QString file = build();
    ASSERT_TRUE(open(file));
    RecordingPrompts utf8;
    ASSERT_TRUE(restore(utf8).Result);
    EXPECT_TRUE(utf8.messages.isEmpty()) << lines(utf8.messages);
    const QStringList expected = texts(dst);
    // Makes sure that the reference itself is readable. Otherwise two restores garbled in the same
    // way would compare as equal.
    for (const char* text : {"甲公司", "帐套2009", "现金", "关键字a", "修改说明：调整期末数", "备注（一）", "主表"})
        EXPECT_TRUE(expected.join(QLatin1Char('|')).contains(QString::fromUtf8(text))) << text;

    rewriteItems(file, dumpsToGbkWithoutDeclaration);
    // A fresh installation, so its rows can come from the GBK dumps alone. It needs the form type
    // just as dst does.
    PackageInstallation other;
    other.AddFormType();
    RecordingPrompts prompts;
    ASSERT_TRUE(restoreOn(other, file, prompts)) << lines(prompts.messages);
    EXPECT_TRUE(prompts.messages.isEmpty()) << lines(prompts.messages);
    EXPECT_EQ(texts(other), expected);
    // U+FFFD is what a decoder puts in place of bytes it cannot read, so its presence would mean
    // lost text.
    EXPECT_FALSE(texts(other).join(QString()).contains(QChar(0xFFFD)));
}

// A dump that cannot be decoded refuses the whole restore before anything is
// written, also the items before it in the tree.
TEST_F(RestoreTest, AnUndecodableDumpChangesNoRow)
{
    const QString text = QStringLiteral("标准取数规则");
    // Each row gives the bytes to plant and tells whether the dump keeps its XML declaration. With
    // the UTF-8 declaration kept, GBK bytes are an error. Without one, either encoding would do,
    // but the bytes fit neither.
    const struct {
        const char* name;
        QByteArray keyWords;
        bool declared;
    } cases[] = {
        {"bytes of neither", QByteArray("\xff\xfe\x80"), false},
        {"GBK bytes under a UTF-8 declaration", gbk::Encode(text), true},
        {"a GBK field in UTF-8 text", text.toUtf8() + gbk::Encode(text), true},
        {"undeclared UTF-8 text beside bytes of neither", text.toUtf8() + "\xff", false},
    };
    // The same path that build() writes to, which is why its return value can be ignored in the
    // loop.
    const QString file = out.filePath(QStringLiteral("backup.zip"));
    const QStringList before = texts(dst);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        build();
        // The standard rules come last: every other item precedes the bad dump.
        rewriteItems(file, [&](const QString& pack, const QString& folder) {
            if (pack != QStringLiteral("B-系统标准规则.zip"))
                return;
            const QString path = folder + QStringLiteral("/t_KMBalanceList_Rule_BZ.xml");
            QByteArray xml = readFile(path);
            if (!c.declared)
                xml.remove(0, xml.indexOf("?>") + 2);
            // Replaces each 标准 in the UTF-8 dump with the prepared bytes. The rest of the dump
            // stays as it was, so a single bad field has to be enough.
            xml.replace(QByteArray("标准"), c.keyWords);
            writeFile(path, xml);
        });
        // Opening succeeds, because rewriteItems() brought the digests up to date. The damage
        // shows only when the dump is decoded.
        ASSERT_TRUE(open(file));
        RecordingPrompts prompts;
        EXPECT_FALSE(restore(prompts).Result);
        EXPECT_EQ(prompts.messages, (QStringList{QStringLiteral("数据文件中的“B-系统标准规则.zip”已损坏，不能恢复"),
                                                 QStringLiteral("数据恢复失败")}));
        EXPECT_EQ(prompts.waits, 0);
        EXPECT_EQ(texts(dst), before);
        EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from Account")), 0);
        // No folder for the account either, so the files of the items before the bad dump were not
        // copied ahead of the check.
        EXPECT_FALSE(QFileInfo::exists(dst.globals->DataFolder() + account));
    }
}

// An account-set pack made elsewhere may hold its year's tables as files of
// another store: the rest is restored, the local year folder keeps what it
// has, and the partial message names the files left out.
TEST_F(RestoreTest, ForeignYearFolderFilesGiveThePartialMessageAndKeepTheRest)
{
    const QString file = build();
    ASSERT_TRUE(open(file));
    RecordingPrompts first;
    ASSERT_TRUE(restore(first).Result);
    // The first restore created this file; each case overwrites it to see whether the restore
    // replaces it.
    const QString yearTable = dst.globals->DataFolder() + account + QStringLiteral("/2009/tables.db");
    // With foreign files only, the local table has to survive. If the pack also holds our table
    // file, that one is restored and only the foreign files are left out.
    const struct {
        const char* name;
        bool keepOurTable;
        QByteArray tableAfter;
    } cases[] = {
        {"foreign files only", false, "local year table"},
        {"foreign files beside our table", true, "year table bytes"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        writeFile(yearTable, "local year table");
        // Deletes rows of the account set and of the rules that follow it, so both must visibly
        // come back despite the files left out.
        dst.Database().executeScript(QStringLiteral("delete from t_Account_KM; delete from t_KMBalanceList_Rule_BZ"));
        build();
        rewriteItems(file, [&](const QString& pack, const QString& folder) {
            if (!pack.startsWith(QLatin1String("T-")))
                return;
            if (!c.keepOurTable)
                QFile::remove(folder + QStringLiteral("/2009/tables.db"));
            // The names differ in extension and letter case; none of them is tables.db.
            writeFile(folder + QStringLiteral("/2009/KM.dat"), "km");
            writeFile(folder + QStringLiteral("/2009/KM.idx"), "idx");
            writeFile(folder + QStringLiteral("/2009/PZ.DAT"), "pz");
        });
        ASSERT_TRUE(open(file));
        RecordingPrompts prompts;
        ASSERT_TRUE(restore(prompts).Result);
        // One line for each file left out: the item's key, then the path inside the pack. The rest
        // was restored, so the result is true and the icon is an information sign.
        EXPECT_EQ(prompts.messages, QStringList{QStringLiteral("恢复过程异常, 只成功恢复部分数据!\n未恢复:\n"
                                                               "TP001-帐套2009-2009: 2009/KM.dat\n"
                                                               "TP001-帐套2009-2009: 2009/KM.idx\n"
                                                               "TP001-帐套2009-2009: 2009/PZ.DAT")});
        ASSERT_EQ(prompts.icons.size(), 1u);
        EXPECT_EQ(prompts.icons[0], TPackagePrompts::Icon::Information);
        EXPECT_EQ(readFile(yearTable), c.tableAfter);
        // The foreign files are not copied next to the local table either.
        EXPECT_EQ(QDir(QFileInfo(yearTable).path()).entryList(QDir::Files).filter(QStringLiteral("KM")),
                  QStringList());
        // The set's rows and the items after it are restored.
        EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from t_Account_KM where KMMC = '现金'")), 1);
        EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from t_KMBalanceList_Rule_BZ where CellXY = 'D4'")), 1);
    }
}

} // namespace

// A package that does not fit the disk or finds it read-only: "数据备份不成功"
// with the file and the cause, the former backup file as it was, and no
// piece of the new one.
TEST_F(PackageTest, APackageThatDoesNotFitTheDiskFailsAndKeepsTheOldFile)
{
    struct Case {
        const char* name;
        bool listOnly;
        qint64 room;  // -1: the disk is read-only
    };
    // The whole package fills its first page and fails on the flush; the
    // small list-only one finds no room at all.
    const Case cases[] = {{"whole", false, 4096}, {"list only", true, 0}, {"read-only", false, -1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Builds once where there is room. This fills `entries` for the calls below and gives the
        // size that shows the package cannot fit into the room left.
        const QString fits = build(c.listOnly);
        ASSERT_TRUE(built);
        ASSERT_GT(QFileInfo(fits).size(), c.room);

        SmallDisk disk;
        const QString file = disk.FilePath(QStringLiteral("backup.zip"));
        // The old backup has to be there before the room is taken away or the disk becomes
        // read-only.
        writeFile(file, "old backup");
        RecordingPrompts prompts;
        QString cause = QStringLiteral("磁盘已满");
        if (c.room < 0) {
            // The mount lasts until the end of this block, long enough for Build, and ends before
            // the disk is examined below.
            const ReadOnlyMount readOnly(disk.Path());
            // Where such a mount cannot be made, the test ends as skipped. The read-only case is
            // the last one, so the two for the full disk have run by then.
            if (!readOnly.IsReadOnly())
                GTEST_SKIP() << "no read-only mount: " << readOnly.Why().toStdString();
            built = src.package->Build(entries, file, c.listOnly, false, prompts);
            cause = QStringLiteral("磁盘只读，不能写入");
        } else {
            // Held in a variable so that the room stays taken while Build runs; it is given back
            // at the end of the block.
            auto full = disk.LeaveRoom(c.room);
            built = src.package->Build(entries, file, c.listOnly, false, prompts);
        }
        EXPECT_FALSE(built);
        ASSERT_EQ(prompts.messages.size(), 1);
        const QString prefix =
            QStringLiteral("数据备份不成功：无法写入文件“%1”：").arg(QDir::toNativeSeparators(file));
        EXPECT_TRUE(prompts.messages[0].startsWith(prefix)) << prompts.messages[0].toStdString();
        // Where no tmpfs can be mounted a file-size limit stands in for the
        // full disk, and the system names that differently.
        if (c.room < 0 || disk.IsTmpfs())
            EXPECT_EQ(prompts.messages[0].toStdString(), (prefix + cause).toStdString());
        EXPECT_EQ(readFile(file), "old backup");
        // Hidden files are listed too, so a temporary file under a dotted name would be noticed as
        // well.
        EXPECT_EQ(QDir(disk.Path()).entryList(QDir::Files | QDir::Hidden).join(QLatin1Char(' ')).toStdString(),
                  "backup.zip");
        EXPECT_TRUE(entriesOf(src.package->WorkFolder()).isEmpty());
    }
}
