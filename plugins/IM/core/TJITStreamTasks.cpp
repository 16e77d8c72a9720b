/*
 * The common machinery of streams sent as numbered pieces: the failure path, a paced sender, a
 * file source for it, a checking receiver and a sink that writes a received file. Both directions
 * pass an incoming packet through Heard first, which filters out ended streams and turns the
 * peer's error into a failure. `m_ended` is the shared latch that keeps Fail from reporting twice.
 * Subclasses supply or take the bytes and signal trouble by throwing; the base classes catch this
 * and call Fail.
 */
#include "TJITStreamTasks.h"

#include "SafeFileWriter.h"
#include "TJabberIBBController.h"
#include "ReceivedFileTarget.h"
#include "TXMLTag.h"

#include <QFileInfo>

namespace {

const QString TimeoutText = QStringLiteral("no packet within the idle limit");
const QString PeerClosedText = QStringLiteral("the peer closed the stream");
const QString PeerGoneText = QStringLiteral("the peer went offline");

QString ErrorText(TXMLTag& packet)
{
    // A missing or empty error text gets a fixed one, so OnFailed has a reason to show.
    const TXMLTag* error = packet.GetFirstTag(QStringLiteral("error"));
    const QString text = error ? error->Data() : QString();
    return text.isEmpty() ? QStringLiteral("the peer answered with an error") : text;
}

// Non-negative decimal as peers write it; -1 when missing or malformed.
int Counter(const TXMLTag& query, const QString& name)
{
    const QString text = query.GetAttribute(name);
    bool ok = false;
    const int value = text.toInt(&ok);
    return ok && value >= 0 ? value : -1;
}

} // namespace

// --- TJITStreamTask ----------------------------------------------------------

void TJITStreamTask::Fail(const QString& reason, bool tellPeer)
{
    if (m_ended)
        return;
    // OnFailed may close the task: it is freed once this is through.
    TJabberIBBController::THold hold(Controller());
    // Set before any callback runs: a second Fail reached from OnFailed returns at once.
    m_ended = true;
    StopIdleTimer();
    // Comes before OnFailed, so the owner finds the partial file already dropped.
    Discard();
    if (OnFailed)
        OnFailed(reason);
    if (tellPeer)
        Close();
    else
        Controller().RemoveTask(Sid());
}

void TJITStreamTask::PeerGone()
{
    if (m_ended)
        return;
    // Without OnPeerGone the owner would hear nothing, so the loss is reported as a failure
    // instead. No close is sent, as the peer is offline.
    if (!OnPeerGone) {
        Fail(PeerGoneText, false);
        return;
    }
    TJabberIBBController::THold hold(Controller());
    m_ended = true;
    Discard();
    TJabberIBBTask::PeerGone();
}

bool TJITStreamTask::Heard(TXMLTag& packet, QString& type, TXMLTag*& query)
{
    // `m_ended` is read after Deliver, since handling the packet there may end the stream.
    if (!Deliver(packet) || m_ended)
        return false;
    type = packet.GetAttribute(QStringLiteral("type"));
    query = packet.GetFirstTag(QStringLiteral("query"));
    if (type == u"error") {
        Fail(ErrorText(packet), false);
        return false;
    }
    return true;
}

void TJITStreamTask::Expire()
{
    if (OnTimeout)
        OnTimeout();
    Fail(TimeoutText, true);
}

// --- TJITChunkSender ---------------------------------------------------------

TJITChunkSender::~TJITChunkSender() = default;

void TJITChunkSender::StartPieces(int total)
{
    // A second start is ignored; it would set the numbering back to 0 in mid-stream.
    if (m_started || Ended())
        return;
    m_started = true;
    m_total = total;
    m_next = 0;
    StartIdleTimer();
    SendNextPiece();
}

void TJITChunkSender::Schedule()
{
    // At most one turn is queued. Pieces sent on a "result" come through here too, and without the
    // flag each would add a further chain of posted sends.
    if (m_scheduled || Ended())
        return;
    m_scheduled = true;
    Post([this] {
        // Cleared before sending, so that SendNextPiece can queue the following turn.
        m_scheduled = false;
        SendNextPiece();
    });
}

