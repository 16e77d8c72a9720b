// The instant-mail window's transfers: the send over UDP or in-band, and
// the receive by either road.
#include "SafeFileWriter.h"
#include "TInstantForm.h"

#include "FreeTargetQuestion.h"
#include "IMConstants.h"
#include "InstantFormTexts.h"
#include "InstantMailFile.h"
#include "ReceivedFileTarget.h"
#include "StanzaErrors.h"
#include "TIBBChunkStream.h"
#include "TJITInstantMail.h"
#include "TJabberIBBController.h"
#include "TJabberSession.h"
#include "TMessagingMedia.h"
#include "TMessagingWindows.h"
#include "TModalGuard.h"
#include "TOfferRefusal.h"
#include "TUDPTransferTask.h"
#include "TXMLTag.h"

#include <QDir>
#include <QFileInfo>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>
#include <QUuid>

namespace {

// Pieces sent per queued call: enough to keep the socket busy, few enough
// that a close or other windows get their turn in between.
constexpr int kPiecesPerStep = 8;

} // namespace

void TInstantForm::StartSend()
{
    m_guid = QUuid::createUuid().toString(QUuid::WithBraces).toUpper();
    StartUDPSend();
}

void TInstantForm::SendFile(const QString& path)
{
    m_btnAction->setEnabled(false);
    m_mailFile = path;
    StartSend();
}

void TInstantForm::ListenToUDPTask()
{
    connect(m_udp.get(), &TUDPTransferTask::OnStatus, this, &TInstantForm::UDPStatus);
    connect(m_udp.get(), &TUDPTransferTask::OnError, this, &TInstantForm::UDPError);
    connect(m_udp.get(), &TUDPTransferTask::OnReceived, this, &TInstantForm::UDPReceived);
    WatchUDPPeer();
}

void TInstantForm::WatchUDPPeer()
{
    connect(m_udp.get(), &TUDPTransferTask::OnPeerClosed, this, &TInstantForm::PeerCancelled, Qt::UniqueConnection);
    connect(m_udp.get(), &TUDPTransferTask::OnConnectionLost, this, &TInstantForm::ConnectionLost, Qt::UniqueConnection);
}

void TInstantForm::StartUDPSend()
{
    m_udp = TMessagingMedia::Current().CreateUDPTask(m_guid, nullptr);
    if (!m_udp) {
        StartIBBSend();
        return;
    }
    ListenToUDPTask();
    m_udp->SetPeerJID(m_peer);
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    const QString offerId = m_session.GenerateID();
    iq->SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
    iq->SetAttribute(QStringLiteral("id"), offerId);
    iq->SetAttribute(QStringLiteral("to"), m_peer);
    TXMLTag* query = iq->AddTag(QStringLiteral("query"));
    query->SetAttribute(QStringLiteral("xmlns"), IMConst::IqUdpNS);
    query->AddBasicTag(QStringLiteral("taskid"), m_guid);
    query->AddBasicTag(QStringLiteral("type"), InstantText::UdpTaskType);
    TXMLTag* desc = query->AddTag(QStringLiteral("desc"));
    desc->SetAttribute(QStringLiteral("filename"), QFileInfo(m_mailFile).fileName());
    m_announcedSize = QFileInfo(m_mailFile).size();
    desc->SetAttribute(QStringLiteral("filesize"), QString::number(m_announcedSize));
    for (const QString& host : TMessagingMedia::Current().UDPHostList())
        query->AddBasicTag(QStringLiteral("host"), host);
    m_refusal = std::make_unique<TOfferRefusal>(m_session, m_peer, offerId, [this](TOfferRefusal::Answer answer) {
        OfferAnswered(answer == TOfferRefusal::Answer::Refused);
    });
    if (!m_session.SendTag(std::move(iq))) {
        m_refusal.reset();
        m_udp.reset();
        StartIBBSend();
    }
}

void TInstantForm::OfferAnswered(bool refused)
{
    m_refusal.reset();
    if (m_mode != ModeSend || !m_udp || m_encoder)
        return;
    EndTransfer();
    // The window stays with the mail, which the user may send again.
    Toast(refused ? TOfferRefusal::RefusedText : TOfferRefusal::FailedText);
    m_btnAction->setEnabled(true);
    emit MailDone(false);
}

