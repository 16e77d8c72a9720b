/*
 * Sets up a temporary installation and fills it with known rows and files for the working-paper
 * package tests. The constructor builds the services from the folders upwards, clears the seeded
 * demo data and hands the result to the package. The Add methods then write through the same
 * facades the package was given, so what they store is what it sees. Rows go to the one shared
 * database, while form files and year tables go to a folder per account below the data folder. An
 * account must be added first, since the ID it returns keys the other rows and names that folder.
 */
#include "PackageInstallation.h"

#include "SystemConfigKey.h"
#include "TAccountDM.h"
#include "TDgZarnHelper.h"
#include "TZarnAccountHelper.h"
#include "TZarnFormHelper.h"
#include "TableDatabase.h"
#include "TableQuery.h"
#include "TableValues.h"
#include "ZarnSecrets.h"

#include <QDir>
#include <QFile>

// Each object is made from those before it: the folders give the registry, the registry gives the
// secrets for the database, and the facades need all of these. The header declares the members in
// the same order, so they are destroyed in reverse, and the package goes before its work folder
// and the installation's root folder goes after the database. Keep the two orders in step.
PackageInstallation::PackageInstallation(const QString& login, const QString& user)
    : loginName(login), userName(user)
{
    globals = std::make_unique<TZarnGlobals>(root.path());
    registry = std::make_unique<registry::Registry>(globals->EtcFolder());
    dm = std::make_unique<TZarnDM>(globals->DataFolder(), ZarnSecrets::Load(*registry));
    systemDM = std::make_unique<TSystemDM>(dm->Database());
    config = std::make_unique<TZarnSytemConfig>(*systemDM, *globals, *registry);
    facades = std::make_unique<FormFacades>(*dm, *globals, *config);
    config->Set(ConfigKey::LoginName, loginName);
    // The same user ID that AddAccount links accounts to and AddForm records as the creator.
    globals->CurrentUserId = 1;
    // The seeded demo account would show in every tree.
    dm->Database().executeScript(QStringLiteral("delete from UserAccount; delete from Account; delete from AccountProp; "
                                                "delete from Form; delete from t_KMBalanceList_Rule_BZ"));
    package = std::make_unique<TWorkingPaperPackage>(Services(), work.filePath(QStringLiteral("ZarnTmp1")));
}

PackageInstallation::~PackageInstallation() = default;

// Can be called only once the facades and the config exist, which is why the constructor makes the
// package last. The Config pointer is borrowed from this object and must not be used after it is
// gone.
TPackageServices PackageInstallation::Services()
{
    TPackageServices services{dm->Database(),      *globals,        *facades->accounts,
                              *facades->accountDM, *facades->forms, *facades->workingPapers,
                              loginName};
    services.Config = config.get();
    services.UserName = userName;
    return services;
}

tabledb::Database& PackageInstallation::Database()
{
    return dm->Database();
}

// Gives the first column of the first row. A query without rows gives -1, which keeps "no row"
// apart from a count of 0.
int PackageInstallation::Count(const QString& sql, const QVariantMap& values)
{
    tabledb::Query q(Database(), sql);
    BindValues(q, values);
    return q.next() ? q.value(0).toInt() : -1;
}

// No separator is put after the data folder, so this relies on DataFolder() ending in one. AddForm
// writes its file to this same path.
QString PackageInstallation::FormFile(const QString& accountId, const QString& name) const
{
    return globals->DataFolder() + accountId + QLatin1Char('/') + name;
}

// Returns the new row's ID, which AddForm and AddFormRecords take as their type.
qint32 PackageInstallation::AddFormType()
{
    tabledb::Query q(Database(), QStringLiteral("insert into FormType(Category, SubCategory, Name, Description, "
                                                "TemplateURL, Version, Build, BizDateType) values('TAX', '', "
                                                "'T1', '企业所得税底稿', 'T1.xlsx', '1.0', '1', 'Y')"));
    q.exec();
    return qint32(q.lastInsertId());
}

// The login name is derived from the taxpayer ID, so "123" is stored as "login-123" and accounts
// with different taxpayer IDs get different logins.
QString PackageInstallation::AddAccount(const QString& name, const QString& taxpayerId)
{
    const QString id =
        facades->accounts->InsertAccount(name, taxpayerId, QStringLiteral("0"), QStringLiteral("login-") + taxpayerId,
                                         QStringLiteral("stored"));
    facades->accounts->LinkUserAccount(1, id);
    facades->accounts->SetAccountProp(id, QStringLiteral("TAX"), QStringLiteral("INFO"), QStringLiteral("Phone"),
                                      QStringLiteral("010-1234"));
    return id;
}

