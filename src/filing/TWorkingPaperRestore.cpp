// Restoring the checked items of an unpacked working-paper package into the
// local tables and account folders. Items are matched by taxpayer ID, rows are
// merged, and each item is one transaction that commits only once its files
// are in place: an item that fails is left as it was, the ones before it stay
// restored.
#include "TWorkingPaperPackage.h"

#include "Figure.h"
#include "FileWriteError.h"
#include "FolderPack.h"
#include "FormFileRoutines.h"
#include "JoinedTransaction.h"
#include "SafeFileWriter.h"
#include "SystemErrorText.h"
#include "TAccountDM.h"
#include "TDataPacket.h"
#include "TDgZarnHelper.h"
#include "TZarnAccountHelper.h"
#include "TZarnException.h"
#include "TZarnFormHelper.h"
#include "TZarnGlobals.h"
#include "TZarnYearFolder.h"
#include "TableDatabase.h"
#include "TableQuery.h"
#include "TableValues.h"

#include <QCoreApplication>
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <vector>

namespace {

// Shown for the whole restore pass, and taken down by HideWait once the pass has ended, whether it
// succeeded or failed.
const QString kWaitText = QStringLiteral("操作正在进行，请稍候...");
// The closing box of a failed restore: `fail` in Restore shows it last, after a more exact cause
// when there is one.
const QString kRestoreFailed = QStringLiteral("数据恢复失败");

// One dump of an unpacked item pack, read field by field; a missing file is
// an empty packet.
class Dump {
public:
    // Loading happens in the constructor, so building a Dump is already the test of whether its
    // file can be read. The check before the first write in Restore relies on this and builds
    // dumps it never looks at.
    Dump(const QString& folder, const char* name)
    {
        // `name` is one of the literal dump names; the file lies directly in the unpacked item
        // folder, never in a sub-folder.
        const QString file = folder + QLatin1Char('/') + QLatin1String(name);
        exists_ = QFileInfo(file).isFile();
        if (exists_)
            packet_ = TDataPacket::Load(file);
    }
    // Tells a missing dump from one without rows. Loops over Rows() need no such test, because a
    // missing file leaves the packet empty and the loop body never runs.
    bool Exists() const { return exists_; }
    int Rows() const { return packet_.RowCount(); }
    QString Text(int row, const char* field) const { return packet_.Text(row, QLatin1String(field)); }
    // QString::toInt gives 0 for what it can't read as a whole number: "12" becomes 12, while an
    // empty field or "1.5" becomes 0. A caller can't tell these from a stored 0.
    qint32 Int(int row, const char* field) const { return Text(row, field).toInt(); }
    double Real(int row, const char* field) const { return Figure::Number(Text(row, field), Figure::Syntax{false, true}); }
    QDateTime Time(int row, const char* field) const { return ReadDateTime(QVariant(Text(row, field))); }
    bool Flag(int row, const char* field) const
    {
        // Trimming and lower-casing let the different spellings of a flag through: "True", "1" and
        // "-1" are true, while "", " 0 " and "FALSE" are false. Any other text counts as true.
        const QString t = Text(row, field).trimmed().toLower();
        return !t.isEmpty() && t != QLatin1String("0") && t != QLatin1String("false");
    }

private:
    TDataPacket packet_;
    bool exists_ = false;
};

// The dumps each kind of item pack holds.
std::vector<const char*> dumpsOf(const QString& kind)
{
    // This list serves two ends: Restore test-loads these dumps before the first write, and
    // restoreAccountSet takes the account set's names as the known files. A dump that a restore
    // method starts to read must be added here too, or damage in it shows up only after earlier
    // items have been committed.
    if (kind == TDBObj::kAccount)
        return {"Account.xml", "AccountProp.xml"};
    if (kind == TDBObj::kStandardRules)
        return {"t_KMBalanceList_Rule_BZ.xml"};
    if (kind == TDBObj::kForm)
        return {"Form.xml", "t_KMBalanceList_Rule.xml", "t_KMBalanceList_Rule_History.xml",
                "t_KMBalanceList_History.xml", "t_CellValueEdit_Log.xml"};
    if (kind == TDBObj::kAccountSet)
        return {"t_Account_ZT.xml", "t_Account_KM.xml", "t_KMBalanceList.xml"};
    // A kind not named above has no dumps, so the test load has nothing to read for it.
    return {};
}

// The partial message, with what was left out (at most a screenful).
QString partialMessage(const QStringList& leftOut)
{
    QString text = QStringLiteral("恢复过程异常, 只成功恢复部分数据!");
    // An empty list is possible when the counts differ but no file was named; the first sentence
    // then stands alone.
    if (leftOut.isEmpty())
        return text;
    // With 25 entries the first 20 are listed and an ellipsis line follows; with exactly 20 there
    // is no ellipsis, since nothing was cut.
    constexpr qsizetype kShown = 20;
    text += QStringLiteral("\n未恢复:\n") + leftOut.mid(0, kShown).join(QLatin1Char('\n'));
    if (leftOut.size() > kShown)
        text += QStringLiteral("\n……");
    return text;
}

TBalanceAmounts amounts(const Dump& d, int r)
{
    // Shared by the current balances of an account set and the balance histories of a form, so
    // both dumps must use these eight field names.
    TBalanceAmounts a;
    a.QCJF = d.Real(r, "QCJF");
    a.QCDF = d.Real(r, "QCDF");
    a.LJJF = d.Real(r, "LJJF");
    a.LJDF = d.Real(r, "LJDF");
    a.QMJF = d.Real(r, "QMJF");
    a.QMDF = d.Real(r, "QMDF");
    a.XTJE = d.Real(r, "XTJE");
    a.SJJE = d.Real(r, "SJJE");
    return a;
}

TBalanceRuleRow ruleRow(const Dump& d, int r)
{
    // Serves the standard rules as well as a form's own rules. It copies AccountID as the dump has
    // it; restoreForm replaces that value with the local account's, while restoreStandardRules
    // leaves it alone.
    TBalanceRuleRow row;
    row.RuleID = d.Text(r, "RuleID");
    row.FormType = d.Int(r, "FormType");
    row.FiscalYear = d.Int(r, "FiscalYear");
    row.SheetIndex = d.Int(r, "SheetIndex");
    row.CellType = d.Int(r, "CellType");
    row.CellXY = d.Text(r, "CellXY");
    row.KeyWords = d.Text(r, "KeyWords");
    row.eWordsList = d.Text(r, "eWordsList");
    row.RuleSets = d.Text(r, "RuleSets");
    row.CanGetData = d.Text(r, "CanGetData");
    row.Remark = d.Text(r, "Remark");
    row.EditDatetime = d.Time(r, "EditDatetime");
    row.AccountID = d.Text(r, "AccountID");
    return row;
}

// An account ID that can name a folder of data/.
bool plainFolderName(const QString& id)
{
    // The ID comes from the package and would become part of a path, so separators and the dot
    // names are turned down: "..", "a/b" and "a\b" all fail. "-1" fails because it is the value
    // the lookups use for "no such account". A null character would end the path early in system
    // calls.
    return !id.isEmpty() && id != QLatin1String(".") && id != QLatin1String("..") && id != QLatin1String("-1") &&
           !id.contains(QLatin1Char('/')) && !id.contains(QLatin1Char('\\')) && !id.contains(QChar(0));
}

// The form file's name as a plain name of the account folder; empty when the
// package names none.
QString formFileName(QString url)
{
    // Backslashes are turned first, because QFileInfo doesn't split at them on every platform.
    // "C:\data\a.xls" gives "a.xls", "x/a.xls" gives "a.xls", and "x/" or "x/.." gives an empty
    // name. Since no folder part is left, joining the result to the account folder can't lead out
    // of it.
    url.replace(QLatin1Char('\\'), QLatin1Char('/'));
    const QString name = QFileInfo(url).fileName();
    return name == QLatin1String(".") || name == QLatin1String("..") ? QString() : name;
}

// The account's forms of the type and period, the one under the file name
// `name` first: a form item takes over the first one's row.
std::vector<qint32> localFormsOf(tabledb::Database& database, const QString& accountId, qint32 formType,
                                 const QDateTime& begin, const QDateTime& end, const QString& name)
{
    // The comparison in the ordering puts a match on the file name ahead of the rest, and ID
    // settles the order among equals. With form 4 under "a.xls" and form 7 under "b.xls", asking
    // for "b.xls" gives 7, 4; asking for "c.xls" gives 4, 7.
    tabledb::Query find(database, QStringLiteral("select ID from Form where AccountID = :aid and FormType = :ft and "
                                                 "BizDateBegin = :bb and BizDateEnd = :be order by (URL = :url) desc, ID"));
    find.bind(QStringLiteral("aid"), accountId)
        .bind(QStringLiteral("ft"), formType)
        .bind(QStringLiteral("bb"), DateTimeValue(begin))
        .bind(QStringLiteral("be"), DateTimeValue(end))
        .bind(QStringLiteral("url"), name);
    // Several forms may share a type and period, so the whole list is returned: restoreForm uses
    // its front, while formItemRefusal asks about each entry.
    std::vector<qint32> ids;
    while (find.next())
        ids.push_back(find.value(0).toInt());
    return ids;
}

// Why the current user may not have a form item written over the local
// forms it would replace (an editor holding one, his right on it, the
// account's owner), or into its file; none when he may. A form new to the
// account is judged by the right rows of its type and period.
FormWriteRefusal formItemRefusal(const TDBObj& item, const QString& target, TZarnFormHelper& forms,
                                 tabledb::Database& database)
{
    // Type, period and file name come from the package index here, as the item pack isn't unpacked
    // yet in the check pass. item.AccountID must already be the local account's ID, or the search
    // looks in the wrong account.
    const qint32 type = item.FormType.toInt();
    const std::vector<qint32> local = localFormsOf(database, item.AccountID, type, item.BizDateBegin, item.BizDateEnd,
                                                   formFileName(item.FileName));
    // Each local form of the type and period is asked about, not just the one whose row would be
    // taken over, and the first refusal ends the search.
    for (qint32 id : local)
        if (FormWriteRefusal refusal = forms.WriteRefusal(forms.GetFormMD(id), target, nullptr))
            return refusal;
    // The local forms have been judged and none refused, so the right rows of the type and period
    // aren't consulted as well.
    if (!local.empty())
        return {};
    // No form ID exists yet for a new form, so a description with just the account, type and
    // period is judged instead.
    TZarnFormMD form;
    form.AccountID = item.AccountID;
    form.FormType = type;
    form.BizDateBegin = item.BizDateBegin;
    form.BizDateEnd = item.BizDateEnd;
    return forms.WriteRefusal(form, target, nullptr);
}

// A package that cannot be restored for a reason of its own, said in the
// program's words.
class TRestoreProblem : public TZarnException {
public:
    using TZarnException::TZarnException;
};

void copyIntoPlace(const QString& source, const QString& target)
{
    // The target's folder may not exist yet, as with a new account or a year not used before, so
    // the whole path is made first.
    const QString folder = QFileInfo(target).absolutePath();
    if (!QDir().mkpath(folder)) {
        // errno is saved before anything else runs, because building the message may make system
        // calls of its own that overwrite it.
        const int error = errno;
        throw TFileWriteError(target, SystemErrorText(error));
    }
    // A link in the target's place is replaced, not written through.
    const QFileInfo info(target);
    // QFileInfo follows links here, so a link to a folder also ends in this error and is not
    // removed by the step below. This test must therefore stay ahead of the link test.
    if (info.isDir())
        throw TFileWriteError(target, SystemErrorText(EISDIR));
    if (info.isSymLink() && !QFile::remove(target)) {
        const int error = errno;
        throw TFileWriteError(target, SystemErrorText(error));
    }
    // Copy gives its cause as text through this pointer; it goes into a TFileWriteError, which
    // Restore shows to the user instead of the bare failure message.
    QString error;
    if (!SafeFileWriter::Copy(source, target, &error))
        throw TFileWriteError(target, error);
}

// One item's writes as one transaction (the restore runs outside any other).
template <typename Work>
void inTransaction(tabledb::Database& database, const QStringList& tables, Work&& work)
{
    // An exception must leave `work` uncaught, since that is how an item is given up. A handler
    // inside the work that swallowed an error would let a half-written item be committed.
    RunJoiningTransaction(database, tables, std::forward<Work>(work));
}

QString damagedPack(const QString& name)
{
    // Used both for a pack that won't unpack and for one whose dump can't be read, so the user
    // sees the same wording for either.
    return QStringLiteral("数据文件中的“%1”已损坏，不能恢复").arg(name);
}

// Unpacks an item pack into its emptied work folder; a result of 0 or below
// fails the restore.
void unpackItem(const QString& folder, const QString& pack)
{
    // Each kind of item has one folder that is used again for every item of that kind. Without
    // emptying it, a dump missing from this pack could be read from the pack unpacked before it.
    DeleteFolder(folder);
    const QString name = QFileInfo(pack).fileName();
    int unpacked = 0;
    // Handlers are tried in order, so the narrower ones stand ahead of TZarnException. Moved below
    // it, a refusal or a full disk could be reported as a damaged pack. The general handler sets 0
    // so that an unreadable pack and a result of 0 or below share the one error that follows.
    try {
        unpacked = UnpackFolder(folder, pack);
    } catch (const TFolderPackRefusal& e) {
        // Sound but refused for what it holds: damage is not the reason.
        throw TRestoreProblem(QStringLiteral("数据文件中的“%1”%2，不能恢复").arg(name, e.Message()));
    } catch (const TFolderPackWriteError&) {
        throw;  // the work folder's fault
    } catch (const TZarnException&) {
        unpacked = 0;
    }
    if (unpacked <= 0)
        throw TRestoreProblem(damagedPack(name));
}

} // namespace