void TInstantForm::UDPStatus(const QString& status)
{
    if (status == u"connected") {
        // The peer took the offer: a late error answer is no refusal.
        m_refusal.reset();
        if (m_mode == ModeSend && !m_encoder)
            UDPSendBlock();
        else if (m_mode == ModeRead && !m_target)
            ReceiveFailed();
    } else if (status == u"sended" && m_mode == ModeSend) {
        UDPSendBlock();
    }
}

void TInstantForm::UDPSendBlock()
{
    try {
        if (!m_encoder) {
            m_source = std::make_unique<QFile>(m_mailFile);
            if (!m_source->open(QIODevice::ReadOnly))
                throw EIBBStreamError("cannot open the mail");
            // The receiver takes only the size it was offered: a mail that
            // changed since would arrive as a broken one.
            if (m_source->size() != m_announcedSize)
                throw EIBBStreamError("the mail changed");
            m_encoder = std::make_unique<TIBBChunkEncoder>(*m_source, m_source->size(), TIBBChunkEncoder::ReadBlock);
            m_progress->setMaximum(int(m_source->size()));
        }
        if (m_encoder->AtEnd()) {
            if (m_source->pos() != m_announcedSize)
                throw EIBBStreamError("the mail changed");
            m_udp->SendEnd();
            m_finished = true;
            EndTransfer();
            TMessagingWindows::Current().ShowToast(InstantText::SendDone, IMConst::ToastImage);
            emit MailDone(true);
            close();
            return;
        }
        m_udp->Send(m_encoder->NextPiece());
        m_progress->setValue(int(m_source->pos()));
    } catch (const EIBBStreamError&) {
        // The receiver waits for the rest of the mail: it is told there is none.
        m_finished = true;
        if (m_udp)
            m_udp->Close();
        TMessagingWindows::Current().ShowToast(InstantText::SendFailed, IMConst::ToastImage);
        emit MailDone(false);
        close();
    }
}

void TInstantForm::UDPError(const QString&)
{
    const bool connecting = m_udp && m_udp->Status() == u"connecting";
    if (!connecting) {
        // Given up after connecting (the peer stopped answering): the user
        // hears why the window goes.
        ConnectionLost();
        return;
    }
    if (m_mode == ModeSend) {
        // The task reports from inside its own signal: it goes once that is over.
        disconnect(m_udp.get(), nullptr, this, nullptr);
        m_udp.release()->deleteLater();
        StartIBBSend();
        return;
    }
    // None of the sender's candidates answered: the transport offers ours
    // (only it knows them for this session), and the sender either connects
    // to one or comes back in-band to this window under the same GUID.
}

void TInstantForm::UDPReceived(const QByteArray& message)
{
    if (m_mode != ModeRead || !m_target || !m_decoder)
        return;
    if (message.isEmpty()) {
        // The closing datagram ends the stream: only a stream that ended
        // whole with the announced size is the mail. Anything short of it
        // is refused, the sender told, and nothing kept.
        if (!m_decoder->Finished() || m_decoder->OutputBytes() != m_announcedSize) {
            ReceiveFailed();
            return;
        }
        // Before the task goes: a refusal tells the sender through it.
        FinishReceive(true);
        if (m_udp) {
            disconnect(m_udp.get(), nullptr, this, nullptr);
            m_udp.release()->deleteLater();
        }
        return;
    }
    try {
        WriteReceived(m_decoder->Feed(m_decoder->NextSeq(), message));
        m_progress->setValue(int(qMin<qint64>(m_decoder->OutputBytes(), m_progress->maximum())));
    } catch (const EIBBStreamError&) {
        ReceiveFailed();
    }
}

void TInstantForm::ReceiveFailed()
{
    if (m_finished || m_mode != ModeRead)
        return;
    m_finished = true;
    // The sender stops at once instead of resending into a task that is gone.
    if (m_udp)
        m_udp->Close();
    EndTransfer();
    TMessagingWindows::Current().ShowToast(InstantText::ReceiveFailed, IMConst::ToastImage);
    CloseUnfinished();
}

