#pragma once

#include <QDialog>
#include <QList>

class QPlainTextEdit;
class TJabberRosterItem;
class TJabberSession;
class TframeTreeRoster;

// "发送联系人名单": the contacts to send, checked in one tree, go to the
// recipients checked in the other as "jabber:x:roster" messages.
class TfrmSendContact : public QDialog
{
    Q_OBJECT
public:
    TfrmSendContact(TJabberSession& session, QWidget* parent = nullptr);
    ~TfrmSendContact() override;

    TframeTreeRoster* frameTreeRosterSelect() const { return m_select; }
    TframeTreeRoster* frameTreeRosterSend() const { return m_send; }
    QPlainTextEdit* txtMsg() const { return m_txtMsg; }
    // "发送(S)": refuses with a toast while a side has nothing checked.
    void btnSendClick();
    // Sends one message per checked recipient.
    void SendChecked();

private:
    TJabberSession& m_session;
    TframeTreeRoster* m_select = nullptr;
    TframeTreeRoster* m_send = nullptr;
    QPlainTextEdit* m_txtMsg = nullptr;
};

// Made, shown modally and freed by the contact list's command; the
// recipients start checked from the selection.
void ShowSendContacts(TJabberSession& session, const QList<TJabberRosterItem*>& recipients, QWidget* parent = nullptr);
