// The transfer window's two roads: deflated blocks over a UDP task, and
// pieces in-band through the server.
#include "SafeFileWriter.h"
#include "TfrmTransfer.h"
#include "TfrmPPT.h"

#include "IMConstants.h"
#include "MediaConstants.h"
#include "PeerFileName.h"
#include "IMRoutines.h"
#include "TIBBChunkStream.h"
#include "TJabberIBBController.h"
#include "TJabberIBBTask.h"
#include "TJITFile.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPController.h"
#include "TMivoUDPHeader.h"
#include "TMivoUDPTransferTask.h"
#include "TModalGuard.h"
#include "TOfferRefusal.h"
#include "TransferTexts.h"
#include "TXMLTag.h"
#include "TBlockDeflater.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QTimer>

namespace {

// Blocks queued on the UDP task ahead of the one under way.
constexpr qsizetype kReadAhead = 4;

int Percent(qint64 part, qint64 whole)
{
    return whole > 0 ? int(std::clamp<qint64>(part * 100 / whole, 0, 100)) : 100;
}

} // namespace

// ---- UDP ----

void TfrmTransfer::StartUDPSend()
{
    m_guid = QUuid::createUuid();
    SetStatus(TransferText::StReadySend);
    TUDPOfferBody body;
    body.Type = MediaConst::TypeFile;
    body.HasDesc = true;
    body.Desc = m_txtSendMsg->toPlainText();
    body.FileName = QFileInfo(m_fileName).fileName();
    body.FileSize = QFileInfo(m_fileName).size();
    SetStatus(TransferText::StRequest);
    QString offerId;
    m_udp = TMivoUDPTransferTask::Offer(m_context, m_guid, m_peer, body, &offerId);
    if (!m_udp) {
        StartIBBSend();
        return;
    }
    m_refusal = std::make_unique<TOfferRefusal>(m_session, m_peer, offerId, [this](TOfferRefusal::Answer answer) {
        OfferAnswered(answer == TOfferRefusal::Answer::Refused);
    });
    connect(m_udp.get(), &TUDPTransferTask::OnStatus, this, &TfrmTransfer::UDPStatus);
    connect(m_udp.get(), &TUDPTransferTask::OnError, this, &TfrmTransfer::UDPError);
    connect(m_udp.get(), &TUDPTransferTask::OnReceived, this, &TfrmTransfer::UDPReceived);
    connect(m_udp.get(), &TUDPTransferTask::OnConnectionLost, this, &TfrmTransfer::ConnectionLost);
    SetStatus(TransferText::StWaiting);
}

void TfrmTransfer::UDPStatus(const QString& status)
{
    if (status == MediaConst::StConnected) {
        if (m_mode == ModeReceive && m_target && !m_finished) {
            // The target was settled when the user accepted. An empty file
            // has no blocks: it is complete once the peer closes.
            SetStatus(TransferText::StReceiving);
            m_bar1->setValue(0);
        } else if (m_mode == ModeSending && !m_blocks) {
            // The peer took the offer: a late error answer is no refusal.
            m_refusal.reset();
            SendNextBlock();
        }
    } else if ((status == MediaConst::StSended || status == MediaConst::StSending) && m_mode == ModeSending && m_blocks) {
        SendNextBlock();
    }
}

void TfrmTransfer::OfferAnswered(bool refused)
{
    m_refusal.reset();
    if (m_mode != ModeSending || m_blocks || m_inBand || !m_udp)
        return;
    DropUDP();
    m_bar1->setValue(0);
    SetStatus(refused ? TOfferRefusal::RefusedText : TOfferRefusal::FailedText);
    m_btnOK->setText(TransferText::BtnClose);
    m_btnOK->setEnabled(true);
    emit SendDone(false);
}

