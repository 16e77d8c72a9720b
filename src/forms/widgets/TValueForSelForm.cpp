/*
 * Lets the user tick accounts in a grid of yearly balances and puts the result into a rule and, in
 * batch mode, into the active sheet. The caller sets the rule, workbook and sheet caption before
 * showing the window; showing it loads the balances, fills the grid, copies the rule into the
 * controls and ticks the accounts it names. Ticks and edited amounts then flow through ItemChanged
 * into the total, and Confirm writes everything back into the same rule object. While suppress_ is
 * set, ItemChanged ignores changes, which bulk ticking relies on.
 */
#include "TValueForSelForm.h"

#include "CellEditChecks.h"
#include "Figure.h"
#include "GridTextItem.h"
#include "ModalResult.h"
#include "TBandedHeaderView.h"
#include "TValueForSelHisForm.h"
#include "TWaitForm.h"
#include "TZarnBalanceRules.h"
#include "TZarnException.h"
#include "TZarnExpData.h"
#include "Workbook.h"
#include "ZarnMessageBox.h"
#include "ZarnTemplateRoutines.h"

#include <QButtonGroup>
#include <QCheckBox>
#include <QComboBox>
#include <QGridLayout>
#include <QGroupBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QRadioButton>
#include <QRegularExpression>
#include <QStandardItemModel>
#include <QStyle>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>

namespace {

// The order must match the six adjacent amount columns from ColQCJF on, because a position in this
// list is turned into a column by adding it. The texts are also written into RuleSets and looked
// up again by TakeRule, so a changed name no longer matches rules that hold the old one.
const QStringList kFieldNames = {QStringLiteral("期初借方"),       QStringLiteral("期初贷方"),
                                 QStringLiteral("累计发生额借方"), QStringLiteral("累计发生额贷方"),
                                 QStringLiteral("期末借方"),       QStringLiteral("期末贷方")};
const QString kNameField = QStringLiteral("科目名称");
// Stands between field and target in a RuleSets entry, as in "期末借方--->D". TakeRule splits on it,
// so it must not occur in a field name.
const QString kArrow = QStringLiteral("--->");
constexpr int kRuleCellColour = 39;

// Every amount that is not zero is shown and counted, small and negative
// ones too: the grid must not hide figures that a sum includes or leaves out.
QString amountText(double value)
{
    // Zero becomes an empty text, and WriteBlock skips empty amounts, so a zero balance leaves its
    // target cell as it was.
    return value == 0 ? QString() : Figure::Format(value, 2);
}

// Empty lines have to go, because an empty text is contained in every name and would make
// anyOccursIn match all accounts. "现金", a blank line and "银行" give two entries. Spaces within a
// line are kept.
QStringList lines(const QString& text)
{
    QStringList result;
    for (const QString& line : text.split(QRegularExpression(QStringLiteral("\r\n|\n|\r")))) {
        if (!line.isEmpty())
            result << line;
    }
    return result;
}

// A part may stand anywhere in the text: "银行" matches "银行存款". An empty list matches nothing.
bool anyOccursIn(const QStringList& parts, const QString& text)
{
    for (const QString& part : parts) {
        if (text.contains(part))
            return true;
    }
    return false;
}

// Puts `text` into the read-only `box`, which grows to show all of it.
void ShowWhole(QLineEdit* box, const QString& text)
{
    // A read-only box scrolls a long figure to its end and hides its first
    // digits: it grows to hold the whole figure instead, read from its start.
    box->setText(text);
    const int frame = box->style()->pixelMetric(QStyle::PM_DefaultFrameWidth, nullptr, box);
    const QMargins margins = box->textMargins();
    // 2 pixels of the box's own inner margin on each side, and the cursor.
    const int needed = box->fontMetrics().horizontalAdvance(text) + 2 * frame + margins.left() + margins.right() + 4 + 2;
    // The minimum width only grows: after a figure that needed 150 pixels, one that needs 90
    // leaves the box at 150.
    box->setMinimumWidth(std::max(box->minimumWidth(), needed));
    box->setCursorPosition(0);
}

} // namespace

namespace {

// One hook is shared by all windows of this type. Being a local static it is created at the first
// call, and the returned reference serves both for reading it and for assigning it.
TValueForSelForm::DetailLedgerHook& DefaultDetailLedger()
{
    static TValueForSelForm::DetailLedgerHook hook;
    return hook;
}

} // namespace

TValueForSelForm::TValueForSelForm(TZarnExpData& exp, QWidget* parent) : TZarnCustomForm(parent), exp_(exp)
{
    setWindowTitle(QStringLiteral("企业财务数据"));
    BuildLayout();
    // The hook is copied into the lambda, so a default set later reaches only windows made after
    // that. Without a default, OnDetailLedger stays unset, which DetailLedger checks before
    // calling it.
    if (const DetailLedgerHook& hook = DefaultDetailLedger())
        OnDetailLedger = [this, hook](const QString& code, int first, int last) { hook(exp_, code, first, last); };
    // Balances of books that were replaced are never offered: the window
    // forgets them, and an open window reads the new ones at once.
    connect(&exp_.Books(), &TBooksChanges::booksChanged, this, [this](const QString& accountId, int fiscalYear) {
        if (!loaded_ || !TBooksChanges::Concerns(accountId, fiscalYear, loadedAccount_, loadedYear_))
            return;
        // Dropping the balances clears loaded_, so the next ShowBalances has to read them again. A
        // hidden window does that when it is next shown. An open one does it now, and takes its
        // ticks and settings from the rule again.
        dropBalances();
        if (isVisible())
            ShowBalances();
    });
}

void TValueForSelForm::SetDefaultDetailLedger(DetailLedgerHook hook)
{
    DefaultDetailLedger() = std::move(hook);
}

TValueForSelForm::~TValueForSelForm() = default;

