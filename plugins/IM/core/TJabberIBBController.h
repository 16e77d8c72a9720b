#pragma once

#include <QHash>
#include <QObject>
#include <QString>

#include <chrono>
#include <functional>
#include <memory>
#include <vector>

class TJabberIBBTask;
class TJabberSession;
class TXMLTag;

// The task types a `taskinfo` names in an in-band request or offer.
namespace IBBTaskType {
inline const QString GetShareList = QStringLiteral("getsharelist");
inline const QString GetShareFile = QStringLiteral("getsharefile");
inline const QString SendFile = QStringLiteral("sendfile");
inline const QString SendInstantMail = QStringLiteral("sendinstantmail");
inline const QString Whiteboard = QStringLiteral("whiteboard");
} // namespace IBBTaskType

// The in-band exchanges of one session by stream id. It owns its tasks:
// removing an entry frees the task, and so does the controller's end. A
// task removed while a packet is being dispatched (or while one of the
// controller's posted steps runs) is freed once that is over, so handlers
// may close tasks (their own too) safely.
class TJabberIBBController
{
public:
    using OfferHandler = std::function<void(TXMLTag& packet)>;
    // How long a task may hear nothing from its peer (nor send anything)
    // before it ends with OnTimeout.
    static constexpr std::chrono::milliseconds DefaultIdleLimit{120000};

    explicit TJabberIBBController(TJabberSession& session);
    ~TJabberIBBController();
    TJabberIBBController(const TJabberIBBController&) = delete;
    TJabberIBBController& operator=(const TJabberIBBController&) = delete;

    TJabberSession& Session() const { return m_session; }

    // A second task under a sid already taken replaces the first.
    void AddTask(const QString& sid, std::unique_ptr<TJabberIBBTask> task);
    TJabberIBBTask* FindTask(const QString& sid) const;
    // Nothing when the sid is unknown.
    void RemoveTask(const QString& sid);
    // For an owner that goes away: closes the task under `sid` (if any)
    // without calling the owner back, and clears `sid`.
    void CloseOwnedTask(QString& sid);
    int Count() const { return int(m_tasks.size()); }

    // The idle limit of tasks whose timer starts from now on (tests shorten it).
    void SetIdleLimit(std::chrono::milliseconds limit) { m_idleLimit = limit; }
    std::chrono::milliseconds IdleLimit() const { return m_idleLimit; }

    // Who takes a new "set" whose `taskinfo` names the task type
    // ("sendinstantmail", "sendfile", "getsharelist", "getsharefile",
    // "whiteboard").
    // A type without a handler is ignored; "whiteboard" pieces all go to
    // its handler, which keeps no task.
    void SetOfferHandler(const QString& taskType, OfferHandler handler);
    bool HasOfferHandler(const QString& taskType) const { return bool(m_offerHandlers.value(taskType)); }

    // Every iq in the in-band namespace: to the task of its sid when it comes
    // from that task's peer (packets of a known sid from anyone else are
    // dropped), else, for a "set", to the offer handler of its task type; a
    // "set" without task information gets a plain task that absorbs the
    // stream until its close or its idle time-out.
    void Dispatch(TXMLTag& packet);

    // The presence of `jid` went away (a bare JID: every resource): each
    // task with that peer ends at once through its PeerGone, without a word
    // to the peer. The media context's presence watch reports it (its
    // PeerWentOffline), as it does for the UDP tasks.
    // Watches of that peer turn true as well.
    void PeerGone(const QString& jid);
    // A flag that turns true when `jid` goes offline (PeerGone) while the
    // caller holds it: for a peer that has no task here yet, such as one
    // whose offer the user is still being asked about.
    std::shared_ptr<const bool> WatchPeer(const QString& jid);

    // An iq "error" to `to` under `id`, its `query` carrying the sid, so the
    // requester's task for that sid ends; `code` empty leaves it out.
    void SendError(const QString& to, const QString& id, const QString& sid, const QString& code, const QString& text);

    // While a hold lives, removed tasks are kept and freed when the last hold goes.
    class THold
    {
    public:
        explicit THold(TJabberIBBController& controller);
        ~THold();
        THold(const THold&) = delete;
        THold& operator=(const THold&) = delete;

    private:
        TJabberIBBController& m_controller;
    };
    // The object posted steps of tasks run on; they die with the controller.
    QObject& Context() const { return *m_context; }

private:
    TJabberSession& m_session;
    std::unique_ptr<QObject> m_context;
    std::vector<std::pair<QString, std::unique_ptr<TJabberIBBTask>>> m_tasks;
    std::vector<std::unique_ptr<TJabberIBBTask>> m_retired;
    // Dropped by their holders; the dead ones are pruned as new ones come.
    std::vector<std::pair<QString, std::weak_ptr<bool>>> m_watches;
    QHash<QString, OfferHandler> m_offerHandlers;
    std::chrono::milliseconds m_idleLimit = DefaultIdleLimit;
    int m_holds = 0;
};

// Full JIDs as the server stamps them: user and domain without regard to
// case, the resource exactly; a bare `expected` matches any resource.
bool SamePeerJID(const QString& expected, const QString& from);
