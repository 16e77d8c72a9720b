/*
 * Answers iq queries from other clients and passes form, invitation and media packets on to the
 * windows and the media part. A query passes through one shared callback, which checks the sender,
 * shows a notice, addresses the result and lets the subclass add its payload before the session
 * sends it. Routes pair a packet path with a handler, and a last listener answers requests that
 * arrive as unhandled events with an error. One process-wide set owns all of these; the route and
 * unhandled listeners hold a reference to the session and unregister from it when destroyed, so
 * the set has to be freed before the session goes.
 */
#include "TResponders.h"

#include "IMConstants.h"
#include "IMRoutines.h"
#include "TJabberID.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TMessagingMedia.h"
#include "TMessagingWindows.h"
#include "TXMLTag.h"
#include "TXPLite.h"
#include "TZarnGlobals.h"
#include "JabberUtils.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QLocale>
#include <QTimeZone>

namespace {

const QString kIq = QStringLiteral("iq");
const QString kQuery = QStringLiteral("query");
const QString kXmlns = QStringLiteral("xmlns");

// Null until InitResponders has run with a main session, and again after FreeResponders.
std::unique_ptr<TResponders> g_responders;

QString ProgramVersion()
{
    const QString version = TZarnGlobals::Instance().ProgramVersion;
    return version.isEmpty() ? QCoreApplication::applicationVersion() : version;
}

// Builds the path a route listens on: "iq", "set", "query" and a namespace N give
// /packet/iq[@type="set"]/query[@xmlns="N"]. An empty type leaves the type condition out, so
// packets of every type match. Only the namespace is quoted here; the other parts must be plain
// names.
QString PacketPath(const QString& element, const QString& type, const QString& child, const QString& ns)
{
    QString path = QStringLiteral("/packet/") + element;
    if (!type.isEmpty())
        path += QStringLiteral("[@type=\"%1\"]").arg(type);
    return path + QStringLiteral("/%1[@xmlns=\"%2\"]").arg(child, XPLiteQuote(ns));
}

} // namespace

// Kept by hand beside FixedDiscoFeatures, which has the same entries plus IbbNS. A namespace the
// client should announce in both answers has to be added to both lists.
const QStringList& FixedBrowseNamespaces()
{
    static const QStringList list{IMConst::IqSearchNS, IMConst::IqAgentsNS, IMConst::IqOobNS,     IMConst::IqUdpNS,
                                  IMConst::IqBrowseNS, IMConst::IqTimeNS,   IMConst::IqVersionNS, IMConst::IqLastNS,
                                  IMConst::DiscoItemsNS, IMConst::DiscoInfoNS, IMConst::BookmarksNS, IMConst::XDataNS,
                                  IMConst::XConferenceNS, IMConst::XEventNS, IMConst::MucNS,      IMConst::MucUserNS,
                                  IMConst::MucOwnerNS};
    return list;
}

const QStringList& FixedDiscoFeatures()
{
    static const QStringList list{IMConst::IqSearchNS, IMConst::IqAgentsNS, IMConst::IqOobNS,     IMConst::IqUdpNS,
                                  IMConst::IqBrowseNS, IMConst::IqTimeNS,   IMConst::IqVersionNS, IMConst::IqLastNS,
                                  IMConst::DiscoItemsNS, IMConst::DiscoInfoNS, IMConst::IbbNS,    IMConst::BookmarksNS,
                                  IMConst::XDataNS,    IMConst::XConferenceNS, IMConst::XEventNS, IMConst::MucNS,
                                  IMConst::MucUserNS,  IMConst::MucOwnerNS};
    return list;
}

QString GetContactDisplayName(const TJabberSession& session, const QString& jid)
{
    // The roster is searched by bare JID, so the resource is cut off first: ann@host/Home is
    // looked up as ann@host.
    const QString bare = TJabberID(jid).Jid();
    const TJabberRosterItem* item = session.Roster().Find(bare);
    return item ? item->Nickname() : bare;
}

// --- The six queries ------------------------------------------------------

TQueryResponder::TQueryResponder(TJabberSession& session, const QString& ns, const QString& word)
    : TJabberResponder(session, ns), m_ns(ns), m_word(word)
{
}

