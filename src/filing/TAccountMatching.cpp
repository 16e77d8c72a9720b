/*
 * Links enterprise accounts to standard accounts (BZKMDM, with the system in KJZDDM), for the
 * whole chart at once or for one account with its sub-accounts. The chart queries take the current
 * account from the globals at the time of the call, so a change of account changes what the next
 * call sees. AutoMatch works out the matches in memory, writes them in one local transaction and
 * then has the year folders updated. ManualMatch updates the local table and then the year folders
 * directly; it checks nothing itself, so CheckManual has to come first.
 */
#include "TAccountMatching.h"

#include "TZarnDM_Exp.h"
#include "TZarnGlobals.h"
#include "TZarnYearFolder.h"
#include "TableDatabase.h"
#include "TableQuery.h"

namespace {

// Enterprise codes of 3 or 4 characters are first level, the same test that Accounts(true) makes
// in SQL; the two must stay in step.
bool isFirstLevel(const QString& code)
{
    return code.size() == 4 || code.size() == 3;
}

// A code of blanks alone counts as no match, so such an account can still be filled by a later
// rule.
bool unmatched(const TAccountMatching::Account& account)
{
    return account.bzkmdm.trimmed().isEmpty();
}

} // namespace

TAccountMatching::TAccountMatching(TZarnDM_Exp& exp, const TZarnGlobals& globals, const ZarnSecrets& secrets)
    : exp_(exp), globals_(globals), secrets_(secrets)
{
}

std::vector<std::pair<QString, QString>> TAccountMatching::AccountingSystems()
{
    std::vector<std::pair<QString, QString>> systems;
    tabledb::Query query(exp_.Local(), QStringLiteral("select KJZDDM, KJZD from t_KJZD order by KJZDDM"));
    while (query.next())
        systems.emplace_back(query.value(0).toString(), query.value(1).toString());
    return systems;
}

std::vector<TAccountMatching::StandardAccount> TAccountMatching::StandardAccounts(const QString& kjzddm,
                                                                                 bool firstLevelOnly)
{
    // Standard accounts are first level at 4 characters alone, while an enterprise chart may also
    // use 3.
    tabledb::Query query(exp_.Local(), firstLevelOnly
                                           ? QStringLiteral("select KMDM, KMMC from t_BZKM where KJZDDM = :KJZDDM "
                                                            "and length(KMDM) = 4 order by KMDM")
                                           : QStringLiteral("select KMDM, KMMC from t_BZKM where KJZDDM = :KJZDDM "
                                                            "order by KMDM"));
    query.bind(QStringLiteral("KJZDDM"), kjzddm);
    std::vector<StandardAccount> accounts;
    while (query.next())
        accounts.push_back({query.value(0).toString(), query.value(1).toString(), kjzddm});
    return accounts;
}

std::vector<TAccountMatching::Account> TAccountMatching::Accounts(bool firstLevelOnly)
{
    tabledb::Query query(exp_.Local(),
                         firstLevelOnly
                             ? QStringLiteral("select KMDM, KMMC, BZKMDM, KJZDDM from t_Account_KM where AccountID = "
                                              ":AccountID and (length(KMDM) = 4 or length(KMDM) = 3) order by KMDM")
                             : QStringLiteral("select KMDM, KMMC, BZKMDM, KJZDDM from t_Account_KM where AccountID = "
                                              ":AccountID order by KMDM"));
    query.bind(QStringLiteral("AccountID"), globals_.CurrentAccountId);
    std::vector<Account> accounts;
    while (query.next())
        accounts.push_back({query.value(0).toString(), query.value(1).toString(), query.value(2).toString(),
                            query.value(3).toString()});
    return accounts;
}

// A code unknown to the system gives an empty name, not an error.
QString TAccountMatching::StandardName(const QString& kmdm, const QString& kjzddm)
{
    tabledb::Query query(exp_.Local(), QStringLiteral("select KMMC from t_BZKM where KMDM = :KMDM and KJZDDM = "
                                                      ":KJZDDM"));
    query.bind(QStringLiteral("KMDM"), kmdm).bind(QStringLiteral("KJZDDM"), kjzddm);
    return query.next() ? query.value(0).toString() : QString();
}

