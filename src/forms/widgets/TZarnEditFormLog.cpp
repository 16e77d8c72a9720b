// The editor window's edit-log page: the logged cells of the account, the
// log rows of the open form, and the notes the user keeps on own edits.

#include "TZarnEditForm.h"

#include "CellAddress.h"
#include "JoinedTransaction.h"
#include "SystemConfigKey.h"
#include "TZarnEditFrame.h"
#include "TZarnSytemConfig.h"
#include "TableQuery.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QApplication>
#include <QComboBox>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QVBoxLayout>

namespace {

// Columns of the log model, in the order of the header labels in buildLogPage. Inserting one means
// changing those labels too, and the cell filling in SelectLogItem if the query changes.
enum LogColumn {
    ColRecordID,
    ColSheetName,
    ColSheetIndex,
    ColCellXY,
    ColOldValue,
    ColNewValue,
    ColBalance,
    ColEditSM,
    ColEditOr,
    ColEditOrName,
    ColEditDateTime,
    LogColumnCount
};

// The log grid; it can hand a pending cell edit to its model before a save.
class LogGrid : public QTableView {
    Q_OBJECT
public:
    using QTableView::QTableView;
    // Typed text stays in the editor widget until it is committed, so a save that reads the model
    // would miss it. The editor is found through the keyboard focus; when the focus is outside the
    // grid nothing is committed.
    void PostEdit()
    {
        if (state() != QAbstractItemView::EditingState)
            return;
        QWidget* editor = QApplication::focusWidget();
        if (editor && isAncestorOf(editor)) {
            commitData(editor);
            closeEditor(editor, QAbstractItemDelegate::NoHint);
        }
    }
};

} // namespace

// Builds the page and wires its signals; the log is not read here but when ShowEditLogPage opens
// the page.
void TZarnEditForm::buildLogPage()
{
    auto* page = new QWidget(cxPageControl1_);
    page->setObjectName(QStringLiteral("cxTabSheet2"));
    auto* layout = new QVBoxLayout(page);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* top = new QWidget(page);
    top->setObjectName(QStringLiteral("pnlLogTop"));
    auto* topLayout = new QHBoxLayout(top);
    topLayout->addWidget(new QLabel(QStringLiteral("请选择或者输入单元格坐标"), top));
    cmbCellLx_ = new QComboBox(top);
    cmbCellLx_->setObjectName(QStringLiteral("cmbCellLx"));
    cmbCellLx_->setMinimumWidth(240);
    topLayout->addWidget(cmbCellLx_);
    auto* save = new QPushButton(QStringLiteral("保存"), top);
    save->setObjectName(QStringLiteral("btnLogSave"));
    topLayout->addWidget(save);
    auto* reset = new QPushButton(QStringLiteral("重置查询"), top);
    reset->setObjectName(QStringLiteral("btnLogReset"));
    topLayout->addWidget(reset);
    topLayout->addStretch(1);
    layout->addWidget(top);

    logModel_ = new QStandardItemModel(0, LogColumnCount, this);
    logModel_->setObjectName(QStringLiteral("qQueryLog"));
    logModel_->setHorizontalHeaderLabels({QStringLiteral("RecordID"), QStringLiteral("表名"),
                                          QStringLiteral("SheetIndex"), QStringLiteral("单元格"),
                                          QStringLiteral("旧值"), QStringLiteral("新值"), QStringLiteral("差额 "),
                                          QStringLiteral("修改说明"), QStringLiteral("修改人"),
                                          QStringLiteral("修改人名称"), QStringLiteral("修改时间")});
    auto* grid = new LogGrid(page);
    grdLog_ = grid;
    grdLog_->setObjectName(QStringLiteral("grdQueryLog"));
    grdLog_->setModel(logModel_);
    // Hidden but still needed: SaveLogNotes finds the database row by the record id, and
    // SelectLogItem compares the sheet index.
    grdLog_->setColumnHidden(ColRecordID, true);
    grdLog_->setColumnHidden(ColSheetIndex, true);
    grdLog_->setSelectionBehavior(QAbstractItemView::SelectRows);
    // Double click is left out of the edit triggers because it jumps to the logged cell instead.
    grdLog_->setEditTriggers(QAbstractItemView::SelectedClicked | QAbstractItemView::EditKeyPressed
                             | QAbstractItemView::AnyKeyPressed);
    grdLog_->horizontalHeader()->setSectionResizeMode(ColEditSM, QHeaderView::Stretch);
    layout->addWidget(grdLog_, 1);
    cxPageControl1_->addTab(page, QStringLiteral("修改日志"));

    connect(cmbCellLx_, &QComboBox::currentIndexChanged, this, [this](int index) {
        // While filling_ is set the combo box is being rebuilt and its index does not yet match
        // logCells_, so the change is ignored.
        if (!filling_ && index >= 0)
            guarded([this, index] { SelectLogItem(index); });
    });
    connect(reset, &QPushButton::clicked, this, [this] {
        guarded([this] {
            if (cmbCellLx_->count() > 0)
                cmbCellLx_->setCurrentIndex(0);
            // Called explicitly because setting index 0 sends no signal when it is already
            // current, and the rows would then not be read again.
            SelectLogItem(0);
        });
    });
    connect(save, &QPushButton::clicked, this, [this] { guarded([this] { SaveLogNotes(); }); });
    connect(grdLog_, &QAbstractItemView::doubleClicked, this,
            [this](const QModelIndex& index) { guarded([this, index] { GoToLogRow(index.row()); }); });
    // Follows clicks, not page changes, so the setCurrentIndex calls inside ShowEditLogPage do not
    // lead back here.
    connect(cxPageControl1_, &QTabWidget::tabBarClicked, this, [this](int index) {
        if (index >= 0 && index != cxPageControl1_->currentIndex())
            guarded([this, index] { ShowEditLogPage(index == 1); });
    });
}