// Builds all controls once and makes most connections at the end, when the widgets they use exist
// and hold their starting values. Filling cboField_, for instance, changes its current index, and
// FieldChosen must not run before the rest is in place.
void TValueForSelForm::BuildLayout()
{
    auto* layout = new QVBoxLayout(this);

    group_ = new QGroupBox(QStringLiteral("余额数据表 - 填写单个单元格"), this);
    group_->setObjectName(QStringLiteral("grpData"));
    auto* groupLayout = new QVBoxLayout(group_);
    model_ = new QStandardItemModel(0, ColumnCount, this);
    // Captions are assigned by position, so their order has to follow the column constants.
    const QStringList captions = {QStringLiteral("选择"), QStringLiteral("序号"), QStringLiteral("代码"),
                                  QStringLiteral("名称"), QStringLiteral("借方"), QStringLiteral("贷方"),
                                  QStringLiteral("借方"), QStringLiteral("贷方"), QStringLiteral("借方"),
                                  QStringLiteral("贷方"), QStringLiteral("系统金额"), QStringLiteral("实际金额"),
                                  QStringLiteral("操作"), QStringLiteral("PKMDM")};
    model_->setHorizontalHeaderLabels(captions);
    grid_ = new QTableView(group_);
    grid_->setObjectName(QStringLiteral("cxGridBandedTableView"));
    header_ = new TBandedHeaderView(grid_);
    grid_->setHorizontalHeader(header_);
    header_->setBands({{QStringLiteral("科目信息"), ColXZ, ColKMMC},
                       {QStringLiteral("期初余额"), ColQCJF, ColQCDF},
                       {QStringLiteral("累计发生额"), ColLJJF, ColLJDF},
                       {QStringLiteral("期末余额"), ColQMJF, ColQMDF},
                       {QStringLiteral("取数设置"), ColXTJE, ColSJJE}});
    grid_->setModel(model_);
    // The column is hidden but still filled, because CollectLines reads PKMDM back from the grid.
    grid_->setColumnHidden(ColPKMDM, true);
    grid_->setEditTriggers(QAbstractItemView::DoubleClicked | QAbstractItemView::EditKeyPressed |
                           QAbstractItemView::AnyKeyPressed);
    grid_->verticalHeader()->hide();
    grid_->setColumnWidth(ColXZ, 48);
    grid_->setColumnWidth(ColXH, 48);
    grid_->setColumnWidth(ColKMMC, 160);
    // "全选" sits over the grid's top left corner.
    chkALL_ = new QCheckBox(QStringLiteral("全选"), grid_);
    chkALL_->setObjectName(QStringLiteral("chkALL"));
    chkALL_->move(2, 2);
    groupLayout->addWidget(grid_);
    auto* status = new QHBoxLayout;
    lblAccount_ = new QLabel(group_);
    lblAccount_->setObjectName(QStringLiteral("lblAccount"));
    lblCount_ = new QLabel(group_);
    lblCount_->setObjectName(QStringLiteral("lblCount"));
    lblCount_->setMinimumWidth(100);
    status->addWidget(lblAccount_, 1);
    status->addWidget(lblCount_);
    groupLayout->addLayout(status);
    layout->addWidget(group_, 1);

    auto* settings = new QHBoxLayout;
    auto* typeBox = new QGroupBox(this);
    auto* typeLayout = new QVBoxLayout(typeBox);
    rdolx_ = new QButtonGroup(this);
    auto* single = new QRadioButton(QStringLiteral("填写单个单元格"), typeBox);
    single->setObjectName(QStringLiteral("rdolxSingle"));
    auto* batch = new QRadioButton(QStringLiteral("批量填写多个单元格"), typeBox);
    batch->setObjectName(QStringLiteral("rdolxBatch"));
    rdolx_->addButton(single, 0);
    rdolx_->addButton(batch, 1);
    single->setChecked(true);
    typeLayout->addWidget(single);
    typeLayout->addWidget(batch);
    settings->addWidget(typeBox);

    panel1_ = new QWidget(this);
    panel1_->setObjectName(QStringLiteral("Panel1"));
    auto* p1 = new QGridLayout(panel1_);
    edtCellXY_ = new QComboBox(panel1_);
    edtCellXY_->setObjectName(QStringLiteral("edtCellXY"));
    edtCellXY_->setEditable(true);
    cboField_ = new QComboBox(panel1_);
    cboField_->setObjectName(QStringLiteral("cboField"));
    cboField_->addItems(kFieldNames);
    edtje_ = new QLineEdit(panel1_);
    edtje_->setObjectName(QStringLiteral("edtje"));
    edtje_->setReadOnly(true);
    p1->addWidget(new QLabel(QStringLiteral("当前单元格"), panel1_), 0, 0);
    p1->addWidget(edtCellXY_, 0, 1);
    p1->addWidget(new QLabel(QStringLiteral("取数字段"), panel1_), 1, 0);
    p1->addWidget(cboField_, 1, 1);
    p1->addWidget(new QLabel(QStringLiteral("合计金额"), panel1_), 2, 0);
    p1->addWidget(edtje_, 2, 1);
    settings->addWidget(panel1_);

    panel2_ = new QWidget(this);
    panel2_->setObjectName(QStringLiteral("Panel2"));
    auto* p2 = new QGridLayout(panel2_);
    edtCellXY2_ = new QComboBox(panel2_);
    edtCellXY2_->setObjectName(QStringLiteral("edtCellXY2"));
    edtCellXY2_->setEditable(true);
    p2->addWidget(new QLabel(QStringLiteral("开始单元格"), panel2_), 0, 0);
    p2->addWidget(edtCellXY2_, 0, 1);
    QStringList letters;
    // The list offers the columns up to AJ. The boxes are editable, so other letters can be typed;
    // BuildBatchRuleSets checks them.
    for (int i = 0; i <= CellColumnFromLetters(QStringLiteral("AJ")); ++i)
        letters << CellColumnLetters(i);
    const QStringList boxCaptions = QStringList{kNameField} + kFieldNames;
    // One index runs through fieldBoxes_, columnBoxes_, the captions and FieldColumn: 0 is the
    // account name, 1 to 6 are the amounts in the order of kFieldNames.
    for (int i = 0; i < 7; ++i) {
        fieldBoxes_[i] = new QCheckBox(boxCaptions[i] + QStringLiteral(" ->"), panel2_);
        fieldBoxes_[i]->setObjectName(QStringLiteral("cxCheckBox%1").arg(i + 1));
        columnBoxes_[i] = new QComboBox(panel2_);
        columnBoxes_[i]->setObjectName(i == 0 ? QStringLiteral("edtKmmc") : QStringLiteral("edtJE%1").arg(i - 1));
        columnBoxes_[i]->setEditable(true);
        columnBoxes_[i]->addItems(letters);
        // A combo box selects its first item when items are added to it. The index is reset so
        // that the boxes start empty, which FieldBoxToggled depends on when it suggests a column.
        columnBoxes_[i]->setCurrentIndex(-1);
        // Two pairs share a grid row below the start cell: index 3 gives row 2, with the check box
        // in column 2 and the combo box in column 3.
        p2->addWidget(fieldBoxes_[i], 1 + i / 2, (i % 2) * 2);
        p2->addWidget(columnBoxes_[i], 1 + i / 2, (i % 2) * 2 + 1);
        connect(fieldBoxes_[i], &QCheckBox::toggled, this, [this, i] { FieldBoxToggled(i); });
    }
    panel2_->hide();
    settings->addWidget(panel2_);

    auto* texts = new QGridLayout;
    memKey_ = new QPlainTextEdit(this);
    memKey_->setObjectName(QStringLiteral("memKey"));
    memBz_ = new QPlainTextEdit(this);
    memBz_->setObjectName(QStringLiteral("memBz"));
    memList_ = new QPlainTextEdit(this);
    memList_->setObjectName(QStringLiteral("memList"));
    texts->addWidget(new QLabel(QStringLiteral("关键字"), this), 0, 0);
    texts->addWidget(memKey_, 1, 0);
    texts->addWidget(new QLabel(QStringLiteral("已选科目"), this), 0, 1);
    texts->addWidget(memList_, 1, 1);
    texts->addWidget(new QLabel(QStringLiteral("规则说明"), this), 0, 2);
    texts->addWidget(memBz_, 1, 2);
    settings->addLayout(texts, 1);
    layout->addLayout(settings);

    auto* lblSm = new QLabel(QStringLiteral("按关键字查询余额项目, 打勾选择科目后按【确定返回】写入表单"), this);
    lblSm->setObjectName(QStringLiteral("lblSm"));
    layout->addWidget(lblSm);

    auto* bar = new QHBoxLayout;
    auto button = [&](const char* name, const QString& caption) {
        auto* b = new QPushButton(caption, this);
        b->setObjectName(QLatin1String(name));
        // In a dialog, Enter can press an auto-default button. Switching this off keeps Enter in
        // an input box from starting one of these actions.
        b->setAutoDefault(false);
        bar->addWidget(b);
        return b;
    };
    QPushButton* btnSearch = button("btnSearch", QStringLiteral("按关键字查询"));
    QPushButton* btnCheck = button("btnCheck", QStringLiteral("只显示打勾项目"));
    QPushButton* btnAllRec = button("btnAllRec", QStringLiteral("列出所有余额项目"));
    bar->addStretch(1);
    chkbz_ = new QCheckBox(QStringLiteral("同时自动保存到标准规则库"), this);
    chkbz_->setObjectName(QStringLiteral("chkbz"));
    bar->addWidget(chkbz_);
    QPushButton* btnHisRec = button("btnHisRec", QStringLiteral("查看历史取数记录"));
    btnOK_ = button("btnOK", QStringLiteral("确定返回"));
    QPushButton* btnClose = button("btnClose", QStringLiteral(" 关 闭 "));
    layout->addLayout(bar);
    resize(1000, 680);

    // Every tick and every edited amount arrives here, including those set by code, unless
    // suppress_ is set or the model's signals are blocked.
    connect(model_, &QStandardItemModel::itemChanged, this, &TValueForSelForm::ItemChanged);
    connect(grid_->selectionModel(), &QItemSelectionModel::currentRowChanged, this, [this](const QModelIndex& index) {
        lblAccount_->setText(index.isValid() ? Text(index.row(), ColKMDM) + QStringLiteral(" - ") +
                                                   Text(index.row(), ColKMMC)
                                             : QString());
    });
    connect(grid_, &QTableView::clicked, this, [this](const QModelIndex& index) {
        if (index.column() == ColEX)
            DetailLedger(index.row());
    });
    connect(cboField_, &QComboBox::currentIndexChanged, this, [this] { FieldChosen(); });
    // The signal idClicked comes only from the user. When TakeRule checks a button in code nothing
    // is sent, so it calls FillTypeChosen itself.
    connect(rdolx_, &QButtonGroup::idClicked, this, [this] { FillTypeChosen(); });
    connect(chkALL_, &QCheckBox::clicked, this, [this](bool on) { TickAll(on); });
    connect(btnSearch, &QPushButton::clicked, this, [this] { Search(); });
    connect(btnCheck, &QPushButton::clicked, this, [this] {
        ShowTickedOnly();
        UpdateCount();
    });
    connect(btnAllRec, &QPushButton::clicked, this, [this] {
        ClearFilter();
        UpdateCount();
    });
    connect(btnHisRec, &QPushButton::clicked, this, [this] { ShowHistory(); });
    connect(btnOK_, &QPushButton::clicked, this, [this] {
        // Confirm can open message boxes and write many cells; with the button disabled a second
        // click cannot start it again meanwhile. It is enabled afterwards whether or not the
        // window closed, ready for the next use.
        btnOK_->setEnabled(false);
        Confirm();
        btnOK_->setEnabled(true);
    });
    connect(btnClose, &QPushButton::clicked, this, [this] { reject(); });
}

