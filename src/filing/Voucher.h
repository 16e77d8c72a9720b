#pragma once

#include <QDate>
#include <QString>
#include <vector>

namespace tabledb {
class Database;
}

// One voucher of a year folder: its header fields from its first line, its
// lines with the full account names and its totals in cents.
struct Voucher {
    struct Line {
        QString digest;
        QString account;  // GetAccountFullName
        QString debit;    // "0.00" text, empty for 0
        QString credit;
    };
    bool found = false;
    QString accessory, type, period, preparer;
    std::vector<Line> lines;
    qint64 debitTotal = 0;
    qint64 creditTotal = 0;
};

// The lines of voucher `number` dated `date`, in the order the table holds
// them.
Voucher QueryVoucher(tabledb::Database& folder, const QString& number, const QDate& date);