void TInstantForm::CloseUnfinished()
{
    emit MailDone(false);
    // Reported from inside the task's signal: the window goes after it.
    QTimer::singleShot(0, this, [this] { close(); });
}

void TInstantForm::PeerCancelled()
{
    if (m_finished)
        return;
    m_finished = true;
    const QString text = m_mode == ModeSend ? InstantText::PeerCancelledReceive : InstantText::PeerCancelledSend;
    // Asked about the name meanwhile, the user hears of it once answered.
    TModalGuard::End(this, [this, text] {
        Toast(text);
        CloseUnfinished();
    });
}

void TInstantForm::ConnectionLost()
{
    if (m_finished)
        return;
    m_finished = true;
    const QString text = m_mode == ModeSend ? InstantText::SendFailed : InstantText::ReceiveLost;
    TModalGuard::End(this, [this, text] {
        TMessagingWindows::Current().ShowToast(text, IMConst::ToastImage);
        CloseUnfinished();
    });
}

void TInstantForm::StartIBBSend()
{
    m_refusal.reset();
    const QString sid = m_guid;
    auto task = std::make_unique<TJITSendInstantMail>(m_controller, sid, m_peer, QFileInfo(m_mailFile).fileName());
    TJITSendInstantMail* raw = task.get();
    QPointer<TInstantForm> self(this);
    raw->OnData = [self](TXMLTag& packet) {
        if (self)
            self->IBBPacket(packet);
    };
    raw->OnAccepted = [self] {
        if (self)
            self->SendLoopStart();
    };
    raw->OnPeerGone = [self] {
        if (self)
            self->ConnectionLost();
    };
    raw->OnDestroy = [self, sid] {
        if (self && self->m_sid == sid)
            self->m_sid.clear();
    };
    m_controller.AddTask(sid, std::move(task));
    m_sid = sid;
    m_seq = -1;
    m_totalSeq = 0;
    m_offerId = m_session.GenerateID();
    raw->Request(m_offerId);
}

void TInstantForm::IBBPacket(TXMLTag& packet)
{
    const QString type = packet.GetAttribute(QStringLiteral("type"));
    if (type == u"error") {
        m_btnAction->setEnabled(false);
        if (m_mode == ModeRead && m_target)
            m_target->cancelWriting();
        // The answer to the offer: the user hears that the receiver refused
        // the mail or could not take it, as on the UDP road.
        if (m_mode == ModeSend && !m_offerId.isEmpty() && packet.GetAttribute(QStringLiteral("id")) == m_offerId) {
            const int code = StanzaErrorCode(packet);
            m_finished = true;
            Toast(code == 403 || code == 406 ? TOfferRefusal::RefusedText : TOfferRefusal::FailedText);
            emit MailDone(false);
        }
        // The controller ends the task right after this handler.
        QTimer::singleShot(0, this, [this] { close(); });
        return;
    }
    if (type == u"result") {
        const bool accepted = m_mode == ModeSend && !m_offerId.isEmpty() &&
                              packet.GetAttribute(QStringLiteral("id")) == m_offerId;
        m_offerId.clear();
        if (accepted)
            if (auto* task = dynamic_cast<TJITSendInstantMail*>(m_controller.FindTask(m_sid)))
                task->DoAccepted();
        return;
    }
    TXMLTag* query = packet.GetFirstTag(QStringLiteral("query"));
    if (type != u"set" || !query)
        return;
    const QString seqText = query->GetAttribute(QStringLiteral("seq"));
    const QString totalText = query->GetAttribute(QStringLiteral("totalseq"));
    if (!seqText.isEmpty())
        m_seq = seqText.toInt();
    if (!totalText.isEmpty())
        m_totalSeq = totalText.toInt();
    if (TXMLTag* data = query->GetFirstTag(QStringLiteral("data")); data && m_mode == ModeRead && m_target) {
        try {
            if (m_seq == 0)
                m_decoder = std::make_unique<TIBBChunkDecoder>(InstantMail::MaxMailFileBytes);
            if (!m_decoder)
                throw EIBBStreamError("no stream");
            auto bytes = QByteArray::fromBase64Encoding(data->Data().toLatin1(),
                                                        QByteArray::AbortOnBase64DecodingErrors);
            if (!bytes)
                throw EIBBStreamError("bad Base64");
            WriteReceived(m_decoder->Feed(m_seq, *bytes));
        } catch (const EIBBStreamError&) {
            // A stream that does not inflate shows nothing and leaves the
            // folder as it was; the peer is told the transfer is over.
            m_target->cancelWriting();
            m_target.reset();
            QTimer::singleShot(0, this, [this] {
                EndTransfer();
                close();
            });
            return;
        }
    }
    if (query->TagExists(QStringLiteral("close"))) {
        const bool complete = m_seq + 1 == m_totalSeq && (m_mode == ModeSend || (m_decoder && m_decoder->Finished()));
        if (m_mode == ModeRead) {
            FinishReceive(complete);
        } else {
            Toast(InstantText::PeerCancelledReceive);
            m_finished = true;
            QTimer::singleShot(0, this, [this] { close(); });
        }
    }
}

