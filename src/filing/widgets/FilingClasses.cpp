#include "FilingClasses.h"

#include "TDataServiceSubmission.h"
#include "TWizardNewForm.h"
#include "TexpDataFrame.h"
#include "ZarnClassRegistry.h"

void RegisterFilingClasses()
{
    ZarnClassRegistry::Instance().Register(QStringLiteral("TWizardNewForm"),
                                           [](QWidget* owner) { return new TWizardNewForm(owner); });
    RegisterDataServiceSubmission();
    RegisterExpDataFrame();
}
