/*
 * Drives the window that backs up business data into one package file and restores it, with the
 * answers to its dialogs prepared in advance. The fixture holds two installations: src has the
 * data and writes packages through backup(), while dst has only a form type and receives them. A
 * test queues the next file name and answer before the click that needs them, then checks the
 * recorded boxes, the tree, the database and the files. The boxes are recorded in shared state, so
 * tests clear the record before a step whose boxes they count. Later tests make writing fail with
 * a small disk, an overlong path or a read-only mount, and expect the reason to be named and
 * nothing to be restored.
 */
#include "BoxCloser.h"
#include "Digests.h"
#include "FolderPack.h"
#include "PackageInstallation.h"
#include "ReadOnlyMount.h"
#include "SmallDisk.h"
#include "TProfileIni.h"
#include "TemporaryFolderAt.h"
#include "TTaxDataTransForm.h"
#include "TZarnException.h"
#include "TableDatabase.h"
#include "TableQuery.h"
#include "WindowShot.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"

#include <QApplication>
#include <QCheckBox>
#include <QDate>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRadioButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QTreeWidget>
#include <QtEndian>
#include <algorithm>
#include <functional>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Collects captions in the tree's order from top to bottom, each parent before its children, so
// tests can compare whole lists. Group nodes count too, and a partly checked node does not.
QStringList checkedCaptions(QTreeWidget* tree)
{
    QStringList out;
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->checkState(0) == Qt::Checked)
            out << (*it)->text(0);
    }
    return out;
}

// Turns a list into one string, so that a failed comparison prints readable lines.
std::string text(const QStringList& list)
{
    return list.join(QLatin1Char('\n')).toStdString();
}

// Returns the first node with this caption in tree order, or null when there is none. With `below`
// given, only nodes underneath it count, at any depth.
QTreeWidgetItem* find(QTreeWidget* tree, const QString& caption, QTreeWidgetItem* below = nullptr)
{
    for (QTreeWidgetItemIterator it(tree); *it; ++it) {
        if ((*it)->text(0) != caption)
            continue;
        // Climbs from the parent upwards, so `below` never matches itself. Without `below` the
        // loop does not run at all.
        for (QTreeWidgetItem* p = (*it)->parent(); below && p; p = p->parent()) {
            if (p == below)
                return *it;
        }
        if (!below)
            return *it;
    }
    return nullptr;
}

// Looks for the window's existence, not its visibility: topLevelWidgets() lists hidden windows
// too, so one that was created but never shown is also found.
bool anyTransFormOpen()
{
    for (QWidget* w : QApplication::topLevelWidgets()) {
        if (qobject_cast<TTaxDataTransForm*>(w))
            return true;
    }
    return false;
}

// The package with one name in its first form pack turned into one with a
// ":" ("Form.xml" into "Form:xml"), every digest made to match: only the
// unpack of that pack refuses it. The pack's name.
// Rewrites the list of the item pack `pack`: `from` becomes `to`.
void rewriteListOf(const QString& pack, const QByteArray& from, const QByteArray& to)
{
    QFile file(pack);
    ASSERT_TRUE(file.open(QIODevice::ReadWrite));
    QByteArray bytes = file.readAll();
    ASSERT_GT(bytes.size(), 9);
    // The pack begins with 5 bytes that are kept as they are, followed by the length of the list
    // as a 32-bit little-endian number. The list starts at offset 9 and the item data follows it
    // directly.
    const qint32 length = qFromLittleEndian<qint32>(bytes.constData() + 5);
    QByteArray list = bytes.mid(9, length);
    ASSERT_TRUE(list.contains(from));
    list.replace(from, to);
    // The length has to be written anew because the list may grow. Changing "Form.xml|" to
    // ".zsf-abcdef\Form.xml|" adds 12 bytes for each occurrence, and with the old length a reader
    // would take the end of the list for item data.
    QByteArray rewritten = bytes.left(5);
    char lengthBytes[4];
    qToLittleEndian<qint32>(qint32(list.size()), lengthBytes);
    rewritten += QByteArray(lengthBytes, 4) + list + bytes.mid(9 + length);
    ASSERT_TRUE(file.resize(0));
    // Reading left the position at the old end of the file, and resize() does not move it back.
    // Without the seek the new bytes would land behind a gap.
    ASSERT_TRUE(file.seek(0));
    ASSERT_EQ(file.write(rewritten), rewritten.size());
}