// Only the pointer is kept. The rule must outlive its use here, until another one is set or
// HeldFormChanged drops it, and it is changed in place. CellType already changes when the fill
// type is switched, before Confirm.
void TValueForSelForm::SetRule(TListRule* rule)
{
    rule_ = rule;
}

// May be null: a batch is then recorded in the rule, but no cell is written or coloured.
void TValueForSelForm::SetWorkbook(workbook::Workbook* book)
{
    book_ = book;
}

void TValueForSelForm::SetSheetCaption(const QString& caption)
{
    sheetCaption_ = caption;
}

void TValueForSelForm::showEvent(QShowEvent* event)
{
    TZarnCustomForm::showEvent(event);
    ShowBalances();
}

// Brings grid and controls in line with the rule, and does nothing without one. Runs on each show
// and again when the loaded books change while the window is open.
void TValueForSelForm::ShowBalances()
{
    if (!rule_)
        return;
    SetWaitText(QStringLiteral("正在查询数据，请稍候..."));
    ShowWaitForm(this);
    try {
        LoadBalances();
        // dropBalances empties the grid whenever other balances are needed, so rows still present
        // belong to the loaded account and year. They are reused, and just the rows hidden by the
        // last filter are shown again.
        if (model_->rowCount() == 0)
            FillGrid();
        else
            ClearFilter();
        // TakeRule has to come first: Preselect reads the keyword and account texts it fills in.
        // In single mode it also sets every actual amount from the chosen field, and Preselect
        // then puts the rule's saved amounts over those.
        TakeRule();
        Preselect();
    } catch (const std::exception& error) {
        // A damaged table file must not take the editor down with it.
        HideWaitForm();
        // TZarnException carries its own message text; the text of other exceptions is read as
        // UTF-8.
        const auto* own = dynamic_cast<const TZarnException*>(&error);
        ZarnMessageBox::Show(this, own ? own->Message() : QString::fromUtf8(error.what()), QStringLiteral("提示"),
                             ZarnMessageBox::Icon::Error);
        // This can run inside showEvent, so closing waits until control is back in the event loop
        // and the show has finished.
        QTimer::singleShot(0, this, [this] { reject(); });
        return;
    }
    HideWaitForm();
    // Counted last, because Preselect decides which rows are hidden.
    UpdateCount();
    setWindowTitle(QStringLiteral("企业【%1】台帐年度余额表 - 【%2】").arg(rule_->FiscalYear).arg(sheetCaption_));
}

