#pragma once

#include "TUDPTransferTask.h"

#include <QPointer>
#include <functional>
#include <memory>

class TJabberIBBController;
class TMediaContext;
class TMivoBaseUDPTask;
class TOfferRefusal;
struct TUDPOfferBody;

// A peer-to-peer task as the transfer windows see it. It owns the task: when
// it goes, the task goes too, except that a task still sending its closing
// datagram lives on until that datagram gave up, so a lost one is resent.
class TMivoUDPTransferTask : public TUDPTransferTask
{
    Q_OBJECT

public:
    // `answerWith`: for a task offered to us, the context that offers our
    // own candidates when none of the offerer's answered.
    TMivoUDPTransferTask(TMivoBaseUDPTask* task, TMediaContext* answerWith, QObject* parent = nullptr);
    ~TMivoUDPTransferTask() override;

    QString TaskId() const override;
    QString Status() const override;
    void Send(const QByteArray& message) override;
    void SendEnd() override;
    void ConnectTo(const QStringList& hosts) override;
    void SetPeerJID(const QString& jid) override;
    void Close() override;

    // A task of the context for a transfer we offer; nullptr for a bad GUID
    // or without a socket, so the transfer goes in-band at once.
    static std::unique_ptr<TUDPTransferTask> Create(TMediaContext& context, const QString& guid, QObject* parent);
    // A task for a transfer offered to `peer`, the offer sent with `body`;
    // nullptr when no UDP road can exist (no socket, no session), so the
    // transfer goes in band at once.
    // `offerId` receives the id of the offer's iq.
    static std::unique_ptr<TUDPTransferTask> Offer(TMediaContext& context, const QUuid& guid, const QString& peer,
                                                   const TUDPOfferBody& body, QString* offerId = nullptr);
    // The own candidates of the context; none without a socket.
    static QStringList HostList(TMediaContext& context);
    // Instant-mail offers to the context open receiving mail windows; their
    // in-band half (a fallback) runs on the controller given at offer time.
    static void TakeInstantMailOffers(TMediaContext& context, std::function<TJabberIBBController&()> controller);

private:
    // Sends our candidates after a round that reached none of the
    // offerer's; false (the connection reported lost) once the offerer
    // has had its rounds.
    bool OfferOwnCandidates(TMivoBaseUDPTask& task);
    // The close requests of the context's peer for this task come in as
    // OnPeerClosed; Close sends ours through it.
    void Watch(TMediaContext& context);

    QPointer<TMivoBaseUDPTask> m_task;
    QPointer<TMediaContext> m_context;
    QPointer<TMediaContext> m_answerWith;
    // What the task said last, for a task that already released itself.
    QString m_status;
    int m_connectRounds = 0;
    // The server's error answer to our candidates: the offerer went offline.
    std::unique_ptr<TOfferRefusal> m_candidatesAnswer;
};
