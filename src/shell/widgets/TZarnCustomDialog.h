#pragma once

#include "TZarnCustomForm.h"

class QPushButton;

// A dialog with its content on the left and a strip of buttons on the right:
// OK ("确认", the default button) gives mrOk, Cancel ("取消", also Esc and the
// close box) gives mrCancel. Subclasses put their controls in ClientArea() and
// validate by overriding btnOKClick.
class TZarnCustomDialog : public TZarnCustomForm {
    Q_OBJECT
public:
    explicit TZarnCustomDialog(QWidget* parent = nullptr);

    QWidget* ClientArea() const { return clientArea_; }
    QPushButton* btnOK() const { return btnOK_; }
    QPushButton* btnCancel() const { return btnCancel_; }

    void reject() override;

protected:
    virtual void btnOKClick();
    virtual void btnCancelClick();

private:
    QWidget* clientArea_;
    QPushButton* btnOK_;
    QPushButton* btnCancel_;
};

// An information window: only a "关闭" button.
class TZarnCustomInfoDialog : public TZarnCustomDialog {
    Q_OBJECT
public:
    explicit TZarnCustomInfoDialog(QWidget* parent = nullptr);
};
