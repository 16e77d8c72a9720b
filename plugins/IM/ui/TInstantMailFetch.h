#pragma once

#include <QObject>
#include <QString>
#include <QThread>
#include <QUrl>

#include <atomic>
#include <memory>

// The fetch of one instant mail from a contact's one-shot file server: an
// HTTP GET inside one zlib stream per direction (RFC 1950, level 9), as
// that server speaks it. It runs on a thread of its own, so a slow or
// silent peer never holds up the windows, and every wait is bounded. The
// mail is written beside its target and moved into place only when it came
// whole; a failed fetch leaves nothing behind. Holds no window.
class TInstantMailFetch : public QObject
{
    Q_OBJECT
public:
    struct Limits
    {
        int connectMs = 15000;
        int idleMs = 30000;                      // silence allowed between two reads
        qint64 maxBytes = qint64(64) << 20;      // ceiling for any announced or sent body
    };

    // `url` is the "http://" address; `targetFile` the full path to write.
    TInstantMailFetch(const QUrl& url, const QString& targetFile, const Limits& limits, QObject* parent = nullptr);
    // Asks the worker to stop and waits for it (a slice of a wait at most);
    // a fetch freed this way reports nothing more.
    ~TInstantMailFetch() override;

    void Start();

signals:
    // The TCP connection is up (before the request goes out).
    void connected();
    // The mail is stored (`ok`), or why not.
    void finished(bool ok, const QString& reason);

private:
    void Run();

    QUrl m_url;
    QString m_targetFile;
    Limits m_limits;
    std::atomic_bool m_cancel{false};
    std::unique_ptr<QThread> m_thread;
};
