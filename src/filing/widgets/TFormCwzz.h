#pragma once

#include "GeneralLedger.h"

#include <QDialog>

class QComboBox;
class QLabel;
class QPushButton;
class QTableWidget;
class TBooksChanges;
class TZarnGlobals;

namespace tabledb {
class Database;
}

// "财务总账": the general ledger of the account set whose year folder the
// exchange database is open on: each account of the end period with its
// opening, cumulative and closing figures. A double click opens the account's
// detail ledger; "导出财务报表" writes the balance sheet and income statement
// into a copy of the statement template. The window never changes the folder.
class TFormCwzz : public QDialog {
    Q_OBJECT
public:
    enum Column { ColXH, ColKMDM, ColKMMC, ColQCJF, ColQCDF, ColLJJF, ColLJDF, ColQMJF, ColQMDF, ColumnCount };

    // Without an open folder the window stays empty.
    TFormCwzz(tabledb::Database* folder, const TZarnGlobals& globals, QWidget* parent = nullptr);

    // The window and the ledgers it opens close when books change.
    void FollowBooks(TBooksChanges* books);

    // Fills the grid for a period range; false, with the grid unchanged, when
    // the end period has no balance row.
    bool BuildLedger(const QString& begin, const QString& end);
    // "汇总".
    void btnSelectClick();
    // Drill-down of a grid row to its detail ledger, for the lists' range.
    void cxGridBandedTableView1DblClick(int row);
    // "导出财务报表".
    void btnExcelClick();

    // True when another program holds the file open: a LibreOffice lock
    // file beside it, or a lock held on the file itself.
    static bool CheckFileNotInUse(const QString& fileName);
    // What the window and its export say of an account set without balances.
    static QString NoBalancesText();
    // The statement template in the program's folder.
    QString TemplatePath() const;

    const GeneralLedgerState& State() const { return state_; }
    QLabel* Label1() const { return label1_; }
    QComboBox* cbbBgnFPeriod() const { return bgn_; }
    QComboBox* cbbEndFPeriod() const { return end_; }
    QTableWidget* grid() const { return grid_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void ExportStatements(const QString& fileName);

    tabledb::Database* folder_;
    const TZarnGlobals& globals_;
    TBooksChanges* books_ = nullptr;
    GeneralLedgerState state_;
    bool built_ = false;
    QLabel* label1_;
    QComboBox* bgn_;
    QComboBox* end_;
    QTableWidget* grid_;
};