void TValueForSelForm::LoadBalances()
{
    // The balances are those of the rule's account and year: a rule of
    // another return or year reads its own, never the ones shown before.
    if (loaded_ && loadedAccount_ == rule_->AccountID && loadedYear_ == rule_->FiscalYear)
        return;
    // The old data goes first and loaded_ is set last. If reading throws, loaded_ stays false and
    // the next attempt reads again instead of taking an empty result for loaded balances.
    dropBalances();
    balances_ = TZarnBalanceRules(exp_).LoadBalances(rule_->AccountID, rule_->FiscalYear);
    loadedAccount_ = rule_->AccountID;
    loadedYear_ = rule_->FiscalYear;
    loaded_ = true;
}

// Flag, balances and grid rows are cleared together. ShowBalances takes an empty grid as the sign
// that it must be filled, so rows left behind would be shown as the new balances.
void TValueForSelForm::dropBalances()
{
    loaded_ = false;
    balances_.clear();
    model_->removeRows(0, model_->rowCount());
}

void TValueForSelForm::HeldFormChanged()
{
    // The return the window was opened on left the editor: nothing of it
    // may reach the return the editor holds now.
    if (isVisible())
        reject();
    // Without a rule ShowBalances returns at once, so the window stays empty until SetRule is
    // called again.
    rule_ = nullptr;
    book_ = nullptr;
    dropBalances();
}

// Makes one row per account, numbered from 1 in the order of balances_. Each column gets an item,
// even if its text is empty, because Text and the tick helpers use the items without checking for
// null.
void TValueForSelForm::FillGrid()
{
    // Blocked signals also keep the view from hearing about the new rows, which is why the grid is
    // reset after the loop.
    const QSignalBlocker block(model_);
    int number = 1;
    for (const auto& [code, line] : balances_) {
        QList<QStandardItem*> items;
        for (int column = 0; column < ColumnCount; ++column) {
            auto* item = new GridStandardTextItem;
            // Only the actual amount can be typed over; the system amount beside it keeps the
            // figure taken from the balances.
            item->setEditable(column == ColSJJE);
            items << item;
        }
        items[ColXZ]->setCheckable(true);
        items[ColXZ]->setCheckState(Qt::Unchecked);
        items[ColXH]->setText(QString::number(number++));
        items[ColKMDM]->setText(code);
        items[ColPKMDM]->setText(line.PKMDM);
        items[ColKMMC]->setText(line.KMMC);
        items[ColQCJF]->setText(amountText(line.QCJF));
        items[ColQCDF]->setText(amountText(line.QCDF));
        items[ColLJJF]->setText(amountText(line.LJJF));
        items[ColLJDF]->setText(amountText(line.LJDF));
        items[ColQMJF]->setText(amountText(line.QMJF));
        items[ColQMDF]->setText(amountText(line.QMDF));
        items[ColXTJE]->setText(amountText(line.XTJE));
        items[ColSJJE]->setText(amountText(line.SJJE));
        items[ColEX]->setText(QStringLiteral("明细账"));
        model_->appendRow(items);
    }
    grid_->reset();
}

