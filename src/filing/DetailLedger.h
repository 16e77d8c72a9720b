#pragma once

#include <QString>
#include <vector>

namespace tabledb {
class Database;
}

// One line of the detail ledger; amounts are "0.00" texts, empty where the
// line shows none.
struct DetailLedgerLine {
    enum class Kind { Voucher, PeriodTotal, YearTotal };
    Kind kind = Kind::Voucher;
    QString period;   // AccPeriod
    QString date;     // yyyy-MM-dd
    QString number;   // voucher type "-" voucher number
    QString digest;   // "本期合计" / "本年合计" on total lines
    QString debit;    // JFFS
    QString credit;   // DFFS
    QString balance;  // YE
};

// The voucher lines of account `code` and its sub-accounts (every code that
// begins with it, "%" and "_" taken as they are) between the two periods,
// each month group followed by its period total and the running year total.
// Empty when there is no line.
std::vector<DetailLedgerLine> QueryDetailLedger(tabledb::Database& folder, const QString& code, int begin,
                                                int end);

// The statement QueryDetailLedger runs, for those who time it elsewhere.
QString DetailLedgerStatement();
// The upper bound of the codes that begin with `code` (binary order).
QString CodePrefixEnd(const QString& code);
