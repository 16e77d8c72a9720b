#pragma once

#include "TMivoBaseUDPTask.h"

class SafeFileWriter;

#include <functional>
#include <memory>

class TShareInflater;

namespace GetShare {

// The share browser's UDP task: one share list (kind 0) or one file
// (kind 1) streamed by the contact as deflated messages. It watches its own
// silence: the transport notices a stall only inside a message, and a peer
// that goes quiet between two blocks would leave the download waiting for
// ever.
class TShareTask : public TMivoBaseUDPTask
{
    Q_OBJECT

public:
    enum Kind { List = 0, File = 1 };

    TShareTask(TMivoUDPController& controller, const QUuid& guid, Kind kind, QString remotePath, QString targetPath, qint64 expectedSize);
    ~TShareTask() override;

    Kind TaskKind() const { return m_kind; }
    const QString& RemotePath() const { return m_remotePath; }
    const QString& TargetPath() const { return m_targetPath; }
    qint64 ExpectedSize() const { return m_expectedSize; }
    // The size the contact announced when it accepted; the list's otherwise.
    qint64 Size() const { return m_announced >= 0 ? m_announced : m_expectedSize; }
    void SetAnnouncedSize(qint64 size) { m_announced = size; }
    qint64 Written() const { return m_written; }

    // Creates (replaces) the target file and starts the inflate stream;
    // false when the file cannot be created.
    bool Open(qint64 limit);
    bool Opened() const { return bool(m_inflate); }
    // Inflates one message into the target file or `list`; false when the
    // stream is broken or gives more than announced.
    bool Take(const QByteArray& message, QByteArray* list);
    // The stream ended and gave exactly the announced bytes.
    bool Complete() const;
    // Closes the target file and removes it (a download that did not finish).
    void DiscardTarget();
    // False (and the file removed) when its last bytes could not be written.
    bool CloseTarget();

    // Calls `onStall` when nothing arrived for the transport's stall time.
    void Watch(std::function<void()> onStall);
    void Touch();
    void StopWatch();

private:
    void WatchTick();

    Kind m_kind;
    QString m_remotePath;
    QString m_targetPath;
    qint64 m_expectedSize;
    qint64 m_announced = -1;
    qint64 m_written = 0;
    std::unique_ptr<SafeFileWriter> m_target;
    std::unique_ptr<TShareInflater> m_inflate;
    std::unique_ptr<TTicker> m_watch;
    std::function<void()> m_onStall;
    quint32 m_lastActivity = 0;
};

} // namespace GetShare
