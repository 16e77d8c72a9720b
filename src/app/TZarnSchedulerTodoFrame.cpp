/*
 * Shows the schedule's items as a tree of four date groups and announces what is overdue or due
 * today. Activating the page loads the schedule file, fills the tree from the storage and then
 * counts the tree's entries for the announcement, in that order. Deactivating it writes the
 * storage back, provided a load was tried before. In between, the storage's change signal rebuilds
 * the tree. The active page is also kept in a process-wide pointer.
 */
#include "TZarnSchedulerTodoFrame.h"

#include "PopupMessageNotifier.h"
#include "TZarnGlobals.h"
#include "TZarnMainForm.h"
#include "TZarnSchedulerStorage.h"
#include "ZarnMessageBox.h"

#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QHeaderView>
#include <QPointer>
#include <QPushButton>
#include <QTreeWidget>
#include <QVBoxLayout>

namespace {

// A QPointer becomes null by itself when the page is destroyed, so Current() cannot return a
// deleted page even if SetActive(false) was not called.
QPointer<TZarnSchedulerTodoFrame> g_current;

const QString kTimeText = QStringLiteral("yyyy-MM-dd HH:mm:ss");
const QString kCaption = QStringLiteral("待办事项");

QString itemHint(const ScheduleItem& item)
{
    return QStringLiteral("主题：") + item.Caption + QStringLiteral("\r\n") + QStringLiteral("时间：") +
           item.Start.toString(kTimeText) + QStringLiteral("至") + item.Finish.toString(kTimeText) +
           QStringLiteral("\r\n") + QStringLiteral("详细：") + item.Message;
}

} // namespace

TZarnSchedulerTodoFrame::TZarnSchedulerTodoFrame(QWidget* parent)
    : TZarnCustomFrame(parent), storage_(new TZarnSchedulerStorage(this)), bar_(new QTreeWidget(this)),
      btnSchedule_(new QPushButton(QStringLiteral("安排日程"), this))
{
    setObjectName(QStringLiteral("TZarnSchedulerTodoFrame"));
    storage_->setObjectName(QStringLiteral("SchedulerStorage"));
    bar_->setObjectName(QStringLiteral("nbScheduler"));
    bar_->header()->hide();
    bar_->setIndentation(8);
    bar_->setStyleSheet(QStringLiteral("QTreeWidget::item { margin-bottom: 2px; }"));
    const char* names[] = {"nbgDelay", "nbgToday", "nbgWeek", "nbgMonth"};
    const QString captions[] = {QStringLiteral("逾期事项"), QStringLiteral("今日事项"), QStringLiteral("本周事项"),
                                QStringLiteral("本月事项")};
    // The order is a contract: index 0 is overdue, 1 today, 2 this week and 3 this month, both for
    // the range list in FillGroups and for the nbg accessors in the header.
    for (int i = 0; i < 4; ++i) {
        groups_[i] = new QTreeWidgetItem(bar_, {captions[i]});
        groups_[i]->setData(0, Qt::UserRole, QLatin1String(names[i]));
        QFont bold = groups_[i]->font(0);
        bold.setBold(true);
        groups_[i]->setFont(0, bold);
    }
    bar_->expandAll();
    btnSchedule_->setObjectName(QStringLiteral("btnSchedule"));

    auto* bottom = new QHBoxLayout;
    bottom->addStretch();
    bottom->addWidget(btnSchedule_);
    auto* layout = new QVBoxLayout(pnlClient());
    layout->addWidget(bar_, 1);
    layout->addLayout(bottom);
    connect(btnSchedule_, &QPushButton::clicked, this, &TZarnSchedulerTodoFrame::btnScheduleClick);
    // The schedule page edits this page's items: the groups follow at once.
    connect(storage_, &TZarnSchedulerStorage::changed, this, &TZarnSchedulerTodoFrame::FillGroups);
}

TZarnSchedulerTodoFrame::~TZarnSchedulerTodoFrame() = default;

TZarnSchedulerTodoFrame* TZarnSchedulerTodoFrame::Current()
{
    return g_current;
}

QString TZarnSchedulerTodoFrame::ScheduleFileName()
{
    return TZarnGlobals::Instance().BinFolder() + QStringLiteral("Scheduler.scd");
}

TZarnMainForm* TZarnSchedulerTodoFrame::ulmMainWindow() const
{
    auto* main = qobject_cast<TZarnMainForm*>(GetMainWindow());
    return main && main->inherits("TUlmMainForm") ? main : nullptr;
}

void TZarnSchedulerTodoFrame::Activated()
{
    TZarnCustomFrame::Activated();
    if (!Active())
        return;
    if (!storage_->LoadFromFile(ScheduleFileName()))
        OfferFreshSchedule();
    // Set even when the user declined a fresh schedule: from here on SetActive(false) may save,
    // and only the storage's ReadOnly() keeps it off a file that could not be read.
    loaded_ = true;
    FillGroups();
    NotifyDueItems();
}

