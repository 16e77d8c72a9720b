#include "TDateSelectForm.h"

#include "DateText.h"
#include "ModalResult.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QPushButton>
#include <QVBoxLayout>

TDateSelectForm::TDateSelectForm(QWidget* parent)
    : TZarnToolForm(parent), calendar_(new QCalendarWidget(this)),
      btnOK_(new QPushButton(QStringLiteral("确认"), this)), btnCancel_(new QPushButton(QStringLiteral("取消"), this)),
      btnClear_(new QPushButton(QStringLiteral("清除"), this))
{
    setWindowTitle(QStringLiteral("请选择"));
    setWindowFlag(Qt::FramelessWindowHint, true);
    calendar_->setObjectName(QStringLiteral("calendar"));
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
    layout->addLayout(buttons);

    connect(btnOK_, &QPushButton::clicked, this, [this] { choose(); });
    connect(calendar_, &QCalendarWidget::activated, this, [this] { choose(); });
    connect(btnClear_, &QPushButton::clicked, this, [this] {
        dateText_.clear();
        done(mrOk);
    });
    connect(btnCancel_, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TDateSelectForm::SetDate(const QDate& date)
{
    calendar_->setSelectedDate(date);
}

void TDateSelectForm::choose()
{
    dateText_ = FormatShortDate(calendar_->selectedDate());
    done(mrOk);
}