// The package with the list of its first item pack rewritten ("Form.xml|"
// becomes `listed` + "|"), its digests made to match: sound, but holding a
// name an unpack refuses. The item pack's name.
QString refusedNameIn(const QString& package, const QString& into, const QByteArray& listed = "Form:xml")
{
    // The changes go from the inside out, because each layer holds a digest of the one within:
    // first the item pack, then its MD5 in the index, then the index pack and its digest file, and
    // last the whole package. In another order a digest would describe old bytes, and the package
    // would be refused as damaged before the crafted name is met.
    QTemporaryDir work;
    EXPECT_GT(UnpackFolder(work.path(), package), 0);
    // Sorting by name makes the choice of the first pack repeatable.
    const QString formPack = QDir(work.path()).entryList({QStringLiteral("F-*")}, QDir::Files, QDir::Name).value(0);
    QFile pack(work.filePath(formPack));
    rewriteListOf(pack.fileName(), "Form.xml|", listed + "|");
    // The index gets a folder of its own, so that its unpacked files do not end up in the package
    // built from `work`.
    QTemporaryDir index;
    EXPECT_GT(UnpackFolder(index.path(), work.filePath(QStringLiteral("root.zip"))), 0);
    const QString iniFile = index.filePath(QStringLiteral("ListEnv.Ini"));
    TProfileIni ini = TProfileIni::Load(iniFile);
    // Each item pack has a section in the index under its own file name.
    ini.Write(formPack, QStringLiteral("MD5"), MD5HexOfFile(pack.fileName()));
    ini.Save(iniFile);
    EXPECT_GT(PackFolder(index.path(), work.filePath(QStringLiteral("root.zip"))), 0);
    QFile md5(work.filePath(QStringLiteral("root-md5.txt")));
    EXPECT_TRUE(md5.open(QIODevice::WriteOnly));
    md5.write(MD5HexOfFile(work.filePath(QStringLiteral("root.zip"))).toLatin1() + "\r\n");
    // Closing flushes the digest to disk. PackFolder reads the file by its path and would
    // otherwise miss what is still buffered.
    md5.close();
    EXPECT_GT(PackFolder(work.path(), into), 0);
    return formPack;
}

class TaxDataTransFormTest : public ::testing::Test {
protected:
    // Gives src one account with a form and an account set, a second account with neither, and one
    // standard rule. dst gets no account, so whatever turns up there later came from a package.
    void SetUp() override
    {
        ZarnMessageBox::ClearLastShown();
        ZarnFileDialog::ClearLastShown();
        type = src.AddFormType();
        dst.AddFormType();
        account = src.AddAccount(QStringLiteral("甲公司"), QStringLiteral("TP001"));
        src.AddForm(account, type, QStringLiteral("甲-2009.zfd"), 2009, "form 2009");
        src.AddFormRecords(account, type, 2009, QStringLiteral("甲-2009.zfd"), QStringLiteral("a"));
        src.AddAccountSet(account, 2009, "year table");
        src.AddAccount(QStringLiteral("乙公司"), QStringLiteral("TP002"));
        src.AddStandardRule(QStringLiteral("D4"));
    }

    // The texts of the boxes recorded since the last clearing, in the order they appeared. The
    // local list hides the fixture's folder of the same name.
    QStringList shown()
    {
        QStringList out;
        for (const auto& r : ZarnMessageBox::Shown())
            out << r.text;
        return out;
    }

    // A package of everything, written through the backup window.
    QString backup()
    {
        TTaxDataTransForm form(src.Services());
        EXPECT_TRUE(form.SetMode(TTaxDataTransForm::Backup));
        // The name is queued without an extension, and the window adds ".zip", which is why the
        // returned path differs from the queued one. The success box stays in the record, so
        // callers that count boxes clear it first.
        const QString file = out.filePath(QStringLiteral("package"));
        ZarnFileDialog::SetNextName(file);
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        form.BtnBackupClick();
        return file + QStringLiteral(".zip");
    }

    PackageInstallation src;
    PackageInstallation dst;
    QTemporaryDir out;
    qint32 type = 0;
    QString account;
};

TEST_F(TaxDataTransFormTest, BackupModeShowsTheLocalTreeAllChecked)
{
    TTaxDataTransForm form(src.Services());
    ASSERT_TRUE(form.SetMode(TTaxDataTransForm::Backup));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("数据备份"));
    EXPECT_EQ(form.LbInfo()->text(), QStringLiteral("请打勾选择要备份的数据："));
    QTreeWidget* tree = form.CTData();
    ASSERT_EQ(tree->topLevelItemCount(), 3);
    EXPECT_EQ(tree->topLevelItem(0)->text(0), QStringLiteral("企业：甲公司 <TP001>"));
    // An account without forms and sets has no children.
    EXPECT_EQ(tree->topLevelItem(1)->text(0), QStringLiteral("企业：乙公司 <TP002>"));
    EXPECT_EQ(tree->topLevelItem(1)->childCount(), 0);
    EXPECT_EQ(tree->topLevelItem(2)->text(0), QStringLiteral("系统：标准取数规则表"));
    // Seven nodes: the first account, its two groups with one item in each, the second account,
    // and the standard rules.
    EXPECT_EQ(checkedCaptions(tree).size(), 7);
    EXPECT_TRUE(form.rdoCheckall()->isChecked());
    EXPECT_FALSE(form.chkLock()->isVisibleTo(&form));
    // The package is put together in a folder of this program alone.
    const QFileInfo work(QFileInfo(form.Package().WorkFolder()).absolutePath());
    EXPECT_EQ(work.permissions() & (QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther |
                                    QFile::WriteOther | QFile::ExeOther),
              QFile::Permissions());
    EXPECT_TRUE(QFileInfo(form.ExchangeFolder()).isDir());
    ShootWindow(form, QStringLiteral("backup-mode0.png"));
}

