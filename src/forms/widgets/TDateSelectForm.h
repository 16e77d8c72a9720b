#pragma once

#include "TZarnToolForm.h"

#include <QDate>
#include <QString>

class QCalendarWidget;
class QPushButton;

// The date picker of date cells: a month calendar with "确认", "取消" and
// "清除". Made for one use; the caller reads DateText after OK.
class TDateSelectForm : public TZarnToolForm {
    Q_OBJECT
public:
    explicit TDateSelectForm(QWidget* parent = nullptr);

    void SetDate(const QDate& date);
    // After OK: the chosen date as a short date text, or empty ("清除").
    QString DateText() const { return dateText_; }

    QCalendarWidget* Calendar() const { return calendar_; }

private:
    void choose();

    QCalendarWidget* calendar_;
    QPushButton* btnOK_;
    QPushButton* btnCancel_;
    QPushButton* btnClear_;
    QString dateText_;
};