void TfrmTransfer::SendNextBlock()
{
    TMivoBaseUDPTask* task = m_udp ? m_context.Controller().FindTask(m_guid) : nullptr;
    if (!task)
        return;
    if (!m_blocks) {
        m_blocks = std::make_unique<TBlockDeflater>(m_fileName, 9);
        if (!m_blocks->Open()) {
            Toast(TransferText::SendLost);
            emit SendDone(false);
            Fail(QString());
            return;
        }
        m_size = m_blocks->Size();
        SetStatus(TransferText::StSending);
    }
    // A few blocks wait behind the one under way, so that the task never
    // falls idle between two (a message started from idle waits a pacing
    // gap). The datagrams on the wire stay the same: one in flight.
    while (!m_blocks->AtEnd() && task->Pending() < kReadAhead) {
        QByteArray block;
        if (!m_blocks->Next(block)) {
            Toast(TransferText::SendLost);
            emit SendDone(false);
            Fail(QString());
            return;
        }
        m_udp->Send(block);
    }
    m_bar1->setValue(Percent(m_blocks->Position() - task->Pending() * TBlockDeflater::BlockBytes, m_size));
    if (!m_blocks->AtEnd() || task->Pending() > 0)
        return;
    m_udp->SendEnd();
    // The wrapper keeps the task resending its closing datagram.
    disconnect(m_udp.get(), nullptr, this, nullptr);
    m_udp.release()->deleteLater();
    m_blocks.reset();
    m_finished = true;
    m_bar1->setValue(100);
    SetStatus(TransferText::StSent);
    m_btnOK->setText(TransferText::BtnClose);
    m_btnOK->setEnabled(true);
    emit SendDone(true);
}

void TfrmTransfer::UDPError(const QString& status)
{
    const bool connecting = status == MediaConst::StConnecting || status.isEmpty();
    // Everything is in, but the closing datagram the task stayed for will
    // not come from a sender that stopped answering.
    if (m_mode == ModeReceived) {
        DropUDP();
        return;
    }
    if (m_mode == ModeReceive) {
        // Still connecting: the wrapper offered our own candidates, so the
        // sender may connect the other way or come back in-band.
        if (!connecting)
            Fail(TransferText::ReceiveFailed);
        return;
    }
    if (m_mode != ModeSending)
        return;
    DropUDP();
    if (connecting) {
        StartIBBSend();
        return;
    }
    Toast(TransferText::TransferFailed);
    // The status line says so too, not what was under way.
    SetStatus(TransferText::TransferFailed);
    m_blocks.reset();
    m_mode = ModeSend;
    m_btnOK->setEnabled(true);
    emit SendDone(false);
}

void TfrmTransfer::UDPReceived(const QByteArray& message)
{
    if (m_mode == ModeReceived) {
        // The closing datagram after the stream had ended: the task is gone.
        if (message.isEmpty())
            DropUDP();
        return;
    }
    if (m_mode != ModeReceive || m_finished)
        return;
    // Only an accepted offer has a target; data before that is no one's.
    if (!m_target)
        return;
    if (message.isEmpty()) {
        DropUDP();
        FinishReceive(Complete());
        return;
    }
    SetStatus(TransferText::StReceiving);
    try {
        if (!m_decoder)
            m_decoder = std::make_unique<TIBBChunkDecoder>(m_size);
        const QByteArray out = m_decoder->Feed(m_decoder->NextSeq(), message);
        if (!WriteInflated(out))
            throw EIBBStreamError("cannot write the file");
    } catch (const EIBBStreamError&) {
        SendCloseToPeer();
        FinishReceive(false);
        return;
    }
    m_bar1->setValue(Percent(m_done, m_size));
    // Every byte is in and the stream ended: complete, also when the
    // closing datagram never comes. The task stays to take that datagram.
    if (m_decoder->Finished())
        FinishReceive(Complete());
}

void TfrmTransfer::ConnectionLost()
{
    // The peer went offline: its side of the task is gone, so this one
    // ends now rather than after its resends give up.
    if (m_finished || (m_mode != ModeReceive && m_mode != ModeSending))
        return;
    m_finished = true;
    m_refusal.reset();
    DropUDP();
    m_blocks.reset();
    if (m_target) {
        m_target->cancelWriting();
        m_target.reset();
    }
    // Asked about the name meanwhile, the user hears of it once answered.
    TModalGuard::End(this, [this, receiving = m_mode == ModeReceive] {
        if (receiving)
            emit ReceiveDone(false);
        else
            emit SendDone(false);
        Fail(receiving ? TransferText::ReceiveLost : TransferText::SendLost);
    });
}

