#pragma once

#include <QString>
#include <functional>

class TZarnExpQueries;

namespace workbook {
class Workbook;
}

// The balance sheet of working-paper forms: the sheet "科目余额表" that takes
// the account's whole yearly balance table, and the mapping list in its
// column K that turns balance cells into formulas of the form's cells.
class TZarnBalanceSheet {
public:
    static inline const QString kSheetCaption = QStringLiteral("科目余额表");

    enum class Outcome {
        Done,
        Unmatched,  // first-level accounts not matched to standard accounts
        NoSheet,    // the form has no balance sheet (nothing is said)
        Declined,   // the user kept the sheet's data
        NoData,     // no balances for the account and year
        Failed,
    };
    struct Result {
        Outcome outcome = Outcome::Done;
        // What to tell the user (caption "提示", information icon); empty
        // when nothing is to be said.
        QString message;
    };

    TZarnBalanceSheet(workbook::Workbook& book, TZarnExpQueries& queries) : book_(book), queries_(queries) {}

    // Copies the balance table into the balance sheet and applies the
    // mappings. With messages, `confirmOverwrite` is asked before a sheet
    // holding data is overwritten and success is reported; without, neither.
    Result Read(const QString& accountId, int fiscalYear, bool withMessages,
                const std::function<bool(const QString& question)>& confirmOverwrite);
    void ApplyBalanceMappings(int balanceSheet, int firstLevelLength);
    // The 0-based row of the account in column A of the balance sheet, from
    // the second row down to the first blank; -1 when absent.
    int FindAccountRow(int balanceSheet, const QString& code) const;

    static inline const QString kOverwriteQuestion =
        QStringLiteral("报表余额表已经存在数据, 重新读取时将表单当前现存余额数据将被删除, 是否继续？");

private:
    void Fill(int sheet, const QString& accountId, int fiscalYear, int firstLevelLength);
    QString Reference(int sheet, const QString& columns, int row) const;

    workbook::Workbook& book_;
    TZarnExpQueries& queries_;
};