void TQueryResponder::iqCallback(const QString&, TXMLTag* tag)
{
    if (!tag)
        return;
    const QString from = tag->GetAttribute(QStringLiteral("from"));
    // This check stands before the notice and the answer, so a blocked sender causes neither.
    if (m_session.IsBlocked(from))
        return;
    DoNotify(m_session, nullptr, IMConst::PrefNotifyAutoResponse,
             IMConst::TextQueryFrom.arg(m_word, GetContactDisplayName(m_session, from)), IMConst::ImageAutoResponse);
    auto iq = std::make_unique<TXMLTag>(kIq);
    iq->SetAttribute(QStringLiteral("type"), QStringLiteral("result"));
    // The result goes back to the address exactly as it was received, resource included, so it
    // reaches the client that asked. The id is copied because the asker matches a result to its
    // request by it.
    iq->SetAttribute(QStringLiteral("to"), from);
    iq->SetAttribute(QStringLiteral("id"), tag->GetAttribute(QStringLiteral("id")));
    // The subclass only adds its payload element; type, address and id are already set. After the
    // send below, the session owns the tag and iq is empty.
    FillAnswer(*iq);
    m_session.SendTag(std::move(iq));
}

TVersionResponder::TVersionResponder(TJabberSession& session) : TQueryResponder(session, IMConst::IqVersionNS, QStringLiteral("版本")) {}

void TVersionResponder::FillAnswer(TXMLTag& iq)
{
    TXMLTag* query = iq.AddTag(kQuery);
    query->SetAttribute(kXmlns, Ns());
    query->AddBasicTag(QStringLiteral("name"), IMConst::ClientName);
    query->AddBasicTag(QStringLiteral("version"), ProgramVersion());
    QString os;
    GetOSVersionText(os);
    query->AddBasicTag(QStringLiteral("os"), os);
}

TTimeResponder::TTimeResponder(TJabberSession& session) : TQueryResponder(session, IMConst::IqTimeNS, QStringLiteral("时间")) {}