// Copies the rule into the controls. Both cell boxes receive the same cell, since either panel may
// be the one in use.
void TValueForSelForm::TakeRule()
{
    for (QComboBox* box : {edtCellXY_, edtCellXY2_}) {
        box->clear();
        box->addItem(rule_->CellXY);
        box->setCurrentIndex(0);
    }
    // Just the value 2 means batch. Any other value selects single mode, and FillTypeChosen below
    // then stores 1 in the rule.
    rdolx_->button(rule_->CellType == 2 ? 1 : 0)->setChecked(true);
    if (rule_->CellType == 2) {
        for (int i = 0; i < 7; ++i) {
            // Without the blocker FieldBoxToggled would run for each box and suggest or clear
            // columns while the rule is still being copied.
            const QSignalBlocker block(fieldBoxes_[i]);
            fieldBoxes_[i]->setChecked(false);
            columnBoxes_[i]->setCurrentIndex(-1);
            columnBoxes_[i]->setEditText(QString());
        }
        const QStringList boxNames = QStringList{kNameField} + kFieldNames;
        // "科目名称--->B,期末借方--->D" ticks box 0 with column B and box 5 with column D. Entries without
        // an arrow or with an unknown field name are passed over.
        for (const QString& entry : rule_->RuleSets.split(u',', Qt::SkipEmptyParts)) {
            const qsizetype arrow = entry.indexOf(kArrow);
            if (arrow < 0)
                continue;
            const int index = int(boxNames.indexOf(entry.left(arrow)));
            if (index < 0)
                continue;
            const QSignalBlocker block(fieldBoxes_[index]);
            fieldBoxes_[index]->setChecked(true);
            columnBoxes_[index]->setEditText(entry.mid(arrow + kArrow.size()));
            HighlightColumn(FieldColumn(index), true);
        }
    } else {
        // The part before the arrow names the field: "期末借方--->C5" gives index 4. An unknown or
        // empty name falls back to index 0.
        const int field = int(kFieldNames.indexOf(rule_->RuleSets.section(kArrow, 0, 0)));
        cboField_->setCurrentIndex(field < 0 ? 0 : field);
    }
    // Called explicitly because setting the same field index again sends no signal. It shows the
    // right panel and, in single mode, fills the amount columns.
    FillTypeChosen();
    memKey_->setPlainText(rule_->KeyWords);
    memBz_->setPlainText(rule_->Remark);
    memList_->setPlainText(rule_->eWordsList);
}

// Ticks the rows the rule stands for, deciding row by row. A code among the rule's saved lines
// wins; otherwise the keywords and chosen names decide. Ticks left from an earlier use are removed
// first.
void TValueForSelForm::Preselect()
{
    bool any = false;
    {
        // Each SetTicked would otherwise reach ItemChanged, which unticks related accounts and
        // adds up the total anew for every row.
        suppress_ = true;
        const QStringList keywords = lines(memKey_->toPlainText());
        const QStringList chosen = lines(memList_->toPlainText());
        for (int row = 0; row < model_->rowCount(); ++row) {
            SetTicked(row, false);
            const QString code = Text(row, ColKMDM);
            const QString name = Text(row, ColKMMC);
            bool tick = false;
            if (auto it = rule_->Lines.find(code); it != rule_->Lines.end()) {
                tick = true;
                // Puts back the amount saved with the rule, which may have been typed by hand: a
                // balance of 100 corrected to 80 shows 80 again.
                if (rule_->CellType == 1)
                    model_->item(row, ColSJJE)->setText(amountText(it->second.SJJE));
            } else if (!keywords.isEmpty()) {
                // Keywords alone match on part of the name. Once chosen names exist they decide
                // instead, and the whole name must be equal, so an account the user left out is
                // not ticked again by its keyword.
                tick = anyOccursIn(keywords, name);
                if (!chosen.isEmpty())
                    tick = chosen.contains(name);
            } else {
                // Without keywords the chosen names serve as search texts and match on part of a
                // name. If there are none either, the row stays unticked.
                tick = anyOccursIn(chosen, name);
            }
            SetTicked(row, tick);
            any = any || tick;
        }
        suppress_ = false;
    }
    if (any) {
        Sum();
        ShowTickedOnly();
    } else {
        // With nothing ticked, showing only ticked rows would leave an empty grid, so all accounts
        // are shown and the total is blank.
        ClearFilter();
        edtje_->clear();
    }
}

// Sends a change by the user to its handler: a tick may untick other rows, while an edited amount
// changes only the total.
void TValueForSelForm::ItemChanged(QStandardItem* item)
{
    if (suppress_)
        return;
    if (item->column() == ColXZ)
        Ticked(item->row());
    else if (item->column() == ColSJJE)
        Sum();
}

// Relatives are unticked before the total is formed, so that an account and its parent are not
// both in it. Removing a tick needs only the new total.
void TValueForSelForm::Ticked(int row)
{
    if (IsTicked(row))
        UntickRelatives(row);
    Sum();
}

void TValueForSelForm::UntickRelatives(int row)
{
    // An account and its ancestors or descendants are never summed together.
    const QString code = Text(row, ColKMDM);
    suppress_ = true;
    for (int other = 0; other < model_->rowCount(); ++other) {
        if (other == row || !IsTicked(other))
            continue;
        const QString otherCode = Text(other, ColKMDM);
        // Kinship is read from the codes: 1002 is contained in 100201, so ticking either one
        // unticks the other. The row passed in keeps its tick.
        if (code.contains(otherCode) || otherCode.contains(code))
            SetTicked(other, false);
    }
    suppress_ = false;
}

// Adds the actual amounts of all ticked rows, hidden ones included. An amount that cannot be
// parsed adds nothing. Ticked 1200.50 and -200.50 give a total of 1000.
void TValueForSelForm::Sum()
{
    // Added on the digits shown, so that the total is theirs to the cent.
    Figure sum;
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (!IsTicked(row))
            continue;
        if (const std::optional<Figure> amount = Figure::Parse(Text(row, ColSJJE)))
            sum = sum + *amount;
    }
    ShowWhole(edtje_, sum.Fixed(2));
}

// Sets the filter once from the present ticks. A row unticked afterwards stays visible until the
// filter is applied again.
void TValueForSelForm::ShowTickedOnly()
{
    for (int row = 0; row < model_->rowCount(); ++row)
        grid_->setRowHidden(row, !IsTicked(row));
}

