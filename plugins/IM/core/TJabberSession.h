#pragma once

#include "TPresenceSignal.h"
#include "TRosterSignal.h"
#include "TSignalListener.h"
#include "TStreamEnd.h"
#include "TStringListener.h"
#include "TTicker.h"

#include <QList>
#include <QPointer>
#include <QSet>
#include <QSslCertificate>
#include <QString>
#include <QStringList>
#include <deque>
#include <functional>
#include <map>
#include <memory>
#include <vector>

class TAgents;
class TJabberAuth;
class TJabberChatList;
class TJabberID;
class TJabberIQ;
class TJabberLastRoster;
class TJabberMsgList;
class TJabberPPDB;
class TJabberProfile;
class TJabberRoster;
class TPrefController;
class TSignal;
class TSignalDispatcher;
class TStringSignal;
class TXMLStream;
class TXMLTag;

// An event held back while the session is paused, replayed in order.
struct TQueuedEvent
{
    TSignalCallback Callback;
    QString Event;
    std::unique_ptr<TXMLTag> Tag;  // a copy
};

// The messaging client's one session with its server: it owns the
// preferences with the connection profiles, the event dispatcher and its
// signals, the contact and presence models, the authentication agent and,
// while connected, the XML stream. It opens and closes the stream, starts
// login or registration, turns stream events into session events, sends
// every outgoing stanza, keeps the user's own presence (with an invisible
// mode), holds events back while the user is away, and keeps the block,
// unshare and recent-contact lists. GUI thread only.
class TJabberSession
{
public:
    explicit TJabberSession(const QString& prefsFileName);
    ~TJabberSession();
    TJabberSession(const TJabberSession&) = delete;
    TJabberSession& operator=(const TJabberSession&) = delete;

    // Profile.
    void ActivateProfile(int index);
    TJabberProfile* ActiveProfile() const { return m_profile; }
    QString Username() const;
    void SetUsername(const QString& name);
    QString Password() const;
    void SetPassword(const QString& password);
    QString Server() const;
    QString Resource() const;
    int Port() const;
    QString BareJID() const;
    QString FullJID() const;
    void SetAuthJID(const QString& user, const QString& server, const QString& resource);

    // Connection. Connect shows a toast and answers false when a check fails.
    bool Connect();
    void Disconnect();
    void CreateAccount();
    bool Active() const { return bool(m_stream); }
    TXMLStream* Stream() const { return m_stream.get(); }
    void SetAuthAgent(std::unique_ptr<TJabberAuth> agent);
    TJabberAuth* AuthAgent() const { return m_authAgent.get(); }
    void SetAuthenticated(bool success, TXMLTag* tag);
    bool Authenticated() const { return m_authenticated; }
    // A stream whose login has finished: only then can a request to anyone
    // be sent and answered. While the login runs, the stream is the login's.
    bool LoggedIn() const { return m_stream && m_authenticated; }
    // Sends the tag's XML; without a stream shows a toast and answers false.
    bool SendTag(std::unique_ptr<TXMLTag> tag);
    QString GenerateID();
    const QString& StreamID() const { return m_streamId; }
    bool StreamVersion1() const { return m_version1; }
    const std::vector<std::unique_ptr<TXMLTag>>& StreamFeatures() const { return m_streamFeatures; }
    // False after the server ended the stream because the same account
    // logged in elsewhere (a "conflict" stream error): reconnecting on our
    // own would only throw the other login out in turn. Reset by Connect.
    bool ReconnectAllowed() const { return m_reconnectAllowed; }
    // How the last connection ended (Unknown while connected and after the
    // client ended it), and what the windows say of it.
    TStreamEnd EndCause() const { return m_endCause; }
    QString ConnectionEndText() const;
    // The proxy of the profile as the user set it ("host:port").
    QString ProxyName() const;
    // Certificates trusted for TLS besides the system's.
    void SetCaCertificates(const QList<QSslCertificate>& certificates) { m_caCertificates = certificates; }

    // Events.
    int RegisterCallback(const QString& path, TSignalCallback callback);
    void UnRegisterCallback(int id);
    int RegisterRosterCallback(TSignalCallback callback);
    int RegisterPresenceCallback(TSignalCallback callback);
    // Listeners that also receive the roster item or the presence.
    int RegisterRosterCallback(TRosterCallback callback);
    int RegisterPresenceCallback(TPresenceCallback callback);
    int RegisterDataCallback(TStringCallback callback);
    void FireEvent(const QString& event, TXMLTag* tag);
    void FireRosterEvent(const QString& event, TXMLTag* tag, TJabberRosterItem* item = nullptr);
    void FirePresence(const QString& event, TXMLTag* tag, TJabberPres* presence = nullptr);
    TSignalDispatcher& Dispatcher() const { return *m_dispatcher; }

    // Holding events back while the user is away.
    void Pause();
    void Play();
    bool Paused() const { return m_paused; }
    void QueueEvent(const QString& event, const TXMLTag* tag, TSignalCallback callback);

