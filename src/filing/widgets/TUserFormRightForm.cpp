/*
 * Edits the form rights stored in UserFormRight. LoadGrid copies the records into rows_, showRow
 * lays editors over them, and each editor writes its change back into rows_. Edits reach the
 * database only when actSaveExecute has checked the rows and written them in one transaction,
 * whereas a deletion is written at once. The editors hold row indexes, so grid and rows_ must keep
 * the same order. In Mode 0 the editing actions are hidden and rights can instead be imported from
 * the server. Mode and Operator are read when the window is shown, so set them before that.
 */
#include "TUserFormRightForm.h"

#include "FolderPack.h"
#include "TFormRightsImport.h"
#include "TRightSetEditor.h"
#include "TUserFormSheetRightForm.h"
#include "TWpServerExchange.h"
#include "TWpServerWording.h"
#include "TZarnException.h"
#include "TZarnGlobals.h"
#include "TZarnSytemConfig.h"
#include "TableDatabase.h"
#include "TableQuery.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QComboBox>
#include <QDateEdit>
#include <QFile>
#include <QFileInfo>
#include <QHeaderView>
#include <QPushButton>
#include <QTableWidget>
#include <QToolBar>
#include <QVBoxLayout>

using namespace wpserver;

namespace {

const QString kCaption = QStringLiteral("提示");
// A date box at its minimum shows nothing: the record has no date yet.
const QDate kNoDate(1900, 1, 1);
constexpr int kRightsBusyResends = 601;

// The numbers are the values stored in RightSet, so changing one alters the meaning of existing
// records. The list is built once and shared by the editors of all rows.
const TRightSetEditor::Choices& formChoices()
{
    static const TRightSetEditor::Choices choices{{0, QStringLiteral("只读")}, {1, QStringLiteral("可编辑")}};
    return choices;
}

// Reads just the first ten characters, so a stored time does not matter: "2024-03-01T00:00:00"
// gives 2024-03-01. Null or unreadable text gives an invalid date, which the rest of the form
// treats as no date.
QDate dateOf(const QVariant& value)
{
    const QString text = value.toString();
    return QDate::fromString(text.left(10), QStringLiteral("yyyy-MM-dd"));
}

// The counterpart of dateOf: a date is stored as midnight of that day and an invalid date as a
// null value. checkRows and writeRows both use it, so a comparison meets the same form that was
// saved.
QVariant dateValue(const QDate& date)
{
    return date.isValid() ? QVariant(QDateTime(date, QTime(0, 0))) : QVariant();
}

// "1,2" lists the period types a form type allows; the first one decides.
int periodTypeOf(const QString& bizDateType)
{
    // "1,2" gives 1. Empty or non-numeric text gives 0, which PeriodOfDate handles in its default
    // case.
    return bizDateType.section(QLatin1Char(','), 0, 0).trimmed().toInt();
}

} // namespace

