// The transfer window's two roads: deflated blocks over a UDP task, and
// pieces in-band through the server.
#include "TfrmTransfer.h"

#include "IMConstants.h"
#include "MediaConstants.h"
#include "PeerFileName.h"
#include "IMRoutines.h"
#include "TIBBChunkStream.h"
#include "TJabberIBBController.h"
#include "TJabberIBBTask.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPController.h"
#include "TMivoUDPHeader.h"
#include "TMivoUDPTransferTask.h"
#include "TransferTexts.h"
#include "TXMLTag.h"
#include "TBlockDeflater.h"

#include <QDir>
#include <algorithm>
#include <QFile>
#include <QFileInfo>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QProgressBar>
#include <QPushButton>
#include <QSaveFile>
#include <QTimer>

namespace {

// Blocks queued on the UDP task ahead of the one under way.
constexpr qsizetype kReadAhead = 4;
// File bytes one in-band piece reads.
constexpr qint64 kBlock = TIBBChunkEncoder::ReadBlock;
// In-band pieces per queued call: enough to keep the stream busy, few
// enough that a close or other windows get their turn in between.
constexpr int kPiecesPerStep = 8;

// The in-band stream of a file, both directions: the offer, the acceptance
// and the refusal go out through it.
class TFileStreamTask : public TJabberIBBTask
{
public:
    using TJabberIBBTask::TJabberIBBTask;

    void Offer(const QString& id, const QString& fileName)
    {
        TXMLTag* query = nullptr;
        auto packet = NewPacket(QStringLiteral("set"), id, &query);
        TXMLTag* info = query->AddTag(QStringLiteral("taskinfo"));
        info->SetAttribute(QStringLiteral("tasktype"), TransferText::TaskSendFile);
        info->AddBasicTag(QStringLiteral("filename"), fileName);
        Send(std::move(packet));
    }
    void Acknowledge(const QString& id) { Send(NewPacket(QStringLiteral("result"), id, nullptr)); }
};

int Percent(qint64 part, qint64 whole)
{
    return whole > 0 ? int(std::clamp<qint64>(part * 100 / whole, 0, 100)) : 100;
}

// An iq "error" for the sid of an in-band offer we do not take.
void RefuseIBBOffer(TJabberSession& session, const TXMLTag& packet)
{
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    iq->SetAttribute(QStringLiteral("type"), QStringLiteral("error"));
    iq->SetAttribute(QStringLiteral("id"), packet.GetAttribute(QStringLiteral("id")));
    iq->SetAttribute(QStringLiteral("to"), packet.GetAttribute(QStringLiteral("from")));
    if (const TXMLTag* query = packet.GetFirstTag(QStringLiteral("query"))) {
        TXMLTag* q = iq->AddTag(QStringLiteral("query"));
        q->SetAttribute(QStringLiteral("xmlns"), IMConst::IbbNS);
        q->SetAttribute(QStringLiteral("sid"), query->GetAttribute(QStringLiteral("sid")));
    }
    TXMLTag* error = iq->AddBasicTag(QStringLiteral("error"), MediaConst::RefusedText);
    error->SetAttribute(QStringLiteral("code"), QStringLiteral("406"));
    session.SendTag(std::move(iq));
}

} // namespace

// ---- UDP ----

void TfrmTransfer::StartUDPSend()
{
    m_guid = QUuid::createUuid();
    SetStatus(TransferText::StReadySend);
    std::unique_ptr<TUDPTransferTask> task = TMivoUDPTransferTask::Create(m_context, GuidText(m_guid), nullptr);
    TMivoBaseUDPTask* base = m_context.Controller().FindTask(m_guid);
    if (!task || !base || !m_session.Active()) {
        StartIBBSend();
        return;
    }
    m_udp = std::move(task);
    connect(m_udp.get(), &TUDPTransferTask::OnStatus, this, &TfrmTransfer::UDPStatus);
    connect(m_udp.get(), &TUDPTransferTask::OnError, this, &TfrmTransfer::UDPError);
    connect(m_udp.get(), &TUDPTransferTask::OnReceived, this, &TfrmTransfer::UDPReceived);
    m_udp->SetPeerJID(m_peer);
    SetStatus(TransferText::StRequest);
    TUDPOfferBody body;
    body.Type = MediaConst::TypeFile;
    body.HasDesc = true;
    body.Desc = m_txtSendMsg->toPlainText();
    body.FileName = QFileInfo(m_fileName).fileName();
    body.FileSize = QFileInfo(m_fileName).size();
    m_context.SendOffer(*base, body);
    SetStatus(TransferText::StWaiting);
}