// Opening the page reads the log afresh; leaving it empties the combo box, the rows and logCells_
// together, so no stale cell list survives until the next visit.
void TZarnEditForm::ShowEditLogPage(bool show)
{
    QAction* action = Action("actEditLogData");
    if (!show) {
        cxPageControl1_->setCurrentIndex(0);
        action->setText(QStringLiteral("查看修改日志"));
        filling_ = true;
        cmbCellLx_->clear();
        filling_ = false;
        logModel_->removeRows(0, logModel_->rowCount());
        logCells_.clear();
        return;
    }
    cxPageControl1_->setCurrentIndex(1);
    action->setText(QStringLiteral("返回表单界面"));
    fillLogCells();
}

// Fills the combo box and logCells_ side by side. Two fixed entries come first, so combo index i
// stands for logCells_[i - 2]; SelectLogItem depends on that offset.
void TZarnEditForm::fillLogCells()
{
    filling_ = true;
    cmbCellLx_->clear();
    logCells_.clear();
    cmbCellLx_->addItem(QStringLiteral("---当前表单---"));
    cmbCellLx_->addItem(QStringLiteral("---全部表单---"));
    int selected = 0;
    if (editFrame_) {
        const int activePage = editFrame_->Book().activeSheet();
        const QString activeCell = editFrame_->CurrentCellName();
        tabledb::Query q(*editFrame_->Context().Database,
                         QStringLiteral("select distinct SheetName, SheetIndex, CellXY from t_CellValueEdit_Log "
                                        "where AccountID=:account order by SheetIndex, CellXY"));
        q.bind(QStringLiteral("account"), GetAccountID());
        while (q.next()) {
            const int sheet = q.value(1).toInt();
            const QString cell = q.value(2).toString();
            QString text = q.value(0).toString() + QStringLiteral(": ") + cell;
            // The entry for the cell the user stands on is put in brackets and preselected.
            // Without such an entry the selection stays at 0, the active sheet.
            if (sheet == activePage && !activeCell.isEmpty() && cell.compare(activeCell, Qt::CaseInsensitive) == 0) {
                text = QStringLiteral("【") + text + QStringLiteral("】");
                // Taken before addItem, when the count equals the index the new entry will get.
                selected = cmbCellLx_->count();
            }
            cmbCellLx_->addItem(text);
            logCells_.emplace_back(sheet, cell);
        }
    }
    cmbCellLx_->setCurrentIndex(selected);
    filling_ = false;
    // The signal was held back by filling_, so the rows of the chosen entry are loaded by this
    // direct call.
    SelectLogItem(selected);
}

