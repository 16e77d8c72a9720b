/*
 * Gives plug-ins access to one presence without owning it. Each property member goes through
 * Pres(), which asks Target() to look the stored pointer up in the database again on every call,
 * and only then reads or writes the live TJabberPres. No reference is kept between calls, so
 * setters change the database's own object.
 */
#include "TMivoPresence.h"

#include "AutomationGuard.h"
#include "TJabberPPDB.h"
#include "TJabberSession.h"

#include <algorithm>

using Automation::Guard;

TMivoPresence::TMivoPresence(const QString& bareJid, const TJabberPres* presence) : m_key(bareJid), m_pres(presence) {}

std::shared_ptr<TMivoPresence> TMivoPresence::ForLastPresence(const TJabberPres* presence)
{
    // The key stays empty because Target() tests m_last before it would use the key.
    auto object = std::make_shared<TMivoPresence>(QString(), presence);
    object->m_last = true;
    return object;
}

TJabberPres* TMivoPresence::Target() const
{
    // m_pres may point to a freed presence, so this method only compares its address with what the
    // database holds now and never dereferences it.
    if (!MainSession || !m_pres)
        return nullptr;
    const TJabberPPDB& ppdb = MainSession->PPDB();
    // Once another packet becomes the last presence, the addresses differ and this object counts
    // as gone.
    if (m_last)
        return ppdb.LastPresence() == m_pres ? const_cast<TJabberPres*>(m_pres) : nullptr;
    const TJabberPPDB::PresList* list = ppdb.FindJIDList(m_key);
    if (!list)
        return nullptr;
    // One bare JID can have several presences, so the whole list is searched for this one.
    const bool stored = std::any_of(list->begin(), list->end(), [&](const auto& p) { return p.get() == m_pres; });
    return stored ? const_cast<TJabberPres*>(m_pres) : nullptr;
}

TJabberPres& TMivoPresence::Pres() const
{
    // Target() also returns nullptr when there is no session; without this call first, that case
    // would be reported with PresenceGoneText.
    Automation::Session();
    TJabberPres* pres = Target();
    if (!pres)
        throw EAutomationError(Automation::PresenceGoneText);
    return *pres;
}

TAutoResult TMivoPresence::Get_PresType(QString& Value)
{
    return Guard([&] { Value = Pres().PresType(); });
}

TAutoResult TMivoPresence::Set_PresType(const QString& value)
{
    return Guard([&] { Pres().SetPresType(value); });
}

TAutoResult TMivoPresence::Get_Status(QString& Value)
{
    return Guard([&] { Value = Pres().Status(); });
}

TAutoResult TMivoPresence::Set_Status(const QString& value)
{
    return Guard([&] { Pres().SetStatus(value); });
}

TAutoResult TMivoPresence::Get_Show(QString& Value)
{
    return Guard([&] { Value = Pres().Show(); });
}

TAutoResult TMivoPresence::Set_Show(const QString& value)
{
    return Guard([&] { Pres().SetShow(value); });
}

TAutoResult TMivoPresence::Get_Priority(int& Value)
{
    return Guard([&] { Value = Pres().Priority(); });
}

TAutoResult TMivoPresence::Set_Priority(int value)
{
    return Guard([&] { Pres().SetPriority(value); });
}

TAutoResult TMivoPresence::Get_ErrorString(QString& Value)
{
    return Guard([&] { Value = Pres().ErrorCode(); });
}

TAutoResult TMivoPresence::Set_ErrorString(const QString& value)
{
    return Guard([&] { Pres().SetErrorCode(value); });
}

TAutoResult TMivoPresence::xml(QString& Value)
{
    return Guard([&] { Value = Pres().XML(); });
}

TAutoResult TMivoPresence::isSubscription(bool& Subscription)
{
    return Guard([&] { Subscription = Pres().IsSubscription(); });
}

TAutoResult TMivoPresence::Get_toJid(QString& Value)
{
    return Guard([&] { Value = Pres().ToJID().Full(); });
}

TAutoResult TMivoPresence::Set_toJid(const QString& value)
{
    return Guard([&] { Pres().SetToJID(TJabberID(value)); });
}

TAutoResult TMivoPresence::Get_fromJid(QString& Value)
{
    return Guard([&] { Value = Pres().FromJID().Full(); });
}

TAutoResult TMivoPresence::Set_fromJid(const QString& value)
{
    return Guard([&] { Pres().SetFromJID(TJabberID(value)); });
}
