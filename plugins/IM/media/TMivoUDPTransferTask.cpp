#include "TMivoUDPTransferTask.h"

#include "MediaConstants.h"
#include "TInstantForm.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPController.h"
#include "TMivoUDPHeader.h"
#include "TOfferRefusal.h"

TMivoUDPTransferTask::TMivoUDPTransferTask(TMivoBaseUDPTask* task, TMediaContext* answerWith, QObject* parent)
    : TUDPTransferTask(parent), m_task(task), m_answerWith(answerWith)
{
    if (!task)
        return;
    m_status = task->Status();
    QPointer<TMivoUDPTransferTask> self(this);
    task->OnReceived = [self](TMivoBaseUDPTask* sender, const QByteArray& message) {
        if (!self)
            return;
        self->m_status = sender->Status();
        emit self->OnReceived(message);
    };
    task->OnStatus = [self](TMivoBaseUDPTask* sender) {
        if (!self)
            return;
        self->m_status = sender->Status();
        emit self->OnStatus(self->m_status);
    };
    task->OnError = [self](TMivoBaseUDPTask* sender) {
        if (!self)
            return;
        self->m_status = sender->Status();
        // None of the offerer's candidates answered: it may reach ours.
        if (self->m_answerWith && self->m_status == MediaConst::StConnecting && !self->OfferOwnCandidates(*sender))
            return;
        emit self->OnError(self->m_status);
    };
    task->OnConnectionLost = [self](TMivoBaseUDPTask*) {
        if (self)
            emit self->OnConnectionLost();
    };
    if (answerWith)
        Watch(*answerWith);
}

bool TMivoUDPTransferTask::OfferOwnCandidates(TMivoBaseUDPTask& task)
{
    // The offerer has had its rounds to reach ours or to come in band: it
    // is not coming, and the handshakes and candidates stop here.
    if (++m_connectRounds > MediaConst::OffererRounds) {
        m_candidatesAnswer.reset();
        emit OnConnectionLost();
        return false;
    }
    const QString id = m_answerWith->SendCandidates(task);
    QPointer<TMivoUDPTransferTask> self(this);
    // An error answer is the server's: the offerer's resource is gone.
    m_candidatesAnswer = std::make_unique<TOfferRefusal>(m_answerWith->Session(), task.PeerJID(), id,
                                                         [self](TOfferRefusal::Answer) {
                                                             if (self)
                                                                 emit self->OnConnectionLost();
                                                         });
    return true;
}

void TMivoUDPTransferTask::Watch(TMediaContext& context)
{
    m_context = &context;
    connect(&context, &TMediaContext::TransferClosed, this, [this](const QUuid& guid, const QString& from) {
        if (m_task && guid == m_task->Guid() && from == m_task->PeerJID())
            emit OnPeerClosed();
    });
}

void TMivoUDPTransferTask::Close()
{
    // Also for a task that released itself on the closing datagram: a
    // stream refused at its end is still the peer's to hear of.
    if (m_context && m_task && !m_task->PeerJID().isEmpty())
        m_context->SendClose(*m_task);
}

TMivoUDPTransferTask::~TMivoUDPTransferTask()
{
    if (!m_task)
        return;
    TMivoBaseUDPTask* task = m_task.data();
    task->OnReceived = nullptr;
    task->OnStatus = nullptr;
    task->OnError = nullptr;
    task->OnConnectionLost = nullptr;
    if (task->Released())
        return;
    // The closing datagram is never acknowledged, and the peer finishes only
    // on it: keep resending it until the task gives up.
    if (task->Status() == MediaConst::StEnding) {
        task->OnError = [](TMivoBaseUDPTask* ended) { ended->deleteLater(); };
        return;
    }
    // Users may be inside one of its reports right now.
    task->deleteLater();
}

QString TMivoUDPTransferTask::TaskId() const
{
    return m_task ? GuidText(m_task->Guid()) : QString();
}

QString TMivoUDPTransferTask::Status() const
{
    return m_task ? m_task->Status() : m_status;
}

void TMivoUDPTransferTask::Send(const QByteArray& message)
{
    if (m_task)
        m_task->Send(message);
}

void TMivoUDPTransferTask::SendEnd()
{
    if (m_task)
        m_task->SendEnd();
}

void TMivoUDPTransferTask::ConnectTo(const QStringList& hosts)
{
    if (m_task)
        m_task->ConnectTo(hosts);
}

void TMivoUDPTransferTask::SetPeerJID(const QString& jid)
{
    if (m_task)
        m_task->SetPeerJID(jid);
}

std::unique_ptr<TUDPTransferTask> TMivoUDPTransferTask::Create(TMediaContext& context, const QString& guid, QObject* parent)
{
    const QUuid id = ParseGuidText(guid);
    if (id.isNull() || !context.Controller().Bound() || context.Controller().FindTask(id))
        return nullptr;
    auto task = std::make_unique<TMivoUDPTransferTask>(new TMivoBaseUDPTask(context.Controller(), id), nullptr, parent);
    task->Watch(context);
    return task;
}

std::unique_ptr<TUDPTransferTask> TMivoUDPTransferTask::Offer(TMediaContext& context, const QUuid& guid, const QString& peer,
                                                               const TUDPOfferBody& body, QString* offerId)
{
    std::unique_ptr<TUDPTransferTask> task = Create(context, GuidText(guid), nullptr);
    TMivoBaseUDPTask* base = context.Controller().FindTask(guid);
    if (!task || !base || !context.Session().Active())
        return nullptr;
    task->SetPeerJID(peer);
    const QString id = context.SendOffer(*base, body);
    if (offerId)
        *offerId = id;
    return task;
}

QStringList TMivoUDPTransferTask::HostList(TMediaContext& context)
{
    QStringList hosts;
    if (context.Controller().Bound())
        context.Controller().GetHostList(&hosts);
    return hosts;
}

void TMivoUDPTransferTask::TakeInstantMailOffers(TMediaContext& context, std::function<TJabberIBBController&()> controller)
{
    QPointer<TMediaContext> guard(&context);
    context.SetOfferHandler(MediaConst::TypeInstantMail, [guard, controller](const TUDPOffer& offer) {
        if (!guard)
            return;
        // Between two pieces, or before the closing datagram, nothing may
        // come for a while: a sender whose side went quiet is asked, and
        // one that leaves the question unanswered ends the receive.
        offer.Task->SetKeepAlive(true);
        // A sender the user blocked gets no window; the task goes with its wrapper.
        TInstantForm::ReceiveInstantMailUDP(guard->Session(), controller(),
                                            std::make_unique<TMivoUDPTransferTask>(offer.Task, guard.data()), offer.From,
                                            offer.Hosts, offer.FileSize, offer.FileName, offer.Id);
    });
}
