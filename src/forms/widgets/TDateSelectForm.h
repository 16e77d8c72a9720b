#pragma once

#include "TZarnToolForm.h"

#include <QDate>
#include <QString>

class QCalendarWidget;
class QLabel;
class QPushButton;

// The date picker of date cells: a month calendar with "确认", "取消" and
// "清除". Made for one use; the caller reads DateText after OK. It keeps to
// the dates a date cell takes: a year typed or paged outside them is refused,
// with a note, and the date chosen before stays.
//
// Digits typed into the calendar are the start of yyyyMMdd (the parts not
// typed are the shown date's), or a date with "-" or "/"; Return or "确认"
// takes them. A date that does not exist ("20261345") is refused with a
// note, never turned into the nearest one.
class TDateSelectForm : public TZarnToolForm {
    Q_OBJECT
public:
    explicit TDateSelectForm(QWidget* parent = nullptr);

    void SetDate(const QDate& date);
    // After OK: the chosen date as a short date text, or empty ("清除").
    QString DateText() const { return dateText_; }

    QCalendarWidget* Calendar() const { return calendar_; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void choose();
    void keepToCellDates();
    // Takes the typed text: selects its date, or shows why it cannot.
    bool takeTyped();
    void setTyped(const QString& typed);
    void refuse(const QString& note);

    QCalendarWidget* calendar_;
    QLabel* lblTyped_;
    QLabel* lblRange_;
    QPushButton* btnOK_;
    QPushButton* btnCancel_;
    QPushButton* btnClear_;
    QString dateText_;
    QDate accepted_;  // the last date chosen inside the range
    QString typed_;   // digits and separators typed, not yet taken
    // A date was refused in the event being handled: the Return that typed
    // it must not close the picker on the date kept instead.
    bool refusedNow_ = false;
};
