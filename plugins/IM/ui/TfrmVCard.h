#pragma once

#include "TPendingIQ.h"
#include "TXMLVCard.h"
#include "TfrmDockable.h"

class QPushButton;
class TVCardPages;

// "我的资料": the user's own vCard, fetched from and stored on the server;
// saving also files the user in the enterprise's user directory. As
// "注册个人信息" it is the form a new account must complete.
class TfrmVCard : public TfrmDockable
{
    Q_OBJECT
public:
    explicit TfrmVCard(bool registration = false, QWidget* parent = nullptr);
    ~TfrmVCard() override;

    // Asks the server for the own card.
    void Start();
    void VCardCallback(const QString& event, TXMLTag* reply);
    // Checks the required fields, stores the card, registers in the
    // directory and closes; false (with a toast) when a field is missing.
    bool Save();
    void RegisterDirectory();

    TVCardPages* Pages() const { return m_pages; }
    QPushButton* btnOK() const { return m_ok; }
    QPushButton* btnCancel() const { return m_cancel; }
    bool CardArrived() const { return m_cardArrived; }
    bool RequestPending() const { return m_request.Pending(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TVCardPages* m_pages;
    QPushButton* m_ok;
    QPushButton* m_cancel;
    TXMLVCard m_card;
    TPendingIQ m_request;
    bool m_cardArrived = false;
};

TfrmVCard* ShowMyVCard();
TfrmVCard* ShowVCardRegistration();