TEST_F(TaxDataTransFormTest, ButtonsStandLeftOfCloseTenPixelsApart)
{
    // Modes 2 and 3 ask the server (none is configured here) as they open.
    BoxCloser closer;
    TTaxDataTransForm form(src.Services());
    // Each list runs from right to left, starting next to the close button. The modes are set one
    // after another on the same window, so buttons left over from the mode before would show up in
    // the count.
    const struct {
        int mode;
        QStringList buttons;
    } cases[] = {
        {0, {QStringLiteral("BtnBackup")}},
        {2,
         {QStringLiteral("btnUpdate"), QStringLiteral("btnUpdateLock"), QStringLiteral("btnUnlock"),
          QStringLiteral("btnLock"), QStringLiteral("btnRemoteDel"), QStringLiteral("btnList")}},
        {3, {QStringLiteral("btnCommit"), QStringLiteral("btnCommitLock"), QStringLiteral("btnLockInfo")}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.mode);
        ASSERT_TRUE(form.SetMode(c.mode));
        QPushButton* previous = form.Button(QStringLiteral("btnClose"));
        EXPECT_TRUE(previous->isVisibleTo(&form));
        int visible = 0;
        for (QPushButton* b : form.Buttons())
            visible += b->isVisibleTo(&form) ? 1 : 0;
        // The one added is the close button, which every mode shows.
        EXPECT_EQ(visible, c.buttons.size() + 1);
        for (const QString& name : c.buttons) {
            QPushButton* b = form.Button(name);
            EXPECT_TRUE(b->isVisibleTo(&form)) << name.toStdString();
            // The button's right edge ends 10 pixels before the left edge of its neighbour,
            // whatever its width: with the neighbour at x = 400 and a width of 80, it stands at
            // 310.
            EXPECT_EQ(b->x(), previous->x() - b->width() - 10) << name.toStdString();
            EXPECT_EQ(b->y(), previous->y());
            EXPECT_TRUE(b->isEnabled());
            previous = b;
        }
    }
}

TEST_F(TaxDataTransFormTest, GroupNodesHandTheirStateToTheirChildren)
{
    TTaxDataTransForm form(src.Services());
    ASSERT_TRUE(form.SetMode(TTaxDataTransForm::Backup));
    QTreeWidget* tree = form.CTData();
    form.rdoUnCheckall()->setChecked(true);
    EXPECT_TRUE(checkedCaptions(tree).isEmpty());

    QTreeWidgetItem* accountNode = tree->topLevelItem(0);
    accountNode->setCheckState(0, Qt::Checked);
    // An account node passes nothing on: checking it leaves its forms and sets unchecked. This
    // lets a user take the forms without the account record, or the other way round.
    EXPECT_EQ(checkedCaptions(tree), QStringList{accountNode->text(0)});

    QTreeWidgetItem* forms = find(tree, QStringLiteral("【企业报表】"));
    ASSERT_NE(forms, nullptr);
    forms->setCheckState(0, Qt::Checked);
    EXPECT_EQ(text(checkedCaptions(tree)),
              text({accountNode->text(0), QStringLiteral("【企业报表】"),
                    QStringLiteral("企业所得税底稿 <2009-01-01 - 2009-12-31> <TP001>")}));
    // Unchecking a group clears its children as well, but not the account above it.
    forms->setCheckState(0, Qt::Unchecked);
    EXPECT_EQ(checkedCaptions(tree), QStringList{accountNode->text(0)});

    // This choice checks the top-level nodes only, which takes in the standard rules but none of
    // the forms and sets.
    form.rdoCheckEnt()->setChecked(true);
    EXPECT_EQ(text(checkedCaptions(tree)), text({QStringLiteral("企业：甲公司 <TP001>"), QStringLiteral("企业：乙公司 <TP002>"),
                                                  QStringLiteral("系统：标准取数规则表")}));
}

TEST_F(TaxDataTransFormTest, BackupWithNothingCheckedAsksForItems)
{
    TTaxDataTransForm form(src.Services());
    ASSERT_TRUE(form.SetMode(TTaxDataTransForm::Backup));
    form.rdoUnCheckall()->setChecked(true);
    // Group nodes alone are no items.
    find(form.CTData(), QStringLiteral("【企业帐套】"))->setCheckState(0, Qt::Checked);
    // Checking the group has just checked this item too, so it is cleared afterwards. In the
    // opposite order the group would check it again.
    find(form.CTData(), QStringLiteral("帐套2009 <2009> <TP001>"))->setCheckState(0, Qt::Unchecked);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    form.BtnBackupClick();
    ASSERT_TRUE(ZarnMessageBox::LastShown());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("请选择项目"));
    EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("提示"));
    // The selection is tested before a file name is asked for, so the save dialog must not have
    // appeared.
    EXPECT_FALSE(ZarnFileDialog::LastShown());
}

