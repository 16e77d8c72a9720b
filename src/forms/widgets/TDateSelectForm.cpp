/*
 * Lets the user pick a date with the mouse or by typing into the calendar, and returns it as text
 * with a modal result. Keys reach eventFilter first, which collects digits and separators in
 * typed_; choose has takeTyped turn them into a selection before it reads the calendar. Every
 * change of selection, from the user or from code, passes through keepToCellDates, which either
 * records it in accepted_ or goes back to accepted_. Refusals leave a note and keep the window
 * open.
 */
#include "TDateSelectForm.h"

#include "CellEditChecks.h"
#include "DateText.h"
#include "ModalResult.h"

#include <QCalendarWidget>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QTableView>
#include <QTimer>
#include <QVBoxLayout>
#include <algorithm>
#include <utility>

namespace {

// "2026-12-14" is the longest text a date is typed as.
constexpr qsizetype kMaxTyped = 10;

// Only ASCII digits count; full-width ones are left to the calendar.
bool isDateCharacter(QChar c)
{
    return (c >= u'0' && c <= u'9') || c == u'-' || c == u'/';
}

} // namespace

TDateSelectForm::TDateSelectForm(QWidget* parent)
    : TZarnToolForm(parent), calendar_(new QCalendarWidget(this)), lblTyped_(new QLabel(this)),
      lblRange_(new QLabel(this)),
      btnOK_(new QPushButton(QStringLiteral("确认"), this)), btnCancel_(new QPushButton(QStringLiteral("取消"), this)),
      btnClear_(new QPushButton(QStringLiteral("清除"), this))
{
    setWindowTitle(QStringLiteral("请选择"));
    setWindowFlag(Qt::FramelessWindowHint, true);
    calendar_->setObjectName(QStringLiteral("calendar"));
    // Month and day names in the system's language.
    calendar_->setLocale(QLocale(QLocale::Chinese, QLocale::China));
    // The calendar's own date editor turns a month 13 or a day 45 into the
    // last one there is; the picker reads typed dates itself (eventFilter).
    calendar_->setDateEditEnabled(false);
    // The filter sits on the calendar's inner table, which receives the keys, and not on the
    // calendar itself.
    if (auto* view = calendar_->findChild<QTableView*>())
        view->installEventFilter(this);
    lblTyped_->setObjectName(QStringLiteral("lblTyped"));
    lblTyped_->hide();
    lblRange_->setObjectName(QStringLiteral("lblRange"));
    lblRange_->setText(CellEditChecks::CellDateRangeNote());
    lblRange_->hide();
    // A refusal needs a date to return to even when SetDate was never called.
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
    layout->addWidget(lblTyped_);
    layout->addWidget(lblRange_);
    layout->addLayout(buttons);

    // The calendar's own range is left wide: held to the cell dates, it
    // would turn a year typed out of them into the first or last day of the
    // range instead of refusing it.
    connect(calendar_, &QCalendarWidget::selectionChanged, this, [this] { keepToCellDates(); });
    connect(calendar_, &QCalendarWidget::currentPageChanged, this, [this](int year, int) {
        // Only years are compared here; a day outside the range but within its first or last year
        // is caught when it is selected. Going back emits this signal again, and the accepted year
        // then ends the exchange.
        if (year < CellEditChecks::FirstCellDate().year() || year > CellEditChecks::LastCellDate().year()) {
            refuse(CellEditChecks::CellDateRangeNote());
            calendar_->setCurrentPage(accepted_.year(), accepted_.month());
        }
    });

    connect(btnOK_, &QPushButton::clicked, this, [this] { choose(); });
    connect(calendar_, &QCalendarWidget::activated, this, [this] {
        // Reading the flag also resets it, so one refusal blocks one activation and the next
        // Return works normally.
        if (!std::exchange(refusedNow_, false))
            choose();
    });
    // Clearing ends with mrOk and an empty text, which the caller can tell from a cancel by the
    // result alone.
    connect(btnClear_, &QPushButton::clicked, this, [this] {
        dateText_.clear();
        done(mrOk);
    });
    connect(btnCancel_, &QPushButton::clicked, this, [this] { done(mrCancel); });
}

void TDateSelectForm::SetDate(const QDate& date)
{
    // accepted_ is set before the calendar because the selection signal runs keepToCellDates at
    // once. A date outside the range is replaced by today.
    accepted_ = CellEditChecks::IsCellDate(date) ? date : QDate::currentDate();
    calendar_->setSelectedDate(accepted_);
}

