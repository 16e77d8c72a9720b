/*
 * Turns one contact between its "item" element and its fields, and carries changes to the server.
 * Parse reads the element and FillTag writes it; XML and Update both build on FillTag, so text and
 * stanza agree. Remove only marks the contact and sends it through Update. The fields do not wait
 * for an answer, and without a session nothing is sent and the contact counts as offline.
 */
#include "TJabberRosterItem.h"

#include "IMConstants.h"
#include "TJabberPPDB.h"
#include "TJabberSession.h"
#include "TXMLTag.h"

namespace {

bool HoldsQuestionMark(const QString& text)
{
    return text.contains(u'?') || text.contains(u'？');
}

} // namespace

void TJabberRosterItem::Parse(const TXMLTag& tag)
{
    JabberID = TJabberID(tag.GetAttribute(QStringLiteral("jid")));
    Subscription = tag.GetAttribute(QStringLiteral("subscription"));
    // "none" and a missing attribute both end up as an empty text, so later tests need only one
    // case.
    if (Subscription == u"none")
        Subscription.clear();
    Ask = tag.GetAttribute(QStringLiteral("ask"));
    RawNickname = tag.GetAttribute(QStringLiteral("name"));
    if (HoldsQuestionMark(RawNickname))
        RawNickname = JabberID.User();
    Mobile = tag.GetAttribute(QStringLiteral("mobile"));
    // Emptied first, so that parsing a second time replaces the groups instead of adding to them.
    Groups.clear();
    for (const TXMLTag* group : tag.QueryTags(QStringLiteral("group"))) {
        const QString name = group->Data();
        if (!name.isEmpty() && !HoldsQuestionMark(name))
            Groups.append(name);
    }
}

void TJabberRosterItem::FillTag(TXMLTag& tag) const
{
    tag.SetName(QStringLiteral("item"));
    tag.SetAttribute(QStringLiteral("jid"), JabberID.Full());
    tag.SetAttribute(QStringLiteral("name"), RawNickname);
    if (!Mobile.isEmpty())
        tag.SetAttribute(QStringLiteral("mobile"), Mobile);
    for (const QString& group : Groups)
        tag.AddBasicTag(QStringLiteral("group"), group);
    // Other states are left out: the server decides the subscription, and a client may only ask
    // for "remove" in a roster set.
    if (Subscription == u"remove")
        tag.SetAttribute(QStringLiteral("subscription"), Subscription);
}

QString TJabberRosterItem::XML() const
{
    TXMLTag tag(QStringLiteral("item"));
    FillTag(tag);
    return tag.XML();
}

void TJabberRosterItem::Update() const
{
    if (!m_session)
        return;
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    iq->SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
    iq->SetAttribute(QStringLiteral("id"), m_session->GenerateID());
    TXMLTag* query = iq->AddTag(QStringLiteral("query"));
    query->SetAttribute(QStringLiteral("xmlns"), IMConst::RosterNS);
    FillTag(*query->AddTag(QStringLiteral("item")));
    m_session->SendTag(std::move(iq));
}

void TJabberRosterItem::Remove()
{
    Subscription = QStringLiteral("remove");
    Update();
}

bool TJabberRosterItem::IsOnline() const
{
    return m_session && m_session->PPDB().FindPres(JabberID.Jid(), QString()) != nullptr;
}

QString TJabberRosterItem::Nickname() const
{
    return RawNickname.trimmed().isEmpty() ? JabberID.User() : RawNickname;
}
