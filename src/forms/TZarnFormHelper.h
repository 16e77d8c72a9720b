#pragma once

#include "FormWriteRefusal.h"
#include "TZarnFormMD.h"
#include "TZarnFormType.h"

#include <QDateTime>
#include <QStringList>
#include <map>
#include <memory>

class TDgZarnHelper;
class TFormDataDM;
class TZarnGlobals;
class TZarnQueryModel;
class TZarnSytemConfig;
class QObject;

// What the windows ask of the form tables: listing, recording and deleting
// forms, naming their files and the current operator's rights on them.
class TZarnFormHelper {
public:
    TZarnFormHelper(TFormDataDM& dm, TDgZarnHelper& workingPapers, const TZarnGlobals& globals,
                    const TZarnSytemConfig& config);

    // A grid source of forms of the list's own (TFormDataDM::CreateFormList).
    std::unique_ptr<TZarnQueryModel> CreateFormList();
    void OpenFormsByCategory(TZarnQueryModel& list, const QString& accountId, const QString& category,
                             const QString& subCategory);
    // Records a new form under a new GUID and returns its ID. The GUID and
    // ID of `form` are ignored.
    qint32 InsertForm(const TZarnFormMD& form, const QString& whoWrite);
    // Updates the account's form with the URL of `form`; its GUID stays.
    void UpdateForm(const TZarnFormMD& form, const QString& whoWrite);
    TZarnFormMD GetFormMD(qint32 formId);
    bool FormExists(const QString& accountId, qint32 typeId, const QDateTime& begin, const QDateTime& end);
    bool AccountYearExists(const QString& accountId, const QString& fiscalYear);
    int CountFormsInPeriod(const QString& accountId, qint32 typeId, const QDateTime& date, const QString& mode);
    QString GetFormFilePath(const QString& accountId, qint32 formId);
    QString GetTemplateURL(const QString& typeName);
    std::map<qint32, TZarnFormType> GetFormTypes(const QString& category, const QString& subCategory);
    TZarnFormType GetFormType(qint32 typeId);
    QString GetFormTypeDescription(qint32 typeId);
    QString GetFormTypeName(qint32 typeId);
    void SetModifiedDate(qint32 formId, const QDateTime& time);
    void SetFormSBBH(qint32 formId, const QString& sbbh);
    void AssignFormSBBH(qint32 formId, const QString& sbbh) { SetFormSBBH(formId, sbbh); }
    void SetFormMemo(qint32 formId, const QString& memo);
    TZarnFormIDs GetFormIDs(const QString& accountId);
    std::map<qint32, TZarnFormMD> GetFormsByCategory(const QString& accountId, const QString& category, int year,
                                                     const QString& subCategory);
    // The forms of the category, every year, as a list of them shows them
    // (with their type's name), by ascending ID.
    std::vector<TZarnFormListEntry> GetFormListByCategory(const QString& accountId, const QString& category,
                                                          const QString& subCategory);
    // True while an editor holds the form or its file (OpenFormRecord).
    bool IsFormOpen(qint32 formId);
    // Why the form may not be deleted now: an editor holds it
    // (OpenFormRecord::kDeleteRefusal), or the operator's right on it does
    // not let him change it; empty when it may.
    QString DeleteRefusal(qint32 formId);
    // Deletes the form: its file in its account's folder, when there is one,
    // then its row; every list showing it is told (OpenFormRecord). Refused
    // with TZarnException (the text of DeleteRefusal) while an editor holds
    // it or the operator may not change it; a file that cannot be removed
    // keeps the row and raises with the cause.
    void DeleteForm(qint32 formId);
    // Why the account's forms may not all be deleted with it: the first form
    // the operator may not change, named by its type and period; empty when
    // they may.
    QString AccountDeleteRefusal(const QString& accountId);
    // Deletes each form file of the account that exists, then its row.
    void DeleteAccountForms(const QString& accountId);
    // Deletes the account's form rows only and returns the paths of their
    // files that exist, for the caller to delete once its transaction committed.
    QStringList DeleteAccountFormRows(const QString& accountId);
    // Records a submission of the form through the data service; its ID.
    qint32 AddFormResponse(qint32 formId, qint32 state, const QDateTime& submitTime);
    // Records what became of a submission (a FormResponseState).
    void SetFormResponseState(qint32 responseId, qint32 state);
    // The form's latest submission whose outcome never came back; -1 when
    // there is none.
    qint32 GetUnansweredSubmission(qint32 formId);

    // The logged-in operator's right on the form (sheet index -1) or one of
    // its sheets for the current account and its taxpayer: 0 or less makes
    // the form read-only.
    int GetFormRight(qint32 typeId, int sheetIndex, const QDateTime& begin, const QDateTime& end);
    // The same for a saved form, in its own account and for that account's
    // taxpayer, whichever account is current.
    int GetFormRight(const TZarnFormMD& form, int sheetIndex);
    static const QString kDeleteReadOnlyRefusal;
    static const QString kDeleteHiddenRefusal;
    // Whether the current user may write the form's file `filePath` now:
    // no editor but `writer` (and the objects under it) holds the form or
    // the file (OpenFormRecord), the form's account is the user's own (an
    // account linked to no user is nobody's and may be taken), and the
    // user's right on the form lets him change it. A form not recorded yet
    // (ID 0) is judged by the right rows of its type, period and taxpayer.
    // Every road that writes a form file asks here first and writes nothing
    // when refused.
    FormWriteRefusal WriteRefusal(const TZarnFormMD& form, const QString& filePath, const QObject* writer);
    // The same, throwing TFormWriteRefused.
    void CheckWrite(const TZarnFormMD& form, const QString& filePath, const QObject* writer);
    // Whether the account belongs to other users than the logged-in one:
    // nothing may be written into it nor may it be linked to him.
    FormWriteRefusal AccountRefusal(const QString& accountId);
    static const QString kReadOnlyWriteRefusal;
    static const QString kNoRightWriteRefusal;
    static const QString kOtherUsersAccountRefusal;
    // The sheet indexes the operator may not see in a saved form, by the
    // rights of its own account and that account's taxpayer, whichever
    // account is current.
    QStringList GetHiddenSheets(const TZarnFormMD& form);

private:
    QString operatorName() const;
    // The taxpayer number the rights of the account's forms are read for.
    QString taxpayerOf(const QString& accountId);
    // The form's file as its row names it in its account's folder; empty for none.
    QString formFile(const TZarnFormMD& form);

    TFormDataDM& dm_;
    TDgZarnHelper& workingPapers_;
    const TZarnGlobals& globals_;
    const TZarnSytemConfig& config_;
};
