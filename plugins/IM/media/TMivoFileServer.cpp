/*
 * Publishes files over TCP and keeps the port open while there is work. AddFile stores a path and
 * its bare name at the same index of two lists and starts listening; accepted sockets are wrapped
 * in connections. TakePublication turns a publication into a running transfer,
 * ConnectionDisconnected takes it off the count again, and with no publication and no transfer
 * left the port closes. The lock guards both lists and the count, not the port number or the
 * listener.
 */
#include "TMivoFileServer.h"

#include "TFileServerConnection.h"
#include "TJabberSession.h"
#include "TPrefController.h"
#include "ZarnMessageBox.h"

#include <QTcpServer>
#include <QTcpSocket>

namespace {
const QString XferPort = QStringLiteral("xfer_port");
const QString PortQuestion = QStringLiteral("新的文件传送端口要在所有文件传送结束后才能生效，您要停止现有的文件传送吗?");
const QString ConfirmCaption = QStringLiteral("确认");

// With neither separator both searches give -1, so the cut starts at 0 and the whole name stays.
// In "C:\docs/a.txt" they give 2 and 7, and the cut at 8 leaves "a.txt".
QString BareName(const QString& path)
{
    return path.mid(std::max(path.lastIndexOf(u'\\'), path.lastIndexOf(u'/')) + 1);
}
} // namespace

TMivoFileServer::TMivoFileServer(TJabberSession& session, TTickerFactory tickers, QObject* parent)
    : QObject(parent), m_session(session), m_tickers(std::move(tickers))
{
    // The fallback holds the session by reference, so the session must outlive the server.
    if (!m_tickers)
        m_tickers = [&session] { return session.CreateTicker(); };
    m_server = new QTcpServer(this);
    connect(m_server, &QTcpServer::newConnection, this, &TMivoFileServer::AcceptPending);
    m_port = m_session.Prefs().GetInt(XferPort);
    m_listenerId = m_session.RegisterCallback(QStringLiteral("/session/prefs"), [this](const QString&, TXMLTag*) { SessionCallback(); });
}

TMivoFileServer::~TMivoFileServer()
{
    // Unregistered first, so a change of preferences cannot call into a server half gone.
    m_session.UnRegisterCallback(m_listenerId);
    // Connections tell the server when they go; they go first.
    const auto connections = findChildren<TFileServerConnection*>(Qt::FindDirectChildrenOnly);
    // Left to QObject's destructor, the connections would go after the lock and the lists they
    // report to.
    for (TFileServerConnection* connection : connections)
        delete connection;
}

void TMivoFileServer::AddFile(const QString& fullPath)
{
    {
        QMutexLocker lock(&m_lock);
        m_paths << fullPath;
        m_names << BareName(fullPath);
    }
    Start();
}

void TMivoFileServer::Start()
{
    // Port 0 lets the system choose one; ServerPort tells which.
    if (!m_server->isListening())
        m_server->listen(QHostAddress::AnyIPv4, quint16(m_port));
}

void TMivoFileServer::StopListening()
{
    m_server->close();
}

bool TMivoFileServer::Listening() const
{
    return m_server->isListening();
}

quint16 TMivoFileServer::ServerPort() const
{
    return m_server->serverPort();
}

int TMivoFileServer::RunningTransfers() const
{
    QMutexLocker lock(&m_lock);
    return m_running;
}

int TMivoFileServer::Published() const
{
    QMutexLocker lock(&m_lock);
    return int(m_paths.size());
}

void TMivoFileServer::AcceptPending()
{
    while (QTcpSocket* socket = m_server->nextPendingConnection())
        new TFileServerConnection(*this, socket);
}

QString TMivoFileServer::TakePublication(const QString& name)
{
    QMutexLocker lock(&m_lock);
    // Two files with the same bare name are handed out in the order they were published.
    const qsizetype at = m_names.indexOf(name);
    if (at < 0)
        return {};
    const QString path = m_paths.takeAt(at);
    m_names.removeAt(at);
    ++m_running;
    return path;
}

void TMivoFileServer::ConnectionDisconnected(bool served)
{
    bool idle = false;
    {
        QMutexLocker lock(&m_lock);
        // Only a connection that took a file ran a transfer; a 404 must not
        // end the count of one still running.
        if (served && m_running > 0)
            --m_running;
        idle = m_paths.isEmpty() && m_running == 0;
    }
    // Closing ends the listening; sockets already accepted are not closed by it.
    if (idle)
        StopListening();
}

void TMivoFileServer::SessionCallback()
{
    const int port = m_session.Prefs().GetInt(XferPort);
    if (port == m_port)
        return;
    if (Listening() || RunningTransfers() > 0) {
        if (ZarnMessageBox::Show(nullptr, PortQuestion, ConfirmCaption, ZarnMessageBox::Icon::Question,
                                 QMessageBox::Yes | QMessageBox::No) == QMessageBox::Yes) {
            StopListening();
            const auto connections = findChildren<TFileServerConnection*>(Qt::FindDirectChildrenOnly);
            for (TFileServerConnection* connection : connections)
                delete connection;
            // Locked after the deletes: a connection reporting its end takes the same mutex, which
            // is not recursive.
            QMutexLocker lock(&m_lock);
            m_running = 0;
        }
    }
    // Taken over even when the user declines: a listener still open keeps its old port, and the
    // next Start uses the new one.
    m_port = port;
}
