#pragma once

#include "TListRule.h"
#include "TZarnCustomForm.h"

#include <QStringList>
#include <functional>
#include <map>

class QButtonGroup;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QStandardItem;
class QStandardItemModel;
class QTableView;
class QWidget;
class TBandedHeaderView;
class TZarnExpData;

namespace workbook {
class Workbook;
}

// "企业财务数据": fills one form cell, or a block of cells, from the yearly
// balance table of the rule's account and year. The rule belongs to the
// caller; the window writes the user's choices back into it. A batch rule is
// written into the workbook's active sheet by the window itself.
class TValueForSelForm : public TZarnCustomForm {
    Q_OBJECT
public:
    enum Column {
        ColXZ,
        ColXH,
        ColKMDM,
        ColKMMC,
        ColQCJF,
        ColQCDF,
        ColLJJF,
        ColLJDF,
        ColQMJF,
        ColQMDF,
        ColXTJE,
        ColSJJE,
        ColEX,
        ColPKMDM,
        ColumnCount
    };

    explicit TValueForSelForm(TZarnExpData& exp, QWidget* parent = nullptr);
    ~TValueForSelForm() override;

    void SetRule(TListRule* rule);
    void SetWorkbook(workbook::Workbook* book);
    void SetSheetCaption(const QString& caption);
    // The editor's form changed under the window: an open window is
    // cancelled, and the rule, workbook and balances it had are dropped.
    void HeldFormChanged();
    // The cells a batch fill wrote: "cell,old text,new text" each.
    const QStringList& WrittenCells() const { return writtenCells_; }
    // Opens the detail ledger of an account over a period range; the
    // exchange database is open on the year folder when it is called.
    std::function<void(const QString& code, int firstPeriod, int lastPeriod)> OnDetailLedger;
    // The hook every fill window made afterwards starts with, given its
    // exchange data; the filing subsystem sets it when it registers.
    using DetailLedgerHook =
        std::function<void(TZarnExpData& exp, const QString& code, int firstPeriod, int lastPeriod)>;
    static void SetDefaultDetailLedger(DetailLedgerHook hook);

    QStandardItemModel* Model() const { return model_; }

protected:
    void showEvent(QShowEvent* event) override;

private:
    void BuildLayout();
    // Shows the rule's balances with the rule's choices, reading the
    // balances when they are not loaded.
    void ShowBalances();
    void LoadBalances();
    void dropBalances();
    void FillGrid();
    void TakeRule();
    void Preselect();
    void ItemChanged(QStandardItem* item);
    void Ticked(int row);
    void UntickRelatives(int row);
    void Sum();
    void ShowTickedOnly();
    void ClearFilter();
    void UpdateCount();
    void FieldChosen();
    void FillTypeChosen();
    void FieldBoxToggled(int index);
    void Search();
    void TickAll(bool on);
    void DetailLedger(int row);
    void Confirm();
    bool BuildBatchRuleSets(QString& ruleSets, int& startRow);
    void WriteBlock(int startRow);
    void CollectLines();
    void ShowHistory();

    bool IsTicked(int row) const;
    void SetTicked(int row, bool on);
    QString Text(int row, int column) const;
    void HighlightColumn(int column, bool on);
    static int FieldColumn(int fieldIndex);  // 0 = name, 1..6 = QCJF..QMDF

    TZarnExpData& exp_;
    TListRule* rule_ = nullptr;
    workbook::Workbook* book_ = nullptr;
    QString sheetCaption_;
    bool loaded_ = false;
    // The account and year whose balances are loaded.
    QString loadedAccount_;
    int loadedYear_ = 0;
    std::map<QString, TKMBalanceList> balances_;
    QStringList writtenCells_;
    bool suppress_ = false;

    QStandardItemModel* model_;
    QTableView* grid_;
    TBandedHeaderView* header_;
    QGroupBox* group_;
    QCheckBox* chkALL_;
    QLabel* lblAccount_;
    QLabel* lblCount_;
    QButtonGroup* rdolx_;
    QWidget* panel1_;
    QComboBox* edtCellXY_;
    QComboBox* cboField_;
    QLineEdit* edtje_;
    QWidget* panel2_;
    QComboBox* edtCellXY2_;
    QCheckBox* fieldBoxes_[7];
    QComboBox* columnBoxes_[7];
    QPlainTextEdit* memKey_;
    QPlainTextEdit* memBz_;
    QPlainTextEdit* memList_;
    QPushButton* btnOK_;
    QCheckBox* chkbz_;
};
