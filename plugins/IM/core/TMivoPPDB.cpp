/*
 * Answers plug-in queries on the session's presence database. Each lookup runs inside Guard
 * against the current session and wraps the TJabberPres it finds in a new TMivoPresence; finding
 * nothing gives a null object, not an error.
 */
#include "TMivoPPDB.h"

#include "AutomationGuard.h"
#include "TJabberPPDB.h"
#include "TJabberSession.h"
#include "TMivoPresence.h"

using Automation::Guard;

namespace {

std::shared_ptr<IMIVOPresence> ObjectFor(const QString& jid, const TJabberPres* pres)
{
    if (!pres)
        return nullptr;
    // The bare JID goes along as the key under which the new object later looks its presence up
    // again.
    return std::make_shared<TMivoPresence>(TJabberID(jid).Jid(), pres);
}

} // namespace

TAutoResult TMivoPPDB::Find(const QString& JabberID, const QString& resource, std::shared_ptr<IMIVOPresence>& Presence)
{
    return Guard([&] { Presence = ObjectFor(JabberID, Automation::Session().PPDB().FindPres(JabberID, resource)); });
}

TAutoResult TMivoPPDB::Next(const QString& JabberID, const QString& resource, std::shared_ptr<IMIVOPresence>& Value)
{
    return Guard([&] {
        const TJabberPPDB& ppdb = Automation::Session().PPDB();
        const TJabberPres* found = ppdb.FindPres(JabberID, resource);
        // An unknown starting presence gives null here, so NextPres never receives a null pointer.
        Value = ObjectFor(JabberID, found ? ppdb.NextPres(found) : nullptr);
    });
}

TAutoResult TMivoPPDB::Get_Count(int& Value)
{
    return Guard([&] { Value = Automation::Session().PPDB().Count(); });
}

TAutoResult TMivoPPDB::Get_LastPresence(std::shared_ptr<IMIVOPresence>& Value)
{
    return Guard([&] {
        const TJabberPres* last = Automation::Session().PPDB().LastPresence();
        Value = last ? TMivoPresence::ForLastPresence(last) : nullptr;
    });
}
