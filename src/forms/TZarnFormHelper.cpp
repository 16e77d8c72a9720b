/*
 * Passes most reads and updates of form rows straight to the data module, and adds the checks that
 * decide whether a form may be deleted or written. A check looks first at the editors recorded in
 * OpenFormRecord and then at the operator's right, which is found from login name, type name,
 * period and taxpayer number. The refusal methods return the reason, and DeleteForm and CheckWrite
 * run them and throw when there is one. Deleting all forms of an account makes no such check
 * itself; AccountDeleteRefusal gives that answer separately.
 */
#include "TZarnFormHelper.h"

#include "DataConversions.h"
#include "DateText.h"
#include "OpenFormRecord.h"
#include "TDgZarnHelper.h"
#include "TFormDataDM.h"
#include "TZarnFormResponseHelper.h"
#include "TZarnGlobals.h"
#include "TZarnException.h"
#include "TZarnQueryModel.h"
#include "TZarnSytemConfig.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

// DeleteForm throws with these texts unchanged, so they have to read as complete messages.
const QString TZarnFormHelper::kDeleteReadOnlyRefusal = QStringLiteral("您对该报表只有只读权限，不能删除！");
const QString TZarnFormHelper::kDeleteHiddenRefusal = QStringLiteral("您没有查看该报表的权限，不能删除！");

// Each of these travels with a FormWriteRefusal::Reason, so code can tell the cases apart without
// comparing texts.
const QString TZarnFormHelper::kReadOnlyWriteRefusal = QStringLiteral("您对该报表只有只读权限，不能修改报表数据。");
const QString TZarnFormHelper::kNoRightWriteRefusal = QStringLiteral("您没有该报表的权限，不能修改报表数据。");
const QString TZarnFormHelper::kOtherUsersAccountRefusal = QStringLiteral("该企业属于其他用户，您不能修改该企业的数据。");

// Keeps references only, so the four objects must outlive the helper.
TZarnFormHelper::TZarnFormHelper(TFormDataDM& dm, TDgZarnHelper& workingPapers, const TZarnGlobals& globals,
                                 const TZarnSytemConfig& config)
    : dm_(dm), workingPapers_(workingPapers), globals_(globals), config_(config)
{
}

QString TZarnFormHelper::operatorName() const
{
    // Read at each call and not kept, so a rights check uses the login name the configuration
    // holds at that moment.
    return config_.Text(ConfigKey::LoginName);
}

std::unique_ptr<TZarnQueryModel> TZarnFormHelper::CreateFormList()
{
    return dm_.CreateFormList();
}

void TZarnFormHelper::OpenFormsByCategory(TZarnQueryModel& list, const QString& accountId, const QString& category,
                                          const QString& subCategory)
{
    dm_.OpenFormsByCategory(list, accountId, category, subCategory);
}

qint32 TZarnFormHelper::InsertForm(const TZarnFormMD& form, const QString& whoWrite)
{
    // The new GUID goes into a copy and only the ID is returned; a caller that needs the GUID
    // reads the row again with GetFormMD.
    TZarnFormMD row = form;
    row.GUID = NewGuidString();
    return dm_.InsertForm(row, whoWrite);
}

void TZarnFormHelper::UpdateForm(const TZarnFormMD& form, const QString& whoWrite)
{
    dm_.UpdateForm(form, whoWrite);
}

TZarnFormMD TZarnFormHelper::GetFormMD(qint32 formId)
{
    return dm_.GetFormMD(formId);
}

bool TZarnFormHelper::FormExists(const QString& accountId, qint32 typeId, const QDateTime& begin,
                                 const QDateTime& end)
{
    return dm_.FormExists(accountId, typeId, begin, end);
}

bool TZarnFormHelper::AccountYearExists(const QString& accountId, const QString& fiscalYear)
{
    return dm_.AccountYearExists(accountId, fiscalYear);
}

QString TZarnFormHelper::GetFormFilePath(const QString& accountId, qint32 formId)
{
    // The TZarnException for an account ID that names no folder passes through here, while
    // formFile turns it into an empty path.
    return dm_.GetFormFilePath(accountId, formId);
}

