// The share browser between two clients on the Prosody fixture: Alice
// browses Bob's shares over UDP (through the lossy relay) and in band, and
// downloads files from them.
#include "MediaProsodyFixture.h"
#include "ShareServeFixture.h"
#include "UdpFixtures.h"

#include "GetShareList.h"
#include "ImTestSupport.h"
#include "TJabberIBBController.h"
#include "TMivoUDPController.h"
#include "TfmGetShare.h"

#include <QCryptographicHash>
#include <QDir>
#include <QPushButton>
#include <QRandomGenerator>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <optional>

namespace {

// The seed fixes the content, so a test works on the same bytes in each run. SetUp gives its three
// filled files the seeds 1, 2 and 3, so contents saved under each other's names would fail the
// hash checks.
QByteArray Random(qsizetype size, quint32 seed)
{
    QByteArray data(size, Qt::Uninitialized);
    QRandomGenerator gen(seed);
    for (char& c : data)
        c = char(gen.bounded(256));
    return data;
}

QByteArray Sha256(const QByteArray& data)
{
    return QCryptographicHash::hash(data, QCryptographicHash::Sha256).toHex();
}

// A file that can't be opened reads as empty, the same as a file with nothing in it. Compare the
// result only with content that isn't empty, as the "old" check does.
QByteArray ReadAllOf(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// A missing file gives an empty array rather than the hash of no data. It therefore can't equal a
// Sha256() result, which is 64 hex digits even for empty input.
QByteArray FileSha256(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? Sha256(file.readAll()) : QByteArray();
}

// Creates the parent folders first, which "sub/c.dat" needs, and replaces a file that is already
// there. The ASSERT leaves only this function when it fails; the calling test records the failure
// but runs on.
void Write(const QString& path, const QByteArray& data)
{
    QDir().mkpath(QFileInfo(path).absolutePath());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(data);
}

class GetShareProsody : public MediaProsody
{
protected:
    explicit GetShareProsody(int clockFactor = LoadSafeClockFactor, qsizetype sizeA = 300000, qsizetype sizeC = 200000)
        : MediaProsody(clockFactor), sizeA(sizeA), sizeC(sizeC)
    {
    }

    void SetUp() override
    {
        // Has to come first, since the steps below use the sessions of alice and bob.
        MediaProsody::SetUp();
        TMessagingWindows::Install(&windows);
        bob->session->Prefs().SetBool(IMConst::PrefUnShareNonRoster, false);
        a = Context(*alice);
        b = Context(*bob);
        ibbA = std::make_unique<TJabberIBBController>(*alice->session);
        ibbB = std::make_unique<TJabberIBBController>(*bob->session);
        routeA = std::make_unique<InBandRoute>(*alice->session, *ibbA);
        routeB = std::make_unique<InBandRoute>(*bob->session, *ibbB);
        // The server gets references to Bob's context and in-band controller, so both must exist
        // before it and outlive it.
        server = std::make_unique<ShareServer>(*b, *ibbB);
        share = root.path() + QStringLiteral("/share/");
        local = root.path() + QStringLiteral("/local/");
        QDir().mkpath(local);
        // The tests pick their expected contents by position: files[0] is a.txt, files[1] is b.bin
        // and files[2] is sub/c.dat. Add new entries at the end.
        files = {{QStringLiteral("a.txt"), Random(sizeA, 1)},
                 {QStringLiteral("b.bin"), Random(4097, 2)},
                 {QStringLiteral("sub/c.dat"), Random(sizeC, 3)},
                 {QStringLiteral("empty.txt"), QByteArray()}};
        for (const auto& [name, data] : files)
            Write(share + name, data);
        // The sizes stated here must match the files written above, which is why sizeA and sizeC
        // feed both. The outer DIR carries the full path with its trailing slash, while the window
        // is expected to show just "share".
        server->list = QStringLiteral("<Mivo_Sharelist><DIR name=\"%1\"><FILE name=\"a.txt\" size=\"%2\"/>"
                                      "<FILE name=\"b.bin\" size=\"4097\"/><FILE name=\"empty.txt\" size=\"0\"/>"
                                      "<DIR name=\"sub\"><FILE name=\"c.dat\" size=\"%3\"/></DIR></DIR></Mivo_Sharelist>")
                           .arg(share)
                           .arg(sizeA)
                           .arg(sizeC)
                           .toUtf8();
    }
    void TearDown() override
    {
        // Users go before what they use: the window was given Alice's context and reaches ibbA
        // through its lambda, the server refers to Bob's context and ibbB, and the routes refer to
        // the controllers. If the window has already gone, the QPointer is null and the delete
        // does nothing.
        delete window.data();
        server.reset();
        routeA.reset();
        routeB.reset();
        ibbA.reset();
        ibbB.reset();
        a.reset();
        b.reset();
        TMessagingWindows::Install(nullptr);
    }
    TfmGetShare* Open()
    {
        // The controller is handed over as a function, so the window fetches it when it wants it.
        // Only the latest window is remembered here; a test that opens a second one deletes the
        // first itself.
        window = new TfmGetShare(*a, [this]() -> TJabberIBBController& { return *ibbA; }, BobJid);
        window->SetLocalFolder(local);
        return window;
    }
    QTreeWidget* Tree() const { return window->findChild<QTreeWidget*>(QStringLiteral("tvShare")); }
    QTreeWidget* Files() const { return window->findChild<QTreeWidget*>(QStringLiteral("lvFile")); }
    // The list arrived and shows Bob's folder under his JID.
    bool Listed() const { return Tree()->topLevelItemCount() == 1 && Tree()->topLevelItem(0)->childCount() == 1; }
    // Matches a whole entry of the toast list, prefix included, so a toast that merely contains
    // the text doesn't count.
    bool Toasted(const QString& text) const { return windows.toasts.contains(QStringLiteral("22 ") + text); }
    // Starts a download that Bob's user agrees to; waits for the question.
    void Download(const QString& name, qint64 size)
    {
        // Counted before the request, so that a question from an earlier download can't end the
        // wait. For the second download of a test asked is 1, and the wait ends once 2 have been
        // shown.
        const qsizetype asked = ZarnMessageBox::Shown().size();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        window->DownloadFile(share + name, QString(), size);
        ASSERT_TRUE(Await([&] { return ZarnMessageBox::Shown().size() > asked; }, 60000));
    }

    const qsizetype sizeA, sizeC;
    FakeMessagingWindows windows;
    QTemporaryDir root;
    QString share, local;
    std::vector<std::pair<QString, QByteArray>> files;
    std::unique_ptr<TMediaContext> a, b;
    std::unique_ptr<TJabberIBBController> ibbA, ibbB;
    std::unique_ptr<InBandRoute> routeA, routeB;
    std::unique_ptr<ShareServer> server;
    // Becomes null by itself when the window is deleted, which the denied-share test waits for and
    // TearDown relies on.
    QPointer<TfmGetShare> window;
};

// Through the lossy relay the transport runs at real time, as a user's
// does: a lost datagram costs the seconds its resend waits, so the files
// are smaller. Faster clocks leave the transport's limits shorter than a
// loaded machine takes to schedule the relay and both clients.
class GetShareRelay : public GetShareProsody
{
protected:
    GetShareRelay() : GetShareProsody(1, 30000, 20000) {}
};

TEST_F(GetShareRelay, ListsOverUdpThroughTheRelayAndDownloadsThreeAtOnce)
{
    UdpRelay relay(a->Controller().Port(), 0.02, 0.02, 0.02);
    // Whatever hosts are passed in, the relay's address alone comes back, so the transfer can't
    // take a direct path around the relay.
    server->mapHosts = [&](const QStringList&) { return QStringList{relay.Candidate()}; };
    Open()->RequestShareList();
    EXPECT_FALSE(window->findChild<QPushButton*>(QStringLiteral("btnRefresh"))->isEnabled());
    ASSERT_TRUE(Await([&] { return Listed(); }, 60000)) << windows.toasts.join(u'|').toStdString() << " udp:" << server->requested.join(u',').toStdString()
                                                         << " ibb:" << server->inBandRequested.join(u',').toStdString();
    EXPECT_TRUE(window->findChild<QPushButton*>(QStringLiteral("btnRefresh"))->isEnabled());
    EXPECT_EQ(Tree()->topLevelItem(0)->text(0), BobJid);
    EXPECT_EQ(Tree()->topLevelItem(0)->child(0)->text(0), QStringLiteral("share"));
    // One UDP request and no in-band one: the list came over UDP and not by the fallback, which
    // would fill the tree just the same.
    EXPECT_EQ(server->requested, QStringList{QStringLiteral("list")});
    EXPECT_TRUE(server->inBandRequested.isEmpty());
    EXPECT_EQ(window->UDPTaskCount(), 0);

    // Two names taken already: the download of "a.txt" becomes "a (3).txt".
    Write(local + QStringLiteral("a.txt"), "old");
    Write(local + QStringLiteral("a (2).txt"), "older");
    // Bob answers none before all three are asked for.
    server->hold = true;
    Download(QStringLiteral("a.txt"), sizeA);
    Download(QStringLiteral("b.bin"), 4097);
    Download(QStringLiteral("sub/c.dat"), sizeC);
    EXPECT_EQ(window->UDPTaskCount(), 3);
    EXPECT_EQ(window->DownloadCount(), 3);
    // Called directly because Download() would wait for a question that a refused fourth request
    // never raises. The toast is checked with no wait in between, so the refusal has to happen
    // within the call.
    window->DownloadFile(share + QStringLiteral("empty.txt"), QString(), 0);
    EXPECT_TRUE(Toasted(QStringLiteral("一次不能同时下载超过三个文件！")));
    EXPECT_EQ(window->DownloadCount(), 3);
    EXPECT_EQ(server->Held(), 3);
    server->Release();

    ASSERT_TRUE(Await([&] { return window->UDPTaskCount() == 0; }, 90000)) << windows.toasts.join(u'|').toStdString();
    EXPECT_EQ(windows.toasts.count(QStringLiteral("22 文件获取完毕！")), 3) << windows.toasts.join(u'|').toStdString();
    EXPECT_EQ(FileSha256(local + QStringLiteral("a (3).txt")), Sha256(files[0].second));
    EXPECT_EQ(FileSha256(local + QStringLiteral("b.bin")), Sha256(files[1].second));
    // The file from "sub" lands directly in the local folder; the subfolder isn't recreated.
    EXPECT_EQ(FileSha256(local + QStringLiteral("c.dat")), Sha256(files[2].second));
    EXPECT_EQ(ReadAllOf(local + QStringLiteral("a.txt")), QByteArray("old"));
    EXPECT_EQ(window->DownloadCount(), 0);
    const QString report = relay.StopAndReport();
    // Takes the number between the first "in=" and the next space: "in=57 x" gives 57. A report
    // without "in=" gives 0 and fails the check. More than 30 shows that the transfers really went
    // through the relay.
    EXPECT_GT(report.section(QStringLiteral("in="), 1).section(u' ', 0, 0).toInt(), 30) << report.toStdString();
}

TEST_F(GetShareProsody, ListsAndDownloadsInBandWhenUdpIsNoRoad)
{
    // A port nobody else may take: binding Bob there leaves him without a socket.
    QUdpSocket taken;
    // The socket must stay open for the whole test, as the first case has Bob try port 65535 and
    // fail to bind.
    ASSERT_TRUE(HoldLastUdpPort(taken));
    struct Case
    {
        const char* name;
        bool served;
    } const cases[] = {
        // Bob accepts, but neither side reaches the other over UDP.
        {"unreachable", true},
        // Bob's client does not serve shares over UDP.
        {"not served over UDP", false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ++round;
        // The old server refers to the context that the next line replaces, so it has to go first.
        server.reset();
        b = Context(*bob, 9, c.served ? 65535 : 0);
        ASSERT_EQ(b->Controller().Bound(), !c.served);
        server = std::make_unique<ShareServer>(*b, *ibbB);
        server->list = QStringLiteral("<Mivo_Sharelist><DIR name=\"%1\"><FILE name=\"b.bin\" size=\"4097\"/></DIR></Mivo_Sharelist>")
                           .arg(share)
                           .toUtf8();
        if (!c.served) {
            // The list request is refused with a code (no denial), the file
            // request answered with a plain "result".
            b->SetOfferHandler(MediaConst::TypeShareList, nullptr);
            // The answer carries the offer's id, which ties it to Alice's request, but it opens no
            // transfer. The handler also has to dispose of the offer's task; deleteLater puts that
            // off until control is back in the event loop.
            b->SetOfferHandler(MediaConst::TypeShareFile, [this](const TUDPOffer& offer) {
                auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
                iq->SetAttribute(QStringLiteral("type"), QStringLiteral("result"));
                iq->SetAttribute(QStringLiteral("to"), offer.From);
                iq->SetAttribute(QStringLiteral("id"), offer.Id);
                bob->session->SendTag(std::move(iq));
                offer.Task->deleteLater();
            });
        }
        // Without this the success toast of the first round would satisfy the check in the second.
        windows.toasts.clear();
        delete window.data();
        Open()->RequestShareList();
        ASSERT_TRUE(Await([&] { return Listed(); }, 60000)) << windows.toasts.join(u'|').toStdString() << " udp:" << server->requested.join(u',').toStdString()
                                                         << " ibb:" << server->inBandRequested.join(u',').toStdString();
        EXPECT_EQ(server->inBandRequested, QStringList{QStringLiteral("list")});
        // In the first case Bob's server sees the list request over UDP before the fallback; in
        // the second its handlers are replaced, so it sees none.
        EXPECT_EQ(server->requested.size(), c.served ? 1 : 0);
        EXPECT_TRUE(window->findChild<QPushButton*>(QStringLiteral("btnRefresh"))->isEnabled());

        // The name is taken once: the in-band download becomes "b (2).bin".
        Write(local + QStringLiteral("b.bin"), "taken");
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        window->DownloadFile(share + QStringLiteral("b.bin"), QString(), 4097);
        // Both conditions are needed: the second in-band request shows that the fallback was
        // taken, and the count of 0 that the download has ended.
        ASSERT_TRUE(Await([&] { return server->inBandRequested.size() == 2 && window->DownloadCount() == 0; }, 60000));
        // Files of the first round stay in place. Round 1 finds b.bin and saves "b (2).bin"; round
        // 2 finds both and saves "b (3).bin".
        const QString target = local + QStringLiteral("b (%1).bin").arg(round + 1);
        EXPECT_EQ(FileSha256(target), Sha256(files[1].second));
        EXPECT_EQ(server->inBandRequested.value(1), share + QStringLiteral("b.bin"));
        EXPECT_TRUE(Toasted(QStringLiteral("文件获取完毕！"))) << windows.toasts.join(u'|').toStdString();
        EXPECT_EQ(ibbA->Count(), 0);
    }
}

TEST_F(GetShareProsody, StalledDownloadLeavesNoPartialFile)
{
    server->mode = ShareServer::Mode::StallAfterFirst;
    server->list.clear();
    Open();
    Download(QStringLiteral("a.txt"), 300000);
    // The count also drops to 0 when a download fails, so the toasts below tell failure from
    // success.
    ASSERT_TRUE(Await([&] { return window->DownloadCount() == 0; }, 60000));
    EXPECT_TRUE(Toasted(QStringLiteral("接收文件失败"))) << windows.toasts.join(u'|').toStdString();
    EXPECT_FALSE(Toasted(QStringLiteral("文件获取完毕！")));
    // The local folder starts out empty in this test, so any file found here would be a remnant of
    // the broken download.
    EXPECT_TRUE(QDir(local).entryList(QDir::Files).isEmpty());
}

TEST_F(GetShareProsody, ListInflatingWithoutEndIsCapped)
{
    server->mode = ShareServer::Mode::Endless;
    Open()->RequestShareList();
    // Waits for the button rather than for Listed(), because no list is ever shown here. The
    // button is enabled again once the request has ended, failed or not.
    ASSERT_TRUE(Await([&] { return window->findChild<QPushButton*>(QStringLiteral("btnRefresh"))->isEnabled(); }, 60000));
    EXPECT_TRUE(Toasted(QStringLiteral("对方网络繁忙，无法获取共享列表")));
    EXPECT_EQ(Tree()->topLevelItemCount(), 0);
    EXPECT_EQ(window->UDPTaskCount(), 0);
}

TEST_F(GetShareProsody, DeniedShareClosesTheWindow)
{
    bob->session->Prefs().SetStringList(IMConst::PrefUnShares, {QStringLiteral("alice@localhost")});
    Open()->show();
    window->RequestShareList();
    // From here on window is null and must not be used; the remaining checks look only at the
    // toasts and the server.
    ASSERT_TRUE(Await([&] { return !window; }, 60000));
    EXPECT_TRUE(Toasted(MediaConst::DeniedShareText));
    EXPECT_TRUE(server->requested.isEmpty());
}

TEST_F(GetShareProsody, AContactGoingOfflineEndsItsFetchesAtOnce)
{
    // Alice has to see Bob online first, or his going offline would be no change for her to react
    // to.
    ASSERT_TRUE(SeeEachOther());
    // Bob takes the list and the file requests but answers neither: only
    // his going offline can end them. Alice's reply time-out never comes
    // (her clock stands still), however long a loaded machine takes.
    StepClock frozen;
    alice->session->SetTickerFactory(frozen.Factory());
    server->hold = true;
    Open()->RequestShareList();
    ASSERT_TRUE(Await([&] { return server->Held() == 1; }, 60000));
    Download(QStringLiteral("a.txt"), 300000);
    ASSERT_TRUE(Await([&] { return server->Held() == 2; }, 60000));
    ASSERT_EQ(window->UDPTaskCount(), 2);
    // Drops earlier toasts, so those checked below were raised after Bob began to disconnect.
    windows.toasts.clear();
    bob->session->Disconnect();
    ASSERT_TRUE(Await([&] { return window->UDPTaskCount() == 0; }, 60000)) << windows.toasts.join(u'|').toStdString();
    // With the texts of a fetch that broke off.
    EXPECT_TRUE(Toasted(QStringLiteral("对方网络繁忙，无法获取共享列表"))) << windows.toasts.join(u'|').toStdString();
    EXPECT_TRUE(Toasted(QStringLiteral("接收文件失败"))) << windows.toasts.join(u'|').toStdString();
    EXPECT_FALSE(Toasted(QStringLiteral("对方网络繁忙，无法获取共享文件")));
    EXPECT_TRUE(window->findChild<QPushButton*>(QStringLiteral("btnRefresh"))->isEnabled());
    EXPECT_EQ(window->DownloadCount(), 0);
    // Nothing was tried in band, and no file was left behind.
    EXPECT_TRUE(window->InBandSids().isEmpty());
    EXPECT_TRUE(server->inBandRequested.isEmpty());
    EXPECT_TRUE(QDir(local).entryList(QDir::Files).isEmpty());
}

} // namespace
