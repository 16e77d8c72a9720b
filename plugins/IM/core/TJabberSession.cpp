/*
 * Runs one connection to the server and spreads what happens on it to the rest of the program.
 * Connect builds a stream from the active profile; StreamCallback answers its events, starts the
 * login or registration through the auth agent and passes the other stanzas to the dispatcher's
 * signals. Every ending with a stream goes through HandleDisconnected, which saves the profile,
 * empties the per-connection lists and retires the stream. A profile and an auth agent must be set
 * before Connect. Pause, QueueEvent and Play hold events back and deliver them later in order.
 */
#include "TJabberSession.h"

#include "IMConstants.h"
#include "RawTrafficMask.h"
#include "TAgents.h"
#include "TBasicSignal.h"
#include "TJabberAuth.h"
#include "TJabberChatList.h"
#include "TJabberID.h"
#include "TJabberIQ.h"
#include "TJabberLastRoster.h"
#include "TJabberMsgList.h"
#include "TJabberPPDB.h"
#include "TJabberProfile.h"
#include "TJabberRoster.h"
#include "TMessagingWindows.h"
#include "TPacketSignal.h"
#include "TPrefController.h"
#include "TPresenceSignal.h"
#include "TRosterSignal.h"
#include "TSignalDispatcher.h"
#include "TStringSignal.h"
#include "TXMLHttpStream.h"
#include "TXMLSocketStream.h"
#include "TXMLTag.h"
#include "XMLConstants.h"
#include "XMLUtils.h"

TJabberSession* MainSession = nullptr;

TJabberSession::TJabberSession(const QString& prefsFileName) : m_dispatcher(std::make_unique<TSignalDispatcher>())
{
    m_packetSignal = m_dispatcher->AddSignal(IMConst::PacketEvent, std::make_unique<TPacketSignal>());
    m_sessionSignal = m_dispatcher->AddSignal(IMConst::SessionEvent, std::make_unique<TBasicSignal>());
    // The typed pointer is taken before the move, as the dispatcher owns the signal afterwards.
    // The session needs the concrete type to pass a roster item, a presence or a text along with
    // the event.
    auto roster = std::make_unique<TRosterSignal>();
    m_rosterSignal = roster.get();
    m_dispatcher->AddSignal(IMConst::RosterEvent, std::move(roster));
    auto presence = std::make_unique<TPresenceSignal>();
    m_presenceSignal = presence.get();
    m_dispatcher->AddSignal(IMConst::PresenceEvent, std::move(presence));
    auto data = std::make_unique<TStringSignal>();
    m_dataSignal = data.get();
    m_dispatcher->AddSignal(IMConst::DataEvent, std::move(data));
    m_dispatcher->AddSignal(IMConst::UnhandledEvent, std::make_unique<TBasicSignal>());
    m_dispatcher->AddSignal(IMConst::WindowsEvent, std::make_unique<TBasicSignal>());

    // Created after the signals, because the roster registers its listeners on this session while
    // it is being constructed.
    m_ppdb = std::make_unique<TJabberPPDB>(*this);
    m_roster = std::make_unique<TJabberRoster>(*this);
    m_lastRoster = std::make_unique<TJabberLastRoster>(*this);
    m_msgList = std::make_unique<TJabberMsgList>(*this);
    m_chatList = std::make_unique<TJabberChatList>(*this);
    m_prefs = std::make_unique<TPrefController>(prefsFileName);
    m_prefs->LoadProfiles();
}

TJabberSession::~TJabberSession()
{
    // The agent's request first: it is one of the requests in flight; so
    // are the agents lists' fetches.
    m_authAgent.reset();
    m_agents.clear();
    // The loop runs over a copy, so the member set may change while the requests are being deleted
    // without upsetting the iteration.
    const QSet<TJabberIQ*> pending = m_pendingIQs;
    for (TJabberIQ* iq : pending)
        delete iq;
    m_stream.reset();
    // A retired stream normally goes through deleteLater. One that has already gone reads as null
    // here, and deleting null does nothing; the others are deleted now, since the event loop may
    // not run again.
    for (const QPointer<TXMLStream>& retired : m_retiredStreams)
        delete retired.data();
    m_queue.clear();
}