// Changes visibility only; ticks and amounts stay as they are.
void TValueForSelForm::ClearFilter()
{
    for (int row = 0; row < model_->rowCount(); ++row)
        grid_->setRowHidden(row, false);
}

// Counts visible rows, not ticked ones, so it has to run after the rows were hidden or shown.
void TValueForSelForm::UpdateCount()
{
    int shown = 0;
    for (int row = 0; row < model_->rowCount(); ++row)
        shown += grid_->isRowHidden(row) ? 0 : 1;
    lblCount_->setText(QStringLiteral("记录: %1").arg(shown));
}

// Index 0 is the account name, 1 gives ColQCJF and 5 gives ColQCJF + 4, which is ColQMJF. This
// needs the six amount columns to be adjacent and in the order of kFieldNames.
int TValueForSelForm::FieldColumn(int fieldIndex)
{
    return fieldIndex == 0 ? ColKMMC : ColQCJF + fieldIndex - 1;
}

void TValueForSelForm::HighlightColumn(int column, bool on)
{
    QFont font = grid_->font();
    font.setBold(on);
    model_->setHeaderData(column, Qt::Horizontal, font, Qt::FontRole);
}

// Copies the chosen balance column into the system and the actual amount of every row, replacing
// amounts typed before. With no field chosen it removes the bold headings and leaves the amounts
// alone.
void TValueForSelForm::FieldChosen()
{
    const int field = cboField_->currentIndex();
    for (int i = 0; i < 6; ++i)
        HighlightColumn(ColQCJF + i, i == field);
    if (field < 0)
        return;
    {
        // Each setText on an actual amount would otherwise run Sum. With the signals blocked the
        // view misses the changes too, so it is repainted and the total formed once after the
        // loop.
        const QSignalBlocker block(model_);
        for (int row = 0; row < model_->rowCount(); ++row) {
            const QString value = Text(row, ColQCJF + field);
            model_->item(row, ColXTJE)->setText(value);
            model_->item(row, ColSJJE)->setText(value);
        }
    }
    grid_->viewport()->update();
    Sum();
}

// Makes panels, columns and headings follow the checked fill type, and records the type in the
// rule at once. The two amount columns are shown only in single mode, where they feed the total.
void TValueForSelForm::FillTypeChosen()
{
    const bool single = rdolx_->checkedId() == 0;
    panel1_->setVisible(single);
    panel2_->setVisible(!single);
    if (rule_)
        rule_->CellType = single ? 1 : 2;
    grid_->setColumnHidden(ColXTJE, !single);
    grid_->setColumnHidden(ColSJJE, !single);
    // The range covers every column that either mode can make bold, so no heading of the other
    // mode stays marked.
    for (int column = ColKMMC; column <= ColQMDF; ++column)
        HighlightColumn(column, false);
    if (single) {
        FieldChosen();
        group_->setTitle(QStringLiteral("余额数据表 - 填写单个单元格"));
    } else {
        for (int i = 0; i < 7; ++i)
            HighlightColumn(FieldColumn(i), fieldBoxes_[i]->isChecked());
        group_->setTitle(QStringLiteral("余额数据表 - 批量填写多个单元格"));
    }
}

void TValueForSelForm::FieldBoxToggled(int index)
{
    bool allEmpty = true;
    for (QComboBox* box : columnBoxes_)
        allEmpty = allEmpty && box->currentText().trimmed().isEmpty();
    QString letters;
    // Only while no column is set does the start cell give a suggestion: "B12" without its digits
    // is "B". Once one box holds a column, ticking another leaves its column for the user to fill
    // in.
    if (allEmpty)
        letters = edtCellXY2_->currentText().remove(QRegularExpression(QStringLiteral("[0-9]")));
    if (fieldBoxes_[index]->isChecked()) {
        if (!letters.isEmpty())
            columnBoxes_[index]->setEditText(letters);
        HighlightColumn(FieldColumn(index), true);
    } else {
        // Unticking also empties the column, so ticking the field again does not bring the old
        // letter back.
        columnBoxes_[index]->setCurrentIndex(-1);
        columnBoxes_[index]->setEditText(QString());
        HighlightColumn(FieldColumn(index), false);
    }
}

// Replaces all ticks by the keyword matches and then shows only the ticked rows. Without keywords
// it shows every row and keeps the ticks.
void TValueForSelForm::Search()
{
    const QStringList keywords = lines(memKey_->toPlainText());
    if (keywords.isEmpty()) {
        ClearFilter();
        UpdateCount();
        return;
    }
    bool any = false;
    suppress_ = true;
    for (int row = 0; row < model_->rowCount(); ++row) {
        const bool tick = anyOccursIn(keywords, Text(row, ColKMMC));
        SetTicked(row, tick);
        any = any || tick;
    }
    // Must be cleared before the relatives are dealt with, because UntickRelatives sets and clears
    // suppress_ itself.
    suppress_ = false;
    if (any) {
        // Goes from top to bottom, so the first of two related matches stays: with 1002 above
        // 100201, both found, 1002 keeps its tick and 100201 loses it and is then passed over.
        for (int row = 0; row < model_->rowCount(); ++row) {
            if (IsTicked(row))
                UntickRelatives(row);
        }
        Sum();
    } else {
        edtje_->clear();
    }
    // After a search without a match no row is ticked, so the grid is empty and the count is 0.
    ShowTickedOnly();
    UpdateCount();
}

// Works on the visible rows only: after a filter, "全选" ticks what is listed and leaves hidden rows
// as they are.
void TValueForSelForm::TickAll(bool on)
{
    suppress_ = true;
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (!grid_->isRowHidden(row))
            SetTicked(row, on);
    }
    suppress_ = false;
    if (on) {
        Sum();
    } else {
        edtje_->clear();
        ClearFilter();
    }
    UpdateCount();
}