TEST_F(TaxDataTransFormTest, BackupFileWithoutExtensionGetsZip)
{
    const QString file = backup();
    EXPECT_TRUE(QFileInfo(file).isFile());
    // The name as typed must not be left behind as a second file next to the one with the
    // extension.
    EXPECT_FALSE(QFileInfo::exists(out.filePath(QStringLiteral("package"))));
    EXPECT_EQ(shown(), QStringList{QStringLiteral("数据备份成功")});
    ASSERT_TRUE(ZarnFileDialog::LastShown());
    EXPECT_EQ(ZarnFileDialog::LastShown()->kind, ZarnFileDialog::Kind::SaveFile);
    // For a save dialog this field holds the suggested file name, which ends in the current date.
    EXPECT_EQ(ZarnFileDialog::LastShown()->folder,
              QStringLiteral("汇算清缴鉴证底稿数据备份文件-") + QDate::currentDate().toString(QStringLiteral("yyyyMMdd")));
    EXPECT_EQ(ZarnFileDialog::LastShown()->filter, QStringLiteral("底稿系统业务数据备份文件(*.zip)"));
    // Unpacking the result shows that a readable pack was written, not merely that a file exists.
    EXPECT_GT(UnpackFolder(out.filePath(QStringLiteral("look")), file), 0);
}

TEST_F(TaxDataTransFormTest, CancellingTheOpenDialogLeavesNoWindow)
{
    // An empty list of names stands for a cancelled dialog. Cancelling is no error, so no message
    // may follow.
    ZarnFileDialog::SetNextNames({});
    EXPECT_FALSE(TTaxDataTransForm::Execute(dst.Services(), TTaxDataTransForm::Restore));
    EXPECT_EQ(ZarnFileDialog::LastShown()->kind, ZarnFileDialog::Kind::OpenFile);
    EXPECT_FALSE(anyTransFormOpen());
    EXPECT_TRUE(shown().isEmpty());
}

TEST_F(TaxDataTransFormTest, UnreadablePackagesDoNotOpenTheWindow)
{
    const QString good = backup();
    QByteArray bytes;
    {
        QFile f(good);
        f.open(QIODevice::ReadOnly);
        bytes = f.readAll();
    }
    // Writes a file into the fixture's folder and returns its path. The file object goes out of
    // scope on return, so the content is on disk before the window opens it.
    const auto write = [&](const QString& name, const QByteArray& content) {
        const QString path = out.filePath(name);
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        f.write(content);
        return path;
    };
    const QString damaged = out.filePath(QStringLiteral("damaged.zip"));
    {
        QTemporaryDir d;
        UnpackFolder(d.path(), good);
        QFile md5(d.filePath(QStringLiteral("root-md5.txt")));
        md5.open(QIODevice::WriteOnly);
        md5.write("00000000000000000000000000000000\r\n");
        md5.close();
        PackFolder(d.path(), damaged);
    }
    const struct {
        const char* name;
        QString file;
        QString message;
    } cases[] = {
        {"a real zip", write(QStringLiteral("real.zip"), QByteArray::fromHex("504B0304140000000800")), QStringLiteral("数据文件读取失败！")},
        {"short", write(QStringLiteral("short.zip"), bytes.left(bytes.size() - 10)), QStringLiteral("数据文件读取失败！")},
        {"empty pack", write(QStringLiteral("empty.zip"), QByteArray::fromHex("037A73660100000000")), QStringLiteral("数据文件读取失败！")},
        {"missing", out.filePath(QStringLiteral("none.zip")), QStringLiteral("数据文件读取失败！")},
        {"bad digest", damaged, QStringLiteral("数据文件可能已经损坏！")},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // Clearing inside the loop makes the count of exactly one box hold for each case by
        // itself.
        ZarnMessageBox::ClearLastShown();
        ZarnFileDialog::SetNextName(c.file);
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        EXPECT_FALSE(TTaxDataTransForm::Execute(dst.Services(), TTaxDataTransForm::Restore));
        EXPECT_FALSE(anyTransFormOpen());
        ASSERT_EQ(ZarnMessageBox::Shown().size(), 1);
        EXPECT_EQ(ZarnMessageBox::Shown()[0].text, c.message);
        EXPECT_EQ(ZarnMessageBox::Shown()[0].caption, QStringLiteral("打开文件失败"));
        EXPECT_EQ(ZarnMessageBox::Shown()[0].icon, ZarnMessageBox::Icon::Error);
    }
}