void TWorkingPaperPackage::step(const QString& name)
{
    // An empty std::function throws when called, hence the test. A throw from the hook passes
    // through the caller's transaction like any other error.
    if (StepHook)
        StepHook(name);
}

QString TWorkingPaperPackage::localAccountOf(const TDBObj& item)
{
    // Gives "-1" when no local account has the taxpayer ID. The package's own account ID isn't
    // used for the match, since the same number can belong to another company here.
    return s_.Accounts.GetAccountIDByTaxPayerID(item.TaxPayerID);
}

bool TWorkingPaperPackage::accountAccepted(const TPackageTreeEntry& entry, const QString& localId) const
{
    // A missing account is acceptable just for an item two levels below a checked account node:
    // that account comes earlier in the tree and so is restored first. An item directly under a
    // top-level group has depth 1 and always needs an account that is already here.
    return localId != QLatin1String("-1") || (entry.Depth == 2 && entry.AccountNodeChecked);
}

void TWorkingPaperPackage::restoreAccount(TDBObj& item, const QString& folder)
{
    const Dump account(folder, "Account.xml");
    const Dump props(folder, "AccountProp.xml");
    // The link made below ties the account to the user who runs the restore; no user is taken from
    // the package.
    const qint32 user = s_.Globals.CurrentUserId;
    inTransaction(s_.Database, {QStringLiteral("Account"), QStringLiteral("UserAccount"), QStringLiteral("AccountProp")},
                  [&] {
                      // Without an account row there is nothing to update, insert or link. The
                      // properties below are still written, to the account ID the item holds by
                      // then.
                      if (account.Exists() && account.Rows() > 0) {
                          const QString localId = localAccountOf(item);
                          if (localId != QLatin1String("-1")) {
                              // The change is made on the shared tree item, so the properties
                              // written further down go to the local account and not to the
                              // package's number.
                              item.AccountID = localId;
                              // The row found, by its ID: a number stored in an
                              // older spelling matches only once normalised.
                              s_.Accounts.UpdateAccount(localId, account.Text(0, "FullName"),
                                                        account.Text(0, "AccountType"),
                                                        account.Text(0, "TaxpayerLoginName"),
                                                        account.Text(0, "TaxpayerPWD"), account.Text(0, "TaxpayerID"));
                          } else {
                              // The package's ID names a folder and must not
                              // replace an account of another taxpayer.
                              QString id = item.AccountID;
                              if (!plainFolderName(id) || !s_.Accounts.GetAccountField(id, QStringLiteral("AutoID")).isEmpty())
                                  id = QStringLiteral("-1");
                              // The number is checked and normalised before the insert, so that
                              // the new row is stored in the normal spelling.
                              TZarnAccountHelper::CheckTaxpayerId(account.Text(0, "TaxpayerID"));
                              // InsertAccount may be given "-1" in place of an ID, so its return
                              // value is what counts. If the package says "12" and account 12
                              // exists here for another taxpayer, "-1" is passed and the item
                              // takes the ID that comes back.
                              item.AccountID = s_.AccountDM.InsertAccount(
                                  account.Text(0, "FullName"),
                                  TZarnAccountHelper::NormalizeTaxpayerId(account.Text(0, "TaxpayerID")), id,
                                  account.Text(0, "AccountType"), account.Text(0, "TaxpayerLoginName"),
                                  account.Text(0, "TaxpayerPWD"));
                          }
                          // The test keeps a repeated restore from linking the same user and
                          // account again.
                          if (!s_.AccountDM.IsUserAccountLinked(user, item.AccountID))
                              s_.Accounts.LinkUserAccount(user, item.AccountID);
                      }
                      // This loop must follow the account step, which settles item.AccountID.
                      // Properties are set one at a time, and this method deletes none, so local
                      // ones the package lacks are not cleared here.
                      for (int r = 0; r < props.Rows(); ++r)
                          s_.Accounts.SetAccountProp(item.AccountID, props.Text(r, "Category"),
                                                     props.Text(r, "SubCategory"), props.Text(r, "Name"),
                                                     props.Text(r, "Value"));
                  });
}

