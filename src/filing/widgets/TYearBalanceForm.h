#pragma once

#include <QDialog>

class QLabel;
class QTableWidget;
class TZarnDM_Exp;

// "企业台帐年度余额表": one account set's yearly balance list.
class TYearBalanceForm : public QDialog {
    Q_OBJECT
public:
    TYearBalanceForm(TZarnDM_Exp& exp, QWidget* parent = nullptr);

    // Set before the window is shown.
    QString AccountID;
    QString FiscalYear;

    // Fills the grid from the balance list (done when the window shows).
    void LoadBalances();
    // "明细账" of the focused row: the account's detail ledger over the
    // year folder's periods.
    void EXPropertiesButtonClick();

    QTableWidget* grid() const { return grid_; }
    QLabel* FocusPanel() const { return focusPanel_; }
    QLabel* CountPanel() const { return countPanel_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    TZarnDM_Exp& exp_;
    QTableWidget* grid_;
    QLabel* focusPanel_;
    QLabel* countPanel_;
};