TUserFormRightForm::TUserFormRightForm(TPackageServices services, QWidget* parent)
    : QDialog(parent), services_(services)
{
    // Replaces just the resend limit for a busy server; the other limits keep their values.
    serverLimits_.BusyResends = kRightsBusyResends;
    setObjectName(QStringLiteral("UserFormRightForm"));
    setWindowTitle(QStringLiteral("用户授权"));
    auto* layout = new QVBoxLayout(this);
    toolBar_ = new QToolBar(this);
    toolBar_->setObjectName(QStringLiteral("ToolBar"));
    // One entry for each toolbar button, in display order. The names double as object names, and
    // Action looks the buttons up by them, so a renamed entry must also be changed in FormShow and
    // the sheet rights handler.
    const struct {
        const char* name;
        const char* caption;
        const char* hint;
        void (TUserFormRightForm::*handler)();
    } specs[] = {
        {"actNew", " 新增 ", "录入", &TUserFormRightForm::actNewExecute},
        {"actEdit", " 编辑 ", "", &TUserFormRightForm::actEditExecute},
        {"ActDel", " 删除 ", "", &TUserFormRightForm::ActDelExecute},
        {nullptr, nullptr, nullptr, nullptr},
        {"actCancel", "取消编辑", "", &TUserFormRightForm::actCancelExecute},
        {"actSave", " 保存 ", "", &TUserFormRightForm::actSaveExecute},
        {nullptr, nullptr, nullptr, nullptr},
        {"actRight", "更新权限", "", &TUserFormRightForm::actRightExecute},
        {"actExit", " 关闭 ", "", &TUserFormRightForm::actExitExecute},
    };
    for (const auto& s : specs) {
        // An entry without a name stands for a separator.
        if (!s.name) {
            toolBar_->addSeparator();
            continue;
        }
        QAction* a = toolBar_->addAction(QString::fromUtf8(s.caption));
        a->setObjectName(QLatin1String(s.name));
        a->setToolTip(QString::fromUtf8(s.hint));
        connect(a, &QAction::triggered, this, s.handler);
    }
    layout->addWidget(toolBar_);

    grid_ = new QTableWidget(0, ColumnCount, this);
    grid_->setObjectName(QStringLiteral("gridTableView"));
    grid_->setHorizontalHeaderLabels({QStringLiteral("用户编号"), QStringLiteral("企业名称"), QStringLiteral("报表类型"),
                                      QStringLiteral("开始日期"), QStringLiteral("结束日期"),
                                      QStringLiteral("权限设置"), QStringLiteral("操作"), QStringLiteral("ID")});
    // The column holds the record's ID, which is of no use to the user.
    grid_->setColumnHidden(ColID, true);
    // Changes are made through the cell widgets, so text typed into plain cells would never reach
    // rows_.
    grid_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    grid_->setSelectionBehavior(QAbstractItemView::SelectRows);
    grid_->setSelectionMode(QAbstractItemView::SingleSelection);
    grid_->verticalHeader()->setVisible(false);
    // Holds one width for each column before ColID. A column added there needs a width too, or the
    // loop below reads past the end of the array.
    const int widths[] = {80, 190, 220, 110, 100, 150, 110};
    for (int c = 0; c < ColID; ++c)
        grid_->setColumnWidth(c, widths[c]);
    layout->addWidget(grid_, 1);
    resize(1000, 420);
}

TUserFormRightForm::~TUserFormRightForm() = default;

// Returns null for an unknown name. FormShow uses the result unchecked, so the names it passes
// must exist in the constructor's table.
QAction* TUserFormRightForm::Action(const QString& objectName) const
{
    for (QAction* a : toolBar_->actions()) {
        if (a->objectName() == objectName)
            return a;
    }
    return nullptr;
}

QString TUserFormRightForm::loginName() const
{
    return services_.Config ? services_.Config->Text(ConfigKey::LoginName) : services_.LoginName;
}

void TUserFormRightForm::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    // Loading is done here and not in the constructor, so values assigned to Mode and Operator
    // after construction take effect.
    FormShow();
}

// Runs on each show, hence the clearing first. Form types go into two lists under the same Name:
// one supplies the description for the combo box, the other the period type for UpdatePeriod.
void TUserFormRightForm::loadPickLists()
{
    accounts_.clear();
    formTypes_.clear();
    periodTypes_.clear();
    tabledb::Query accounts(services_.Database, QStringLiteral("select * from Account"));
    while (accounts.next()) {
        const QString id = accounts.value(QStringLiteral("TaxpayerID")).toString();
        // The label carries the ID after the name, so two accounts with the same name can be told
        // apart.
        accounts_.emplace_back(id, accounts.value(QStringLiteral("FullName")).toString() + QStringLiteral("  ") + id);
    }
    tabledb::Query types(services_.Database, QStringLiteral("select * from FormType"));
    while (types.next()) {
        const QString name = types.value(QStringLiteral("Name")).toString();
        formTypes_.emplace_back(name, types.value(QStringLiteral("Description")).toString());
        periodTypes_.emplace_back(name, types.value(QStringLiteral("BizDateType")).toString());
    }
}