void TInstantForm::SendLoopStart()
{
    if (m_encoder)
        return;
    m_source = std::make_unique<QFile>(m_mailFile);
    if (!m_source->open(QIODevice::ReadOnly)) {
        TMessagingWindows::Current().ShowToast(InstantText::SendFailed, IMConst::ToastImage);
        close();
        return;
    }
    m_encoder = std::make_unique<TIBBChunkEncoder>(*m_source, m_source->size());
    m_totalSeq = m_encoder->TotalSeq();
    if (m_totalSeq != 0) {
        m_progress->setMaximum(m_totalSeq);
        m_progress->setValue(0);
        m_progress->show();
    }
    // From queued calls, never a nested event loop: a close of the window
    // between two steps ends the send before the window and its file go.
    QTimer::singleShot(0, this, [this] { SendLoopStep(); });
}

void TInstantForm::SendLoopStep()
{
    auto* task = dynamic_cast<TJITSendInstantMail*>(m_controller.FindTask(m_sid));
    if (!task || !m_encoder)
        return;
    try {
        for (int i = 0; i < kPiecesPerStep && !m_encoder->AtEnd(); ++i) {
            const int seq = m_encoder->NextSeq();
            const QByteArray data = m_encoder->NextPiece();
            task->SendPiece(seq, m_totalSeq, data, m_encoder->AtEnd());
            m_progress->setValue(seq + 1);
        }
    } catch (const EIBBStreamError&) {
        TMessagingWindows::Current().ShowToast(InstantText::SendFailed, IMConst::ToastImage);
        emit MailDone(false);
        close();
        return;
    }
    if (!m_encoder->AtEnd()) {
        QTimer::singleShot(0, this, [this] { SendLoopStep(); });
        return;
    }
    // The last piece carried the close: the exchange is over on both sides.
    m_finished = true;
    m_controller.RemoveTask(m_sid);
    m_sid.clear();
    m_source.reset();
    TMessagingWindows::Current().ShowToast(InstantText::SendDone, IMConst::ToastImage);
    emit MailDone(true);
    close();
}

QString TInstantForm::ReceiveTarget(const QString& name)
{
    const QString folder = InstantMail::ReceiveFolder();
    QDir().mkpath(folder);
    // The sender may leave or cancel, and the window close, while the user
    // is asked: the road ends at the answer, and the window with its text.
    return AskFreeTarget(this, folder + name, InstantText::Overwrite, InstantText::ExistsCaption,
                         InstantText::SaveMailTitle, [this] { return m_finished || TModalGuard::Closing(this); });
}

