#include "TZarnFormHelper.h"

#include "DataConversions.h"
#include "TDgZarnHelper.h"
#include "TFormDataDM.h"
#include "TZarnFormResponseHelper.h"
#include "TZarnGlobals.h"
#include "TZarnSytemConfig.h"

#include <QFile>
#include <QFileInfo>

TZarnFormHelper::TZarnFormHelper(TFormDataDM& dm, TDgZarnHelper& workingPapers, const TZarnGlobals& globals,
                                 const TZarnSytemConfig& config)
    : dm_(dm), workingPapers_(workingPapers), globals_(globals), config_(config)
{
}

QString TZarnFormHelper::operatorName() const
{
    return config_.Text(ConfigKey::LoginName);
}

void TZarnFormHelper::OpenFormsByCategory(const QString& accountId, const QString& category,
                                          const QString& subCategory)
{
    dm_.OpenFormsByCategory(accountId, category, subCategory);
}

qint32 TZarnFormHelper::InsertForm(const TZarnFormMD& form, const QString& whoWrite)
{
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

void TZarnFormHelper::DeleteForm(qint32 formId)
{
    dm_.DeleteForm(formId);
}

void TZarnFormHelper::DeleteAccountForms(const QString& accountId)
{
    for (const QString& path : DeleteAccountFormRows(accountId))
        QFile::remove(path);
}

qint32 TZarnFormHelper::AddFormResponse(qint32 formId, qint32 state, const QDateTime& submitTime)
{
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
        const QString path = dm_.GetFormFilePath(accountId, id);
        if (QFileInfo(path).isFile())
            files.append(path);
        dm_.DeleteForm(id);
    }
    return files;
}

int TZarnFormHelper::GetFormRight(qint32 typeId, int sheetIndex, const QDateTime& begin, const QDateTime& end)
{
    return workingPapers_.GetFormRight(operatorName(), globals_.CurrentAccountId, sheetIndex, begin, end,
                                       dm_.GetFormTypeName(typeId), globals_.CurrentTaxpayerId);
}

QStringList TZarnFormHelper::GetHiddenSheets(qint32 typeId, const QDateTime& begin, const QDateTime& end)
{
    return workingPapers_.GetDeniedSheets(operatorName(), begin, end, dm_.GetFormTypeName(typeId),
                                          globals_.CurrentTaxpayerId);
}
