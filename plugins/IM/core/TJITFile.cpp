/*
 * Sends or receives one file as an in-band task. The sender opens its source on construction,
 * offers it with Request, and starts the pieces when Receive sees the matching result. The
 * receiver needs SetTarget before Acknowledge, since its TakePiece, Finish and Discard overrides
 * all pass on to the file sink opened there.
 */
#include "TJITFile.h"

#include "PeerFileName.h"
#include "TJabberIBBController.h"
#include "TXMLTag.h"

#include <QFileInfo>

TJITSendFile::TJITSendFile(TJabberIBBController& controller, const QString& sid, const QString& peer, const QString& path)
    : TJITFileChunks(controller, sid, peer), m_path(path), m_fileName(QFileInfo(path).fileName())
{
    OpenSource(path, nullptr);
}

void TJITSendFile::Request(const QString& id)
{
    // Kept so that Receive can tell the answer to this offer from other results.
    m_offerId = id;
    TXMLTag* query = nullptr;
    auto packet = NewPacket(QStringLiteral("set"), id, &query);
    TXMLTag* info = query->AddTag(QStringLiteral("taskinfo"));
    info->SetAttribute(QStringLiteral("tasktype"), IBBTaskType::SendFile);
    info->AddBasicTag(QStringLiteral("filename"), m_fileName);
    Send(std::move(packet));
}

void TJITSendFile::DoAccepted()
{
    if (m_accepted)
        return;
    // Set before the handler runs, so a repeated or nested acceptance cannot start the file twice.
    m_accepted = true;
    if (OnAccepted)
        OnAccepted();
    StartFile();
}

void TJITSendFile::Receive(TXMLTag& packet)
{
    const bool acceptance = !m_accepted && packet.GetAttribute(QStringLiteral("type")) == u"result" &&
                            packet.GetAttribute(QStringLiteral("id")) == m_offerId;
    // The base class handles the packet first, so the pieces start only after it is done with the
    // acceptance.
    TJITChunkSender::Receive(packet);
    if (acceptance)
        DoAccepted();
}

TJITRcvFile::TJITRcvFile(TJabberIBBController& controller, const QString& sid, const QString& peer, const QString& offeredName)
    : TJITChunkReceiver(controller, sid, peer), m_offeredName(offeredName)
{
}

TJITRcvFile::~TJITRcvFile() = default;

QString TJITRcvFile::SafeName() const
{
    return PeerBaseName(m_offeredName);
}

bool TJITRcvFile::SetTarget(const QString& path, qint64 expectedSize, QString* error)
{
    return m_sink.Open(path, expectedSize, error);
}

const QString& TJITRcvFile::Target() const
{
    return m_sink.Target();
}

qint64 TJITRcvFile::BytesWritten() const
{
    return m_sink.BytesWritten();
}

void TJITRcvFile::Acknowledge(const QString& id)
{
    StartIdleTimer();
    Send(NewPacket(QStringLiteral("result"), id, nullptr));
}

void TJITRcvFile::TakePiece(int seq, int total, const QByteArray& bytes)
{
    m_sink.Write(seq, total, bytes);
}

void TJITRcvFile::Finish(int seq, int total)
{
    // Commit comes first, so OnDone runs only if it did not throw.
    m_sink.Commit(seq, total);
    if (OnDone)
        OnDone(m_sink.Target());
}

void TJITRcvFile::Discard()
{
    m_sink.Discard();
}
