#pragma once

#include "TJITStreamTasks.h"

// Offers a file in band and, once the peer accepts, sends it: ⌈size / 3072⌉
// pieces, each the deflated form of the next 4,096 bytes read (peers count
// pieces that way), one deflate stream at the default level.
//
//   auto task = std::make_unique<TJITSendFile>(controller, sid, peer, path);
//   task->OnProgress = ...; task->OnDone = ...; task->OnFailed = ...;
//   TJITSendFile* raw = task.get();
//   controller.AddTask(sid, std::move(task));
//   raw->Request(id);   // the peer's "result" under `id` starts the pieces
class TJITSendFile : public TJITFileChunks
{
public:
    // `path`: the local file; the offer names its bare file name.
    TJITSendFile(TJabberIBBController& controller, const QString& sid, const QString& peer, const QString& path);

    const QString& FileName() const { return m_fileName; }
    const QString& Path() const { return m_path; }
    qint64 FileSize() const { return SourceSize(); }

    // Fired when the peer accepts, just before the pieces start.
    std::function<void()> OnAccepted;

    // The offer: a "set" under the caller's id with `taskinfo` of task type
    // "sendfile" and the bare file name. The idle time-out starts with the
    // acceptance, not here: the peer's user may take their time.
    void Request(const QString& id);
    // The acceptance arrived (Receive sees it by itself): OnAccepted, then
    // the file goes out. Nothing when sending started already.
    void DoAccepted();

    void Receive(TXMLTag& packet) override;

private:
    QString m_path;
    QString m_fileName;
    QString m_offerId;
    bool m_accepted = false;
};

// Receives a file offered in band. The owner picks the target (after its
// overwrite question) with SetTarget, then accepts with Acknowledge.
//
//   // from the "sendfile" offer handler:
//   auto task = std::make_unique<TJITRcvFile>(controller, sid, from, offeredName);
//   if (task->SafeName().isEmpty()) refuse...
//   ... later: task->SetTarget(folder + "/" + task->SafeName(), sizeOrMinus1, &error);
//   task->Acknowledge(offerId);
class TJITRcvFile : public TJITChunkReceiver
{
public:
    TJITRcvFile(TJabberIBBController& controller, const QString& sid, const QString& peer, const QString& offeredName);
    ~TJITRcvFile() override;

    // The name the offer carried, as sent.
    const QString& OfferedName() const { return m_offeredName; }
    // PeerBaseName of it: empty for "", ".", "..", names with control
    // characters; the only name to create a file under.
    QString SafeName() const;

    // Where the pieces go; `expectedSize` < 0 when no size was announced.
    // False (with a reason) when the file cannot be made.
    bool SetTarget(const QString& path, qint64 expectedSize, QString* error = nullptr);
    const QString& Target() const;
    qint64 BytesWritten() const;

    // The acceptance: a "result" under the offer's id; starts the idle time-out.
    void Acknowledge(const QString& id);

    // The file is complete under its target name.
    std::function<void(const QString& path)> OnDone;

protected:
    void TakePiece(int seq, int total, const QByteArray& bytes) override;
    void Finish(int seq, int total) override;
    void Discard() override;

private:
    QString m_offeredName;
    TIBBFileSink m_sink;
};
