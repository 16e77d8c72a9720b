#pragma once

#include "TZarnCommonXmlBean.h"
#include "TZarnCustomDialog.h"

#include <memory>

class QLineEdit;

// Asks the security service to send a new random password, with the service
// number, to the registered e-mail address.
class TFetchPwdDialog : public TZarnCustomDialog {
    Q_OBJECT
public:
    explicit TFetchPwdDialog(QWidget* parent = nullptr);

    QLineEdit* edtMobile() const { return edtMobile_; }
    QLineEdit* edtEmail() const { return edtEmail_; }
    const TZarnCommonXmlBean* LastReply() const { return reply_.get(); }

protected:
    void showEvent(QShowEvent* event) override;
    void btnOKClick() override;

private:
    QLineEdit* edtMobile_;
    QLineEdit* edtEmail_;
    std::unique_ptr<TZarnCommonXmlBean> reply_;
};
