/*
 * Gives plug-ins one roster contact by looking it up afresh on each call. The interface methods
 * run their bodies inside Guard and reach the contact through Item(), which calls
 * Automation::Session() first, then asks Target() and throws when the contact is gone. The setters
 * assign to the contact's fields and leave calling Update() to the plug-in.
 */
#include "TMivoRosterItem.h"

#include "AutomationGuard.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"

using Automation::Guard;

TMivoRosterItem::TMivoRosterItem(const QString& jid, const TJabberRosterItem* item) : m_key(jid), m_item(item) {}

TJabberRosterItem* TMivoRosterItem::Target() const
{
    if (!MainSession)
        return nullptr;
    // The stored pointer is only compared, not dereferenced, so it may outlive the contact. A
    // different object found under the same key counts as gone.
    TJabberRosterItem* found = MainSession->Roster().Find(m_key);
    return found == m_item ? found : nullptr;
}

TJabberRosterItem& TMivoRosterItem::Item() const
{
    Automation::Session();
    TJabberRosterItem* item = Target();
    if (!item)
        throw EAutomationError(Automation::ContactGoneText);
    return *item;
}

TAutoResult TMivoRosterItem::Get_JabberID(QString& Value)
{
    return Guard([&] { Value = Item().JabberID.Full(); });
}

// Leaves m_key alone, so later lookups still use the JID given at construction.
TAutoResult TMivoRosterItem::Set_JabberID(const QString& value)
{
    return Guard([&] { Item().JabberID = TJabberID(value); });
}

TAutoResult TMivoRosterItem::Get_Subscription(QString& Value)
{
    return Guard([&] { Value = Item().Subscription; });
}

TAutoResult TMivoRosterItem::Set_Subscription(const QString& value)
{
    return Guard([&] { Item().Subscription = value; });
}

TAutoResult TMivoRosterItem::Get_Ask(QString& Value)
{
    return Guard([&] { Value = Item().Ask; });
}

TAutoResult TMivoRosterItem::Get_GroupCount(int& Value)
{
    return Guard([&] { Value = int(Item().Groups.size()); });
}

TAutoResult TMivoRosterItem::Group(int Index, QString& Value)
{
    return Guard([&] {
        const QStringList& groups = Item().Groups;
        // With two groups, indexes 0 and 1 give names; 2 or -1 gives an empty string, not an
        // error.
        Value = Index >= 0 && Index < groups.size() ? groups.at(Index) : QString();
    });
}

TAutoResult TMivoRosterItem::xml(QString& Value)
{
    return Guard([&] { Value = Item().XML(); });
}

TAutoResult TMivoRosterItem::Remove()
{
    return Guard([&] { Item().Remove(); });
}

TAutoResult TMivoRosterItem::Update()
{
    return Guard([&] { Item().Update(); });
}

TAutoResult TMivoRosterItem::Get_nickname(QString& Value)
{
    return Guard([&] { Value = Item().Nickname(); });
}

// Writes the raw field, while Get_nickname reads through Nickname(), so the two need not return
// the same text.
TAutoResult TMivoRosterItem::Set_nickname(const QString& value)
{
    return Guard([&] { Item().RawNickname = value; });
}

TAutoResult TMivoRosterItem::Get_RawNickname(QString& Value)
{
    return Guard([&] { Value = Item().RawNickname; });
}