// --- Profile ---------------------------------------------------------------

void TJabberSession::ActivateProfile(int index)
{
    // An index out of range keeps the profile that was active before.
    if (index < 0 || index >= m_prefs->ProfileCount())
        return;
    m_profile = m_prefs->Profile(index);
    m_priority = m_profile->Priority;
}

QString TJabberSession::Username() const
{
    return m_profile ? m_profile->Username : QString();
}

void TJabberSession::SetUsername(const QString& name)
{
    if (m_profile)
        m_profile->Username = name;
}

QString TJabberSession::Password() const
{
    return m_profile ? m_profile->Password() : QString();
}

void TJabberSession::SetPassword(const QString& password)
{
    if (m_profile)
        m_profile->SetPassword(password);
}

QString TJabberSession::Server() const
{
    return m_profile ? m_profile->Server : QString();
}

QString TJabberSession::Resource() const
{
    return m_profile ? m_profile->Resource : QString();
}

int TJabberSession::Port() const
{
    return m_profile ? m_profile->Port : 0;
}

QString TJabberSession::BareJID() const
{
    // Without a profile the result is empty, not a lone "@" that could pass for an address.
    return m_profile ? Username() + u'@' + Server() : QString();
}

QString TJabberSession::FullJID() const
{
    return m_profile ? BareJID() + u'/' + Resource() : QString();
}

void TJabberSession::SetAuthJID(const QString& user, const QString& server, const QString& resource)
{
    if (!m_profile)
        return;
    m_profile->Username = user;
    m_profile->Server = server;
    m_profile->Resource = resource;
}

// --- Connection ------------------------------------------------------------

void TJabberSession::ShowError(const QString& text)
{
    TMessagingWindows::Current().ShowToast(text, IMConst::ToastImage);
}

// True means only that an attempt has begun; its outcome arrives later through StreamCallback.
// Each check that fails shows its reason and returns before m_stream is set, so a failed call does
// not make the next one report an existing session.
bool TJabberSession::Connect()
{
    if (!m_profile) {
        ShowError(IMConst::ErrBadProfile);
        return false;
    }
    if (m_stream) {
        ShowError(IMConst::ErrSessionExists);
        return false;
    }
    if (!m_authAgent) {
        ShowError(IMConst::ErrNoAuthAgent);
        return false;
    }
    if (m_profile->ConnectionType == TJabberProfile::HttpPollConnection) {
        QNetworkProxy proxy(QNetworkProxy::NoProxy);
        QString error;
        if (!m_prefs->SetupHTTPProxy(proxy, &error)) {
            ShowError(error);
            return false;
        }
        auto httpStream = std::make_unique<TXMLHttpStream>(XMLConst::StreamRootName);
        httpStream->SetProxy(proxy);
        m_stream = std::move(httpStream);
    } else if (m_profile->ConnectionType == TJabberProfile::SocketConnection) {
        auto socketStream = std::make_unique<TXMLSocketStream>(XMLConst::StreamRootName);
        socketStream->SetCaCertificates(m_caCertificates);
        m_stream = std::move(socketStream);
    } else {
        ShowError(IMConst::ErrBadConnectionType);
        return false;
    }
    TXMLStream* stream = m_stream.get();
    // The stream is captured and compared with the current one, so a late event of a retired
    // stream cannot act on the connection that followed it.
    stream->RegisterStreamCallback([this, stream](const QString& event, TXMLTag* tag) {
        if (stream == m_stream.get())
            StreamCallback(event, tag);
    });
    stream->SetDataCallback([this, stream](int direction, const QString& text) {
        if (stream == m_stream.get())
            DataEvent(direction, text);
    });
    // The platform's connection values win over the profile's, once the
    // host frame has stored them.
    if (const auto platform = TMessagingWindows::Current().PlatformConnectionValues()) {
        // Written into the profile itself, because the stream header, BareJID and the agents list
        // all read the server and user name from there.
        m_profile->Server = platform->Server;
        m_profile->Username = platform->Username;
        m_profile->SetPassword(platform->Password);
        m_profile->Port = platform->Port;
    }
    // What the last connection left behind is reset before the stream starts: a conflict may have
    // forbidden reconnecting, and an old end cause would give the wrong text.
    m_reconnectAllowed = true;
    m_endCause = TStreamEnd::Unknown;
    // Kept from the start of the attempt, so that a later failure names the proxy in use then,
    // even if the profile is edited meanwhile.
    m_proxyName = ProxyName();
    stream->Connect(*m_profile);
    return true;
}

