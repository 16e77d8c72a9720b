/*
 * Declares the modal editor for a single schedule item, which takes the item by SetItem and hands
 * back an edited copy by Item.
 */
#pragma once

#include "TZarnCustomDialog.h"
#include "TZarnSchedulerStorage.h"

class QDateTimeEdit;
class QLineEdit;
class QPlainTextEdit;

// One schedule item to add or change: caption, start, finish and message.
class TZarnScheduleItemDialog : public TZarnCustomDialog {
    Q_OBJECT
public:
    explicit TZarnScheduleItemDialog(QWidget* parent = nullptr);

    void SetItem(const ScheduleItem& item);
    ScheduleItem Item() const;

    QLineEdit* edtCaption() const { return edtCaption_; }
    QDateTimeEdit* edtStart() const { return edtStart_; }
    QDateTimeEdit* edtFinish() const { return edtFinish_; }
    QPlainTextEdit* memMessage() const { return memMessage_; }

    // Ends the dialog with mrOk only when the input is valid.
    void btnOKClick() override;

private:
    QLineEdit* edtCaption_;
    QDateTimeEdit* edtStart_;
    QDateTimeEdit* edtFinish_;
    QPlainTextEdit* memMessage_;
    // The default holds until the first SetItem, which replaces it with the resource of the item
    // passed in.
    QString resource_ = QStringLiteral("1");
};
