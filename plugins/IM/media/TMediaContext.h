#pragma once

#include "TMediaLink.h"

#include <QHash>
#include <QList>
#include <QObject>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <QUuid>
#include <QWidget>
#include <functional>
#include <memory>

class TFactoryResponder;
class TJabberSession;
class TMivoBaseUDPTask;
class TMivoFileServer;
class TShareListState;
class TMivoUDPController;
class TXMLTag;
class TfrmMivoWB;

// An offer that came in over "Mivo:iq:udp", with the task made for it.
struct TUDPOffer
{
    TMivoBaseUDPTask* Task = nullptr;
    QString From;
    QString Id;
    QString Type;
    QString Desc;
    QString FileName;
    qint64 FileSize = 0;
    QStringList Hosts;
    QStringList FileNames;
    QStringList FileSizes;
};

// What goes into an offer besides the task id and the candidates.
struct TUDPOfferBody
{
    QString Type;
    // "true" or "false"; empty leaves the element out.
    QString Sync;
    bool HasDesc = false;
    QString Desc;
    QString FileName;
    qint64 FileSize = -1;
    QStringList FileNames;
    QStringList FileSizes;
};

// The media state of one messaging session: its peer-to-peer controller and
// the negotiation of tasks with the session's contacts. One per session, so
// that two clients can live in one process.
class TMediaContext : public QObject
{
    Q_OBJECT

public:
    struct Options
    {
        int Port = 5224;
        // Empty: the session's tickers, the system tick, port 5225.
        TTickerFactory Tickers;
        std::function<quint32()> Clock;
        quint16 ProbePort = 0;
        // Empty: the messaging configuration folder.
        QString ConfigFolder;
    };
    using TOfferHandler = std::function<void(const TUDPOffer&)>;

    TMediaContext(TJabberSession& session, Options options, QObject* parent = nullptr);
    ~TMediaContext() override;

    TJabberSession& Session() const { return m_session; }
    TMivoUDPController& Controller() const { return *m_controller; }
    TMivoFileServer& FileServer() const { return *m_fileServer; }
    // The share-list state of the session's current user.
    TShareListState& Shares();
    // For requests for shared files: the path lies inside a folder the user shares.
    bool IsSharedPath(const QString& path);

    // Answers "Mivo:iq:udp" requests of its own session; the program's
    // responders route the main session's requests here instead.
    void ListenForRequests();
    void UDPRequestCallback(TXMLTag& packet);
    void RefuseUDPRequest(const QString& to, const QString& id);
    void DenyUDPShareRequest(const QString& to, const QString& id);

    // A request's yes-or-no question, asked from the event loop once the
    // stanza that brought it has been handled: a session that ends while a
    // question is open must not end under the stanza's handler. `answer`
    // runs only while this context lives; after a session that ended it
    // hears SessionEnded, and nothing is to be sent.
    enum class Answer { Yes, No, SessionEnded };
    void AskLater(const QString& question, const QString& caption, std::function<void(Answer)> answer);

    // Who takes an offer of a type once the user (or the feature) accepts;
    // an offer of a known type without a handler is refused (406).
    void SetOfferHandler(const QString& type, TOfferHandler handler);

    // Requests to the task's peer JID; each returns the iq id.
    QString SendOffer(TMivoBaseUDPTask& task, const TUDPOfferBody& body);
    QString SendCandidates(TMivoBaseUDPTask& task);
    QString SendClose(TMivoBaseUDPTask& task);

    // The session's own record of its media windows, docked or not: a
    // docked window is no top-level widget, so a search of those loses it.
    void AddWindow(QWidget* window);
    // The recorded windows still alive, oldest first.
    QList<QWidget*> Windows() const;

    // The session's one whiteboard while it is open.
    QPointer<TfrmMivoWB>& Whiteboard() { return m_whiteboard; }
    const QPointer<TfrmMivoWB>& Whiteboard() const { return m_whiteboard; }

signals:
    // The peer closed the file transfer bound to the GUID.
    void TransferClosed(const QUuid& guid, const QString& from);
    // A contact's presence went away, after its UDP tasks heard of it: the
    // in-band tasks with it end too (the in-band controller's PeerGone).
    void PeerWentOffline(const QString& jid);

private:
    void Dispatch(TUDPOffer& offer);
    // The offer after the user's answer: to its handler, refused, or
    // dropped when nobody is left to answer.
    void Answered(const TUDPOffer& offer, Answer answer, bool withdrawn);
    void SendError(const QString& to, const QString& id, const QString& code, const QString& text);
    QString SendQuery(TMivoBaseUDPTask& task, const std::function<void(TXMLTag&)>& fill);

    TJabberSession& m_session;
    std::unique_ptr<TMivoUDPController> m_controller;
    std::unique_ptr<TMivoFileServer> m_fileServer;
    std::unique_ptr<TShareListState> m_shares;
    QString m_configFolder;
    std::unique_ptr<TFactoryResponder> m_responder;
    // A contact going offline ends its transfers at once.
    std::unique_ptr<TFactoryResponder> m_presenceWatch;
    QHash<QString, TOfferHandler> m_handlers;
    QPointer<TfrmMivoWB> m_whiteboard;
    QList<QPointer<QWidget>> m_windows;
};