    // Own presence.
    void SetPresence(const QString& show, const QString& status, int priority);
    void SetInvisible();
    // Ends invisible mode without sending anything (the server refused it).
    void LeaveInvisible() { m_invisible = false; }
    bool Invisible() const { return m_invisible; }
    void AddVisibleJID(const QString& jid);
    void RemoveVisibleJID(const QString& jid);
    const QStringList& VisibleList() const { return m_visibleList; }
    void SendNotAutoLoginPresence();
    const QString& Show() const { return m_show; }
    const QString& Status() const { return m_status; }
    int Priority() const { return m_priority; }
    // XML texts plug-ins add to every presence the session sends.
    QStringList& ExtraPresenceXML() { return m_extraPresenceXML; }

    // Block and unshare lists.
    bool IsBlocked(const QString& jid) const;
    bool IsBlockedID(const TJabberID& jid) const;
    void Block(const TJabberID& jid);
    void UnBlock(const TJabberID& jid);
    bool IsUnShared(const QString& jid) const;
    bool IsUnSharedID(const TJabberID& jid) const;

    // Services of servers.
    TAgents* NewAgentsList(const QString& server);
    TAgents* GetAgentsList(const QString& server) const;
    TAgents* FirstAgentsList() const;

    // Recent contacts, most recent first.
    void AddRecentContact(const QString& bareJid, const QString& resource);
    void LoadRecentContacts();
    const QStringList& RecentJIDs() const { return m_recentJids; }
    const QStringList& RecentKeys() const { return m_recentKeys; }
    void SetRecentContactsHook(std::function<void(const QStringList&)> hook) { m_recentHook = std::move(hook); }
    void SetDisconnectHook(std::function<void(TJabberSession&)> hook) { m_disconnectHook = std::move(hook); }

    // Owned models.
    TPrefController& Prefs() const { return *m_prefs; }
    TJabberRoster& Roster() const { return *m_roster; }
    TJabberLastRoster& LastRoster() const { return *m_lastRoster; }
    TJabberPPDB& PPDB() const { return *m_ppdb; }
    TJabberMsgList& MsgList() const { return *m_msgList; }
    TJabberChatList& ChatList() const { return *m_chatList; }

    // The one-second clock of requests waiting for a reply.
    void SetTickerFactory(TTickerFactory factory) { m_tickerFactory = std::move(factory); }
    std::unique_ptr<TTicker> CreateTicker() const;
    // Requests in flight; those still waiting when the session goes are freed with it.
    void AdoptIQ(TJabberIQ* iq) { m_pendingIQs.insert(iq); }
    void ForgetIQ(TJabberIQ* iq) { m_pendingIQs.remove(iq); }

private:
    void StreamCallback(const QString& event, TXMLTag* tag);
    // A stanza the stream skipped for its size: the sender of a message is
    // told, then listeners of EvOversized.
    void RefuseOversized(TXMLTag& skipped);
    void DataEvent(int direction, const QString& text);
    void HandleDisconnected();
    void SaveServerPrefs();
    void SendRawPresence(const QString& type, const QString& to = {});
    bool InRoster(const TJabberID& jid) const;
    bool IsListed(const QString& listKey, const QString& nonRosterKey, const TJabberID& jid) const;
    static void ShowError(const QString& text);

    std::unique_ptr<TXMLStream> m_stream;
    bool m_register = false;
    QString m_streamId;
    QString m_show;
    QString m_status;
    int m_priority = 0;
    bool m_invisible = false;
    TJabberProfile* m_profile = nullptr;  // the preferences' own
    std::vector<std::unique_ptr<TXMLTag>> m_streamFeatures;
    bool m_version1 = false;
    std::unique_ptr<TSignalDispatcher> m_dispatcher;
    TSignal* m_packetSignal = nullptr;
    TSignal* m_sessionSignal = nullptr;
    TRosterSignal* m_rosterSignal = nullptr;
    TPresenceSignal* m_presenceSignal = nullptr;
    TStringSignal* m_dataSignal = nullptr;
    bool m_paused = false;
    std::deque<TQueuedEvent> m_queue;
    int m_packetCounter = 1;
    bool m_authenticated = false;
    bool m_firstPresence = false;
    QStringList m_visibleList;
    std::unique_ptr<TJabberAuth> m_authAgent;
    QStringList m_recentJids;
    QStringList m_recentKeys;
    std::function<void(const QStringList&)> m_recentHook;
    std::function<void(TJabberSession&)> m_disconnectHook;
    std::unique_ptr<TJabberPPDB> m_ppdb;
    std::unique_ptr<TJabberRoster> m_roster;
    std::unique_ptr<TJabberLastRoster> m_lastRoster;
    std::unique_ptr<TJabberMsgList> m_msgList;
    std::unique_ptr<TJabberChatList> m_chatList;
    std::unique_ptr<TPrefController> m_prefs;
    std::vector<std::pair<QString, std::unique_ptr<TAgents>>> m_agents;
    QStringList m_extraPresenceXML;

    bool m_reconnectAllowed = true;
    TStreamEnd m_endCause = TStreamEnd::Unknown;
    QString m_proxyName;  // the proxy the last connection went through
    QList<QSslCertificate> m_caCertificates;
    TTickerFactory m_tickerFactory;
    QSet<TJabberIQ*> m_pendingIQs;
    // Streams that ended and wait for their deferred deletion.
    std::vector<QPointer<TXMLStream>> m_retiredStreams;
};

// The process-wide session; set and cleared by the client's start-up and shut-down.
extern TJabberSession* MainSession;
