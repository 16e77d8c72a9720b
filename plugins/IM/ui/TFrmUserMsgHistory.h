#pragma once

#include "TMivoBaseForm.h"

class TJabberSession;
class TMsgPageView;

// The stored messages of one contact, a page at a time, inside the chat
// window's side panel ("消息管理器").
class TFrmUserMsgHistory : public TMivoBaseForm
{
    Q_OBJECT
public:
    TFrmUserMsgHistory(TJabberSession& session, const QString& jid, QWidget* parent = nullptr);
    ~TFrmUserMsgHistory() override;

    // Reads the contact's log again and shows its first page.
    void Reload();
    const QString& Jid() const { return m_jid; }
    TMsgPageView* PageView() const { return m_view; }

private:
    TJabberSession& m_session;
    QString m_jid;
    TMsgPageView* m_view = nullptr;
};

// Makes the manager a borderless child filling the host panel, loads the
// contact's log and shows it. The panel owns it.
TFrmUserMsgHistory* ShowUserMsgHistory(QWidget* host, const QString& jid);
TFrmUserMsgHistory* ShowUserMsgHistory(TJabberSession& session, QWidget* host, const QString& jid);
