/*
 * Keeps the fields of a presence and the XML element that carries them in step. The setters
 * defined here store one value and call Sync, which writes the attributes and children anew from
 * the fields. Parse fills the fields from a received element and ends in the same Sync, so only
 * what the fields cover reaches this element. Copy works the same way, from the fields and not by
 * cloning nodes.
 */
#include "TJabberPres.h"

#include "JabberUtils.h"
#include "StanzaErrors.h"

namespace {

// The trimmed text of the first text child of the named child, empty without one.
QString ChildData(const TXMLTag& tag, const QString& name)
{
    const TXMLTag* child = tag.GetFirstTag(name);
    return child ? child->Data() : QString();
}

} // namespace

TJabberPres::TJabberPres() : TXMLTag(QStringLiteral("presence")) {}

TJabberPres::TJabberPres(const QString& show, const QString& status, int priority) : TJabberPres()
{
    m_show = show;
    m_status = status;
    m_priority = priority;
    Sync();
}

void TJabberPres::Parse(const TXMLTag& tag)
{
    m_type = tag.GetAttribute(QStringLiteral("type"));
    // The TagExists tests tell a missing child from an empty one: a missing one leaves the field
    // as it was, so on a new object the priority stays -1.
    if (tag.TagExists(QStringLiteral("status")))
        m_status = ChildData(tag, QStringLiteral("status"));
    if (tag.TagExists(QStringLiteral("show")))
        m_show = ChildData(tag, QStringLiteral("show"));
    if (tag.TagExists(QStringLiteral("priority")))
        m_priority = SafeIntStrict(ChildData(tag, QStringLiteral("priority")));
    const QString from = tag.GetAttribute(QStringLiteral("from"));
    if (!from.isEmpty())
        m_from = TJabberID(from);
    const QString to = tag.GetAttribute(QStringLiteral("to"));
    if (!to.isEmpty())
        m_to = TJabberID(to);
    if (m_type == u"error") {
        // StanzaErrorCode gives 0 when it finds no code; that becomes an empty string, not "0".
        const int code = StanzaErrorCode(tag);
        m_errorCode = code ? QString::number(code) : QString();
    }
    Sync();
}

std::unique_ptr<TJabberPres> TJabberPres::Copy() const
{
    // m_written is left out on purpose: its pointers name children of this element, and Sync gives
    // the copy children of its own.
    auto copy = std::make_unique<TJabberPres>();
    copy->m_to = m_to;
    copy->m_from = m_from;
    copy->m_type = m_type;
    copy->m_status = m_status;
    copy->m_show = m_show;
    copy->m_priority = m_priority;
    copy->m_errorCode = m_errorCode;
    copy->Sync();
    return copy;
}

void TJabberPres::SetToJID(const TJabberID& jid)
{
    m_to = jid;
    Sync();
}

void TJabberPres::SetFromJID(const TJabberID& jid)
{
    m_from = jid;
    Sync();
}

void TJabberPres::SetPresType(const QString& type)
{
    m_type = type;
    Sync();
}

void TJabberPres::SetStatus(const QString& status)
{
    m_status = status;
    Sync();
}

void TJabberPres::SetShow(const QString& show)
{
    m_show = show;
    Sync();
}

void TJabberPres::SetPriority(int priority)
{
    m_priority = priority;
    Sync();
}

bool TJabberPres::IsSubscription() const
{
    return m_type == u"subscribe" || m_type == u"subscribed" || m_type == u"unsubscribe" || m_type == u"unsubscribed";
}

void TJabberPres::Sync()
{
    if (!m_to.Jid().isEmpty())
        SetAttribute(QStringLiteral("to"), m_to.Full());
    if (!m_from.Jid().isEmpty())
        SetAttribute(QStringLiteral("from"), m_from.Jid());
    if (!m_type.isEmpty())
        SetAttribute(QStringLiteral("type"), m_type);
    // Without this a second SetStatus would leave two "status" children. Only nodes written by an
    // earlier Sync go; others stay.
    for (const TXMLNode* node : m_written)
        RemoveTag(node);
    m_written.clear();
    if (!m_status.isEmpty())
        m_written.push_back(AddBasicTag(QStringLiteral("status"), m_status));
    if (!m_show.isEmpty())
        m_written.push_back(AddBasicTag(QStringLiteral("show"), m_show));
    // 0 is a real priority and is written as "0"; a negative value writes no element.
    if (m_priority >= 0)
        m_written.push_back(AddBasicTag(QStringLiteral("priority"), QString::number(m_priority)));
}