// An intact package opened with too little room in the temporary folder:
// the message says the disk is full (or what failed) and names the folder,
// at whichever step the room ran out; the package is never called damaged.
TEST_F(TaxDataTransFormTest, AFullTemporaryFolderIsNamedAndThePackageNotCalledDamaged)
{
    // A form file that does not compress, so the package is larger than the
    // smallest rooms tried.
    QByteArray large(60000, Qt::Uninitialized);
    // The fixed seed gives the same bytes in every run. The fill works in units of 4 bytes, so
    // 60,000 bytes take 15,000 numbers and leave no remainder.
    QRandomGenerator(5).fillRange(reinterpret_cast<quint32*>(large.data()), large.size() / 4);
    src.AddForm(account, type, QStringLiteral("甲-2010.zfd"), 2010, large);
    const QString file = backup();
    const QByteArray packageBytes = [&] {
        QFile f(file);
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    }();
    ASSERT_GT(packageBytes.size(), 60000);

    SmallDisk disk(qint64(1) << 20);
    // Declared after the disk, so the temporary path is switched back before the disk itself goes
    // away.
    const TemporaryFolderAt temporary(disk.Path());
    ASSERT_EQ(QDir::tempPath(), disk.Path());

    const QString folder = QDir::toNativeSeparators(disk.Path());
    bool opened = false;
    bool indexStep = false;
    // Tries growing rooms until the package opens, so that the space runs out at different steps
    // on the way. For a package of 61,440 bytes the rooms go from 0 to 245,760 in steps of 4,096,
    // at most 61 rounds.
    for (qint64 room = 0; !opened && room <= 4 * packageBytes.size(); room += 4096) {
        SCOPED_TRACE(room);
        ZarnMessageBox::ClearLastShown();
        ZarnFileDialog::SetNextName(file);
        ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        {
            // The limit lasts until the end of this block. The window is declared after it and so
            // is destroyed first, while the room is still short.
            auto full = disk.LeaveRoom(room);
            TTaxDataTransForm form(dst.Services());
            try {
                opened = form.SetMode(TTaxDataTransForm::Restore);
            } catch (const TSilentAbort&) {
                // An open that gives up by exception counts the same as one that returns false. In
                // both cases exactly one box must have explained it.
                opened = false;
            }
        }
        if (opened)
            break;
        ASSERT_EQ(ZarnMessageBox::Shown().size(), 1);
        const QString text = ZarnMessageBox::Shown()[0].text;
        EXPECT_TRUE(text.contains(folder)) << text.toStdString();
        EXPECT_NE(text, QStringLiteral("数据文件可能已经损坏！"));
        EXPECT_NE(text, QStringLiteral("数据文件读取失败！"));
        if (disk.IsTmpfs())
            EXPECT_TRUE(text.contains(QStringLiteral("磁盘已满"))) << text.toStdString();
        EXPECT_EQ(ZarnMessageBox::Shown()[0].caption, QStringLiteral("打开文件失败"));
        // Remembers whether any round failed while the index was being unpacked, as each round
        // shows only the step it stopped at.
        indexStep = indexStep || text.contains(QDir::toNativeSeparators(QStringLiteral("/ZarnTmp1/root")));
    }
    EXPECT_TRUE(opened);
    // On a real full disk the room runs out at the index's unpack too; a
    // file-size limit only stops files larger than the package's items.
    if (disk.IsTmpfs())
        EXPECT_TRUE(indexStep);
    // Opening a package only reads it, so even the successful round leaves the database without
    // forms.
    EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from Form")), 0);
    QFile again(file);
    ASSERT_TRUE(again.open(QIODevice::ReadOnly));
    EXPECT_EQ(again.readAll(), packageBytes);
}

