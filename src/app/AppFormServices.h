#pragma once

#include "TZarnEditFrameContext.h"
#include "TWebFilingHost.h"
#include "TZarnListFrame.h"

#include <memory>

class TAccountDM;
class TCustomMainDM;
class TDgZarnHelper;
class TFormDataDM;
class TZarnDM;
class TZarnExpData;
class TZarnLocalExpQueries;
class TZarnMiscHelper;
class TZarnUserHelper;
class TZarnTemplateHelpers;
class TZarndgDM;

// The form and account facades of the running program, for the forms list
// and the editing frames it opens. Made with the other services once the
// database is open; released before it closes.
class AppFormServices {
public:
    // With the exchange data module the editing frames offer the balance
    // rules of their cells; without it those menu entries stay off.
    AppFormServices(TCustomMainDM& mainDM, TZarnGlobals& globals, TZarnSytemConfig& config,
                    TZarnExpData* exchange = nullptr);
    ~AppFormServices();

    TZarnListFrameContext ListContext();
    TZarnEditFrameContext EditContext();
    // The web filing window's token sources; no certificate search yet.
    TWebFilingSources WebFilingSources();
    TZarnAccountHelper& Accounts() { return *accounts_; }
    // The local users whose names the editor's form information shows.
    void SetUsers(TZarnUserHelper* users) { users_ = users; }
    TZarnFormHelper& Forms() { return *forms_; }
    TZarnMiscHelper& Misc() { return *misc_; }
    TDgZarnHelper& WorkingPapers() { return *workingPapers_; }
    TAccountDM& AccountDM() { return *accountDM_; }
    TZarnGlobals& Globals() { return globals_; }
    TZarnSytemConfig& Config() { return config_; }
    tabledb::Database& Database() { return database_; }

private:
    TZarnGlobals& globals_;
    TZarnSytemConfig& config_;
    TZarnExpData* exchange_;
    tabledb::Database& database_;
    std::unique_ptr<TFormDataDM> formData_;
    std::unique_ptr<TZarndgDM> workingPaperDM_;
    std::unique_ptr<TDgZarnHelper> workingPapers_;
    std::unique_ptr<TZarnFormHelper> forms_;
    std::unique_ptr<TAccountDM> accountDM_;
    std::unique_ptr<TZarnAccountHelper> accounts_;
    std::unique_ptr<TZarnTemplateHelpers> sources_;
    std::unique_ptr<TZarnLocalExpQueries> queries_;
    std::unique_ptr<TZarnMiscHelper> misc_;
    TZarnUserHelper* users_ = nullptr;
};
