// One file between two clients on the Prosody fixture, in one test process:
// over UDP through the lossy relay, in-band when no UDP road exists; names
// from peers on every receiving road; shares served over UDP and HTTP only
// from shared folders to allowed contacts.
#include "FileTransferFixture.h"
#include "UdpFixtures.h"

#include "MediaConstants.h"
#include "OOBRequests.h"
#include "TIBBChunkStream.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPController.h"
#include "TMivoUDPHeader.h"
#include "TPrefController.h"
#include "TShareFolders.h"
#include "TXMLTag.h"
#include "TZlibPipe.h"
#include "TfrmTransfer.h"
#include "TransferEntry.h"
#include "ZarnFileDialog.h"

#include <QCryptographicHash>
#include <QDir>
#include <QLabel>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPushButton>
#include <QProcess>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <optional>

namespace {

// Plays both ends of a transfer in one process: Alice's context sends, Bob's receives, and
// OKClick() on a TfrmTransfer window stands for the user's button. The road is steered by
// replacing the hosts of an offer before Bob's window sees it, so that a relay carries the UDP
// traffic or swallows it. Other tests build the offers by hand and pass them straight to the
// handlers. Answers for message boxes and file dialogs are queued before the call that asks, and
// windows are gone before the contexts they use leave scope.
TEST_F(FileTransfer, FilesArriveWholeOverUdpThroughTheRelay)
{
    struct Case
    {
        const char* name;
        qint64 size;
        // Used for all three loss rates of the relay: 0.05 loses about one datagram in twenty, 0.0
        // none.
        double loss;
    } const cases[] = {
        {"empty", 0, 0.05},
        {"one byte", 1, 0.05},
        {"one block and a byte", 4097, 0.05},
        {"ten blocks", 40960, 0.05},
        // Hundreds of blocks, most of several datagrams; lossless, as
        // stop-and-wait through a Python relay is slow enough.
        {"3 MB", 3LL * 1024 * 1024, 0.0},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = ContextIn(*alice, root.path() + QStringLiteral("/cfgA"));
        auto b = ContextIn(*bob, root.path() + QStringLiteral("/cfgB"));
        UdpRelay relay(a->Controller().Port(), c.loss, c.loss, c.loss, 11 + round);
        // Bob reaches Alice only through the relay.
        QPointer<TfrmTransfer> receiver;
        b->SetOfferHandler(MediaConst::TypeFile, [&](const TUDPOffer& offer) {
            TUDPOffer routed = offer;
            routed.Hosts = {relay.Candidate()};
            receiver = TfrmTransfer::HandleUDPFileOffer(*b, *pair->ctrlB, routed);
        });
        // The counter moves on only here, after the relay was built with the old value: the first
        // case gives the relay 11, but names its file file1.bin and seeds the content with 1.
        const QString name = QStringLiteral("file%1.bin").arg(++round);
        const QString source = Write(name, Content(c.size, quint32(round)));
        TfrmTransfer* sender = TfrmTransfer::StartSendFile(*a, *pair->ctrlA, BobJid, source);
        ASSERT_NE(sender, nullptr);
        // The spy has to exist before the click, or a signal sent early would be missed; the same
        // holds for the receiving spy below.
        QSignalSpy sent(sender, &TfrmTransfer::SendDone);
        sender->OKClick();
        ASSERT_TRUE(Await([&] { return bool(receiver); }, 60000));
        // The window proposes the sender's file name inside Bob's download folder, not the path
        // the file had on Alice's side.
        EXPECT_EQ(receiver->findChild<QLineEdit*>(QStringLiteral("edtRCVFileName"))->text(), download + u'/' + name);
        QSignalSpy received(receiver.data(), &TfrmTransfer::ReceiveDone);
        receiver->OKClick();
        ASSERT_TRUE(Await([&] { return !received.isEmpty(); }, 240000));
        EXPECT_TRUE(received.first().first().toBool());
        EXPECT_EQ(receiver->StatusText(), QStringLiteral("接收完毕"));
        EXPECT_EQ(receiver->Mode(), TfrmTransfer::ModeReceived);
        EXPECT_EQ(Sha256OfFile(download + u'/' + name), Sha256OfFile(source));
        // The two ends finish independently: Bob may have the whole file while Alice still waits
        // for the last confirmation, so her signal gets a wait of its own.
        ASSERT_TRUE(Await([&] { return !sent.isEmpty(); }, 60000));
        EXPECT_TRUE(sent.first().first().toBool());
        EXPECT_EQ(sender->StatusText(), QStringLiteral("发送完毕"));
        // Nothing went in-band.
        EXPECT_TRUE(pair->routeB->pieces.empty());
        // Both windows go before the contexts and the relay, which are destroyed at the end of
        // each round.
        delete sender;
        delete receiver.data();
        RunPosted();
    }
}

TEST_F(FileTransfer, AStreamEndedWithEveryByteCompletesWithoutTheClosingDatagram)
{
    // Alice's task streams straight into Bob's window: the closing datagram
    // is never sent, yet the file is complete once the deflate stream ended
    // with the announced size written. A stream cut short is no complete file.
    struct Case
    {
        const char* name;
        // The content is 5,000 bytes in both cases. Announcing 5,001 leaves the file one byte
        // short although its deflate stream ends properly, so only the announced size tells the
        // two cases apart.
        qint64 announced;
        bool finish;
        bool complete;
    } const cases[] = {
        {"every byte, stream ended", 5000, true, true},
        {"stream ended, a byte short of the announcement", 5001, true, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = ContextIn(*alice, root.path() + QStringLiteral("/cfgA"));
        auto b = ContextIn(*bob, root.path() + QStringLiteral("/cfgB"));
        QPointer<TfrmTransfer> receiver;
        InstallTransferOffers(*b, [this]() -> TJabberIBBController& { return *pair->ctrlB; });
        // Comes after InstallTransferOffers(), so that the handler set last for file offers is the
        // one that hands the window to this test.
        OpenReceiveWindows(*b, receiver);
        auto* task = new TMivoBaseUDPTask(a->Controller(), QUuid::createUuid());
        task->SetPeerJID(BobJid);
        TUDPOfferBody body;
        body.Type = MediaConst::TypeFile;
        body.HasDesc = true;
        body.FileName = QStringLiteral("cut%1.bin").arg(++round);
        body.FileSize = c.announced;
        a->SendOffer(*task, body);
        ASSERT_TRUE(Await([&] { return bool(receiver); }, 60000));
        QSignalSpy received(receiver.data(), &TfrmTransfer::ReceiveDone);
        receiver->OKClick();
        // The connection is made only after Bob has accepted, so the block is held back until the
        // task reports it.
        ASSERT_TRUE(Await([&] { return task->Status() == MediaConst::StConnected; }));
        TZlibPipe pipe(TZlibPipe::Mode::Deflate);
        QByteArray block;
        // The finish flag writes the end of the deflate stream into the block. Bob's side can then
        // recognise the end from the data alone, without a closing message.
        pipe.Process(Content(5000, 3), block, c.finish);
        task->Send(block);
        if (c.complete) {
            ASSERT_TRUE(Await([&] { return !received.isEmpty(); }, 60000));
            EXPECT_TRUE(received.first().first().toBool());
            EXPECT_EQ(QFileInfo(download + u'/' + body.FileName).size(), 5000);
        } else {
            // The peer ends: the announced size was not met.
            ASSERT_TRUE(Await([&] { return task->Status() == MediaConst::StSended; }));
            task->SendEnd();
            ASSERT_TRUE(Await([&] { return !received.isEmpty(); }, 60000));
            EXPECT_FALSE(received.first().first().toBool());
            // A failed transfer leaves nothing under the final name, so a file found there can be
            // taken as complete.
            EXPECT_FALSE(QFileInfo::exists(download + u'/' + body.FileName));
        }
        delete task;
        delete receiver.data();
        RunPosted();
    }
}

TEST_F(FileTransfer, FilesGoInBandWhenNoUdpRoadExists)
{
    // Alice is reachable only through a relay that drops everything, and Bob
    // has no socket (the last port is taken, and no higher one exists):
    // neither direction connects and the file goes in-band.
    QUdpSocket taken;
    // The socket stays in scope for the whole test and so keeps the port occupied in every round.
    ASSERT_TRUE(HoldLastUdpPort(taken));
    struct Case
    {
        const char* name;
        qint64 size;
        // The size divided by 3,072 and rounded up: 4,097 bytes give 2, 10,000 give 4, 40,960 give
        // 14, and 786,432 give exactly 256. Pieces that read 4,096 bytes are through the last file
        // after 192, which leaves 64 without content.
        int totalSeq;
    } const cases[] = {
        {"empty", 0, 0}, {"one byte", 1, 1}, {"4,097 bytes", 4097, 2}, {"10,000 bytes", 10000, 4}, {"40,960 bytes", 40960, 14},
        // A whole number of pieces; as each piece reads 4,096 bytes, the
        // last quarter of them carry none of the file.
        {"768 KB", 768 * 1024, 256},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = ContextIn(*alice, root.path() + QStringLiteral("/cfgA"));
        // The last argument makes Bob's controller begin at port 65535, which is held above, so it
        // stays unbound.
        auto b = ContextIn(*bob, root.path() + QStringLiteral("/cfgB"), 65535);
        ASSERT_FALSE(b->Controller().Bound());
        InstallTransferOffers(*b, [this]() -> TJabberIBBController& { return *pair->ctrlB; });
        // Both kinds of offer handler are installed on Bob's side, as the transfer starts with a
        // UDP offer and ends in-band.
        InstallIBBFileOffers(*pair->ctrlB, *b);
        // Alice's candidate lies behind a relay that drops everything.
        UdpRelay relay(a->Controller().Port(), 1.0, 0, 0, round + 3);
        QPointer<TfrmTransfer> receiver;
        // Empty means still running; a value of false means the transfer ended in failure. A plain
        // bool could not tell the two apart.
        std::optional<bool> done;
        b->SetOfferHandler(MediaConst::TypeFile, [&](const TUDPOffer& offer) {
            TUDPOffer routed = offer;
            routed.Hosts = {relay.Candidate()};
            receiver = TfrmTransfer::HandleUDPFileOffer(*b, *pair->ctrlB, routed);
            // Connected before the click on the next line, so that even a result reported during
            // OKClick() is caught. The connection ends with the window, which is deleted before
            // the captured locals go.
            QObject::connect(receiver.data(), &TfrmTransfer::ReceiveDone, [&](bool ok) { done = ok; });
            receiver->OKClick();
        });
        // The list belongs to the fixture and would still hold the pieces of the previous case,
        // which the checks on the last piece must not see.
        pair->routeB->pieces.clear();
        const QString name = QStringLiteral("ibb%1.bin").arg(++round);
        const QString source = Write(name, Content(c.size, quint32(round)));
        TfrmTransfer* sender = TfrmTransfer::StartSendFile(*a, *pair->ctrlA, BobJid, source);
        ASSERT_NE(sender, nullptr);
        sender->OKClick();
        ASSERT_TRUE(Await([&] { return bool(receiver); }, 60000));
        ASSERT_TRUE(Await([&] { return done.has_value(); }, 120000));
        EXPECT_TRUE(*done);
        // It is the window opened for the UDP offer that carries on in-band; no second one is
        // opened for the file.
        EXPECT_TRUE(receiver->InBand());
        EXPECT_EQ(Sha256OfFile(download + u'/' + name), Sha256OfFile(source));
        // The empty file also sends a piece: its total is 0, and it is there to carry the close
        // mark.
        ASSERT_FALSE(pair->routeB->pieces.empty());
        EXPECT_EQ(pair->routeB->pieces.back().total, c.totalSeq);
        EXPECT_TRUE(pair->routeB->pieces.back().close);
        delete sender;
        delete receiver.data();
        RunPosted();
    }
}

TEST_F(FileTransfer, NamesFromPeersStayInsideTheDownloadFolder)
{
    auto b = ContextIn(*bob, root.path() + QStringLiteral("/cfgB"));
    struct Case
    {
        const char* name;
        QString offered;
        QString kept;  // empty: refused
    } const cases[] = {
        {"parent", QStringLiteral("../x"), QStringLiteral("x")},
        {"parent, backslash", QStringLiteral("..\\x"), QStringLiteral("x")},
        {"absolute", QStringLiteral("/etc/passwd"), QStringLiteral("passwd")},
        {"control character", QStringLiteral("a\x01" "b"), QString()},
        {"dot dot", QStringLiteral(".."), QString()},
        {"empty", QString(), QString()},
    };
    // The number of the road appears in the trace of a failure: 0 for UDP, 1 for in-band, 2 for
    // HTTP.
    enum class Road { Udp, InBand, Http };
    for (const Road road : {Road::Udp, Road::InBand, Road::Http}) {
        for (const Case& c : cases) {
            SCOPED_TRACE(std::string(c.name) + " on road " + std::to_string(int(road)));
            TfrmTransfer* form = nullptr;
            if (road == Road::Udp) {
                // The offer is filled in by hand, so a name reaches the handler exactly as written
                // here, without a sender that might tidy it first.
                TUDPOffer offer;
                offer.Task = new TMivoBaseUDPTask(b->Controller(), QUuid::createUuid());
                offer.From = AliceJid;
                offer.Id = QStringLiteral("o1");
                offer.Type = MediaConst::TypeFile;
                offer.FileName = c.offered;
                offer.FileSize = 3;
                form = TfrmTransfer::HandleUDPFileOffer(*b, *pair->ctrlB, offer);
            } else if (road == Road::InBand) {
                // The in-band form of the same offer: the name is the text of a filename tag
                // inside taskinfo, and the session id is new for each case.
                TXMLTag packet(QStringLiteral("iq"));
                packet.SetAttribute(QStringLiteral("from"), AliceJid);
                packet.SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
                packet.SetAttribute(QStringLiteral("id"), QStringLiteral("i1"));
                TXMLTag* query = packet.AddTag(QStringLiteral("query"));
                query->SetAttribute(QStringLiteral("sid"), GuidText(QUuid::createUuid()));
                TXMLTag* info = query->AddTag(QStringLiteral("taskinfo"));
                info->SetAttribute(QStringLiteral("tasktype"), QStringLiteral("sendfile"));
                info->AddBasicTag(QStringLiteral("filename"), c.offered);
                form = TfrmTransfer::HandleIBBFileOffer(*b, *pair->ctrlB, packet);
            } else {
                form = TfrmTransfer::ShowHttpFileOffer(*b, *pair->ctrlB, AliceJid,
                                                       QStringLiteral("http://127.0.0.1:1/") + c.offered, QString());
                // An HTTP offer is shown, with no target when the name is none.
                ASSERT_NE(form, nullptr);
                const QString target = form->findChild<QLineEdit*>(QStringLiteral("edtRCVFileName"))->text();
                EXPECT_EQ(target, c.kept.isEmpty() ? QString() : download + u'/' + c.kept);
                delete form;
                continue;
            }
            // On the UDP and in-band roads a name that cannot be kept opens no window at all, so
            // the handler returns null.
            if (c.kept.isEmpty()) {
                EXPECT_EQ(form, nullptr);
                continue;
            }
            ASSERT_NE(form, nullptr);
            EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("edtRCVFileName"))->text(), download + u'/' + c.kept);
            delete form;
        }
    }
    RunPosted();
}