// A restore that cannot write says why before "数据恢复失败": a full
// temporary folder, a name the file system refuses there, a read-only
// account folder. Nothing is restored and the old form file stays.
TEST_F(TaxDataTransFormTest, ARestoreThatCannotWriteSaysWhy)
{
    // ASCII, so that only the path's length can refuse it.
    const QString longName = QString(200, QLatin1Char('n')) + QStringLiteral(".zfd");
    src.AddForm(account, type, longName, 2010, "long");
    const QString file = backup();

    // Opens the package under the temporary folder of the time, makes the
    // restore's writes fail with `fail`, restores and gives the boxes.
    const auto restoreFile = [&](PackageInstallation& target, const QString& package,
                                 const std::function<void(TTaxDataTransForm&)>& fail) {
        TTaxDataTransForm form(target.Services());
        ZarnFileDialog::SetNextName(package);
        EXPECT_TRUE(form.SetMode(TTaxDataTransForm::Restore));
        fail(form);
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        BoxCloser closer;
        form.BtnRestoreClick();
        return shown();
    };
    const auto restore = [&](PackageInstallation& target, const std::function<void(TTaxDataTransForm&)>& fail) {
        return restoreFile(target, file, fail);
    };
    const auto failedWith = [](const QStringList& boxes, const QString& reason) {
        // Stops here when the number is wrong, as the lines below index into the list. The three
        // boxes are the question, the reason and the final failure.
        ASSERT_EQ(boxes.size(), 3) << text(boxes);
        EXPECT_EQ(boxes[0], QStringLiteral("恢复操作覆盖已有数据, 请确认!"));
        EXPECT_TRUE(boxes[1].contains(reason)) << text(boxes) << "\nexpected: " << reason.toStdString();
        EXPECT_EQ(boxes[2], QStringLiteral("数据恢复失败"));
    };

    {
        SCOPED_TRACE("a full temporary folder");
        PackageInstallation target;
        SmallDisk disk(qint64(1) << 20);
        const TemporaryFolderAt temporary(disk.Path());
        // Kept outside the callback because the room must stay taken during the whole restore. It
        // starts empty, since the package has to open first.
        std::optional<SmallDisk::Full> full;
        const QStringList boxes = restore(target, [&](TTaxDataTransForm&) { full.emplace(disk.LeaveRoom(0)); });
        failedWith(boxes, QDir::toNativeSeparators(disk.Path()));
        if (disk.IsTmpfs())
            EXPECT_TRUE(boxes.value(1).contains(QStringLiteral("磁盘已满"))) << text(boxes);
        EXPECT_EQ(target.Count(QStringLiteral("select count(*) from Form")), 0);
    }
    {
        SCOPED_TRACE("a name the temporary folder refuses");
        PackageInstallation target;
        // A temporary folder so deep that the package opens but the long
        // form file, unpacked a level further down, passes the system's
        // limit of a path (4,095 bytes): the margins on either side are
        // far wider than the names that vary.
        const qsizetype privateName = QFileInfo(QTemporaryDir().path()).fileName().size();
        // The long name has 204 characters and the fixed middle part 28. With a private name of
        // 20, depth is 4,095 - (1 + 20 + 28 + 204) + 40 = 3,882. The form file's full path then
        // comes to 4,135 bytes, 40 over the limit, while its folder stays at 3,931 and can still
        // be made.
        const qsizetype depth = 4095 - (1 + privateName + qsizetype(sizeof("/ZarnTmp1/rpt/.zsf-XXXXXX/t/")) - 1 +
                                        longName.size()) + 40;
        QString deep = out.filePath(QStringLiteral("deep"));
        ASSERT_TRUE(QDir().mkdir(deep));
        while (deep.size() + 1 < depth) {
            // A single name is limited as well, so the depth is built from parts of at most 200
            // characters. The last part is shortened to what is left, and the loop condition keeps
            // it at least one character long.
            deep += QLatin1Char('/') + QString(std::min<qsizetype>(200, depth - deep.size() - 1), QLatin1Char('d'));
            ASSERT_TRUE(QDir().mkdir(deep));
        }
        const TemporaryFolderAt temporary(deep);
        // Nothing has to be broken after opening, because the depth of the folder alone makes the
        // unpack fail.
        failedWith(restore(target, [](TTaxDataTransForm&) {}), QStringLiteral("名称过长：“%1”").arg(longName));
        EXPECT_EQ(target.Count(QStringLiteral("select count(*) from Form")), 0);
    }
    // Item packs that read whole but hold what an unpack refuses: each is
    // named as refused for that, never as damaged.
    const struct {
        const char* name;
        QByteArray listed;
        QString reason;  // after the pack's name
    } refusals[] = {
        {"a name with \":\"", "Form:xml", QStringLiteral("含有不能使用的名称“Form:xml”（名称含有“:”）")},
        {"a file below an unpack's own folder name", ".zsf-abcdef\\Form.xml",
         QStringLiteral("含有位于解包自用文件夹名下的文件“.zsf-abcdef\\Form.xml”")},
        {"a path of dots", "..\\Form.xml", QStringLiteral("含有不能使用的名称“..\\Form.xml”（路径指向文件夹之外）")},
    };
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.name);
        PackageInstallation target;
        const QString crafted = out.filePath(QStringLiteral("refused.zip"));
        // The digests match again, so the package opens as usual and the name is met only during
        // the restore.
        const QString pack = refusedNameIn(file, crafted, refusal.listed);
        const QStringList boxes = restoreFile(target, crafted, [](TTaxDataTransForm&) {});
        failedWith(boxes, QStringLiteral("数据文件中的“%1”%2，不能恢复").arg(pack, refusal.reason));
        EXPECT_FALSE(text(boxes).find("已损坏") != std::string::npos) << text(boxes);
        EXPECT_EQ(target.Count(QStringLiteral("select count(*) from Form")), 0);
    }
    {
        SCOPED_TRACE("a read-only account folder");
        PackageInstallation target;
        target.AddFormType();
        // With the same tax number as in the package, the restored form belongs to this account,
        // and its file would go exactly to the path prepared below.
        const QString local = target.AddAccount(QStringLiteral("甲公司"), QStringLiteral("TP001"));
        const QString formFile = target.FormFile(local, longName);
        const QString folder = QFileInfo(formFile).path();
        ASSERT_TRUE(QDir().mkpath(folder));
        {
            QFile old(formFile);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        // Mounted only after the old file is written, since nothing can be created in the folder
        // from here on.
        const ReadOnlyMount readOnly(folder);
        if (!readOnly.IsReadOnly())
            GTEST_SKIP() << "no read-only mount: " << readOnly.Why().toStdString();
        const QStringList boxes = restore(target, [](TTaxDataTransForm& form) {
            // The account itself is not asked about: only its forms go.
            form.CTData()->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
        });
        failedWith(boxes, QStringLiteral("无法写入文件“%1”：磁盘只读，不能写入").arg(QDir::toNativeSeparators(formFile)));
        EXPECT_EQ(target.Count(QStringLiteral("select count(*) from Form")), 0);
        QFile old(formFile);
        ASSERT_TRUE(old.open(QIODevice::ReadOnly));
        // The failed restore must not have emptied or removed the file it was about to replace.
        EXPECT_EQ(old.readAll(), QByteArray("old"));
    }
}