void TInstantForm::SettleAndConnect()
{
    if (!m_udp || m_target || m_finished)
        return;
    // The target is settled before the task connects: until then the sender
    // sends nothing, so no block is taken that could not be written.
    QPointer<TInstantForm> self(this);
    const Target target = PrepareReceive();
    if (!self)
        return;
    // The sender went offline or cancelled (or the window closed) while the
    // user was asked: no mail will come, and nobody is there to hear an
    // answer.
    if (!m_udp || m_finished || TModalGuard::Closing(this)) {
        EndTransfer();
        return;
    }
    if (target != Target::Ready) {
        AnswerUDPOffer(target);
        if (target == Target::Unwritable)
            TMessagingWindows::Current().ShowToast(InstantText::ReceiveFailed, IMConst::ToastImage);
        close();
        return;
    }
    ListenToUDPTask();
    m_udp->ConnectTo(m_udpHosts);
}

void TInstantForm::WriteReceived(const QByteArray& bytes)
{
    if (m_target->write(bytes) != bytes.size())
        throw EIBBStreamError("cannot write the mail");
    m_received += bytes;
}

bool TInstantForm::OpenTarget(const QString& path)
{
    m_received.clear();
    if (m_target) {
        m_target->cancelWriting();
        m_target.reset();
    }
    if (!DropTargetLink(path))
        return false;
    m_target = std::make_unique<SafeFileWriter>(path);
    if (!m_target->open(QIODevice::WriteOnly)) {
        m_target.reset();
        return false;
    }
    return true;
}

void TInstantForm::AnswerUDPOffer(Target why)
{
    // Asked while the session ended: no one is left to tell.
    if (m_udpOfferId.isEmpty() || !m_session.Active())
        return;
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    iq->SetAttribute(QStringLiteral("type"), QStringLiteral("error"));
    iq->SetAttribute(QStringLiteral("to"), m_peer);
    iq->SetAttribute(QStringLiteral("id"), std::exchange(m_udpOfferId, QString()));
    // 406 is the user's refusal; a target that cannot be written is this
    // side's failure, which the sender shows differently.
    const bool refused = why == Target::GaveUp;
    TXMLTag* error = iq->AddBasicTag(QStringLiteral("error"), refused ? InstantText::Refused : InstantText::ReceiveFailed);
    error->SetAttribute(QStringLiteral("code"), refused ? QStringLiteral("406") : QStringLiteral("500"));
    m_session.SendTag(std::move(iq));
}

TInstantForm::Target TInstantForm::PrepareReceive()
{
    QPointer<TInstantForm> self(this);
    const QString path = ReceiveTarget(m_receiveName);
    if (!self || path.isEmpty())
        return Target::GaveUp;
    if (!OpenTarget(path))
        return Target::Unwritable;
    const qint64 cap = m_announcedSize > 0 ? qMin(m_announcedSize, InstantMail::MaxMailFileBytes)
                                           : InstantMail::MaxMailFileBytes;
    m_decoder = std::make_unique<TIBBChunkDecoder>(cap);
    m_decoder->Feed(0, {});
    return Target::Ready;
}

void TInstantForm::FinishReceive(bool complete)
{
    if (!m_target)
        return;
    // Whole but no mail (bytes of anything else, of the offered size) is
    // refused like a stream cut short, rather than shown as an empty mail.
    if (complete && !InstantMailFile::Parse(m_received)) {
        ReceiveFailed();
        return;
    }
    m_received.clear();
    const QString path = m_target->fileName();
    const bool written = m_target->commit();
    m_target.reset();
    m_decoder.reset();
    m_finished = true;
    if (!written) {
        emit MailDone(false);
        close();
        return;
    }
    ShowMailFile(path);
    Toast(complete ? InstantText::Received : InstantText::PeerCancelledSend);
    emit MailDone(complete);
}

void TInstantForm::EndTransfer()
{
    if (!m_sid.isEmpty()) {
        const QString sid = std::exchange(m_sid, QString());
        if (TJabberIBBTask* task = m_controller.FindTask(sid)) {
            task->OnData = nullptr;
            task->OnDestroy = nullptr;
            task->Close();
        }
    }
    // The task may be reporting right now: it goes once that is over.
    if (m_udp) {
        disconnect(m_udp.get(), nullptr, this, nullptr);
        m_udp.release()->deleteLater();
    }
    m_encoder.reset();
    m_source.reset();
    if (m_target) {
        m_target->cancelWriting();
        m_target.reset();
    }
    m_received.clear();
    m_decoder.reset();
}