// Needs a rule, whose account and year locate the data. The user is told when the table is absent;
// a row without a code, or a year without a period range, ends the call silently.
void TValueForSelForm::DetailLedger(int row)
{
    if (!exp_.YearFolderHasTable(rule_->AccountID, rule_->FiscalYear, QStringLiteral("t_SetTableShow"))) {
        ZarnMessageBox::Show(this, QStringLiteral("当前没有企业详细财务数据"), QStringLiteral("提示"),
                             ZarnMessageBox::Icon::Information);
        return;
    }
    const auto range = exp_.GetPeriodRange(rule_->AccountID, rule_->FiscalYear);
    const QString code = Text(row, ColKMDM);
    if (code.isEmpty() || !range)
        return;
    // The year folder's database is opened before the hook is called, and if opening fails the
    // hook is not called.
    if (exp_.OpenDatabaseAt(exp_.YearFolder(rule_->AccountID, rule_->FiscalYear)) && OnDetailLedger)
        OnDetailLedger(code, range->Begin, range->End);
}

// Checks the input, writes the choice into the rule and closes with mrOk. Single mode stores cell,
// field and total and writes no cell itself. Batch mode checks the column settings first and also
// writes the block into the workbook. A failed check leaves the window open for correction.
void TValueForSelForm::Confirm()
{
    bool any = false;
    for (int row = 0; row < model_->rowCount() && !any; ++row)
        any = IsTicked(row);
    if (!any) {
        ZarnMessageBox::Show(this, QStringLiteral("请打勾选择科目"), QStringLiteral("提示"),
                             ZarnMessageBox::Icon::Information);
        return;
    }
    if (rule_->CellType == 1) {
        // The total is formed anew because TotalValue is taken from the text of its box.
        Sum();
        rule_->CellXY = edtCellXY_->currentText();
        rule_->KeyWords = memKey_->toPlainText().trimmed();
        rule_->Remark = memBz_->toPlainText().trimmed();
        // TakeRule reads this back later: field, arrow and cell, as in "期末借方--->C5".
        rule_->RuleSets = cboField_->currentText() + kArrow + edtCellXY_->currentText();
        rule_->TotalValue = edtje_->text();
        rule_->SaveAsStandard = chkbz_->isChecked();
        CollectLines();
        done(mrOk);
        return;
    }
    QString ruleSets;
    int startRow = 0;
    // Has to be set before BuildBatchRuleSets, which takes the start row from the rule's cell and
    // not from the combo box.
    rule_->CellXY = edtCellXY2_->currentText();
    if (!BuildBatchRuleSets(ruleSets, startRow))
        return;
    rule_->KeyWords = memKey_->toPlainText().trimmed();
    rule_->Remark = memBz_->toPlainText().trimmed();
    rule_->RuleSets = ruleSets;
    rule_->SaveAsStandard = chkbz_->isChecked();
    // A batch has no single total, so a fixed zero is stored.
    rule_->TotalValue = QStringLiteral("0");
    WriteBlock(startRow);
    CollectLines();
    if (book_) {
        const TCellPoint start = CellPointFromString(rule_->CellXY);
        const int sheet = book_->activeSheet();
        // The whole style is read and only its background changed, so the number format and other
        // settings of the start cell are kept.
        workbook::CellStyle style = book_->cellStyle(sheet, start.Col, start.Row);
        style.background = kRuleCellColour;
        book_->setCellStyle(sheet, start.Col, start.Row, style);
        book_->recalculate();
    }
    done(mrOk);
}

// Checks each ticked field and builds the RuleSets text. At the first problem it tells the user,
// puts the focus on the column box if one is concerned, and returns false without touching
// ruleSets.
bool TValueForSelForm::BuildBatchRuleSets(QString& ruleSets, int& startRow)
{
    static const QRegularExpression columnPattern(QStringLiteral("^[A-Za-z]{1,2}$"));
    try {
        // Rows are counted from 0 in a TCellPoint and from 1 in a cell name: "B12" has Row 11 and
        // gives 12 here. An unreadable cell gives 0, which makes every ticked field fail the check
        // below.
        startRow = CellPointFromString(rule_->CellXY.trimmed()).Row + 1;
    } catch (const std::exception&) {
        startRow = 0;
    }
    const QStringList boxNames = QStringList{kNameField} + kFieldNames;
    QStringList entries;
    for (int i = 0; i < 7; ++i) {
        if (!fieldBoxes_[i]->isChecked())
            continue;
        const QString letters = columnBoxes_[i]->currentText().trimmed();
        if (letters.isEmpty()) {
            ZarnMessageBox::Show(this, QStringLiteral("【%1】的对应列不能为空").arg(boxNames[i]), QStringLiteral("提示"),
                                 ZarnMessageBox::Icon::Information);
            columnBoxes_[i]->setFocus();
            return false;
        }
        // The pattern admits one or two letters. The parse that follows, with the start row added,
        // also turns down letters that do not form a cell name.
        bool valid = startRow > 0 && columnPattern.match(letters).hasMatch();
        if (valid) {
            try {
                CellPointFromString(letters + QString::number(startRow));
            } catch (const std::exception&) {
                valid = false;
            }
        }
        if (!valid) {
            ZarnMessageBox::Show(this,
                                 QStringLiteral("检查发现【%1】单元格名字填写有格式错误, 请修改").arg(boxNames[i]),
                                 QStringLiteral("提示"), ZarnMessageBox::Icon::Information);
            columnBoxes_[i]->setFocus();
            return false;
        }
        entries << boxNames[i] + kArrow + letters;
    }
    // Reached with no entries only when no field box is ticked, since a ticked one either adds an
    // entry or returns earlier.
    if (entries.isEmpty()) {
        ZarnMessageBox::Show(this, QStringLiteral("字段-列对应设置未完成, 请打勾选择字段并从下拉列表中选择表单列"),
                             QStringLiteral("提示"), ZarnMessageBox::Icon::Information);
        return false;
    }
    ruleSets = entries.join(u',');
    return true;
}

