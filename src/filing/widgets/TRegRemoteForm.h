#pragma once

#include "TWpServerClient.h"

#include <QDialog>
#include <memory>

class QLabel;
class QLineEdit;
class QPushButton;
class TZarnSytemConfig;

// "注册服务器": where the working-paper server is and the password to log in
// with. The entered values are tested with a real connection and login and
// stored only after a good test.
class TRegRemoteForm : public QDialog {
    Q_OBJECT
public:
    TRegRemoteForm(TZarnSytemConfig& config, QString userName, QWidget* parent = nullptr);
    ~TRegRemoteForm() override;

    // Tests shorten the reply time-out.
    void SetLimits(const TWpServerLimits& limits) { limits_ = limits; }

    void FormShow();
    void btnTestClick();
    void btnConfirmClick();
    bool ValidateAndTest();
    bool TestConnection();
    // Reports the login's answer; true when it was accepted.
    bool LoginServer(TWpLogin reply);

    QLineEdit* edtRemoteIP() const { return edtRemoteIP_; }
    QLineEdit* edtPort() const { return edtPort_; }
    QLineEdit* edtPassWord() const { return edtPassWord_; }
    QPushButton* btnTest() const { return btnTest_; }
    QPushButton* btnConfirm() const { return btnConfirm_; }
    QPushButton* btnClose() const { return btnClose_; }
    // The test's connection, open until the next test or the dialog goes.
    bool Connected() const { return client_ && client_->Connected(); }

protected:
    void showEvent(QShowEvent* event) override;

private:
    bool checkBoxes();
    void setBusy(bool busy);

    TZarnSytemConfig& config_;
    QString userName_;
    TWpServerLimits limits_;
    std::unique_ptr<TWpServerClient> client_;

    QLineEdit* edtRemoteIP_;
    QLineEdit* edtPort_;
    QLineEdit* edtPassWord_;
    QPushButton* btnTest_;
    QPushButton* btnConfirm_;
    QPushButton* btnClose_;
};