TEST_F(TaxDataTransFormTest, RestoreModeShowsAndRestoresThePackage)
{
    const QString file = backup();
    ZarnMessageBox::ClearLastShown();
    TTaxDataTransForm form(dst.Services());
    ZarnFileDialog::SetNextName(file);
    ASSERT_TRUE(form.SetMode(TTaxDataTransForm::Restore));
    EXPECT_EQ(form.windowTitle(), QStringLiteral("数据恢复"));
    EXPECT_EQ(form.LbInfo()->text(), QStringLiteral("请打勾选择要恢复的数据:"));
    EXPECT_TRUE(form.Button(QStringLiteral("BtnRestore"))->isVisibleTo(&form));
    EXPECT_FALSE(form.Button(QStringLiteral("BtnBackup"))->isVisibleTo(&form));
    EXPECT_EQ(form.CTData()->topLevelItemCount(), 3);
    EXPECT_EQ(checkedCaptions(form.CTData()).size(), 7);
    ShootWindow(form, QStringLiteral("restore-mode1.png"));

    // Declining the question does nothing.
    ZarnMessageBox::SetNextAnswer(QMessageBox::No);
    // This first click needs no closer, as the only box takes the queued answer and nothing
    // follows it.
    form.BtnRestoreClick();
    EXPECT_EQ(shown(), QStringList{QStringLiteral("恢复操作覆盖已有数据, 请确认!")});
    EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from Form")), 0);

    // Shown here so that the later check for a hidden window proves that the successful restore
    // closed it.
    form.show();
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    {
        BoxCloser closer;
        form.BtnRestoreClick();
    }
    EXPECT_EQ(text(shown()), text({QStringLiteral("恢复操作覆盖已有数据, 请确认!"), QStringLiteral("恢复成功")}));
    EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from Form")), 1);
    EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from Account")), 2);
    EXPECT_FALSE(form.isVisible());
}

// Answering No to overwriting what exists goes back to the window, with the
// package still there to choose from; Yes then restores and closes it.
TEST_F(TaxDataTransFormTest, DecliningToOverwriteReturnsToTheWindow)
{
    const QString file = backup();
    const auto openPackage = [&](TTaxDataTransForm& form) {
        ZarnFileDialog::SetNextName(file);
        EXPECT_TRUE(form.SetMode(TTaxDataTransForm::Restore));
        form.show();
    };
    {
        TTaxDataTransForm first(dst.Services());
        openPackage(first);
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        BoxCloser closer;
        first.BtnRestoreClick();
        ASSERT_EQ(dst.Count(QStringLiteral("select count(*) from Form")), 1);
    }
    // Marks the row as the installation's own. As long as the value stands nothing was
    // overwritten, and once it is gone the package's version has replaced it.
    dst.Database().executeScript(QStringLiteral("update Form set Version = 'local'"));

    TTaxDataTransForm form(dst.Services());
    openPackage(form);
    const auto ask = [&](QMessageBox::StandardButton overwrite) {
        ZarnMessageBox::ClearLastShown();
        // The queued answer serves the first question. Boxes after it are real modal windows that
        // block the click, so the timer has to answer them from inside their event loop.
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        // The overwrite question gets `overwrite`, any other box its only
        // button.
        QTimer answer;
        QObject::connect(&answer, &QTimer::timeout, [overwrite] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box)
                return;
            // button() gives null when the box does not offer that answer, which is how the
            // overwrite question is told apart from a plain notice.
            if (QAbstractButton* button = box->button(overwrite))
                button->click();
            else
                box->buttons().first()->click();
        });
        answer.start(10);
        form.BtnRestoreClick();
    };
    ask(QMessageBox::No);
    ASSERT_EQ(shown().size(), 2) << text(shown());
    EXPECT_EQ(shown()[0], QStringLiteral("恢复操作覆盖已有数据, 请确认!"));
    EXPECT_TRUE(shown()[1].endsWith(QStringLiteral("】已经存在, 继续执行将覆盖相同数据, 是否继续?"))) << text(shown());
    EXPECT_TRUE(form.isVisible());
    EXPECT_TRUE(form.Button(QStringLiteral("BtnRestore"))->isEnabled());
    EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from Form where Version = 'local'")), 1);
    // The package is unpacked again for each restore; in between nothing of
    // it stays in the temporary folder.
    EXPECT_TRUE(QDir(form.Package().WorkFolder()).isEmpty());

    ask(QMessageBox::Yes);
    // value() gives an empty string when there are fewer than three boxes, so a missing message
    // fails the check and does not crash the test.
    EXPECT_EQ(shown().value(2), QStringLiteral("恢复成功")) << text(shown());
    EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from Form where Version = 'local'")), 0);
    EXPECT_FALSE(form.isVisible());
}

