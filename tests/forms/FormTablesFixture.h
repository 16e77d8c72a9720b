#pragma once

#include "FormFacades.h"
#include "ShellFixture.h"
#include "TAccountDM.h"
#include "TDgZarnHelper.h"
#include "TFormDataDM.h"
#include "TZarnAccountHelper.h"
#include "TZarnFormHelper.h"
#include "TZarnFormResponseHelper.h"
#include "TZarnLocalExpQueries.h"
#include "TZarnMiscHelper.h"
#include "TZarnTemplateHelpers.h"
#include "TZarndgDM.h"

#include <memory>

// A seeded installation with the form, working-paper and account data
// modules and their facades, the operator "op1" logged in on account kAccount.
class FormTablesFixture : public ShellFixture {
protected:
    static inline const QString kAccount = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");

    void SetUp() override;

    static QDateTime date(int year, int month, int day) { return QDateTime(QDate(year, month, day), QTime(0, 0)); }
    qint32 addFormType(const QString& category, const QString& subCategory, const QString& name);
    // A form of the period; its URL is "f<n>.zfd" for the n-th form added.
    qint32 addForm(const QString& accountId, qint32 type, const QDateTime& begin, const QDateTime& end,
                   const QString& whoWrite);

    std::unique_ptr<FormFacades> facades;
    // The facades' parts under their short names.
    TFormDataDM* formsDM = nullptr;
    TZarndgDM* dgDM = nullptr;
    TDgZarnHelper* workingPapers = nullptr;
    TZarnFormHelper* formHelper = nullptr;
    TAccountDM* accountDM = nullptr;
    TZarnAccountHelper* accounts = nullptr;
    TZarnTemplateHelpers* sources = nullptr;
    TZarnLocalExpQueries* queries = nullptr;
    TZarnMiscHelper* misc = nullptr;
    std::unique_ptr<TZarnFormResponseHelper> responses;
    TFormDataDM* forms = nullptr;
    int formsAdded = 0;
};