QString TZarnFormHelper::GetTemplateURL(const QString& typeName)
{
    return dm_.GetTemplateURL(typeName);
}

std::map<qint32, TZarnFormType> TZarnFormHelper::GetFormTypes(const QString& category, const QString& subCategory)
{
    return dm_.GetFormTypes(category, subCategory);
}

TZarnFormType TZarnFormHelper::GetFormType(qint32 typeId)
{
    return dm_.GetFormType(typeId);
}

QString TZarnFormHelper::GetFormTypeDescription(qint32 typeId)
{
    return dm_.GetFormType(typeId).Description;
}

QString TZarnFormHelper::GetFormTypeName(qint32 typeId)
{
    return dm_.GetFormType(typeId).Name;
}

void TZarnFormHelper::SetModifiedDate(qint32 formId, const QDateTime& time)
{
    dm_.UpdateFormModifiedDate(formId, time);
}

void TZarnFormHelper::SetFormSBBH(qint32 formId, const QString& sbbh)
{
    dm_.UpdateFormSBBH(formId, sbbh);
}

int TZarnFormHelper::CountFormsInPeriod(const QString& accountId, qint32 typeId, const QDateTime& date,
                                        const QString& mode)
{
    return dm_.CountFormsInPeriod(accountId, typeId, date, mode);
}

void TZarnFormHelper::SetFormMemo(qint32 formId, const QString& memo)
{
    dm_.UpdateFormMemo(formId, memo);
}

TZarnFormIDs TZarnFormHelper::GetFormIDs(const QString& accountId)
{
    return dm_.GetFormIDs(accountId);
}

std::map<qint32, TZarnFormMD> TZarnFormHelper::GetFormsByCategory(const QString& accountId, const QString& category,
                                                                  int year, const QString& subCategory)
{
    return dm_.GetFormsByCategory(accountId, category, year, subCategory);
}

std::vector<TZarnFormListEntry> TZarnFormHelper::GetFormListByCategory(const QString& accountId,
                                                                       const QString& category,
                                                                       const QString& subCategory)
{
    return dm_.GetFormListByCategory(accountId, category, subCategory);
}

// Backslashes are turned first because Qt separates folders by "/": a URL of "x\" becomes "x/",
// whose file name is empty, so the row counts as naming no file. Without this check the path built
// for such a row could not be told from that of a real form file.
QString TZarnFormHelper::formFile(const TZarnFormMD& form)
{
    // A row naming no file, or no account folder, has no file of its own.
    if (form.ID <= 0 || form.AccountID.isEmpty() || form.AccountID == QLatin1String("-1")
        || QFileInfo(QString(form.URL).replace(QLatin1Char('\\'), QLatin1Char('/'))).fileName().isEmpty())
        return {};
    try {
        return dm_.GetFormFilePath(form.AccountID, form.ID);
    } catch (const TZarnException&) {
        return {};  // an account ID that names no folder of data/
    }
}

// The ID is tried first, as it needs no database read. The path is tried as well because an editor
// may hold the file without being recorded under this form's ID.
bool TZarnFormHelper::IsFormOpen(qint32 formId)
{
    const OpenFormRecord& record = OpenFormRecord::Instance();
    if (record.HolderOfForm(formId))
        return true;
    const QString path = formFile(dm_.GetFormMD(formId));
    return !path.isEmpty() && record.HolderOfFile(path);
}

QString TZarnFormHelper::DeleteRefusal(qint32 formId)
{
    if (IsFormOpen(formId))
        return OpenFormRecord::kDeleteRefusal;
    // A row without an ID gives no account or period to judge a right by, so nothing is refused
    // and DeleteForm goes on.
    const TZarnFormMD form = dm_.GetFormMD(formId);
    if (form.ID <= 0)
        return {};
    // Deleting changes the form more than any edit: it needs the right to
    // edit it, whatever window offers the command.
    const int right = GetFormRight(form, -1);
    // Must come before the next test, which -1 would pass too: -1 gives the hidden text, 0 the
    // read-only text, and 1 lets the form be deleted.
    if (right == -1)
        return kDeleteHiddenRefusal;
    if (right <= 0)
        return kDeleteReadOnlyRefusal;
    return {};
}

