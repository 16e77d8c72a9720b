/*
 * Shows the stored yearly balances of one account set in a read-only grid and opens the detail
 * ledger of a chosen row. The owner sets AccountID and FiscalYear first; showing the window then
 * runs LoadBalances, which rebuilds the rows with their ledger buttons. A change of the books
 * reported by the data module runs the same load again. The grid's current row is the state shared
 * by the buttons, the status bar and EXPropertiesButtonClick.
 */
#include "TYearBalanceForm.h"

#include "Figure.h"
#include "GridTextItem.h"
#include "TBandedHeaderView.h"
#include "TFormCwmxz.h"
#include "TWaitForm.h"
#include "TZarnDM_Exp.h"
#include "ZarnMessageBox.h"

#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStatusBar>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// Amounts within a cent of zero, and negative ones, stay empty.
constexpr double kThreshold = 0.01;
// The order is that of grid columns 3 to 8: index 0 (QCJF) lands in column 3, index 5 (QMDF) in
// column 8.
const char* const kAmountColumns[] = {"QCJF", "QCDF", "LJJF", "LJDF", "QMJF", "QMDF"};
constexpr int kButtonColumn = 9;

} // namespace

TYearBalanceForm::TYearBalanceForm(TZarnDM_Exp& exp, QWidget* parent) : QDialog(parent), exp_(exp)
{
    setObjectName(QStringLiteral("YearBalanceForm"));
    resize(1080, 560);
    auto* bar = new QToolBar(this);
    auto* close = bar->addAction(QStringLiteral(" 关 闭 "));
    close->setObjectName(QStringLiteral("actClose"));
    connect(close, &QAction::triggered, this, &QDialog::reject);
    // The list shown is of the books as they are now: replaced books are
    // read again at once.
    connect(&exp_.Books(), &TBooksChanges::booksChanged, this, [this](const QString& accountId, int fiscalYear) {
        // A hidden window can skip the reload, since showEvent reads the list anew anyway.
        if (isVisible() && TBooksChanges::Concerns(accountId, fiscalYear, AccountID, FiscalYear.trimmed().toInt()))
            LoadBalances();
    });

    grid_ = new QTableWidget(0, 10, this);
    grid_->setObjectName(QStringLiteral("gridBalance"));
    auto* header = new TBandedHeaderView(grid_);
    grid_->setHorizontalHeader(header);
    grid_->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("代码"), QStringLiteral("名称"),
                                      QStringLiteral("借方"), QStringLiteral("贷方"), QStringLiteral("借方"),
                                      QStringLiteral("贷方"), QStringLiteral("借方"), QStringLiteral("贷方"),
                                      QStringLiteral("操作")});
    // Each band gives its first and last column. The bands tell the three pairs of 借方 and 贷方
    // apart, so they must move along with the columns.
    header->setBands({{QStringLiteral("科目信息"), 0, 2},
                      {QStringLiteral("期初余额"), 3, 4},
                      {QStringLiteral("累计发生额"), 5, 6},
                      {QStringLiteral("期末余额"), 7, 8},
                      {QString(), 9, 9}});
    grid_->verticalHeader()->hide();
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionMode(QAbstractItemView::NoSelection);
    const int widths[] = {48, 90, 200, 100, 100, 100, 100, 100, 100, 70};
    for (int c = 0; c < 10; ++c)
        grid_->setColumnWidth(c, widths[c]);
    // When the grid is emptied the row arrives as -1, item() returns null and the panel is
    // cleared.
    connect(grid_, &QTableWidget::currentCellChanged, this, [this](int row) {
        const auto* code = grid_->item(row, 1);
        const auto* name = grid_->item(row, 2);
        focusPanel_->setText(code ? code->text() + QStringLiteral(" - ") + (name ? name->text() : QString())
                                  : QString());
    });

    auto* status = new QStatusBar(this);
    focusPanel_ = new QLabel(this);
    countPanel_ = new QLabel(this);
    status->addWidget(focusPanel_, 1);
    status->addWidget(countPanel_);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addWidget(grid_, 1);
    layout->addWidget(status);
}

void TYearBalanceForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    LoadBalances();
}

void TYearBalanceForm::LoadBalances()
{
    // Text that is no number gives year 0, so the query then looks for balances of year 0.
    const int year = FiscalYear.trimmed().toInt();
    const auto rows = exp_.Open(QStringLiteral("SELECT * FROM t_KMBalanceList WHERE ACCOUNTID=:ACCOUNTID AND  "
                                               "FiscalYear=:FiscalYear ORDER BY KMDM"),
                                {{QStringLiteral("ACCOUNTID"), AccountID}, {QStringLiteral("FiscalYear"), year}});
    SetWaitText(QStringLiteral("正在查询数据，请稍候..."));
    ShowWaitForm(this);
    grid_->setUpdatesEnabled(false);
    // Going through zero rows drops the old items and buttons and resets the current cell, so
    // nothing of the previous list stays behind.
    grid_->setRowCount(0);
    grid_->setRowCount(int(rows.size()));
    for (int r = 0; r < int(rows.size()); ++r) {
        const QVariantMap& row = rows[std::size_t(r)];
        const QString code = row.value(QStringLiteral("KMDM")).toString();
        grid_->setItem(r, 0, new GridTextItem(QString::number(r + 1)));
        grid_->setItem(r, 1, new GridTextItem(code));
        grid_->setItem(r, 2, new GridTextItem(exp_.GetAccountName(AccountID, year, code)));
        for (int i = 0; i < 6; ++i) {
            const QVariant value = row.value(QLatin1String(kAmountColumns[i]));
            // A figure cut to the column's width shows whole as the tooltip.
            auto* item = new GridTextItem;
            // The comparison is strict: 0.01 and -500 leave the cell blank, while 0.02 is written
            // with two decimals.
            if (!value.isNull() && Figure::StoredNumber(value) > kThreshold)
                item->setText(Figure::Format(Figure::StoredNumber(value), 2, true));
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid_->setItem(r, 3 + i, item);
        }
        auto* ledger = new QPushButton(QStringLiteral("明细账"), grid_);
        ledger->setObjectName(QStringLiteral("btnDetailLedger"));
        ledger->setFlat(true);
        // The row number is captured by value and stays right because each load makes new buttons.
        // The row must become current first, as EXPropertiesButtonClick takes its code from the
        // current row.
        connect(ledger, &QPushButton::clicked, this, [this, r] {
            grid_->setCurrentCell(r, 1);
            EXPropertiesButtonClick();
        });
        grid_->setCellWidget(r, kButtonColumn, ledger);
    }
    grid_->setUpdatesEnabled(true);
    countPanel_->setText(QStringLiteral("记录: %1").arg(rows.size()));
    HideWaitForm();
}

void TYearBalanceForm::EXPropertiesButtonClick()
{
    const int year = FiscalYear.trimmed().toInt();
    // The year folder is checked before anything is opened, so a set that has balances but no
    // detailed books gets a message instead of a ledger.
    if (!exp_.YearFolderHasTable(AccountID, year, QStringLiteral("t_SetTableShow"))) {
        ZarnMessageBox::Show(this, QStringLiteral("当前没有企业详细财务数据"), QStringLiteral("提示"),
                             ZarnMessageBox::Icon::Information);
        return;
    }
    // Without a period range, a current row or an account code there is nothing to show, and the
    // click ends silently.
    const auto range = exp_.GetPeriodRange(AccountID, year);
    const QTableWidgetItem* code = grid_->currentRow() >= 0 ? grid_->item(grid_->currentRow(), 1) : nullptr;
    if (!range || !code || code->text().isEmpty())
        return;
    // ExchangeDatabase is dereferenced just after OpenDatabaseAt has succeeded; a failed open
    // shows no ledger.
    if (exp_.OpenDatabaseAt(exp_.YearFolder(AccountID, year)))
        TFormCwmxz::ShowDetailLedger(*exp_.ExchangeDatabase(), code->text(), QString::number(range->Begin),
                                     QString::number(range->End), &exp_.Books());
}
