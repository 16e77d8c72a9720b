#pragma once

#include <QString>
#include <memory>
#include <utility>
#include <vector>

class TJabberIQ;
class TJabberSession;
class TXMLTag;

// One service a server offers (a gateway, a room service, a directory).
struct TAgentItem
{
    QString Name;
    QString JID;
    QString Description;
    QString Service;
    bool Search = false;
    bool Register = false;
    bool GroupChat = false;
    bool Transport = false;

    // Reads an "agent" element.
    void Parse(const TXMLTag& tag);
};

// The services (gateways, rooms, directories) one server offers, fetched
// with jabber:iq:agents, in arrival order and keyed by JID.
class TAgents
{
public:
    TAgents(TJabberSession& session, const QString& server);
    ~TAgents();
    TAgents(const TAgents&) = delete;
    TAgents& operator=(const TAgents&) = delete;

    const QString& Server() const { return m_server; }

    // Asks the server for its agents (15 seconds). A result adds them and
    // raises "/session/agents"; an error or no reply adds nothing.
    void Fetch(const QString& server);
    // Adds one agent per "/iq/query/agent" of the reply, then raises the event.
    void ParseAgents(TXMLTag& reply);
    QString GetFirstSearch() const;
    // The first agent whose service is exactly that text; nullptr when none.
    const TAgentItem* FindService(const QString& service) const;
    const TAgentItem* GetAgent(int index) const;
    const TAgentItem* Find(const QString& jid) const;
    int Count() const { return int(m_items.size()); }
    void Clear() { m_items.clear(); }

private:
    TJabberSession& m_session;
    QString m_server;
    std::vector<std::pair<QString, std::unique_ptr<TAgentItem>>> m_items;
    TJabberIQ* m_pending = nullptr;
};