// A restore that fails on a temporary folder gone read-only since the
// package was opened leaves nothing of the package there: not while the
// folder stays read-only, nor after the window closed.
TEST_F(TaxDataTransFormTest, ARestoreFailingOnAReadOnlyTemporaryFolderLeavesItClean)
{
    const QString file = backup();
    QTemporaryDir scratch;
    const TemporaryFolderAt temporary(scratch.path());
    // Lists files only, hidden ones included. Empty folders are allowed for now, because they
    // cannot be removed while the mount is read-only.
    const auto files = [&] {
        QStringList found;
        QDirIterator walk(scratch.path(), QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
        while (walk.hasNext())
            found << walk.next();
        return found;
    };
    {
        TTaxDataTransForm form(dst.Services());
        ZarnFileDialog::SetNextName(file);
        ASSERT_TRUE(form.SetMode(TTaxDataTransForm::Restore));
        form.show();
        // Declared after the window, so at the end of the block the mount is lifted first and the
        // window can then delete its folders.
        const ReadOnlyMount readOnly(scratch.path());
        if (!readOnly.IsReadOnly())
            GTEST_SKIP() << "no read-only mount: " << readOnly.Why().toStdString();
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        {
            BoxCloser closer;
            form.BtnRestoreClick();
        }
        ASSERT_EQ(shown().size(), 3) << text(shown());
        EXPECT_TRUE(shown()[1].contains(QStringLiteral("磁盘只读，不能写入"))) << text(shown());
        EXPECT_EQ(shown()[2], QStringLiteral("数据恢复失败"));
        EXPECT_FALSE(form.isVisible());
        EXPECT_EQ(files(), QStringList());
        EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from Form")), 0);
    }
    // By now the window is gone and the folder writable again, so not even an empty directory may
    // remain.
    EXPECT_TRUE(QDir(scratch.path()).isEmpty()) << text(QDir(scratch.path()).entryList(QDir::AllEntries | QDir::Hidden | QDir::NoDotAndDotDot));
}

// A temporary folder the window cannot make its own folder in is named with
// the reason, in the program's words.
TEST_F(TaxDataTransFormTest, AReadOnlyTemporaryFolderIsNamed)
{
    QTemporaryDir scratch;
    const ReadOnlyMount readOnly(scratch.path());
    if (!readOnly.IsReadOnly())
        GTEST_SKIP() << "no read-only mount: " << readOnly.Why().toStdString();
    const TemporaryFolderAt temporary(scratch.path());
    try {
        // The window makes its folder while it is being constructed, so the exception comes from
        // this line and no window exists afterwards.
        TTaxDataTransForm form(dst.Services());
        ADD_FAILURE() << "made";
    } catch (const TZarnException& e) {
        EXPECT_EQ(e.Message(), QStringLiteral("无法在临时文件夹“%1”中创建文件夹：磁盘只读，不能写入")
                                   .arg(QDir::toNativeSeparators(QDir::tempPath())));
    }
}

TEST_F(TaxDataTransFormTest, RefusedFormIsUnchecked)
{
    const QString file = backup();
    ZarnMessageBox::ClearLastShown();
    TTaxDataTransForm form(dst.Services());
    ZarnFileDialog::SetNextName(file);
    ASSERT_TRUE(form.SetMode(TTaxDataTransForm::Restore));
    QTreeWidget* tree = form.CTData();
    // dst does not have this account, and unchecking the node leaves its form checked. The form is
    // then to be restored without the account it belongs to, which is refused.
    tree->topLevelItem(0)->setCheckState(0, Qt::Unchecked);
    QTreeWidgetItem* formNode = find(tree, QStringLiteral("企业所得税底稿 <2009-01-01 - 2009-12-31> <TP001>"));
    ASSERT_NE(formNode, nullptr);
    // Selected beforehand so that the check below can show that the refusal clears the selection
    // along with the check mark.
    formNode->setSelected(true);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    {
        BoxCloser closer;
        form.BtnRestoreClick();
    }
    EXPECT_EQ(formNode->checkState(0), Qt::Unchecked);
    EXPECT_FALSE(formNode->isSelected());
    // Only the question and the refusal appear: neither the success message nor the general
    // failure message follows.
    ASSERT_EQ(shown().size(), 2);
    EXPECT_TRUE(shown()[1].startsWith(QStringLiteral("导入不能进行：当前报表所属企业为税号是【TP001】")));
    EXPECT_EQ(dst.Count(QStringLiteral("select count(*) from Form")), 0);
}

} // namespace