void TUserFormRightForm::FormShow()
{
    // Must precede LoadGrid, because showRow fills its combo boxes from these lists.
    loadPickLists();
    LoadGrid();
    SetColumnsEditable(false);
    // Mode 0 shows just the rights update and the close button. Any other value shows the editing
    // actions and hides the update.
    const bool edit = Mode != 0;
    for (const char* name : {"actNew", "actEdit", "ActDel", "actSave", "actCancel"})
        Action(QLatin1String(name))->setVisible(edit);
    Action(QStringLiteral("actRight"))->setVisible(!edit);
}

// Replaces rows_ with what the database holds, dropping unsaved edits. Cancelling depends on
// exactly that, and after a save it brings in the IDs of inserted records.
void TUserFormRightForm::LoadGrid()
{
    rows_.clear();
    QString sql = QStringLiteral("select ID, UserID, TaxID, Name, BizDateBegin, BizDateEnd, RightSet from "
                                 "UserFormRight");
    // An empty Operator lists the rights of all users. The parameter is bound under the same
    // condition below, and the two tests must stay in step.
    if (!Operator.isEmpty())
        sql += QStringLiteral(" where UserID = :user");
    sql += QStringLiteral(" order by ID");
    tabledb::Query q(services_.Database, sql);
    if (!Operator.isEmpty())
        q.bind(QStringLiteral("user"), Operator);
    while (q.next()) {
        Row row;
        row.ID = q.value(0).toLongLong();
        row.UserID = q.value(1).toString();
        row.TaxID = q.value(2).toString();
        row.Name = q.value(3).toString();
        row.BizDateBegin = dateOf(q.value(4));
        row.BizDateEnd = dateOf(q.value(5));
        // A null right leaves RightSet without a value, which is different from 0, the read-only
        // right.
        if (!q.value(6).isNull())
            row.RightSet = q.value(6).toInt();
        rows_.push_back(row);
    }
    showRows();
    if (!rows_.empty())
        grid_->setCurrentCell(0, ColName);
}

// Rebuilds the widgets of all rows from rows_. This is needed whenever indexes shift: after row 0
// of three is deleted, the old row 1 becomes row 0, and its editors must write to the new index.
void TUserFormRightForm::showRows()
{
    grid_->setRowCount(int(rows_.size()));
    for (int r = 0; r < int(rows_.size()); ++r)
        showRow(r);
    // Newly made widgets start enabled, so the current editing state has to be applied to them
    // again.
    SetColumnsEditable(editable_);
}

// Builds the cells and editors of one row. Each editor gets its starting value before its signal
// is connected; otherwise filling the grid would count as editing and could recalculate the stored
// periods.
void TUserFormRightForm::showRow(int r)
{
    const Row& row = rows_[size_t(r)];
    const auto item = [&](Column c, const QString& text) { grid_->setItem(r, c, new QTableWidgetItem(text)); };
    item(ColUser, row.UserID);
    item(ColEnd, row.BizDateEnd.isValid() ? row.BizDateEnd.toString(QStringLiteral("yyyy-MM-dd")) : QString());
    // ID 0 marks a record that is not in the database yet, and its cell stays blank.
    item(ColID, row.ID ? QString::number(row.ID) : QString());

    auto* account = new QComboBox(grid_);
    account->setObjectName(QStringLiteral("TaxID"));
    account->addItem(QString(), QString());
    for (const auto& [id, text] : accounts_)
        account->addItem(text, id);
    // findData gives -1 for a value missing from the list, and max turns that into 0, the blank
    // entry. rows_ still holds the stored value until the user picks another one.
    account->setCurrentIndex(std::max(0, account->findData(row.TaxID)));
    connect(account, &QComboBox::currentIndexChanged, this,
            [this, r, account] { rows_[size_t(r)].TaxID = account->currentData().toString(); });
    grid_->setCellWidget(r, ColTaxID, account);

    auto* type = new QComboBox(grid_);
    type->setObjectName(QStringLiteral("Name"));
    type->addItem(QString(), QString());
    for (const auto& [name, description] : formTypes_)
        type->addItem(description, name);
    type->setCurrentIndex(std::max(0, type->findData(row.Name)));
    connect(type, &QComboBox::currentIndexChanged, this, [this, r, type] {
        rows_[size_t(r)].Name = type->currentData().toString();
        // The period follows the form type's period type.
        if (rows_[size_t(r)].BizDateBegin.isValid())
            UpdatePeriod(r);
    });
    grid_->setCellWidget(r, ColName, type);

    auto* begin = new QDateEdit(grid_);
    begin->setObjectName(QStringLiteral("BizDateBegin"));
    begin->setDisplayFormat(QStringLiteral("yyyy-MM-dd"));
    begin->setCalendarPopup(true);
    begin->setMinimumDate(kNoDate);
    begin->setSpecialValueText(QStringLiteral(" "));
    // The minimum date serves as the empty value, because a date box cannot hold an invalid date.
    // The change handler below turns it back into an invalid QDate for rows_.
    begin->setDate(row.BizDateBegin.isValid() ? row.BizDateBegin : kNoDate);
    connect(begin, &QDateEdit::dateChanged, this, [this, r](const QDate& date) {
        rows_[size_t(r)].BizDateBegin = date == kNoDate ? QDate() : date;
        gridTableViewColumnBizDateBeginPropertiesEditValueChanged(r);
    });
    grid_->setCellWidget(r, ColBegin, begin);

    auto* right = new TRightSetEditor(formChoices(), row.RightSet, grid_);
    connect(right, &TRightSetEditor::ValueChanged, this, [this, r](int value) { rows_[size_t(r)].RightSet = value; });
    grid_->setCellWidget(r, ColRight, right);

    auto* button = new QPushButton(QStringLiteral("设置表单权限"), grid_);
    button->setObjectName(QStringLiteral("btnSheetRights"));
    // The index is captured by value, so this button too is correct only as long as its row does
    // not move.
    connect(button, &QPushButton::clicked, this, [this, r] { gridTableViewColumnExPropertiesButtonClick(r); });
    grid_->setCellWidget(r, ColButton, button);
}

