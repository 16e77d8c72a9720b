/*
 * Shows the saved evaluations of one rule in an upper table and, for the row in focus, the account
 * lines behind it in a lower table. The caller sets the rule id before the window is shown;
 * showEvent then runs Load, which fills the upper model and focuses its first row, and that focus
 * change makes EntryFocused fill the lower one. Load also keeps the rule's account and year, which
 * EntryFocused and the books handler read. Hidden columns of the upper table carry the cell type
 * and XH from Load to EntryFocused.
 */
#include "TValueForSelHisForm.h"

#include "Figure.h"
#include "GridTextItem.h"
#include "TBandedHeaderView.h"
#include "TZarnBalanceRules.h"
#include "TZarnExpData.h"

#include <QHBoxLayout>
#include <QHeaderView>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// A QVariantMap lookup is case-sensitive, so the keys are walked instead: a column returned as
// RULEID still answers a request for RuleID. A missing column gives an invalid QVariant, which the
// callers read as an empty string or 0.
QVariant field(const QVariantMap& row, const char* name)
{
    for (auto it = row.cbegin(); it != row.cend(); ++it) {
        if (it.key().compare(QLatin1String(name), Qt::CaseInsensitive) == 0)
            return it.value();
    }
    return {};
}

// Zero becomes an empty cell here. The entry total in Load does not pass through this function, so
// a total of zero is still formatted there.
QString amountText(double value)
{
    return value == 0 ? QString() : Figure::Format(value, 2);
}

// The order matters: index 0 is the name and 1 to 6 run like LineQCJF to LineQMDF. The texts must
// equal those stored before "--->" in a rule set, or the field is not highlighted.
const QStringList kFieldNames = {QStringLiteral("科目名称"),       QStringLiteral("期初借方"),
                                 QStringLiteral("期初贷方"),       QStringLiteral("累计发生额借方"),
                                 QStringLiteral("累计发生额贷方"), QStringLiteral("期末借方"),
                                 QStringLiteral("期末贷方")};

} // namespace

TValueForSelHisForm::TValueForSelHisForm(TZarnExpData& exp, QWidget* parent) : TZarnCustomForm(parent), exp_(exp)
{
    setWindowTitle(QStringLiteral("取数历史记录"));
    // The lines name their accounts from the year's books: read again when
    // those are replaced while the window is open.
    connect(&exp_.Books(), &TBooksChanges::booksChanged, this, [this](const QString& accountId, int fiscalYear) {
        // A hidden window skips the reload because showEvent reads afresh anyway. The account and
        // year compared are those stored by Load.
        if (isVisible() && TBooksChanges::Concerns(accountId, fiscalYear, accountId_, fiscalYear_))
            Load();
    });
    auto* layout = new QVBoxLayout(this);
    entries_ = new QStandardItemModel(0, EntColumnCount, this);
    entries_->setHorizontalHeaderLabels({QStringLiteral("单元格"), QStringLiteral("取数时间"),
                                         QStringLiteral("单元格类型"), QStringLiteral("关键字"), QStringLiteral("RuleID"),
                                         QStringLiteral("取数规则"), QStringLiteral("取数金额"),
                                         QStringLiteral("规则说明"), QStringLiteral("CellType"), QStringLiteral("XH")});
    upper_ = new QTableView(this);
    upper_->setObjectName(QStringLiteral("cxGridTv"));
    upper_->setModel(entries_);
    upper_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    upper_->setSelectionBehavior(QAbstractItemView::SelectRows);
    for (int column : {int(EntRuleID), int(EntCellType), int(EntXH)})
        upper_->setColumnHidden(column, true);
    layout->addWidget(upper_, 1);

    lines_ = new QStandardItemModel(0, LineColumnCount, this);
    // The three 借方/贷方 pairs have identical captions; the bands set below tell them apart.
    lines_->setHorizontalHeaderLabels({QStringLiteral("序号"), QStringLiteral("代码"), QStringLiteral("名称"),
                                       QStringLiteral("借方"), QStringLiteral("贷方"), QStringLiteral("借方"),
                                       QStringLiteral("贷方"), QStringLiteral("借方"), QStringLiteral("贷方"),
                                       QStringLiteral("系统金额"), QStringLiteral("实际金额")});
    lower_ = new QTableView(this);
    lower_->setObjectName(QStringLiteral("cxGridLines"));
    lowerHeader_ = new TBandedHeaderView(lower_);
    lower_->setHorizontalHeader(lowerHeader_);
    // Each band names its first and last column, so the bands depend on the order of LineColumn.
    lowerHeader_->setBands({{QStringLiteral("科目信息"), LineXH, LineKMMC},
                            {QStringLiteral("期初余额"), LineQCJF, LineQCDF},
                            {QStringLiteral("累计发生额"), LineLJJF, LineLJDF},
                            {QStringLiteral("期末余额"), LineQMJF, LineQMDF},
                            {QStringLiteral("取数设置"), LineXTJE, LineSJJE}});
    lower_->setModel(lines_);
    lower_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    layout->addWidget(lower_, 1);

    auto* bar = new QHBoxLayout;
    bar->addStretch(1);
    auto* close = new QPushButton(QStringLiteral(" 关 闭 "), this);
    close->setObjectName(QStringLiteral("actCancel"));
    bar->addWidget(close);
    layout->addLayout(bar);
    resize(900, 600);

    connect(close, &QPushButton::clicked, this, [this] { reject(); });
    // Connected after setModel, which gives the view a new selection model; an earlier connection
    // would stay on the old one.
    connect(upper_->selectionModel(), &QItemSelectionModel::currentRowChanged, this,
            [this](const QModelIndex& index) { EntryFocused(index.row()); });
}

