// The to-do page and the schedule page on a temporary installation with an
// injected clock: the groups, the announcement, the file they keep, and the
// day view's dialog.
#include "ModalDriver.h"
#include "ModalResult.h"
#include "PopupMessageNotifier.h"
#include "QtPrinters.h"
#include "TZarnGlobals.h"
#include "TUlmMainForm.h"
#include "TZarnMainForm.h"
#include "TZarnScheduleItemDialog.h"
#include "TZarnSchedulerFrame.h"
#include "TZarnSchedulerStorage.h"
#include "TZarnSchedulerTodoFrame.h"
#include "TempRoot.h"
#include "SideWindowsShots.h"
#include "WebEngineTestSetup.h"
#include "ZarnMessageBox.h"

#include <QDateTimeEdit>
#include <QDir>
#include <QFile>
#include <QLineEdit>
#include <QPushButton>
#include <QTabWidget>
#include <QTableWidget>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// The format has no seconds, so they are zero. Text that doesn't match it gives an invalid
// QDateTime instead of an error.
QDateTime at(const char* text)
{
    return QDateTime::fromString(QString::fromLatin1(text), QStringLiteral("yyyy-MM-dd HH:mm"));
}

// Captions are read as UTF-8 because they hold Chinese text, while the dates are plain digits. The
// fixed message is what the tooltip check in GroupsOnAWednesday expects after 详细.
ScheduleItem item(const char* caption, const char* start, const char* finish)
{
    ScheduleItem i;
    i.Caption = QString::fromUtf8(caption);
    i.Start = at(start);
    i.Finish = at(finish);
    i.Message = QStringLiteral("详情");
    return i;
}

// Takes column 0 of the direct children in display order, so comparing the list checks both which
// items are in a group and their order. The group must not be null.
QStringList captions(QTreeWidgetItem* group)
{
    QStringList list;
    for (int i = 0; i < group->childCount(); ++i)
        list << group->child(i)->text(0);
    return list;
}

// The online-service main window, recording the modules it is asked to open.
class RecordingUlmMainForm : public TUlmMainForm {
public:
    QStringList opened;
    bool openable = true;
    // The base method is not called, so no page is really opened and the list holds only the
    // requested codes, in order.
    void OpenModuleByCode(const QString& code) override { opened << code; }
    bool ModuleOpenable(const QString&) const override { return openable; }
};

// The base build's main window, recording the same.
class RecordingMainForm : public TZarnMainForm {
public:
    QStringList opened;
    // The answer ModuleOpenable gives for whichever code it is asked about. Setting it to false
    // plays a hidden or disabled page.
    bool openable = true;
    void OpenModuleByCode(const QString& code) override { opened << code; }
    bool ModuleOpenable(const QString&) const override { return openable; }
};

// 2026-12-09 is a Wednesday.
const char* const kWednesday = "2026-12-09 14:30";

// Gives each test its own temporary installation and a to-do page whose clock stands at Wednesday
// 14:30. The page starts inactive, so a test first writes its schedule or sets the main window and
// then calls SetActive(true).
class SchedulerTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(WebEngineTestPrepared());  // the Ulm main window has web panes
        qputenv("ZARN_ROOT", root.path().toLocal8Bit());
        // The globals object outlives a single test, so its root has to be pointed at this test's
        // folder each time.
        TZarnGlobals::Instance().InstallRoot = root.path();
        // QFile creates no folders, so the bin folder has to exist before files can be written in
        // it. mkpath also makes missing parents and succeeds if the folder is already there.
        QDir().mkpath(TZarnGlobals::Instance().BinFolder());
        // Collects the announcement texts instead of showing them; the parent widget and the
        // number are dropped.
        SetPopupMessageNotifier([this](QWidget*, const QString& text, int) { announced << text; });
        todo = std::make_unique<TZarnSchedulerTodoFrame>();
        // Set before the first activation, so that the grouping is worked out against this time
        // and not the real one.
        todo->Clock = [] { return at(kWednesday); };
    }
    void TearDown() override
    {
        todo.reset();
        // The notifier captured this fixture, and the next test gets a new one, so it must not
        // stay installed.
        SetPopupMessageNotifier({});
    }
    // Writes in the storage's own format and replaces what an earlier round left. The file is
    // closed on return, so the data is complete on disk when the page is activated next.
    void writeSchedule(const std::vector<ScheduleItem>& items)
    {
        QFile file(TZarnSchedulerTodoFrame::ScheduleFileName());
        ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
        file.write(TZarnSchedulerStorage::Serialize(items));
    }

    // Declared first and therefore destroyed last, after the page that works on files in it.
    TempRoot root;
    QStringList announced;
    std::unique_ptr<TZarnSchedulerTodoFrame> todo;
};

} // namespace