// An active stream is asked to close, and the cleanup follows when it reports its disconnection. A
// stream that is not active is cleaned up here directly. With no stream the call does nothing.
void TJabberSession::Disconnect()
{
    if (!m_stream)
        return;
    if (m_stream->Active()) {
        if (m_authenticated) {
            // Listeners are told while the session can still send, and the unavailable presence
            // must go out before the stream closes.
            FireEvent(IMConst::EvDisconnecting, nullptr);
            SaveServerPrefs();
            m_stream->Send(QStringLiteral("<presence type=\"unavailable\"/>"));
        }
        m_stream->Disconnect();
    } else {
        HandleDisconnected();
    }
    m_register = false;
}

void TJabberSession::CreateAccount()
{
    // The flag covers a call made before the stream is up: StreamCallback reads it when the
    // server's header arrives and starts the registration instead of the login.
    m_register = true;
    if (m_stream && m_stream->Active() && m_authAgent)
        m_authAgent->StartRegistration();
}

void TJabberSession::SetAuthAgent(std::unique_ptr<TJabberAuth> agent)
{
    m_authAgent = std::move(agent);
}

// A failure only fires the event: the stream stays open and the flags stay as they were, so the
// listener decides what comes next.
void TJabberSession::SetAuthenticated(bool success, TXMLTag* tag)
{
    if (!success) {
        FireEvent(IMConst::EvAuthError, tag);
        return;
    }
    // Both flags are set before the event, so its listeners already find the session
    // authenticated.
    m_authenticated = true;
    m_firstPresence = true;
    FireEvent(IMConst::EvAuthenticated, tag);
    NewAgentsList(Server());
}

// The tag is used up in either case. True means that it was handed to the stream, not that the
// server received it.
bool TJabberSession::SendTag(std::unique_ptr<TXMLTag> tag)
{
    if (!m_stream) {
        ShowError(IMConst::ErrNoStream);
        return false;
    }
    m_stream->SendTag(*tag);
    return true;
}

QString TJabberSession::GenerateID()
{
    // The counter is not set back on a disconnect, so an answer to an old request cannot match a
    // new one. With the counter at 7 the id is the prefix followed by 7, and the next one ends in
    // 8.
    return IMConst::PacketIdPrefix + QString::number(m_packetCounter++);
}

QString TJabberSession::ConnectionEndText() const
{
    // The cause outlives HandleDisconnected and is reset only by Connect, so this text can still
    // be asked for after the stream has gone.
    switch (m_endCause) {
    case TStreamEnd::ServerClosed:
        return IMConst::ServerClosedText;
    case TStreamEnd::ProxyFailed:
        return IMConst::ProxyFailedText.arg(m_proxyName);
    case TStreamEnd::BeyondLimits:
        return IMConst::BeyondLimitsText;
    default:
        return IMConst::ConnectionLostText;
    }
}

