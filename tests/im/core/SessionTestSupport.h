#pragma once

// A session in a fresh installation root with a hand-driven clock, and a
// recorder of its events.
#include "IMConstants.h"
#include "ImTestSupport.h"
#include "TJabberProfile.h"
#include "TJabberSession.h"
#include "TPrefController.h"
#include "TStandardAuth.h"
#include "TTicker.h"
#include "TXMLTag.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QSslCertificate>
#include <QTimer>
#include <functional>
#include <memory>
#include <set>

// Tickers that run only when the test says so.
class ManualClock
{
public:
    class Ticker : public TTicker
    {
    public:
        explicit Ticker(ManualClock& clock) : m_clock(clock) { m_clock.m_live.insert(this); }
        ~Ticker() override { m_clock.m_live.erase(this); }
        void Start(int, std::function<void()> tick) override { m_tick = std::move(tick); }
        void Stop() override { m_tick = nullptr; }
        bool Running() const { return bool(m_tick); }
        void Fire()
        {
            const auto tick = m_tick;
            if (tick)
                tick();
        }

    private:
        ManualClock& m_clock;
        std::function<void()> m_tick;
    };

    TTickerFactory Factory()
    {
        return [this] { return std::make_unique<Ticker>(*this); };
    }
    // One tick of every running ticker; a ticker freed meanwhile is skipped.
    void Tick()
    {
        const std::set<Ticker*> snapshot = m_live;
        for (Ticker* ticker : snapshot)
            if (m_live.count(ticker) && ticker->Running())
                ticker->Fire();
    }
    void Advance(int seconds)
    {
        for (int i = 0; i < seconds; ++i)
            Tick();
    }
    int Running() const
    {
        int n = 0;
        for (const Ticker* t : m_live)
            n += t->Running();
        return n;
    }

private:
    std::set<Ticker*> m_live;
};

// Runs the event loop until the condition holds, at most `ms`. Sleeps
// between events; a 20 ms tick re-checks conditions set outside them.
inline bool WaitUntil(const std::function<bool()>& condition, int ms = 10000)
{
    QTimer tick;
    tick.start(20);
    QElapsedTimer timer;
    timer.start();
    while (!condition() && timer.elapsed() < ms)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents);
    return condition();
}

// A test's listener on a session, for as long as the scope that holds it.
// A listener that captures the test's locals has to end with them: a
// fixture's session lives on into TearDown, and its disconnect there still
// delivers what the server sent last (a room's answer to the owner's
// leaving, a late reply), which a listener left registered would write into
// a stack frame that is gone. Declared after the session it listens to.
class ScopedCallback
{
public:
    ScopedCallback(TJabberSession& session, const QString& path, TSignalCallback callback)
        : m_session(session), m_id(session.RegisterCallback(path, std::move(callback)))
    {
    }
    // The stream's text, sent and received.
    ScopedCallback(TJabberSession& session, TStringCallback callback)
        : m_session(session), m_id(session.RegisterDataCallback(std::move(callback)))
    {
    }
    ~ScopedCallback() { m_session.UnRegisterCallback(m_id); }
    ScopedCallback(const ScopedCallback&) = delete;
    ScopedCallback& operator=(const ScopedCallback&) = delete;

private:
    TJabberSession& m_session;
    int m_id;
};

// Records "/session" events by name, with the XML of their tag when there is one.
class SessionEvents
{
public:
    explicit SessionEvents(TJabberSession& session)
    {
        session.RegisterCallback(IMConst::SessionEvent, [this](const QString& event, TXMLTag* tag) {
            names << event;
            tags << (tag ? tag->XML() : QString());
        });
    }
    bool Wait(const QString& event, int ms = 10000)
    {
        return WaitUntil([&] { return names.contains(event); }, ms);
    }
    QString TagOf(const QString& event) const
    {
        const qsizetype at = names.indexOf(event);
        return at < 0 ? QString() : tags.at(at);
    }

    QStringList names;
    QStringList tags;
};

// A session with one active profile and the standard agent, in its own
// installation root, on a hand-driven clock.
class SessionRig
{
public:
    SessionRig(const QString& user, const QString& password, quint16 port, const QString& server = QStringLiteral("localhost"))
    {
        session = std::make_unique<TJabberSession>(im.File(QStringLiteral("ZarnIM.xml")));
        session->SetTickerFactory(clock.Factory());
        TJabberProfile* profile = session->Prefs().CreateProfile(QStringLiteral("test"));
        profile->Username = user;
        profile->SetPassword(password);
        profile->Server = server;
        profile->Host = QStringLiteral("127.0.0.1");
        profile->Port = port;
        profile->Resource = QStringLiteral("Zarn");
        profile->SocksType = TJabberProfile::ProxyNone;
        session->ActivateProfile(session->Prefs().ProfileCount() - 1);
        session->SetAuthAgent(std::make_unique<TStandardAuth>(*session));
        events = std::make_unique<SessionEvents>(*session);
    }
    ~SessionRig()
    {
        // Let the stream go the way it would in the program.
        if (session->Active()) {
            session->Disconnect();
            WaitUntil([&] { return !session->Active(); }, 5000);
        }
        session.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    TJabberProfile& Profile() const { return *session->ActiveProfile(); }

    ImRoot im;
    ManualClock clock;
    std::unique_ptr<TJabberSession> session;
    std::unique_ptr<SessionEvents> events;
};