void TfrmTransfer::UDPStatus(const QString& status)
{
    if (status == MediaConst::StConnected) {
        if (m_mode == ModeReceive && !m_target) {
            if (!PrepareTarget()) {
                SendCloseToPeer();
                close();
                return;
            }
            SetStatus(TransferText::StReceiving);
            // An empty file has no blocks: it is complete once the peer
            // closes, or at once when the closing datagram got lost.
            m_bar1->setValue(0);
        } else if (m_mode == ModeSending && !m_blocks) {
            SendNextBlock();
        }
    } else if ((status == MediaConst::StSended || status == MediaConst::StSending) && m_mode == ModeSending && m_blocks) {
        SendNextBlock();
    }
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
    m_bar1->setValue(100);
    SetStatus(TransferText::StSent);
    m_btnOK->setText(TransferText::BtnClose);
    m_btnOK->setEnabled(true);
    emit SendDone(true);
}

void TfrmTransfer::UDPError(const QString& status)
{
    const bool connecting = status == MediaConst::StConnecting || status.isEmpty();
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
    m_blocks.reset();
    m_mode = ModeSend;
    m_btnOK->setEnabled(true);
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
    // Data overtook the handshake reply: the task never says "connected",
    // yet the user accepted and the bytes must not be lost.
    if (!m_target && !m_btnOK->isEnabled() && !PrepareTarget()) {
        SendCloseToPeer();
        close();
        return;
    }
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
    if (m_guid.isNull())
        m_guid = QUuid::createUuid();
    const QString sid = GuidText(m_guid);
    m_ibb.RemoveTask(sid);
    auto task = std::make_unique<TFileStreamTask>(m_ibb, sid, m_peer);
    TFileStreamTask* raw = task.get();
    QPointer<TfrmTransfer> self(this);
    raw->OnData = [self](TXMLTag& packet) {
        if (self)
            self->IBBPacket(packet);
    };
    raw->OnDestroy = [self, sid] {
        if (self && self->m_sid == sid)
            self->m_sid.clear();
    };
    m_ibb.AddTask(sid, std::move(task));
    m_inBand = true;
    m_sid = sid;
    m_seq = -1;
    m_totalSeq = 0;
    m_offerId = m_session.GenerateID();
    raw->Offer(m_offerId, QFileInfo(m_fileName).fileName());
    SetStatus(TransferText::StWaiting);
}

TfrmTransfer* TfrmTransfer::HandleIBBFileOffer(TMediaContext& context, TJabberIBBController& ibb, const TXMLTag& packet)
{
    TJabberSession& session = context.Session();
    const QString from = packet.GetAttribute(QStringLiteral("from"));
    const TXMLTag* query = packet.GetFirstTag(QStringLiteral("query"));
    const QString sid = query ? query->GetAttribute(QStringLiteral("sid")) : QString();
    if (sid.isEmpty() || ibb.FindTask(sid))
        return nullptr;
    const TXMLTag* info = query->GetFirstTag(QStringLiteral("taskinfo"));
    const QString name = PeerBaseName(info ? info->GetBasicText(QStringLiteral("filename")) : QString());
    const QString target = GetXferFilePath(session, name);
    if (name.isEmpty() || target.isEmpty() || session.IsBlocked(from)) {
        RefuseIBBOffer(session, packet);
        return nullptr;
    }
    TfrmTransfer* form = FindByGuid(context, ParseGuidText(sid));
    const bool existing = form && form->m_peer == from && form->m_mode == ModeReceive;
    if (!existing) {
        form = new TfrmTransfer(context, ibb);
        form->ShowReceivePage(from);
        QDir().mkpath(QFileInfo(target).absolutePath());
        form->m_edtRCVFileName->setText(target);
    }
    form->TakeIBBOffer(packet, existing);
    if (!existing) {
        ShowDockable(form);
        form->activateWindow();
        form->raise();
        form->Notify(TransferText::FileFrom);
    }
    return form;
}

