#pragma once

// Instant mail between two sessions: the in-band packets each session
// receives go to its own controller, and the test keeps the pieces that
// reach the receiver.
#include "IMConstants.h"
#include "TInstantForm.h"
#include "TJabberIBBController.h"
#include "TJabberSession.h"
#include "TMessagingMedia.h"
#include "TUDPTransferTask.h"
#include "TXMLTag.h"

#include <QApplication>
#include <QFileInfo>
#include <QPointer>
#include <QTimer>
#include <QUuid>

struct IBBPiece
{
    int seq = -1;
    int total = -1;
    QByteArray data64;
    bool close = false;
};

inline QString IbbPath()
{
    return QStringLiteral("/packet/iq/query[@xmlns=\"%1\"]").arg(IMConst::IbbNS);
}

// Routes a session's in-band packets into a controller, recording the data pieces.
class IBBRoute
{
public:
    IBBRoute(TJabberSession& session, TJabberIBBController& controller) : m_session(session)
    {
        m_id = session.RegisterCallback(IbbPath(), [this, &controller](const QString&, TXMLTag* tag) {
            if (!tag)
                return;
            if (TXMLTag* query = tag->GetFirstTag(QStringLiteral("query")); query && query->TagExists(QStringLiteral("data"))) {
                IBBPiece piece;
                piece.seq = query->GetAttribute(QStringLiteral("seq")).toInt();
                piece.total = query->GetAttribute(QStringLiteral("totalseq")).toInt();
                piece.data64 = query->GetBasicText(QStringLiteral("data")).toLatin1();
                piece.close = query->TagExists(QStringLiteral("close"));
                pieces.push_back(piece);
            }
            packets << tag->GetAttribute(QStringLiteral("type"));
            controller.Dispatch(*tag);
        });
    }
    ~IBBRoute() { m_session.UnRegisterCallback(m_id); }
    std::vector<IBBPiece> pieces;
    QStringList packets;

private:
    TJabberSession& m_session;
    int m_id = -1;
};

// The open mail windows in read mode.
inline QList<TInstantForm*> ReadWindows()
{
    QList<TInstantForm*> forms;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (auto* form = qobject_cast<TInstantForm*>(top); form && form->Mode() == TInstantForm::ModeRead)
            forms << form;
    return forms;
}

// The file names of the mails shown in read windows now.
inline QStringList OpenMailNames()
{
    QStringList names;
    for (TInstantForm* form : ReadWindows())
        if (form->isVisible())
            names << QFileInfo(form->MailFile()).fileName();
    return names;
}

inline void CloseMailWindows()
{
    QList<QPointer<QWidget>> forms;
    for (QWidget* top : QApplication::topLevelWidgets())
        if (qobject_cast<TInstantForm*>(top))
            forms << top;
    for (const QPointer<QWidget>& form : forms)
        delete form.data();
}

// Two ends of a UDP transfer in one process: whatever one sends the other
// receives, each report arriving from the event loop as the transport's would.
class LoopbackUDPTask : public TUDPTransferTask
{
public:
    explicit LoopbackUDPTask(const QString& id) : m_id(id) {}
    QPointer<LoopbackUDPTask> peer;
    // When set, connecting fails: the task reports an error while "connecting".
    bool unreachable = false;
    QString TaskId() const override { return m_id; }
    QString Status() const override { return m_status; }
    void Send(const QByteArray& message) override
    {
        // Like a datagram, the message is on its way even if this end goes.
        QPointer<LoopbackUDPTask> self(this);
        QPointer<LoopbackUDPTask> target(peer);
        QTimer::singleShot(0, [self, target, message] {
            if (target)
                emit target->OnReceived(message);
            if (self)
                self->Report(QStringLiteral("sended"));
        });
    }
    void SendEnd() override { Send(QByteArray()); }
    void ConnectTo(const QStringList&) override
    {
        QPointer<LoopbackUDPTask> self(this);
        QTimer::singleShot(0, [self] {
            if (!self)
                return;
            if (self->unreachable || !self->peer) {
                emit self->OnError(QStringLiteral("no candidate answered"));
                if (self->peer)
                    emit self->peer->OnError(QStringLiteral("no candidate answered"));
                return;
            }
            self->Report(QStringLiteral("connected"));
            self->peer->Report(QStringLiteral("connected"));
        });
    }
    void Report(const QString& status)
    {
        m_status = status;
        emit OnStatus(status);
    }

private:
    QString m_id;
    QString m_status = QStringLiteral("connecting");
};

// A media part that hands out the sending end of a loopback pair; the
// receiving end waits for the offer.
class LoopbackMedia : public TMessagingMedia
{
public:
    std::unique_ptr<TUDPTransferTask> CreateUDPTask(const QString& guid, QObject*) override
    {
        auto task = std::make_unique<LoopbackUDPTask>(guid);
        sender = task.get();
        return task;
    }
    QStringList UDPHostList() const override { return {QStringLiteral("127.0.0.1:5224")}; }
    QPointer<LoopbackUDPTask> sender;
};