TEST_F(FileTransfer, SharesAreServedOnlyFromSharedFoldersToAllowedContacts)
{
    const QString shared = root.path() + QStringLiteral("/shared");
    QDir().mkpath(shared);
    const QString inside = shared + QStringLiteral("/报表.txt");
    {
        // The inner scope closes the file, and so writes it out, before anyone asks for it.
        QFile file(inside);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(Content(20000, 5));
    }
    // This file really exists in the scratch folder, and both climbing paths below lead to it. A
    // refusal therefore cannot be put down to a missing file.
    const QString outside = Write(QStringLiteral("secret.txt"), "secret");
    const QString config = root.path() + QStringLiteral("/cfgB");
    auto a = ContextIn(*alice, root.path() + QStringLiteral("/cfgA"));
    auto b = ContextIn(*bob, config);
    InstallTransferOffers(*b, [this]() -> TJabberIBBController& { return *pair->ctrlB; });
    // Saved under the folder that Bob's context was given and under his user name, the pair by
    // which the list of shares is found again.
    ASSERT_TRUE(ShareFolders::SaveSharedFolders(config, bob->session->Username(), {shared}));
    const int oob = bob->session->RegisterCallback(QStringLiteral("/packet/iq[@type=\"set\"]/query[@xmlns=\"jabber:iq:oob\"]"),
                                                   [&](const QString&, TXMLTag* tag) {
                                                       if (tag)
                                                           OOBRequestCallback(*b, *pair->ctrlB, *tag);
                                                   });
    std::unique_ptr<TXMLTag> urlAnswer;
    // Bob answers with a request of his own, an iq of type "set" with the URL in it, and not with
    // a result. Alice therefore listens for the same kind of packet as he does.
    const int answers = alice->session->RegisterCallback(
        QStringLiteral("/packet/iq[@type=\"set\"]/query[@xmlns=\"jabber:iq:oob\"]"),
        [&](const QString&, TXMLTag* tag) {
            // A copy, because the test reads the answer after the callback has returned.
            if (tag)
                urlAnswer = TXMLTag::CreateCopy(*tag);
        });
    // Asks for a shared file by its path on Bob's machine and returns the id of the request, by
    // which ErrorReply() finds the matching refusal.
    auto askHttp = [&](const QString& path) {
        auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
        const QString id = alice->session->GenerateID();
        iq->SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
        iq->SetAttribute(QStringLiteral("to"), BobJid);
        iq->SetAttribute(QStringLiteral("id"), id);
        TXMLTag* query = iq->AddTag(QStringLiteral("query"));
        query->SetAttribute(QStringLiteral("xmlns"), QStringLiteral("jabber:iq:oob"));
        query->AddBasicTag(QStringLiteral("task"), QStringLiteral("getsharefile"))->SetAttribute(QStringLiteral("name"), path);
        alice->session->SendTag(std::move(iq));
        return id;
    };
    // The UDP counterpart of askHttp: the offer asks for a file instead of announcing one, and its
    // file name is the path on Bob's side. The new task is handed out through the reference, so
    // that the caller can receive on it or delete it.
    auto askUdp = [&](const QString& path, TMivoBaseUDPTask*& task) {
        task = new TMivoBaseUDPTask(a->Controller(), QUuid::createUuid());
        task->SetPeerJID(BobJid);
        TUDPOfferBody body;
        body.Type = MediaConst::TypeShareFile;
        body.Sync = QStringLiteral("true");
        body.HasDesc = true;
        body.FileName = path;
        return a->SendOffer(*task, body);
    };

    // Alice is in no roster of Bob's: by default she may not see his shares.
    {
        SCOPED_TRACE("unshared contact");
        TMivoBaseUDPTask* task = nullptr;
        auto reply = ErrorReply(*alice, askUdp(inside, task));
        ASSERT_TRUE(reply);
        // This refusal carries no code attribute, unlike the 406 sent when a user turns a call
        // down.
        EXPECT_TRUE(reply->GetFirstTag(QStringLiteral("error"))->GetAttribute(QStringLiteral("code")).isEmpty());
        reply = ErrorReply(*alice, askHttp(inside));
        ASSERT_TRUE(reply);
        EXPECT_TRUE(reply->GetFirstTag(QStringLiteral("error"))->GetAttribute(QStringLiteral("code")).isEmpty());
        delete task;
    }
    // From here on Alice may see the shares, so the refusals that follow depend on the path alone.
    bob->session->Prefs().SetBool(QStringLiteral("UnShare_nonroster"), false);
    ASSERT_FALSE(bob->session->IsUnShared(AliceJid));
    struct Case
    {
        const char* name;
        QString path;
    } const refused[] = {
        {"outside the shares", outside},
        {"climbing out", shared + QStringLiteral("/../scratch/secret.txt")},
        {"climbing out with backslashes", shared + QStringLiteral("\\..\\scratch\\secret.txt")},
        {"a folder", shared},
    };
    // The climbing paths begin with the shared folder's own path, so comparing beginnings would
    // let them through; they have to be resolved first. The folder itself is inside the shares but
    // is no file.
    for (const Case& c : refused) {
        SCOPED_TRACE(c.name);
        TMivoBaseUDPTask* task = nullptr;
        // With Yes waiting for any question, a refusal cannot come from the user's answer.
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        auto reply = ErrorReply(*alice, askUdp(c.path, task));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->GetFirstTag(QStringLiteral("error"))->Data(), QStringLiteral("您没有获取该用户共享文件的权限"));
        reply = ErrorReply(*alice, askHttp(c.path));
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->GetFirstTag(QStringLiteral("error"))->Data(), QStringLiteral("您没有获取该用户共享文件的权限"));
        delete task;
    }

    // A shared file over UDP, named the other system's way.
    {
        SCOPED_TRACE("shared file over UDP");
        TMivoBaseUDPTask* task = nullptr;
        QByteArray inflated;
        bool ended = false;
        // One pipe for the whole transfer: the messages are consecutive parts of a single deflate
        // stream and cannot be inflated one by one.
        TZlibPipe inflate(TZlibPipe::Mode::Inflate);
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        // replace() changes the string in place, so it works on a copy; `inside` is needed
        // unchanged for the comparison below.
        QString native = inside;
        askUdp(native.replace(u'/', u'\\'), task);
        task->OnReceived = [&](TMivoBaseUDPTask*, const QByteArray& message) {
            // An empty message marks the end of the transfer and carries no data for the pipe.
            if (message.isEmpty())
                ended = true;
            else
                inflate.Process(message, inflated);
        };
        ASSERT_TRUE(Await([&] { return ended; }, 60000));
        // The closing message alone does not prove the data whole; the deflate stream must have
        // reached its own end too.
        EXPECT_TRUE(inflate.Ended());
        QFile file(inside);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(inflated, file.readAll());
    }

    // Over HTTP: the URL of a shared file serves one fetch.
    {
        SCOPED_TRACE("shared file over HTTP");
        // Cleared so that the wait below can be satisfied only by an answer that arrives after
        // this point.
        urlAnswer.reset();
        askHttp(inside);
        ASSERT_TRUE(Await([&] { return bool(urlAnswer); }, 60000));
        const TXMLTag* query = urlAnswer->GetFirstTag(QStringLiteral("query"));
        EXPECT_EQ(query->GetBasicText(QStringLiteral("task")), QStringLiteral("sendsharefile"));
        const QUrl url(query->GetBasicText(QStringLiteral("url")));
        ASSERT_EQ(url.scheme(), QStringLiteral("http"));
        auto fetch = [&](QByteArray* body) {
            QProcess client;
            const QString out = root.path() + QStringLiteral("/fetched");
            // The client gets the path still percent-encoded, as 报表.txt is not ASCII, and without
            // its leading slash.
            client.start(QStringLiteral("python3"), {QStringLiteral(ZARN_SOURCE_DIR "/tests/im/media/zlib_fetch.py"),
                                                      QString::number(url.port()), url.path(QUrl::FullyEncoded).mid(1), out});
            EXPECT_TRUE(Await([&] { return client.state() == QProcess::NotRunning; }, 60000));
            if (body) {
                QFile file(out);
                file.open(QIODevice::ReadOnly);
                *body = file.readAll();
            }
            return QString::fromLatin1(client.readAllStandardOutput()).trimmed();
        };
        QByteArray body;
        EXPECT_EQ(fetch(&body), QStringLiteral("HTTP/1.0 200 OK"));
        QFile file(inside);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        EXPECT_EQ(body, file.readAll());
        // Served once: the server no longer listens, or knows the name no more.
        EXPECT_NE(fetch(nullptr), QStringLiteral("HTTP/1.0 200 OK"));
    }
    // Both callbacks capture locals of this test by reference, while the sessions belong to the
    // fixture and live on after it.
    bob->session->UnRegisterCallback(oob);
    alice->session->UnRegisterCallback(answers);
}

