#include "TJabberIBBController.h"

#include "TJabberIBBTask.h"
#include "TXMLTag.h"

TJabberIBBController::TJabberIBBController(TJabberSession& session) : m_session(session) {}

TJabberIBBController::~TJabberIBBController()
{
    // Tasks may reach the controller from their OnDestroy: free them one by
    // one while the list is still sound.
    while (!m_tasks.empty()) {
        auto task = std::move(m_tasks.back().second);
        m_tasks.pop_back();
        task.reset();
    }
    m_retired.clear();
}

void TJabberIBBController::AddTask(const QString& sid, std::unique_ptr<TJabberIBBTask> task)
{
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
        auto task = std::move(it->second);
        m_tasks.erase(it);
        if (m_dispatching > 0)
            m_retired.push_back(std::move(task));
        return;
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
    ++m_dispatching;
    struct Leave
    {
        TJabberIBBController& c;
        ~Leave()
        {
            if (--c.m_dispatching == 0) {
                auto retired = std::move(c.m_retired);
                c.m_retired.clear();
            }
        }
    } leave{*this};

    if (TJabberIBBTask* task = FindTask(sid)) {
        task->Receive(packet);
        return;
    }
    if (packet.GetAttribute(QStringLiteral("type")) != u"set")
        return;
    TXMLTag* info = query->GetFirstTag(QStringLiteral("taskinfo"));
    const QString taskType = info ? info->GetAttribute(QStringLiteral("tasktype")) : QString();
    if (taskType.isEmpty()) {
        auto absorber = std::make_unique<TJabberIBBTask>(*this, sid, packet.GetAttribute(QStringLiteral("from")));
        TJabberIBBTask* task = absorber.get();
        AddTask(sid, std::move(absorber));
        task->Receive(packet);
        return;
    }
    const auto handler = m_offerHandlers.constFind(taskType);
    if (handler != m_offerHandlers.constEnd() && *handler)
        (*handler)(packet);
}
