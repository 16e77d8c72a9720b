#pragma once

#include "TJITStreamTasks.h"

// Asks a contact for its share list in band and collects the pieces (slices
// of one Base64 text of one zlib stream), answering each with a "result".
// At the piece with `close` the text is decoded and inflated (both capped)
// and OnList gets the list's UTF-8 XML. An iq "error" for the sid (the
// contact refused) ends it with OnFailed and the error's text.
//
//   auto task = std::make_unique<TJITGetShareList>(controller, NewGuidSid(), contactFullJid);
//   task->OnList = ...; task->OnFailed = ...;
//   TJITGetShareList* raw = task.get();
//   controller.AddTask(raw->Sid(), std::move(task));
//   raw->Request();
class TJITGetShareList : public TJITChunkReceiver
{
public:
    // Caps of what a contact may make us hold.
    static constexpr qsizetype MaxBase64Chars = 32 * 1024 * 1024;
    static constexpr qint64 MaxListBytes = 64 * 1024 * 1024;

    TJITGetShareList(TJabberIBBController& controller, const QString& sid, const QString& peer);

    std::function<void(const QByteArray& listXml)> OnList;

    // The request: a "set" with `taskinfo` of task type "getsharelist";
    // starts the idle time-out.
    void Request();

protected:
    void TakePiece(int seq, int total, const QByteArray& bytes) override;
    void Finish(int seq, int total) override;

private:
    QByteArray m_text;
};

// Asks a contact for one shared file in band and writes it to a target
// (see TIBBFileSink: complete only when the size fits), answering each
// piece with a "result".
//
//   auto task = std::make_unique<TJITGetShareFile>(controller, sid, contact, remotePath);
//   if (!task->SetTarget(localPath, sizeFromListOrMinus1, &error)) ...
//   task->OnProgress / OnDone / OnFailed = ...;
//   add it, then raw->Request();
class TJITGetShareFile : public TJITChunkReceiver
{
public:
    TJITGetShareFile(TJabberIBBController& controller, const QString& sid, const QString& peer, const QString& remotePath);
    ~TJITGetShareFile() override;

    const QString& RemotePath() const { return m_remotePath; }
    bool SetTarget(const QString& path, qint64 expectedSize, QString* error = nullptr);
    const QString& Target() const;
    qint64 ExpectedSize() const;
    qint64 BytesWritten() const;

    std::function<void(const QString& path)> OnDone;

    // The request: a "set" with `taskinfo` of task type "getsharefile" and
    // `filename` = the remote path as listed; starts the idle time-out.
    void Request();

protected:
    void TakePiece(int seq, int total, const QByteArray& bytes) override;
    void Finish(int seq, int total) override;
    void Discard() override;

private:
    QString m_remotePath;
    TIBBFileSink m_sink;
};

// Serves the own share list in band: zlib (default level) of the list text,
// Base64, slices of 4,096 characters; the serving side's checks come first
// (see TIBBShareServer), this task only streams.
class TJITSendShareList : public TJITChunkSender
{
public:
    static constexpr int PieceChars = 4096;

    TJITSendShareList(TJabberIBBController& controller, const QString& sid, const QString& peer, const QByteArray& listText);

    // Answers the request (a "result" under its id, with the sid) and starts the pieces.
    void Start(const QString& requestId);

protected:
    QByteArray PieceData(int seq) override;

private:
    QByteArray m_base64;
};

// Serves one shared file in band, pieces as TJITSendFile's. The path must
// have passed the serving side's checks.
class TJITSendShareFile : public TJITFileChunks
{
public:
    TJITSendShareFile(TJabberIBBController& controller, const QString& sid, const QString& peer, const QString& path);

    const QString& Path() const { return m_path; }

    // Answers the request and starts the pieces; a file that cannot be
    // opened gets an iq "error" for the sid instead and fails the task.
    void Start(const QString& requestId);

private:
    QString m_path;
};
