#pragma once

#include "TZarnCustomFrame.h"

#include <QDate>
#include <QPointer>
#include <functional>

class QComboBox;
class QDateEdit;
class QPushButton;
class QTableWidget;
class QWidget;
class TZarnScheduleItemDialog;
class TZarnSchedulerStorage;

// The planning page: one day of the schedule, and a dialog to add, change
// and delete its items. It keeps no schedule of its own: it edits the one
// of the active to-do page, which writes the file.
class TZarnSchedulerFrame : public TZarnCustomFrame {
    Q_OBJECT
public:
    explicit TZarnSchedulerFrame(QWidget* parent = nullptr);

    void Activated() override;

    void SetStorage(TZarnSchedulerStorage* storage);
    TZarnSchedulerStorage* Storage() const;
    void SetDate(const QDate& date);
    QDate Date() const { return date_; }

    // Each opens the item dialog (modal); tests answer it with WhenModal.
    void AddItem();
    void ChangeItem();
    void DeleteItem();

    // The storage index of the selected row, -1 when none.
    int SelectedItem() const;

    // The time a new item starts from; tests set their own.
    std::function<QDateTime()> Clock = [] { return QDateTime::currentDateTime(); };

    QTableWidget* Scheduler() const { return view_; }
    QDateEdit* edtDate() const { return edtDate_; }
    QPushButton* btnAdd() const { return btnAdd_; }
    QPushButton* btnChange() const { return btnChange_; }
    QPushButton* btnDelete() const { return btnDelete_; }
    QWidget* ControlBox() const { return controlBox_; }

private:
    void refresh();
    TZarnScheduleItemDialog& itemDialog();

    QPointer<TZarnSchedulerStorage> storage_;
    QDate date_;
    QDateEdit* edtDate_;
    QTableWidget* view_;
    QPushButton* btnAdd_;
    QPushButton* btnChange_;
    QPushButton* btnDelete_;
    QWidget* controlBox_;
    TZarnScheduleItemDialog* dialog_ = nullptr;
};