// The years come in no particular order; callers just visit the folder of each one.
std::vector<QString> TAccountMatching::FiscalYears()
{
    tabledb::Query query(exp_.Local(), QStringLiteral("select distinct FiscalYear from t_Account_ZT where AccountID "
                                                      "= :AccountID"));
    query.bind(QStringLiteral("AccountID"), globals_.CurrentAccountId);
    std::vector<QString> years;
    while (query.next())
        years.push_back(query.value(0).toString().trimmed());
    return years;
}

void TAccountMatching::AutoMatch(const QString& kjzddm, const std::vector<StandardAccount>& standards)
{
    tabledb::Database& local = exp_.Local();
    const QString account = globals_.CurrentAccountId;
    // Stays 0 when the account has no account set, which switches the comparison by code off
    // below.
    int firstLength = 0;
    {
        tabledb::Query query(local, QStringLiteral("select KM1Length from t_Account_ZT where AccountID = :AccountID"));
        query.bind(QStringLiteral("AccountID"), account);
        if (query.next())
            firstLength = query.value(0).toInt();
    }
    // Earlier matches, manual ones included, are discarded.
    std::vector<Account> accounts = Accounts(false);
    for (Account& a : accounts)
        a.bzkmdm.clear();

    // Each rule only fills an empty match: an account takes the code of the
    // first standard account (in code order) a rule reaches it by.
    for (const StandardAccount& s : standards) {
        for (Account& a : accounts) {
            // Equal names, compared without trimming. The search ends at the first first-level
            // account of that name even when it is already matched, so a second account of the
            // same name is not reached by this rule.
            if (isFirstLevel(a.kmdm) && a.kmmc == s.kmmc) {
                if (unmatched(a))
                    a.bzkmdm = s.kmdm;
                break;
            }
        }
        // Codes are comparable only when the enterprise's first level is 4 characters long, like
        // the standard one; then 1001 matches 1001 whatever the names say.
        if (firstLength == 4) {
            for (Account& a : accounts) {
                if (a.kmdm.size() == 4 && a.kmdm == s.kmdm && unmatched(a))
                    a.bzkmdm = s.kmdm;
            }
        }
        // An empty name would be contained in every name: it matches nothing.
        const QString name = s.kmmc.trimmed();
        // Containment works in either direction and may fill several accounts. The order of the
        // standards decides: with 1001 现金 before 1012 其他现金, an account named 其他现金 takes 1001 here
        // unless its code already matched, and the equal name of 1012 comes too late to change it.
        for (Account& a : accounts) {
            if (!isFirstLevel(a.kmdm) || !unmatched(a) || a.kmmc.isEmpty() || name.isEmpty())
                continue;
            if (a.kmmc.contains(name) || s.kmmc.contains(a.kmmc))
                a.bzkmdm = s.kmdm;
        }
    }
    {
        // The alternative names run after all the standards, so they fill just what names and
        // codes left open, on accounts of any level.
        tabledb::Query query(local, QStringLiteral("select KMMC, BZKMDM from t_KMPPB where KJZDDM = :KJZDDM"));
        query.bind(QStringLiteral("KJZDDM"), kjzddm);
        while (query.next()) {
            const QString name = query.value(0).toString();
            for (Account& a : accounts) {
                if (unmatched(a) && a.kmmc == name)
                    a.bzkmdm = query.value(1).toString();
            }
        }
    }
    // Sub-accounts without a match of their own take their first-level
    // account's.
    for (const Account& parent : accounts) {
        // Inheritance goes by code prefix: with 1001 matched, an open 100101 takes the match of
        // 1001. The chart is in code order, so a 4-character account that inherits from a
        // 3-character one is filled before its own turn as parent.
        if (!isFirstLevel(parent.kmdm) || unmatched(parent))
            continue;
        for (Account& a : accounts) {
            if (unmatched(a) && a.kmdm != parent.kmdm && a.kmdm.startsWith(parent.kmdm))
                a.bzkmdm = parent.bzkmdm;
        }
    }

    // All accounts are written, the unmatched ones too: their empty code is what wipes the earlier
    // match from the table.
    local.startTransaction({QStringLiteral("t_Account_KM")});
    try {
        tabledb::Query update(local, QStringLiteral("update t_Account_KM set KJZDDM = :KJZDDM, BZKMDM = :BZKMDM "
                                                    "where AccountID = :AccountID and KMDM = :KMDM"));
        for (const Account& a : accounts) {
            update.reset();
            update.bind(QStringLiteral("KJZDDM"), kjzddm)
                .bind(QStringLiteral("BZKMDM"), a.bzkmdm)
                .bind(QStringLiteral("AccountID"), account)
                .bind(QStringLiteral("KMDM"), a.kmdm)
                .exec();
        }
        local.commit();
    } catch (...) {
        local.rollback();
        throw;
    }
    // Open year folders are closed before their data is rewritten. The copy follows the local
    // commit because the local chart is the source of the matches.
    exp_.CloseYearFolders();
    for (const QString& year : FiscalYears())
        exp_.CopyStandardCodesToYearFolder(TZarnYearFolder::PathFor(globals_, account, year));
}

