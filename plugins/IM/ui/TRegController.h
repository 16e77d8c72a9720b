#pragma once

#include <QObject>
#include <QStringList>
#include <functional>
#include <memory>
#include <vector>

class TJabberSession;
class TXMLTag;

// Opens the service registration wizard when a service asks for it: on
// "/session/register", and when a presence sent to a watched service comes
// back with error 407 (registration required; also told by the condition
// "registration-required" alone).
class TRegController : public QObject
{
    Q_OBJECT
public:
    TRegController();
    ~TRegController() override;

    void SetSession(TJabberSession& session);
    void MonitorImplicitRegJID(const QString& jid, bool full);
    int PendingCount() const { return int(m_pending.size()); }

    // Starts the wizard for a service; the services' wizard comes with the
    // directory windows, until then the JIDs are kept in Started.
    std::function<void(const QString& serviceJid)> StartWizard;
    QStringList Started;

private:
    struct TRegProxy;
    void Fired(TRegProxy* proxy, TXMLTag* tag);
    void Start(const QString& jid);

    TJabberSession* m_session = nullptr;
    int m_listenerId = -1;
    std::vector<std::unique_ptr<TRegProxy>> m_pending;
};