// The items lie on both sides of each group boundary as seen from Wednesday 2026-12-09. 下月 starts
// exactly at the first of next month and must appear in none of the groups.
TEST_F(SchedulerTest, GroupsOnAWednesday)
{
    writeSchedule({
        item("上周", "2026-12-01 09:00", "2026-12-01 10:00"),
        item("昨天", "2026-12-08 09:00", "2026-12-08 10:00"),
        item("今天上午", "2026-12-09 09:00", "2026-12-09 10:00"),
        item("到午夜", "2026-12-09 20:00", "2026-12-10 00:00"),
        item("周四", "2026-12-10 00:00", "2026-12-10 08:00"),
        item("周六晚", "2026-12-12 22:00", "2026-12-12 23:00"),
        item("周日", "2026-12-13 00:00", "2026-12-13 01:00"),
        item("月底", "2026-12-31 09:00", "2026-12-31 10:00"),
        item("下月", "2027-01-01 00:00", "2027-01-01 01:00"),
    });
    todo->SetActive(true);
    ASSERT_TRUE(todo->StorageLoaded());
    EXPECT_EQ(TZarnSchedulerTodoFrame::Current(), todo.get());
    // Overdue goes by the day and not the hour: 今天上午 ended at 10:00, before the clock's 14:30, yet
    // it belongs to today and is missing here.
    EXPECT_EQ(captions(todo->nbgDelay()), (QStringList{QStringLiteral("上周"), QStringLiteral("昨天")}));
    todo->resize(260, 480);
    todo->show();
    SaveShot(todo.get(), "scheduler-todo-frame");
    // Ending exactly at 0:00 tomorrow: today only.
    EXPECT_EQ(captions(todo->nbgToday()), (QStringList{QStringLiteral("今天上午"), QStringLiteral("到午夜")}));
    // Thursday 0:00 up to the coming Sunday 0:00.
    EXPECT_EQ(captions(todo->nbgWeek()), (QStringList{QStringLiteral("周四"), QStringLiteral("周六晚")}));
    // From Sunday 0:00 to the first of next month.
    EXPECT_EQ(captions(todo->nbgMonth()), (QStringList{QStringLiteral("周日"), QStringLiteral("月底")}));
    // The times are shown with seconds although the items were given to the minute, and the lines
    // are parted by carriage return and line feed.
    EXPECT_EQ(todo->nbgToday()->child(0)->toolTip(0),
              QStringLiteral("主题：今天上午\r\n时间：2026-12-09 09:00:00至2026-12-09 10:00:00\r\n详细：详情"));
    // The plain main window is not the Ulm one: nothing is announced.
    EXPECT_TRUE(announced.isEmpty());
    todo->SetActive(false);
    // Current names the page only while it is active.
    EXPECT_EQ(TZarnSchedulerTodoFrame::Current(), nullptr);
}