void TTimeResponder::FillAnswer(TXMLTag& iq)
{
    // The clock is read once, so the utc and display fields describe the same instant: at UTC+8, a
    // display time of 20:30:00 goes with 12:30:00 in utc.
    const QDateTime now = QDateTime::currentDateTime();
    TXMLTag* query = iq.AddTag(kQuery);
    query->SetAttribute(kXmlns, Ns());
    query->AddBasicTag(QStringLiteral("utc"), DateTimeToJabber(now.toUTC()));
    const QTimeZone zone = QTimeZone::systemTimeZone();
    // The zone's name in the C locale: the answer reads the same whatever
    // language the windows are shown in.
    QString tz = zone.displayName(QTimeZone::StandardTime, QTimeZone::LongName, QLocale::c());
    // Without a long name for the zone, its abbreviation at this instant is sent instead.
    if (tz.isEmpty())
        tz = zone.abbreviation(now);
    query->AddBasicTag(QStringLiteral("tz"), tz);
    query->AddBasicTag(QStringLiteral("display"), now.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")));
}

TLastResponder::TLastResponder(TJabberSession& session) : TQueryResponder(session, IMConst::IqLastNS, QStringLiteral("最后")) {}

void TLastResponder::FillAnswer(TXMLTag& iq)
{
    TXMLTag* query = iq.AddTag(kQuery);
    query->SetAttribute(kXmlns, Ns());
    // A negative idle time is raised to 0 before the unsigned conversion; -1 would otherwise turn
    // into about 18 quadrillion seconds. The division rounds down, so 1999 ms is reported as 1.
    const qint64 idle = std::max<qint64>(0, TMessagingWindows::Current().IdleMilliseconds());
    query->SetAttribute(QStringLiteral("seconds"), QString::number(quint64(idle) / 1000));
}

TBrowseResponder::TBrowseResponder(TJabberSession& session) : TQueryResponder(session, IMConst::IqBrowseNS, QStringLiteral("浏览")) {}

// Unlike the other answers, the payload element here is "user" rather than "query", and it carries
// the namespace itself.
void TBrowseResponder::FillAnswer(TXMLTag& iq)
{
    TXMLTag* user = iq.AddTag(QStringLiteral("user"));
    user->SetAttribute(kXmlns, Ns());
    user->SetAttribute(QStringLiteral("type"), QStringLiteral("client"));
    user->SetAttribute(QStringLiteral("jid"), m_session.Username() + u'@' + m_session.Server() + u'/' + m_session.Resource());
    user->SetAttribute(QStringLiteral("name"), m_session.Username());
    for (const QString& ns : FixedBrowseNamespaces())
        user->AddBasicTag(QStringLiteral("ns"), ns);
    // Entries from plug-ins follow the fixed ones in the order they were added. Nothing filters
    // duplicates, so a plug-in that adds a fixed namespace makes it appear twice. The id serves
    // only for removal.
    for (const auto& [id, ns] : Namespaces.Entries())
        user->AddBasicTag(QStringLiteral("ns"), ns);
}

TDiscoItemsResponder::TDiscoItemsResponder(TJabberSession& session)
    : TQueryResponder(session, IMConst::DiscoItemsNS, QStringLiteral("Disco"))
{
}

// Lists only what was added through Items; with no entries the query element is sent empty, which
// still answers the request.
void TDiscoItemsResponder::FillAnswer(TXMLTag& iq)
{
    TXMLTag* query = iq.AddTag(kQuery);
    query->SetAttribute(kXmlns, Ns());
    for (const auto& [id, item] : Items.Entries()) {
        TXMLTag* entity = query->AddTag(QStringLiteral("entity"));
        entity->SetAttribute(QStringLiteral("name"), item.Name);
        entity->SetAttribute(QStringLiteral("jid"), item.JID);
    }
}

TDiscoInfoResponder::TDiscoInfoResponder(TJabberSession& session) : TQueryResponder(session, IMConst::DiscoInfoNS, QStringLiteral("Disco"))
{
}

void TDiscoInfoResponder::FillAnswer(TXMLTag& iq)
{
    TXMLTag* query = iq.AddTag(kQuery);
    query->SetAttribute(kXmlns, Ns());
    TXMLTag* identity = query->AddTag(QStringLiteral("identity"));
    identity->SetAttribute(QStringLiteral("category"), QStringLiteral("user"));
    identity->SetAttribute(QStringLiteral("type"), QStringLiteral("client"));
    identity->SetAttribute(QStringLiteral("name"), m_session.Username());
    auto feature = [&](const QString& var) { query->AddTag(QStringLiteral("feature"))->SetAttribute(QStringLiteral("var"), var); };
    for (const QString& var : FixedDiscoFeatures())
        feature(var);
    for (const auto& [id, var] : Features.Entries())
        feature(var);
}

// --- Routes to the windows and the media part ------------------------------

TFactoryResponder::TFactoryResponder(TJabberSession& session, const QString& path, std::function<void(TXMLTag&)> handler)
    : m_session(session)
{
    // The listener owns the handler and does not capture this object; the id is kept so that the
    // destructor can remove the listener.
    m_listenerId = m_session.RegisterCallback(path, [handler = std::move(handler)](const QString&, TXMLTag* tag) {
        if (tag)
            handler(*tag);
    });
}

TFactoryResponder::~TFactoryResponder()
{
    m_session.UnRegisterCallback(m_listenerId);
}

TUnhandledResponder::TUnhandledResponder(TJabberSession& session) : m_session(session)
{
    // The listener captures this object, so it has to stay at one address and unregister before it
    // is gone.
    m_listenerId = m_session.RegisterCallback(IMConst::UnhandledEvent, [this](const QString&, TXMLTag* tag) { Callback(tag); });
}

TUnhandledResponder::~TUnhandledResponder()
{
    m_session.UnRegisterCallback(m_listenerId);
}

void TUnhandledResponder::Callback(TXMLTag* tag)
{
    if (!tag || tag->GetName() != kIq)
        return;
    const QString type = tag->GetAttribute(QStringLiteral("type"));
    // Results and errors get no reply: answering an error with an error could keep two clients
    // replying to each other without end.
    if (type != u"get" && type != u"set")
        return;
    // Copying the request keeps its id and its children, so the sender can tell which request
    // failed. Both addresses are read from the untouched original: a request from A to B is
    // answered from B to A.
    auto reply = TXMLTag::CreateCopy(*tag);
    const QString from = tag->GetAttribute(QStringLiteral("from"));
    const QString to = tag->GetAttribute(QStringLiteral("to"));
    reply->SetAttribute(QStringLiteral("from"), to);
    reply->SetAttribute(QStringLiteral("to"), from);
    reply->SetAttribute(QStringLiteral("type"), QStringLiteral("error"));
    TXMLTag* error = reply->AddBasicTag(QStringLiteral("error"), QStringLiteral("Not Implemented"));
    error->SetAttribute(QStringLiteral("code"), QStringLiteral("501"));
    m_session.SendTag(std::move(reply));
}

// --- All of them -------------------------------------------------------------

TResponders::TResponders(TJabberSession& session)
{
    Version = std::make_unique<TVersionResponder>(session);
    Time = std::make_unique<TTimeResponder>(session);
    Last = std::make_unique<TLastResponder>(session);
    // Turns a member function into a route handler. Current() is called for each packet rather
    // than at registration, so the handler holds no pointer to a windows object.
    auto windows = [](void (TMessagingWindows::*handler)(TXMLTag&)) {
        return [handler](TXMLTag& tag) { (TMessagingWindows::Current().*handler)(tag); };
    };
    auto media = [](void (TMessagingMedia::*handler)(TXMLTag&)) {
        return [handler](TXMLTag& tag) { (TMessagingMedia::Current().*handler)(tag); };
    };
    const QString set = QStringLiteral("set");
    // The iq routes take only "set", except the IbbNS one, which takes any type, as do the message
    // routes. The MucUserNS path ends in /invite so that other messages with that namespace do not
    // reach HandleInvite. The XConferenceNS route skips a message that also carries such an
    // invite, as it would otherwise be handled twice.
    const std::vector<std::pair<QString, std::function<void(TXMLTag&)>>> routes{
        {PacketPath(QStringLiteral("message"), {}, QStringLiteral("x"), IMConst::XDataNS), windows(&TMessagingWindows::ShowXDataForm)},
        {PacketPath(kIq, set, kQuery, IMConst::IqOobNS), media(&TMessagingMedia::OOBRequestCallback)},
        {PacketPath(kIq, set, kQuery, IMConst::IqUdpNS), media(&TMessagingMedia::UDPRequestCallback)},
        {PacketPath(kIq, set, kQuery, IMConst::IqPptNS), media(&TMessagingMedia::PresentationSyncCallback)},
        {PacketPath(kIq, set, kQuery, IMConst::IqBrowseWebNS), media(&TMessagingMedia::CoBrowseCallback)},
        {PacketPath(kIq, {}, kQuery, IMConst::IbbNS), media(&TMessagingMedia::IBBPacketCallback)},
        {PacketPath(QStringLiteral("message"), {}, QStringLiteral("x"), IMConst::MucUserNS) + QStringLiteral("/invite"),
         windows(&TMessagingWindows::HandleInvite)},
        {PacketPath(QStringLiteral("message"), {}, QStringLiteral("x"), IMConst::XConferenceNS),
         [](TXMLTag& tag) {
             // A message with both invitations is taken by the route above.
             if (!tag.QueryXPTag(QStringLiteral("/message/x[@xmlns=\"%1\"]/invite").arg(XPLiteQuote(IMConst::MucUserNS))))
                 TMessagingWindows::Current().HandleInvite(tag);
         }},
    };
    for (const auto& [path, handler] : routes)
        Factories.push_back(std::make_unique<TFactoryResponder>(session, path, handler));
    Unhandled = std::make_unique<TUnhandledResponder>(session);
    Browse = std::make_unique<TBrowseResponder>(session);
    DiscoItems = std::make_unique<TDiscoItemsResponder>(session);
    DiscoInfo = std::make_unique<TDiscoInfoResponder>(session);
}

// Does nothing without a main session. On a repeated call the new set is built before the old one
// is freed, so for that moment the listeners of both are registered.
void InitResponders()
{
    if (MainSession)
        g_responders = std::make_unique<TResponders>(*MainSession);
}

// Has to run while the session still exists, since the destructors unregister their listeners from
// it. Calling it with no set is harmless.
void FreeResponders()
{
    g_responders.reset();
}

// Callers have to allow for null, and must not keep the pointer across FreeResponders or another
// InitResponders.
TResponders* Responders()
{
    return g_responders.get();
}
