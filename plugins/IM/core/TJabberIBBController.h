#pragma once

#include <QHash>
#include <QString>

#include <functional>
#include <memory>
#include <vector>

class TJabberIBBTask;
class TJabberSession;
class TXMLTag;

// The in-band exchanges of one session by stream id. It owns its tasks:
// removing an entry frees the task, and so does the controller's end. A
// task removed while a packet is being dispatched is freed once that
// dispatch is over, so handlers may close tasks (their own too) safely.
class TJabberIBBController
{
public:
    using OfferHandler = std::function<void(TXMLTag& packet)>;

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
    int Count() const { return int(m_tasks.size()); }

    // Who takes a new "set" whose `taskinfo` names the task type
    // ("sendinstantmail", "sendfile", ...). A type without a handler is
    // ignored.
    void SetOfferHandler(const QString& taskType, OfferHandler handler);

    // Every iq in the in-band namespace: to the task of its sid, else, for a
    // "set", to the offer handler of its task type; a "set" without task
    // information gets a plain task that absorbs the stream until its close.
    void Dispatch(TXMLTag& packet);

private:
    TJabberSession& m_session;
    std::vector<std::pair<QString, std::unique_ptr<TJabberIBBTask>>> m_tasks;
    std::vector<std::unique_ptr<TJabberIBBTask>> m_retired;
    QHash<QString, OfferHandler> m_offerHandlers;
    int m_dispatching = 0;
};
