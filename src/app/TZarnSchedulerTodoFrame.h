#pragma once

#include "TZarnCustomFrame.h"

#include <QDateTime>
#include <functional>

class QPushButton;
class QTreeWidget;
class QTreeWidgetItem;
class TZarnSchedulerStorage;

// The to-do page: the schedule's items grouped into overdue, today, this
// week and this month, and an announcement of what is due. It owns the
// schedule while it is shown; the schedule page edits the same items.
class TZarnSchedulerTodoFrame : public TZarnCustomFrame {
    Q_OBJECT
public:
    explicit TZarnSchedulerTodoFrame(QWidget* parent = nullptr);
    ~TZarnSchedulerTodoFrame() override;

    // The active to-do page of the process, if any.
    static TZarnSchedulerTodoFrame* Current();
    // The schedule file of the installation.
    static QString ScheduleFileName();

    void Activated() override;
    void SetActive(bool active) override;

    void FillGroups();
    void NotifyDueItems();
    // A schedule file that cannot be read: says so and, on 是, keeps it
    // aside under another name and starts an empty schedule; on 否 the
    // schedule stays unchangeable and the file as it is.
    void OfferFreshSchedule();
    void btnScheduleClick();

    // The time the page groups by; tests set their own.
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };

    TZarnSchedulerStorage& SchedulerStorage() const { return *storage_; }
    bool StorageLoaded() const { return loaded_; }
    QTreeWidget* nbScheduler() const { return bar_; }
    QTreeWidgetItem* nbgDelay() const { return groups_[0]; }
    QTreeWidgetItem* nbgToday() const { return groups_[1]; }
    QTreeWidgetItem* nbgWeek() const { return groups_[2]; }
    QTreeWidgetItem* nbgMonth() const { return groups_[3]; }
    QPushButton* btnSchedule() const { return btnSchedule_; }

private:
    // The Ulm main window hosting the page, else null.
    class TZarnMainForm* ulmMainWindow() const;

    TZarnSchedulerStorage* storage_;
    QTreeWidget* bar_;
    QTreeWidgetItem* groups_[4];
    QPushButton* btnSchedule_;
    bool loaded_ = false;
};