// The tests run from missing choice to level to existing match, and the first that applies is the
// answer. Null or an empty code means nothing was chosen. A 4-character account with a 6-character
// standard code is DifferentLevel, as is a 6-character account with a 4-character one; 6 with 8
// passes.
TAccountMatching::ManualCheck TAccountMatching::CheckManual(const Account* enterprise,
                                                            const StandardAccount* standard)
{
    if (!enterprise || enterprise->kmdm.isEmpty())
        return ManualCheck::NoEnterprise;
    if (!standard || standard->kmdm.isEmpty())
        return ManualCheck::NoStandard;
    const qsizetype e = enterprise->kmdm.size();
    const qsizetype s = standard->kmdm.size();
    if (((e == 4 || e == 3) && s > 4) || (e > 4 && s == 4))
        return ManualCheck::DifferentLevel;
    if (enterprise->bzkmdm == standard->kmdm)
        return ManualCheck::AlreadyMatched;
    return ManualCheck::Ok;
}

// The prefix test covers the account itself and its sub-accounts: 1001 reaches 1001 and 100101. An
// empty enterprise code would be a prefix of every code and overwrite the whole chart, which is
// why CheckManual turns it down beforehand.
void TAccountMatching::ManualMatch(const Account& enterprise, const StandardAccount& standard)
{
    tabledb::Database& local = exp_.Local();
    // Codes compared by prefix with substr, so that no character of a code
    // acts as a pattern.
    tabledb::Query(local, QStringLiteral("update t_Account_KM set BZKMDM = :BZKMDM where AccountID = :AccountID and "
                                         "substr(KMDM, 1, length(:KMDM)) = :KMDM"))
        .bind(QStringLiteral("BZKMDM"), standard.kmdm)
        .bind(QStringLiteral("AccountID"), globals_.CurrentAccountId)
        .bind(QStringLiteral("KMDM"), enterprise.kmdm)
        .exec();
    exp_.CloseYearFolders();
    // The year folders get the accounting system along with the code, so that the code can be
    // looked up among the right standard accounts.
    for (const QString& year : FiscalYears()) {
        TZarnYearFolder folder(TZarnYearFolder::PathFor(globals_, globals_.CurrentAccountId, year),
                               secrets_);
        tabledb::Query(folder.Database(), QStringLiteral("update t_Account_KM set BZKMDM = :BZKMDM, KJZDDM = "
                                                         ":KJZDDM where substr(KMDM, 1, length(:KMDM)) = :KMDM"))
            .bind(QStringLiteral("BZKMDM"), standard.kmdm)
            .bind(QStringLiteral("KJZDDM"), standard.kjzddm)
            .bind(QStringLiteral("KMDM"), enterprise.kmdm)
            .exec();
    }
}
