/*
 * Four share tasks: two request a list or a file and collect its pieces, two serve them. A
 * requesting task sends one `taskinfo` stanza and from then on only reacts: the base receiver
 * checks each packet, hands its bytes to TakePiece and calls Finish at the closing piece. A
 * serving task answers the request with a "result" and then lets the base sender pull its bytes
 * through PieceData. What TakePiece and Finish throw is caught in the base receiver, which fails
 * the task.
 */
#include "TJITShare.h"

#include "TJabberIBBController.h"
#include "TXMLTag.h"

#include <zlib.h>

namespace {

// The request stanza of a share task: `taskinfo` with its type and,
// for a file, the path as listed.
void SendRequest(TJabberIBBTask& task, const QString& type, const QString* fileName,
                 const std::function<void(std::unique_ptr<TXMLTag>)>& send)
{
    TXMLTag* query = nullptr;
    auto packet = task.NewPacket(QStringLiteral("set"), QString(), &query);
    TXMLTag* info = query->AddTag(QStringLiteral("taskinfo"));
    info->SetAttribute(QStringLiteral("tasktype"), type);
    if (fileName)
        info->AddBasicTag(QStringLiteral("filename"), *fileName);
    send(std::move(packet));
}

} // namespace

// --- TJITGetShareList --------------------------------------------------------

TJITGetShareList::TJITGetShareList(TJabberIBBController& controller, const QString& sid, const QString& peer)
    : TJITChunkReceiver(controller, sid, peer)
{
    SetAnswerPieces(true);
}

void TJITGetShareList::Request()
{
    // Started before the request goes out, so a contact that never answers also runs into the
    // time-out.
    StartIdleTimer();
    SendRequest(*this, IBBTaskType::GetShareList, nullptr, [this](std::unique_ptr<TXMLTag> p) { Send(std::move(p)); });
}

void TJITGetShareList::TakePiece(int, int, const QByteArray& bytes)
{
    // The pieces are slices of one Base64 text: joined, then decoded. Each
    // slice passed the Base64 check; re-encoding gives the text back.
    m_text += bytes.toBase64();
    // Checked after appending, so the text may pass the cap by one piece before this throws. The
    // cap counts characters: 32 Mi of them decode to at most 24 MiB of compressed data.
    if (m_text.size() > MaxBase64Chars)
        throw EIBBStreamError("the share list is too long");
}

void TJITGetShareList::Finish(int, int)
{
    // A piece whose byte count is not a multiple of 3 re-encodes with padding, so only the last
    // piece may be one: padding inside the joined text is refused here.
    const auto decoded = QByteArray::fromBase64Encoding(m_text, QByteArray::AbortOnBase64DecodingErrors);
    if (!decoded)
        throw EIBBStreamError("the share list is not Base64");
    m_text.clear();
    QByteArray list;
    // An empty text skips the inflater and gives OnList an empty list. Any other text must reach
    // the end of its zlib stream, so a cut list is not passed on.
    if (!decoded.decoded.isEmpty()) {
        TIBBChunkDecoder inflater(MaxListBytes);
        list = inflater.Feed(0, *decoded);
        if (!inflater.Finished())
            throw EIBBStreamError("the share list ended early");
    }
    if (OnList)
        OnList(list);
}

// --- TJITGetShareFile --------------------------------------------------------

TJITGetShareFile::TJITGetShareFile(TJabberIBBController& controller, const QString& sid, const QString& peer,
                                   const QString& remotePath)
    : TJITChunkReceiver(controller, sid, peer), m_remotePath(remotePath)
{
    SetAnswerPieces(true);
}

TJITGetShareFile::~TJITGetShareFile() = default;

bool TJITGetShareFile::SetTarget(const QString& path, qint64 expectedSize, QString* error)
{
    // Must succeed before the request: without an open sink the first piece throws in Write and
    // fails the task.
    return m_sink.Open(path, expectedSize, error);
}

const QString& TJITGetShareFile::Target() const
{
    return m_sink.Target();
}

qint64 TJITGetShareFile::ExpectedSize() const
{
    return m_sink.ExpectedSize();
}

qint64 TJITGetShareFile::BytesWritten() const
{
    return m_sink.BytesWritten();
}

void TJITGetShareFile::Request()
{
    StartIdleTimer();
    SendRequest(*this, IBBTaskType::GetShareFile, &m_remotePath, [this](std::unique_ptr<TXMLTag> p) { Send(std::move(p)); });
}

void TJITGetShareFile::TakePiece(int seq, int total, const QByteArray& bytes)
{
    m_sink.Write(seq, total, bytes);
}

void TJITGetShareFile::Finish(int seq, int total)
{
    // Commit throws when the file is incomplete, so OnDone only hears of a file that was
    // committed.
    m_sink.Commit(seq, total);
    if (OnDone)
        OnDone(m_sink.Target());
}

void TJITGetShareFile::Discard()
{
    m_sink.Discard();
}

// --- TJITSendShareList -------------------------------------------------------

TJITSendShareList::TJITSendShareList(TJabberIBBController& controller, const QString& sid, const QString& peer,
                                     const QByteArray& listText)
    : TJITChunkSender(controller, sid, peer)
{
    // One zlib stream at the default level, also for an empty list.
    uLongf size = compressBound(uLong(listText.size()));
    QByteArray packed(qsizetype(size), Qt::Uninitialized);
    if (compress2(reinterpret_cast<Bytef*>(packed.data()), &size, reinterpret_cast<const Bytef*>(listText.constData()),
                  uLong(listText.size()), Z_DEFAULT_COMPRESSION) != Z_OK)
        throw EIBBStreamError("Error");
    // compress2 has put the real length into `size`. The rest of the buffer is uninitialised
    // memory and must not get into the Base64 text.
    packed.truncate(qsizetype(size));
    m_base64 = packed.toBase64();
}

void TJITSendShareList::Start(const QString& requestId)
{
    // Has to come first, because StartPieces sends piece 0 before it returns.
    Send(NewPacket(QStringLiteral("result"), requestId, nullptr));
    const qsizetype length = m_base64.size();
    // Rounds up: 4,096 characters make 1 piece, 4,100 make 2, the second with 4 characters.
    StartPieces(int((length + PieceChars - 1) / PieceChars));
}

QByteArray TJITSendShareList::PieceData(int seq)
{
    // The slice is whole Base64 quads (4,096 is a multiple of 4): decoded
    // here, encoded again on the wire, it is the same text.
    return QByteArray::fromBase64(m_base64.mid(qsizetype(seq) * PieceChars, PieceChars));
}

// --- TJITSendShareFile -------------------------------------------------------

TJITSendShareFile::TJITSendShareFile(TJabberIBBController& controller, const QString& sid, const QString& peer,
                                     const QString& path)
    : TJITFileChunks(controller, sid, peer), m_path(path)
{
}

void TJITSendShareFile::Start(const QString& requestId)
{
    QString error;
    if (!OpenSource(m_path, &error)) {
        // The error already tells the contact, so Fail is called without sending a close as well.
        Controller().SendError(Peer(), requestId, Sid(), QString(), error);
        Fail(error, false);
        return;
    }
    Send(NewPacket(QStringLiteral("result"), requestId, nullptr));
    StartFile();
}
