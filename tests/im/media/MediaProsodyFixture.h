#pragma once

// Alice and Bob logged in to the Prosody fixture in one test process, each
// with a media context whose timers run a few times fast.
#include "MediaTestSupport.h"
#include "ProsodyTestSupport.h"
#include "TJabberPPDB.h"
#include "TMediaContext.h"
#include "TMessagingWindows.h"
#include "TXMLStream.h"
#include "TXMLTag.h"
#include "ZarnMessageBox.h"

#include <QDir>
#include <algorithm>
#include <functional>
#include <memory>
#include <vector>
#include <gtest/gtest.h>

inline const QString AliceJid = QStringLiteral("alice@localhost/A");
inline const QString BobJid = QStringLiteral("bob@localhost/B");

// Keeps every toast: both clients of a test share the process's toasts, and
// the side that goes offline may show its own on the way.
class ToastLog : public TMessagingWindows
{
public:
    void ShowToast(const QString& text, int) override { toasts << text; }
    QStringList toasts;
};

class MediaProsody : public ::testing::Test
{
protected:
    // How much faster than real time the transport's timers run.
    explicit MediaProsody(int clockFactor = LoadSafeClockFactor) : clock(clockFactor) {}

    static void SetUpTestSuite()
    {
        prosody = new ProsodyServer({{QStringLiteral("alice"), QStringLiteral("wonder")}, {QStringLiteral("bob"), QStringLiteral("builder")}});
    }
    static void TearDownTestSuite()
    {
        delete prosody;
        prosody = nullptr;
    }
    void SetUp() override
    {
        alice = TlsLogin(*prosody, QStringLiteral("alice"), QStringLiteral("wonder"), QStringLiteral("A"));
        bob = TlsLogin(*prosody, QStringLiteral("bob"), QStringLiteral("builder"), QStringLiteral("B"));
        ZarnMessageBox::ClearLastShown();
    }
    std::unique_ptr<TMediaContext> Context(SessionRig& rig, quint16 probePort = 9, int port = 0)
    {
        TMediaContext::Options options;
        options.Port = port;
        options.Tickers = clock.Factory();
        options.Clock = clock.Now();
        options.ProbePort = probePort;
        auto context = std::make_unique<TMediaContext>(*rig.session, std::move(options));
        context->ListenForRequests();
        return context;
    }
    // A context with its configuration in `config` (the share state and
    // the like), the UDP socket on `port` (0: any free one).
    std::unique_ptr<TMediaContext> ContextIn(SessionRig& rig, const QString& config, int port = 0)
    {
        TMediaContext::Options options;
        options.Port = port;
        options.Tickers = clock.Factory();
        options.Clock = clock.Now();
        options.ProbePort = 9;
        options.ConfigFolder = config;
        QDir().mkpath(config);
        auto context = std::make_unique<TMediaContext>(*rig.session, std::move(options));
        context->ListenForRequests();
        return context;
    }
    // Alice and Bob send each other their presence and wait until each
    // has the other's entry.
    bool SeeEachOther()
    {
        for (auto [from, to] : {std::pair{alice.get(), BobJid}, std::pair{bob.get(), AliceJid}}) {
            auto presence = std::make_unique<TXMLTag>(QStringLiteral("presence"));
            presence->SetAttribute(QStringLiteral("to"), to);
            from->session->SendTag(std::move(presence));
        }
        return Await([&] {
            return alice->session->PPDB().FindPres(QStringLiteral("bob@localhost"), QString()) != nullptr &&
                   bob->session->PPDB().FindPres(QStringLiteral("alice@localhost"), QString()) != nullptr;
        });
    }
    // After a case whose Alice quit: she logs in again as "A", and `pair`,
    // which holds both sessions, is made anew around it.
    template <class Pair>
    void AliceAgain(std::unique_ptr<Pair>& pair, const QString& root)
    {
        ASSERT_TRUE(LeftForGood());
        if (alice->session->Active())
            return;
        pair.reset();
        alice = TlsLogin(*prosody, QStringLiteral("alice"), QStringLiteral("wonder"), QStringLiteral("A"));
        pair = std::make_unique<Pair>(*alice->session, *bob->session, root);
    }
    // How the sender of an offer ends it while the receiver is asked.
    enum class SenderEnd { Killed, LoggedOut, Cancels };
    // Alice ends her offer: `cancel` presses her window's cancel; killed,
    // her stream just ends (no presence, no close of her own); logging out,
    // `dropClient` takes her window and socket before her session goes.
    void EndAlice(SenderEnd how, const std::function<void()>& cancel, const std::function<void()>& dropClient)
    {
        if (how == SenderEnd::Cancels) {
            cancel();
        } else if (how == SenderEnd::Killed) {
            Leave(*alice, Leaving::Killed);
        } else {
            dropClient();
            Leave(*alice, Leaving::LoggedOut);
        }
    }
    // A client told to go closes its own end of the stream a moment later,
    // once its reader has: until then its session still reads as active, and
    // a case that logs in again only the sessions that ended would send on
    // the closing one. Killed: its stream just ends; logged out: its session
    // says goodbye first. The next login waits for it (LeftForGood).
    enum class Leaving { Killed, LoggedOut };
    void Leave(SessionRig& rig, Leaving how)
    {
        if (how == Leaving::Killed)
            rig.session->Stream()->Disconnect();
        else
            rig.session->Disconnect();
        leaving.push_back(rig.session.get());
    }
    // Whether every client told to go has closed its stream; called before
    // the next case looks at which sessions it must log in again.
    bool LeftForGood()
    {
        const bool closed = Await([&] {
            return std::all_of(leaving.begin(), leaving.end(), [](const TJabberSession* s) { return !s->Active(); });
        }, 60000);
        leaving.clear();
        return closed;
    }
    // Counts the error iqs Alice gets from now on: any answer of Bob's to
    // her offer would be one.
    std::shared_ptr<int> CountErrorsToAlice()
    {
        auto count = std::make_shared<int>(0);
        alice->session->RegisterCallback(QStringLiteral("/packet/iq[@type=\"error\"]"),
                                         [count](const QString&, TXMLTag*) { ++*count; });
        return count;
    }
    // Waits for the error reply with the id on `rig`'s session.
    std::unique_ptr<TXMLTag> ErrorReply(SessionRig& rig, const QString& id)
    {
        std::unique_ptr<TXMLTag> reply;
        const int listener = rig.session->RegisterCallback(QStringLiteral("/packet/iq[@type=\"error\"]"), [&](const QString&, TXMLTag* tag) {
            if (tag->GetAttribute(QStringLiteral("id")) == id)
                reply = TXMLTag::CreateCopy(*tag);
        });
        Await([&] { return bool(reply); }, 60000);
        rig.session->UnRegisterCallback(listener);
        return reply;
    }

    static inline ProsodyServer* prosody = nullptr;
    FastClock clock;
    std::unique_ptr<SessionRig> alice, bob;
    // Sessions told to go whose streams may still be closing.
    std::vector<const TJabberSession*> leaving;
};