void TWorkingPaperPackage::restoreStandardRules(const QString& folder)
{
    // A missing dump means no rows, and the item still counts as restored.
    const Dump rules(folder, "t_KMBalanceList_Rule_BZ.xml");
    inTransaction(s_.Database, {QStringLiteral("t_KMBalanceList_Rule_BZ")}, [&] {
        // Rows are saved one by one within a single transaction, so an error at a later row takes
        // back the ones before it. Nothing is deleted first.
        for (int r = 0; r < rules.Rows(); ++r)
            s_.WorkingPapers.SaveStandardBalanceRule(ruleRow(rules, r));
    });
}

bool TWorkingPaperPackage::restoreForm(TDBObj& item, const QString& folder)
{
    // From here on the bare name stands for the form in three places that must agree: the URL of
    // its row, the FormUrl of its edit logs and the file in the account folder.
    const QString name = formFileName(item.FileName);
    const QString formFile = folder + QLatin1Char('/') + name;
    // A form without its file isn't restored at all: this returns before the transaction starts,
    // so no row changes. Restore then lists the form as left out and goes on with the next item.
    if (name.isEmpty() || !QFileInfo(formFile).isFile())
        return false;
    const qint32 fiscalYear = TZarnYearFolder::ParseYear(item.FiscalYear);
    const qint32 formType = item.FormType.toInt();
    const QString accountId = item.AccountID;
    // The name is appended without a slash, so the path from GetAccountDataPath has to end in one.
    const QString target = GetAccountDataPath(s_.Globals, accountId) + name;
    // The dumps are loaded before the transaction opens, so a read error here has nothing to take
    // back.
    const Dump form(folder, "Form.xml");
    const Dump rules(folder, "t_KMBalanceList_Rule.xml");
    const Dump ruleHistory(folder, "t_KMBalanceList_Rule_History.xml");
    const Dump balanceHistory(folder, "t_KMBalanceList_History.xml");
    const Dump editLog(folder, "t_CellValueEdit_Log.xml");

    inTransaction(
        s_.Database,
        {QStringLiteral("Form"), QStringLiteral("t_KMBalanceList_Rule"), QStringLiteral("t_KMBalanceList_Rule_History"),
         QStringLiteral("t_KMBalanceList_History"), QStringLiteral("t_CellValueEdit_Log")},
        [&] {
            // At most the first row is used: a dump with three rows restores row 0, and an empty
            // dump leaves the Form table alone while the steps after the loop still run.
            for (int r = 0; r < form.Rows() && r < 1; ++r) {
                TZarnFormMD md;
                md.AccountID = accountId;
                md.FormType = form.Int(r, "FormType");
                md.Version = form.Text(r, "Version");
                md.Build = form.Text(r, "Build");
                md.CreateUser = form.Int(r, "CreateUser");
                md.CreateDate = form.Time(r, "CreateDate");
                md.ModifiedDate = form.Time(r, "ModifiedDate");
                md.URL = name;
                md.BizDateBegin = form.Time(r, "BizDateBegin");
                md.BizDateEnd = form.Time(r, "BizDateEnd");
                md.BizDateType = form.Text(r, "BizDateType");
                // Kept apart from `md` because it is handed on separately in both branches: as a
                // bound value in the update and as a second argument to InsertForm.
                const QString whoWrite = form.Text(r, "WhoWrite");
                // The local form of the same type and period, preferring the
                // one under the same file name. It takes the package's values
                // and file name; a file under its old name stays in the folder.
                const std::vector<qint32> local =
                    localFormsOf(s_.Database, accountId, md.FormType, md.BizDateBegin, md.BizDateEnd, name);
                if (!local.empty()) {
                    // The row found is changed in place and keeps its ID and account; other local
                    // forms of the same type and period stay as they are. Each column named in the
                    // statement needs an entry of the same name in the value list, including the
                    // ID that selects the row.
                    ExecBound(s_.Database,
                              UpdateStatement(QStringLiteral("Form"),
                                              {QStringLiteral("FormType"), QStringLiteral("Version"),
                                               QStringLiteral("Build"), QStringLiteral("CreateUser"),
                                               QStringLiteral("CreateDate"), QStringLiteral("ModifiedDate"),
                                               QStringLiteral("BizDateBegin"), QStringLiteral("BizDateEnd"),
                                               QStringLiteral("BizDateType"), QStringLiteral("WhoWrite"),
                                               QStringLiteral("URL")},
                                              {QStringLiteral("ID")}),
                              {{QStringLiteral("FormType"), md.FormType},
                               {QStringLiteral("Version"), md.Version},
                               {QStringLiteral("Build"), md.Build},
                               {QStringLiteral("CreateUser"), md.CreateUser},
                               {QStringLiteral("CreateDate"), DateTimeValue(md.CreateDate)},
                               {QStringLiteral("ModifiedDate"), DateTimeValue(md.ModifiedDate)},
                               {QStringLiteral("BizDateBegin"), DateTimeValue(md.BizDateBegin)},
                               {QStringLiteral("BizDateEnd"), DateTimeValue(md.BizDateEnd)},
                               {QStringLiteral("BizDateType"), md.BizDateType},
                               {QStringLiteral("WhoWrite"), whoWrite},
                               {QStringLiteral("URL"), name},
                               {QStringLiteral("ID"), local.front()}});
                } else {
                    // A new row gets the current user as its creator, whereas the update above
                    // stores the CreateUser from the package.
                    md.CreateUser = s_.Globals.CurrentUserId;
                    s_.Forms.InsertForm(md, whoWrite);
                }
            }
            for (int r = 0; r < rules.Rows(); ++r) {
                TBalanceRuleRow row = ruleRow(rules, r);
                // The dump holds the account ID of the installation that made the package. If that
                // was "7" and the company is "3" here, the rule has to be saved under "3".
                row.AccountID = accountId;
                s_.WorkingPapers.SaveBalanceRule(row);
            }
            s_.WorkingPapers.DeleteBalanceRules(accountId, formType, fiscalYear);
            step(QStringLiteral("form-histories"));
            for (int r = 0; r < ruleHistory.Rows(); ++r) {
                // A history row has no account field set; it belongs to its rule through RuleID,
                // which is kept as the package has it.
                TBalanceRuleHistoryRow row;
                row.RuleID = ruleHistory.Text(r, "RuleID");
                row.XH = ruleHistory.Int(r, "XH");
                row.EditDatetime = ruleHistory.Time(r, "EditDatetime");
                row.TotalValue = ruleHistory.Real(r, "TotalValue");
                row.Remark = ruleHistory.Text(r, "Remark");
                row.CanGetData = ruleHistory.Text(r, "CanGetData");
                row.RuleSets = ruleHistory.Text(r, "RuleSets");
                row.eWordsList = ruleHistory.Text(r, "eWordsList");
                row.KeyWords = ruleHistory.Text(r, "KeyWords");
                row.CellType = ruleHistory.Int(r, "CellType");
                s_.WorkingPapers.AddBalanceRuleHistory(row);
            }
            for (int r = 0; r < balanceHistory.Rows(); ++r) {
                TBalanceListHistoryRow row;
                row.RuleID = balanceHistory.Text(r, "RuleID");
                row.XH = balanceHistory.Int(r, "XH");
                row.EditDateTime = balanceHistory.Time(r, "EditDateTime");
                // The amounts come through the same helper as the current balances, so a change to
                // the amount fields has to suit both dumps.
                row.Amounts = amounts(balanceHistory, r);
                row.PKMDM = balanceHistory.Text(r, "PKMDM");
                row.KMDM = balanceHistory.Text(r, "KMDM");
                s_.WorkingPapers.AddBalanceListHistory(row);
            }
            // The old logs of this account and file name go before the package's are added.
            // Otherwise, restoring the same package twice would add its entries to those already
            // there.
            s_.WorkingPapers.DeleteCellEditLogs(accountId, name);
            for (int r = 0; r < editLog.Rows(); ++r) {
                TCellEditLog row;
                row.AccountID = accountId;
                // The local file name, not a path from the dump: the delete above finds logs by
                // this value, so a later restore can replace them.
                row.FormUrl = name;
                row.EditDateTime = editLog.Time(r, "EditDateTime");
                row.EditOr = editLog.Text(r, "EditOr");
                row.EditSM = editLog.Text(r, "EditSM");
                row.Balance = editLog.Text(r, "Balance");
                row.NewValue = editLog.Text(r, "NewValue");
                row.OldValue = editLog.Text(r, "OldValue");
                row.CellXY = editLog.Text(r, "CellXY");
                row.SheetIndex = editLog.Int(r, "SheetIndex");
                row.SheetName = editLog.Text(r, "SheetName");
                s_.WorkingPapers.AddCellEditLog(row);
            }
            // The file comes last on purpose. If the copy fails, its exception takes back the rows
            // written above; copying first would leave a new file beside old rows whenever a later
            // row failed.
            step(QStringLiteral("form-file"));
            copyIntoPlace(formFile, target);
        });
    return true;
}