QString TJabberSession::ProxyName() const
{
    if (!m_profile)
        return QString();
    if (m_profile->SocksType == TJabberProfile::ProxySystem)
        return IMConst::SystemProxyName;
    // A host "proxy" with port 1080 gives "proxy:1080".
    return QStringLiteral("%1:%2").arg(m_profile->SocksHost).arg(m_profile->SocksPort);
}

void TJabberSession::RefuseOversized(TXMLTag& skipped)
{
    // The sender of a message learns that it was refused and why (RFC 6120
    // section 8.3.3.12), unless the message was an error itself.
    const TXMLTagList children = skipped.ChildTags();
    // The skipped element wraps the refused stanza as its first child; without a child there is
    // nobody to answer.
    const TXMLTag* head = children.IsEmpty() ? nullptr : children.Get(0);
    // Answering an error with an error could send the two sides into an endless exchange, and
    // without a "from" the answer would have no addressee.
    if (head && head->GetName() == u"message" && head->GetAttribute(QStringLiteral("type")) != u"error" &&
        !head->GetAttribute(QStringLiteral("from")).isEmpty() && m_stream) {
        auto bounce = std::make_unique<TXMLTag>(QStringLiteral("message"));
        bounce->SetAttribute(QStringLiteral("to"), head->GetAttribute(QStringLiteral("from")));
        bounce->SetAttribute(QStringLiteral("type"), QStringLiteral("error"));
        // The id is repeated so that the sender can tell which message was refused.
        if (const QString id = head->GetAttribute(QStringLiteral("id")); !id.isEmpty())
            bounce->SetAttribute(QStringLiteral("id"), id);
        TXMLTag* error = bounce->AddTag(QStringLiteral("error"));
        error->SetAttribute(QStringLiteral("type"), QStringLiteral("modify"));
        error->AddTag(QStringLiteral("policy-violation"))->SetAttribute(QStringLiteral("xmlns"), IMConst::StanzasNS);
        TXMLTag* text = error->AddBasicTag(QStringLiteral("text"), IMConst::OversizedBounceText);
        text->SetAttribute(QStringLiteral("xmlns"), IMConst::StanzasNS);
        SendTag(std::move(bounce));
    }
    // Fired whether or not an answer was sent, so the user's side also learns of refused stanzas
    // other than messages.
    FireEvent(IMConst::EvOversized, &skipped);
}

std::unique_ptr<TTicker> TJabberSession::CreateTicker() const
{
    // A factory, when set, replaces the real timer for everything that takes its ticker from the
    // session.
    return m_tickerFactory ? m_tickerFactory() : TTicker::CreateTimer();
}