TEST_F(SchedulerTest, EditsThroughTheSchedulePageReachTheFile)
{
    writeSchedule({item("今天上午", "2026-12-09 09:00", "2026-12-09 10:00")});
    // The to-do page goes first because the schedule page works on its storage.
    todo->SetActive(true);
    TZarnSchedulerFrame plan;
    plan.Clock = [] { return at(kWednesday); };
    plan.SetActive(true);
    // The addresses are compared, so both pages must share one storage object and not hold equal
    // copies.
    ASSERT_EQ(plan.Storage(), &todo->SchedulerStorage());
    plan.SetDate(QDate(2026, 12, 9));
    ASSERT_EQ(plan.Scheduler()->rowCount(), 1);

    // Add through the dialog.
    WhenModal([](QWidget* modal) {
        // This runs while the click on btnAdd below is still blocked in the dialog, which is why
        // it is registered before the click.
        auto* dialog = qobject_cast<TZarnScheduleItemDialog*>(modal);
        ASSERT_NE(dialog, nullptr);
        // With the clock at 14:30 the dialog proposes 15:00 on the same day.
        EXPECT_EQ(dialog->edtStart()->dateTime(), at("2026-12-09 15:00"));
        dialog->edtCaption()->setText(QStringLiteral("申报截止"));
        SaveShot(dialog, "schedule-item-dialog");
        dialog->btnOK()->click();
    });
    plan.btnAdd()->click();
    ASSERT_EQ(plan.Scheduler()->rowCount(), 2);
    // Row 1, because the new item's 15:00 start comes after the 09:00 of the first. Column 2 holds
    // the caption.
    EXPECT_EQ(plan.Scheduler()->item(1, 2)->text(), QStringLiteral("申报截止"));
    plan.resize(720, 420);
    plan.show();
    SaveShot(&plan, "scheduler-frame");

    // Change the first.
    plan.Scheduler()->setCurrentCell(0, 0);
    WhenModal([](QWidget* modal) {
        auto* dialog = static_cast<TZarnScheduleItemDialog*>(modal);
        EXPECT_EQ(dialog->edtCaption()->text(), QStringLiteral("今天上午"));
        dialog->edtCaption()->setText(QStringLiteral("改过"));
        dialog->btnOK()->click();
    });
    plan.btnChange()->click();
    EXPECT_EQ(plan.Scheduler()->item(0, 2)->text(), QStringLiteral("改过"));

    // Delete the second after asking.
    plan.Scheduler()->setCurrentCell(1, 0);
    // The answer has to be waiting before the click, since the question is asked during it.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    plan.btnDelete()->click();
    ASSERT_EQ(plan.Scheduler()->rowCount(), 1);

    todo->SetActive(false);
    // A separate storage object reads the file back, so the check sees what was written and not
    // what the pages hold in memory. One item plus one added minus one deleted leaves one, with
    // the changed caption.
    TZarnSchedulerStorage stored;
    ASSERT_TRUE(stored.LoadFromFile(TZarnSchedulerTodoFrame::ScheduleFileName()));
    ASSERT_EQ(stored.Items().size(), 1u);
    EXPECT_EQ(stored.Items()[0].Caption, QStringLiteral("改过"));
}

// A file that cannot be read is named in a question: 否 leaves the schedule
// unchangeable and the file as it is; 是 keeps the file aside under another
// name and starts an empty schedule that can be edited and saved.
TEST_F(SchedulerTest, AnUnreadableFileIsNamedAndCanBeSetAside)
{
    // The space after \x02 ends the escape; without it the letter a would be read as a further hex
    // digit.
    const QByteArray damaged("\x01\x02 a file of another program");
    const QString name = TZarnSchedulerTodoFrame::ScheduleFileName();
    const QString aside = name + QStringLiteral(".damaged");
    // A missing file gives the marker text, which keeps it apart from an empty file.
    const auto content = [](const QString& path) {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray("<none>");
    };
    struct Case {
        QMessageBox::StandardButton answer;
        bool editable;
    } const cases[] = {{QMessageBox::No, false}, {QMessageBox::Yes, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.editable ? "是" : "否");
        // Clears what an earlier round may have set aside, so the later checks speak of this round
        // alone. Removing a file that isn't there merely returns false.
        QFile::remove(aside);
        {
            // The inner block closes the file, and so writes it out, before the page reads it.
            QFile file(name);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
            file.write(damaged);
        }
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(c.answer);
        todo->SetActive(true);
        // Counted from the clearing above: activation asks exactly one question.
        ASSERT_EQ(ZarnMessageBox::Shown().size(), 1);
        const auto question = ZarnMessageBox::Shown().first();
        EXPECT_TRUE(question.text.contains(QDir::toNativeSeparators(name))) << question.text.toStdString();
        EXPECT_TRUE(question.text.contains(QStringLiteral("已损坏"))) << question.text.toStdString();
        EXPECT_TRUE(question.text.contains(QStringLiteral("Scheduler.scd.damaged"))) << question.text.toStdString();
        EXPECT_EQ(question.icon, ZarnMessageBox::Icon::Question);
        // Either answer leaves the groups empty; the difference shows only in whether items can be
        // added.
        EXPECT_EQ(todo->nbgToday()->childCount(), 0);
        TZarnSchedulerFrame plan;
        plan.SetActive(true);
        EXPECT_EQ(plan.btnAdd()->isEnabled(), c.editable);
        if (c.editable) {
            // The file set aside must keep the damaged content byte for byte.
            EXPECT_EQ(content(aside), damaged);
            EXPECT_TRUE(todo->SchedulerStorage().Add(item("重新开始", "2026-12-09 09:00", "2026-12-09 10:00")));
        }
        todo->SetActive(false);
        plan.SetActive(false);
        if (c.editable) {
            TZarnSchedulerStorage stored;
            ASSERT_TRUE(stored.LoadFromFile(name));
            ASSERT_EQ(stored.Items().size(), 1u);
            EXPECT_EQ(stored.Items()[0].Caption, QStringLiteral("重新开始"));
        } else {
            // Checked after both pages were deactivated, so leaving them must not write an empty
            // schedule over the file either.
            EXPECT_EQ(content(name), damaged);
            EXPECT_FALSE(QFile::exists(aside));
        }
    }
}