qint32 PackageInstallation::AddForm(const QString& accountId, qint32 type, const QString& url, int year,
                                    const QByteArray& content)
{
    TZarnFormMD form;
    form.AccountID = accountId;
    form.FormType = type;
    form.Version = QStringLiteral("1.0");
    form.Build = QStringLiteral("1");
    form.CreateUser = 1;
    // A form is dated in the spring after its business year: for 2009 it covers 1 January to 31
    // December 2009 and is created on 1 March 2010 at 9:00.
    form.CreateDate = QDateTime(QDate(year + 1, 3, 1), QTime(9, 0));
    form.ModifiedDate = form.CreateDate;
    form.URL = url;
    form.BizDateBegin = QDateTime(QDate(year, 1, 1), QTime(0, 0));
    form.BizDateEnd = QDateTime(QDate(year, 12, 31), QTime(0, 0));
    form.BizDateType = QStringLiteral("Y");
    const qint32 id = facades->forms->InsertForm(form, QStringLiteral("op1"));
    // QFile does not create folders, so the account's folder has to exist before the file is
    // opened.
    QDir().mkpath(globals->DataFolder() + accountId);
    QFile file(FormFile(accountId, url));
    file.open(QIODevice::WriteOnly);
    file.write(content);
    return id;
}

// Writes one rule, one row in each of its two histories and one cell edit. The histories hang on
// the rule by RuleID, whereas the edit log is tied to the form by URL and account.
void PackageInstallation::AddFormRecords(const QString& accountId, qint32 type, int year, const QString& url,
                                         const QString& tag)
{
    TBalanceRuleRow rule;
    // Only the first four characters of the account ID go in: "abcd1234" with tag "x" gives
    // "R-abcdx". Accounts that share those four need different tags to get different rule IDs.
    rule.RuleID = QStringLiteral("R-") + accountId.left(4) + tag;
    rule.FormType = type;
    rule.FiscalYear = year;
    rule.SheetIndex = 0;
    rule.CellXY = QStringLiteral("B2");
    rule.KeyWords = QStringLiteral("关键字") + tag;
    rule.RuleSets = QStringLiteral("1001|期末");
    rule.EditDatetime = QDateTime(QDate(year, 12, 31), QTime(10, 30, 15));
    rule.AccountID = accountId;
    facades->workingPapers->SaveBalanceRule(rule);
    TBalanceRuleHistoryRow history;
    history.RuleID = rule.RuleID;
    history.XH = 1;
    history.TotalValue = 1234.5;
    history.Remark = tag;
    history.EditDatetime = rule.EditDatetime;
    facades->workingPapers->AddBalanceRuleHistory(history);
    TBalanceListHistoryRow balance;
    balance.RuleID = rule.RuleID;
    balance.XH = 1;
    balance.KMDM = QStringLiteral("1001");
    balance.Amounts.QMJF = 99.25;
    balance.EditDateTime = rule.EditDatetime;
    facades->workingPapers->AddBalanceListHistory(balance);
    TCellEditLog log;
    log.FormUrl = url;
    log.AccountID = accountId;
    log.SheetName = QStringLiteral("主表");
    log.CellXY = QStringLiteral("C3");
    log.OldValue = QStringLiteral("1");
    // Ampersand, angle brackets, quotes and Chinese text together, so that a value which needs
    // escaping in XML is among the seeded rows.
    log.NewValue = QStringLiteral("2 & <3> \"引号\"");
    log.EditOr = QStringLiteral("op1");
    log.EditSM = tag;
    log.EditDateTime = rule.EditDatetime;
    facades->workingPapers->AddCellEditLog(log);
}

void PackageInstallation::AddAccountSet(const QString& accountId, int year, const QByteArray& tableFile)
{
    TAccountSetRow set;
    set.AccountID = accountId;
    set.FiscalYear = QString::number(year);
    set.ZTName = QStringLiteral("帐套%1").arg(year);
    set.CompanyName = QStringLiteral("公司");
    // The first length, 4, fits the four digits of the code 1001 used for the rows below.
    set.KMLength = {4, 2, 2, 0, 0, 0, 0};
    facades->workingPapers->SaveAccountSet(set);
    TAccountCodeRow code;
    code.AccountID = accountId;
    code.KMDM = QStringLiteral("1001");
    code.KMMC = QStringLiteral("现金");
    code.JDFX = 1;
    code.Custom = true;
    facades->workingPapers->SaveAccountCode(code);
    TBalanceListRow line;
    line.ACCOUNTID = accountId;
    line.FiscalYear = year;
    line.KMDM = QStringLiteral("1001");
    line.Amounts.QCJF = 10;
    line.Amounts.QMJF = 20.5;
    facades->workingPapers->SaveBalanceListRow(line);
    // Only a null array skips the file; an empty one that is not null still creates an empty
    // tables.db. For 2009 the path is the account's folder, then 2009/tables.db.
    if (!tableFile.isNull()) {
        const QString folder = globals->DataFolder() + accountId + QLatin1Char('/') + QString::number(year);
        QDir().mkpath(folder);
        QFile file(folder + QStringLiteral("/tables.db"));
        file.open(QIODevice::WriteOnly);
        file.write(tableFile);
    }
}

// The rule ID comes from the cell, "B2" giving "BZ-B2", so use a different cell for each rule.
// Account and year keep their defaults, and the form type is fixed at 1 whatever AddFormType
// returned.
void PackageInstallation::AddStandardRule(const QString& cell)
{
    TBalanceRuleRow rule;
    rule.RuleID = QStringLiteral("BZ-") + cell;
    rule.FormType = 1;
    rule.CellXY = cell;
    rule.KeyWords = QStringLiteral("标准");
    facades->workingPapers->SaveStandardBalanceRule(rule);
}
