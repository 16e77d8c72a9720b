#include "FilingClasses.h"

#include "TDataServiceSubmission.h"
#include "TFormCwmxz.h"
#include "TValueForSelForm.h"
#include "TWizardNewForm.h"
#include "TZarnDM_Exp.h"
#include "TexpDataFrame.h"
#include "ZarnClassRegistry.h"

void RegisterFilingClasses()
{
    ZarnClassRegistry::Instance().Register(QStringLiteral("TWizardNewForm"),
                                           [](QWidget* owner) { return new TWizardNewForm(owner); });
    RegisterDataServiceSubmission();
    RegisterExpDataFrame();
    // The form editor's fill windows open the detail ledger of this
    // subsystem; their exchange data has the year folder open by then.
    TValueForSelForm::SetDefaultDetailLedger([](TZarnExpData& exp, const QString& code, int first, int last) {
        auto* module = dynamic_cast<TZarnDM_Exp*>(&exp);
        if (tabledb::Database* folder = module ? module->ExchangeDatabase() : nullptr)
            TFormCwmxz::ShowDetailLedger(*folder, code, QString::number(first), QString::number(last), &exp.Books());
    });
}
