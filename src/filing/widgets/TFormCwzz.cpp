/*
 * Shows the general ledger for a range of periods and leads from a row to that account's detail
 * ledger. The constructor lays out the window and loads the ledger state, which fills the two
 * period lists; the first show event then builds the grid for the full range. Later builds come
 * from the button, which checks the range and empties the grid first, because BuildLedger appends
 * rows. The database pointer may be null, and the methods that read from it check for that.
 */
#include "TFormCwzz.h"

#include "LedgerText.h"
#include "GridTextItem.h"
#include "LedgerWindowParts.h"
#include "TBandedHeaderView.h"
#include "TFormCwmxz.h"
#include "TWaitForm.h"
#include "ZarnMessageBox.h"

#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

// The window stores the pointer and the reference as given, so both objects must outlive it.
TFormCwzz::TFormCwzz(tabledb::Database* folder, const TZarnGlobals& globals, QWidget* parent)
    : QDialog(parent), folder_(folder), globals_(globals)
{
    setObjectName(QStringLiteral("FormCwzz"));
    setWindowTitle(QStringLiteral("财务总账"));
    resize(960, 600);
    QToolBar* bar = LedgerToolBar(this);

    label1_ = new QLabel(QStringLiteral("会计年度："), this);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setTextFormat(Qt::PlainText);
    bgn_ = new QComboBox(this);
    bgn_->setObjectName(QStringLiteral("cbbBgnFPeriod"));
    end_ = new QComboBox(this);
    end_->setObjectName(QStringLiteral("cbbEndFPeriod"));
    auto* select = new QPushButton(QStringLiteral("汇总"), this);
    select->setObjectName(QStringLiteral("btnSelect"));
    connect(select, &QPushButton::clicked, this, &TFormCwzz::btnSelectClick);
    auto* excel = new QPushButton(QStringLiteral("导出财务报表"), this);
    excel->setObjectName(QStringLiteral("btnExcel"));
    connect(excel, &QPushButton::clicked, this, &TFormCwzz::btnExcelClick);

    grid_ = new QTableWidget(0, ColumnCount, this);
    grid_->setObjectName(QStringLiteral("cxGridBandedTableView1"));
    auto* header = new TBandedHeaderView(grid_);
    grid_->setHorizontalHeader(header);
    grid_->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("代码"), QStringLiteral("名称"),
                                      QStringLiteral("借方"), QStringLiteral("贷方"), QStringLiteral("借方"),
                                      QStringLiteral("贷方"), QStringLiteral("借方"), QStringLiteral("贷方")});
    // Each pair of debit and credit columns repeats the same two captions; only the band above
    // tells opening, cumulative and closing amounts apart. The bands follow the order of the
    // Column enum and include both end columns.
    header->setBands({{QStringLiteral("科目信息"), ColXH, ColKMMC},
                      {QStringLiteral("期初余额"), ColQCJF, ColQCDF},
                      {QStringLiteral("累计发生额"), ColLJJF, ColLJDF},
                      {QStringLiteral("期末余额"), ColQMJF, ColQMDF}});
    SetLedgerGridDefaults(grid_);
    // One width per Column value, in enum order; the loop below reads ColumnCount of them.
    const int widths[] = {50, 70, 120, 100, 100, 100, 100, 100, 100};
    for (int c = 0; c < ColumnCount; ++c)
        grid_->setColumnWidth(c, widths[c]);
    connect(grid_, &QTableWidget::cellDoubleClicked, this,
            [this](int row) { cxGridBandedTableView1DblClick(row); });

    auto* range = new QHBoxLayout;
    range->addWidget(label1_);
    range->addSpacing(24);
    range->addWidget(new QLabel(QStringLiteral("开始期间："), this));
    range->addWidget(bgn_);
    range->addWidget(new QLabel(QStringLiteral("结束期间："), this));
    range->addWidget(end_);
    range->addWidget(select);
    range->addStretch(1);
    range->addWidget(excel);
    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addLayout(range);
    layout->addWidget(grid_, 1);

    if (folder_) {
        // If loading fails the error is shown and state_ keeps its defaults, so the period lists
        // stay empty and the window still opens.
        ShowLedgerErrors(this, [this] { state_ = LoadGeneralLedgerState(*folder_); });
        if (!state_.fiscalYear.isEmpty())
            label1_->setText(QStringLiteral("会计年度：") + state_.fiscalYear);
        bgn_->addItems(state_.periods);
        end_->addItems(state_.periods);
        // The widest range is preselected, from the first listed period to the last. With no
        // periods the last index is 0 - 1 = -1, which means no selection.
        bgn_->setCurrentIndex(0);
        end_->setCurrentIndex(end_->count() - 1);
        // The empty grid says why it is empty.
        if (state_.periods.isEmpty() && !state_.fiscalYear.isEmpty())
            label1_->setText(label1_->text() + QStringLiteral("　") + NoBalancesText());
    }
}

