#pragma once

#include <QString>
#include <vector>

class TJabberSession;
class TMsgController;
class TXMLTag;

// The messages that are not chats (normal messages, headlines, errors): it
// hands each to the message window registered for its sender, or raises
// "/session/gui/headline" or "/session/gui/msgevent" for the windows.
class TJabberMsgList
{
public:
    explicit TJabberMsgList(TJabberSession& session);
    ~TJabberMsgList();
    TJabberMsgList(const TJabberMsgList&) = delete;
    TJabberMsgList& operator=(const TJabberMsgList&) = delete;

    // Registers a message window's controller for a JID text (full or bare);
    // the handle removes it again. The controller stays the window's.
    int AddController(const QString& jid, TMsgController* controller);
    void RemoveController(int handle);
    // The controller registered under exactly that text (any case).
    TMsgController* FindJID(const QString& jid) const;
    TMsgController* FindRecvWindow(const QString& jid) const { return FindJID(jid); }
    // Under the full JID, else under the bare JID.
    TMsgController* FindID(const QString& jid) const;

private:
    void MsgCallback(TXMLTag* tag, bool replay);

    struct Entry
    {
        int Handle;
        QString Jid;
        TMsgController* Controller;
    };
    TJabberSession& m_session;
    int m_listenerId = -1;
    int m_nextHandle = 0;
    std::vector<Entry> m_entries;
};