// With both pages open, what the schedule page changes shows on the to-do
// page at once.
TEST_F(SchedulerTest, TheTodoGroupsFollowTheSchedulePage)
{
    writeSchedule({item("今天上午", "2026-12-09 09:00", "2026-12-09 10:00")});
    todo->SetActive(true);
    TZarnSchedulerFrame plan;
    plan.Clock = [] { return at(kWednesday); };
    plan.SetActive(true);
    plan.SetDate(QDate(2026, 12, 9));
    // The state before the edits, so the later lists show the effect of the schedule page alone.
    ASSERT_EQ(captions(todo->nbgToday()), QStringList{QStringLiteral("今天上午")});

    WhenModal([](QWidget* modal) {
        auto* dialog = static_cast<TZarnScheduleItemDialog*>(modal);
        dialog->edtCaption()->setText(QStringLiteral("申报截止"));
        dialog->btnOK()->click();
    });
    plan.btnAdd()->click();
    // The dialog's proposed start is later on the same day, so the new item joins today's group
    // after the 09:00 one. The to-do page is not activated again in between.
    EXPECT_EQ(captions(todo->nbgToday()), (QStringList{QStringLiteral("今天上午"), QStringLiteral("申报截止")}));

    plan.Scheduler()->setCurrentCell(0, 0);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    plan.btnDelete()->click();
    EXPECT_EQ(captions(todo->nbgToday()), QStringList{QStringLiteral("申报截止")});
    todo->SetActive(false);
}

TEST_F(SchedulerTest, TheItemDialogRefusesAFinishBeforeTheStart)
{
    TZarnScheduleItemDialog dialog;
    dialog.SetItem(item("x", "2026-12-09 10:00", "2026-12-09 09:00"));
    // The dialog is never run here, so its result is set to a known value first. A refused OK must
    // leave it as it is, where an accepted one would change it.
    dialog.setResult(mrNone);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    dialog.btnOKClick();
    EXPECT_EQ(dialog.result(), mrNone);
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("结束时间不能早于开始时间。"));
}

