#include "TJabberIQ.h"

#include "IMConstants.h"
#include "TJabberID.h"
#include "TJabberSession.h"
#include "TXMLStream.h"

namespace {

// Node and domain compare without regard to case, the resource exactly.
QString JidKey(const QString& text)
{
    const TJabberID jid(text.trimmed());
    QString key = jid.Jid().toLower();
    if (!jid.Resource().isEmpty())
        key += u'/' + jid.Resource();
    return key;
}

} // namespace

TJabberIQ::TJabberIQ(TJabberSession& session, int timeoutSeconds, TSignalCallback callback, const QString& id)
    : TXMLTag(QStringLiteral("iq")), m_id(id), m_session(session), m_callback(std::move(callback)), m_timeout(timeoutSeconds)
{
    m_query = AddTag(QStringLiteral("query"));
}

TJabberIQ::~TJabberIQ()
{
    if (m_timer)
        m_timer->Stop();
    StopListening();
    if (m_registered)
        m_session.ForgetIQ(this);
}

void TJabberIQ::Send()
{
    if (m_withheld)
        return;
    if (!m_id.isEmpty())
        SetAttribute(QStringLiteral("id"), m_id);
    if (!m_type.isEmpty())
        SetAttribute(QStringLiteral("type"), m_type);
    if (!m_destination.isEmpty())
        SetAttribute(QStringLiteral("to"), m_destination);
    m_query->SetAttribute(QStringLiteral("xmlns"), m_namespace);

    if (m_callback) {
        const QString path = QStringLiteral("/packet/iq[@id=\"%1\"]").arg(m_id);
        m_listenerId = m_session.RegisterCallback(path, [this](const QString&, TXMLTag* tag) {
            if (tag)
                IqCallback(tag);
        });
        // From here the session frees the request if it goes first.
        m_session.AdoptIQ(this);
        m_registered = true;
    }
    if (TXMLStream* stream = m_session.Stream())
        stream->SendTag(*this);
    if (m_callback) {
        m_timer = m_session.CreateTicker();
        m_timer->Start(IMConst::IQTickMs, [this] { Timeout(); });
    }
}

void TJabberIQ::SendGet(TJabberSession& session, const QString& ns, int timeoutSeconds, TSignalCallback callback)
{
    auto* iq = new TJabberIQ(session, timeoutSeconds, std::move(callback), session.GenerateID());
    iq->SetType(QStringLiteral("get"));
    iq->SetNamespace(ns);
    iq->Send();
}

bool TJabberIQ::IsReply(const TXMLTag& packet) const
{
    const QString type = packet.GetAttribute(QStringLiteral("type"));
    if (type != u"result" && type != u"error")
        return false;
    const QString from = JidKey(packet.GetAttribute(QStringLiteral("from")));
    if (!m_destination.isEmpty()) {
        // The server answers for the user's own account without "from"
        // (RFC 6120, 8.1.2.1), as Prosody does with an empty own vCard.
        if (from.isEmpty() && JidKey(m_destination) == JidKey(m_session.BareJID()))
            return true;
        return from == JidKey(m_destination);
    }
    // A request to the server is answered by the server: without "from", or
    // from its domain or the user's own account, as servers differ.
    return from.isEmpty() || from == JidKey(m_session.Server()) || from == JidKey(m_session.BareJID())
        || from == JidKey(m_session.FullJID());
}

void TJabberIQ::IqCallback(TXMLTag* reply)
{
    if (!IsReply(*reply))
        return;
    if (m_timer)
        m_timer->Stop();
    StopListening();
    reply->SetAttribute(IMConst::IQElapsedAttribute, QString::number(m_elapsed));
    Report(IMConst::IQReplyEvent, reply);
}

void TJabberIQ::Timeout()
{
    ++m_elapsed;
    if (m_elapsed < m_timeout)
        return;
    m_timer->Stop();
    StopListening();
    Report(IMConst::IQTimeoutEvent, nullptr);
}

void TJabberIQ::Abandon(const QString& event)
{
    if (m_timer)
        m_timer->Stop();
    StopListening();
    Report(event, nullptr);
}

void TJabberIQ::Report(const QString& event, TXMLTag* reply)
{
    const TSignalCallback callback = std::move(m_callback);
    m_callback = nullptr;
    // A throwing callback must not keep the request alive.
    struct FreeAfter
    {
        TJabberIQ* iq;
        ~FreeAfter() { delete iq; }
    } freeAfter{this};
    if (callback)
        callback(event, reply);
}

void TJabberIQ::StopListening()
{
    if (m_listenerId >= 0)
        m_session.UnRegisterCallback(std::exchange(m_listenerId, -1));
}
