/*
 * Builds a read-only dialog for a single voucher and fills it from the database. The constructor
 * creates the edits from a small table of names and captions, plus an empty grid; Fill then
 * queries the voucher, finds the edits again by those names and writes the grid rows. ShowVoucher
 * ties the steps together: build, hook up to book changes, fill, then run modally. The dialog
 * keeps only a reference to the database, so the database must outlive it.
 */
#include "TFormCwpzxx.h"

#include "AmountToChineseCapitals.h"
#include "LedgerText.h"
#include "GridTextItem.h"
#include "LedgerWindowParts.h"
#include "TBandedHeaderView.h"
#include "Voucher.h"

#include <QGridLayout>
#include <QGroupBox>
#include <QHeaderView>
#include <QLabel>
#include <QLineEdit>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

// One read-only edit in the box above the grid: the object name Field() later looks it up by, and
// its label text in UTF-8.
struct Field {
    const char* name;
    const char* caption;
};

// The order here is the order on screen, three pairs to a row. Fill uses these names as literals
// and dereferences the result of Field() without a check, so a name changed here must change there
// too.
const Field kFields[] = {{"Edpzrq", "凭证日期："},   {"Edaccessory", "附件张数："}, {"Edpztype", "凭证类型："},
                         {"EdAccPeriod", "会计期间："}, {"Edpzbh", "凭证编号："},      {"edtFPreparer", "制 单 人："}};

} // namespace

TFormCwpzxx::TFormCwpzxx(tabledb::Database& folder, QWidget* parent) : QDialog(parent), folder_(folder)
{
    setObjectName(QStringLiteral("FormCwpzxx"));
    setWindowTitle(QStringLiteral("凭证查询"));
    resize(720, 420);
    QToolBar* bar = LedgerToolBar(this);

    auto* group = new QGroupBox(this);
    auto* fields = new QGridLayout(group);
    for (int i = 0; i < int(std::size(kFields)); ++i) {
        auto* edit = new QLineEdit(group);
        edit->setObjectName(QLatin1String(kFields[i].name));
        edit->setReadOnly(true);
        auto* label = new QLabel(QString::fromUtf8(kFields[i].caption), group);
        label->setBuddy(edit);
        // Each entry takes two grid columns, label then edit. Entry 4, for example, lands in row 4
        // / 3 = 1, with its label in column (4 % 3) * 2 = 2 and its edit in column 3.
        fields->addWidget(label, i / 3, (i % 3) * 2);
        fields->addWidget(edit, i / 3, (i % 3) * 2 + 1);
    }

    grid_ = new QTableWidget(0, ColumnCount, this);
    grid_->setObjectName(QStringLiteral("cxGridBandedTableView1"));
    auto* header = new TBandedHeaderView(grid_);
    grid_->setHorizontalHeader(header);
    grid_->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("摘要"), QStringLiteral("会计科目"),
                                      QStringLiteral("借方金额"), QStringLiteral("贷方金额")});
    // Both ends of a band are inclusive, so this one spans all five columns.
    header->setBands({{QStringLiteral("凭证信息"), ColXH, ColDFJE}});
    SetLedgerGridDefaults(grid_);
    // One width per Column value, in enum order. The loop reads ColumnCount entries, so a new
    // column needs a width here as well.
    const int widths[] = {40, 130, 250, 120, 120};
    for (int c = 0; c < ColumnCount; ++c)
        grid_->setColumnWidth(c, widths[c]);

    auto* layout = new QVBoxLayout(this);
    layout->setMenuBar(bar);
    layout->addWidget(group);
    layout->addWidget(grid_, 1);
}

// Searches the child widgets by object name and returns null for a name that is not in kFields.
QLineEdit* TFormCwpzxx::Field(const char* name) const
{
    return findChild<QLineEdit*>(QLatin1String(name));
}

// Date and number come from the arguments and are shown even when no voucher is found; the other
// four edits are written only for a found one.
void TFormCwpzxx::Fill(const QString& number, const QDate& date)
{
    Field("Edpzrq")->setText(date.toString(QStringLiteral("yyyy-MM-dd")));
    Field("Edpzbh")->setText(number);
    const Voucher voucher = QueryVoucher(folder_, number, date);
    if (voucher.found) {
        Field("Edaccessory")->setText(voucher.accessory);
        Field("Edpztype")->setText(voucher.type);
        Field("EdAccPeriod")->setText(voucher.period);
        Field("edtFPreparer")->setText(voucher.preparer);
    }
    // The lines, an empty line and the total line.
    const int count = int(voucher.lines.size());
    // With three voucher lines the grid gets five rows: 0 to 2 for the lines, 3 with nothing but
    // its number, and 4 for the totals.
    grid_->setRowCount(count + 2);
    auto put = [this](int row, int column, const QString& text) {
        auto* item = new GridTextItem(text);
        if (column == ColXH)
            item->setTextAlignment(Qt::AlignCenter);
        else if (column == ColJFJE || column == ColDFJE)
            item->setTextAlignment(Qt::AlignRight | Qt::AlignVCenter);
        // The grid takes ownership of the item.
        grid_->setItem(row, column, item);
    };
    for (int r = 0; r < count; ++r) {
        const Voucher::Line& line = voucher.lines[std::size_t(r)];
        put(r, ColXH, QString::number(r + 1));
        put(r, ColDigest, line.digest);
        put(r, ColKJKM, line.account);
        put(r, ColJFJE, line.debit);
        put(r, ColDFJE, line.credit);
    }
    put(count, ColXH, QString::number(count + 1));
    put(count + 1, ColXH, QString::number(count + 2));
    put(count + 1, ColDigest, QStringLiteral("合计"));
    // A total of zero leaves its cells without text. The capitals are made from the debit total
    // alone, from the same text the debit column shows.
    if (voucher.debitTotal != 0) {
        put(count + 1, ColKJKM, AmountToChineseCapitals(CentsText(voucher.debitTotal)));
        put(count + 1, ColJFJE, CentsText(voucher.debitTotal));
    }
    if (voucher.creditTotal != 0)
        put(count + 1, ColDFJE, CentsText(voucher.creditTotal));
}

void TFormCwpzxx::ShowVoucher(tabledb::Database& folder, const QString& number, const QDate& date,
                              TBooksChanges* books)
{
    // Construction, query and modal loop all run inside the callback, so an exception from any of
    // them reaches ShowLedgerErrors. The window is a local and is destroyed before the callback
    // returns.
    ShowLedgerErrors(nullptr, [&] {
        TFormCwpzxx window(folder);
        // Connected before exec(), so that a change of books during the modal loop can still close
        // the window.
        CloseWithBooks(&window, books);
        window.Fill(number, date);
        window.exec();
    });
}