void TZarnFormHelper::DeleteForm(qint32 formId)
{
    // Every road that deletes a form ends here: a form an editor holds is
    // refused whichever window asks, so no editor is left with a form that
    // no list shows; so is a form the operator may only read.
    const QString refusal = DeleteRefusal(formId);
    if (!refusal.isEmpty())
        throw TZarnException(refusal);
    const QString path = formFile(dm_.GetFormMD(formId));
    const QFileInfo file(path);
    // A link whose target is gone is no file to isFile, so links are asked for separately; remove
    // then takes away the link itself. A file that is already missing does not stop the row from
    // being deleted.
    if (!path.isEmpty() && (file.isFile() || file.isSymLink())) {
        QFile removed(path);
        if (!removed.remove())
            throw TZarnException(QStringLiteral("报表文件无法删除：%1（%2）")
                                     .arg(QDir::toNativeSeparators(path), removed.errorString()));
    }
    // The row goes only after the file, so the throw above leaves a form that is still listed and
    // can be deleted again.
    dm_.DeleteForm(formId);
    // Told last, so a list that reads its forms again on this no longer finds the row.
    OpenFormRecord::Instance().FormDeleted(formId);
}

// Judges each form by its own account, period and type, and stops at the first one whose right is
// 0 or less. An account without forms is never refused. Only rights are looked at, not whether an
// editor holds a form.
QString TZarnFormHelper::AccountDeleteRefusal(const QString& accountId)
{
    for (qint32 id : dm_.GetFormIDs(accountId)) {
        const TZarnFormMD form = dm_.GetFormMD(id);
        if (GetFormRight(form, -1) > 0)
            continue;
        // The three values go in with one arg call, so a "%2" inside a type description is not
        // taken for a placeholder.
        return QStringLiteral("您没有修改该企业的报表“%1（%2 至 %3）”的权限，不能删除该企业！")
            .arg(dm_.GetFormType(form.FormType).Description, FormatShortDate(form.BizDateBegin.date()),
                 FormatShortDate(form.BizDateEnd.date()));
    }
    return {};
}

void TZarnFormHelper::DeleteAccountForms(const QString& accountId)
{
    // The loop's range is worked out once, so every row is gone before the first file is removed.
    for (const QString& path : DeleteAccountFormRows(accountId))
        QFile::remove(path);
}

qint32 TZarnFormHelper::AddFormResponse(qint32 formId, qint32 state, const QDateTime& submitTime)
{
    // The response helper holds nothing but the data module reference, so one is made for each
    // call.
    return TZarnFormResponseHelper(dm_).AddResponse(formId, state, submitTime);
}

void TZarnFormHelper::SetFormResponseState(qint32 responseId, qint32 state)
{
    TZarnFormResponseHelper(dm_).SetResponseState(responseId, state);
}

qint32 TZarnFormHelper::GetUnansweredSubmission(qint32 formId)
{
    return TZarnFormResponseHelper(dm_).UnansweredResponse(formId);
}

QStringList TZarnFormHelper::DeleteAccountFormRows(const QString& accountId)
{
    QStringList files;
    for (qint32 id : dm_.GetFormIDs(accountId)) {
        // Asked before the row is deleted, because the path is looked up by the form's ID.
        const QString path = dm_.GetFormFilePath(accountId, id);
        if (QFileInfo(path).isFile())
            files.append(path);
        dm_.DeleteForm(id);
        OpenFormRecord::Instance().FormDeleted(id);
    }
    return files;
}

QString TZarnFormHelper::taxpayerOf(const QString& accountId)
{
    // The account's own number, whichever window made it current: only the
    // attestation window keeps the current taxpayer number in step, and a
    // right row for one taxpayer must bind in every window. An account
    // without a row has only the number it was given.
    const QString taxpayerId = dm_.GetAccountTaxpayerID(accountId);
    // The globals describe the current account only; for another account without a number the
    // result stays empty.
    if (taxpayerId.isEmpty() && accountId == globals_.CurrentAccountId)
        return globals_.CurrentTaxpayerId;
    return taxpayerId;
}

