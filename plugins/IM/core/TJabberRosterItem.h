#pragma once

#include "TJabberID.h"

#include <QString>
#include <QStringList>
#include <memory>

class TJabberSession;
class TXMLTag;

// One contact of the roster (RFC 6121 "item"), with the program's "mobile"
// extension attribute.
class TJabberRosterItem
{
public:
    // Items of a roster know its session, to send their updates; items read
    // from elsewhere (a message carrying contacts) do not.
    explicit TJabberRosterItem(TJabberSession* session = nullptr) : m_session(session) {}

    // Reads an "item" element. A nickname holding "?" or "？" (a name that
    // went through a code page that lacked it) gives way to the JID's user
    // part; a group name that is empty or holds one is dropped.
    void Parse(const TXMLTag& tag);
    // Names the tag "item" and writes the contact into it.
    void FillTag(TXMLTag& tag) const;
    QString XML() const;
    // Sends the contact to the server (iq set); no reply is awaited.
    void Update() const;
    // Asks the server to remove the contact; the server pushes the removal.
    void Remove();
    // The presence database holds a presence of the contact's bare JID.
    bool IsOnline() const;
    // The nickname, or the JID's user part when it is blank.
    QString Nickname() const;

    QString RawNickname;
    TJabberID JabberID;
    QString Subscription = QStringLiteral("none");
    QString Ask;
    QStringList Groups;
    QString Mobile;
    bool DirectoryChecked = false;

private:
    TJabberSession* m_session;
};
