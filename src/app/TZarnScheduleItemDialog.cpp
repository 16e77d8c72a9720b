/*
 * Edits one schedule item in a form: the caller fills the fields with SetItem, runs the dialog
 * modally and, on mrOk, reads the result back with Item. OK closes the dialog only after the
 * caption and the two times pass their checks. The item's Resource has no field, so it is carried
 * along in resource_.
 */
#include "TZarnScheduleItemDialog.h"

#include "ModalResult.h"
#include "ZarnMessageBox.h"

#include <QDateTimeEdit>
#include <QFormLayout>
#include <QLineEdit>
#include <QPlainTextEdit>

namespace {
const QString kCaption = QStringLiteral("日程安排");
const QString kEditFormat = QStringLiteral("yyyy-MM-dd HH:mm");

// Both time fields come from here, so they share one name scheme, one minute-precision format and
// the calendar popup.
QDateTimeEdit* timeBox(QWidget* parent, const char* name)
{
    auto* box = new QDateTimeEdit(parent);
    box->setObjectName(QLatin1String(name));
    box->setDisplayFormat(kEditFormat);
    box->setCalendarPopup(true);
    return box;
}
} // namespace

TZarnScheduleItemDialog::TZarnScheduleItemDialog(QWidget* parent)
    : TZarnCustomDialog(parent), edtCaption_(new QLineEdit(this)), edtStart_(timeBox(this, "edtStart")),
      edtFinish_(timeBox(this, "edtFinish")), memMessage_(new QPlainTextEdit(this))
{
    setObjectName(QStringLiteral("TZarnScheduleItemDialog"));
    setWindowTitle(kCaption);
    resize(460, 240);
    edtCaption_->setObjectName(QStringLiteral("edtCaption"));
    memMessage_->setObjectName(QStringLiteral("memMessage"));
    auto* form = new QFormLayout(ClientArea());
    form->addRow(QStringLiteral("主题"), edtCaption_);
    form->addRow(QStringLiteral("开始时间"), edtStart_);
    form->addRow(QStringLiteral("结束时间"), edtFinish_);
    form->addRow(QStringLiteral("详细"), memMessage_);
}

void TZarnScheduleItemDialog::SetItem(const ScheduleItem& item)
{
    edtCaption_->setText(item.Caption);
    edtStart_->setDateTime(item.Start);
    edtFinish_->setDateTime(item.Finish);
    memMessage_->setPlainText(item.Message);
    // Kept aside because no field shows it; without this a changed item would come back from Item
    // with another resource.
    resource_ = item.Resource;
}

ScheduleItem TZarnScheduleItemDialog::Item() const
{
    ScheduleItem item;
    // Trimmed just as in the OK check, so a caption that passed the check is not empty here.
    item.Caption = edtCaption_->text().trimmed();
    item.Start = edtStart_->dateTime();
    item.Finish = edtFinish_->dateTime();
    item.Message = memMessage_->toPlainText();
    item.Resource = resource_;
    return item;
}

// Each failed check warns, puts the focus on the field at fault and returns without done, which
// keeps the dialog open with the input intact.
void TZarnScheduleItemDialog::btnOKClick()
{
    if (edtCaption_->text().trimmed().isEmpty()) {
        ZarnMessageBox::Show(this, QStringLiteral("请输入主题。"), kCaption, ZarnMessageBox::Icon::Warning);
        edtCaption_->setFocus();
        return;
    }
    // Only an earlier finish is refused: 10:00 to 10:00 passes, 10:00 to 09:59 does not.
    if (edtFinish_->dateTime() < edtStart_->dateTime()) {
        ZarnMessageBox::Show(this, QStringLiteral("结束时间不能早于开始时间。"), kCaption,
                             ZarnMessageBox::Icon::Warning);
        edtFinish_->setFocus();
        return;
    }
    done(mrOk);
}
