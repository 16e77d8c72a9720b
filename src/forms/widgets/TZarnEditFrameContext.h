#pragma once

#include <functional>
#include <memory>

class TBalanceRuleStore;
class TFormDataDM;
class TZarnUserHelper;
class TZarnAccountHelper;
class TZarnExpQueries;
class TZarnFormHelper;
class TZarnMiscHelper;
class TZarnGlobals;
class TZarnSytemConfig;
class TZarnTemplateSources;
namespace tabledb {
class Database;
}

// The facades an editing frame works with, handed to it when it is made.
// They outlive the frame. The optional ones may stay null: without a balance
// rule store nothing is stored on save.
//
// Balance rules are collected per open form until it is saved, so a program
// with several editors gives each frame a store of its own through
// `MakeBalanceRules`; a given `BalanceRules` store is used as it is.
struct TZarnEditFrameContext {
    TZarnGlobals* Globals = nullptr;
    TZarnSytemConfig* Config = nullptr;
    tabledb::Database* Database = nullptr;  // ZarnDB
    TZarnFormHelper* Forms = nullptr;
    TZarnAccountHelper* Accounts = nullptr;
    TZarnTemplateSources* Sources = nullptr;
    TZarnExpQueries* Queries = nullptr;
    TBalanceRuleStore* BalanceRules = nullptr;
    std::function<std::unique_ptr<TBalanceRuleStore>()> MakeBalanceRules;
    TZarnMiscHelper* Misc = nullptr;  // code tables of list cells; none: no code picker
    TFormDataDM* FormData = nullptr;     // the filling guide's notes; none: an empty guide
    TZarnUserHelper* Users = nullptr;    // user names in the form information; none: user numbers

    bool IsComplete() const
    {
        return Globals && Config && Database && Forms && Accounts && Sources && Queries;
    }
};