// Control enters here for each event of the current stream. A connected stream gets the opening
// header, the server's own header starts the login or registration, and the remaining elements
// become session or packet events. Time-outs and errors only record the cause and are announced;
// the cleanup belongs to the disconnected event.
void TJabberSession::StreamCallback(const QString& event, TXMLTag* tag)
{
    if (event == IMConst::StreamConnected) {
        // Attributes in this order, a blank before ">", left open.
        m_stream->Send(QStringLiteral("<%1 to=\"%2\" xmlns=\"%3\" xmlns:stream=\"%4\" version=\"%5\" >")
                           .arg(XMLConst::StreamRootName, EscapeXML(m_profile->Server.trimmed()), IMConst::ClientNS,
                                IMConst::StreamsNS, IMConst::StreamVersion));
    } else if (event == IMConst::StreamXml && tag) {
        const QString& name = tag->GetName();
        if (name == XMLConst::StreamRootName) {
            m_streamId = tag->GetAttribute(QStringLiteral("id"));
            m_version1 = tag->GetAttribute(QStringLiteral("version")) == IMConst::StreamVersion;
            // Features are taken only from a server that answers with the version announced in our
            // header.
            if (m_version1) {
                m_streamFeatures.clear();
                if (const TXMLTag* features = tag->GetFirstTag(IMConst::StreamFeaturesName))
                    for (const TXMLTag* child : features->ChildTags())
                        m_streamFeatures.push_back(TXMLTag::CreateCopy(*child));
            }
            FireEvent(IMConst::EvConnected, nullptr);
            // Checked again after the event, as one of its listeners may have disconnected and so
            // released the stream.
            if (!m_authAgent || !m_stream)
                return;
            if (m_register)
                m_authAgent->StartRegistration();
            else
                m_authAgent->StartAuthentication();
        } else if (name == XMLConst::OversizedName) {
            RefuseOversized(*tag);
        } else if (name == IMConst::StreamErrorName) {
            // A conflict means that another login has taken over this resource. Reconnecting by
            // itself would throw that one out in turn, and the two would go on replacing each
            // other.
            if (tag->GetFirstTag(QStringLiteral("conflict")))
                m_reconnectAllowed = false;
            FireEvent(IMConst::EvStreamError, tag);
        } else {
            // Servers send the features after the header rather than inside it.
            if (name == IMConst::StreamFeaturesName && m_version1) {
                // Replaced rather than added to, since a server may send its features again after
                // a stage of the login. Copies are stored because the tag is not the session's to
                // keep. The element still goes on to the packet listeners below.
                m_streamFeatures.clear();
                for (const TXMLTag* child : tag->ChildTags())
                    m_streamFeatures.push_back(TXMLTag::CreateCopy(*child));
            }
            FireEvent(IMConst::PacketEvent, tag);
        }
    } else if (event == IMConst::StreamCommTimeout) {
        m_endCause = m_stream->EndCause();
        FireEvent(IMConst::EvCommTimeout, nullptr);
    } else if (event == IMConst::StreamCommError) {
        m_endCause = m_stream->EndCause();
        FireEvent(IMConst::EvCommError, nullptr);
    } else if (event == IMConst::StreamDisconnected) {
        // Read before HandleDisconnected, which lets go of the stream that knows the cause.
        m_endCause = m_stream ? m_stream->EndCause() : TStreamEnd::Unknown;
        HandleDisconnected();
    }
}

void TJabberSession::DataEvent(int direction, const QString& text)
{
    if (direction == IMConst::DataSent) {
        // Login stanzas can carry the password, so sent text is masked before a listener sees it.
        m_dataSignal->Invoke(IMConst::EvDataSend, 0, MaskPasswords(text));
        return;
    }
    // This looks at the raw text, before or without parsing, so there is no element to hand over:
    // listeners of the stream error must accept a null tag.
    if (text.contains(IMConst::StreamErrorText))
        FireEvent(IMConst::EvStreamError, nullptr);
    m_dataSignal->Invoke(IMConst::EvDataRecv, 0, text);
}

// Ends a connection in a fixed order: first whatever still needs the old state, then the clearing,
// and the stream last. It also runs without a stream, where only the final step is skipped.
void TJabberSession::HandleDisconnected()
{
    // Runs first, while the roster, the presences and the login state are still in place.
    if (m_disconnectHook)
        m_disconnectHook(*this);
    if (m_profile) {
        // Taken before the roster is cleared further down; this is how groups without contacts
        // survive to the next session.
        m_profile->Groups = m_roster->Groups;
        m_prefs->SaveProfiles();
    }
    m_authenticated = false;
    m_firstPresence = false;
    // A login request must not outlive its stream: its late time-out would
    // report a failure into the next connection.
    if (m_authAgent) {
        m_authAgent->CancelAuthentication();
        m_authAgent->CancelRegistration();
    }
    // Fired before the lists are emptied, so listeners can still look up contacts and presences,
    // though the session already counts as not authenticated.
    FireEvent(IMConst::EvDisconnected, nullptr);
    // Held events are delivered now, as after the clearing below their callbacks would find no
    // roster or presences to work with.
    if (m_paused)
        Play();
    m_agents.clear();
    m_streamFeatures.clear();
    m_ppdb->Clear();
    m_roster->Clear();
    m_lastRoster->Clear();
    if (m_stream) {
        // This may run inside the stream's own callback: it goes once that returns.
        TXMLStream* stream = m_stream.release();
        // The listeners go first, so that closing the stream cannot report a disconnection and
        // enter this method again. By then m_stream is already empty, which lets a new Connect
        // begin at once.
        stream->ClearListeners();
        stream->Disconnect();
        // Remembered until it is really deleted, in case the session is destroyed before the event
        // loop gets to it.
        m_retiredStreams.emplace_back(stream);
        stream->deleteLater();
    }
}

