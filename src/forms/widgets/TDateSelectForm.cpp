#include "TDateSelectForm.h"

#include "CellEditChecks.h"
#include "DateText.h"
#include "ModalResult.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QLabel>
#include <QPushButton>
#include <QTimer>
#include <QVBoxLayout>
#include <utility>

TDateSelectForm::TDateSelectForm(QWidget* parent)
    : TZarnToolForm(parent), calendar_(new QCalendarWidget(this)), lblRange_(new QLabel(this)),
      btnOK_(new QPushButton(QStringLiteral("确认"), this)), btnCancel_(new QPushButton(QStringLiteral("取消"), this)),
      btnClear_(new QPushButton(QStringLiteral("清除"), this))
{
    setWindowTitle(QStringLiteral("请选择"));
    setWindowFlag(Qt::FramelessWindowHint, true);
    calendar_->setObjectName(QStringLiteral("calendar"));
    // Digits typed into the calendar are read in its locale's short date
    // format; the system's short date puts the year first, as the Chinese
    // one does, so "20261214" reads as 2026-12-14 and not as a year 1214.
    calendar_->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    lblRange_->setObjectName(QStringLiteral("lblRange"));
    lblRange_->setText(CellEditChecks::CellDateRangeNote());
    lblRange_->hide();
    accepted_ = calendar_->selectedDate();
    btnOK_->setObjectName(QStringLiteral("btnOK"));
    btnCancel_->setObjectName(QStringLiteral("btnCancel"));
    btnClear_->setObjectName(QStringLiteral("btnClear"));
    btnOK_->setDefault(true);

    auto* buttons = new QHBoxLayout;
    buttons->addWidget(btnClear_);
    buttons->addStretch();
    buttons->addWidget(btnOK_);
    buttons->addWidget(btnCancel_);
    auto* layout = new QVBoxLayout(this);
    layout->addWidget(calendar_, 1);
    layout->addWidget(lblRange_);
    layout->addLayout(buttons);

    // The calendar's own range is left wide: held to the cell dates, it
    // would turn a year typed out of them into the first or last day of the
    // range instead of refusing it.
    connect(calendar_, &QCalendarWidget::selectionChanged, this, [this] { keepToCellDates(); });
    connect(calendar_, &QCalendarWidget::currentPageChanged, this, [this](int year, int) {
        if (year < CellEditChecks::FirstCellDate().year() || year > CellEditChecks::LastCellDate().year()) {
            lblRange_->show();
            calendar_->setCurrentPage(accepted_.year(), accepted_.month());
        }
    });

    connect(btnOK_, &QPushButton::clicked, this, [this] { choose(); });
    connect(calendar_, &QCalendarWidget::activated, this, [this] {
        if (!std::exchange(refusedNow_, false))
            choose();
    });
    connect(btnClear_, &QPushButton::clicked, this, [this] {
        dateText_.clear();
        done(mrOk);
    });
    connect(btnCancel_, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TDateSelectForm::SetDate(const QDate& date)
{
    accepted_ = CellEditChecks::IsCellDate(date) ? date : QDate::currentDate();
    calendar_->setSelectedDate(accepted_);
}

void TDateSelectForm::keepToCellDates()
{
    const QDate selected = calendar_->selectedDate();
    if (CellEditChecks::IsCellDate(selected)) {
        accepted_ = selected;
        return;
    }
    lblRange_->show();
    refusedNow_ = true;
    QTimer::singleShot(0, this, [this] { refusedNow_ = false; });
    calendar_->setSelectedDate(accepted_);
}

void TDateSelectForm::choose()
{
    const QDate selected = calendar_->selectedDate();
    if (!CellEditChecks::IsCellDate(selected)) {
        lblRange_->show();
        return;
    }
    dateText_ = FormatShortDate(selected);
    done(mrOk);
}
