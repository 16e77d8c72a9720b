#pragma once

#include "DetailLedger.h"

#include <QDialog>
#include <vector>

class QLabel;
class QTableView;
class DetailLedgerModel;
class TBooksChanges;

namespace tabledb {
class Database;
}

// "明细账": the voucher lines of one account and its sub-accounts over a
// period range of the year folder the exchange database is open on, with a
// period and a year total after each month; "查看凭证" opens a line's voucher.
class TFormCwmxz : public QDialog {
    Q_OBJECT
public:
    enum Column { ColXH, ColAccPeriod, ColPZRQ, ColPZBH, ColDigest, ColJFFS, ColDFFS, ColYE, ColAct, ColumnCount };

    explicit TFormCwmxz(tabledb::Database& folder, QWidget* parent = nullptr);
    ~TFormCwmxz() override;

    // Fills the window; false when the range holds no voucher line. Throws
    // TZarnException for a period that is not a whole number.
    bool Fill(const QString& code, const QString& begin, const QString& end);

    // Shows the detail ledger modally, or "没有明细账记录" when there is no
    // line; true when it was shown. Errors are shown, never thrown. With
    // `books` the window and the vouchers it opens close when books change.
    static bool ShowDetailLedger(tabledb::Database& folder, const QString& code, const QString& begin,
                                 const QString& end, TBooksChanges* books = nullptr);

    // "查看凭证" of the focused line: opens its voucher when the line has a
    // number and a date.
    void ActPropertiesButtonClick();

    QLabel* Label1() const { return label1_; }
    QTableView* grid() const { return grid_; }
    const std::vector<DetailLedgerLine>& Lines() const;

private:
    tabledb::Database& folder_;
    TBooksChanges* books_ = nullptr;
    QLabel* label1_;
    QTableView* grid_;
    DetailLedgerModel* model_;
};