// Writes each ticked account to its own sheet row, hidden ones included, with each ticked field in
// its column. Starting at row 12, three ticked accounts fill rows 12, 13 and 14. Column letters
// and start row must have passed BuildBatchRuleSets.
void TValueForSelForm::WriteBlock(int startRow)
{
    writtenCells_.clear();
    if (!book_)
        return;
    const int sheet = book_->activeSheet();
    int rowNumber = startRow;
    // A figure goes only where the user could type it, and only one a
    // typed figure could be; the cells that take none are named afterwards.
    QStringList refused;
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (!IsTicked(row))
            continue;
        for (int i = 0; i < 7; ++i) {
            if (!fieldBoxes_[i]->isChecked())
                continue;
            const QString text = Text(row, FieldColumn(i));
            // An empty amount leaves the target cell alone. The name, index 0, is not held back by
            // this test.
            if (i > 0 && text.isEmpty())
                continue;
            const QString cellName = columnBoxes_[i]->currentText().trimmed().toUpper() + QString::number(rowNumber);
            const TCellPoint cell = CellPointFromString(cellName);
            // Read before anything is written, because writtenCells_ records the former text
            // beside the new one.
            const QString before = book_->storedText(sheet, cell.Col, cell.Row);
            if (!book_->acceptsInput(sheet, cell.Col, cell.Row)) {
                refused << QStringLiteral("%1（%2）：此单元格不能输入").arg(cellName, text);
                continue;
            }
            if (CellEditChecks::HasTooManyDigits(*book_, book_->cellStyle(sheet, cell.Col, cell.Row), text)) {
                refused << QStringLiteral("%1（%2）：%3")
                               .arg(cellName, text, QString::fromUtf16(CellEditChecks::kTooManyDigitsRefusal));
                continue;
            }
            const workbook::CellStyle style = book_->cellStyle(sheet, cell.Col, cell.Row);
            // Style and contents are taken before the write: the test below needs the style the
            // cell had, and a refused text needs the old contents to go back.
            const std::optional<workbook::Cell> saved = CellEditChecks::SaveCell(*book_, sheet, cell.Col, cell.Row);
            book_->setCellText(sheet, cell.Col, cell.Row, text);
            // A name or code is never put over a figure.
            const workbook::CellValue written = book_->value(sheet, cell.Col, cell.Row);
            // Whether the text counts as a number is known only after the workbook has taken it.
            // In a cell meant for figures anything else is undone and reported.
            if ((CellEditChecks::IsAmountCell(style) || style.numberFormat == 1) && !text.trimmed().isEmpty()
                && !written.isNumber()) {
                CellEditChecks::RestoreCell(*book_, sheet, cell.Col, cell.Row, saved);
                refused << QStringLiteral("%1（%2）：%3")
                               .arg(cellName, text, QString::fromUtf16(CellEditChecks::kInvalidInputWarning));
                continue;
            }
            // One record per cell really written, in the order cell name, former text, new text,
            // joined by commas. Refused cells are not in it.
            writtenCells_ << QStringList{cellName, before, text}.join(u',');
        }
        book_->recalculate();
        // The row advances for each ticked account even if all its cells were refused, so the
        // accounts below keep their places.
        ++rowNumber;
    }
    if (!refused.isEmpty())
        ZarnMessageBox::Show(this,
                             QStringLiteral("以下单元格未写入取得的数据，单元格保留原值：\r\n")
                                 + refused.join(QStringLiteral("\r\n")),
                             QStringLiteral("提示"), ZarnMessageBox::Icon::Warning);
}

// Rebuilds the rule's lines from the ticked rows. Amounts are read back from the grid texts, so
// SJJE carries what the user typed and the others carry the figures as shown.
void TValueForSelForm::CollectLines()
{
    rule_->Lines.clear();
    QStringList names;
    for (int row = 0; row < model_->rowCount(); ++row) {
        if (!IsTicked(row))
            continue;
        TKMBalanceList line;
        line.AccountID = rule_->AccountID;
        line.FiscalYear = rule_->FiscalYear;
        line.KMDM = Text(row, ColKMDM);
        line.KMMC = Text(row, ColKMMC);
        line.PKMDM = Text(row, ColPKMDM);
        line.QCJF = Figure::Number(Text(row, ColQCJF));
        line.QCDF = Figure::Number(Text(row, ColQCDF));
        line.LJJF = Figure::Number(Text(row, ColLJJF));
        line.LJDF = Figure::Number(Text(row, ColLJDF));
        line.QMJF = Figure::Number(Text(row, ColQMJF));
        line.QMDF = Figure::Number(Text(row, ColQMDF));
        line.XTJE = Figure::Number(Text(row, ColXTJE));
        line.SJJE = Figure::Number(Text(row, ColSJJE));
        // Keyed by account code, which is how Preselect finds the rows again.
        rule_->Lines[line.KMDM] = line;
        names << line.KMMC;
    }
    memList_->setPlainText(names.join(u'\n'));
    // One name per line, the form that Preselect splits and compares when the rule is opened
    // again.
    rule_->eWordsList = memList_->toPlainText().trimmed();
}

// Needs a rule for its RuleID. exec returns when the history window is closed, and deleting it
// then keeps closed windows from piling up as children of this one.
void TValueForSelForm::ShowHistory()
{
    auto* history = new TValueForSelHisForm(exp_, this);
    history->SetRuleId(rule_->RuleID);
    history->exec();
    delete history;
}

bool TValueForSelForm::IsTicked(int row) const
{
    return model_->item(row, ColXZ)->checkState() == Qt::Checked;
}

// Setting a new state sends itemChanged, so code that ticks many rows sets suppress_ first and
// calls Sum once afterwards where a total is wanted.
void TValueForSelForm::SetTicked(int row, bool on)
{
    model_->item(row, ColXZ)->setCheckState(on ? Qt::Checked : Qt::Unchecked);
}

// The row must exist in the model; FillGrid gives each of its columns an item, so the item is
// there for every column.
QString TValueForSelForm::Text(int row, int column) const
{
    return model_->item(row, column)->text();
}
