/*
 * Answers a share request with the file's name and size, then streams that file over UDP as
 * deflated blocks. The two handlers at the end pick and check the file; Serve sends the answer and
 * creates a TShareTask, which the wrapper's signals drive from then on. Connecting opens the file,
 * each block reported sent brings the next, and the end of the file or a break leads to Finish. A
 * request turned down gets no TShareTask, so its handler frees the offer's task.
 */
#include "TransferShareTask.h"

#include "IMConstants.h"
#include "MediaConstants.h"
#include "TBlockDeflater.h"
#include "TBuildShareListThread.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPTransferTask.h"
#include "TShareListState.h"
#include "TXMLTag.h"

#include <QFileInfo>

namespace Transfer {

TShareTask::TShareTask(TMediaContext& context, const TUDPOffer& offer, const QString& file)
    : QObject(&context),
      // The wrapper offers our own candidates when the requester's do not
      // answer while connecting, and frees the task with us.
      m_task(std::make_unique<TMivoUDPTransferTask>(offer.Task, &context)), m_requester(offer.From), m_file(file)
{
    connect(m_task.get(), &TUDPTransferTask::OnStatus, this, &TShareTask::TaskStatus);
    connect(m_task.get(), &TUDPTransferTask::OnError, this, &TShareTask::TaskError);
    // A requester that left or gave up hears nothing more: no handshake,
    // no block.
    connect(m_task.get(), &TUDPTransferTask::OnConnectionLost, this, &TShareTask::Finish);
    connect(m_task.get(), &TUDPTransferTask::OnPeerClosed, this, &TShareTask::Finish);
    // Comes after the connects, so that no early status or error is missed.
    m_task->ConnectTo(offer.Hosts);
}

// Defined here because the header only forward-declares the classes behind the unique_ptrs, and
// deleting them needs the full types.
TShareTask::~TShareTask() = default;

void TShareTask::TaskStatus(const QString& status)
{
    // A repeated connected status finds m_blocks set and does nothing, so the stream does not
    // start over.
    if (status == MediaConst::StConnected && !m_blocks)
        StartSending();
    else if (status == MediaConst::StSended)
        SendNextBlock();
}

void TShareTask::TaskError(const QString& status)
{
    // Still connecting: the wrapper sent our candidates, the requester may
    // connect the other way.
    if (status != MediaConst::StConnecting)
        Finish();
}

void TShareTask::StartSending()
{
    m_blocks = std::make_unique<TBlockDeflater>(m_file, -1);
    if (!m_blocks->Open()) {
        Finish();
        return;
    }
    SendNextBlock();
}

void TShareTask::SendNextBlock()
{
    if (!m_blocks || m_done)
        return;
    // Tested before reading, so the end goes out only after the last block was reported sent. With
    // two blocks, connecting sends the first, the first report sends the second, and the second
    // report sends the end.
    if (m_blocks->AtEnd()) {
        m_task->SendEnd();
        Finish();
        return;
    }
    QByteArray block;
    if (!m_blocks->Next(block)) {
        Finish();
        return;
    }
    m_task->Send(block);
}

void TShareTask::Finish()
{
    if (m_done)
        return;
    m_done = true;
    disconnect(m_task.get(), nullptr, this, nullptr);
    m_blocks.reset();
    // Finish can run inside a signal of m_task, which this object owns, so both may go only once
    // that call is over.
    deleteLater();
}

} // namespace Transfer

namespace {

// The answer the requester waits for under its own id: what is served.
void AnswerShareRequest(TMediaContext& context, const TUDPOffer& offer, const QString& file)
{
    auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
    iq->SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
    iq->SetAttribute(QStringLiteral("to"), offer.From);
    iq->SetAttribute(QStringLiteral("id"), offer.Id);
    TXMLTag* query = iq->AddTag(QStringLiteral("query"));
    query->SetAttribute(QStringLiteral("xmlns"), IMConst::IqUdpNS);
    query->AddBasicTag(QStringLiteral("type"), offer.Type);
    query->AddBasicTag(QStringLiteral("sync"), QStringLiteral("true"));
    TXMLTag* desc = query->AddTag(QStringLiteral("desc"));
    desc->SetAttribute(QStringLiteral("filename"), file);
    // The size on disk before deflating, not the number of bytes sent.
    desc->SetAttribute(QStringLiteral("filesize"), QString::number(QFileInfo(file).size()));
    context.Session().SendTag(std::move(iq));
}

void Serve(TMediaContext& context, const TUDPOffer& offer, const QString& file)
{
    AnswerShareRequest(context, offer, file);
    new Transfer::TShareTask(context, offer, file);
}

} // namespace

void ServeShareListUDP(TMediaContext& context, const TUDPOffer& offer)
{
    TShareListState& shares = context.Shares();
    QString file = shares.ShareListPath();
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        // Built on demand when there is no list file; the path is then read again, as the build
        // may have set it.
        TBuildShareListThread::BuildShareList(shares, shares.Generation);
        file = shares.ShareListPath();
    }
    if (file.isEmpty() || !QFileInfo(file).isFile()) {
        context.RefuseUDPRequest(offer.From, offer.Id);
        delete offer.Task;
        return;
    }
    Serve(context, offer, file);
}

void ServeShareFileUDP(TMediaContext& context, const TUDPOffer& offer)
{
    // A peer of the other system joins names with "\".
    QString file = offer.FileName;
    // "music\a.mp3" becomes "music/a.mp3" before the checks, and the answer carries that form too.
    file.replace(u'\\', u'/');
    if (file.isEmpty() || !QFileInfo(file).isFile() || !context.IsSharedPath(file)) {
        context.DenyUDPShareRequest(offer.From, offer.Id);
        delete offer.Task;
        return;
    }
    Serve(context, offer, file);
}