// Reads the login to display name map again for each selection. A login that is not in the table
// gives an empty name in the grid.
void TZarnEditForm::openLogUsers()
{
    logUserNames_.clear();
    if (!editFrame_)
        return;
    tabledb::Query q(*editFrame_->Context().Database, QStringLiteral("select UserName, Name from \"User\""));
    while (q.next())
        logUserNames_.insert(q.value(0).toString(), q.value(1).toString());
}

// Index 0 shows the open form's log for the active sheet, 1 for all its sheets, and from 2 on for
// one cell. Index 3, for example, takes logCells_[1] and adds both the sheet and the cell
// condition. A negative index, or no open form, leaves the grid empty.
void TZarnEditForm::SelectLogItem(int index)
{
    logModel_->removeRows(0, logModel_->rowCount());
    if (!editFrame_ || !formMD_ || index < 0)
        return;
    const int activePage = editFrame_->Book().activeSheet();
    QString sql = QStringLiteral(
        "select rowid, SheetName, SheetIndex, CellXY, OldValue, NewValue, Balance, EditSM, EditOr, EditDateTime "
        "from t_CellValueEdit_Log where AccountID=:account and FormUrl=:url");
    // The bounds test keeps an index beyond the list from reaching logCells_; such an index gets
    // no sheet or cell condition.
    const bool cellItem = index >= 2 && std::size_t(index - 2) < logCells_.size();
    if (index == 0 || cellItem)
        sql += QStringLiteral(" and SheetIndex=:sheet");
    if (cellItem)
        sql += QStringLiteral(" and CellXY=:cell");
    sql += QStringLiteral(" order by SheetIndex, CellXY, EditDateTime");
    tabledb::Query q(*editFrame_->Context().Database, sql);
    q.bind(QStringLiteral("account"), GetAccountID()).bind(QStringLiteral("url"), formMD_->URL);
    // The bindings repeat the conditions under which the placeholders were added above; the two
    // places must change together.
    if (index == 0)
        q.bind(QStringLiteral("sheet"), activePage);
    if (cellItem) {
        const auto& [sheet, cell] = logCells_[std::size_t(index - 2)];
        q.bind(QStringLiteral("sheet"), sheet).bind(QStringLiteral("cell"), cell.toUpper());
    }
    openLogUsers();
    const QString me = editFrame_->Context().Config->Text(ConfigKey::LoginName);
    while (q.next()) {
        QList<QStandardItem*> row;
        for (int c = 0; c < LogColumnCount; ++c) {
            auto* item = new QStandardItem;
            // Items start out read-only; the note of an own edit is the one exception, granted
            // further down.
            item->setFlags(Qt::ItemIsEnabled | Qt::ItemIsSelectable);
            row << item;
        }
        // Stored as a number so that SaveLogNotes gets the exact row id back from the model.
        row[ColRecordID]->setData(q.value(0).toLongLong(), Qt::DisplayRole);
        row[ColSheetName]->setText(q.value(1).toString());
        row[ColSheetIndex]->setData(q.value(2).toInt(), Qt::DisplayRole);
        row[ColCellXY]->setText(q.value(3).toString());
        row[ColOldValue]->setText(q.value(4).toString());
        row[ColNewValue]->setText(q.value(5).toString());
        row[ColBalance]->setText(q.value(6).toString());
        row[ColEditSM]->setText(q.value(7).toString());
        const QString editor = q.value(8).toString();
        row[ColEditOr]->setText(editor);
        // This column comes from the user map and not from the query, so from here on model
        // columns run one ahead of query columns: the edit time is query value 9 but model column
        // 10.
        row[ColEditOrName]->setText(logUserNames_.value(editor));
        row[ColEditDateTime]->setText(q.value(9).toString());
        // A value wider than its column is cut short on show: the whole of
        // it is its tooltip. A note is the user's to change, so it has none.
        for (int c = ColSheetName; c < LogColumnCount; ++c)
            if (c != ColEditSM && c != ColSheetIndex)
                row[c]->setToolTip(row[c]->text());
        // Notes are kept by whoever made the edit.
        if (!me.isEmpty() && editor == me)
            row[ColEditSM]->setFlags(row[ColEditSM]->flags() | Qt::ItemIsEditable);
        logModel_->appendRow(row);
    }
    // The wide selections may list many cells, so the first row of the cell the user stands on is
    // made current. A single-cell selection needs no such search.
    if (index <= 1) {
        const QString activeCell = editFrame_->CurrentCellName();
        for (int r = 0; r < logModel_->rowCount(); ++r) {
            if (logModel_->item(r, ColSheetIndex)->data(Qt::DisplayRole).toInt() == activePage
                && logModel_->item(r, ColCellXY)->text().compare(activeCell, Qt::CaseInsensitive) == 0) {
                grdLog_->setCurrentIndex(logModel_->index(r, ColCellXY));
                break;
            }
        }
    }
}

