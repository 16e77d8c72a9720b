#pragma once

#include "TJabberRosterItem.h"
#include "TXMLTag.h"

#include <QDateTime>
#include <QString>
#include <QStringList>
#include <memory>
#include <vector>

class TJabberSession;

// One displayable event built from a received message or iq reply: a
// message, an invitation, contacts someone sent, or a version, time or
// last-activity reply. The window that receives it owns it.
class TJabberEvent
{
public:
    enum Kind { None = 0, Message = 1, Invitation = 2, Contacts = 3, VersionReply = 5, TimeReply = 6, LastReply = 7 };

    // A display line; the lines of a contacts event carry their contact.
    struct Line
    {
        QString Text;
        std::unique_ptr<TJabberRosterItem> Contact;
    };

    TJabberEvent();
    TJabberEvent(const TJabberEvent&) = delete;
    TJabberEvent& operator=(const TJabberEvent&) = delete;
    // Every field and line, each contact copied; not the tag.
    static std::unique_ptr<TJabberEvent> CreateCopy(const TJabberEvent& other);

    void Parse(const TXMLTag& tag);
    QStringList Lines() const;
    void AddLine(const QString& text, std::unique_ptr<TJabberRosterItem> contact = nullptr);
    void AddTextLines(const QString& text);

    std::vector<Line> Data;
    std::unique_ptr<TXMLTag> Tag;  // a copy of the packet
    int EventKind = None;
    QString From;
    QString ID;
    QDateTime Time;
    QString Text;
    bool Delayed = false;
    bool IsError = false;
    int Elapsed = 0;
    int ImageIndex = 0;
    QString Caption;
    QString Nick;
};

std::unique_ptr<TJabberEvent> CreateJabberEvent(const TXMLTag& tag);
// Notifies, then hands the event to the event queue, the sender's open
// message window or a new one, by the preferences.
void Deliver(std::unique_ptr<TJabberEvent> event, TJabberSession& session);
// Writes a received message to its sender's text log when the preference
// "log" asks for it, with the contact's nickname.
void LogReceivedMessage(const TJabberSession& session, const TXMLTag& tag);
// True when the JID's domain begins with "msn." (a gateway).
bool IsMSNGatewayJID(const QString& jid);
