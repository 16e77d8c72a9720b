#pragma once

#include <QString>
#include <QStringList>
#include <optional>
#include <vector>

namespace tabledb {
class Database;
}

// What the general ledger and the statement export know of a year folder.
struct GeneralLedgerState {
    QString fiscalYear;     // empty when t_Account_ZT has no row
    QString companyName;
    int firstLevelLength = 4;
    QString firstPeriod;    // empty without balance rows
    QStringList periods;    // distinct periods, ascending
};

// One account of the general ledger; an amount not shown is empty.
struct GeneralLedgerLine {
    QString code;
    QString name;
    std::optional<double> openingDebit, openingCredit;  // QCJF, QCDF
    std::optional<double> ytdDebit, ytdCredit;          // LJJF, LJDF
    std::optional<double> closingDebit, closingCredit;  // QMJF, QMDF
};

GeneralLedgerState LoadGeneralLedgerState(tabledb::Database& folder);

// Every account with a balance row in period `end`, in code order, with its
// opening figures from period `begin`; no line when the end period has no
// rows. Sub-accounts are listed as they stand, not rolled up.
std::vector<GeneralLedgerLine> BuildGeneralLedger(tabledb::Database& folder, int begin, int end);

// The statement BuildGeneralLedger runs, for those who time it elsewhere.
QString GeneralLedgerStatement();
