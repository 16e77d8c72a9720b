// The presentation console's file transfer: the offer, deflated blocks over
// the UDP task, the in-band fallback, and the viewer's target.
#include "SafeFileWriter.h"
#include "TfrmPPT.h"

#include "IMRoutines.h"
#include "MediaConstants.h"
#include "PeerFileName.h"
#include "ReceivedFileTarget.h"
#include "PresentationTexts.h"
#include "TBlockDeflater.h"
#include "TFrmPPTExt.h"
#include "TSlideShowWindow.h"
#include "TIBBChunkStream.h"
#include "TJITFile.h"
#include "TJabberID.h"
#include "TJabberIBBController.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPController.h"
#include "TMivoUDPHeader.h"
#include "TMivoUDPTransferTask.h"
#include "TModalGuard.h"
#include "TOfferRefusal.h"
#include "TXMLTag.h"
#include "TransferTexts.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"

#include <QDir>
#include <QFileInfo>

namespace {

// Blocks queued on the task ahead of the one under way, so it never idles.
constexpr qsizetype kReadAhead = 4;

bool SameContact(const QString& a, const QString& b)
{
    return !a.isEmpty() && TJabberID(a).Jid().compare(TJabberID(b).Jid(), Qt::CaseInsensitive) == 0;
}

} // namespace

// ---- Presenter ----

void TfrmPPT::OfferPresentation()
{
    m_guid = QUuid::createUuid();
    const QFileInfo info(m_filePath);
    TUDPOfferBody body;
    body.Type = MediaConst::TypePowerPoint;
    body.HasDesc = true;
    body.FileName = info.fileName();
    body.FileSize = info.size();
    QString offerId;
    m_task = TMivoUDPTransferTask::Offer(m_context, m_guid, m_contact, body, &offerId);
    if (!m_task) {
        StartIBBFallback();
        return;
    }
    // A refusal, or another error answer (the server's for a contact gone
    // meanwhile, or the contact's).
    m_refusal = std::make_unique<TOfferRefusal>(m_session, m_contact, offerId, [this](TOfferRefusal::Answer answer) {
        PeerEnded(answer == TOfferRefusal::Answer::Refused ? PptText::PeerRefused : PptText::PeerError);
    });
    WatchPeer();
    connect(m_task.get(), &TUDPTransferTask::OnStatus, this, &TfrmPPT::TaskStatus);
    connect(m_task.get(), &TUDPTransferTask::OnError, this, &TfrmPPT::TaskError);
    connect(m_task.get(), &TUDPTransferTask::OnReceived, this, &TfrmPPT::TaskReceived);
}

void TfrmPPT::WatchPeer()
{
    connect(m_task.get(), &TUDPTransferTask::OnPeerClosed, this, [this] { PeerEnded(PptText::PeerClosed); });
    connect(m_task.get(), &TUDPTransferTask::OnConnectionLost, this, [this] { PeerEnded(PptText::PeerOffline); });
}

void TfrmPPT::PeerEnded(const QString& text)
{
    if (m_peerEnded || m_closing)
        return;
    m_peerEnded = true;
    // The task stops its handshakes and resends with it.
    DropTask();
    QPointer<TfrmPPT> self(this);
    TModalGuard::End(this, [self, text] {
        if (!self)
            return;
        self->Toast(text);
        self->CloseLater();
    });
}

void TfrmPPT::TaskStatus(const QString& status)
{
    if (status == MediaConst::StConnected) {
        // Connected: the offer was taken, no refusal can follow.
        m_refusal.reset();
        if (m_presenter && !m_blocks && !m_fileDone)
            StartSending();
        else if (!m_presenter && !m_target && !m_fileDone)
            CloseLater();
    } else if ((status == MediaConst::StSended || status == MediaConst::StSending) && m_presenter && m_blocks) {
        SendNextBlock();
    }
}

void TfrmPPT::StartSending()
{
    // zlib's default level, as the peer's presentation console sends.
    m_blocks = std::make_unique<TBlockDeflater>(m_filePath, -1);
    if (!m_blocks->Open()) {
        Toast(TransferText::SendLost);
        CloseLater();
        return;
    }
    SendNextBlock();
}