// Writes the notes of the listed rows back in one transaction. Rows are offered to the database
// without checking for changes here; the update's own conditions drop those that are unchanged or
// belong to someone else.
void TZarnEditForm::SaveLogNotes()
{
    if (!editFrame_)
        return;
    // Has to come before the model is read, or the note still being typed would be left out.
    static_cast<LogGrid*>(grdLog_)->PostEdit();
    tabledb::Database& db = *editFrame_->Context().Database;
    const QString me = editFrame_->Context().Config->Text(ConfigKey::LoginName);
    // The grid lets the user change notes of own edits only; the update holds
    // to the same rule, so no other way into the rows changes someone else's.
    RunJoiningTransaction(db, {QStringLiteral("t_CellValueEdit_Log")}, [&] {
        for (int r = 0; r < logModel_->rowCount(); ++r) {
            const QString note = logModel_->item(r, ColEditSM)->text();
            // A comparison with SQL NULL is never true, so ifnull lets a first note replace a
            // missing one, and a null string is turned into an empty one so that clearing a note
            // is also written.
            tabledb::Query(db, QStringLiteral("update t_CellValueEdit_Log set EditSM=:note where rowid=:id "
                                              "and EditOr=:me and ifnull(EditSM, '')<>:note"))
                .bind(QStringLiteral("note"), note.isNull() ? QStringLiteral("") : note)
                .bind(QStringLiteral("id"), logModel_->item(r, ColRecordID)->data(Qt::DisplayRole).toLongLong())
                .bind(QStringLiteral("me"), me)
                .exec();
        }
    });
    ZarnMessageBox::Show(this, QStringLiteral("保存成功"), QStringLiteral("提示"), ZarnMessageBox::Icon::Information);
}

void TZarnEditForm::GoToLogRow(int row)
{
    if (!editFrame_ || row < 0 || row >= logModel_->rowCount())
        return;
    // Copied first, because leaving the log page removes the rows it is read from.
    const QString cell = logModel_->item(row, ColCellXY)->text();
    ShowEditLogPage(false);
    int col = 0, r = 0;
    // A name that cannot be parsed still returns the user to the form, with the current cell
    // unchanged.
    if (workbook::parseCellName(cell, &col, &r))
        editFrame_->SetCurrentCell(col, r);
}

#include "TZarnEditFormLog.moc"