QStringList TWorkingPaperPackage::restoreAccountSet(TDBObj& item, const QString& folder)
{
    const int year = TZarnYearFolder::ParseYear(item.FiscalYear);
    const QString accountId = item.AccountID;
    const Dump sets(folder, "t_Account_ZT.xml");
    const Dump codes(folder, "t_Account_KM.xml");
    const Dump balances(folder, "t_KMBalanceList.xml");
    // The year's database as a path relative to the item folder, for example "2023/" followed by
    // the database file name. The same text is compared with the paths found in the scan below, so
    // it must use forward slashes.
    const QString tableName = QString::number(year) + QLatin1Char('/') + QLatin1String(tabledb::Database::kFileName);
    const QString tableFile = folder + QLatin1Char('/') + tableName;
    // A set packed elsewhere may hold the year's tables in files of another
    // store (".dat", ".idx" and the like): they cannot stand in for the year
    // folder's database, so the local year folder stays as it is and the
    // files are named to the user.
    QStringList leftOut;
    const std::vector<const char*> dumps = dumpsOf(TDBObj::kAccountSet);
    const QDir root(folder);
    // Hidden and system files are asked for by name because QDir leaves them out by default, and a
    // file that isn't restored should still be named to the user. Sub-folders are included because
    // the year's tables lie in one.
    QDirIterator files(folder, QDir::Files | QDir::Hidden | QDir::System, QDirIterator::Subdirectories);
    while (files.hasNext()) {
        const QString relative = root.relativeFilePath(files.next());
        // Known files are the year's database and the dumps at the top of the folder. Paths are
        // compared whole, so a dump name inside a sub-folder counts as left out.
        const bool known = relative == tableName || std::any_of(dumps.begin(), dumps.end(), [&](const char* dump) {
                               return relative == QLatin1String(dump);
                           });
        if (!known)
            leftOut << relative;
    }
    // The iterator gives files in no set order; sorting keeps the message the same from one run to
    // the next.
    leftOut.sort();
    // Files that were left out don't stop the set: its rows are still saved and its database, if
    // there is one, is still copied.
    inTransaction(s_.Database,
                  {QStringLiteral("t_Account_ZT"), QStringLiteral("t_Account_KM"), QStringLiteral("t_KMBalanceList")},
                  [&] {
                      for (int r = 0; r < sets.Rows(); ++r) {
                          TAccountSetRow row;
                          // As in the other loops here, the account comes from the item while the
                          // rest comes from the dump, since the account ID may differ between
                          // installations.
                          row.AccountID = accountId;
                          row.FiscalYear = sets.Text(r, "FiscalYear");
                          row.ContentID = sets.Text(r, "ContentID");
                          row.ZTID = sets.Text(r, "ZTID");
                          row.ZTName = sets.Text(r, "ZTName");
                          row.CompanyName = sets.Text(r, "CompanyName");
                          row.Vacation = sets.Text(r, "Vacation");
                          // Fields count from 1 and the array from 0: k = 0 reads "KM1Length" into
                          // element 0 and k = 6 reads "KM7Length" into element 6. The temporary
                          // byte array lives until the end of the full expression, so the pointer
                          // passed to Text stays valid during the call.
                          for (int k = 0; k < 7; ++k)
                              row.KMLength[size_t(k)] =
                                  sets.Text(r, QStringLiteral("KM%1Length").arg(k + 1).toLatin1().constData()).toInt();
                          s_.WorkingPapers.SaveAccountSet(row);
                      }
                      for (int r = 0; r < codes.Rows(); ++r) {
                          TAccountCodeRow row;
                          row.AccountID = accountId;
                          row.KMDM = codes.Text(r, "KMDM");
                          row.KMMC = codes.Text(r, "KMMC");
                          row.JDFX = codes.Int(r, "JDFX");
                          row.CurrencyDM = codes.Text(r, "CurrencyDM");
                          row.UnitName = codes.Text(r, "UnitName");
                          // The five flags go through Flag rather than Int, because a spelling
                          // such as "True" would turn into 0 as a number.
                          row.Custom = codes.Flag(r, "Custom");
                          row.Provider = codes.Flag(r, "Provider");
                          row.Dept = codes.Flag(r, "Dept");
                          row.Person = codes.Flag(r, "Person");
                          row.ItemName = codes.Flag(r, "ItemName");
                          row.KMLB = codes.Text(r, "KMLB");
                          row.KMSX = codes.Text(r, "KMSX");
                          row.BZKMDM = codes.Text(r, "BZKMDM");
                          row.KJZDDM = codes.Text(r, "KJZDDM");
                          row.ContentID = codes.Text(r, "ContentID");
                          s_.WorkingPapers.SaveAccountCode(row);
                      }
                      for (int r = 0; r < balances.Rows(); ++r) {
                          TBalanceListRow row;
                          row.ACCOUNTID = accountId;
                          // The year is taken from each row, while the folder for the database
                          // below follows the item's year.
                          row.FiscalYear = balances.Int(r, "FiscalYear");
                          row.KMDM = balances.Text(r, "KMDM");
                          row.PKMDM = balances.Text(r, "PKMDM");
                          row.Amounts = amounts(balances, r);
                          s_.WorkingPapers.SaveBalanceListRow(row);
                      }
                      // A set without a database for the year is accepted and the local one is
                      // left alone. When there is one, it is copied after the rows for the same
                      // reason as a form's file: a failed copy takes the rows back.
                      if (QFileInfo(tableFile).isFile())
                          copyIntoPlace(tableFile,
                                        TZarnYearFolder::PathFor(s_.Globals, accountId, item.FiscalYear) +
                                            QLatin1Char('/') + QLatin1String(tabledb::Database::kFileName));
                  });
    return leftOut;
}

