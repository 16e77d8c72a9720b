/*
 * Runs one in-band exchange with a peer: it builds the outgoing iq packets, hands incoming ones to
 * the owner's callbacks, and ends by having the controller remove it. Traffic in either direction
 * restarts a running idle timer, whose expiry is run through Post. RemoveTask may free the task on
 * the spot when no hold exists, so the methods here call it as their last step.
 */
#include "TJabberIBBTask.h"

#include "IMConstants.h"
#include "TJabberIBBController.h"
#include "TJabberSession.h"
#include "TXMLTag.h"

#include <QTimer>

TJabberIBBTask::TJabberIBBTask(TJabberIBBController& controller, const QString& sid, const QString& peer)
    : m_controller(controller), m_sid(sid), m_peer(peer)
{
}

TJabberIBBTask::~TJabberIBBTask()
{
    // Marks the task as gone before the owner's callback runs, so posted steps still waiting will
    // do nothing.
    m_alive.reset();
    if (OnDestroy)
        OnDestroy();
}

bool TJabberIBBTask::Deliver(TXMLTag& packet)
{
    Touch();
    if (packet.GetAttribute(QStringLiteral("type")) == u"set" && !packet.GetFirstTag(QStringLiteral("query")))
        return false;
    if (OnData)
        OnData(packet);
    return true;
}

void TJabberIBBTask::Receive(TXMLTag& packet)
{
    // OnData may already have removed the task; the rest of this method then relies on the hold
    // that Dispatch keeps.
    if (!Deliver(packet))
        return;
    const QString type = packet.GetAttribute(QStringLiteral("type"));
    TXMLTag* query = packet.GetFirstTag(QStringLiteral("query"));
    // Deliver has refused a "set" without a query, so query is read only where it exists; an
    // "error" may come without one.
    if ((type == u"set" && query->TagExists(QStringLiteral("close"))) || type == u"error")
        m_controller.RemoveTask(m_sid);
}

void TJabberIBBTask::Close()
{
    TXMLTag* query = nullptr;
    auto packet = NewPacket(QStringLiteral("set"), QString(), &query);
    query->AddTag(QStringLiteral("close"));
    Send(std::move(packet));
    m_controller.RemoveTask(m_sid);
}

void TJabberIBBTask::PeerGone()
{
    // Stopped first so that the idle time-out cannot start during the callback.
    StopIdleTimer();
    if (OnPeerGone)
        OnPeerGone();
    m_controller.RemoveTask(m_sid);
}

void TJabberIBBTask::StartIdleTimer()
{
    if (!m_idle) {
        m_idle = std::make_unique<QTimer>();
        m_idle->setSingleShot(true);
        // The timer's own signal must not free the task that owns the
        // timer: the expiry runs as a posted step.
        QObject::connect(m_idle.get(), &QTimer::timeout, &m_controller.Context(), [this] { Post([this] { Expire(); }); });
    }
    // The limit becomes the timer's interval, which Touch reuses; a changed controller limit takes
    // effect at the next StartIdleTimer.
    m_idle->start(m_controller.IdleLimit());
}

void TJabberIBBTask::StopIdleTimer()
{
    if (m_idle)
        m_idle->stop();
}

bool TJabberIBBTask::IdleTimerActive() const
{
    return m_idle && m_idle->isActive();
}

void TJabberIBBTask::Touch() const
{
    // A stopped timer is left stopped, so traffic alone does not bring the time-out back.
    if (m_idle && m_idle->isActive())
        m_idle->start();
}

void TJabberIBBTask::Expire()
{
    StopIdleTimer();
    if (OnTimeout)
        OnTimeout();
    m_controller.RemoveTask(m_sid);
}

void TJabberIBBTask::Post(std::function<void()> step)
{
    std::weak_ptr<char> alive = m_alive;
    // Captured separately because the task may be gone when the lambda runs. The pointer stays
    // valid: the controller destroys its context, and with it the waiting steps, first.
    TJabberIBBController* controller = &m_controller;
    QTimer::singleShot(0, &m_controller.Context(), [alive, controller, step = std::move(step)] {
        if (alive.expired())
            return;
        // A step may remove its own task; the hold delays the freeing until the step has returned.
        TJabberIBBController::THold hold(*controller);
        step();
    });
}

std::unique_ptr<TXMLTag> TJabberIBBTask::NewPacket(const QString& type, const QString& id, TXMLTag** query) const
{
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    iq->SetAttribute(QStringLiteral("id"), id.isEmpty() ? m_controller.Session().GenerateID() : id);
    iq->SetAttribute(QStringLiteral("type"), type);
    iq->SetAttribute(QStringLiteral("to"), m_peer);
    TXMLTag* q = iq->AddTag(QStringLiteral("query"));
    q->SetAttribute(QStringLiteral("xmlns"), IMConst::IbbNS);
    q->SetAttribute(QStringLiteral("sid"), m_sid);
    // The packet owns the query, so the caller may use the pointer only until the packet is sent.
    if (query)
        *query = q;
    return iq;
}

void TJabberIBBTask::SendPiece(int seq, int total, const QByteArray& data, bool last)
{
    TXMLTag* query = nullptr;
    auto packet = NewPacket(QStringLiteral("set"), QString(), &query);
    query->SetAttribute(QStringLiteral("seq"), QString::number(seq));
    query->SetAttribute(QStringLiteral("totalseq"), QString::number(total));
    query->AddBasicTag(QStringLiteral("data"), QString::fromLatin1(data.toBase64()));
    // The close travels with the last piece, but the task stays listed here, so replies from the
    // peer still reach OnData.
    if (last)
        query->AddTag(QStringLiteral("close"));
    Send(std::move(packet));
}

void TJabberIBBTask::Send(std::unique_ptr<TXMLTag> packet) const
{
    Touch();
    m_controller.Session().SendTag(std::move(packet));
}
