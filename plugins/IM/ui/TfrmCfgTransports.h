#pragma once

#include "GatewayRegistration.h"
#include "TPendingIQ.h"
#include "TfrmDockable.h"

class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QStackedWidget;
class TJabberPres;

// The account of one of five gateways ("oicq", "icq", "msn", "aim",
// "yahoo" + "." + own server): asks for its registration, sends user name
// and password, and files the gateway once it shows itself by presence.
class TfrmCfgTransports : public TfrmDockable
{
    Q_OBJECT
public:
    explicit TfrmCfgTransports(const QString& kind, QWidget* parent = nullptr);
    ~TfrmCfgTransports() override;

    void GetRegistration();
    void GetCallback(const QString& event, TXMLTag* reply);
    void SubmitRegistration();
    void RegisterCallback(const QString& event, TXMLTag* reply);
    void PresenceCallback(TJabberPres* presence);
    // The network's page for a new account.
    static QString NewAccountPage(const QString& kind);

    const QString& GatewayJid() const { return m_gateway; }
    const QString& Key() const { return m_key; }
    QStackedWidget* nbCFG() const { return m_pages; }
    QLabel* lbMsg() const { return m_message; }
    QLineEdit* lbedtUserName() const { return m_userName; }
    QLineEdit* lbedtPassword() const { return m_password; }
    QLabel* lblUserName() const { return m_userNameLabel; }
    QLabel* Label3() const { return m_label3; }
    QComboBox* ComboBox1() const { return m_kinds; }
    QPushButton* btnReg() const { return m_register; }
    QPushButton* btnCancel() const { return m_cancel; }
    bool PresenceListening() const { return m_presenceWatch.Active(); }
    bool Pending() const { return m_request.Pending(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_kind;
    QString m_gateway;
    QString m_key;
    TPresenceWatch m_presenceWatch;
    TPendingIQ m_request;
    QComboBox* m_kinds;
    QGroupBox* m_box;
    QStackedWidget* m_pages;
    QLabel* m_message;
    QLabel* m_userNameLabel;
    QLineEdit* m_userName;
    QLineEdit* m_password;
    QLabel* m_label3;
    QLabel* m_newAccount;
    QPushButton* m_register;
    QPushButton* m_cancel;
};

// The dialog for the kind, modal, only while a stream exists.
void ShowCfgTransport(const QString& kind);