TEST_F(FileTransfer, OutOfBandOffersGoByTheirUrlPrefix)
{
    auto b = ContextIn(*bob, root.path() + QStringLiteral("/cfgB"));
    struct Case
    {
        const char* name;
        QString url;
        bool refused;  // a 406 comes back
        bool window;   // a receive window opens
    } const cases[] = {
        {"voice call the user refuses", QStringLiteral("audioto:1.2.3.4:5"), true, false},
        {"video call the user refuses", QStringLiteral("videoto:1.2.3.4:5"), true, false},
        {"whiteboard the user refuses", QStringLiteral("whiteboard:x"), true, false},
        {"video stop", QStringLiteral("videostop"), false, false},
        {"voice stop", QStringLiteral("audiostop"), false, false},
        {"prefix further inside", QStringLiteral("xaudioto:1"), false, false},
        {"HTTP file", QStringLiteral("http://127.0.0.1:1/a.txt"), false, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        TXMLTag packet(QStringLiteral("iq"));
        packet.SetAttribute(QStringLiteral("from"), AliceJid);
        packet.SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
        // The id comes from Alice's session because Bob's refusal really travels back to her, and
        // she picks it out by this id.
        const QString id = alice->session->GenerateID();
        packet.SetAttribute(QStringLiteral("id"), id);
        TXMLTag* query = packet.AddTag(QStringLiteral("query"));
        query->SetAttribute(QStringLiteral("xmlns"), QStringLiteral("jabber:iq:oob"));
        query->AddBasicTag(QStringLiteral("url"), c.url);
        query->AddBasicTag(QStringLiteral("desc"), QStringLiteral("note"));
        // An answer is queued only for the URLs that lead to a question, so none is left over for
        // a later case. The colon is part of the prefix.
        if (c.url.startsWith(u"whiteboard:") || c.url.startsWith(u"audioto:") || c.url.startsWith(u"videoto:"))
            ZarnMessageBox::SetNextAnswer(QMessageBox::No);
        OOBRequestCallback(*b, *pair->ctrlB, packet);
        if (c.refused) {
            auto reply = ErrorReply(*alice, id);
            ASSERT_TRUE(reply);
            EXPECT_EQ(reply->GetFirstTag(QStringLiteral("error"))->GetAttribute(QStringLiteral("code")), QStringLiteral("406"));
        }
        // The callback hands back no window, so an opened one is looked for among the visible
        // top-level widgets.
        TfrmTransfer* form = nullptr;
        for (QWidget* top : QApplication::topLevelWidgets())
            if (auto* f = qobject_cast<TfrmTransfer*>(top); f && f->isVisible())
                form = f;
        EXPECT_EQ(form != nullptr, c.window);
        if (form) {
            // Nothing fetches an HTTP offer: accepting it says so.
            QPointer<TfrmTransfer> watch(form);
            form->OKClick();
            RunPosted();
            EXPECT_TRUE(watch.isNull());
        }
    }
    RunPosted();
}

} // namespace

