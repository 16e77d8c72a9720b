// An instant mail between two clients on the Prosody fixture, in one test
// process, goes over UDP first: through the lossy relay, after a candidate
// swap, and in-band when no UDP road exists.
#include "InstantMailTestSupport.h"
#include "MediaTestSupport.h"
#include "ProsodyTestSupport.h"
#include "UdpFixtures.h"
#include "UiTestSupport.h"

#include "InstantMailFile.h"
#include "TMediaContext.h"
#include "TMivoMedia.h"
#include "TMivoUDPController.h"
#include "TMivoUDPTransferTask.h"
#include "TZarnGlobals.h"
#include "TfrmRiser.h"

#include <QDir>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <optional>

namespace {

const QString BobJid = QStringLiteral("bob@localhost/B");

// Hands the sending window tasks of one context; `hosts`, when set, stands
// for what the sender's address looks like from outside.
class ContextMedia : public TMessagingMedia
{
public:
    std::unique_ptr<TUDPTransferTask> CreateUDPTask(const QString& guid, QObject* parent) override
    {
        return TMivoUDPTransferTask::Create(*context, guid, parent);
    }
    QStringList UDPHostList() const override { return hosts.isEmpty() ? TMivoUDPTransferTask::HostList(*context) : hosts; }
    TMediaContext* context = nullptr;
    QStringList hosts;
};

QByteArray ReadAll(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

class InstantMailUDP : public ::testing::Test
{
protected:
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
        savedRoot = TZarnGlobals::Instance().InstallRoot;
        TZarnGlobals::Instance().InstallRoot = root.path() + u'/';
        MainSession = alice->session.get();
        TMivoWindows::Install();
        ctrlA = std::make_unique<TJabberIBBController>(*alice->session);
        ctrlB = std::make_unique<TJabberIBBController>(*bob->session);
        TMivoMedia::InstallOfferHandlers(*ctrlB);
        routeA = std::make_unique<IBBRoute>(*alice->session, *ctrlA);
        routeB = std::make_unique<IBBRoute>(*bob->session, *ctrlB);
    }
    void TearDown() override
    {
        CloseMailWindows();
        delete TfrmRiser::Current();
        RunPosted();
        TMessagingMedia::Install(nullptr);
        routeA.reset();
        routeB.reset();
        ctrlA.reset();
        ctrlB.reset();
        MainSession = nullptr;
        TZarnGlobals::Instance().InstallRoot = savedRoot;
        bob.reset();
        alice.reset();
    }
    std::unique_ptr<TMediaContext> Context(SessionRig& rig, int port)
    {
        TMediaContext::Options options;
        options.Port = port;
        options.Tickers = clock.Factory();
        options.Clock = clock.Now();
        options.ProbePort = 9;
        auto context = std::make_unique<TMediaContext>(*rig.session, std::move(options));
        context->ListenForRequests();
        return context;
    }
    // A mail file with a subject of random text: it deflates to about half,
    // so it takes a hundred datagrams or so.
    QString Mail(const QString& name)
    {
        InstantMailFile mail;
        mail.From = QStringLiteral("alice@localhost");
        mail.To = BobJid;
        mail.SetNote(QStringLiteral("你好"), QString());
        QByteArray text(120000, Qt::Uninitialized);
        QRandomGenerator gen(name.size());
        for (char& c : text)
            c = "0123456789abcdef"[gen.bounded(16)];
        mail.Subject = QString::fromLatin1(text);
        const QString path = root.path() + QStringLiteral("/scratch/") + name;
        QDir().mkpath(QFileInfo(path).absolutePath());
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(mail.ToXML());
        return path;
    }

    static ProsodyServer* prosody;
    FastClock clock{100};
    QTemporaryDir root;
    QString savedRoot;
    std::unique_ptr<SessionRig> alice, bob;
    std::unique_ptr<TJabberIBBController> ctrlA, ctrlB;
    std::unique_ptr<IBBRoute> routeA, routeB;
};

ProsodyServer* InstantMailUDP::prosody = nullptr;

TEST_F(InstantMailUDP, GoesOverUdpFirstAndInBandWhenNoRoadExists)
{
    // A port nobody answers on; binding the receiver there leaves it
    // without a socket.
    QUdpSocket silent;
    silent.bind(QHostAddress::AnyIPv4, 65535);
    const QString deadHost = QStringLiteral("127.0.0.1:65535");
    enum class Road { Relay, Swap, InBand };
    struct Case
    {
        const char* name;
        Road road;
    } const cases[] = {
        // Bob reaches Alice only through the relay, which drops, repeats and swaps datagrams.
        {"through the relay", Road::Relay},
        // Alice's candidate is dead; Bob offers his own and Alice connects to him.
        {"after a candidate swap", Road::Swap},
        // Bob has no socket: neither direction connects and the mail goes in-band.
        {"in-band", Road::InBand},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = Context(*alice, 0);
        auto b = Context(*bob, c.road == Road::InBand ? 65535 : 0);
        ASSERT_EQ(b->Controller().Bound(), c.road != Road::InBand);
        TMivoUDPTransferTask::TakeInstantMailOffers(*b, [this]() -> TJabberIBBController& { return *ctrlB; });
        std::optional<UdpRelay> relay;
        ContextMedia media;
        media.context = a.get();
        if (c.road == Road::Relay) {
            relay.emplace(a->Controller().Port(), 0.02, 0.02, 0.02);
            media.hosts = {relay->Candidate()};
        } else if (c.road == Road::Swap) {
            media.hosts = {deadHost};
        }
        TMessagingMedia::Install(&media);
        routeB->pieces.clear();

        const QString name = QStringLiteral("udp%1.inm").arg(++round);
        const QString path = Mail(name);
        auto* form = new TInstantForm(*alice->session, *ctrlA);
        form->SetPeerJid(BobJid);
        form->SendFile(path);
        TInstantForm* shown = nullptr;
        ASSERT_TRUE(Await([&] {
            for (TInstantForm* read : ReadWindows())
                if (read->isVisible())
                    shown = read;
            return shown != nullptr;
        }, 60000));
        EXPECT_EQ(ReadAll(InstantMail::ReceiveFolder() + name), ReadAll(path));
        // One receiving window, continued in-band under the same GUID.
        EXPECT_EQ(ReadWindows().size(), 1);
        EXPECT_EQ(routeB->pieces.empty(), c.road != Road::InBand);
        CloseMailWindows();
        RunPosted();
        TMessagingMedia::Install(nullptr);
        if (relay) {
            // Bob's handshake and an acknowledgement per data datagram came through it.
            const QString report = relay->StopAndReport();
            EXPECT_GT(report.section(QStringLiteral("in="), 1).section(u' ', 0, 0).toInt(), 30) << report.toStdString();
        }
    }
}

} // namespace