void TfrmTransfer::SessionLost()
{
    // The peer answers an offer through the server: with the connection gone
    // no answer can come, now or after a reconnect. An in-band send goes
    // through the server as a whole. A transfer running between the two
    // programs goes on by itself.
    const bool waiting = m_mode == ModeSending && !m_blocks && (m_refusal || m_inBand);
    if (m_finished || !waiting)
        return;
    m_finished = true;
    m_refusal.reset();
    DropUDP();
    CloseIBB();
    m_bar1->setValue(0);
    SetStatus(TransferText::SendLost);
    m_btnOK->setText(TransferText::BtnClose);
    m_btnOK->setEnabled(true);
    emit SendDone(false);
}

void TfrmTransfer::DropUDP()
{
    if (!m_udp)
        return;
    disconnect(m_udp.get(), nullptr, this, nullptr);
    // The task may be reporting right now: it goes once that is over.
    m_udp.release()->deleteLater();
}

// ---- In-band ----

void TfrmTransfer::StartIBBSend()
{
    // The UDP offer is over: the in-band road answers for itself.
    m_refusal.reset();
    if (m_guid.isNull())
        m_guid = QUuid::createUuid();
    const QString sid = GuidText(m_guid);
    m_ibb.RemoveTask(sid);
    auto task = std::make_unique<TJITSendFile>(m_ibb, sid, m_peer, m_fileName);
    TJITSendFile* raw = task.get();
    QPointer<TfrmTransfer> self(this);
    raw->OnAccepted = [self, raw] {
        if (!self)
            return;
        self->SetStatus(TransferText::StSending);
        self->m_bar1->setValue(0);
        self->m_bar1->setVisible(raw->FileSize() >= TIBBChunkEncoder::PieceDivisor);
    };
    raw->OnProgress = [self](int seq, int total) {
        if (self)
            self->m_bar1->setValue(Percent(seq + 1, total));
    };
    raw->OnDone = [self] {
        if (!self)
            return;
        self->m_finished = true;
        self->m_bar1->setValue(100);
        self->SetStatus(TransferText::StSent);
        self->m_btnOK->setText(TransferText::BtnClose);
        self->m_btnOK->setEnabled(true);
        self->Toast(TransferText::SendDone);
        emit self->SendDone(true);
    };
    // As on the UDP road: the receiver going offline ends the send at once.
    raw->OnPeerGone = [self] {
        if (self)
            self->ConnectionLost();
    };
    raw->OnFailed = [self](const QString&) {
        if (!self || self->m_finished)
            return;
        // The receiver refused, closed its window or went silent.
        self->SetStatus(TransferText::StCancelled);
        self->Toast(TransferText::PeerCancelledSend);
        emit self->SendDone(false);
    };
    raw->OnDestroy = [self, sid] {
        if (self && self->m_sid == sid)
            self->m_sid.clear();
    };
    m_ibb.AddTask(sid, std::move(task));
    m_inBand = true;
    m_sid = sid;
    m_offerId = m_session.GenerateID();
    raw->Request(m_offerId);
    SetStatus(TransferText::StWaiting);
}

