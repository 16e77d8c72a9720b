/*
 * Shows the sheet rights of one form right row in a grid and lets them be changed. Each showing of
 * the window runs FormShow, which seeds missing rows from the template, reads them through load()
 * and locks the editors. The edit action unlocks them, and the save action writes the rows back in
 * one transaction and reloads. Editors put a new value straight into rows_, so that vector, not
 * the grid, is what gets saved. RightID, FormTypeName and Editable must be set before the window
 * shows, because FormShow reads them.
 */
#include "TUserFormSheetRightForm.h"

#include "TRightSetEditor.h"
#include "TableDatabase.h"
#include "TableQuery.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QHeaderView>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

namespace {

const QString kCaption = QStringLiteral("提示");

const TRightSetEditor::Choices& sheetChoices()
{
    // The numbers are the values stored in the RightSet column, so changing one changes the
    // meaning of saved rows.
    static const TRightSetEditor::Choices choices{
        {-1, QStringLiteral("不可见")}, {0, QStringLiteral("只读")}, {1, QStringLiteral("可编辑")}};
    return choices;
}

enum Column { ColIndex, ColName, ColRight, ColID, ColumnCount };

} // namespace

TUserFormSheetRightForm::TUserFormSheetRightForm(tabledb::Database& database, QWidget* parent)
    : QDialog(parent), database_(database)
{
    setObjectName(QStringLiteral("UserFormSheetRightForm"));
    setWindowTitle(QStringLiteral("报表表单权限"));
    auto* layout = new QVBoxLayout(this);
    auto* bar = new QToolBar(this);
    bar->setObjectName(QStringLiteral("ToolBar"));
    const struct {
        const char* name;
        const char* caption;
        void (TUserFormSheetRightForm::*handler)();
    } specs[] = {
        {"actEdit", " 编辑 ", &TUserFormSheetRightForm::actEditExecute},
        {"actSave", " 保存 ", &TUserFormSheetRightForm::actSaveExecute},
        {"actExit", " 关闭 ", &TUserFormSheetRightForm::actExitExecute},
    };
    for (const auto& s : specs) {
        QAction* a = bar->addAction(QString::fromUtf8(s.caption));
        // Action() looks actions up by this object name, so renaming one here also means changing
        // the lookups in FormShow.
        a->setObjectName(QLatin1String(s.name));
        connect(a, &QAction::triggered, this, s.handler);
        actions_.push_back(a);
    }
    layout->addWidget(bar);
    grid_ = new QTableWidget(0, ColumnCount, this);
    grid_->setObjectName(QStringLiteral("gridTableView"));
    grid_->setHorizontalHeaderLabels(
        {QStringLiteral("表单号"), QStringLiteral("表单名称"), QStringLiteral("权限设置"), QStringLiteral("ID")});
    grid_->setColumnHidden(ColID, true);
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->verticalHeader()->setVisible(false);
    grid_->setColumnWidth(ColIndex, 70);
    grid_->horizontalHeader()->setSectionResizeMode(ColName, QHeaderView::Stretch);
    grid_->setColumnWidth(ColRight, 230);
    layout->addWidget(grid_, 1);
    resize(520, 360);
}

// Gives nullptr for an unknown name; FormShow uses the result without a test.
QAction* TUserFormSheetRightForm::Action(const QString& objectName) const
{
    for (QAction* a : actions_) {
        if (a->objectName() == objectName)
            return a;
    }
    return nullptr;
}

void TUserFormSheetRightForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    FormShow();
}

