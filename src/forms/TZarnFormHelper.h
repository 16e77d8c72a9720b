#pragma once

#include "TZarnFormMD.h"
#include "TZarnFormType.h"

#include <QDateTime>
#include <QStringList>
#include <map>

class TDgZarnHelper;
class TFormDataDM;
class TZarnGlobals;
class TZarnSytemConfig;

// What the windows ask of the form tables: listing, recording and deleting
// forms, naming their files and the current operator's rights on them.
class TZarnFormHelper {
public:
    TZarnFormHelper(TFormDataDM& dm, TDgZarnHelper& workingPapers, const TZarnGlobals& globals,
                    const TZarnSytemConfig& config);

    void OpenFormsByCategory(const QString& accountId, const QString& category, const QString& subCategory);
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
    // Deletes the row; the caller deletes the file.
    void DeleteForm(qint32 formId);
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
    // its sheets for the current account and taxpayer: 0 or less makes the
    // form read-only.
    int GetFormRight(qint32 typeId, int sheetIndex, const QDateTime& begin, const QDateTime& end);
    // The sheet indexes the operator may not see.
    QStringList GetHiddenSheets(qint32 typeId, const QDateTime& begin, const QDateTime& end);

private:
    QString operatorName() const;

    TFormDataDM& dm_;
    TDgZarnHelper& workingPapers_;
    const TZarnGlobals& globals_;
    const TZarnSytemConfig& config_;
};