void TJITChunkSender::SendNextPiece()
{
    if (!m_started || Ended())
        return;
    // The owner may close the task from OnProgress or OnDone: it is freed
    // once this piece is through, not under it.
    TJabberIBBController::THold hold(Controller());
    const int seq = m_next;
    // With 3 pieces, number 2 is the last. With a total of 0, piece 0 is the last as well, since 1
    // >= 0.
    const bool last = seq + 1 >= m_total;
    QByteArray data;
    try {
        // A stream of no piece still sends piece 0 (empty) to carry `close`.
        if (seq < m_total)
            data = PieceData(seq);
    } catch (const std::exception& e) {
        // The peer still waits for pieces, so it is sent a close.
        Fail(QString::fromUtf8(e.what()), true);
        return;
    }
    SendPiece(seq, m_total, data, last);
    // Advanced before OnProgress, so PiecesSent already counts this piece there and a nested send
    // cannot repeat its number.
    ++m_next;
    if (OnProgress)
        OnProgress(seq, m_total);
    if (!last) {
        Schedule();
        return;
    }
    // Ended before OnDone, so that no OnFailed can follow it.
    MarkEnded();
    StopIdleTimer();
    if (OnDone)
        OnDone();
    // The peer ends its side at the `close`; nothing more comes for this sid.
    Controller().RemoveTask(Sid());
}

void TJITChunkSender::Receive(TXMLTag& packet)
{
    QString type;
    TXMLTag* query = nullptr;
    if (!Heard(packet, type, query))
        return;
    // The last piece removes the task, so a close that arrives here comes before the stream was
    // through.
    if (type == u"set" && query && query->TagExists(QStringLiteral("close"))) {
        Fail(PeerClosedText, false);
        return;
    }
    // The requester answers each piece; an answer may send the next one
    // before the loop's turn comes.
    if (type == u"result" && m_started)
        SendNextPiece();
}

// --- TJITFileChunks ----------------------------------------------------------

TJITFileChunks::~TJITFileChunks() = default;

bool TJITFileChunks::OpenSource(const QString& path, QString* error)
{
    m_source.setFileName(path);
    if (!QFileInfo(path).isFile() || !m_source.open(QIODevice::ReadOnly)) {
        if (error)
            *error = QStringLiteral("cannot read %1").arg(path);
        return false;
    }
    // Read once: the announced piece total rests on this size. A file of 10,000 bytes counts as 4
    // pieces (10,000 / 3,072, rounded up), though three reads of up to 4,096 bytes empty it.
    m_size = m_source.size();
    m_encoder = std::make_unique<TIBBChunkEncoder>(m_source, m_size);
    return true;
}

void TJITFileChunks::StartFile()
{
    if (!m_encoder) {
        Fail(QStringLiteral("cannot read %1").arg(m_source.fileName()), true);
        return;
    }
    StartPieces(m_encoder->TotalSeq());
}

QByteArray TJITFileChunks::PieceData(int)
{
    // The number is not used: the encoder runs one continuous deflate stream, so pieces must be
    // drawn once each and in order, as SendNextPiece does.
    QByteArray piece = m_encoder->NextPiece();
    if (m_encoder->AtEnd())
        m_source.close();
    return piece;
}

// --- TJITChunkReceiver -------------------------------------------------------

TJITChunkReceiver::~TJITChunkReceiver() = default;