TfrmTransfer* TfrmTransfer::HandleIBBFileOffer(TMediaContext& context, TJabberIBBController& ibb, const TXMLTag& packet)
{
    // A presenter falling back in band offers the file under the
    // presentation's GUID: the viewer's console takes it.
    if (TfrmPPT::TakeIBBOffer(context, packet))
        return nullptr;
    TJabberSession& session = context.Session();
    const QString from = packet.GetAttribute(QStringLiteral("from"));
    const TXMLTag* query = packet.GetFirstTag(QStringLiteral("query"));
    const QString sid = query ? query->GetAttribute(QStringLiteral("sid")) : QString();
    if (sid.isEmpty() || ibb.FindTask(sid))
        return nullptr;
    const TXMLTag* info = query->GetFirstTag(QStringLiteral("taskinfo"));
    const QString offered = info ? info->GetBasicText(QStringLiteral("filename")) : QString();
    const QString name = PeerBaseName(offered);
    const QString target = GetXferFilePath(session, name);
    if (name.isEmpty() || target.isEmpty() || session.IsBlocked(from)) {
        ibb.SendError(from, packet.GetAttribute(QStringLiteral("id")), sid, QStringLiteral("406"), MediaConst::RefusedText);
        return nullptr;
    }
    TfrmTransfer* form = FindByGuid(context, ParseGuidText(sid));
    const bool existing = form && form->m_peer == from && form->m_mode == ModeReceive && !form->m_finished;
    if (!existing) {
        form = new TfrmTransfer(context, ibb);
        form->ShowReceivePage(from);
        form->m_size = -1;
        QDir().mkpath(QFileInfo(target).absolutePath());
        form->m_edtRCVFileName->setText(target);
    }
    form->TakeIBBOffer(packet, offered, existing);
    if (!existing) {
        ShowDockable(form);
        form->activateWindow();
        form->raise();
        form->Notify(TransferText::FileFrom);
    }
    return form;
}

void TfrmTransfer::TakeIBBOffer(const TXMLTag& packet, const QString& offered, bool existing)
{
    const QString sid = packet.GetFirstTag(QStringLiteral("query"))->GetAttribute(QStringLiteral("sid"));
    DropUDP();
    m_inBand = true;
    m_sid = sid;
    m_offerId = packet.GetAttribute(QStringLiteral("id"));
    auto task = std::make_unique<TJITRcvFile>(m_ibb, sid, m_peer, offered);
    QPointer<TfrmTransfer> self(this);
    task->OnProgress = [self](int seq, int total) {
        if (!self)
            return;
        self->SetStatus(TransferText::StReceiving);
        self->m_bar1->setValue(Percent(seq + 1, total));
    };
    task->OnDone = [self](const QString& path) {
        if (self)
            self->ShowReceived(path);
    };
    task->OnFailed = [self](const QString&) {
        if (!self || self->m_finished)
            return;
        // The sender stopped early or sent no complete file: the task has
        // removed what it wrote.
        self->m_finished = true;
        self->SetStatus(TransferText::StCancelled);
        self->Toast(TransferText::PeerCancelledReceive);
        emit self->ReceiveDone(false);
    };
    task->OnPeerGone = [self] {
        if (self)
            self->ConnectionLost();
    };
    task->OnDestroy = [self, sid] {
        if (self && self->m_sid == sid)
            self->m_sid.clear();
    };
    m_ibb.AddTask(sid, std::move(task));
    // The user accepted this transfer already (its UDP road failed): the
    // stream starts at once. Otherwise it waits for the OK button.
    if (existing && !m_btnOK->isEnabled())
        AcknowledgeIBB();
}

void TfrmTransfer::AcknowledgeIBB()
{
    auto* task = dynamic_cast<TJITRcvFile*>(m_ibb.FindTask(m_sid));
    if (!task)
        return;
    // The user settled the name on accepting; a file opened for the UDP
    // road that did not come about gives way to the in-band one.
    if (m_target) {
        m_target->cancelWriting();
        m_target.reset();
    }
    QString error;
    if (!task->SetTarget(m_edtRCVFileName->text(), m_size, &error)) {
        EndReceive(TransferText::ReceiveFailed);
        m_lblStatus->setToolTip(error);
        Toast(TransferText::ReceiveFailed);
        return;
    }
    task->Acknowledge(m_offerId);
    m_offerId.clear();
    SetStatus(TransferText::StReadyReceive);
}

void TfrmTransfer::CloseIBB()
{
    m_ibb.CloseOwnedTask(m_sid);
}
