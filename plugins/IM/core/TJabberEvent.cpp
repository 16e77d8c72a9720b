/*
 * Turns received messages and iq replies into displayable events and routes them to a window or
 * queue. CreateJabberEvent runs Parse on a new event; Parse picks the kind and fills the sender,
 * the heading in Text and the display lines in Data. Deliver then takes ownership, notifies for
 * messages and invitations, and passes the event to a destination chosen by preferences. The
 * packet copy in Tag links the two steps: Deliver needs it to answer a "displayed" request and to
 * write the log.
 */
#include "TJabberEvent.h"

#include "IMConstants.h"
#include "IMRoutines.h"
#include "TMessageLog.h"
#include "JabberUtils.h"
#include "MessageMatchers.h"
#include "StanzaErrors.h"
#include "TJabberID.h"
#include "TJabberMessage.h"
#include "TJabberRoster.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TPrefController.h"

#include <QRegularExpression>

TJabberEvent::TJabberEvent() : Time(QDateTime::currentDateTime()) {}

std::unique_ptr<TJabberEvent> TJabberEvent::CreateCopy(const TJabberEvent& other)
{
    auto copy = std::make_unique<TJabberEvent>();
    // Each line owns its contact through a unique_ptr, so Data cannot be assigned as a whole; the
    // contacts are cloned one by one.
    for (const Line& line : other.Data)
        copy->AddLine(line.Text, line.Contact ? std::make_unique<TJabberRosterItem>(*line.Contact) : nullptr);
    copy->EventKind = other.EventKind;
    copy->From = other.From;
    copy->ID = other.ID;
    copy->Time = other.Time;
    copy->Text = other.Text;
    copy->Delayed = other.Delayed;
    copy->IsError = other.IsError;
    copy->Elapsed = other.Elapsed;
    copy->ImageIndex = other.ImageIndex;
    copy->Caption = other.Caption;
    copy->Nick = other.Nick;
    return copy;
}

QStringList TJabberEvent::Lines() const
{
    QStringList lines;
    for (const Line& line : Data)
        lines << line.Text;
    return lines;
}

void TJabberEvent::AddLine(const QString& text, std::unique_ptr<TJabberRosterItem> contact)
{
    Data.push_back({text, std::move(contact)});
}

void TJabberEvent::AddTextLines(const QString& text)
{
    // One line per line of the text; an empty text gives none.
    static const QRegularExpression breaks(QStringLiteral("\r\n|\n|\r"));
    // The pattern tries CR LF before the single characters, so a Windows line end counts as one
    // break, not two. Only one trailing empty piece is dropped below: "a\n" gives one line,
    // "a\n\n" gives "a" and an empty line.
    QStringList lines = text.split(breaks);
    if (!lines.isEmpty() && lines.last().isEmpty())
        lines.removeLast();
    for (const QString& line : std::as_const(lines))
        AddLine(line);
}

