#pragma once

#include <QObject>
#include <QString>
#include <memory>

class TBlockDeflater;
class TMediaContext;
class TUDPTransferTask;
struct TUDPOffer;

namespace Transfer {

// Streams the own share list or one shared file to the contact whose share
// browser asked for it over UDP, as the transfer window streams a file
// (zlib's default level). It frees itself when the stream is over or broken.
class TShareTask : public QObject
{
    Q_OBJECT
public:
    TShareTask(TMediaContext& context, const TUDPOffer& offer, const QString& file);
    ~TShareTask() override;

    const QString& FileName() const { return m_file; }
    const QString& Requester() const { return m_requester; }

    void TaskStatus(const QString& status);
    void TaskError(const QString& status);
    void StartSending();
    void SendNextBlock();

private:
    void Finish();

    std::unique_ptr<TUDPTransferTask> m_task;
    std::unique_ptr<TBlockDeflater> m_blocks;
    QString m_requester;
    QString m_file;
    bool m_done = false;
};

} // namespace Transfer

// The handlers of "sharelist" and "sharefile" requests, after the
// negotiation's permission check and question. A requested path's "\"
// reads as "/"; a file outside the shared folders is denied.
void ServeShareListUDP(TMediaContext& context, const TUDPOffer& offer);
void ServeShareFileUDP(TMediaContext& context, const TUDPOffer& offer);