void TfrmTransfer::TakeIBBOffer(const TXMLTag& packet, bool existing)
{
    const QString sid = packet.GetFirstTag(QStringLiteral("query"))->GetAttribute(QStringLiteral("sid"));
    DropUDP();
    m_inBand = true;
    m_sid = sid;
    m_offerId = packet.GetAttribute(QStringLiteral("id"));
    m_seq = -1;
    m_totalSeq = 0;
    auto task = std::make_unique<TFileStreamTask>(m_ibb, sid, m_peer);
    QPointer<TfrmTransfer> self(this);
    task->OnData = [self](TXMLTag& p) {
        if (self)
            self->IBBPacket(p);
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
    auto* task = dynamic_cast<TFileStreamTask*>(m_ibb.FindTask(m_sid));
    if (!task)
        return;
    if (!PrepareTarget()) {
        CloseIBB();
        close();
        return;
    }
    task->Acknowledge(m_offerId);
    m_offerId.clear();
    SetStatus(TransferText::StReadyReceive);
}

void TfrmTransfer::IBBPacket(TXMLTag& packet)
{
    if (packet.GetAttribute(QStringLiteral("from")) != m_peer)
        return;
    const QString type = packet.GetAttribute(QStringLiteral("type"));
    if (type == u"error") {
        m_sid.clear();
        if (m_mode == ModeReceive && m_target)
            m_target->cancelWriting();
        Fail(m_mode == ModeReceive ? TransferText::ReceiveFailed : TransferText::TransferFailed);
        return;
    }
    if (type == u"result") {
        const bool accepted = m_mode == ModeSending && !m_offerId.isEmpty() &&
                              packet.GetAttribute(QStringLiteral("id")) == m_offerId;
        if (accepted) {
            m_offerId.clear();
            SendLoopStart();
        }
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
    const TXMLTag* data = query->GetFirstTag(QStringLiteral("data"));
    const bool close = query->TagExists(QStringLiteral("close"));
    if (m_mode != ModeReceive) {
        if (close && m_mode == ModeSending && m_encoder) {
            // The receiver closed its window before the last piece.
            m_sid.clear();
            m_encoder.reset();
            m_source.reset();
            SetStatus(TransferText::StCancelled);
            Toast(TransferText::PeerCancelledSend);
            emit SendDone(false);
        }
        return;
    }
    if (data && m_target) {
        try {
            if (m_seq == 0) {
                SetStatus(TransferText::StReceiving);
                // A piece reads at most 4,096 file bytes, so the count
                // bounds what the stream may inflate to.
                m_decoder = std::make_unique<TIBBChunkDecoder>(qMax(0, m_totalSeq) * kBlock);
            }
            if (!m_decoder)
                throw EIBBStreamError("no stream");
            auto bytes = QByteArray::fromBase64Encoding(data->Data().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
            if (!bytes)
                throw EIBBStreamError("bad Base64");
            if (!WriteInflated(m_decoder->Feed(m_seq, *bytes)))
                throw EIBBStreamError("cannot write the file");
            m_bar1->setValue(Percent(m_seq + 1, m_totalSeq));
        } catch (const EIBBStreamError& e) {
            CloseIBB();
            FinishReceive(false);
            return;
        }
    }
    if (!close)
        return;
    m_sid.clear();
    if (!m_target)
        return;
    if (m_seq + 1 < m_totalSeq) {
        // The sender stopped early.
        m_target->cancelWriting();
        m_target.reset();
        m_decoder.reset();
        SetStatus(TransferText::StCancelled);
        Toast(TransferText::PeerCancelledReceive);
        emit ReceiveDone(false);
        return;
    }
    FinishReceive(Complete());
}

void TfrmTransfer::SendLoopStart()
{
    if (m_encoder)
        return;
    m_source = std::make_unique<QFile>(m_fileName);
    if (!m_source->open(QIODevice::ReadOnly)) {
        Toast(TransferText::TransferFailed);
        emit SendDone(false);
        Fail(QString());
        return;
    }
    m_size = m_source->size();
    m_encoder = std::make_unique<TIBBChunkEncoder>(*m_source, m_size);
    m_totalSeq = m_encoder->TotalSeq();
    m_bar1->setVisible(m_size >= TIBBChunkEncoder::PieceDivisor);
    m_bar1->setValue(0);
    SetStatus(TransferText::StSending);
    // From queued calls, never a nested event loop: a close of the window
    // between two steps ends the send before the window and its file go.
    QTimer::singleShot(0, this, [this] { SendLoopStep(); });
}

void TfrmTransfer::SendLoopStep()
{
    auto* task = dynamic_cast<TFileStreamTask*>(m_ibb.FindTask(m_sid));
    if (!task || !m_encoder)
        return;
    try {
        if (m_encoder->AtEnd()) {
            // An empty file: one empty piece that closes the stream, so the
            // receiver is not left waiting for a close that never comes.
            task->SendPiece(0, 0, QByteArray(), true);
        }
        for (int i = 0; i < kPiecesPerStep && !m_encoder->AtEnd(); ++i) {
            const int seq = m_encoder->NextSeq();
            const QByteArray data = m_encoder->NextPiece();
            task->SendPiece(seq, m_totalSeq, data, m_encoder->AtEnd());
            m_bar1->setValue(Percent(seq + 1, m_totalSeq));
        }
    } catch (const EIBBStreamError&) {
        Toast(TransferText::SendLost);
        emit SendDone(false);
        Fail(QString());
        return;
    }
    if (!m_encoder->AtEnd()) {
        QTimer::singleShot(0, this, [this] { SendLoopStep(); });
        return;
    }
    // The last piece carried the close: the exchange is over on both sides.
    const QString sid = std::exchange(m_sid, QString());
    m_ibb.RemoveTask(sid);
    m_encoder.reset();
    m_source.reset();
    m_bar1->setValue(100);
    SetStatus(TransferText::StSent);
    m_btnOK->setText(TransferText::BtnClose);
    m_btnOK->setEnabled(true);
    Toast(TransferText::SendDone);
    emit SendDone(true);
}

void TfrmTransfer::CloseIBB()
{
    if (m_sid.isEmpty())
        return;
    const QString sid = std::exchange(m_sid, QString());
    if (TJabberIBBTask* task = m_ibb.FindTask(sid)) {
        task->OnData = nullptr;
        task->OnDestroy = nullptr;
        task->Close();
    }
}
