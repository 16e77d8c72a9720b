// The whiteboard's two roads: the invitation and the UDP task of the
// invitation, and in-band pieces through the server.
#include "TfrmMivoWB.h"

#include "IMConstants.h"
#include "MediaConstants.h"
#include "StanzaErrors.h"
#include "TJabberIQ.h"
#include "TJabberPPDB.h"
#include "TJabberPres.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPController.h"
#include "TMivoUDPHeader.h"
#include "TOfferRefusal.h"
#include "TWhiteboardCanvas.h"
#include "TWhiteboardPainter.h"
#include "TXMLTag.h"
#include "WhiteboardTexts.h"

#include <QPlainTextEdit>

bool TfrmMivoWB::Invite()
{
    const TMediaLink& link = m_context.Controller().Link();
    if (!link.LocalIP || link.LocalIP().isEmpty()) {
        Toast(WhiteboardText::NoNetwork);
        return true;
    }
    if (!m_jid.contains(u'/')) {
        const TJabberPres* pres = m_session.PPDB().FindPres(m_jid, QString());
        if (!pres) {
            CloseBoard(WhiteboardText::OnlineOnly);
            return false;
        }
        m_jid = pres->FromJID().Full();
    }
    m_guid = QUuid::createUuid();
    auto* task = new TMivoBaseUDPTask(m_context.Controller(), m_guid);
    task->SetPeerJID(m_jid);
    m_task = task;
    task->OnReceived = [this](TMivoBaseUDPTask* t, const QByteArray& message) { TaskReceived(t, message); };
    task->OnStatus = [this](TMivoBaseUDPTask* t) { TaskStatus(t); };
    task->OnError = [this](TMivoBaseUDPTask* t) { TaskError(t); };
    task->OnConnectionLost = [this](TMivoBaseUDPTask* t) { TaskLost(t); };
    // A board may stay open for long without a stroke: the task asks a
    // quiet contact whether its side is still there.
    task->SetKeepAlive(true);
    QStringList hosts;
    m_context.Controller().GetHostList(&hosts);
    // Without a socket of its own the board cannot be reached over UDP.
    if (!m_context.Controller().Bound())
        m_inBand = true;
    TJabberIQ* iq = m_invite.Create(m_session, WhiteboardText::InviteTimeoutSeconds, QStringLiteral("set"), m_jid, IMConst::IqUdpNS,
                                    [this](const QString& event, TXMLTag* reply) { InviteReply(event, reply); });
    iq->Query()->AddBasicTag(QStringLiteral("taskid"), GuidText(m_guid));
    iq->Query()->AddBasicTag(QStringLiteral("type"), MediaConst::TypeWhiteboard);
    iq->Query()->AddBasicTag(QStringLiteral("sync"), QStringLiteral("false"));
    for (const QString& host : std::as_const(hosts))
        iq->Query()->AddBasicTag(QStringLiteral("host"), host);
    m_requestId = iq->Id();
    if (!m_session.Active())
        m_inBand = true;
    iq->Send();
    return true;
}

void TfrmMivoWB::InviteReply(const QString& event, TXMLTag* reply)
{
    // The peer's handshake may overtake its answer through the server: a
    // connected board keeps saying so.
    if (!m_task || m_task->Status().isEmpty() || m_task->Status() == MediaConst::StConnecting)
        SetCaption(WhiteboardText::Caption);
    if (event != u"xml" || !reply) {
        CloseBoard(TPendingIQ::FailureText(event, WhiteboardText::NoAnswer));
        return;
    }
    if (reply->GetAttribute(QStringLiteral("type")) != u"error")
        return;
    switch (StanzaErrorCode(*reply)) {
    case 404:
        m_inBand = true;
        return;
    case 406:
        CloseBoard(WhiteboardText::Refused);
        break;
    default:
        CloseBoard(WhiteboardText::Unable);
        break;
    }
}