int TZarnFormHelper::GetFormRight(qint32 typeId, int sheetIndex, const QDateTime& begin, const QDateTime& end)
{
    // The account and the taxpayer both come from the current account, so they match. For a form
    // of another account use the overload that takes the form.
    return workingPapers_.GetFormRight(operatorName(), globals_.CurrentAccountId, sheetIndex, begin, end,
                                       dm_.GetFormTypeName(typeId), taxpayerOf(globals_.CurrentAccountId));
}

int TZarnFormHelper::GetFormRight(const TZarnFormMD& form, int sheetIndex)
{
    // All of account, period, type and taxpayer come from the form, so the answer does not change
    // when another account becomes current.
    return workingPapers_.GetFormRight(operatorName(), form.AccountID, sheetIndex, form.BizDateBegin,
                                       form.BizDateEnd, dm_.GetFormTypeName(form.FormType),
                                       taxpayerOf(form.AccountID));
}

QStringList TZarnFormHelper::GetHiddenSheets(const TZarnFormMD& form)
{
    // The account ID itself is not passed here; the account counts only through its taxpayer
    // number.
    return workingPapers_.GetDeniedSheets(operatorName(), form.BizDateBegin, form.BizDateEnd,
                                          dm_.GetFormTypeName(form.FormType), taxpayerOf(form.AccountID));
}

FormWriteRefusal TZarnFormHelper::AccountRefusal(const QString& accountId)
{
    // An account is its users' own: a user may write into an account linked
    // to him, or to nobody (one no user has taken yet), never into one that
    // only other users hold. Without a logged-in user (a tool, a process
    // before its login: no window that edits is open then) there is nobody
    // to compare with.
    if (accountId.isEmpty() || globals_.CurrentUserId <= 0)
        return {};
    // With users 3 and 5 linked, user 5 may write and user 4 is refused; with an empty list both
    // may.
    const QList<qint32> users = dm_.GetAccountUsers(accountId);
    if (users.isEmpty() || users.contains(globals_.CurrentUserId))
        return {};
    return {FormWriteRefusal::Reason::OtherUsersAccount, kOtherUsersAccountRefusal};
}

// The first cause found is the one reported: a holder, then the account's users, then the right.
// Both the account test and the right test use the account named in the form, not the current one.
FormWriteRefusal TZarnFormHelper::WriteRefusal(const TZarnFormMD& form, const QString& filePath,
                                               const QObject* writer)
{
    const OpenFormRecord& record = OpenFormRecord::Instance();
    // The writer is passed along so that its own hold does not refuse its own save. An ID of 0 or
    // an empty path names nothing to look up and is skipped.
    if ((form.ID > 0 && record.HolderOfForm(form.ID, writer)) ||
        (!filePath.isEmpty() && record.HolderOfFile(filePath, writer)))
        return {FormWriteRefusal::Reason::Held, OpenFormRecord::kWriteRefusal};
    if (FormWriteRefusal refusal = AccountRefusal(form.AccountID))
        return refusal;
    // GetFormRight is asked only for a recorded form; without an ID the rows of type, period and
    // taxpayer decide, and the account ID plays no part.
    const int right = form.ID > 0 ? GetFormRight(form, -1)
                                  : workingPapers_.GetRightSet(operatorName(), -1, form.BizDateBegin,
                                                               form.BizDateEnd, dm_.GetFormTypeName(form.FormType),
                                                               taxpayerOf(form.AccountID));
    // Tested before the wider comparison below, or a missing right would be reported as a
    // read-only one.
    if (right == -1)
        return {FormWriteRefusal::Reason::NoRight, kNoRightWriteRefusal};
    if (right <= 0)
        return {FormWriteRefusal::Reason::ReadOnly, kReadOnlyWriteRefusal};
    return {};
}

void TZarnFormHelper::CheckWrite(const TZarnFormMD& form, const QString& filePath, const QObject* writer)
{
    // The whole refusal moves into the exception, so whoever catches it has both the reason and
    // the text.
    if (FormWriteRefusal refusal = WriteRefusal(form, filePath, writer))
        throw TFormWriteRefused(std::move(refusal));
}
