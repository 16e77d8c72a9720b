/*
 * Converts a conference bookmark from and to its XML element: the kind is the element's name, the
 * JID, name and auto-join are attributes, and the nick is a child element.
 */
#include "TJabberBookmark.h"

#include "JabberUtils.h"
#include "TXMLTag.h"

TJabberBookmark::TJabberBookmark(const TXMLTag& tag)
    : JID(tag.GetAttribute(QStringLiteral("jid"))), Kind(tag.GetName()), Name(tag.GetAttribute(QStringLiteral("name"))),
      Nick(tag.GetBasicText(QStringLiteral("nick"))), AutoJoin(SafeBool(tag.GetAttribute(QStringLiteral("autojoin"))))
{
}

void TJabberBookmark::Assign(const TJabberBookmark& other)
{
    Kind = other.Kind;
    Name = other.Name;
    Nick = other.Nick;
    AutoJoin = other.AutoJoin;
}

TXMLTag* TJabberBookmark::AddToTag(TXMLTag& parent) const
{
    TXMLTag* tag = parent.AddTag(Kind);
    tag->SetAttribute(QStringLiteral("jid"), JID.Full());
    tag->SetAttribute(QStringLiteral("name"), Name);
    // The program's own form of true; readers take "true" and "1" as well.
    tag->SetAttribute(QStringLiteral("autojoin"), AutoJoin ? QStringLiteral("-1") : QStringLiteral("0"));
    // An empty nick leaves the child out altogether, while the three attributes are written even
    // when empty.
    if (!Nick.isEmpty())
        tag->AddBasicTag(QStringLiteral("nick"), Nick);
    return tag;
}
