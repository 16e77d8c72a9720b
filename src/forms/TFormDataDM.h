#pragma once

#include "TCustomDM.h"
#include "TZarnFormMD.h"
#include "TZarnFormType.h"

#include <QDateTime>
#include <QList>
#include <QVariantMap>
#include <map>
#include <memory>
#include <utility>
#include <vector>

class TZarnGlobals;
class TZarnQueryModel;

// The statements over the form tables: Form, FormType, FormResponse and
// FormReference. Errors of the database pass to the caller.
class TFormDataDM : public TCustomDM {
public:
    TFormDataDM(tabledb::Database& database, const TZarnGlobals& globals);
    ~TFormDataDM() override;

    // TemplateURL of the first form type of that name; empty when none.
    QString GetTemplateURL(const QString& typeName);
    // A record of zeros and empty texts when the type does not exist.
    TZarnFormType GetFormType(qint32 typeId);
    // Every form type of the category (and sub-category when not blank), or
    // every form type for a blank category; ordered by ID.
    std::map<qint32, TZarnFormType> GetFormTypes(const QString& category, const QString& subCategory);
    QString GetFormTypeName(qint32 typeId);

    // Inserts the row (its GUID included) and returns the new row's ID.
    qint32 InsertForm(const TZarnFormMD& form, const QString& whoWrite);
    // Updates the row of the account with that URL; its GUID stays.
    void UpdateForm(const TZarnFormMD& form, const QString& whoWrite);
    TZarnFormMD GetFormMD(qint32 formId);
    void DeleteForm(qint32 formId);
    void UpdateFormModifiedDate(qint32 formId, const QDateTime& time);
    void UpdateFormSBBH(qint32 formId, const QString& sbbh);
    void UpdateFormMemo(qint32 formId, const QString& memo);
    TZarnFormIDs GetFormIDs(const QString& accountId);
    // The account's data folder and the row's file name (reduced to its base
    // name, so a row can only name a file inside that folder).
    QString GetFormFilePath(const QString& accountId, qint32 formId);
    bool FormExists(const QString& accountId, qint32 typeId, const QDateTime& begin, const QDateTime& end);
    bool AccountYearExists(const QString& accountId, const QString& fiscalYear);
    // The taxpayer number of the account; empty when there is no such account.
    QString GetAccountTaxpayerID(const QString& accountId);
    // The users the account is linked to (UserAccount), by ascending ID.
    QList<qint32> GetAccountUsers(const QString& accountId);
    // The account's forms of the type whose period holds `date` and whose
    // SBBH is `mode` (an empty mode also matches a form without one).
    int CountFormsInPeriod(const QString& accountId, qint32 typeId, const QDateTime& date, const QString& mode);

    // A new grid source of forms, empty until OpenFormsByCategory loads it.
    // Each list holds its own: a list that reloads never changes the rows
    // another list shows.
    std::unique_ptr<TZarnQueryModel> CreateFormList();
    // Loads `list` with the account's forms of the category (of every
    // sub-category when it is empty), newest first.
    void OpenFormsByCategory(TZarnQueryModel& list, const QString& accountId, const QString& category,
                             const QString& subCategory);
    // The forms of the category whose period begins in `year` (every year
    // for 0), by ID.
    std::map<qint32, TZarnFormMD> GetFormsByCategory(const QString& accountId, const QString& category, int year,
                                                     const QString& subCategory);
    // The same forms of every year as a list shows them, by ascending ID.
    std::vector<TZarnFormListEntry> GetFormListByCategory(const QString& accountId, const QString& category,
                                                          const QString& subCategory);

    // Records a submission; returns the new response's ID.
    qint32 InsertFormResponse(qint32 formId, qint32 state, const QDateTime& submitTime);
    // Records what became of a submission.
    void UpdateFormResponseState(qint32 responseId, qint32 state, const QDateTime& handleTime);
    // The ID and State of the form's latest response; ID -1 when it has none.
    std::pair<qint32, qint32> GetLatestFormResponse(qint32 formId);

    // The filling-guide rows of a form type name, every column.
    std::vector<QVariantMap> GetFormReferences(const QString& formName);

private:
    const TZarnGlobals& globals_;
};