void TfrmPPT::SendNextBlock()
{
    TMivoBaseUDPTask* task = m_task ? m_context.Controller().FindTask(m_guid) : nullptr;
    if (!task || !m_blocks)
        return;
    while (!m_blocks->AtEnd() && task->Pending() < kReadAhead) {
        QByteArray block;
        if (!m_blocks->Next(block)) {
            Toast(TransferText::SendLost);
            CloseLater();
            return;
        }
        m_task->Send(block);
    }
    if (!m_blocks->AtEnd() || task->Pending() > 0)
        return;
    m_task->SendEnd();
    // The wrapper keeps the task resending its closing datagram.
    disconnect(m_task.get(), nullptr, this, nullptr);
    m_task.release()->deleteLater();
    m_blocks.reset();
    m_fileDone = true;
    OpenInPowerPoint();
}

void TfrmPPT::TaskError(const QString& status)
{
    const bool connecting = status == MediaConst::StConnecting || status.isEmpty();
    if (m_presenter) {
        if (m_fileDone)
            return;
        DropTask();
        m_blocks.reset();
        if (connecting) {
            StartIBBFallback();
            return;
        }
        Toast(TransferText::TransferFailed);
        CloseLater();
        return;
    }
    // Still connecting: the task offered our own candidates (the wrapper
    // does that), so the presenter may connect the other way or go in band.
    if (connecting || m_fileDone)
        return;
    Toast(TransferText::ReceiveFailed);
    CloseLater();
}

void TfrmPPT::DropTask()
{
    m_refusal.reset();
    if (!m_task)
        return;
    disconnect(m_task.get(), nullptr, this, nullptr);
    m_task.release()->deleteLater();
}

// ---- Viewer ----

QString TfrmPPT::ChooseTarget()
{
    const QString offered = PeerBaseName(m_offeredName);
    QString path = offered.isEmpty() ? QString() : GetXferFilePath(m_session, offered);
    if (!path.isEmpty())
        QDir().mkpath(QFileInfo(path).absolutePath());
    const auto withExtension = [](QString name) {
        if (!name.isEmpty() && QFileInfo(name).suffix().isEmpty())
            name += u'.' + PptText::DefaultExt;
        return name;
    };
    // The console may be closed while a dialog is open (the presenter ended
    // the show): it goes once the dialog returns, and nothing more is asked.
    // An existing name is asked about once, below, not by the dialog too.
    QPointer<TfrmPPT> alive(this);
    const auto over = [&] { return !alive || m_closing || TModalGuard::Closing(this); };
    const auto saveAs = [&] {
        return withExtension(TModalGuard::Ask(
            this, [&] { return ZarnFileDialog::SaveFileNameUnconfirmed(this, TransferText::BtnSaveAs, path, PptText::SaveFilter); }));
    };
    path = saveAs();
    if (over() || path.isEmpty())
        return {};
    while (TargetTaken(path)) {
        const auto answer = TModalGuard::Ask(this, [&] {
            return ZarnMessageBox::Show(this, TransferText::Overwrite, TransferText::ExistsCaption,
                                        ZarnMessageBox::Icon::Question, QMessageBox::Yes | QMessageBox::No);
        });
        if (over())
            return {};
        if (answer == QMessageBox::Yes)
            break;
        // A new name replaces the old one; giving none keeps the old one,
        // which is asked about again.
        const QString other = saveAs();
        if (over())
            return {};
        if (!other.isEmpty())
            path = other;
    }
    return path;
}

bool TfrmPPT::PrepareReceive()
{
    if (m_target)
        return true;
    const QString path = ChooseTarget();
    if (path.isEmpty())
        return false;
    // Written beside the target and renamed over it once complete.
    m_target = std::make_unique<SafeFileWriter>(path);
    if (!DropTargetLink(path) || !m_target->open(QIODevice::WriteOnly)) {
        m_target.reset();
        Toast(TransferText::ReceiveFailed);
        return false;
    }
    m_filePath = path;
    m_done = 0;
    return true;
}

void TfrmPPT::TaskReceived(const QByteArray& message)
{
    if (m_presenter || m_fileDone)
        return;
    // The target was settled on accepting; without one nothing is taken.
    if (!m_target)
        return;
    if (message.isEmpty()) {
        ReceiveDone();
        return;
    }
    try {
        if (!m_decoder)
            m_decoder = std::make_unique<TIBBChunkDecoder>(m_size);
        const QByteArray out = m_decoder->Feed(m_decoder->NextSeq(), message);
        if (m_target->write(out) != out.size())
            throw EIBBStreamError("cannot write the file");
        m_done += out.size();
    } catch (const EIBBStreamError&) {
        Toast(TransferText::ReceiveFailed);
        CloseLater();
        return;
    }
    // Every byte is in and the stream ended: complete without waiting for
    // the closing datagram, which may be lost.
    if (m_decoder->Finished())
        ReceiveDone();
}

