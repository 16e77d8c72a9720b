/*
 * Prepares the databases that the year folder tests start from: two accounts in the main database,
 * and year folders created on request and kept open until the test ends. The add helpers insert
 * single rows with the values given and derive nothing, so a test has to keep its own figures
 * consistent.
 */
#include "YearFolderFixture.h"

#include "TableDatabase.h"
#include "TableQuery.h"
#include "ZarnSecrets.h"

void YearFolderFixture::SetUp()
{
    ShellFixture::SetUp();
    globals->CurrentAccountId = kAccount;
    // Needs the database and globals that the base SetUp creates, so it comes after that call.
    exp = std::make_unique<TZarnDM_Exp>(dm->Database(), *globals, ZarnSecrets::Current());
    for (const QString& id : {kAccount, kOtherAccount}) {
        // The parameter :id stands twice in the statement and is bound once, so the taxpayer
        // number equals the account ID.
        tabledb::Query q(dm->Database(), QStringLiteral("insert into Account(ID, FullName, TaxpayerID) values(:id, "
                                                        "'测试企业', :id)"));
        q.bind(QStringLiteral("id"), id).exec();
    }
}

void YearFolderFixture::TearDown()
{
    // Taken down in the reverse order of creation, so that nothing still refers to the base
    // fixture's database and globals when those go.
    folders.clear();
    exp.reset();
    ShellFixture::TearDown();
}

QString YearFolderFixture::yearFolder(int year, const QString& account) const
{
    return TZarnYearFolder::PathFor(*globals, account, QString::number(year));
}

tabledb::Database& YearFolderFixture::makeYearFolder(int year, std::array<int, 7> lengths, const QString& account)
{
    // The folder object is owned by the vector through a pointer, so creating more folders does
    // not move it and the returned database stays usable until TearDown.
    folders.push_back(std::make_unique<TZarnYearFolder>(yearFolder(year, account), ZarnSecrets::Current()));
    tabledb::Database& db = folders.back()->Create();
    tabledb::Query q(db, QStringLiteral("insert into t_Account_ZT(ZTID, ZTName, FiscalYear, KM1Length, KM2Length, "
                                        "KM3Length, KM4Length, KM5Length, KM6Length, KM7Length) values('1', '帐套', "
                                        ":y, :l1, :l2, :l3, :l4, :l5, :l6, :l7)"));
    q.bind(QStringLiteral("y"), year);
    // Array index 0 feeds :l1 and so on up to :l7. With the default lengths KM1Length is 4,
    // KM2Length and KM3Length are 2, and the rest are 0.
    for (int i = 0; i < 7; ++i)
        q.bind(QStringLiteral("l%1").arg(i + 1), lengths[size_t(i)]);
    q.exec();
    return db;
}

void YearFolderFixture::addBalance(tabledb::Database& folder, const QString& kmdm, int period, double debit,
                                   double credit, double ytdDebit, double ytdCredit, double endBalance)
{
    tabledb::Query q(folder, QStringLiteral("insert into t_YearBalance_Init(KMDM, FPeriod, FDebit, FCredit, FYtdDebit, "
                                            "FYtdCredit, FEndBal) values(:k, :p, :d, :c, :yd, :yc, :e)"));
    q.bind(QStringLiteral("k"), kmdm)
        .bind(QStringLiteral("p"), period)
        .bind(QStringLiteral("d"), debit)
        .bind(QStringLiteral("c"), credit)
        .bind(QStringLiteral("yd"), ytdDebit)
        .bind(QStringLiteral("yc"), ytdCredit)
        .bind(QStringLiteral("e"), endBalance)
        .exec();
}

void YearFolderFixture::addChartAccount(tabledb::Database& folder, const QString& kmdm, const QString& kmmc)
{
    tabledb::Query q(folder, QStringLiteral("insert into t_Account_KM(KMDM, KMMC) values(:k, :n)"));
    q.bind(QStringLiteral("k"), kmdm).bind(QStringLiteral("n"), kmmc).exec();
}

void YearFolderFixture::addLocalAccount(const QString& kmdm, const QString& kmmc, const QString& bzkmdm,
                                        const QString& kjzddm)
{
    // Goes into the main database under kAccount, unlike addChartAccount, which writes to the
    // table of the same name in a year folder.
    tabledb::Query q(dm->Database(), QStringLiteral("insert into t_Account_KM(AccountID, KMDM, KMMC, BZKMDM, KJZDDM) "
                                                    "values(:a, :k, :n, :b, :z)"));
    q.bind(QStringLiteral("a"), kAccount)
        .bind(QStringLiteral("k"), kmdm)
        .bind(QStringLiteral("n"), kmmc)
        .bind(QStringLiteral("b"), bzkmdm)
        .bind(QStringLiteral("z"), kjzddm)
        .exec();
}