void TDateSelectForm::keepToCellDates()
{
    // A date chosen otherwise ends the typing.
    setTyped({});
    const QDate selected = calendar_->selectedDate();
    if (CellEditChecks::IsCellDate(selected)) {
        accepted_ = selected;
        return;
    }
    refuse(CellEditChecks::CellDateRangeNote());
    refusedNow_ = true;
    // Clears the flag once the current event is over, for refusals that no activation follows,
    // such as a single click.
    QTimer::singleShot(0, this, [this] { refusedNow_ = false; });
    // This re-enters keepToCellDates with the accepted date, which leaves the note just shown in
    // place.
    calendar_->setSelectedDate(accepted_);
}

// Typed text takes precedence over the highlighted day. If it cannot be taken, the window stays
// open with the note; otherwise takeTyped has already selected its date and the calendar is read
// as usual.
void TDateSelectForm::choose()
{
    if (!typed_.isEmpty() && !takeTyped())
        return;
    const QDate selected = calendar_->selectedDate();
    if (!CellEditChecks::IsCellDate(selected)) {
        refuse(CellEditChecks::CellDateRangeNote());
        return;
    }
    dateText_ = FormatShortDate(selected);
    done(mrOk);
}

bool TDateSelectForm::takeTyped()
{
    // The copy is needed because setTyped empties typed_. The text is dropped even when it is
    // refused, so the next digit starts a new date.
    const QString typed = typed_;
    setTyped({});
    QDate date;
    QString note;
    // Eight characters or a separator make a full date; anything shorter is completed below.
    if (typed.size() >= 8 || typed.contains(u'-') || typed.contains(u'/')) {
        note = CellEditChecks::ReadCellDate(typed, &date);
    } else {
        // The start of yyyyMMdd: the parts not typed are the shown date's,
        // its day kept within the month typed.
        const int year = typed.left(4).toInt();
        const int month = typed.size() > 4 ? typed.mid(4, 2).toInt() : accepted_.month();
        const QDate first(year, month, 1);
        // With 2026-01-31 shown, "202602" gives day min(31, 28), so 2026-02-28, while "2026021"
        // gives the 1st. For "202613" there is no such month to measure, so day 1 is passed on and
        // the date stays invalid.
        const int day = typed.size() > 6 ? typed.mid(6).toInt()
                                         : (first.isValid() ? std::min(accepted_.day(), first.daysInMonth()) : 1);
        note = CellEditChecks::CellDateNote(QDate(year, month, day), typed, &date);
    }
    if (!note.isEmpty()) {
        refuse(note);
        return false;
    }
    // The old note goes before the selection, so that a refusal raised by the selection itself can
    // still show one.
    lblRange_->hide();
    calendar_->setSelectedDate(date);
    return true;
}

void TDateSelectForm::setTyped(const QString& typed)
{
    typed_ = typed;
    lblTyped_->setText(QStringLiteral("输入日期：") + typed);
    lblTyped_->setVisible(!typed.isEmpty());
}

// The note stays until typed text is next taken successfully.
void TDateSelectForm::refuse(const QString& note)
{
    lblRange_->setText(note);
    lblRange_->show();
}

bool TDateSelectForm::eventFilter(QObject* watched, QEvent* event)
{
    if (event->type() != QEvent::KeyPress)
        return TZarnToolForm::eventFilter(watched, event);
    const auto* key = static_cast<QKeyEvent*>(event);
    const QString text = key->text();
    if (text.size() == 1 && isDateCharacter(text[0])) {
        // Beyond ten characters further ones are dropped, but still swallowed so that the calendar
        // does not act on them.
        if (typed_.size() < kMaxTyped)
            setTyped(typed_ + text);
        return true;
    }
    // Without typed text, Return, Escape and Backspace keep their usual meaning; during typing,
    // Escape first drops the text and only a second one goes further.
    if (typed_.isEmpty())
        return TZarnToolForm::eventFilter(watched, event);
    switch (key->key()) {
    case Qt::Key_Backspace:
        setTyped(typed_.chopped(1));
        return true;
    case Qt::Key_Escape:
        setTyped({});
        return true;
    case Qt::Key_Return:
    case Qt::Key_Enter:
        choose();
        return true;
    default:
        // Other keys, such as the arrows, still move the selection, and that ends the typing
        // through keepToCellDates.
        return TZarnToolForm::eventFilter(watched, event);
    }
}
