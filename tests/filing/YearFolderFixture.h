#pragma once

#include "ShellFixture.h"
#include "TZarnDM_Exp.h"
#include "TZarnYearFolder.h"

#include <array>
#include <memory>

namespace tabledb {
class Database;
}

// A seeded installation with the exchange data module and account kAccount
// current; year folders of that account are made on request.
class YearFolderFixture : public ShellFixture {
protected:
    static inline const QString kAccount = QStringLiteral("0123456789ABCDEF0123456789ABCDEF");
    static inline const QString kOtherAccount = QStringLiteral("FEDCBA9876543210FEDCBA9876543210");

    void SetUp() override;
    void TearDown() override;

    // A new year folder of `account` with its account set of `year` and the
    // given segment lengths.
    tabledb::Database& makeYearFolder(int year, std::array<int, 7> lengths = {4, 2, 2, 0, 0, 0, 0},
                                      const QString& account = kAccount);
    QString yearFolder(int year, const QString& account = kAccount) const;
    static void addBalance(tabledb::Database& folder, const QString& kmdm, int period, double debit, double credit,
                           double ytdDebit, double ytdCredit, double endBalance);
    static void addChartAccount(tabledb::Database& folder, const QString& kmdm, const QString& kmmc);
    // A row of the local chart of accounts of the current account.
    void addLocalAccount(const QString& kmdm, const QString& kmmc, const QString& bzkmdm, const QString& kjzddm);

    std::unique_ptr<TZarnDM_Exp> exp;
    std::vector<std::unique_ptr<TZarnYearFolder>> folders;
};