void TJabberSession::SaveServerPrefs()
{
    // The server-side preferences (private storage) are not kept yet.
}

// --- Events ----------------------------------------------------------------

int TJabberSession::RegisterCallback(const QString& path, TSignalCallback callback)
{
    return m_dispatcher->RegisterCallback(path, std::move(callback));
}

void TJabberSession::UnRegisterCallback(int id)
{
    m_dispatcher->UnRegisterCallback(id);
}

// Gives the id for UnRegisterCallback, or -1 when the signal took no listener.
int TJabberSession::RegisterRosterCallback(TSignalCallback callback)
{
    const TSignalListener* listener = m_rosterSignal->RegisterListener(IMConst::RosterEvent, std::move(callback));
    return listener ? listener->Id() : -1;
}

int TJabberSession::RegisterPresenceCallback(TSignalCallback callback)
{
    const TSignalListener* listener = m_presenceSignal->RegisterListener(IMConst::PresenceEvent, std::move(callback));
    return listener ? listener->Id() : -1;
}

int TJabberSession::RegisterRosterCallback(TRosterCallback callback)
{
    return m_rosterSignal->RegisterItemListener(std::move(callback))->Id();
}

int TJabberSession::RegisterPresenceCallback(TPresenceCallback callback)
{
    return m_presenceSignal->RegisterItemListener(std::move(callback))->Id();
}

int TJabberSession::RegisterDataCallback(TStringCallback callback)
{
    const TSignalListener* listener = m_dataSignal->RegisterListener(std::move(callback));
    return listener ? listener->Id() : -1;
}

void TJabberSession::FireEvent(const QString& event, TXMLTag* tag)
{
    m_dispatcher->DispatchSignal(event, tag);
}

void TJabberSession::FireRosterEvent(const QString& event, TXMLTag* tag, TJabberRosterItem* item)
{
    // Invoked on the typed signal directly, because FireEvent's way through the dispatcher carries
    // only a tag and would lose the item.
    m_rosterSignal->Invoke(event, tag, item);
}

void TJabberSession::FirePresence(const QString& event, TXMLTag* tag, TJabberPres* presence)
{
    m_presenceSignal->Invoke(event, tag, presence);
}

void TJabberSession::Pause()
{
    // Only sets the flag. Firing does not look at it here, and QueueEvent stores an event whether
    // or not the session is paused.
    m_paused = true;
}

void TJabberSession::Play()
{
    m_paused = false;
    // A callback may queue again (after pausing again): those wait.
    std::deque<TQueuedEvent> queue;
    // The waiting events move to a local queue that is always run to its end. With A and B
    // waiting, if A's callback pauses again and queues C, B is still delivered now and C stays for
    // the next Play.
    queue.swap(m_queue);
    while (!queue.empty()) {
        // Taken out before the call, so the event and its tag live until the callback returns.
        TQueuedEvent item = std::move(queue.front());
        queue.pop_front();
        if (item.Callback) {
            try {
                item.Callback(item.Event, item.Tag.get());
            } catch (...) {
                // One listener's failure does not lose the events after it.
            }
        }
    }
}

void TJabberSession::QueueEvent(const QString& event, const TXMLTag* tag, TSignalCallback callback)
{
    // The tag is copied because its owner may free it long before Play. An event without a tag
    // stays without one.
    m_queue.push_back(TQueuedEvent{std::move(callback), event, tag ? TXMLTag::CreateCopy(*tag) : nullptr});
}
