#pragma once

#include "TJabberIBBTask.h"

#include "TIBBChunkStream.h"

#include <QByteArray>
#include <QFile>
#include <QString>

#include <memory>

class SafeFileWriter;

// What sending and receiving streams share: one failure report and the end
// it brings.
class TJITStreamTask : public TJabberIBBTask
{
public:
    using TJabberIBBTask::TJabberIBBTask;

    // An error packet of the peer, the peer's close before the end, bad or
    // unreadable data, the idle time-out, or the peer going offline when
    // no OnPeerGone is set. Fires at most once.
    std::function<void(const QString& reason)> OnFailed;
    bool Ended() const { return m_ended; }
    // Ends the stream (what it left is undone) with OnPeerGone, or else
    // OnFailed; nothing goes to the peer.
    void PeerGone() override;

protected:
    // OnFailed, then the end of the task; `tellPeer` sends the close first.
    void Fail(const QString& reason, bool tellPeer);
    void Expire() override;
    // OnData for the packet; false when nothing more is to be done with it:
    // the stream ended, the packet carries nothing, or it is the peer's
    // "error", which fails the task.
    bool Heard(TXMLTag& packet, QString& type, TXMLTag*& query);
    // Undo what a failed stream left (a partial file).
    virtual void Discard() {}
    void MarkEnded() { m_ended = true; }

private:
    bool m_ended = false;
};

// A task that sends a stream of data pieces. Pieces go out one per turn of
// the event loop (never from a nested loop) and also on each "result" the
// peer answers a piece with; each piece number goes out once and in order.
// A stream of no piece still sends one: `seq` "0", `totalseq` "0", empty
// `data` and `close`, so the receiver learns it ended.
//
// Exactly one of OnDone and OnFailed fires, then the task removes itself.
// Close() by the owner fires neither.
class TJITChunkSender : public TJITStreamTask
{
public:
    using TJITStreamTask::TJITStreamTask;
    ~TJITChunkSender() override;

    // After each piece sent: its number and the total.
    std::function<void(int seq, int total)> OnProgress;
    // The last piece (with `close`) went out.
    std::function<void()> OnDone;

    bool Sending() const { return m_started && !Ended(); }
    int PiecesSent() const { return m_next; }
    int PieceTotal() const { return m_total; }

    void Receive(TXMLTag& packet) override;

protected:
    // Starts the stream of `total` pieces; PieceData gives piece n's bytes
    // (sent as Base64). Throws nothing: failures end the task.
    void StartPieces(int total);
    virtual QByteArray PieceData(int seq) = 0;

private:
    void SendNextPiece();
    void Schedule();

    int m_total = 0;
    int m_next = 0;
    bool m_started = false;
    bool m_scheduled = false;
};

// Sends a local file's pieces as peers count them: ⌈size / 3072⌉ pieces,
// each the deflated form of the next (up to) 4,096 bytes read, one deflate
// stream at the default level.
class TJITFileChunks : public TJITChunkSender
{
public:
    using TJITChunkSender::TJITChunkSender;
    ~TJITFileChunks() override;

    qint64 SourceSize() const { return m_size; }

protected:
    // Opens the file for reading; false with a reason when it cannot.
    bool OpenSource(const QString& path, QString* error);
    // Starts the pieces of the opened file (a file that failed to open fails the task).
    void StartFile();
    QByteArray PieceData(int seq) override;

private:
    QFile m_source;
    qint64 m_size = 0;
    std::unique_ptr<TIBBChunkEncoder> m_encoder;
};

// A task that receives a stream of data pieces, in order from 0 and only
// from its peer (the controller drops anyone else's). OnProgress follows
// every piece; at the piece with `close` the subclass decides whether the
// stream is complete: OnDone or OnFailed, exactly one of them, then the
// task ends. Garbage (bad Base64, a piece out of order, data that does not
// inflate or grows past its limit) fails the task and closes the stream.
class TJITChunkReceiver : public TJITStreamTask
{
public:
    using TJITStreamTask::TJITStreamTask;
    ~TJITChunkReceiver() override;

    std::function<void(int seq, int total)> OnProgress;

    int LastSeq() const { return m_seq; }
    int PieceTotal() const { return m_total; }

    void Receive(TXMLTag& packet) override;

protected:
    // The requesting side of a share answers each piece with a "result".
    void SetAnswerPieces(bool answer) { m_answer = answer; }
    // Piece `seq` of `total` with its decoded bytes; throws EIBBStreamError.
    virtual void TakePiece(int seq, int total, const QByteArray& bytes) = 0;
    // The piece with `close` was taken: complete (fires its own done) or throws.
    virtual void Finish(int seq, int total) = 0;

private:
    int m_seq = -1;
    int m_total = 0;
    bool m_answer = false;
};

// A received file: pieces inflated into one zlib stream and written to a
// temporary file beside the target, which takes the target's name only when
// the stream is complete: the piece with `close` is number totalseq - 1 (or
// 0 of 0), the zlib stream ended (a single piece may end on a sync flush, as
// peers send a one-piece file), and the bytes written equal the expected
// size, or, when none was announced, fit the piece count (⌈size / 3072⌉).
// Anything else deletes the temporary file: no partial file looks complete.
class TIBBFileSink
{
public:
    TIBBFileSink();
    ~TIBBFileSink();
    TIBBFileSink(const TIBBFileSink&) = delete;
    TIBBFileSink& operator=(const TIBBFileSink&) = delete;

    // Opens the target; `expectedSize` < 0: unknown. False with a reason
    // when the file cannot be made.
    bool Open(const QString& target, qint64 expectedSize, QString* error);
    bool IsOpen() const;
    const QString& Target() const { return m_target; }
    qint64 ExpectedSize() const { return m_expected; }
    qint64 BytesWritten() const { return m_written; }
    // Throws EIBBStreamError.
    void Write(int seq, int total, const QByteArray& deflated);
    // Throws EIBBStreamError when incomplete; commits the file otherwise.
    void Commit(int seq, int total);
    // Drops the temporary file.
    void Discard();

private:
    std::unique_ptr<SafeFileWriter> m_file;
    std::unique_ptr<TIBBChunkDecoder> m_decoder;
    QString m_target;
    qint64 m_expected = -1;
    qint64 m_written = 0;
};