void TfrmMivoWB::AcceptTask(TMivoBaseUDPTask* task, const QString& requestId, const QStringList& hosts)
{
    m_task = task;
    m_guid = task->Guid();
    m_requestId = requestId;
    task->SetPeerJID(m_jid);
    task->OnReceived = [this](TMivoBaseUDPTask* t, const QByteArray& message) { TaskReceived(t, message); };
    task->OnStatus = [this](TMivoBaseUDPTask* t) { TaskStatus(t); };
    task->OnError = [this](TMivoBaseUDPTask* t) { TaskError(t); };
    task->OnConnectionLost = [this](TMivoBaseUDPTask* t) { TaskLost(t); };
    task->SetKeepAlive(true);
    WatchPeerClose();
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    iq->SetAttribute(QStringLiteral("type"), QStringLiteral("result"));
    iq->SetAttribute(QStringLiteral("to"), m_jid);
    iq->SetAttribute(QStringLiteral("id"), requestId);
    m_session.SendTag(std::move(iq));
    SetCaption(WhiteboardText::Caption);
    task->ConnectTo(hosts);
}

void TfrmMivoWB::SendOperation(const TWhiteboardOpRecord& record, const QByteArray& payload)
{
    if (m_inert)
        return;
    const QByteArray message = record.Message(payload);
    if (m_inBand) {
        SendOperationIBB(message);
        return;
    }
    if (m_task)
        m_task->Send(message);
}

void TfrmMivoWB::SendOperationIBB(const QByteArray& message)
{
    const qsizetype total = (message.size() + WhiteboardText::PieceDivisor - 1) / WhiteboardText::PieceDivisor;
    qsizetype position = 0;
    // All pieces go out at once: the stream writes them in order, and no
    // event loop runs in between that could close the board under us.
    for (qsizetype seq = 0; seq < total; ++seq) {
        const qsizetype size = std::min<qsizetype>(WhiteboardText::PieceBytes, message.size() - position);
        auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
        iq->SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
        iq->SetAttribute(QStringLiteral("id"), m_session.GenerateID());
        iq->SetAttribute(QStringLiteral("to"), m_jid);
        TXMLTag* query = iq->AddTag(QStringLiteral("query"));
        query->SetAttribute(QStringLiteral("xmlns"), IMConst::IbbNS);
        query->SetAttribute(QStringLiteral("sid"), WhiteboardText::Sid);
        query->SetAttribute(QStringLiteral("seq"), QString::number(seq));
        query->SetAttribute(QStringLiteral("totalseq"), QString::number(total));
        query->AddTag(QStringLiteral("taskinfo"))->SetAttribute(QStringLiteral("tasktype"), WhiteboardText::TaskType);
        query->AddBasicTag(QStringLiteral("data"), QString::fromLatin1(message.mid(position, size).toBase64()));
        if (seq == total - 1)
            query->AddTag(QStringLiteral("close"));
        position += size;
        m_session.SendTag(std::move(iq));
    }
}

void TfrmMivoWB::ApplyOperation(const TWhiteboardOpRecord& record, const QByteArray& payload)
{
    if (!record.HasMagic())
        return;
    if (record.OpType == TWhiteboardOpRecord::Clear) {
        // A clear ends what is being drawn; an open text box goes unsent.
        m_drawing = false;
        m_canvas->ClearRubberBand();
        if (QPlainTextEdit* box = m_textBox.data()) {
            m_textBox.clear();
            box->hide();
            box->deleteLater();
        }
    }
    WhiteboardPaint::Apply(m_board, record, payload);
    m_canvas->update();
    emit OperationApplied(record.OpType);
}

void TfrmMivoWB::Perform(TWhiteboardOpRecord record, const QByteArray& payload)
{
    record.PayloadLength = qint32(payload.size());
    ApplyOperation(record, payload);
    SendOperation(record, payload);
}