void TFormCwzz::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (built_)
        return;
    // A show event comes each time the window is shown, and a second build would append the same
    // rows again. The flag is set before building, so a show event that arrives during the build
    // does not start another.
    built_ = true;
    // A folder without balance rows has no period to show.
    if (folder_ && bgn_->count() > 0)
        BuildLedger(bgn_->currentText(), end_->currentText());
}

QString TFormCwzz::NoBalancesText()
{
    return QStringLiteral("该帐套没有余额数据（期初、发生额和期末余额），总账、明细账和财务报表都没有内容。"
                          "请重新导入含有余额数据的财务数据。");
}

// Keeps the pointer because each detail ledger opened by a double click gets it too; until this is
// called they get null.
void TFormCwzz::FollowBooks(TBooksChanges* books)
{
    books_ = books;
    CloseWithBooks(this, books);
}

// Adds the new rows below those already in the grid and leaves clearing to the caller. The result
// stays false without a database, when no lines come back, and when reading them throws, since
// built is set only after the lines have arrived.
bool TFormCwzz::BuildLedger(const QString& begin, const QString& end)
{
    if (!folder_)
        return false;
    bool built = false;
    ShowLedgerErrors(this, [&] {
        const int first = PeriodNumber(begin);
        const int last = PeriodNumber(end);
        // A local of the callback, so it is destroyed on the early return and on an exception
        // alike, before ShowLedgerErrors handles the error.
        TWaitFormScope wait(this, QStringLiteral("正在生成财务总账表，请稍候..."));
        const std::vector<GeneralLedgerLine> lines = BuildGeneralLedger(*folder_, first, last);
        if (lines.empty())
            return;
        built = true;
        grid_->setUpdatesEnabled(false);
        // Row numbers continue from the existing rows: with 20 rows present, the first new line
        // goes to row index 20 and is numbered 21.
        const int start = grid_->rowCount();
        grid_->setRowCount(start + int(lines.size()));
        auto put = [this](int row, int column, const QString& text) {
            auto* item = new GridTextItem(text);
            if (column == ColXH)
                item->setTextAlignment(Qt::AlignCenter);
            else if (column >= ColQCJF)
                item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
            grid_->setItem(row, column, item);
        };
        // An amount without a value gives an empty cell, while a stored zero still goes through
        // AmountText.
        auto amount = [&](int row, int column, const std::optional<double>& value) {
            put(row, column, value ? AmountText(*value) : QString());
        };
        for (int i = 0; i < int(lines.size()); ++i) {
            const GeneralLedgerLine& line = lines[std::size_t(i)];
            const int row = start + i;
            put(row, ColXH, QString::number(row + 1));
            put(row, ColKMDM, line.code);
            put(row, ColKMMC, line.name);
            amount(row, ColQCJF, line.openingDebit);
            amount(row, ColQCDF, line.openingCredit);
            amount(row, ColLJJF, line.ytdDebit);
            amount(row, ColLJDF, line.ytdCredit);
            amount(row, ColQMJF, line.closingDebit);
            amount(row, ColQMDF, line.closingCredit);
        }
        grid_->setUpdatesEnabled(true);
    });
    // Repeated outside the callback because an exception while filling skips the call inside, and
    // the grid would otherwise stop repainting.
    grid_->setUpdatesEnabled(true);
    return built;
}

void TFormCwzz::btnSelectClick()
{
    if (!folder_ || bgn_->count() == 0)
        return;
    // Compared as numbers, since as text "10" would sort before "9". Equal periods pass and give a
    // range of one period.
    if (end_->currentText().toInt() < bgn_->currentText().toInt()) {
        ZarnMessageBox::Show(this, QStringLiteral("结束期间不能小于开始期间"), QApplication::applicationDisplayName(),
                             ZarnMessageBox::Icon::Warning);
        return;
    }
    // Needed because BuildLedger appends. If the new range yields no lines, the grid therefore
    // stays empty instead of showing the previous range.
    grid_->setRowCount(0);
    BuildLedger(bgn_->currentText(), end_->currentText());
}

void TFormCwzz::cxGridBandedTableView1DblClick(int row)
{
    // A cell that was never filled has no item, so the pointer is checked before its text. The
    // range passed on is what the lists show at this moment, which may differ from the one the
    // grid was built for.
    const QTableWidgetItem* code = grid_->item(row, ColKMDM);
    if (!folder_ || !code || code->text().isEmpty())
        return;
    TFormCwmxz::ShowDetailLedger(*folder_, code->text(), bgn_->currentText(), end_->currentText(), books_);
}
