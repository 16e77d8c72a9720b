#pragma once

#include "ZODIZID.h"

// The roster for plug-ins: one process-wide object from start-up to
// shut-down, forwarding to the session's roster.
class TMivoRoster : public IMIVORoster
{
public:
    TAutoResult Fetch() override;
    TAutoResult SaveBookmarks() override;
    TAutoResult AddItem(const QString& JabberID, const QString& nickname, const QString& Group, bool Subscribe) override;
    TAutoResult AddBookmark(const QString& JabberID, const QString& bmType, const QString& bmName, const QString& nickname,
                            bool AutoJoin) override;
    TAutoResult RemoveBookmark(const QString& JabberID) override;
    // The contact's object, nullptr when the roster has no such contact.
    TAutoResult Find(const QString& JabberID, std::shared_ptr<IMIVORosterItem>& Item) override;
    // The contact at that position, nullptr outside the roster.
    TAutoResult Item(int Index, std::shared_ptr<IMIVORosterItem>& Item) override;
    TAutoResult Count(int& ItemCount) override;
};