// Switches the editors of the whole grid, not of a single row. The sheet rights button is left
// out, so that window can be opened while the grid is locked.
void TUserFormRightForm::SetColumnsEditable(bool editable)
{
    editable_ = editable;
    for (int r = 0; r < grid_->rowCount(); ++r) {
        for (Column c : {ColTaxID, ColName, ColBegin, ColRight}) {
            if (QWidget* w = grid_->cellWidget(r, c))
                w->setEnabled(editable);
        }
    }
}

// Adds a record for the current Operator, editable by default, with its ID left at 0 so that
// writeRows inserts it. Just the new row is built, because the existing ones keep their indexes.
void TUserFormRightForm::actNewExecute()
{
    Row row;
    row.UserID = Operator;
    row.RightSet = 1;
    rows_.push_back(row);
    grid_->setRowCount(int(rows_.size()));
    showRow(int(rows_.size()) - 1);
    SetColumnsEditable(true);
    grid_->setCurrentCell(int(rows_.size()) - 1, ColName);
}

void TUserFormRightForm::actEditExecute()
{
    SetColumnsEditable(true);
}

void TUserFormRightForm::actCancelExecute()
{
    LoadGrid();
    SetColumnsEditable(false);
}

// Widens a date to the period containing it: 1 is a month, 2 a quarter and 3 a year. Both ends
// belong to the period.
std::pair<QDate, QDate> TUserFormRightForm::PeriodOfDate(int periodType, const QDate& date)
{
    switch (periodType) {
    case 1:
        // daysInMonth takes care of leap years: 2024-02-10 gives 2024-02-01 to 2024-02-29.
        return {QDate(date.year(), date.month(), 1), QDate(date.year(), date.month(), date.daysInMonth())};
    case 2: {
        // Integer division finds the first month of the quarter. For August, (8 - 1) / 3 is 2,
        // times 3 plus 1 is 7, so the quarter starts on 1 July; three months on, less one day, is
        // 30 September.
        const int first = (date.month() - 1) / 3 * 3 + 1;
        const QDate start(date.year(), first, 1);
        return {start, start.addMonths(3).addDays(-1)};
    }
    case 3:
        return {QDate(date.year(), 1, 1), QDate(date.year(), 12, 31)};
    default:
        // A zero date would match no form: the one day is the narrowest
        // period that still names a date.
        return {date, date};
    }
}

