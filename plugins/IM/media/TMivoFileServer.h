#pragma once

#include "TTicker.h"

#include <QMutex>
#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>

class QTcpServer;
class TJabberSession;

// Lets a contact fetch a published file once over TCP. Each direction of a
// connection is one zlib stream carrying a small HTTP/1.0 exchange. The
// server listens only while something is published or being served.
class TMivoFileServer : public QObject
{
    Q_OBJECT

public:
    // The port comes from the session's "xfer_port"; `tickers` time out idle
    // connections (empty: the session's).
    explicit TMivoFileServer(TJabberSession& session, TTickerFactory tickers = {}, QObject* parent = nullptr);
    ~TMivoFileServer() override;

    // Publishes the file under its bare name for one fetch.
    void AddFile(const QString& fullPath);
    bool Listening() const;
    quint16 ServerPort() const;
    int Port() const { return m_port; }
    int RunningTransfers() const;
    int Published() const;
    void SessionCallback();

    // Connection side, GUI thread.
    // The path published under `name`, consumed; empty when there is none.
    QString TakePublication(const QString& name);
    void ConnectionDisconnected(bool served);
    std::unique_ptr<TTicker> CreateTicker() const { return m_tickers(); }

private:
    void Start();
    void StopListening();
    void AcceptPending();

    TJabberSession& m_session;
    TTickerFactory m_tickers;
    QTcpServer* m_server = nullptr;
    int m_port = 0;
    int m_listenerId = -1;
    // Connections may be served from other threads by a later server
    // component; the lists and the count stay behind one lock.
    mutable QMutex m_lock;
    QStringList m_paths;
    QStringList m_names;
    int m_running = 0;
};
