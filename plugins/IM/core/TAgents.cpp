/*
 * Fetches a server's agent list and keeps it for lookups. Fetch sends the request; the reply comes
 * to its callback, which hands a result to ParseAgents, and that fills m_items and tells the
 * session's listeners. At most one request is pending, held in m_pending until it reports.
 */
#include "TAgents.h"

#include "IMConstants.h"
#include "TJabberIQ.h"
#include "TJabberSession.h"
#include "TXMLTag.h"

void TAgentItem::Parse(const TXMLTag& tag)
{
    Name = tag.GetBasicText(QStringLiteral("name"));
    Description = tag.GetBasicText(QStringLiteral("description"));
    Service = tag.GetBasicText(QStringLiteral("service"));
    JID = tag.GetAttribute(QStringLiteral("jid"));
    Register = tag.TagExists(QStringLiteral("register"));
    GroupChat = tag.TagExists(QStringLiteral("groupchat"));
    Transport = tag.TagExists(QStringLiteral("transport"));
    Search = tag.TagExists(QStringLiteral("search"));
}

TAgents::TAgents(TJabberSession& session, const QString& server) : m_session(session), m_server(server) {}

TAgents::~TAgents()
{
    // Freeing a request that has not reported cancels it.
    delete m_pending;
}

void TAgents::Fetch(const QString& server)
{
    m_server = server;
    // A request still out is cancelled, so its late reply cannot add agents after the new request
    // has gone out.
    delete m_pending;
    m_pending = new TJabberIQ(m_session, IMConst::ServiceTimeoutSeconds, [this](const QString& event, TXMLTag* reply) {
        // Cleared first: a request that has reported must no longer be deleted by the destructor
        // or by another Fetch.
        m_pending = nullptr;
        if (event == IMConst::IQReplyEvent && reply && reply->GetAttribute(QStringLiteral("type")) == u"result")
            ParseAgents(*reply);
    }, m_session.GenerateID());
    m_pending->SetType(QStringLiteral("get"));
    m_pending->SetNamespace(IMConst::IqAgentsNS);
    m_pending->SetDestination(server);
    m_pending->Send();
}

void TAgents::ParseAgents(TXMLTag& reply)
{
    // Results add up: earlier items stay and duplicates are kept, so Find gives the first of them.
    for (TXMLTag* tag : reply.QueryXPTags(QStringLiteral("/iq/query/agent"))) {
        auto item = std::make_unique<TAgentItem>();
        item->Parse(*tag);
        const QString key = item->JID;
        m_items.emplace_back(key, std::move(item));
    }
    m_session.FireEvent(IMConst::EvSessionAgents, &reply);
}

QString TAgents::GetFirstSearch() const
{
    for (const auto& [jid, item] : m_items)
        if (item->Search)
            return item->JID;
    return {};
}

const TAgentItem* TAgents::FindService(const QString& service) const
{
    for (const auto& [jid, item] : m_items)
        if (item->Service == service)
            return item.get();
    return nullptr;
}

const TAgentItem* TAgents::GetAgent(int index) const
{
    // The list holds its items by pointer, so one handed out stays valid while the list grows,
    // until Clear or the destructor.
    return index >= 0 && index < int(m_items.size()) ? m_items[size_t(index)].second.get() : nullptr;
}

const TAgentItem* TAgents::Find(const QString& jid) const
{
    for (const auto& [key, item] : m_items)
        if (key == jid)
            return item.get();
    return nullptr;
}
