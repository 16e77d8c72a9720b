/*
 * Lets plug-ins read and change the session's roster and bookmarks. Members fetch the roster from
 * the current session inside Guard on each call and hand contacts out as new TMivoRosterItem
 * objects. AddItem differs from the rest: it waits in a local event loop until the roster's
 * callback reports the outcome or a timer ends the wait.
 */
#include "TMivoRoster.h"

#include "AutomationGuard.h"
#include "IMConstants.h"
#include "TJabberBookmark.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TMivoRosterItem.h"

#include <QEventLoop>
#include <QPointer>
#include <QTimer>

using Automation::Guard;

namespace {

std::shared_ptr<IMIVORosterItem> ObjectFor(const TJabberRosterItem* item)
{
    if (!item)
        return nullptr;
    // The lower-cased bare JID is passed as the key, so differences in letter case do not produce
    // different keys.
    return std::make_shared<TMivoRosterItem>(item->JabberID.Jid().toLower(), item);
}

} // namespace

TAutoResult TMivoRoster::Fetch()
{
    return Guard([] { Automation::Session().Roster().Fetch(); });
}

TAutoResult TMivoRoster::SaveBookmarks()
{
    return Guard([] { Automation::Session().Roster().SaveBookmarks(); });
}

TAutoResult TMivoRoster::AddItem(const QString& JabberID, const QString& nickname, const QString& Group, bool Subscribe)
{
    return Guard([&] {
        // The caller learns whether the server took the contact: a refusal
        // (an empty or malformed address, RFC 6121 2.3.3) is its failure,
        // not a success that did nothing.
        struct Outcome
        {
            bool done = false;
            QString refusal;
            QPointer<QEventLoop> loop;
        };
        // Shared with the callback, because an answer may come after this call has timed out and
        // returned; the callback then still writes to a live Outcome.
        auto outcome = std::make_shared<Outcome>();
        QEventLoop loop;
        outcome->loop = &loop;
        Automation::Session().Roster().AddItem(JabberID, nickname, QString(), Subscribe, Group, [outcome](const QString& refusal) {
            outcome->done = true;
            outcome->refusal = refusal;
            if (outcome->loop)
                outcome->loop->quit();
        });
        // The request reports its own time-out; the margin only bounds the wait.
        QTimer::singleShot((IMConst::AddItemTimeoutSeconds + 2) * 1000, &loop, &QEventLoop::quit);
        // The callback may already have run inside AddItem. A quit() before exec() has no effect,
        // so entering the loop then would wait for the timer although the answer is known.
        if (!outcome->done)
            loop.exec();
        // From here a late callback finds no loop to quit and only records its result.
        outcome->loop = nullptr;
        // The loop ended through the timer, so the outcome is unknown and is reported as a
        // failure.
        if (!outcome->done)
            throw EAutomationError(IMConst::AddItemNoAnswerText);
        if (!outcome->refusal.isEmpty())
            throw EAutomationError(outcome->refusal);
    });
}

TAutoResult TMivoRoster::AddBookmark(const QString& JabberID, const QString& bmType, const QString& bmName,
                                     const QString& nickname, bool AutoJoin)
{
    return Guard([&] {
        TJabberRoster& roster = Automation::Session().Roster();
        auto bookmark = std::make_unique<TJabberBookmark>();
        bookmark->JID = TJabberID(JabberID);
        bookmark->Kind = bmType;
        bookmark->Name = bmName;
        bookmark->Nick = nickname;
        bookmark->AutoJoin = AutoJoin;
        // Ownership of the bookmark passes to the roster; the address is given both as the key
        // and, parsed, in the bookmark's JID.
        roster.AddBookmark(JabberID, std::move(bookmark));
    });
}

TAutoResult TMivoRoster::RemoveBookmark(const QString& JabberID)
{
    return Guard([&] { Automation::Session().Roster().RemoveBookmark(JabberID); });
}

TAutoResult TMivoRoster::Find(const QString& JabberID, std::shared_ptr<IMIVORosterItem>& Item)
{
    return Guard([&] { Item = ObjectFor(Automation::Session().Roster().Find(JabberID)); });
}

TAutoResult TMivoRoster::Item(int Index, std::shared_ptr<IMIVORosterItem>& Item)
{
    return Guard([&] {
        const TJabberRoster& roster = Automation::Session().Roster();
        // An index out of range gives a null Item instead of an error: with three contacts, 0 to 2
        // are looked up, while -1 and 3 give null.
        Item = Index >= 0 && Index < roster.Count() ? ObjectFor(roster.Items(Index)) : nullptr;
    });
}

TAutoResult TMivoRoster::Count(int& ItemCount)
{
    return Guard([&] { ItemCount = Automation::Session().Roster().Count(); });
}
