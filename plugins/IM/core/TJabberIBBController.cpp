/*
 * Routes the in-band packets of one session to the task of their stream id, and opens new streams
 * through offer handlers or an absorbing task. Tasks end by asking the controller to remove them,
 * often from inside their own methods. The hold count makes that workable: while it is above zero,
 * RemoveTask moves a task to m_retired, and the last THold to go frees it. Offline reports reach
 * both the tasks and the flags given out by WatchPeer.
 */
#include "TJabberIBBController.h"

#include <utility>

#include "IMConstants.h"
#include "TJabberIBBTask.h"
#include "TJabberSession.h"
#include "TXMLTag.h"

TJabberIBBController::TJabberIBBController(TJabberSession& session)
    : m_session(session), m_context(std::make_unique<QObject>())
{
}

TJabberIBBController::~TJabberIBBController()
{
    // Posted steps die with the context, before any task goes.
    m_context.reset();
    // Tasks may reach the controller from their OnDestroy: free them one by
    // one while the list is still sound.
    ++m_holds;
    while (!m_tasks.empty()) {
        // The entry leaves the list before its task dies, so an OnDestroy that searches the list
        // does not find the dying task. Others it removes are retired under the raised count and
        // freed after the loop.
        auto task = std::move(m_tasks.back().second);
        m_tasks.pop_back();
        task.reset();
    }
    m_retired.clear();
}

TJabberIBBController::THold::THold(TJabberIBBController& controller) : m_controller(controller)
{
    ++m_controller.m_holds;
}

TJabberIBBController::THold::~THold()
{
    // Holds nest: a Dispatch called from a posted step raises the count to 2, and only the outer
    // hold's end frees tasks.
    if (--m_controller.m_holds == 0) {
        // A task freed here may remove others from its OnDestroy.
        while (!m_controller.m_retired.empty()) {
            auto retired = std::move(m_controller.m_retired);
            m_controller.m_retired.clear();
            // Raised again so that removals made from an OnDestroy land in m_retired, not in the
            // local list being cleared; the loop then picks them up.
            ++m_controller.m_holds;
            retired.clear();
            --m_controller.m_holds;
        }
    }
}

void TJabberIBBController::AddTask(const QString& sid, std::unique_ptr<TJabberIBBTask> task)
{
    // Keeps stream ids unique, which FindTask relies on when it returns the first match. Without a
    // hold, the old task's OnDestroy runs before the new task is listed.
    RemoveTask(sid);
    m_tasks.emplace_back(sid, std::move(task));
}

TJabberIBBTask* TJabberIBBController::FindTask(const QString& sid) const
{
    for (const auto& [key, task] : m_tasks)
        if (key == sid)
            return task.get();
    return nullptr;
}

void TJabberIBBController::RemoveTask(const QString& sid)
{
    for (auto it = m_tasks.begin(); it != m_tasks.end(); ++it) {
        if (it->first != sid)
            continue;
        // Taken out and erased before it can be freed, since its OnDestroy may change m_tasks.
        // Without a hold it dies at the return below, when the iterator is no longer used.
        auto task = std::move(it->second);
        m_tasks.erase(it);
        if (m_holds > 0)
            m_retired.push_back(std::move(task));
        return;
    }
}

void TJabberIBBController::CloseOwnedTask(QString& sid)
{
    if (sid.isEmpty())
        return;
    // The owner's sid is emptied before Close runs, so a nested call with the same variable
    // returns at once.
    if (TJabberIBBTask* task = FindTask(std::exchange(sid, QString()))) {
        task->OnDestroy = nullptr;
        task->Close();
    }
}

void TJabberIBBController::SetOfferHandler(const QString& taskType, OfferHandler handler)
{
    m_offerHandlers.insert(taskType, std::move(handler));
}

