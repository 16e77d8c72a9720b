/*
 * Turns accounts, forms, account sets and the standard rules of the local database into one
 * package file, and reads such a file back. For writing, LocalTree lists what can go in,
 * FlattenPackageTree makes the entries, and Build dumps, packs and indexes the chosen ones. For
 * reading, Unpack fills the work folder, Verify checks it and unpacks the index, and ReadIndex
 * makes the tree from that index, so they run in this order. Both ways share workFolder_, which
 * Build and Unpack empty first, so it can serve one package at a time.
 */
#include "TWorkingPaperPackage.h"

#include "Digests.h"
#include "ErrorReasonText.h"
#include "FileWriteError.h"
#include "FolderPack.h"
#include "FolderRoutines.h"
#include "FormFileRoutines.h"
#include "SafeFileWriter.h"
#include "TDataPacket.h"
#include "TProfileIni.h"
#include "TZarnException.h"
#include "TZarnGlobals.h"
#include "TZarnYearFolder.h"
#include "TableDatabase.h"
#include "TableDbError.h"
#include "TableQuery.h"
#include "TableValues.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>

namespace {

const QString kWaitText = QStringLiteral("操作正在进行，请稍候...");

// Item work folders below the package work folder, and the index's.
const QString kAccountFolder = QStringLiteral("account");
const QString kFormFolder = QStringLiteral("rpt");
const QString kSetFolder = QStringLiteral("zt");
const QString kRuleFolder = QStringLiteral("bz");
const QString kRootFolder = QStringLiteral("root");

QString nowText()
{
    return QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH:mm:ss"));
}

// A caption read from an index: the text before its first "【".
QString captionBeforeBracket(const QString& text, bool trim)
{
    const QString t = trim ? text.trimmed() : text;
    // With `trim`, "A 【x】" gives "A"; without it the blank before the bracket stays and the result
    // is "A ". Text without a bracket is not cut.
    const qsizetype at = t.indexOf(QStringLiteral("【"));
    const QString cut = at < 0 ? t : t.left(at);
    return trim ? cut.trimmed() : cut;
}

void copyFileReplacing(const QString& source, const QString& target)
{
    QDir().mkpath(QFileInfo(target).absolutePath());
    QString error;
    if (!SafeFileWriter::Copy(source, target, &error))
        throw TFileWriteError(target, error);
}

// A backup that cannot go on for a reason of the package's own, said in the
// program's words.
class TBuildProblem : public TZarnException {
public:
    using TZarnException::TZarnException;
};

// What stopped a build, for the box after the failure text; empty when the
// error says nothing a user could act on.
QString buildFailureReason(const std::exception& error)
{
    // The cast holds only while all three types derive from TZarnException; a type added to this
    // test must do so too.
    if (dynamic_cast<const TFileWriteError*>(&error) || dynamic_cast<const TFolderPackRefusal*>(&error) ||
        dynamic_cast<const TBuildProblem*>(&error))
        return static_cast<const TZarnException&>(error).Message();
    if (dynamic_cast<const tabledb::Error*>(&error))
        return ErrorReasonText(error);
    // A plain TZarnException, such as the one for an index that did not pack, ends here, and the
    // user sees the failure text alone.
    return QString();
}

} // namespace

namespace {

// Lists each node before its children. In a LocalTree, accounts and the rules stand at depth 0,
// groups at 1, forms and account sets at 2, and the flag computed from the depth marks that last
// level. Items that PackageTreeFromIndex groups without an account stand at depth 1 and do not get
// it. A group has no item, so its entry carries a null pointer, which Build skips.
void flatten(const std::vector<TPackageNode>& nodes, int depth, std::vector<TPackageTreeEntry>& out)
{
    for (const TPackageNode& node : nodes) {
        out.push_back({node.Item.get(), true, depth, depth == 2, node.Caption});
        flatten(node.Children, depth + 1, out);
    }
}

} // namespace

// The entries point at items the tree owns: the tree must outlive them.
std::vector<TPackageTreeEntry> FlattenPackageTree(const std::vector<TPackageNode>& tree)
{
    std::vector<TPackageTreeEntry> entries;
    flatten(tree, 0, entries);
    return entries;
}