void TUserFormSheetRightForm::FormShow()
{
    Action(QStringLiteral("actEdit"))->setVisible(Editable);
    Action(QStringLiteral("actSave"))->setVisible(Editable);
    tabledb::Query any(database_, QStringLiteral("select 1 from UserFormSheetRight where ID = :id"));
    any.bind(QStringLiteral("id"), RightID);
    // A single existing row stops the copy, so rights saved earlier are not overwritten by the
    // template.
    if (!any.next()) {
        // With RightID 7 and three template rows for the form type, this adds three rows with ID 7
        // and an empty Name. Without template rows nothing is added, and the next showing tries
        // again.
        tabledb::Query copy(database_,
                            QStringLiteral("insert into UserFormSheetRight(ID, SheetIndex, SheetName, RightSet, Name) "
                                           "select :id, SheetIndex, SheetName, RightSet, '' from UserFormSheetRight "
                                           "where ID = 0 and Name = :name order by SheetIndex"));
        copy.bind(QStringLiteral("id"), RightID).bind(QStringLiteral("name"), FormTypeName);
        copy.exec();
    }
    load();
    setRightsEditable(false);
}

void TUserFormSheetRightForm::load()
{
    rows_.clear();
    // All sheets of a form right share one ID, so rowid is read as well; saving needs it to update
    // exactly one sheet.
    tabledb::Query q(database_, QStringLiteral("select rowid, SheetIndex, SheetName, RightSet from "
                                               "UserFormSheetRight where ID = :id order by SheetIndex"));
    q.bind(QStringLiteral("id"), RightID);
    while (q.next()) {
        Row row;
        row.RowID = q.value(0).toLongLong();
        row.SheetIndex = q.value(1).toInt();
        row.SheetName = q.value(2).toString();
        // A null right stays an empty optional, distinct from 0 (read only), and is saved as null
        // again.
        if (!q.value(3).isNull())
            row.RightSet = q.value(3).toInt();
        rows_.push_back(row);
    }
    grid_->setRowCount(int(rows_.size()));
    for (int r = 0; r < int(rows_.size()); ++r) {
        const Row& row = rows_[size_t(r)];
        grid_->setItem(r, ColIndex, new QTableWidgetItem(QString::number(row.SheetIndex)));
        grid_->setItem(r, ColName, new QTableWidgetItem(row.SheetName));
        grid_->setItem(r, ColID, new QTableWidgetItem(QString::number(RightID)));
        auto* editor = new TRightSetEditor(sheetChoices(), row.RightSet, grid_);
        // The lambda keeps the row index, which stays right because rows_ is rebuilt only in
        // load(), where the editors are replaced too.
        connect(editor, &TRightSetEditor::ValueChanged, this, [this, r](int value) { rows_[size_t(r)].RightSet = value; });
        grid_->setCellWidget(r, ColRight, editor);
    }
}

// Must be called again after each load(), which puts new editors into the grid.
void TUserFormSheetRightForm::setRightsEditable(bool editable)
{
    for (int r = 0; r < grid_->rowCount(); ++r) {
        if (QWidget* w = grid_->cellWidget(r, ColRight))
            w->setEnabled(editable);
    }
}

void TUserFormSheetRightForm::actEditExecute()
{
    setRightsEditable(true);
}

void TUserFormSheetRightForm::actSaveExecute()
{
    try {
        database_.startTransaction({QStringLiteral("UserFormSheetRight")});
        try {
            tabledb::Query update(database_,
                                  QStringLiteral("update UserFormSheetRight set RightSet = :right where rowid = :row"));
            for (const Row& row : rows_) {
                // One prepared statement serves all rows, so it is reset before the next values
                // are bound.
                update.reset();
                update.bind(QStringLiteral("right"), row.RightSet ? QVariant(*row.RightSet) : QVariant())
                    .bind(QStringLiteral("row"), row.RowID);
                update.exec();
            }
            database_.commit(true);
        } catch (...) {
            // Undoes the rows already updated, then passes the error on to the outer handler for
            // the message. The choices stay in rows_ and the editors stay unlocked, so saving can
            // be tried again.
            database_.rollback();
            throw;
        }
        load();
        setRightsEditable(false);
        ZarnMessageBox::Show(this, QStringLiteral("保存成功"), kCaption, ZarnMessageBox::Icon::Information);
    } catch (const std::exception&) {
        ZarnMessageBox::Show(this, QStringLiteral("保存出错"), kCaption, ZarnMessageBox::Icon::Error);
    }
}

void TUserFormSheetRightForm::actExitExecute()
{
    close();
}