void TJabberIBBController::Dispatch(TXMLTag& packet)
{
    TXMLTag* query = packet.GetFirstTag(QStringLiteral("query"));
    if (!query)
        return;
    const QString sid = query->GetAttribute(QStringLiteral("sid"));
    if (sid.isEmpty())
        return;
    const QString from = packet.GetAttribute(QStringLiteral("from"));
    // Keeps the task found below alive until Receive has returned, even when a callback removes
    // it.
    THold hold(*this);

    if (TJabberIBBTask* task = FindTask(sid)) {
        // A stream id is no secret: only the task's own peer may feed or end it.
        if (SamePeerJID(task->Peer(), from))
            task->Receive(packet);
        return;
    }
    // A late "result" or "error" for a stream that has ended must not open a new one.
    if (packet.GetAttribute(QStringLiteral("type")) != u"set")
        return;
    TXMLTag* info = query->GetFirstTag(QStringLiteral("taskinfo"));
    const QString taskType = info ? info->GetAttribute(QStringLiteral("tasktype")) : QString();
    if (taskType.isEmpty()) {
        auto absorber = std::make_unique<TJabberIBBTask>(*this, sid, from);
        TJabberIBBTask* task = absorber.get();
        // Listed before it receives, because a first packet that already carries the close makes
        // Receive remove the task by its sid.
        AddTask(sid, std::move(absorber));
        task->StartIdleTimer();
        task->Receive(packet);
        return;
    }
    const auto handler = m_offerHandlers.constFind(taskType);
    if (handler != m_offerHandlers.constEnd() && *handler)
        (*handler)(packet);
}

void TJabberIBBController::PeerGone(const QString& jid)
{
    // Owners may close other tasks from inside a report: each is looked up
    // again before it hears, and freed once all have.
    THold hold(*this);
    std::vector<QString> gone;
    // The ids are collected first, since PeerGone removes entries from m_tasks. The reported JID
    // is the expected side of the comparison, so a bare one matches every resource; Dispatch puts
    // the task's peer there instead.
    for (const auto& [sid, task] : m_tasks)
        if (SamePeerJID(jid, task->Peer()))
            gone.push_back(sid);
    for (const QString& sid : gone)
        if (TJabberIBBTask* task = FindTask(sid); task && SamePeerJID(jid, task->Peer()))
            task->PeerGone();
    for (const auto& [peer, watch] : m_watches)
        if (const auto gone = watch.lock(); gone && SamePeerJID(jid, peer))
            *gone = true;
}

std::shared_ptr<const bool> TJabberIBBController::WatchPeer(const QString& jid)
{
    // The controller keeps weak references only, so dropping the returned pointer ends the watch
    // and its entry goes at a later call.
    std::erase_if(m_watches, [](const auto& entry) { return entry.second.expired(); });
    auto gone = std::make_shared<bool>(false);
    m_watches.emplace_back(jid, gone);
    return gone;
}

void TJabberIBBController::SendError(const QString& to, const QString& id, const QString& sid, const QString& code,
                                     const QString& text)
{
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    // Reusing the request's id lets the requester match the error to what it sent.
    iq->SetAttribute(QStringLiteral("id"), id.isEmpty() ? m_session.GenerateID() : id);
    iq->SetAttribute(QStringLiteral("type"), QStringLiteral("error"));
    iq->SetAttribute(QStringLiteral("to"), to);
    TXMLTag* query = iq->AddTag(QStringLiteral("query"));
    query->SetAttribute(QStringLiteral("xmlns"), IMConst::IbbNS);
    query->SetAttribute(QStringLiteral("sid"), sid);
    TXMLTag* error = iq->AddBasicTag(QStringLiteral("error"), text);
    if (!code.isEmpty())
        error->SetAttribute(QStringLiteral("code"), code);
    m_session.SendTag(std::move(iq));
}

bool SamePeerJID(const QString& expected, const QString& from)
{
    // With "U@D/Res" expected, "u@d/Res" matches, but "u@d/res" and the bare "u@d" do not; with
    // "u@d" expected, all three match.
    const qsizetype e = expected.indexOf(u'/');
    const qsizetype f = from.indexOf(u'/');
    const QStringView expectedBare = e < 0 ? QStringView(expected) : QStringView(expected).left(e);
    const QStringView fromBare = f < 0 ? QStringView(from) : QStringView(from).left(f);
    if (expectedBare.compare(fromBare, Qt::CaseInsensitive) != 0)
        return false;
    if (e < 0)
        return true;
    // Both tails start at the slash, and the test of f comes first because a bare sender has none.
    return f >= 0 && QStringView(expected).mid(e) == QStringView(from).mid(f);
}