// cleanPath drops a trailing slash, so paths can be formed as workFolder_ + '/' + name.
TWorkingPaperPackage::TWorkingPaperPackage(TPackageServices services, QString workFolder)
    : s_(services), workFolder_(QDir::cleanPath(workFolder))
{
}

void TWorkingPaperPackage::ClearWorkFolder()
{
    DeleteFolder(workFolder_);
    QDir().mkpath(workFolder_);
    QFile::setPermissions(workFolder_, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
}

QString TWorkingPaperPackage::itemFolder(const TDBObj& item) const
{
    const QString& kind = item.Kind;
    // A kind that is none of the first three falls to the rules folder, the standard rules among
    // them.
    const QString sub = kind == TDBObj::kAccount ? kAccountFolder
                        : kind == TDBObj::kForm  ? kFormFolder
                        : kind == TDBObj::kAccountSet ? kSetFolder
                                                      : kRuleFolder;
    return workFolder_ + QLatin1Char('/') + sub;
}

// One top node per account of the user, holding a group of forms and a group of account sets, then
// a last node for the standard rules, which is there even when the user has no account. The form
// and set queries run once for each account.
std::vector<TPackageNode> TWorkingPaperPackage::LocalTree(qint32 userId)
{
    std::vector<TPackageNode> tree;
    tabledb::Query accounts(
        s_.Database,
        QStringLiteral("select Account.ID,Account.TaxpayerID,Account.FullName,Account.TaxpayerLoginName, "
                       "Account.AccountType from User,Account,UserAccount where User.ID=UserAccount.UserID and "
                       "Account.ID=UserAccount.AccountID and User.ID=:userid and Account.AccountType=:atype "
                       "order by Account.TaxpayerID"));
    accounts.bind(QStringLiteral("userid"), userId).bind(QStringLiteral("atype"), QStringLiteral("0"));
    while (accounts.next()) {
        auto account = std::make_unique<TDBObj>();
        account->Kind = TDBObj::kAccount;
        account->AccountID = accounts.value(QStringLiteral("ID")).toString();
        account->TaxPayerID = accounts.value(QStringLiteral("TaxpayerID")).toString();
        const QString fullName = accounts.value(QStringLiteral("FullName")).toString();
        account->Key = TDBObj::AccountKey(account->TaxPayerID, fullName);
        TPackageNode node;
        node.Caption = QStringLiteral("企业：") + fullName + QStringLiteral(" <") + account->TaxPayerID +
                       QLatin1Char('>');
        const QString taxpayer = QStringLiteral(" <") + account->TaxPayerID + QLatin1Char('>');

        tabledb::Query forms(
            s_.Database,
            QStringLiteral("select a.URL,a.AccountID, a.id,a.formType, a.createDate,a.modifiedDate,a.bizDateBegin,"
                           "a.bizDateEnd,a.SBBH,b.Description,a.WhoWrite from form a,formType b where "
                           "a.formType=b.id  and  a.AccountId=:AccountId and b.Category=:Category and "
                           "(b.SubCategory=:SubCategory or :SubCategory = '') order by a.id desc "));
        forms.bind(QStringLiteral("AccountId"), account->AccountID)
            .bind(QStringLiteral("Category"), QStringLiteral("TAX"))
            .bind(QStringLiteral("SubCategory"), QString());
        TPackageNode formGroup;
        formGroup.Caption = kFormsGroup;
        while (forms.next()) {
            auto form = std::make_unique<TDBObj>();
            form->Kind = TDBObj::kForm;
            form->AccountID = account->AccountID;
            form->TaxPayerID = account->TaxPayerID;
            form->FormID = forms.value(QStringLiteral("id")).toString();
            form->FileName = forms.value(QStringLiteral("URL")).toString();
            form->FormType = forms.value(QStringLiteral("formType")).toString();
            form->BizDateBegin = ReadDateTime(forms.value(QStringLiteral("bizDateBegin")));
            form->BizDateEnd = ReadDateTime(forms.value(QStringLiteral("bizDateEnd")));
            form->WhoWrite = forms.value(QStringLiteral("WhoWrite")).toString();
            // Taken from the start of the period: a form from 2023-07-01 to 2024-06-30 counts as
            // "2023". dumpItem picks the balance rules by this year.
            form->FiscalYear = QString::number(form->BizDateBegin.date().year());
            const QString description = forms.value(QStringLiteral("Description")).toString();
            form->Key = TDBObj::FormKey(form->TaxPayerID, description, form->BizDateBegin, form->BizDateEnd);
            TPackageNode child;
            child.Caption = description + QStringLiteral(" <") + PackageDateText(form->BizDateBegin) +
                            QStringLiteral(" - ") + PackageDateText(form->BizDateEnd) + QLatin1Char('>') + taxpayer;
            // Moved last, since the key and the caption above are built from the form's fields.
            child.Item = std::move(form);
            formGroup.Children.push_back(std::move(child));
        }
        if (!formGroup.Children.empty())
            node.Children.push_back(std::move(formGroup));

        tabledb::Query sets(s_.Database, QStringLiteral("select * from t_Account_ZT where AccountID = :aid order by "
                                                        "FiscalYear"));
        sets.bind(QStringLiteral("aid"), account->AccountID);
        TPackageNode setGroup;
        setGroup.Caption = kSetsGroup;
        while (sets.next()) {
            auto set = std::make_unique<TDBObj>();
            set->Kind = TDBObj::kAccountSet;
            set->AccountID = account->AccountID;
            set->TaxPayerID = account->TaxPayerID;
            set->ZTName = sets.value(QStringLiteral("ZTName")).toString();
            set->FiscalYear = sets.value(QStringLiteral("FiscalYear")).toString();
            set->Key = TDBObj::AccountSetKey(set->TaxPayerID, set->ZTName, set->FiscalYear);
            TPackageNode child;
            child.Caption = set->ZTName + QStringLiteral(" <") + set->FiscalYear + QLatin1Char('>') + taxpayer;
            child.Item = std::move(set);
            setGroup.Children.push_back(std::move(child));
        }
        if (!setGroup.Children.empty())
            node.Children.push_back(std::move(setGroup));
        // The loops above still read `account`, so it is handed to the node only after them.
        node.Item = std::move(account);
        tree.push_back(std::move(node));
    }
    TPackageNode rules;
    rules.Caption = QStringLiteral("系统：标准取数规则表");
    rules.Item = std::make_unique<TDBObj>();
    rules.Item->Kind = TDBObj::kStandardRules;
    rules.Item->Key = TDBObj::StandardRulesKey();
    tree.push_back(std::move(rules));
    return tree;
}

void TWorkingPaperPackage::dump(const QString& sql, const QVariantMap& values, const QString& fileName)
{
    tabledb::Query query(s_.Database, sql);
    // Values are bound before FromQuery steps the statement. Save runs whatever came back, so a
    // query without rows still leaves a file for the pack.
    BindValues(query, values);
    TDataPacket::FromQuery(query).Save(fileName);
}

void TWorkingPaperPackage::dumpItem(const TDBObj& item, const QString& folder, bool lock, const QString& now)
{
    const auto file = [&](const char* name) { return folder + QLatin1Char('/') + QLatin1String(name); };
    const QString aid = QStringLiteral("aid");
    if (item.Kind == TDBObj::kAccount) {
        dump(QStringLiteral("select * from Account where ID = :aid"), {{aid, item.AccountID}}, file("Account.xml"));
        dump(QStringLiteral("select * from AccountProp where AccountID = :aid"), {{aid, item.AccountID}},
             file("AccountProp.xml"));
    } else if (item.Kind == TDBObj::kStandardRules) {
        dump(QStringLiteral("select * from t_KMBalanceList_Rule_BZ"), {}, file("t_KMBalanceList_Rule_BZ.xml"));
    } else if (item.Kind == TDBObj::kForm) {
        // toInt gives 0 for text that is not a number, so such a form type or year looks for rows
        // holding 0 and does not fail.
        const QVariantMap rule{{aid, item.AccountID},
                               {QStringLiteral("ft"), item.FormType.toInt()},
                               {QStringLiteral("fy"), item.FiscalYear.toInt()}};
        // The lock name and the time are extra columns of the dump; the local Form row is only
        // read.
        dump(QStringLiteral("select *, :lock as UserLock, :now as UpdateTime from Form where ID = :id"),
             {{QStringLiteral("lock"), lock ? s_.LoginName : QString()},
              {QStringLiteral("now"), now},
              {QStringLiteral("id"), item.FormID.toLongLong()}},
             file("Form.xml"));
        dump(QStringLiteral("select * from t_KMBalanceList_Rule where AccountID = :aid and FormType = :ft and "
                            "FiscalYear = :fy"),
             rule, file("t_KMBalanceList_Rule.xml"));
        // This dump and the next are filtered through RuleID with the same account, form type and
        // year as the rules above, so they hold the history of just those rules.
        dump(QStringLiteral("select * from t_KMBalanceList_Rule_History where RuleID IN (select RuleID from "
                            "t_KMBalanceList_Rule where FormType = :ft and AccountID = :aid and FiscalYear = :fy)"),
             rule, file("t_KMBalanceList_Rule_History.xml"));
        dump(QStringLiteral("select * from t_KMBalanceList_History where RuleID IN (select RuleID from "
                            "t_KMBalanceList_Rule where FormType = :ft and AccountID = :aid and FiscalYear = :fy)"),
             rule, file("t_KMBalanceList_History.xml"));
        dump(QStringLiteral("select * from t_CellValueEdit_Log where AccountID = :aid and FormUrl = :url"),
             {{aid, item.AccountID}, {QStringLiteral("url"), item.FileName}}, file("t_CellValueEdit_Log.xml"));
    } else if (item.Kind == TDBObj::kAccountSet) {
        dump(QStringLiteral("select * from t_Account_ZT where AccountID = :aid and FiscalYear = :fy"),
             {{aid, item.AccountID}, {QStringLiteral("fy"), item.FiscalYear}}, file("t_Account_ZT.xml"));
        // No year in this filter: two account sets of one account each carry all of the account's
        // t_Account_KM rows.
        dump(QStringLiteral("select * from t_Account_KM where AccountID = :aid"), {{aid, item.AccountID}},
             file("t_Account_KM.xml"));
        dump(QStringLiteral("select * from t_KMBalanceList where AccountID = :aid and FiscalYear = :fy"),
             {{aid, item.AccountID}, {QStringLiteral("fy"), item.FiscalYear.toInt()}}, file("t_KMBalanceList.xml"));
    }
}

// The section is named after the item's pack file, and that name leads Verify from an MD5 to the
// file it belongs to. Two items with the same PackName would share one section, the later values
// replacing the earlier.
void TWorkingPaperPackage::writeIndexSection(TProfileIni& ini, const TPackageTreeEntry& entry, const QString& md5,
                                             const QString& lockText, const QString& now)
{
    const TDBObj& item = *entry.Item;
    const QString section = item.PackName();
    const auto write = [&](const char* key, const QString& value) { ini.Write(section, QLatin1String(key), value); };
    const bool rules = item.Kind == TDBObj::kStandardRules;
    write("TableName", item.Kind);
    if (!rules)
        write("AccountID", item.AccountID);
    write("DisplayName", item.Key);
    if (!rules)
        write("TaxPayerID", item.TaxPayerID);
    if (item.Kind == TDBObj::kForm) {
        write("ID", item.FormID);
        write("FormType", item.FormType);
        write("BizDateBegin", PackageDateText(item.BizDateBegin));
        write("BizDateEnd", PackageDateText(item.BizDateEnd));
        write("URL", item.FileName);
    }
    if (item.Kind == TDBObj::kAccountSet)
        write("ZTName", item.ZTName);
    if (item.Kind == TDBObj::kForm || item.Kind == TDBObj::kAccountSet)
        write("FiscalYear", item.FiscalYear);
    write("NodeText", entry.Caption);
    // Empty in a list-only build, where no pack exists to take it from.
    write("MD5", md5);
    write("WhoWrite", s_.LoginName);
    write("WriteTime", now);
    write("IfLock", lockText);
}

// On failure the work folder is cleared, a message is shown and false comes back. The order inside
// is fixed: item packs, then the index holding their MD5s, then the index pack, then the file with
// that pack's MD5, and last the package around them. packFile has to lie outside workFolder_,
// which is cleared at the end.
bool TWorkingPaperPackage::Build(const std::vector<TPackageTreeEntry>& entries, const QString& packFile,
                                 bool listOnly, bool lock, TPackagePrompts& prompts, const QString& failureText)
{
    bool ok = false;
    bool waiting = false;
    QString reason;
    try {
        ClearWorkFolder();
        const QStringList items{kAccountFolder, kFormFolder, kSetFolder, kRuleFolder};
        if (!listOnly) {
            for (const QString& sub : items)
                QDir(workFolder_).mkpath(sub);
        }
        QDir(workFolder_).mkpath(kRootFolder);
        const QString lockText = lock ? QStringLiteral("是") : QStringLiteral("否");
        // Taken once, so the index sections and the dumped forms of one package carry the same
        // time.
        const QString now = nowText();
        int count = 0;
        TProfileIni ini;
        prompts.ShowWait(kWaitText);
        // Set after the box is up, so HideWait is called just for a box that was shown.
        waiting = true;
        // Lets the wait box paint before the long work, which runs on this same thread. Other
        // pending events are handled here too.
        QCoreApplication::processEvents();

        for (const TPackageTreeEntry& entry : entries) {
            if (!entry.Checked || !entry.Item)
                continue;
            const TDBObj& item = *entry.Item;
            QString md5;
            if (!listOnly) {
                const QString folder = itemFolder(item);
                dumpItem(item, folder, lock, now);
                if (item.Kind == TDBObj::kForm) {
                    // Only the file name of the URL is used: the form is looked for in the
                    // account's data folder, whatever folder the URL names. One missing form file
                    // stops the whole build, and its path is shown to the user.
                    const QString name = QFileInfo(item.FileName).fileName();
                    const QString source = GetAccountDataPath(s_.Globals, item.AccountID) + name;
                    if (name.isEmpty() || !QFileInfo(source).isFile())
                        throw TBuildProblem(QStringLiteral("报表文件“%1”不存在")
                                                .arg(QDir::toNativeSeparators(source)));
                    copyFileReplacing(source, folder + QLatin1Char('/') + name);
                } else if (item.Kind == TDBObj::kAccountSet) {
                    const QString year = TZarnYearFolder::PathFor(s_.Globals, item.AccountID, item.FiscalYear);
                    const QString table = tabledb::Database::filePathIn(year);
                    // An account set without a table file is packed with its dumps alone.
                    // Otherwise the copy goes into a year folder, so for 2023 it lands in "2023/"
                    // below the item folder.
                    if (QFileInfo(table).isFile())
                        copyFileReplacing(table, folder + QLatin1Char('/') +
                                                     QString::number(TZarnYearFolder::ParseYear(item.FiscalYear)) +
                                                     QLatin1Char('/') + QLatin1String(tabledb::Database::kFileName));
                }
                const QString pack = workFolder_ + QLatin1Char('/') + item.PackName();
                if (PackFolder(folder, pack) == 0 && item.Kind != TDBObj::kAccountSet)
                    throw TZarnException(QStringLiteral("Nothing to pack for %1").arg(item.Key));
                md5 = MD5HexOfFile(pack);
                ++count;
                // Items of one kind share this folder. It is emptied after each pack, or the
                // second form's pack would hold the first form's files as well.
                DeleteFolderTree(folder, true);
                QDir().mkpath(folder);
            }
            writeIndexSection(ini, entry, md5, lockText, now);
        }
        // This section has no TableName, which is how Verify and PackageTreeFromIndex tell it from
        // an item and pass over it. The count stays 0 in a list-only build.
        ini.Write(kRootPack, QStringLiteral("FileCount"), QString::number(count));
        ini.Save(IndexFolder() + QLatin1Char('/') + kIndexFile);
        const QString root = workFolder_ + QLatin1Char('/') + kRootPack;
        if (PackFolder(IndexFolder(), root) == 0)
            throw TZarnException(QStringLiteral("The index did not pack"));
        const QString md5File = workFolder_ + QLatin1Char('/') + kRootMd5;
        if (QString error; !SafeFileWriter::WriteAll(md5File, MD5HexOfFile(root).toLatin1() + "\r\n", &error))
            throw TFileWriteError(md5File, error);
        // Cleared away before the last pack, which takes in the whole work folder: what is left
        // are the item packs, the index pack and its MD5 file.
        for (const QString& sub : items + QStringList{kRootFolder})
            DeleteFolder(workFolder_ + QLatin1Char('/') + sub);
        if (PackFolder(workFolder_, packFile) == 0)
            throw TZarnException(QStringLiteral("The package did not pack"));
        ok = true;
    } catch (const std::exception& e) {
        ok = false;
        reason = buildFailureReason(e);
    }
    if (waiting)
        prompts.HideWait();
    // Runs after success and failure alike, so the dumped tables do not stay behind.
    ClearWorkFolder();
    if (!ok)
        prompts.Message(reason.isEmpty() ? failureText : failureText + QStringLiteral("：") + reason,
                        TPackagePrompts::Icon::Error);
    return ok;
}

int TWorkingPaperPackage::Unpack(const QString& packFile)
{
    // Emptied first so that files of an earlier package do not mix with this one. The folder is
    // made again afterwards, so it is there whatever UnpackFolder returned; that result is passed
    // on for the caller to judge.
    DeleteFolder(workFolder_);
    const int result = UnpackFolder(workFolder_, packFile);
    QDir().mkpath(workFolder_);
    return result;
}

// Checks from the outside in: the index pack against its MD5 file, then the item packs against the
// MD5s in the index. As a side effect it leaves the unpacked index in IndexFolder(), where
// ReadIndex looks for it.
bool TWorkingPaperPackage::Verify()
{
    try {
        const QString root = workFolder_ + QLatin1Char('/') + kRootPack;
        // Without an index pack there is nothing to compare with, and the answer is true.
        if (!QFileInfo(root).isFile())
            return true;
        const QString md5Name = workFolder_ + QLatin1Char('/') + kRootMd5;
        if (QFileInfo(md5Name).isFile()) {
            QFile md5File(md5Name);
            if (!md5File.open(QIODevice::ReadOnly))
                return false;
            const QString stored = QString::fromLatin1(md5File.readLine(256)).trimmed().toUpper();
            if (stored != MD5HexOfFile(root))
                return false;
        }
        // An index left from an earlier check must not be read in place of this one.
        DeleteFolder(IndexFolder());
        if (UnpackFolder(IndexFolder(), root) <= 0)
            return false;
        const TProfileIni ini = TProfileIni::Load(IndexFolder() + QLatin1Char('/') + kIndexFile);
        for (const QString& section : ini.Sections()) {
            if (ini.Read(section, QStringLiteral("TableName")).isEmpty())
                continue;
            // Section names reach the disk only as names inside the work folder.
            if (QFileInfo(section).fileName() != section || section.contains(QLatin1Char('\\')) ||
                section == QLatin1String("..") || section == QLatin1String("."))
                continue;
            const QString pack = workFolder_ + QLatin1Char('/') + section;
            // List-only packages have sections but no packs, so a missing pack is passed over.
            if (!QFileInfo(pack).isFile())
                continue;
            // A section without an MD5 reads as an empty string, so its pack fails the check.
            if (MD5HexOfFile(pack) != ini.Read(section, QStringLiteral("MD5")))
                return false;
        }
        return true;
    } catch (const TFolderPackWriteError&) {
        // A full work folder says nothing about the package.
        throw;
    } catch (const std::exception&) {
        // Errors from unpacking or reading count as a failed check. The clause for the write error
        // has to stand before this one, or it would end here too.
        return false;
    }
}

std::vector<TPackageNode> TWorkingPaperPackage::ReadIndex()
{
    // A missing index file loads as an empty profile and gives an empty tree, not an error, so
    // Verify has to have unpacked the index first.
    return PackageTreeFromIndex(TProfileIni::Load(IndexFolder() + QLatin1Char('/') + kIndexFile));
}

// Builds the tree in three passes: accounts, then forms and account sets, then the standard rules.
// Accounts come first because the later items are hung below them, so an item may stand before its
// account in the index.
std::vector<TPackageNode> PackageTreeFromIndex(const TProfileIni& ini)
{
    const QString& kFormsGroup = TWorkingPaperPackage::kFormsGroup;
    const QString& kSetsGroup = TWorkingPaperPackage::kSetsGroup;
    const auto read = [&](const QString& section, const char* key, const QString& def = QString()) {
        return ini.Read(section, QLatin1String(key), def);
    };
    const auto makeItem = [&](const QString& section) {
        auto item = std::make_unique<TDBObj>();
        item->Kind = read(section, "TableName");
        item->AccountID = read(section, "AccountID");
        item->TaxPayerID = read(section, "TaxPayerID");
        item->Key = read(section, "DisplayName");
        item->WhoWrite = read(section, "WhoWrite");
        // Written as "IfLock"; profile keys ignore case, so it is found. An index without the key
        // counts as unlocked.
        item->IfLock = read(section, "ifLock", QStringLiteral("否"));
        item->WriteTime = read(section, "WriteTime");
        return item;
    };
    const auto accountOrRules = [](const QString& section) {
        return section.startsWith(QLatin1Char('A')) || section.startsWith(QLatin1Char('B'));
    };

    std::vector<TPackageNode> tree;
    for (const QString& section : ini.Sections()) {
        if (!accountOrRules(section) || read(section, "TableName") == TDBObj::kStandardRules)
            continue;
        auto item = makeItem(section);
        if (item->Kind != TDBObj::kAccount)
            continue;
        TPackageNode node;
        node.Caption = captionBeforeBracket(read(section, "NodeText"), true);
        // A caption "企业：X" for taxpayer 123 becomes "企业：X <123>"; one that has the tag is left
        // alone.
        const QString tag = QLatin1Char('<') + item->TaxPayerID + QLatin1Char('>');
        if (!node.Caption.contains(tag))
            node.Caption += QLatin1Char(' ') + tag;
        node.Item = std::move(item);
        tree.push_back(std::move(node));
    }
    // Fixed before the next pass, which may append top-level groups to `tree`; the parent search
    // looks only at the accounts.
    const size_t accounts = tree.size();
    const auto groupIn = [](std::vector<TPackageNode>& nodes, const QString& caption) -> TPackageNode& {
        for (TPackageNode& n : nodes) {
            // Groups are the nodes without an item, so an account whose caption equals the group's
            // is not taken for one. The reference returned is good until `nodes` grows again.
            if (!n.Item && n.Caption == caption)
                return n;
        }
        TPackageNode group;
        group.Caption = caption;
        nodes.push_back(std::move(group));
        return nodes.back();
    };
    for (const QString& section : ini.Sections()) {
        if (accountOrRules(section) || read(section, "TableName").isEmpty())
            continue;
        auto item = makeItem(section);
        QString group;
        if (item->Kind == TDBObj::kForm) {
            item->FormID = read(section, "ID");
            item->FormType = read(section, "FormType");
            item->BizDateBegin = ReadPackageDate(read(section, "BizDateBegin"));
            item->BizDateEnd = ReadPackageDate(read(section, "BizDateEnd"));
            item->FileName = read(section, "URL");
            item->FiscalYear = read(section, "FiscalYear");
            group = kFormsGroup;
        } else if (item->Kind == TDBObj::kAccountSet) {
            item->ZTName = read(section, "ZTName");
            item->FiscalYear = read(section, "FiscalYear");
            group = kSetsGroup;
        } else {
            continue;
        }
        TPackageNode node;
        node.Caption = captionBeforeBracket(read(section, "NodeText"), false);
        TPackageNode* parent = nullptr;
        // Matched by taxpayer ID; AccountID plays no part. The first account with the ID wins.
        for (size_t i = 0; i < accounts; ++i) {
            if (tree[i].Item && tree[i].Item->TaxPayerID == item->TaxPayerID) {
                parent = &tree[i];
                break;
            }
        }
        node.Item = std::move(item);
        // An item whose account is not in the index goes to a group at the top level. Adding that
        // group can move the nodes of `tree`, so `parent` is looked up anew for each section.
        TPackageNode& target = parent ? groupIn(parent->Children, group) : groupIn(tree, group);
        target.Children.push_back(std::move(node));
    }
    // The rules are found by this fixed section name and put last; the pass over forms and sets
    // skips the section by its "B".
    const QString rules = QStringLiteral("B-系统标准规则.zip");
    if (ini.HasSection(rules)) {
        TPackageNode node;
        node.Caption = captionBeforeBracket(read(rules, "NodeText"), true);
        node.Item = makeItem(rules);
        tree.push_back(std::move(node));
    }
    return tree;
}