void TUserFormRightForm::gridTableViewColumnBizDateBeginPropertiesEditValueChanged(int row)
{
    UpdatePeriod(row);
}

// Aligns the start date of a row with its form type's period and derives the end date from it. It
// runs when either the date or the form type changes. With period type 2, choosing 2024-05-17
// yields 2024-04-01 to 2024-06-30.
void TUserFormRightForm::UpdatePeriod(int r)
{
    Row& row = rows_[size_t(r)];
    if (!row.BizDateBegin.isValid())
        return;
    // Stays 0 when no form type is chosen or the name is unknown, so the period becomes the single
    // day.
    int type = 0;
    for (const auto& [name, bizDateType] : periodTypes_) {
        if (name == row.Name)
            type = periodTypeOf(bizDateType);
    }
    const auto [begin, end] = PeriodOfDate(type, row.BizDateBegin);
    row.BizDateBegin = begin;
    row.BizDateEnd = end;
    if (auto* edit = qobject_cast<QDateEdit*>(grid_->cellWidget(r, ColBegin))) {
        // Without the blocker, setDate would emit dateChanged and call this method again from
        // within itself.
        const QSignalBlocker block(edit);
        edit->setDate(begin);
    }
    grid_->setItem(r, ColEnd, new QTableWidgetItem(end.toString(QStringLiteral("yyyy-MM-dd"))));
}

