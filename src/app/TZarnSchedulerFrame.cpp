/*
 * Shows one day of a schedule as a table and edits it through a storage object that it does not
 * own and that may be missing. The date field and the arrow buttons lead to SetDate, and the
 * storage's changed signal leads to refresh, which rebuilds the table. Adding, changing and
 * deleting write to the storage alone and leave the table as it is, so an edit shows up when the
 * storage signals the change. Each table cell carries the storage index of its item, which ties a
 * selected row back to the schedule.
 */
#include "TZarnSchedulerFrame.h"

#include "ModalResult.h"
#include "TZarnScheduleItemDialog.h"
#include "TZarnSchedulerStorage.h"
#include "TZarnSchedulerTodoFrame.h"
#include "ZarnMessageBox.h"

#include <QComboBox>
#include <QDateEdit>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QLabel>
#include <QPushButton>
#include <QTableWidget>
#include <QToolButton>
#include <QVBoxLayout>
#include <algorithm>

namespace {
const QString kCaption = QStringLiteral("日程安排");
// The order must match the header labels and the cells array in refresh; colCount stays last so
// that it equals the number of columns.
enum Column { colStart, colFinish, colCaption, colMessage, colCount };
} // namespace

TZarnSchedulerFrame::TZarnSchedulerFrame(QWidget* parent)
    : TZarnCustomFrame(parent), date_(QDate::currentDate()), edtDate_(new QDateEdit(this)),
      view_(new QTableWidget(0, colCount, this)), btnAdd_(new QPushButton(QStringLiteral("新建"), this)),
      btnChange_(new QPushButton(QStringLiteral("修改"), this)),
      btnDelete_(new QPushButton(QStringLiteral("删除"), this)), controlBox_(new QWidget(this))
{
    setObjectName(QStringLiteral("TZarnSchedulerFrame"));
    view_->setObjectName(QStringLiteral("Scheduler"));
    view_->setHorizontalHeaderLabels(
        {QStringLiteral("开始"), QStringLiteral("结束"), QStringLiteral("主题"), QStringLiteral("详细")});
    view_->setSelectionBehavior(QAbstractItemView::SelectRows);
    view_->setSelectionMode(QAbstractItemView::SingleSelection);
    view_->setEditTriggers(QAbstractItemView::NoEditTriggers);
    view_->verticalHeader()->hide();
    view_->horizontalHeader()->setStretchLastSection(true);
    view_->setColumnWidth(colStart, 130);
    view_->setColumnWidth(colFinish, 130);
    view_->setColumnWidth(colCaption, 160);
    edtDate_->setObjectName(QStringLiteral("edtDate"));
    // The dddd part of the format below takes the weekday name from this locale, so it is Chinese
    // whatever the system language.
    edtDate_->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    edtDate_->setDisplayFormat(QStringLiteral("yyyy-MM-dd dddd"));
    edtDate_->setMinimumWidth(170);
    edtDate_->setCalendarPopup(true);
    // Set before dateChanged is connected, so it does not reach SetDate while the page is still
    // being built.
    edtDate_->setDate(date_);
    btnAdd_->setObjectName(QStringLiteral("btnAdd"));
    btnChange_->setObjectName(QStringLiteral("btnChange"));
    btnDelete_->setObjectName(QStringLiteral("btnDelete"));

    // The view's control box: grouping and view kinds, kept hidden as the
    // page shows the day view only.
    controlBox_->setObjectName(QStringLiteral("ControlBox"));
    auto* grouping = new QComboBox(controlBox_);
    grouping->addItems({QStringLiteral("不排序"), QStringLiteral("资源"), QStringLiteral("日期")});
    grouping->setCurrentIndex(1);
    auto* kind = new QComboBox(controlBox_);
    kind->addItems({QStringLiteral("日"), QStringLiteral("周"), QStringLiteral("所有周"), QStringLiteral("时间表格"),
                    QStringLiteral("年")});
    auto* boxLayout = new QHBoxLayout(controlBox_);
    boxLayout->addWidget(grouping);
    boxLayout->addWidget(kind);
    controlBox_->hide();

    auto* previous = new QToolButton(this);
    previous->setArrowType(Qt::LeftArrow);
    auto* next = new QToolButton(this);
    next->setArrowType(Qt::RightArrow);
    auto* top = new QHBoxLayout;
    top->addWidget(previous);
    top->addWidget(edtDate_);
    top->addWidget(next);
    top->addStretch();
    top->addWidget(btnAdd_);
    top->addWidget(btnChange_);
    top->addWidget(btnDelete_);
    auto* layout = new QVBoxLayout(pnlClient());
    layout->addLayout(top);
    layout->addWidget(controlBox_);
    layout->addWidget(view_, 1);

    connect(previous, &QToolButton::clicked, this, [this] { SetDate(date_.addDays(-1)); });
    connect(next, &QToolButton::clicked, this, [this] { SetDate(date_.addDays(1)); });
    connect(edtDate_, &QDateEdit::dateChanged, this, &TZarnSchedulerFrame::SetDate);
    connect(btnAdd_, &QPushButton::clicked, this, &TZarnSchedulerFrame::AddItem);
    connect(btnChange_, &QPushButton::clicked, this, &TZarnSchedulerFrame::ChangeItem);
    connect(btnDelete_, &QPushButton::clicked, this, &TZarnSchedulerFrame::DeleteItem);
    // A double click bypasses the disabled state of btnChange_, so ChangeItem itself has to check
    // for a missing or read-only storage.
    connect(view_, &QTableWidget::cellDoubleClicked, this, [this] { ChangeItem(); });
    // No storage is set yet, so this first call leaves the table empty and the three edit buttons
    // disabled.
    refresh();
}