void TfrmPPT::ReceiveDone()
{
    // An empty file travels without any deflate stream.
    const bool ended = m_decoder ? m_decoder->Finished() : m_done == 0;
    m_decoder.reset();
    if (!m_target || !ended || m_done != m_size || !m_target->commit()) {
        if (m_target)
            m_target->cancelWriting();
        m_target.reset();
        Toast(TransferText::ReceiveFailed);
        CloseLater();
        return;
    }
    m_target.reset();
    // The task frees itself after the closing datagram.
    DropTask();
    m_fileDone = true;
    OpenInPowerPoint();
}

// ---- In band ----

void TfrmPPT::StartIBBFallback()
{
    if (m_guid.isNull())
        m_guid = QUuid::createUuid();
    const QString sid = GuidText(m_guid);
    m_ibb.RemoveTask(sid);
    auto task = std::make_unique<TJITSendFile>(m_ibb, sid, m_contact, m_filePath);
    QPointer<TfrmPPT> self(this);
    task->OnDone = [self] {
        if (!self)
            return;
        self->m_fileDone = true;
        self->OpenInPowerPoint();
    };
    task->OnFailed = [self](const QString&) {
        // Refused, answered with an error, or the viewer went silent.
        if (self && !self->m_fileDone)
            self->CloseLater();
    };
    task->OnDestroy = [self, sid] {
        if (self && self->m_sid == sid)
            self->m_sid.clear();
    };
    TJITSendFile* raw = task.get();
    m_ibb.AddTask(sid, std::move(task));
    m_sid = sid;
    m_wentInBand = true;
    m_offerId = m_session.GenerateID();
    raw->Request(m_offerId);
}

bool TfrmPPT::TakeIBBOffer(TMediaContext& context, const TXMLTag& packet)
{
    const TXMLTag* query = packet.GetFirstTag(QStringLiteral("query"));
    const QUuid guid = query ? ParseGuidText(query->GetAttribute(QStringLiteral("sid"))) : QUuid();
    TfrmPPT* console = FindByGuid(context, guid);
    if (!console || console->m_presenter || !SameContact(packet.GetAttribute(QStringLiteral("from")), console->m_contact))
        return false;
    console->ReceiveIBB(packet);
    return true;
}

void TfrmPPT::ReceiveIBB(const TXMLTag& packet)
{
    const QString from = packet.GetAttribute(QStringLiteral("from"));
    const QString id = packet.GetAttribute(QStringLiteral("id"));
    const QString sid = packet.GetFirstTag(QStringLiteral("query"))->GetAttribute(QStringLiteral("sid"));
    if (m_fileDone || m_ibb.FindTask(sid))
        return;
    DropTask();
    // A target the UDP road had opened already is chosen again in band.
    if (m_target) {
        m_target->cancelWriting();
        m_target.reset();
        m_decoder.reset();
    }
    QPointer<TfrmPPT> alive(this);
    const QString path = m_filePath.isEmpty() ? ChooseTarget() : m_filePath;
    // The console may have gone, or the session ended, while the user
    // chose: nobody is left to answer.
    if (!alive)
        return;
    if (!m_session.Active()) {
        CloseLater();
        return;
    }
    auto task = std::make_unique<TJITRcvFile>(m_ibb, sid, from, m_offeredName);
    QString error;
    if (path.isEmpty() || !task->SetTarget(path, m_size, &error)) {
        m_ibb.SendError(from, id, sid, QStringLiteral("406"), MediaConst::RefusedText);
        if (!error.isEmpty())
            Toast(TransferText::ReceiveFailed);
        CloseLater();
        return;
    }
    m_filePath = path;
    QPointer<TfrmPPT> self(this);
    task->OnDone = [self](const QString&) {
        if (!self)
            return;
        self->m_fileDone = true;
        self->OpenInPowerPoint();
    };
    task->OnFailed = [self](const QString&) {
        if (!self || self->m_fileDone)
            return;
        self->Toast(TransferText::PeerCancelledReceive);
        self->CloseLater();
    };
    task->OnDestroy = [self, sid] {
        if (self && self->m_sid == sid)
            self->m_sid.clear();
    };
    TJITRcvFile* raw = task.get();
    m_ibb.AddTask(sid, std::move(task));
    m_sid = sid;
    m_wentInBand = true;
    raw->Acknowledge(id);
}

void TfrmPPT::CloseIBB()
{
    m_ibb.CloseOwnedTask(m_sid);
}
