#pragma once

// The messaging windows over a session of the test's own root: the main
// window made the way the host frame makes it, and the windows the core
// talks to installed.
#include "SessionTestSupport.h"
#include "TMivoWindows.h"
#include "TfrmMivo.h"
#include "TfrmDockable.h"
#include "TfrmRiser.h"

#include <QApplication>
#include <QLabel>
#include <memory>

// Runs what is posted (messages of the bus, deferred deletes) without waiting.
inline void RunPosted()
{
    for (int i = 0; i < 3; ++i) {
        QCoreApplication::sendPostedEvents();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        QCoreApplication::processEvents();
    }
}

// The text of the toast showing now, empty when none.
inline QString ToastText()
{
    TfrmRiser* toast = TfrmRiser::Current();
    return toast && toast->isVisible() ? toast->Label1()->text() : QString();
}

// A docked chat or room window for the drop of contacts on its tab.
class Conversation : public TfrmDockable
{
public:
    Conversation(bool room, const QString& jid) : room_(room), jid_(jid) {}
    bool IsChatWindow() const override { return !room_; }
    bool IsRoomWindow() const override { return room_; }
    QString PartnerJid() const override { return jid_; }

private:
    bool room_;
    QString jid_;
};

class MivoRig
{
public:
    explicit MivoRig(quint16 port = 1, const QString& server = QStringLiteral("localhost"))
        : rig(std::make_unique<SessionRig>(QStringLiteral("demo"), QStringLiteral("secret"), port, server))
    {
        MainSession = rig->session.get();
        windows = &TMivoWindows::Install();
        windows->ClearDebugLines();
        mivo = new TfrmMivo;
        mivo->SetContactList({nullptr,
                              [this](const QString& login, const QString& status) {
                                  loginText = login;
                                  statusText = status;
                              },
                              [this] { ++animationHidden; },
                              [this](const QString& event) { rosterEvents << event; },
                              nullptr, nullptr, nullptr});
        rig->session->RegisterCallback(QStringLiteral("/session/connecting"), [this](const QString&, TXMLTag*) { ++connecting; });
    }
    ~MivoRig()
    {
        delete TfrmRiser::Current();
        delete mivo;
        RunPosted();
        MainSession = nullptr;
        rig.reset();
    }
    TJabberSession& session() const { return *rig->session; }
    void Fire(const QString& event)
    {
        session().FireEvent(event, nullptr);
        RunPosted();
    }
    int Lines(const QString& prefix) const
    {
        int n = 0;
        for (const QString& line : windows->DebugLines())
            n += line.startsWith(prefix);
        return n;
    }

    std::unique_ptr<SessionRig> rig;
    TMivoWindows* windows = nullptr;
    TfrmMivo* mivo = nullptr;
    QString loginText;
    QString statusText;
    int animationHidden = 0;
    QStringList rosterEvents;
    int connecting = 0;
};

// The platform values and SMS gateway template a test sets for the
// process; cleared when the test ends, so later logins do not take them.
class PlatformSmsValues
{
public:
    PlatformSmsValues(TMivoWindows& windows, const QString& server, const QString& user) : windows_(windows)
    {
        windows_.SetPlatformValues(server, {server, 0, user, QString()});
    }
    ~PlatformSmsValues()
    {
        windows_.ClearPlatformValues();
        windows_.SetSmsUrl(QString());
    }
    PlatformSmsValues(const PlatformSmsValues&) = delete;
    PlatformSmsValues& operator=(const PlatformSmsValues&) = delete;

private:
    TMivoWindows& windows_;
};