// Deletes the current row after a confirmation. Unlike an edit, this takes effect in the database
// immediately and cannot be undone by cancelling.
void TUserFormRightForm::ActDelExecute()
{
    const int r = grid_->currentRow();
    if (r < 0 || r >= int(rows_.size()))
        return;
    if (ZarnMessageBox::Show(this, QStringLiteral("请确认删除操作?"), kCaption, ZarnMessageBox::Icon::Question,
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    const qint64 id = rows_[size_t(r)].ID;
    // A record that was never saved has nothing to delete in the database and is just dropped from
    // rows_.
    if (id) {
        tabledb::Database& db = services_.Database;
        db.startTransaction({QStringLiteral("UserFormRight"), QStringLiteral("UserFormSheetRight")});
        try {
            // Sheet rights are stored under the ID of the form right they belong to. Both
            // deletions share one transaction, so no sheet rights remain without their parent.
            tabledb::Query(db, QStringLiteral("delete from UserFormSheetRight where ID = :id"))
                .bind(QStringLiteral("id"), id)
                .exec();
            tabledb::Query(db, QStringLiteral("delete from UserFormRight where ID = :id"))
                .bind(QStringLiteral("id"), id)
                .exec();
            db.commit(true);
        } catch (...) {
            db.rollback();
            // Rethrown so that the row stays in rows_ and on screen when the deletion failed.
            throw;
        }
    }
    rows_.erase(rows_.begin() + r);
    // Draws from rows_ without reading the database, so unsaved edits in the other rows survive.
    showRows();
}

void TUserFormRightForm::focusCell(int row, Column column)
{
    grid_->setFocus();
    grid_->setCurrentCell(row, column);
}

// Checks the rows in order and stops at the first problem, showing the message and moving the
// focus to that row. writeRows depends on a pass here.
bool TUserFormRightForm::checkRows()
{
    const auto refuse = [this](int r, Column c, const char* message) {
        ZarnMessageBox::Show(this, QString::fromUtf8(message), kCaption, ZarnMessageBox::Icon::Warning);
        focusCell(r, c);
        return false;
    };
    for (int r = 0; r < int(rows_.size()); ++r) {
        const Row& row = rows_[size_t(r)];
        if (row.UserID.trimmed().isEmpty())
            return refuse(r, ColUser, "请填写登录用户编号");
        if (row.Name.trimmed().isEmpty())
            return refuse(r, ColName, "请填写报表类型");
        if (!row.BizDateBegin.isValid())
            return refuse(r, ColBegin, "请填写开始日期");
        // Tests whether a right was set at all, not its value: 0, read-only, passes.
        if (!row.RightSet)
            return refuse(r, ColBegin, "请设置权限");
        // User, form type and both dates make up the key. TaxID is not part of it, so equal
        // entries for two accounts count as duplicates. The ID condition keeps a stored record
        // from matching itself.
        tabledb::Query same(services_.Database,
                            QStringLiteral("select 1 from UserFormRight where UserID = :user and Name = :name and "
                                           "BizDateBegin = :begin and BizDateEnd = :end and ID <> :id"));
        same.bind(QStringLiteral("user"), row.UserID)
            .bind(QStringLiteral("name"), row.Name)
            .bind(QStringLiteral("begin"), dateValue(row.BizDateBegin))
            .bind(QStringLiteral("end"), dateValue(row.BizDateEnd))
            .bind(QStringLiteral("id"), row.ID);
        bool duplicate = same.next();
        // Two new records with one key would both be written otherwise.
        for (int o = 0; o < r && !duplicate; ++o) {
            const Row& other = rows_[size_t(o)];
            duplicate = other.UserID == row.UserID && other.Name == row.Name &&
                        other.BizDateBegin == row.BizDateBegin && other.BizDateEnd == row.BizDateEnd;
        }
        if (duplicate)
            return refuse(r, ColName, "当前存在重复设置记录, 请修改");
    }
    return true;
}

// Writes all rows, changed or not, in one transaction: either all of them are stored or none. Call
// it only after checkRows has passed, because RightSet is read here without a test for a missing
// value.
void TUserFormRightForm::writeRows()
{
    tabledb::Database& db = services_.Database;
    db.startTransaction({QStringLiteral("UserFormRight")});
    try {
        tabledb::Query update(db, QStringLiteral("update UserFormRight set UserID = :UserID, TaxID = :TaxID, "
                                                 "Name = :Name, BizDateBegin = :BizDateBegin, BizDateEnd = "
                                                 ":BizDateEnd, RightSet = :RightSet where ID = :ID"));
        tabledb::Query insert(db, QStringLiteral("insert into UserFormRight(UserID, TaxID, Name, BizDateBegin, "
                                                 "BizDateEnd, RightSet) values(:UserID, :TaxID, :Name, "
                                                 ":BizDateBegin, :BizDateEnd, :RightSet)"));
        for (const Row& row : rows_) {
            // A row with an ID updates its record and one with 0 is inserted. The insert names no
            // ID, which is why that parameter is bound only for updates.
            tabledb::Query& q = row.ID ? update : insert;
            // The two queries are reused from row to row, so each must be reset before it takes
            // new values.
            q.reset();
            q.bind(QStringLiteral("UserID"), row.UserID)
                .bind(QStringLiteral("TaxID"), row.TaxID.isNull() ? QString(QLatin1String("")) : row.TaxID)
                .bind(QStringLiteral("Name"), row.Name)
                .bind(QStringLiteral("BizDateBegin"), dateValue(row.BizDateBegin))
                .bind(QStringLiteral("BizDateEnd"), dateValue(row.BizDateEnd))
                .bind(QStringLiteral("RightSet"), *row.RightSet);
            if (row.ID)
                q.bind(QStringLiteral("ID"), row.ID);
            q.exec();
            // Called inside the transaction, so an exception from the hook rolls back the rows
            // already written.
            if (StepHook)
                StepHook(QStringLiteral("row-written"));
        }
        db.commit(true);
    } catch (...) {
        db.rollback();
        throw;
    }
}

void TUserFormRightForm::actSaveExecute()
{
    if (!checkRows())
        return;
    try {
        writeRows();
    } catch (const std::exception&) {
        ZarnMessageBox::Show(this, QStringLiteral("保存出错"), kCaption, ZarnMessageBox::Icon::Error);
        // rows_ and the editing state are untouched, so the user can correct the entries and save
        // again.
        return;
    }
    // Needed to fetch the IDs of new records. Without them, a second save would insert the same
    // rows again.
    LoadGrid();
    SetColumnsEditable(false);
    ZarnMessageBox::Show(this, QStringLiteral("保存成功"), kCaption, ZarnMessageBox::Icon::Information);
}

void TUserFormRightForm::gridTableViewColumnExPropertiesButtonClick(int r)
{
    const Row& row = rows_[size_t(r)];
    // Sheet rights are tied to the ID of the form right, and an unsaved row does not have one.
    if (!row.ID) {
        ZarnMessageBox::Show(this, QStringLiteral("请先保存"), kCaption, ZarnMessageBox::Icon::Information);
        return;
    }
    auto* sheets = new TUserFormSheetRightForm(services_.Database, this);
    // The dialog deletes itself on closing, so the pointer must not be used after exec.
    sheets->setAttribute(Qt::WA_DeleteOnClose);
    sheets->RightID = row.ID;
    sheets->FormTypeName = row.Name;
    // Follows the window's Mode through the visibility of the action. Whether the grid is unlocked
    // for editing at the moment makes no difference.
    sheets->Editable = Action(QStringLiteral("actNew"))->isVisible();
    sheets->exec();
}

void TUserFormRightForm::actExitExecute()
{
    close();
}

void TUserFormRightForm::actRightExecute()
{
    ImportRightsFromServer();
}

QString TUserFormRightForm::GetFileFromServer(const QString& serverName)
{
    // ImportRightsFromServer catches this exception and shows its general failure message.
    if (!services_.Config)
        throw TZarnException(QStringLiteral("No working-paper server is configured"));
    // Read anew for each download, so settings saved since the last one are used.
    const TWpServerSettings settings = StoredWpServerSettings(*services_.Config, services_.UserName);
    const TWpServerLimits limits = serverLimits_;
    const QString folder = services_.Globals.DataFolder() + QStringLiteral("temp/");
    toolBar_->setEnabled(false);
    grid_->setEnabled(false);
    const TWpOutcome out = RunServerExchange<TWpOutcome>([&] {
        TWpServerClient client(settings, limits);
        return client.GetFile(serverName, folder);
    });
    toolBar_->setEnabled(true);
    grid_->setEnabled(true);
    return DownloadedFile(this, out, kRightsFormWording);
}

// Downloads the rights file, unpacks it, imports it and reloads the grid. Failures in the download
// or import surface as one general message, while an unpacking problem gets its own text.
void TUserFormRightForm::ImportRightsFromServer()
{
    const QString work = private_.path() + QStringLiteral("/ZarnTmp1");
    QString file;
    try {
        file = GetFileFromServer(kRightsFile);
        if (file.isEmpty())
            return;
        // Leftovers of an earlier run would otherwise be imported together with the new files.
        DeleteFolder(work);
        int unpacked = 0;
        // This text stands when unpacking yields nothing or fails in a way that has no message of
        // its own.
        QString problem = QStringLiteral("数据文件读取失败！");
        try {
            // If this throws, unpacked keeps its 0, so each of the handlers below leads to the
            // same refusal and clean-up; they differ only in the text.
            unpacked = UnpackFolder(work, file);
        } catch (const TFolderPackWriteError& e) {
            // The file may well be whole: the fault is the work folder's.
            problem = UnpackWriteProblem(e);
        } catch (const TFolderPackRefusal& e) {
            // Both values are filled in by a single call, so a file name that happens to contain
            // %2 is not substituted again.
            problem = QStringLiteral("数据文件“%1”%2，不能导入").arg(QFileInfo(file).fileName(), e.Message());
        } catch (const std::exception&) {
            unpacked = 0;
        }
        if (unpacked <= 0) {
            ZarnMessageBox::Show(this, problem, QStringLiteral("打开文件失败"), ZarnMessageBox::Icon::Error);
            DeleteFolder(work);
            QFile::remove(file);
            return;
        }
        try {
            ImportFormRights(services_.Database, work, loginName());
        } catch (...) {
            // Removes the unpacked files and the download before passing the exception on to the
            // outer handler, which informs the user.
            DeleteFolder(work);
            QFile::remove(file);
            throw;
        }
        DeleteFolder(work);
        QFile::remove(file);
        // Shows the rights just imported, since rows_ still holds the records from before.
        LoadGrid();
        ZarnMessageBox::Show(this, QStringLiteral("更新权限成功"), kCaption, ZarnMessageBox::Icon::Information);
    } catch (const std::exception&) {
        ZarnMessageBox::Show(this, QStringLiteral("更新权限失败"), QStringLiteral("失败"), ZarnMessageBox::Icon::Error);
    }
}
