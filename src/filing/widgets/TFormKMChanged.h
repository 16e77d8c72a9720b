#pragma once

#include "TAccountMatching.h"

#include <QDialog>
#include <functional>
#include <vector>

class QComboBox;
class QRadioButton;
class QTableWidget;

// "科目配对": matches the current account's chart of accounts to the
// standard accounts of an accounting system, automatically or by hand.
class TFormKMChanged : public QDialog {
    Q_OBJECT
public:
    TFormKMChanged(TAccountMatching& matching, QWidget* parent = nullptr);

    void CBKJZDChange();
    void RadioButton1Click();
    void RadioButton2Click();
    void btnAutoClick();
    void btnHandleClick();

    QComboBox* CBKJZD() const { return cbKJZD_; }
    QRadioButton* RadioButton1() const { return radioFirst_; }
    QRadioButton* RadioButton2() const { return radioAll_; }
    QTableWidget* AccountGrid() const { return gridAccounts_; }
    QTableWidget* StandardGrid() const { return gridStandards_; }
    // The system chosen in the combo box: its text before the first "-".
    QString CurrentSystem() const;

private:
    void LoadAccounts();
    void LoadStandards();
    void Focus(const QString& kmdm);
    // Runs matching work under the wait window and reloads the accounts;
    // false when it failed (the user has seen why).
    bool RunMatching(const std::function<void()>& work);

    TAccountMatching& matching_;
    QComboBox* cbKJZD_;
    QRadioButton* radioFirst_;
    QRadioButton* radioAll_;
    QTableWidget* gridAccounts_;
    QTableWidget* gridStandards_;
    std::vector<TAccountMatching::Account> accounts_;
    std::vector<TAccountMatching::StandardAccount> standards_;
};