void TJITChunkReceiver::Receive(TXMLTag& packet)
{
    QString type;
    TXMLTag* query = nullptr;
    if (!Heard(packet, type, query))
        return;
    // A "result", such as the answer to the request itself, carries no piece.
    if (type != u"set")
        return;
    const bool close = query->TagExists(QStringLiteral("close"));
    const TXMLTag* data = query->GetFirstTag(QStringLiteral("data"));
    if (!data) {
        // A bare close before any piece: the peer cancelled.
        if (close)
            Fail(PeerClosedText, false);
        return;
    }
    const int seq = Counter(*query, QStringLiteral("seq"));
    const int total = Counter(*query, QStringLiteral("totalseq"));
    try {
        if (seq < 0 || total < 0)
            throw EIBBStreamError("a piece without its counters");
        // `m_seq` starts at -1, so the first piece must be 0. Repeated and skipped numbers both
        // fail, because the data only makes sense joined in order.
        if (seq != m_seq + 1)
            throw EIBBStreamError("piece out of order");
        // Piece 0 sets the total; later pieces must repeat it.
        if (m_seq >= 0 && total != m_total)
            throw EIBBStreamError("the piece total changed");
        // Pieces past the announced total exist only for an empty stream.
        if (seq >= total && !(seq == 0 && total == 0))
            throw EIBBStreamError("piece past the total");
        const auto decoded = QByteArray::fromBase64Encoding(data->Data().toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
        if (!decoded)
            throw EIBBStreamError("the piece is not Base64");
        // Recorded and answered only after the checks, but before TakePiece: the "result" confirms
        // arrival, not that the bytes were stored.
        m_seq = seq;
        m_total = total;
        if (m_answer)
            Send(NewPacket(QStringLiteral("result"), packet.GetAttribute(QStringLiteral("id")), nullptr));
        TakePiece(seq, total, *decoded);
        if (OnProgress)
            OnProgress(seq, total);
        if (close) {
            StopIdleTimer();
            Finish(seq, total);
            // Only after Finish: if that throws, Fail must still find the stream open, or it would
            // return without discarding and reporting.
            MarkEnded();
            Controller().RemoveTask(Sid());
        }
    } catch (const std::exception& e) {
        // After the peer's close there is no stream left to close.
        Fail(QString::fromUtf8(e.what()), !close);
    }
}

// --- TIBBFileSink ------------------------------------------------------------

TIBBFileSink::TIBBFileSink() = default;

TIBBFileSink::~TIBBFileSink()
{
    Discard();
}

bool TIBBFileSink::Open(const QString& target, qint64 expectedSize, QString* error)
{
    // Opening again drops an unfinished earlier file first.
    Discard();
    m_target = target;
    m_expected = expectedSize;
    m_written = 0;
    m_file = std::make_unique<SafeFileWriter>(target);
    // A refusal here or a failed open resets `m_file`, so that Write and Commit throw instead of
    // using a writer that never opened.
    if (!DropTargetLink(target, error)) {
        m_file.reset();
        return false;
    }
    if (!m_file->open(QIODevice::WriteOnly)) {
        if (error)
            *error = m_file->errorString();
        m_file.reset();
        return false;
    }
    m_decoder.reset();
    return true;
}

bool TIBBFileSink::IsOpen() const
{
    return m_file != nullptr;
}

void TIBBFileSink::Write(int seq, int total, const QByteArray& deflated)
{
    if (!m_file)
        throw EIBBStreamError("no target for the pieces");
    if (seq == 0) {
        // A file is never longer than its announced size, nor than the
        // pieces could carry: ⌈size / 3072⌉ pieces of up to 4,096 bytes read.
        const qint64 cap = m_expected >= 0 ? m_expected : qint64(total) * TIBBChunkEncoder::PieceDivisor;
        // With no announced size, 4 pieces give a cap of 4 * 3,072 = 12,288 bytes.
        m_decoder = std::make_unique<TIBBChunkDecoder>(cap);
    }
    if (!m_decoder)
        throw EIBBStreamError("piece out of order");
    const QByteArray plain = m_decoder->Feed(seq, deflated);
    // A piece may inflate to nothing yet; then there is nothing to write.
    if (!plain.isEmpty() && m_file->write(plain) != plain.size())
        throw EIBBStreamError("cannot write the file");
    m_written += plain.size();
}

void TIBBFileSink::Commit(int seq, int total)
{
    if (!m_file)
        throw EIBBStreamError("no target for the pieces");
    const bool empty = total == 0;
    // Of 4 pieces, the close must come with number 3; an empty stream closes with number 0.
    if (empty ? seq != 0 : seq + 1 != total)
        throw EIBBStreamError("the stream closed before its last piece");
    if (!empty && !(m_decoder && (m_decoder->Finished() || total == 1)))
        throw EIBBStreamError("the compressed stream did not end");
    // With no announced size, 4 pieces must give more than 9,216 and at most 12,288 bytes. 10,000
    // fits; 9,216 would have been sent as 3 pieces.
    const bool sizeFits = m_expected >= 0
                              ? m_written == m_expected
                              : (empty ? m_written == 0
                                       : m_written > qint64(total - 1) * TIBBChunkEncoder::PieceDivisor &&
                                             m_written <= qint64(total) * TIBBChunkEncoder::PieceDivisor);
    if (!sizeFits)
        throw EIBBStreamError("the file size does not match");
    if (!m_file->commit())
        throw EIBBStreamError("cannot write the file");
    // With the writer gone, a later Discard or the destructor has nothing to cancel.
    m_file.reset();
    m_decoder.reset();
}

void TIBBFileSink::Discard()
{
    // May be called repeatedly. Target, expected size and bytes written stay readable afterwards.
    if (m_file) {
        m_file->cancelWriting();
        m_file.reset();
    }
    m_decoder.reset();
}