void TfrmMivoWB::HandleIBBPacket(const TXMLTag& packet)
{
    if (m_inert || packet.GetAttribute(QStringLiteral("from")) != m_jid || packet.GetAttribute(QStringLiteral("type")) != u"set")
        return;
    const TXMLTag* query = packet.GetFirstTag(QStringLiteral("query"));
    if (!query)
        return;
    // The contact's operations come in-band: its side fell back, so no UDP
    // road will come about and ours go the same way.
    m_inBand = true;
    if (const TXMLTag* data = query->GetFirstTag(QStringLiteral("data"))) {
        const auto decoded = QByteArray::fromBase64Encoding(data->Data().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        m_ibbBuffer.Append(decoded ? *decoded : QByteArray());
    }
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    iq->SetAttribute(QStringLiteral("type"), QStringLiteral("result"));
    iq->SetAttribute(QStringLiteral("id"), packet.GetAttribute(QStringLiteral("id")));
    iq->SetAttribute(QStringLiteral("to"), packet.GetAttribute(QStringLiteral("from")));
    TXMLTag* answer = iq->AddTag(QStringLiteral("query"));
    answer->SetAttribute(QStringLiteral("xmlns"), IMConst::IbbNS);
    answer->SetAttribute(QStringLiteral("sid"), query->GetAttribute(QStringLiteral("sid")));
    m_session.SendTag(std::move(iq));
    if (!query->TagExists(QStringLiteral("close")) || !m_ibbBuffer.HasData())
        return;
    TWhiteboardOpRecord record;
    QByteArray payload;
    if (m_ibbBuffer.Take(record, payload))
        ApplyOperation(record, payload);
}

void TfrmMivoWB::TaskReceived(TMivoBaseUDPTask* task, const QByteArray& message)
{
    if (task != m_task)
        return;
    // The closing datagram: the task frees itself.
    if (message.isEmpty()) {
        DropTask();
        return;
    }
    m_receiver->Feed(message);
}

void TfrmMivoWB::TaskStatus(TMivoBaseUDPTask* task)
{
    if (task != m_task)
        return;
    if (task->Status() == MediaConst::StConnected) {
        ShowStatePanel(false);
        SetCaption(WhiteboardText::CaptionConnected);
    } else if (task->Status() == MediaConst::StDisconnect) {
        PeerLeft();
    }
}

void TfrmMivoWB::TaskLost(TMivoBaseUDPTask* task)
{
    if (task != m_task)
        return;
    PeerLeft();
}

void TfrmMivoWB::WatchPeerClose()
{
    // The contact's side takes the board back before any datagram could
    // reach us: its close comes through the server.
    connect(&m_context, &TMediaContext::TransferClosed, this, [this](const QUuid& guid, const QString& from) {
        if (m_task && guid == m_guid && from == m_jid)
            PeerLeft();
    });
}

void TfrmMivoWB::PeerLeft()
{
    SetCaption(WhiteboardText::CaptionPeerGone);
    // Nothing more goes to the gone contact, in band either; a board nobody
    // draws on with us ends, so that the contact's next invitation opens a
    // board of its own.
    m_inert = true;
    DropTask();
    CloseBoard(WhiteboardText::CaptionPeerGone);
}

void TfrmMivoWB::TaskError(TMivoBaseUDPTask* task)
{
    if (task != m_task)
        return;
    const QString& status = task->Status();
    if (status == MediaConst::StConnecting) {
        if (m_initiator) {
            m_inBand = true;
            return;
        }
        // The inviter has had its rounds to reach our candidates: a board
        // whose operations came in band goes on that way; one that heard
        // nothing at all from the inviter's side ends as a broken one.
        if (++m_connectRounds > MediaConst::OffererRounds) {
            DropTask();
            if (!m_inBand) {
                CloseBoard(WhiteboardText::ConnectionLost);
            }
            return;
        }
        // The inviter's side refuses candidates for a board it no longer has.
        m_candidatesRefusal = std::make_unique<TOfferRefusal>(m_session, m_jid, m_context.SendCandidates(*task),
                                                              [this](TOfferRefusal::Answer) {
                                                                  DropTask();
                                                                  CloseBoard(WhiteboardText::ConnectionLost);
                                                              });
        return;
    }
    // A contact whose side left our question unanswered is gone as surely
    // as one whose message broke off.
    if (task->Busy() || status == MediaConst::StSending || status == MediaConst::StReceiving || task->PeerSilent()) {
        // The failed task tells the contact nothing more, not even that the
        // board closes.
        DropTask();
        CloseBoard(WhiteboardText::ConnectionLost);
    }
}
