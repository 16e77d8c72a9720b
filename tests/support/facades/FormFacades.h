#pragma once

#include "TZarnEditFrameContext.h"

#include <QString>
#include <memory>

class TAccountDM;
class TDgZarnHelper;
class TFormDataDM;
class TZarnAccountHelper;
class TZarnDM;
class TZarnFormHelper;
class TZarnGlobals;
class TZarnLocalExpQueries;
class TZarnMiscHelper;
class TZarnSytemConfig;
class TZarnTemplateHelpers;
class TZarndgDM;

// The form, working-paper and account facades over an installation's open
// main database, and the editing frame's context made from them. They keep
// references to the database, globals and configuration, which outlive them.
struct FormFacades {
    FormFacades(TZarnDM& dm, TZarnGlobals& globals, TZarnSytemConfig& config);
    ~FormFacades();

    // A taxpayer account added and made the current one; its ID.
    QString AddCurrentAccount(const QString& company, const QString& taxpayerId, const QString& loginName,
                              const QString& password = QString());

    // With `codePicker` the frame's list cells get their code picker.
    TZarnEditFrameContext EditContext(bool codePicker = false) const;

    TZarnDM& dm;
    TZarnGlobals& globals;
    TZarnSytemConfig& config;
    std::unique_ptr<TFormDataDM> formsDM;
    std::unique_ptr<TZarndgDM> dgDM;
    std::unique_ptr<TDgZarnHelper> workingPapers;
    std::unique_ptr<TZarnFormHelper> forms;
    std::unique_ptr<TAccountDM> accountDM;
    std::unique_ptr<TZarnAccountHelper> accounts;
    std::unique_ptr<TZarnTemplateHelpers> sources;
    std::unique_ptr<TZarnLocalExpQueries> queries;
    std::unique_ptr<TZarnMiscHelper> misc;
};
