#pragma once

// Presence subscriptions answered as the preferences say, registrations
// with gateways and their removal, and the notices of contacts coming and
// going.

#include <QString>
#include <QStringList>

class TJabberSession;
class TXMLTag;

class TSubController
{
public:
    explicit TSubController(TJabberSession& session);
    ~TSubController();
    TSubController(const TSubController&) = delete;
    TSubController& operator=(const TSubController&) = delete;

    // Bare JIDs of the gateways the user registered with during this run.
    const QStringList& Transports() const { return m_transports; }

private:
    void Subscribe(TXMLTag* tag);
    void Unsubscribed(TXMLTag* tag);
    void SessionCallback(const QString& event, TXMLTag* tag);

    TJabberSession& m_session;
    QStringList m_transports;
    int m_listeners[5] = {-1, -1, -1, -1, -1};
};

namespace IMSub {
inline const QString RefusedText =
    QStringLiteral("The contact: %1 did not grant your subscription request.\r\nThis user may not exist.");
inline const QString RemoveQuestion = QStringLiteral("删除注册?");
inline const QString ConfirmCaption = QStringLiteral("确认");
inline const QString TimeoutText = QStringLiteral("服务没有回应，您的请求执行超时.");
inline const QString ErrorText = QStringLiteral("在执行您的请求时发生一个错误.");
inline const QString DoneText = QStringLiteral("您的请求成功执行.");
inline const QString OnlineText = QStringLiteral(" 已经联机.");
inline const QString OfflineText = QStringLiteral(" 已经脱机.");
} // namespace IMSub

// Removes the user's registration with the gateway: unless quiet, asks
// first; the reply (or 15 seconds without one) ends in a toast.
void RemoveTransport(TJabberSession& session, const QString& jid, bool quiet);

// Tells the user when contacts come online or go offline.
class TNotifyController
{
public:
    TNotifyController() = default;
    ~TNotifyController();
    TNotifyController(const TNotifyController&) = delete;
    TNotifyController& operator=(const TNotifyController&) = delete;

    void SetSession(TJabberSession& session);
    void Callback(const QString& event, TXMLTag* tag);

private:
    TJabberSession* m_session = nullptr;
    int m_listenerId = -1;
};
