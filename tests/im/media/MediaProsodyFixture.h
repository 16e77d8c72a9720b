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
#include <functional>
#include <memory>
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
            alice->session->Stream()->Disconnect();
        } else {
            dropClient();
            alice->session->Disconnect();
        }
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
};

