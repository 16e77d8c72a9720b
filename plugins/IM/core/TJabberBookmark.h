#pragma once

#include "TJabberID.h"

#include <QString>

class TXMLTag;

// One conference bookmark the user keeps on the server (XEP-0048).
class TJabberBookmark
{
public:
    TJabberBookmark() = default;
    // Reads a bookmark element: its name is the kind.
    explicit TJabberBookmark(const TXMLTag& tag);

    // Takes kind, name, nick and auto-join; the JID stays.
    void Assign(const TJabberBookmark& other);
    // Appends the bookmark's element to the parent and returns it.
    TXMLTag* AddToTag(TXMLTag& parent) const;

    TJabberID JID;
    QString Kind = QStringLiteral("conference");
    QString Name;
    QString Nick;
    bool AutoJoin = false;
};
