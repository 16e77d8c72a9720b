#pragma once

#include "GatewayRegistration.h"
#include "TPendingIQ.h"
#include "TfrmDockable.h"

class QLabel;
class QPushButton;
class QStackedWidget;
class QVBoxLayout;
class TJabberPres;
class TfrmField;

// The registration wizard of a service ("jabber:iq:register"): asks the
// service for its fields (one row per legacy element, or a data form),
// submits them, shows the outcome, and files a gateway that then shows
// itself by presence in the gateways' group.
class TfrmRegister : public TfrmDockable
{
    Q_OBJECT
public:
    explicit TfrmRegister(const QString& serviceJid, QWidget* parent = nullptr);
    ~TfrmRegister() override;

    void Start();
    void GetCallback(const QString& event, TXMLTag* reply);
    void doRegister();
    void RegCallback(const QString& event, TXMLTag* reply);
    void PresCallback(TJabberPres* presence);
    void btnNextClick();
    void btnPrevClick();
    void btnDeleteClick();
    TfrmField* AddField(const QString& element);
    void ClearFields();

    const QString& ServiceJid() const { return m_service; }
    const QString& Key() const { return m_key; }
    QStackedWidget* Pages() const { return m_pages; }
    QWidget* tabAgent() const { return m_agent; }
    QWidget* tabWait() const { return m_wait; }
    QWidget* tabResult() const { return m_result; }
    QLabel* lblIns() const { return m_ins; }
    QLabel* lblOK() const { return m_okLabel; }
    QLabel* lblBad() const { return m_badLabel; }
    QPushButton* btnPrev() const { return m_prev; }
    QPushButton* btnNext() const { return m_next; }
    QPushButton* btnCancel() const { return m_cancel; }
    QPushButton* btnDelete() const { return m_delete; }
    bool PresenceListening() const { return m_presenceWatch.Active(); }

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    QString m_service;
    QString m_key;
    QString m_agentName;
    TPendingIQ m_request;
    TPresenceWatch m_presenceWatch;
    QStackedWidget* m_pages;
    QWidget* m_agent;
    QVBoxLayout* m_fields;
    QWidget* m_wait;
    QWidget* m_result;
    QLabel* m_ins;
    QLabel* m_okLabel;
    QLabel* m_badLabel;
    QPushButton* m_delete;
    QPushButton* m_prev;
    QPushButton* m_next;
    QPushButton* m_cancel;
};

// Opens the wizard for the service and asks for its fields.
TfrmRegister* StartServiceRegistration(const QString& serviceJid);