void TZarnSchedulerTodoFrame::OfferFreshSchedule()
{
    const QString name = ScheduleFileName();
    const QString aside = TZarnSchedulerStorage::AsideName(name);
    const QString question =
        QStringLiteral("日程文件“%1”已损坏或无法读取，日程不能修改。\n是否重新开始一个空的日程？"
                       "原文件将改名保存为“%2”。")
            .arg(QDir::toNativeSeparators(name), QFileInfo(aside).fileName());
    if (ZarnMessageBox::Show(this, question, kCaption, ZarnMessageBox::Icon::Question,
                             QMessageBox::Yes | QMessageBox::No) != QMessageBox::Yes)
        return;
    QString error;
    if (!storage_->StartAfresh(name, aside, &error))
        ZarnMessageBox::Show(this, QStringLiteral("无法将日程文件改名保存：%1").arg(error), kCaption,
                             ZarnMessageBox::Icon::Error);
}

void TZarnSchedulerTodoFrame::SetActive(bool active)
{
    TZarnCustomFrame::SetActive(active);
    if (active) {
        g_current = this;
        return;
    }
    // When another page became active first, the pointer is already its own and must not be
    // cleared here.
    if (g_current == this)
        g_current = nullptr;
    // A page that never loaded has a storage without the file's items, and saving it would
    // overwrite the schedule.
    if (!loaded_)
        return;
    QString error;
    // A file that could not be read is refused here, never replaced.
    if (!storage_->ReadOnly() && !storage_->SaveToFile(ScheduleFileName(), &error))
        qWarning("zarn: the schedule was not saved: %s", qPrintable(error));
}

void TZarnSchedulerTodoFrame::FillGroups()
{
    // takeChildren() only detaches the entries, so they have to be deleted here; the four group
    // items stay, and with them the pointers in groups_.
    for (QTreeWidgetItem* group : groups_)
        qDeleteAll(group->takeChildren());
    const QDateTime today = Clock().date().startOfDay();
    const QDate date = today.date();
    // Qt counts Monday as 1 and Sunday as 7: Sunday gives 7 % 7 + 1 = 1, Wednesday 4 and Saturday
    // 7.
    const int weekDay = date.dayOfWeek() % 7 + 1;  // 1 Sunday ... 7 Saturday
    const QDateTime tomorrow = today.addDays(1);
    // Wednesday adds 8 - 4 = 4 days and reaches Sunday; Sunday adds 7, the Sunday after. Saturday
    // adds 1, which equals tomorrow, so the week range is empty.
    const QDateTime nextSunday = today.addDays(8 - weekDay);
    // Counted from the 1st, since adding a month to the 31st would be cut to the last day of a
    // shorter month: 31 January gives 1 February.
    const QDateTime nextMonth = QDate(date.year(), date.month(), 1).addMonths(1).startOfDay();
    // Overdue: over before today; the week up to the coming Sunday 0:00,
    // where the month begins, so that no instant falls between two groups.
    const std::vector<int> found[] = {
        storage_->ItemsEndedBy(today),
        storage_->ItemsBetween(today, tomorrow),
        storage_->ItemsBetween(tomorrow, nextSunday),
        storage_->ItemsBetween(nextSunday, nextMonth),
    };
    for (int g = 0; g < 4; ++g) {
        for (int index : found[g]) {
            const ScheduleItem& item = storage_->Items()[size_t(index)];
            auto* entry = new QTreeWidgetItem(groups_[g], {item.Caption});
            entry->setToolTip(0, itemHint(item));
            // A position in Items(), valid only until the items change; the storage's changed
            // signal then rebuilds the entries with new positions.
            entry->setData(0, Qt::UserRole + 1, index);
        }
    }
    bar_->expandAll();
}

void TZarnSchedulerTodoFrame::NotifyDueItems()
{
    if (!ulmMainWindow())
        return;
    // Counts what FillGroups put into the tree, so that has to run first. With 2 overdue and 3
    // today, due is 5 and the text names 5 items, 2 of them overdue.
    const int overdue = nbgDelay()->childCount();
    const int due = overdue + nbgToday()->childCount();
    if (due == 0)
        return;
    QString text = QStringLiteral("您今天有%1个待办事项").arg(due);
    if (overdue > 0)
        text += QStringLiteral("，其中%1个已经逾期，请尽快处理。").arg(overdue);
    NotifyPopupMessage(nullptr, text, -1);
}

void TZarnSchedulerTodoFrame::btnScheduleClick()
{
    const QString plan = QStringLiteral("SCHEDULER_PLAN");
    // Every main window with module pages can open the planning page; the
    // click must not go unanswered where there is none to open.
    auto* main = qobject_cast<TZarnMainForm*>(GetMainWindow());
    if (!main) {
        ZarnMessageBox::Show(this, QStringLiteral("当前主窗口没有“日程安排”页面，不能安排日程。"), kCaption,
                             ZarnMessageBox::Icon::Information);
        return;
    }
    // A hidden or switched-off planning page opens nothing.
    if (!main->ModuleOpenable(plan)) {
        ZarnMessageBox::Show(this, QStringLiteral("“日程安排”页面已被隐藏或停用，不能安排日程。请先在模块管理中启用它。"),
                             kCaption, ZarnMessageBox::Icon::Information);
        return;
    }
    main->OpenModuleByCode(plan);
}
