/*
 * Shows the ledger lines of one account code over a range of periods and opens the voucher behind
 * a line. ShowDetailLedger builds the dialog, lets Fill query the lines into the model, and runs
 * the window only if there are some. The view draws from the model, and its button column leads to
 * ActPropertiesButtonClick, which works on the current row. Model rows follow the order of the
 * queried lines, so a row number is also the index into Lines().
 */
#include "TFormCwmxz.h"

#include "LedgerWindowParts.h"
#include "TBandedHeaderView.h"
#include "TFormCwpzxx.h"
#include "TWaitForm.h"
#include "TZarnException.h"
#include "ZarnMessageBox.h"

#include <QAbstractTableModel>
#include <QApplication>
#include <QDate>
#include <QHeaderView>
#include <QLabel>
#include <QTableView>
#include <QToolBar>
#include <QVBoxLayout>

// The lines as the grid shows them; a model rather than one item per cell,
// as a year's ledger of a busy account runs to hundreds of thousands of lines.
class DetailLedgerModel : public QAbstractTableModel {
    Q_OBJECT
public:
    using QAbstractTableModel::QAbstractTableModel;

    // The reset tells the view that all its indexes are void, the current one included. Swapping
    // the vector without it would leave the view with rows that no longer exist.
    void SetLines(std::vector<DetailLedgerLine> lines)
    {
        beginResetModel();
        lines_ = std::move(lines);
        endResetModel();
    }
    const std::vector<DetailLedgerLine>& Lines() const { return lines_; }

    // The table is flat: a valid parent is a cell, and cells have no children.
    int rowCount(const QModelIndex& parent = {}) const override { return parent.isValid() ? 0 : int(lines_.size()); }
    int columnCount(const QModelIndex& parent = {}) const override
    {
        return parent.isValid() ? 0 : TFormCwmxz::ColumnCount;
    }

    QVariant data(const QModelIndex& index, int role) const override
    {
        if (!index.isValid())
            return {};
        const DetailLedgerLine& line = lines_[std::size_t(index.row())];
        if (role == Qt::TextAlignmentRole) {
            switch (index.column()) {
            case TFormCwmxz::ColXH:
            case TFormCwmxz::ColAccPeriod:
            case TFormCwmxz::ColAct: return int(Qt::AlignCenter);
            case TFormCwmxz::ColJFFS:
            case TFormCwmxz::ColDFFS:
            case TFormCwmxz::ColYE: return int(Qt::AlignRight | Qt::AlignVCenter);
            default: return int(Qt::AlignLeft | Qt::AlignVCenter);
            }
        }
        // A text cut to the column's width ends in "…": the whole text is
        // the cell's tooltip, figures and digests alike.
        if (role == Qt::ToolTipRole && index.column() != TFormCwmxz::ColAct)
            return data(index, Qt::DisplayRole);
        if (role != Qt::DisplayRole)
            return {};
        switch (index.column()) {
        // Counts rows from 1, total lines included.
        case TFormCwmxz::ColXH: return index.row() + 1;
        case TFormCwmxz::ColAccPeriod: return line.period;
        case TFormCwmxz::ColPZRQ: return line.date;
        case TFormCwmxz::ColPZBH: return line.number;
        case TFormCwmxz::ColDigest: return line.digest;
        case TFormCwmxz::ColJFFS: return line.debit;
        case TFormCwmxz::ColDFFS: return line.credit;
        case TFormCwmxz::ColYE: return line.balance;
        case TFormCwmxz::ColAct: return QStringLiteral("查看凭证");
        default: return {};
        }
    }

    QVariant headerData(int section, Qt::Orientation orientation, int role) const override
    {
        // Kept in the order of the Column enum, which indexes it.
        static const char* const kCaptions[] = {"序号", "期间", "凭证日期", "凭证编号", "摘要",
                                                "借方发生", "贷方发生", "余额", "操作"};
        if (orientation == Qt::Horizontal && role == Qt::DisplayRole && section >= 0 &&
            section < TFormCwmxz::ColumnCount)
            return QString::fromUtf8(kCaptions[section]);
        return QAbstractTableModel::headerData(section, orientation, role);
    }

private:
    std::vector<DetailLedgerLine> lines_;
};