// Handles messages other than "chat" and "groupchat", and iq replies; another packet only sets Tag
// and clears Text. The iq branches append to Data without clearing it, so they count on a new
// event, as CreateJabberEvent supplies.
void TJabberEvent::Parse(const TXMLTag& tag)
{
    Tag = TXMLTag::CreateCopy(tag);
    Text.clear();
    const QString name = tag.GetName();
    const QString type = tag.GetAttribute(QStringLiteral("type"));
    if (name == u"message" && type != u"groupchat" && type != u"chat") {
        EventKind = Message;
        Data.clear();
        From = tag.GetAttribute(QStringLiteral("from"));
        ID = tag.GetAttribute(QStringLiteral("id"));
        // The first matching extension decides the kind. In a room's invitation the packet's own
        // sender is the room, which goes to Text, while From becomes the inviter named inside;
        // without an invite child, From keeps the packet's sender.
        if (const TXMLTag* muc = tag.QueryXPLiteTag(MatchMucUser())) {
            EventKind = Invitation;
            if (const TXMLTag* invite = muc->GetFirstTag(QStringLiteral("invite")))
                From = invite->GetAttribute(QStringLiteral("from"));
            Text = tag.GetAttribute(QStringLiteral("from"));
        } else if (const TXMLTag* conference = tag.QueryXPLiteTag(MatchConference())) {
            EventKind = Invitation;
            // Here the packet comes from the inviter, so From stays and the room is read from the
            // extension.
            Text = conference->GetAttribute(QStringLiteral("jid"));
        } else if (tag.QueryXPLiteTag(MatchInvite())) {
            EventKind = Invitation;
            Text = tag.GetAttribute(QStringLiteral("from"));
        } else if (const TXMLTag* roster = tag.QueryXPLiteTag(MatchRosterX())) {
            EventKind = Contacts;
            Text = tag.GetBasicText(QStringLiteral("body"));
            for (const TXMLTag* element : roster->QueryTags(QStringLiteral("item"))) {
                auto contact = std::make_unique<TJabberRosterItem>();
                contact->Parse(*element);
                // Read before the call below: argument evaluation order is not fixed, and contact
                // could already be moved from.
                const QString bare = contact->JabberID.Jid();
                AddLine(bare, std::move(contact));
            }
        }
        // For contacts the body is already in Text, and leaving it out keeps Data at one line per
        // contact.
        if (EventKind != Contacts)
            AddTextLines(tag.GetBasicText(QStringLiteral("body")).trimmed());
        if (EventKind == Message) {
            if (tag.TagExists(QStringLiteral("subject")))
                Text = tag.GetBasicText(QStringLiteral("subject"));
            if (type == u"error") {
                if (const TXMLTag* error = tag.GetFirstTag(QStringLiteral("error"))) {
                    // A server that sends no legacy code names the condition instead.
                    const QString code = error->GetAttribute(QStringLiteral("code")).trimmed();
                    // With a legacy code the element's own text is used. Code 404 with "Not Found"
                    // gives the Text "ERROR: Not Found" and the first line "ERROR: Not Found,
                    // Code=404"; without a code the first line equals Text.
                    const QString said = code.isEmpty() ? StanzaErrorText(*error) : error->Data();
                    Text = code.isEmpty() && said.isEmpty() ? QStringLiteral("Unknown Error") : QStringLiteral("ERROR: ") + said;
                    // The two-argument form of arg substitutes both at once, so a "%2" inside the
                    // peer's text is not replaced by the code.
                    Data.insert(Data.begin(), Line{code.isEmpty() ? Text : QStringLiteral("ERROR: %1, Code=%2").arg(said, code), nullptr});
                } else {
                    Text = QStringLiteral("Unknown Error");
                }
                IsError = true;
                // The check for an empty list matters because begin() + 1 would then lie past the
                // end.
                Data.insert(Data.empty() ? Data.end() : Data.begin() + 1, Line{QStringLiteral("Original Message was:"), nullptr});
            }
        }
        // A valid stamp also steers Deliver, which queues a delayed event even when the queue
        // preference is off.
        const QDateTime stamp = MessageDelayStamp(tag);
        Delayed = stamp.isValid();
        Time = Delayed ? stamp : QDateTime::currentDateTime();
        return;
    }
    if (name != u"iq")
        return;
    From = tag.GetAttribute(QStringLiteral("from"));
    ID = tag.GetAttribute(QStringLiteral("id"));
    const TXMLTagList children = tag.ChildTags();
    // The first child alone decides the kind; without one, ns stays empty and EventKind keeps its
    // value.
    const TXMLTag* query = children.Get(0);
    const QString ns = query ? query->GetAttribute(QStringLiteral("xmlns")) : QString();
    if (ns == IMConst::IqTimeNS) {
        EventKind = TimeReply;
        Text = QStringLiteral("Time Response");
        AddLine(QStringLiteral("Time, Ping Response: "));
        if (query->TagExists(QStringLiteral("display")))
            AddLine(QStringLiteral("Local Time: ") + query->GetBasicText(QStringLiteral("display")));
    } else if (ns == IMConst::IqVersionNS) {
        EventKind = VersionReply;
        Text = QStringLiteral("Version Response");
        AddLine(QStringLiteral("Version Response"));
        const std::pair<const char*, const char*> fields[] = {{"name", "Description: "}, {"version", "Version: "}, {"os", "OS: "}};
        // Children the peer left out give no line, so the reply may consist of its heading only.
        for (const auto& [child, label] : fields)
            if (query->TagExists(QString::fromLatin1(child)))
                AddLine(QString::fromLatin1(label) + query->GetBasicText(QString::fromLatin1(child)));
    } else if (ns == IMConst::IqLastNS) {
        EventKind = LastReply;
        if (query->GetName() == u"query")
            AddLine(QStringLiteral("Idle for ") + SecsToDurationText(query->GetAttribute(QStringLiteral("seconds"))) + u'.');
    }
}