namespace {

TEST_F(FileTransfer, WindowsShowTheirPages)
{
    auto a = ContextIn(*alice, root.path() + QStringLiteral("/cfgA"));
    auto b = ContextIn(*bob, root.path() + QStringLiteral("/cfgB"));
    const QString source = Write(QStringLiteral("年度报表.xlsx"), Content(9000, 1));
    TfrmTransfer* sender = TfrmTransfer::StartSendFile(*a, *pair->ctrlA, BobJid, source);
    ASSERT_NE(sender, nullptr);
    EXPECT_EQ(sender->windowTitle(), QStringLiteral("发送文件"));
    EXPECT_EQ(sender->findChild<QPlainTextEdit*>(QStringLiteral("txtSendMsg"))->toPlainText(), QStringLiteral("发给您一个文件."));
    EXPECT_EQ(sender->findChild<QPushButton*>(QStringLiteral("btnOK"))->text(), QStringLiteral("发送"));
    // This offer is not the one of the sender window above, which is never clicked; the two
    // windows only stand side by side.
    TUDPOffer offer;
    offer.Task = new TMivoBaseUDPTask(b->Controller(), QUuid::createUuid());
    offer.From = AliceJid;
    offer.Id = QStringLiteral("s1");
    offer.Desc = QStringLiteral("发给您一个文件.");
    offer.FileName = QStringLiteral("年度报表.xlsx");
    offer.FileSize = 9000;
    offer.Hosts = {QStringLiteral("127.0.0.1:9")};
    TfrmTransfer* receiver = TfrmTransfer::HandleUDPFileOffer(*b, *pair->ctrlB, offer);
    ASSERT_NE(receiver, nullptr);
    EXPECT_EQ(receiver->windowTitle(), QStringLiteral("接收文件"));
    EXPECT_EQ(receiver->findChild<QLabel*>(QStringLiteral("txtFrom"))->toolTip(), AliceJid);
    receiver->OKClick();
    // Read straight after the click, before the test waits for anything, so it does not matter
    // whether anyone answers at the offered address.
    EXPECT_EQ(receiver->StatusText(), QStringLiteral("准备接收"));
    // Pictures are saved only when this variable names a folder; otherwise the test ends with the
    // checks above.
    const QByteArray folder = qgetenv("ZARN_SHOT_DIR");
    if (!folder.isEmpty()) {
        // Lets pending events run first, so that the windows are laid out before they are grabbed.
        RunPosted();
        sender->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/send.png"));
        receiver->grab().save(QString::fromLocal8Bit(folder) + QStringLiteral("/receive.png"));
    }
    delete sender;
    delete receiver;
    RunPosted();
}

} // namespace

