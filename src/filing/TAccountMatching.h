#pragma once

#include "ZarnSecrets.h"

#include <QString>
#include <utility>
#include <vector>

class TZarnDM_Exp;
class TZarnGlobals;

// Matching the current account's chart of accounts to the standard accounts
// of an accounting system: automatically by names, codes and alternative
// names, or one pair at a time. Matches live in the local t_Account_KM and
// are copied into every year folder of the account.
class TAccountMatching {
public:
    struct Account {
        QString kmdm, kmmc, bzkmdm, kjzddm;
    };
    struct StandardAccount {
        QString kmdm, kmmc, kjzddm;
    };
    enum class ManualCheck { Ok, NoEnterprise, NoStandard, DifferentLevel, AlreadyMatched };

    TAccountMatching(TZarnDM_Exp& exp, const TZarnGlobals& globals, const ZarnSecrets& secrets);

    // (code, name) of every accounting system, by code.
    std::vector<std::pair<QString, QString>> AccountingSystems();
    // The system's standard accounts by code; first level only (4 characters)
    // or all.
    std::vector<StandardAccount> StandardAccounts(const QString& kjzddm, bool firstLevelOnly);
    // The current account's chart by code; first level only (3 or 4
    // characters) or all.
    std::vector<Account> Accounts(bool firstLevelOnly);
    QString StandardName(const QString& kmdm, const QString& kjzddm);

    // Replaces every match of the account with the automatic one against the
    // given standard accounts (as the window shows them), then the alternative
    // names of the system, then inheritance by the sub-accounts, and copies
    // the result into the year folders.
    void AutoMatch(const QString& kjzddm, const std::vector<StandardAccount>& standards);

    static ManualCheck CheckManual(const Account* enterprise, const StandardAccount* standard);
    // The enterprise account and all its sub-accounts take the standard code,
    // locally and in every year folder.
    void ManualMatch(const Account& enterprise, const StandardAccount& standard);

private:
    std::vector<QString> FiscalYears();

    TZarnDM_Exp& exp_;
    const TZarnGlobals& globals_;
    ZarnSecrets secrets_;
};