TEST_F(SchedulerTest, TheUlmMainWindowAnnouncesDueItems)
{
    RecordingUlmMainForm ulm;
    // Overdue and today's items are added up and later ones left out: two overdue and one today
    // give 3 with 2 overdue, and Friday's is not counted. A null text means no announcement.
    struct Case {
        const char* name;
        std::vector<ScheduleItem> items;
        const char* announced;
    } const cases[] = {
        {"two overdue, one today",
         {item("上周", "2026-12-01 09:00", "2026-12-01 10:00"), item("昨天", "2026-12-08 09:00", "2026-12-08 10:00"),
          item("今天", "2026-12-09 16:00", "2026-12-09 17:00"), item("周五", "2026-12-11 09:00", "2026-12-11 10:00")},
         "您今天有3个待办事项，其中2个已经逾期，请尽快处理。"},
        {"today only", {item("今天", "2026-12-09 16:00", "2026-12-09 17:00")}, "您今天有1个待办事项"},
        {"nothing due", {item("周五", "2026-12-11 09:00", "2026-12-11 10:00")}, nullptr},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        writeSchedule(c.items);
        // The notifier appends, so each round starts with an empty list.
        announced.clear();
        // The announcement is made during activation and depends on the kind of main window, so
        // the window is set first.
        todo->SetMainWindow(&ulm);
        todo->SetActive(true);
        // Comparing the whole list also catches a second announcement.
        EXPECT_EQ(announced, c.announced ? QStringList{QString::fromUtf8(c.announced)} : QStringList{});
        // Ends the round, so that the next activation reads the newly written file.
        todo->SetActive(false);
    }
    todo->btnSchedule()->click();
    EXPECT_EQ(ulm.opened, QStringList{QStringLiteral("SCHEDULER_PLAN")});
}

// With the planning page hidden the command says why instead of doing
// nothing.
TEST_F(SchedulerTest, APlanningPageHiddenIsNamedAtTheCommand)
{
    RecordingUlmMainForm ulm;
    ulm.openable = false;
    todo->SetMainWindow(&ulm);
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    todo->btnSchedule()->click();
    // The command must ask ModuleOpenable first and not request a page that is unavailable.
    EXPECT_TRUE(ulm.opened.isEmpty());
    const std::optional<ZarnMessageBox::Record> box = ZarnMessageBox::LastShown();
    ASSERT_TRUE(box.has_value());
    EXPECT_TRUE(box->text.contains(QStringLiteral("“日程安排”页面已被隐藏或停用"))) << box->text.toStdString();
}

TEST_F(SchedulerTest, AnotherMainWindowGetsNoPlanningPage)
{
    TZarnMainForm plain;
    todo->SetMainWindow(&plain);
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
    todo->btnSchedule()->click();  // nothing to open: it says so
    // The main window here is the real class and not a recording one, so the tab count shows that
    // no page was added.
    EXPECT_EQ(plain.pagesMain()->count(), 0);
    EXPECT_TRUE(ZarnMessageBox::LastShown().has_value());
}

// The command opens the planning page from whichever main window has it, and
// says why wherever it cannot.
TEST_F(SchedulerTest, TheScheduleCommandWorksOrSaysWhyInEveryMainWindow)
{
    // A bare widget stands for a main window that has no module pages at all.
    QWidget noModules;
    struct Case {
        const char* name;
        bool baseWindow;  // the base build's main window, else none with module pages
        bool openable;
        bool opens;
        const char* says;
    } const cases[] = {
        {"base window, page shown", true, true, true, nullptr},
        {"base window, page hidden", true, false, false, "“日程安排”页面已被隐藏或停用，不能安排日程。请先在模块管理中启用它。"},
        {"no module pages", false, true, false, "当前主窗口没有“日程安排”页面，不能安排日程。"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // A new window each round, so its list of opened modules starts empty.
        RecordingMainForm main;
        main.openable = c.openable;
        todo->SetMainWindow(c.baseWindow ? static_cast<QWidget*>(&main) : &noModules);
        ZarnMessageBox::ClearLastShown();
        if (c.says)
            ZarnMessageBox::SetNextAnswer(QMessageBox::Ok);
        todo->btnSchedule()->click();
        // In the last case this window is openable but is not the one set on the page, so its list
        // must stay empty.
        EXPECT_EQ(main.opened, c.opens ? QStringList{QStringLiteral("SCHEDULER_PLAN")} : QStringList{});
        const std::optional<ZarnMessageBox::Record> box = ZarnMessageBox::LastShown();
        // A box appears exactly when a text is expected; opening the page must be silent.
        EXPECT_EQ(box.has_value(), c.says != nullptr);
        if (box && c.says)
            EXPECT_EQ(box->text, QString::fromUtf8(c.says));
    }
    // The last round leaves noModules set, and it is destroyed at the end of this test, before
    // TearDown destroys the page.
    todo->SetMainWindow(nullptr);
}