namespace {

TEST_F(FileTransfer, AnExistingTargetIsOverwrittenOnlyWhenTheUserSaysSo)
{
    auto b = ContextIn(*bob, root.path() + QStringLiteral("/cfgB"));
    QDir().mkpath(download);
    const QString existing = download + QStringLiteral("/dup.txt");
    const QString other = download + QStringLiteral("/other.txt");
    struct Case
    {
        const char* name;
        QMessageBox::StandardButton answer;
        // What the file dialog returns when the user declines to overwrite; empty stands for a
        // cancelled dialog.
        QString picked;
        // The path the window must show after the click; empty means that the transfer was given
        // up.
        QString target;
    } const cases[] = {
        {"yes keeps the name", QMessageBox::Yes, QString(), existing},
        {"no asks for another name", QMessageBox::No, other, other},
        {"no and no name gives up", QMessageBox::No, QString(), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        {
            // Written anew for each case, so that the target exists every time and the later look
            // for "old" does not depend on the cases before.
            QFile file(existing);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("old");
        }
        TXMLTag packet(QStringLiteral("iq"));
        packet.SetAttribute(QStringLiteral("from"), AliceJid);
        packet.SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
        packet.SetAttribute(QStringLiteral("id"), alice->session->GenerateID());
        TXMLTag* query = packet.AddTag(QStringLiteral("query"));
        query->SetAttribute(QStringLiteral("sid"), GuidText(QUuid::createUuid()));
        TXMLTag* info = query->AddTag(QStringLiteral("taskinfo"));
        info->SetAttribute(QStringLiteral("tasktype"), QStringLiteral("sendfile"));
        info->AddBasicTag(QStringLiteral("filename"), QStringLiteral("dup.txt"));
        QPointer<TfrmTransfer> form = TfrmTransfer::HandleIBBFileOffer(*b, *pair->ctrlB, packet);
        ASSERT_TRUE(form);
        // Forgets the box of the previous case, so that the one checked below must come from this
        // click.
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(c.answer);
        // In the Yes case the name is empty as well: had a dialog opened all the same, the target
        // could not come out as the existing file.
        ZarnFileDialog::SetNextName(c.picked);
        form->OKClick();
        ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
        EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("文件已经存在，要覆盖吗？"));
        EXPECT_EQ(ZarnMessageBox::LastShown()->caption, QStringLiteral("文件已存在"));
        RunPosted();
        if (c.target.isEmpty()) {
            // The window stays to say the transfer ended; the old file is as it was.
            ASSERT_FALSE(form.isNull());
            EXPECT_EQ(form->StatusText(), QStringLiteral("已取消"));
            EXPECT_EQ(ReadAll(existing), QByteArray("old"));
            delete form.data();
        } else {
            ASSERT_FALSE(form.isNull());
            EXPECT_EQ(form->findChild<QLineEdit*>(QStringLiteral("edtRCVFileName"))->text(), c.target);
            // The window is ready but no data follows, as nobody is sending; the case ends with
            // the choice of the target.
            EXPECT_EQ(form->StatusText(), QStringLiteral("准备接收"));
            delete form.data();
        }
        RunPosted();
    }
}

} // namespace