TWorkingPaperPackage::RestoreOutcome TWorkingPaperPackage::Restore(std::vector<TPackageTreeEntry>& entries,
                                                                   TPackagePrompts& prompts, Source source)
{
    RestoreOutcome outcome;
    const QString accountFolder = workFolder_ + QStringLiteral("/account");
    const QString formFolder = workFolder_ + QStringLiteral("/rpt");
    const QString setFolder = workFolder_ + QStringLiteral("/zt");
    const QString ruleFolder = workFolder_ + QStringLiteral("/bz");
    // The folders are emptied before the check pass, in case an earlier run was cut short, and
    // again after the restore pass. The item packs lie beside them in the work folder and aren't
    // touched by this first round.
    const QStringList workFolders{accountFolder, formFolder, setFolder, ruleFolder, IndexFolder()};
    for (const QString& f : workFolders)
        DeleteFolder(f);
    const auto packOf = [&](const TDBObj& item) { return workFolder_ + QLatin1Char('/') + item.PackName(); };
    const auto hasPack = [&](const TDBObj& item) { return QFileInfo(packOf(item)).isFile(); };
    // Used on both sides of the restore pass. An empty text means there is no cause to name, so
    // just the general box appears. The outcome is returned by value, and its RefusedEntry stays
    // -1.
    const auto fail = [&](const QString& text) {
        if (!text.isEmpty())
            prompts.Message(text, TPackagePrompts::Icon::Error);
        prompts.Message(kRestoreFailed, TPackagePrompts::Icon::Error);
        outcome.Result = false;
        return outcome;
    };

    // Check pass: nothing is written.
    int expected = 0;
    // `expected` counts the checked items and `found` those whose pack is present. With three
    // items checked and two packs there, the package is called incomplete; with no pack there, the
    // message says that no backup was found.
    int found = 0;
    QString overwrite;
    QStringList held;     // form items an editor holds
    QStringList refused;  // items the user may not write, with the reason
    const auto refuse = [&](const QString& what, const FormWriteRefusal& refusal) {
        // The two reasons that concern the user's right on a form are dropped when the server is
        // the source. A form held by an editor, or any other reason, counts for both sources.
        const bool right =
            refusal.Why == FormWriteRefusal::Reason::ReadOnly || refusal.Why == FormWriteRefusal::Reason::NoRight;
        if (right && source == Source::Server)
            return;
        // Held forms are kept apart because the user can act on them by closing the editor; they
        // get their own message, without a reason for each item.
        if (refusal.Why == FormWriteRefusal::Reason::Held)
            held << what;
        else
            refused << what + QStringLiteral("：") + refusal.Text;
    };
    try {
        // An index is used rather than a range loop because a refused item is reported to the
        // caller by its position.
        for (size_t i = 0; i < entries.size(); ++i) {
            TPackageTreeEntry& entry = entries[i];
            // Group nodes have no item, and unchecked items are neither counted nor restored.
            if (!entry.Checked || !entry.Item)
                continue;
            TDBObj& item = *entry.Item;
            if (item.Kind == TDBObj::kAccount) {
                ++expected;
                // Counted as expected but not as found, so the comparison after the loop stops the
                // restore. The same holds for the other kinds.
                if (!hasPack(item))
                    continue;
                const QString localId = localAccountOf(item);
                if (localId != QLatin1String("-1")) {
                    // Written to the shared tree item, so the ID is still there in the restore
                    // pass and for a caller that tries again after declining.
                    item.AccountID = localId;
                    overwrite += entry.Caption + QStringLiteral(";\r");
                    // Another user's account is neither written nor
                    // linked to this user.
                    if (FormWriteRefusal refusal = s_.Forms.AccountRefusal(localId))
                        refuse(entry.Caption, refusal);
                }
                ++found;
            } else if (item.Kind == TDBObj::kStandardRules) {
                ++expected;
                if (hasPack(item))
                    ++found;
            } else if (item.Kind == TDBObj::kForm || item.Kind == TDBObj::kAccountSet) {
                const bool form = item.Kind == TDBObj::kForm;
                const QString localId = localAccountOf(item);
                if (!accountAccepted(entry, localId)) {
                    // The first item without an account ends the whole check. This is the one
                    // place that sets RefusedEntry; the message names the taxpayer ID, and the
                    // general failure box isn't shown.
                    outcome.RefusedEntry = int(i);
                    prompts.Message((form ? QStringLiteral("导入不能进行：当前报表所属企业为税号是【")
                                          : QStringLiteral("导入不能进行：当前帐套所属企业为税号是【")) +
                                        item.TaxPayerID +
                                        QStringLiteral("】的企业, 系统没有该企业信息,请先导入或新增该企业信息!"),
                                    TPackagePrompts::Icon::Warning);
                    return outcome;
                }
                // The ID must be settled before the tests below, since they look for existing
                // forms and years under item.AccountID.
                if (localId != QLatin1String("-1"))
                    item.AccountID = localId;
                ++expected;
                if (!hasPack(item))
                    continue;
                // An account set is judged by its account and year, a form by account, type and
                // period. Existing data isn't an error; it just adds the item to the question
                // asked before overwriting.
                const bool exists = form ? s_.Forms.FormExists(item.AccountID, item.FormType.toInt(),
                                                               item.BizDateBegin, item.BizDateEnd)
                                         : s_.Forms.AccountYearExists(item.AccountID, item.FiscalYear);
                if (exists)
                    overwrite += item.Key + QLatin1Char('\r');
                // Into an account of this installation only what the user
                // may write there; an account the package brings is new.
                if (localId != QLatin1String("-1")) {
                    const FormWriteRefusal refusal =
                        form ? formItemRefusal(item,
                                               GetAccountDataPath(s_.Globals, item.AccountID) +
                                                   formFileName(item.FileName),
                                               s_.Forms, s_.Database)
                             : s_.Forms.AccountRefusal(item.AccountID);
                    if (refusal)
                        refuse(item.Key, refusal);
                }
                ++found;
            }
        }
    } catch (const std::exception&) {
        // Any error in the check pass ends here. Nothing has been written yet, so there is nothing
        // to take back, and no cause is shown.
        return fail(QString());
    }
    // Nothing is written for a package holding an item the user may not
    // write: no form he may only read, nothing of another user's account.
    if (!refused.isEmpty()) {
        prompts.Message(QStringLiteral("以下数据不能恢复，恢复操作未执行：\n") + refused.join(QLatin1Char('\n')),
                        TPackagePrompts::Icon::Warning);
        outcome.Result = false;
        return outcome;
    }
    // A form an editor holds is never replaced under it: its figures would
    // be lost at the editor's next save, or the restored ones at this one.
    if (!held.isEmpty()) {
        prompts.Message(QStringLiteral("您已经打开报表，请先关闭报表再进行导入操作\n") + held.join(QLatin1Char('\n')),
                        TPackagePrompts::Icon::Warning);
        outcome.Result = false;
        return outcome;
    }
    if (!overwrite.isEmpty() &&
        !prompts.Confirm(QStringLiteral("【") + overwrite + QStringLiteral("】已经存在, 继续执行将覆盖相同数据, 是否继续?"))) {
        // No failure box follows, and the work folder is left in place, so the caller can start
        // another restore from the same unpacked package.
        outcome.Declined = true;
        return outcome;
    }
    if (found == 0)
        return fail(QStringLiteral("没有发现数据备份, 不能进行恢复操作！"));
    if (found != expected)
        return fail(QStringLiteral("备份数据文件不完整, 不能进行恢复操作"));

    // Restore pass.
    expected = 0;
    found = 0;
    prompts.ShowWait(kWaitText);
    // The restore runs on this thread without returning to the event loop, so pending events are
    // handled once here to let the wait window appear.
    QCoreApplication::processEvents();
    bool ok = true;
    // Stays empty for an error with no text meant for the user; `fail` then shows the general
    // message alone.
    QString reason;  // a failed write's, for the box
    QStringList leftOut;
    const auto folderOf = [&](const TDBObj& item) {
        return item.Kind == TDBObj::kAccount         ? accountFolder
               : item.Kind == TDBObj::kStandardRules ? ruleFolder
               : item.Kind == TDBObj::kForm          ? formFolder
                                                     : setFolder;
    };
    try {
        // Every dump is read once before anything is written: a package
        // holding a dump that cannot be read changes no row.
        for (const TPackageTreeEntry& entry : entries) {
            // A missing pack is passed over here; the counting in the loop below deals with it.
            if (!entry.Checked || !entry.Item || !hasPack(*entry.Item))
                continue;
            const QString folder = folderOf(*entry.Item);
            // Each pack is unpacked twice, once for this trial and once to be restored. The cost
            // buys certainty about the dumps before the first commit: without it, a bad dump in
            // the third item would be found after the first two were already changed.
            unpackItem(folder, packOf(*entry.Item));
            try {
                // The object is dropped at once; it is built just so that loading can throw. A
                // dump that is absent passes, since some packs may lack one.
                for (const char* name : dumpsOf(entry.Item->Kind))
                    Dump(folder, name);
            } catch (const TZarnException&) {
                throw TRestoreProblem(damagedPack(entry.Item->PackName()));
            }
            // Emptied after each trial, so the copies of earlier packs don't pile up on the disk.
            DeleteFolder(folder);
        }
        // Tree order matters: an account node comes before its forms and sets, so the account a
        // package brings exists by the time they are reached.
        for (TPackageTreeEntry& entry : entries) {
            if (!entry.Checked || !entry.Item)
                continue;
            TDBObj& item = *entry.Item;
            if (item.Kind == TDBObj::kAccount) {
                ++expected;
                if (!hasPack(item))
                    continue;
                unpackItem(accountFolder, packOf(item));
                // Once this returns, the account is committed, and a later item's failure doesn't
                // undo it. Counting it as found must therefore come afterwards.
                restoreAccount(item, accountFolder);
                ++found;
                DeleteFolder(accountFolder);
            } else if (item.Kind == TDBObj::kStandardRules) {
                ++expected;
                if (!hasPack(item))
                    continue;
                unpackItem(ruleFolder, packOf(item));
                restoreStandardRules(ruleFolder);
                ++found;
                DeleteFolder(ruleFolder);
            } else if (item.Kind == TDBObj::kForm || item.Kind == TDBObj::kAccountSet) {
                // Looked up afresh and not carried over from the check pass: an account missing
                // then may have been created a moment ago in this loop, perhaps under another ID
                // than the package's.
                const QString localId = localAccountOf(item);
                // The message of this exception isn't shown: it is neither a write error nor a
                // TRestoreProblem, so the last handler below takes it and leaves the reason empty.
                if (!accountAccepted(entry, localId))
                    throw TZarnException(QStringLiteral("No local account for %1").arg(item.TaxPayerID));
                if (localId != QLatin1String("-1"))
                    item.AccountID = localId;
                ++expected;
                if (!hasPack(item))
                    continue;
                if (item.Kind == TDBObj::kForm) {
                    unpackItem(formFolder, packOf(item));
                    // A false result means the pack held no usable form file. That isn't a
                    // failure, so the loop goes on and the form is named in the closing message.
                    if (restoreForm(item, formFolder))
                        ++found;
                    else
                        leftOut << item.Key + QStringLiteral(": ") + formFileName(item.FileName);
                    DeleteFolder(formFolder);
                } else {
                    unpackItem(setFolder, packOf(item));
                    for (const QString& file : restoreAccountSet(item, setFolder))
                        leftOut << item.Key + QStringLiteral(": ") + file;
                    // A set counts as restored even when some of its files were left out. That is
                    // why the closing test looks at the list as well as the counts.
                    ++found;
                    DeleteFolder(setFolder);
                }
            }
        }
    } catch (const TFolderPackWriteError& e) {
        // The package may be whole: the fault is the work folder's.
        ok = false;
        // Whichever handler runs, the loop has ended: items after the failed one aren't tried, and
        // those before it keep their committed changes.
        reason = UnpackWriteProblem(e);
    } catch (const TFileWriteError& e) {
        ok = false;
        reason = e.Message();
    } catch (const TRestoreProblem& e) {
        ok = false;
        reason = e.Message();
    } catch (const std::exception&) {
        ok = false;
    }
    // Reached after success and after a caught failure alike, so the wait window is gone before
    // another box opens.
    prompts.HideWait();
    for (const QString& f : workFolders)
        DeleteFolder(f);
    // This removes the item packs too, even after a failure, so another attempt has to unpack the
    // package file again. It differs from a declined overwrite, which returns before this point.
    DeleteFolder(workFolder_);
    if (!ok)
        return fail(reason);
    // A partly restored package is still a success: the message lists what was left out and Result
    // is true. For example, two items restored and one form without its file give 2 found of 3
    // expected, with that form on the list.
    if (found != expected || !leftOut.isEmpty())
        prompts.Message(partialMessage(leftOut), TPackagePrompts::Icon::Information);
    outcome.Result = true;
    return outcome;
}