TFormCwmxz::TFormCwmxz(tabledb::Database& folder, QWidget* parent) : QDialog(parent), folder_(folder)
{
    setObjectName(QStringLiteral("FormCwmxz"));
    setWindowTitle(QStringLiteral("明细账"));
    resize(900, 560);
    QToolBar* bar = LedgerToolBar(this);

    label1_ = new QLabel(this);
    label1_->setObjectName(QStringLiteral("Label1"));
    label1_->setTextFormat(Qt::PlainText);

    model_ = new DetailLedgerModel(this);
    grid_ = new QTableView(this);
    grid_->setObjectName(QStringLiteral("cxGridBandedTableView1"));
    grid_->setModel(model_);
    auto* header = new TBandedHeaderView(grid_);
    grid_->setHorizontalHeader(header);
    // Each band names its caption, first column and last column. The button column gets a band of
    // its own without a caption.
    header->setBands({{QStringLiteral("凭证信息"), ColXH, ColDigest},
                      {QStringLiteral("金额"), ColJFFS, ColYE},
                      {QString(), ColAct, ColAct}});
    SetLedgerGridDefaults(grid_);
    // One width per column in enum order. A column added to the enum needs an entry here and in
    // the header captions, or the loop reads past the end.
    const int widths[] = {40, 40, 80, 80, 200, 100, 100, 100, 80};
    for (int c = 0; c < ColumnCount; ++c)
        grid_->setColumnWidth(c, widths[c]);
    auto* button = new LedgerButtonDelegate(grid_);
    grid_->setItemDelegateForColumn(ColAct, button);
    connect(button, &LedgerButtonDelegate::clicked, this, [this](const QModelIndex& index) {
        // The handler reads the current row, so the clicked one is made current first.
        grid_->setCurrentIndex(index);
        ActPropertiesButtonClick();
    });

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addWidget(label1_);
    layout->addWidget(grid_, 1);
}

TFormCwmxz::~TFormCwmxz() = default;

const std::vector<DetailLedgerLine>& TFormCwmxz::Lines() const
{
    return model_->Lines();
}

bool TFormCwmxz::Fill(const QString& code, const QString& begin, const QString& end)
{
    label1_->setText(QStringLiteral("科目代码：") + code);
    // Both periods are converted before the wait window opens, so a bad one throws without it.
    const int first = PeriodNumber(begin);
    const int last = PeriodNumber(end);
    TWaitFormScope wait(this, QStringLiteral("正在查询数据，请稍候..."));
    // Lets the wait window paint before the query blocks the thread. User input is held back, so
    // no click can start something else meanwhile.
    QApplication::processEvents(QEventLoop::ExcludeUserInputEvents);
    grid_->setUpdatesEnabled(false);
    try {
        model_->SetLines(QueryDetailLedger(folder_, code, first, last));
    } catch (...) {
        // Without this a failed query would leave the grid frozen. The model keeps its former
        // lines, as SetLines isn't reached.
        grid_->setUpdatesEnabled(true);
        throw;
    }
    grid_->setUpdatesEnabled(true);
    return !model_->Lines().empty();
}

bool TFormCwmxz::ShowDetailLedger(tabledb::Database& folder, const QString& code, const QString& begin,
                                  const QString& end, TBooksChanges* books)
{
    bool shown = false;
    ShowLedgerErrors(nullptr, [&] {
        TFormCwmxz window(folder);
        window.books_ = books;
        CloseWithBooks(&window, books);
        if (!window.Fill(code, begin, end)) {
            ZarnMessageBox::Show(nullptr, QStringLiteral("没有明细账记录"), QStringLiteral("提示"),
                                 ZarnMessageBox::Icon::Information);
            return;
        }
        // Set before exec, because the result tells whether the window was opened, not how it was
        // closed. An error during Fill leaves it false.
        shown = true;
        window.exec();
    });
    return shown;
}

void TFormCwmxz::ActPropertiesButtonClick()
{
    const QModelIndex current = grid_->currentIndex();
    if (!current.isValid())
        return;
    const DetailLedgerLine& line = model_->Lines()[std::size_t(current.row())];
    // Other kinds of line, such as totals, have no voucher, so the click does nothing there.
    if (line.kind != DetailLedgerLine::Kind::Voucher)
        return;
    // Only the part after the first dash is looked up: "A-12" gives "12" and "A-12-3" gives
    // "12-3". A number without a dash is used whole.
    const qsizetype dash = line.number.indexOf(QLatin1Char('-'));
    const QString number = dash < 0 ? line.number : line.number.mid(dash + 1);
    const QDate date = QDate::fromString(line.date, QStringLiteral("yyyy-MM-dd"));
    // A voucher is found by its number and date: a line that lacks either
    // (as an imported package may hold it) says why none opens.
    QString missing;
    if (number.trimmed().isEmpty())
        missing = QStringLiteral("该行没有凭证编号，无法查看凭证。");
    else if (!date.isValid())
        missing = QStringLiteral("该行的凭证日期“%1”不是有效的日期，无法查看凭证。").arg(line.date);
    if (!missing.isEmpty()) {
        ZarnMessageBox::Show(this, missing, QStringLiteral("查看凭证"), ZarnMessageBox::Icon::Warning);
        return;
    }
    TFormCwpzxx::ShowVoucher(folder_, number, date, books_);
}

#include "TFormCwmxz.moc"