// Takes up the storage of the current to-do page on each activation, so a page that was replaced
// in the meantime is followed. Without a current page the former storage stays.
void TZarnSchedulerFrame::Activated()
{
    TZarnCustomFrame::Activated();
    if (Active() && TZarnSchedulerTodoFrame::Current())
        SetStorage(&TZarnSchedulerTodoFrame::Current()->SchedulerStorage());
}

TZarnSchedulerStorage* TZarnSchedulerFrame::Storage() const
{
    return storage_;
}

void TZarnSchedulerFrame::SetStorage(TZarnSchedulerStorage* storage)
{
    // Dropping the old connections first keeps refresh from running for a storage no longer shown,
    // and from running twice per change when the same storage is set again.
    if (storage_)
        disconnect(storage_, nullptr, this, nullptr);
    storage_ = storage;
    if (storage_)
        connect(storage_, &TZarnSchedulerStorage::changed, this, &TZarnSchedulerFrame::refresh);
    refresh();
}

void TZarnSchedulerFrame::SetDate(const QDate& date)
{
    // The equality test also ends the recursion: setDate below emits dateChanged, which calls
    // SetDate again with the same date. For that, date_ must be assigned before the field is
    // updated.
    if (!date.isValid() || date == date_)
        return;
    date_ = date;
    edtDate_->setDate(date);
    refresh();
}

// Rebuilds all rows from the storage, which also drops the selection. It must run after every
// change of date or storage, as the indexes kept in the cells are only as fresh as the last
// rebuild.
void TZarnSchedulerFrame::refresh()
{
    view_->setRowCount(0);
    const bool editable = storage_ && !storage_->ReadOnly();
    btnAdd_->setEnabled(editable);
    btnChange_->setEnabled(editable);
    btnDelete_->setEnabled(editable);
    if (!storage_)
        return;
    // The range runs from midnight to midnight: for the 5th, from the start of the 5th to the
    // start of the 6th. The result holds indexes into Items(), not the items.
    std::vector<int> found = storage_->ItemsBetween(date_.startOfDay(), date_.addDays(1).startOfDay());
    const auto& items = storage_->Items();
    // Sorts the indexes by start time and leaves the storage order alone; items with equal starts
    // keep the order in which they were found.
    std::stable_sort(found.begin(), found.end(),
                     [&](int a, int b) { return items[size_t(a)].Start < items[size_t(b)].Start; });
    const QString format = QStringLiteral("yyyy-MM-dd HH:mm");
    for (int index : found) {
        const ScheduleItem& item = items[size_t(index)];
        const int row = view_->rowCount();
        view_->insertRow(row);
        const QString cells[] = {item.Start.toString(format), item.Finish.toString(format), item.Caption,
                                 item.Message};
        for (int column = 0; column < colCount; ++column) {
            auto* cell = new QTableWidgetItem(cells[column]);
            // Row and storage index differ after sorting: if found is {2, 5} and item 5 starts
            // earlier, row 0 carries 5 and row 1 carries 2.
            cell->setData(Qt::UserRole, index);
            view_->setItem(row, column, cell);
        }
    }
}

int TZarnSchedulerFrame::SelectedItem() const
{
    const int row = view_->currentRow();
    // Column 0 will do, as refresh puts the same index in each cell of a row.
    QTableWidgetItem* cell = row >= 0 ? view_->item(row, 0) : nullptr;
    return cell ? cell->data(Qt::UserRole).toInt() : -1;
}

// Created on first use, then reused and owned by this frame as its parent. It still holds the
// previous input, so callers must call SetItem before exec.
TZarnScheduleItemDialog& TZarnSchedulerFrame::itemDialog()
{
    if (!dialog_)
        dialog_ = new TZarnScheduleItemDialog(this);
    return *dialog_;
}

void TZarnSchedulerFrame::AddItem()
{
    if (!storage_ || storage_->ReadOnly())
        return;
    // A new item starts at the next full hour of the day shown.
    const QTime now = Clock().time();
    ScheduleItem item;
    // Capped at 23 because hour 24 would be an invalid QTime. At 14:20 the item runs from 15:00 to
    // 16:00; at 23:10 it runs from 23:00 to midnight, the finish falling on the next day.
    item.Start = QDateTime(date_, QTime(std::min(now.hour() + 1, 23), 0));
    item.Finish = item.Start.addSecs(3600);
    TZarnScheduleItemDialog& dialog = itemDialog();
    dialog.SetItem(item);
    // storage_ is tested again because exec runs an event loop in which the storage can be
    // destroyed, which sets the QPointer to null.
    if (dialog.exec() == mrOk && storage_)
        storage_->Add(dialog.Item());
}

void TZarnSchedulerFrame::ChangeItem()
{
    const int index = SelectedItem();
    // The index test must come before the cast below, since size_t(-1) would be a huge index.
    if (!storage_ || storage_->ReadOnly() || index < 0)
        return;
    TZarnScheduleItemDialog& dialog = itemDialog();
    dialog.SetItem(storage_->Items()[size_t(index)]);
    if (dialog.exec() == mrOk && storage_)
        storage_->Change(index, dialog.Item());
}

// Asks with the item's caption in the question; any answer but Yes leaves the item in place.
void TZarnSchedulerFrame::DeleteItem()
{
    const int index = SelectedItem();
    if (!storage_ || storage_->ReadOnly() || index < 0)
        return;
    const QString text =
        QStringLiteral("确定要删除日程“%1”吗？").arg(storage_->Items()[size_t(index)].Caption);
    if (ZarnMessageBox::Show(this, text, kCaption, ZarnMessageBox::Icon::Question,
                             QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes)
        storage_->Remove(index);
}