std::unique_ptr<TJabberEvent> CreateJabberEvent(const TXMLTag& tag)
{
    auto event = std::make_unique<TJabberEvent>();
    event->Parse(tag);
    return event;
}

// The event must not be null, as From is read at once. The destinations are tried in order: the
// expanded view, the queue for delayed or queued messages, an open window for the sender, then a
// new window.
void Deliver(std::unique_ptr<TJabberEvent> event, TJabberSession& session)
{
    TMessagingWindows& windows = TMessagingWindows::Current();
    const TPrefController& prefs = session.Prefs();
    const QString bare = TJabberID(event->From).Jid();
    int image = IMConst::ImageReply;
    switch (event->EventKind) {
    case TJabberEvent::Message: {
        DoNotify(session, nullptr, IMConst::PrefNotifyNormalMsg, IMConst::TextMessageFrom + bare, IMConst::ImageMessage);
        image = event->IsError ? IMConst::ImageError : IMConst::ImageMessage;
        // Tag is null for an event that did not go through Parse, such as one from CreateCopy; it
        // is then neither answered nor logged. The reply goes out before a destination is chosen.
        if (event->Tag) {
            if (AsksForMessageEvent(*event->Tag, QStringLiteral("displayed")))
                session.SendTag(BuildMessageEventReply(*event->Tag, QStringLiteral("displayed")));
            LogReceivedMessage(session, *event->Tag);
        }
        break;
    }
    case TJabberEvent::Invitation:
        DoNotify(session, nullptr, IMConst::PrefNotifyInvite, IMConst::TextInviteFrom + bare, IMConst::ImageInvite);
        image = IMConst::ImageInvite;
        break;
    case TJabberEvent::Contacts:
        image = IMConst::ImageContacts;
        break;
    default:
        // Parse does not set Elapsed, so whoever timed the request must store it before delivery;
        // otherwise the line shows 0 seconds.
        if (event->EventKind == TJabberEvent::TimeReply)
            event->AddLine(QStringLiteral("Ping Time: %1 seconds.").arg(event->Elapsed));
        break;
    }
    // Copied because the calls below move the event away in the same argument list that passes its
    // text.
    const QString text = event->Text;
    if (prefs.GetBool(IMConst::PrefExpanded)) {
        // Shown at once as well: the window gets a copy of its own, so the
        // queue and the window never free the same event.
        std::unique_ptr<TJabberEvent> shown;
        // The copy must be made before the event is moved into LogEvent.
        if (prefs.GetInt(IMConst::PrefInviteTreatment) == 1 && event->EventKind == TJabberEvent::Invitation)
            shown = TJabberEvent::CreateCopy(*event);
        windows.LogEvent(std::move(event), text, image);
        if (shown)
            windows.ShowEvent(std::move(shown));
    } else if (event->Delayed || prefs.GetBool(IMConst::PrefMsgQueue)) {
        windows.ShowDockable();
        windows.LogEvent(std::move(event), text, image);
    } else if (QObject* window = windows.FindRecvWindow(event->From)) {
        windows.PushEvent(window, std::move(event));
    } else {
        windows.ShowEvent(std::move(event));
    }
}

void LogReceivedMessage(const TJabberSession& session, const TXMLTag& tag)
{
    if (!session.Prefs().GetBool(IMConst::PrefLog))
        return;
    auto message = TJabberMessage::CreateFromTag(tag);
    message->Mine = false;
    // The roster is searched by bare JID, so the sender's resource does not matter; a sender not
    // found there is logged under the JID as received.
    const TJabberRosterItem* contact = session.Roster().Find(TJabberID(message->FromJID).Jid());
    message->Nick = contact ? contact->Nickname() : message->FromJID;
    LogMessage(session, *message);
}

bool IsMSNGatewayJID(const QString& jid)
{
    // The dot is part of the test: "MSN.host" matches, "msnhost" does not, nor does a domain
    // shorter than four characters.
    return TJabberID(jid).Domain().left(4).compare(QStringLiteral("msn."), Qt::CaseInsensitive) == 0;
}