void TValueForSelHisForm::showEvent(QShowEvent* event)
{
    TZarnCustomForm::showEvent(event);
    Load();
}

void TValueForSelHisForm::Load()
{
    entries_->removeRows(0, entries_->rowCount());
    lines_->removeRows(0, lines_->rowCount());
    const QVariantMap id{{QStringLiteral("RuleID"), ruleId_}};
    const auto rules = exp_.Open(QStringLiteral("select * from t_KMBalanceList_Rule where RuleID = :RuleID"), id);
    QString cell;
    // Without a rule row the cell stays empty, and the account and year keep their previous
    // values.
    if (!rules.empty()) {
        accountId_ = field(rules.front(), "AccountID").toString();
        fiscalYear_ = field(rules.front(), "FiscalYear").toInt();
        cell = field(rules.front(), "CellXY").toString();
    }
    // The descending order puts the highest XH in row 0, the row focused at the end.
    for (const QVariantMap& row : exp_.Open(QStringLiteral("select * from t_KMBalanceList_Rule_History where RuleID "
                                                           "= :RuleID order by XH desc"),
                                            id)) {
        const int cellType = field(row, "CellType").toInt();
        QList<QStandardItem*> items;
        // Each column gets an item, so EntryFocused can read item(row, column)->text() without
        // testing for null.
        for (int column = 0; column < EntColumnCount; ++column)
            items << new GridStandardTextItem;
        items[EntCell]->setText(cell);
        items[EntTime]->setText(field(row, "EditDatetime").toString());
        // Only type 1 is a single cell; any other value, including a missing one read as 0, is
        // shown as a batch.
        items[EntType]->setText(cellType == 1 ? QStringLiteral("单个单元格") : QStringLiteral("批量单元格"));
        items[EntKeyWords]->setText(field(row, "KeyWords").toString());
        items[EntRuleID]->setText(ruleId_);
        items[EntRuleSets]->setText(field(row, "RuleSets").toString());
        items[EntTotal]->setText(Figure::Format(Figure::StoredNumber(field(row, "TotalValue")), 2));
        items[EntRemark]->setText(field(row, "Remark").toString());
        items[EntCellType]->setText(QString::number(cellType));
        items[EntXH]->setText(QString::number(field(row, "XH").toInt()));
        entries_->appendRow(items);
    }
    upper_->setFocus();
    // Making row 0 current emits currentRowChanged, which fills the lower table.
    if (entries_->rowCount() > 0)
        upper_->setCurrentIndex(entries_->index(0, EntCell));
}

void TValueForSelHisForm::EntryFocused(int row)
{
    lines_->removeRows(0, lines_->rowCount());
    // The row is -1 when the current index becomes invalid, as when Load removes the rows; the
    // lines then just stay empty.
    if (row < 0 || row >= entries_->rowCount())
        return;
    const int cellType = entries_->item(row, EntCellType)->text().toInt();
    const bool single = cellType == 1;
    // Header text and hidden columns belong to the whole table, so they are set anew for each
    // focused entry. A batch has its total and the two 取数设置 columns hidden.
    entries_->setHeaderData(EntCell, Qt::Horizontal, single ? QStringLiteral("当前单元格") : QStringLiteral("开始单元格"));
    upper_->setColumnHidden(EntTotal, !single);
    lower_->setColumnHidden(LineXTJE, !single);
    lower_->setColumnHidden(LineSJJE, !single);

    const int xh = entries_->item(row, EntXH)->text().toInt();
    const auto history = TZarnBalanceRules(exp_).LoadHistoryLines(ruleId_, xh, accountId_, fiscalYear_);
    int number = 1;
    for (const auto& [code, line] : history) {
        QList<QStandardItem*> items;
        for (int column = 0; column < LineColumnCount; ++column)
            items << new GridStandardTextItem;
        items[LineXH]->setText(QString::number(number++));
        items[LineKMDM]->setText(code);
        items[LineKMMC]->setText(line.KMMC);
        items[LineQCJF]->setText(amountText(line.QCJF));
        items[LineQCDF]->setText(amountText(line.QCDF));
        items[LineLJJF]->setText(amountText(line.LJJF));
        items[LineLJDF]->setText(amountText(line.LJDF));
        items[LineQMJF]->setText(amountText(line.QMJF));
        items[LineQMDF]->setText(amountText(line.QMDF));
        items[LineXTJE]->setText(amountText(line.XTJE));
        items[LineSJJE]->setText(amountText(line.SJJE));
        lines_->appendRow(items);
    }
    // The fields the entry took from are highlighted.
    const QString ruleSets = entries_->item(row, EntRuleSets)->text();
    // A single rule set has one field before its first arrow. A batch set is a comma-separated
    // list of such entries: "期初借方--->C,期末借方--->E" gives 期初借方 and 期末借方.
    QStringList used;
    if (single)
        used << ruleSets.section(QStringLiteral("--->"), 0, 0);
    else
        for (const QString& entry : ruleSets.split(u',', Qt::SkipEmptyParts))
            used << entry.section(QStringLiteral("--->"), 0, 0);
    for (int i = 0; i < kFieldNames.size(); ++i) {
        // Index 0 is LineKMMC, 1 is LineQCJF, and 6 is LineQCJF + 5, which is LineQMDF.
        const int column = i == 0 ? LineKMMC : LineQCJF + i - 1;
        QFont font = lower_->font();
        // Set for unused fields too, so that a heading made bold for the previous entry becomes
        // plain again.
        font.setBold(used.contains(kFieldNames[i]));
        lines_->setHeaderData(column, Qt::Horizontal, font, Qt::FontRole);
    }
}
