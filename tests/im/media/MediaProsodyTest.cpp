// Two clients in one process on the Prosody fixture negotiate tasks over
// "Mivo:iq:udp": an offer, refusals, a candidate swap, a probe giving two
// candidates, and an instant mail through the lossy relay.
#include "MediaConstants.h"
#include "LateAnswer.h"
#include "MediaProsodyFixture.h"
#include "ModalSteps.h"
#include "MutiFileEntry.h"
#include "OOBRequests.h"
#include "TJabberIBBController.h"
#include "TResponders.h"
#include "TransferTexts.h"
#include "TFrmMutiFileSend.h"
#include "TMessagingWindows.h"
#include "TMivoWindows.h"
#include "TModalGuard.h"
#include "TPrefController.h"
#include "TfrmChat.h"
#include "TfrmRiser.h"
#include "IMConstants.h"
#include "TMediaContext.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPController.h"
#include "UdpFixtures.h"
#include "ZarnMessageBox.h"

#include <QAbstractButton>
#include <QApplication>
#include <QCryptographicHash>
#include <QMessageBox>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QPointer>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {

// Alice sends two offers that must get the same refusal by different ways: audio, for which Bob
// registered no handler, and whiteboard, which has one but is answered No by the user. A third
// offer, for a share list, is turned down by Bob's preference and gets another text.
TEST_F(MediaProsody, OffersWithoutTakerOrDeclinedAreRefused)
{
    auto a = Context(*alice);
    auto b = Context(*bob);
    bool handled = false;
    b->SetOfferHandler(MediaConst::TypeWhiteboard, [&](const TUDPOffer&) { handled = true; });
    struct Case {
        QString type;
        bool asks;
    } cases[] = {{MediaConst::TypeAudio, false}, {MediaConst::TypeWhiteboard, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.type.toStdString());
        // The answer is laid down before the offer goes out, because the question comes up while
        // ErrorReply is still waiting for the reply and no one is there to press a button.
        ZarnMessageBox::SetNextAnswer(QMessageBox::No);
        auto* task = new TMivoBaseUDPTask(a->Controller(), QUuid::createUuid());
        task->SetPeerJID(BobJid);
        TUDPOfferBody body;
        body.Type = c.type;
        body.Sync = QStringLiteral("false");
        const QString id = a->SendOffer(*task, body);
        const auto reply = ErrorReply(*alice, id);
        ASSERT_TRUE(reply);
        EXPECT_EQ(reply->QueryXPData(QStringLiteral("/iq/error")), MediaConst::RefusedText);
        EXPECT_EQ(reply->QueryXPTag(QStringLiteral("/iq/error"))->GetAttribute(QStringLiteral("code")), QStringLiteral("406"));
        // This counts the tasks on Bob's controller, so a refused offer must leave nothing behind
        // there. Alice's own task still exists at this point and goes a few lines below.
        EXPECT_EQ(b->Controller().TaskCount(), 0);
        if (c.asks) {
            ASSERT_TRUE(ZarnMessageBox::LastShown());
            EXPECT_EQ(ZarnMessageBox::LastShown()->text, AliceJid + MediaConst::AskWhiteboard);
            EXPECT_EQ(ZarnMessageBox::LastShown()->caption, MediaConst::RequestCaption);
        }
        delete task;
    }
    // Checked after both rounds: the whiteboard handler would have set the flag if it had run
    // before the question was answered, or in spite of the No.
    EXPECT_FALSE(handled);

    // Shares of a user that may not see them are denied without a code.
    bob->session->Prefs().SetStringList(IMConst::PrefUnShares, {QStringLiteral("alice@localhost")});
    auto* task = new TMivoBaseUDPTask(a->Controller(), QUuid::createUuid());
    task->SetPeerJID(BobJid);
    const QString id = a->SendOffer(*task, TUDPOfferBody{MediaConst::TypeShareList, QStringLiteral("true")});
    const auto denied = ErrorReply(*alice, id);
    ASSERT_TRUE(denied);
    EXPECT_EQ(denied->QueryXPData(QStringLiteral("/iq/error")), MediaConst::DeniedShareText);
    EXPECT_TRUE(denied->QueryXPTag(QStringLiteral("/iq/error"))->GetAttribute(QStringLiteral("code")).isEmpty());
}

// Runs both kinds of request, a UDP offer and an out-of-band url, with both answers. Bob's session
// is cut while his message box is open, so the code that asked gets its answer back when there is
// no stream left to reply on.
TEST_F(MediaProsody, ASessionEndingWhileARequestIsAskedAboutAnswersNothing)
{
    auto a = Context(*alice);
    ToastLog log;
    TMessagingWindows::Install(&log);
    struct Case
    {
        const char* name;
        bool outOfBand;
        QMessageBox::StandardButton answer;
    } const cases[] = {
        {"an offer answered Yes", false, QMessageBox::Yes},
        {"an offer answered No", false, QMessageBox::No},
        {"an out-of-band request answered Yes", true, QMessageBox::Yes},
        {"an out-of-band request answered No", true, QMessageBox::No},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The round before left Bob disconnected, so he logs in again. This must come before the
        // context, the IBB controller and the responder are made, since all three are built on the
        // current session.
        if (!bob->session->Active())
            bob = TlsLogin(*prosody, QStringLiteral("bob"), QStringLiteral("builder"), QStringLiteral("B"));
        auto b = Context(*bob);
        TJabberIBBController ibb(*bob->session);
        TMediaContext* context = b.get();
        // The responder takes iq stanzas of type set whose query has the out-of-band namespace. It
        // is declared after the context and the IBB controller its lambda refers to, so it is
        // destroyed before them at the end of the round.
        TFactoryResponder oob(*bob->session, QStringLiteral("/packet/iq[@type=\"set\"]/query[@xmlns=\"%1\"]").arg(IMConst::IqOobNS),
                              [&](TXMLTag& packet) { OOBRequestCallback(*context, ibb, packet); });
        bool handled = false;
        // The handler owns the task it is handed and deletes it at once. An offer wrongly let
        // through would therefore leave the task count at 0; the flag is what gives it away.
        b->SetOfferHandler(MediaConst::TypeWhiteboard, [&](const TUDPOffer& offer) {
            handled = true;
            delete offer.Task;
        });
        log.toasts.clear();
        // Bob's session ends while the question is open; the user answers
        // once it has.
        LateAnswer answer([&] { bob->session->Disconnect(); }, [&] { return !bob->session->Active(); }, c.answer);
        // Declared outside the branches so that Alice's task lives until the round ends and does
        // not vanish while Bob is being asked. It stays null for an out-of-band request, which has
        // no UDP task.
        std::unique_ptr<TMivoBaseUDPTask> task;
        if (c.outOfBand) {
            auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
            iq->SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
            iq->SetAttribute(QStringLiteral("to"), BobJid);
            iq->SetAttribute(QStringLiteral("id"), alice->session->GenerateID());
            TXMLTag* query = iq->AddTag(QStringLiteral("query"));
            query->SetAttribute(QStringLiteral("xmlns"), IMConst::IqOobNS);
            query->AddBasicTag(QStringLiteral("url"), TransferText::UrlWhiteboard + QStringLiteral("board"));
            alice->session->SendTag(std::move(iq));
        } else {
            task = std::make_unique<TMivoBaseUDPTask>(a->Controller(), QUuid::createUuid());
            task->SetPeerJID(BobJid);
            a->SendOffer(*task, TUDPOfferBody{MediaConst::TypeWhiteboard, QStringLiteral("false")});
        }
        // The box is gone once its question returned.
        ASSERT_TRUE(Await([&] { return answer.Answered(); }, 60000));
        answer.Stop();
        // Lets anything queued by the returning question run first, so that a late toast or
        // handler call is seen by the checks below.
        QCoreApplication::processEvents();
        // Nothing was taken, and nothing was sent on the session that ended.
        EXPECT_FALSE(handled);
        EXPECT_EQ(b->Controller().TaskCount(), 0);
        EXPECT_FALSE(log.toasts.contains(IMConst::ErrNoStream)) << log.toasts.join(u'|').toStdString();
        EXPECT_FALSE(bob->session->Active());
    }
    // The log is a local of this test, so the installed pointer has to be taken back before it
    // goes out of scope.
    TMessagingWindows::Install(nullptr);
}

// In each round the offer opens a question at Bob's, Alice's client is ended while it is open, and
// the answer is given once her presence has gone. Killed and logged-out endings must look the same
// to Bob, whatever the offer's type.
TEST_F(MediaProsody, AnOffererGoneWhileItsOfferIsAskedAboutIsNamedAfterYes)
{
    // Alice offers, Bob's question is open, and Alice's client goes: a yes
    // then opens nothing and says why; a no says nothing.
    ToastLog log;
    // Alice is no contact of Bob's, yet may ask for his shared files.
    bob->session->Prefs().SetBool(IMConst::PrefUnShareNonRoster, false);
    struct Case
    {
        const char* name;
        QString type;
        SenderEnd end;
        QMessageBox::StandardButton answer;
    } const cases[] = {
        {"presentation, offerer killed, yes", MediaConst::TypePowerPoint, SenderEnd::Killed, QMessageBox::Yes},
        {"whiteboard, offerer killed, yes", MediaConst::TypeWhiteboard, SenderEnd::Killed, QMessageBox::Yes},
        {"shared file, offerer killed, yes", MediaConst::TypeShareFile, SenderEnd::Killed, QMessageBox::Yes},
        {"whiteboard, offerer logged out, yes", MediaConst::TypeWhiteboard, SenderEnd::LoggedOut, QMessageBox::Yes},
        {"video, offerer logged out, yes", MediaConst::TypeVideo, SenderEnd::LoggedOut, QMessageBox::Yes},
        {"presentation, offerer logged out, no", MediaConst::TypePowerPoint, SenderEnd::LoggedOut, QMessageBox::No},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case's Alice under a resource of her own: nothing of the
        // last one's ending can meet her.
        ASSERT_TRUE(LeftForGood());
        // The counter rises only when a login is needed. If the first round still finds the
        // fixture's session active, the second round logs in as A1, the third as A2, and so on.
        if (!alice->session->Active())
            alice = TlsLogin(*prosody, QStringLiteral("alice"), QStringLiteral("wonder"), QStringLiteral("A%1").arg(++round));
        // A login puts its own toast window in place.
        TMessagingWindows::Install(&log);
        // Bob needs Alice's presence only, to hear it go.
        const auto aliceSeen = [&] { return bob->session->PPDB().FindPres(QStringLiteral("alice@localhost"), QString()) != nullptr; };
        // A presence without a type means available. Being addressed to Bob directly, it reaches
        // him although the two are not contacts, and the server will also tell him when she goes.
        auto presence = std::make_unique<TXMLTag>(QStringLiteral("presence"));
        presence->SetAttribute(QStringLiteral("to"), BobJid);
        ASSERT_TRUE(alice->session->SendTag(std::move(presence)));
        // Alice has to be seen before the offer is made. Otherwise the condition that she is gone
        // would hold from the start, and the question could be answered before she left.
        ASSERT_TRUE(Await(aliceSeen));
        auto a = Context(*alice);
        auto b = Context(*bob);
        bool handled = false;
        b->SetOfferHandler(c.type, [&](const TUDPOffer& offer) {
            handled = true;
            delete offer.Task;
        });
        log.toasts.clear();
        auto task = std::make_unique<TMivoBaseUDPTask>(a->Controller(), QUuid::createUuid());
        task->SetPeerJID(BobJid);
        // The task is dropped before the context, because it was created on that context's
        // controller.
        const auto leave = [&] {
            EndAlice(c.end, nullptr, [&] {
                task.reset();
                a.reset();
            });
        };
        LateAnswer answer(leave, [&] { return !aliceSeen(); }, c.answer);
        TUDPOfferBody body{c.type, QStringLiteral("false")};
        body.HasDesc = true;
        body.FileName = QStringLiteral("shared.bin");
        a->SendOffer(*task, body);
        ASSERT_TRUE(Await([&] { return answer.Answered(); }, 60000));
        answer.Stop();
        QCoreApplication::processEvents();
        EXPECT_FALSE(aliceSeen());
        EXPECT_FALSE(handled);
        EXPECT_EQ(b->Controller().TaskCount(), 0);
        // The whole list is compared, so a yes must give exactly one toast: the same text twice,
        // or a second one beside it, fails as well. After a no the list must be empty.
        EXPECT_EQ(log.toasts, c.answer == QMessageBox::Yes ? QStringList{QStringLiteral("对方已经脱机")} : QStringList{});
        task.reset();
        a.reset();
    }
    TMessagingWindows::Install(nullptr);
}

// In the direct round Bob connects to the hosts in Alice's offer. In the swap round he is sent to
// an address that does not answer; his error handler then sends his own candidates, and the
// connection is made from Alice's side.
TEST_F(MediaProsody, OfferConnectsAndCandidateSwapReversesTheDirection)
{
    auto a = Context(*alice);
    auto b = Context(*bob);
    struct Case {
        const char* name;
        bool reachable;
    } cases[] = {{"direct", true}, {"swap", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QPointer<TMivoBaseUDPTask> taken;
        TUDPOffer seen;
        // Set anew in each round, because the lambda holds that round's case, offer copy and task
        // pointer by reference.
        b->SetOfferHandler(MediaConst::TypeInstantMail, [&](const TUDPOffer& offer) {
            seen = offer;
            taken = offer.Task;
            // The receiving side asks for the other direction when it cannot reach the sender.
            taken->OnError = [&](TMivoBaseUDPTask* task) {
                // The swap is asked for only while the connection is still being made; an error in
                // another state must not start it.
                if (task->Status() == MediaConst::StConnecting)
                    b->SendCandidates(*task);
            };
            taken->ConnectTo(c.reachable ? offer.Hosts : QStringList{QStringLiteral("127.0.0.1:1")});
        });
        const QUuid guid = QUuid::createUuid();
        auto* task = new TMivoBaseUDPTask(a->Controller(), guid);
        task->SetPeerJID(BobJid);
        TUDPOfferBody body;
        body.Type = MediaConst::TypeInstantMail;
        body.HasDesc = true;
        body.FileName = QStringLiteral("mail.eml");
        body.FileSize = 42;
        a->SendOffer(*task, body);
        // Both ends must report the connection. The pointer is tested first because it is null
        // until the offer has reached Bob and his handler has run.
        ASSERT_TRUE(Await([&] { return task->Status() == MediaConst::StConnected && taken && taken->Status() == MediaConst::StConnected; },
                            60000));
        EXPECT_EQ(seen.From, AliceJid);
        EXPECT_EQ(seen.FileName, QStringLiteral("mail.eml"));
        EXPECT_EQ(seen.FileSize, 42);
        EXPECT_EQ(seen.Hosts, QStringList{QStringLiteral("127.0.0.1:%1").arg(a->Controller().Port())});
        // These are the candidates Alice's task got from Bob: none when he reached her directly,
        // one when he had to send his own. This shows that the second round really went through
        // the swap.
        EXPECT_EQ(task->Candidates().size(), c.reachable ? 0 : 1);
        delete task;
        delete taken.data();
    }
}

// Alice holds two tasks, one bound to Carol and one bound to Bob. Bob sends candidates and a close
// for both guids, which he knows, yet only the task whose peer he is may react.
TEST_F(MediaProsody, CandidatesAndCloseCountOnlyFromThePeer)
{
    auto a = Context(*alice);
    auto b = Context(*bob);
    const QUuid foreign = QUuid::createUuid();
    const QUuid own = QUuid::createUuid();
    auto* task = new TMivoBaseUDPTask(a->Controller(), foreign);
    task->SetPeerJID(QStringLiteral("carol@localhost/C"));
    // The pointer need not be kept: the constructor enters the task in the controller, where the
    // next line finds it by its guid.
    new TMivoBaseUDPTask(a->Controller(), own);
    a->Controller().FindTask(own)->SetPeerJID(BobJid);
    QList<QUuid> closed;
    QObject::connect(a.get(), &TMediaContext::TransferClosed, [&](const QUuid& guid) { closed << guid; });
    // The foreign guid goes first. When the close for the own guid shows up, both stanzas for the
    // foreign one have already been through, so their absence from the list is a result and not a
    // matter of timing.
    for (const QUuid& guid : {foreign, own}) {
        auto* mine = new TMivoBaseUDPTask(b->Controller(), guid);
        mine->SetPeerJID(AliceJid);
        b->SendCandidates(*mine);
        b->SendClose(*mine);
    }
    // The stanzas arrive in order, so the last one seen means the others were handled.
    ASSERT_TRUE(Await([&] { return closed.contains(own); }));
    EXPECT_EQ(closed, QList<QUuid>{own});
    // The empty status shows that the candidates for Carol's task were ignored too, not just the
    // close. The next check is the counterpart: the same stanza did set Bob's task going.
    EXPECT_TRUE(task->Status().isEmpty());
    EXPECT_FALSE(a->Controller().FindTask(own)->Status().isEmpty());
}

TEST_F(MediaProsody, ProbeThroughFixtureGivesTwoCandidates)
{
    UdpProbe probe(QStringLiteral("127.0.0.1:40000"));
    auto a = Context(*alice, probe.Port());
    // Called without a list, this just sets the probe going. The answer comes in through the event
    // loop, so the list is fetched by a second call once the external address is known.
    a->Controller().GetHostList(nullptr);
    ASSERT_TRUE(Await([&] { return a->Controller().ExternalKnown(); }));
    QStringList hosts;
    a->Controller().GetHostList(&hosts);
    // The order counts: the local address comes first and the external one second. The relay test
    // below relies on it when it drops the first host.
    EXPECT_EQ(hosts, (QStringList{QStringLiteral("127.0.0.1:%1").arg(a->Controller().Port()), QStringLiteral("127.0.0.1:40000")}));
}

TEST_F(MediaProsody, InstantMailOverUdpThroughTheRelay)
{
    // The relay needs the sender's port and the probe the relay's, so the
    // sender's port is chosen first.
    quint16 port = 0;
    {
        // Binding to port 0 lets the system pick an unused port. The socket closes at the end of
        // this block, which frees the number for Alice's controller.
        QUdpSocket free;
        ASSERT_TRUE(free.bind(QHostAddress::AnyIPv4, 0));
        port = free.localPort();
    }
    UdpRelay relay(port, 0.02, 0.02, 0.02);
    // The probe answers with the relay, so the sender's second candidate is the relay.
    UdpProbe probe(relay.Candidate());
    auto a = Context(*alice, probe.Port(), port);
    // Another process could have taken the port in between. The relay would then forward to a port
    // that is not Alice's, so the test stops here rather than in a long wait.
    ASSERT_EQ(a->Controller().Port(), port);
    auto b = Context(*bob);
    a->Controller().GetHostList(nullptr);
    ASSERT_TRUE(Await([&] { return a->Controller().ExternalKnown(); }));
    QList<QByteArray> got;
    QPointer<TMivoBaseUDPTask> taken;
    b->SetOfferHandler(MediaConst::TypeInstantMail, [&](const TUDPOffer& offer) {
        taken = offer.Task;
        taken->OnReceived = [&](TMivoBaseUDPTask*, const QByteArray& data) { got << data; };
        // Only the external candidate leads through the relay.
        taken->ConnectTo(offer.Hosts.mid(1));
    });
    auto* task = new TMivoBaseUDPTask(a->Controller(), QUuid::createUuid());
    task->SetPeerJID(BobJid);
    // With UTF-8 text the header takes 9 + 6 + 4 = 19 bytes, so the mail is 200,019 bytes long.
    // That is far more than one datagram holds, so it must be split, and lost pieces repeated, on
    // the way through the relay.
    const QByteArray mail = QByteArray("Subject: 你好\r\n\r\n").append(QByteArray(200000, 'm'));
    TUDPOfferBody body;
    body.Type = MediaConst::TypeInstantMail;
    body.HasDesc = true;
    body.FileName = QStringLiteral("mail.eml");
    body.FileSize = mail.size();
    a->SendOffer(*task, body);
    ASSERT_TRUE(Await([&] { return task->Status() == MediaConst::StConnected; }, 60000));
    task->Send(mail);
    ASSERT_TRUE(Await([&] { return task->Status() == MediaConst::StSended; }, 60000));
    // The end is sent after the mail has been reported as sent. On Bob's side it arrives as an
    // empty block, after which his task goes away and the guarded pointer turns null.
    task->SendEnd();
    ASSERT_TRUE(Await([&] { return !taken; }, 60000));
    // Two deliveries: the mail in one piece, however many datagrams it took, and the empty block
    // that marks the end.
    ASSERT_EQ(got.size(), 2);
    EXPECT_EQ(got.at(0), mail);
    EXPECT_TRUE(got.at(1).isEmpty());
    delete task;
}

} // namespace

namespace {

// A file of Alice's to offer: 4,097 bytes of `fill`.
QString WriteSource(const QTemporaryDir& dir, const QString& name, char fill)
{
    const QString path = dir.filePath(name);
    QFile file(path);
    // A size of 4,097 is one byte over 4,096, so the last piece is a single byte. A short write
    // counts as a failure and gives an empty path, which the tests check for.
    if (!file.open(QIODevice::WriteOnly) || file.write(QByteArray(4097, fill)) != 4097)
        return {};
    return path;
}

// Gives the raw 32-byte digest, or an empty array when the file cannot be read. A download that is
// missing therefore cannot match a source that is there.
QByteArray FileSha(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QCryptographicHash hash(QCryptographicHash::Sha256);
    hash.addData(&file);
    return hash.result();
}

} // namespace

// Takes a file through the real windows: Alice's window offers it, Bob's chat opens with a
// receiving window in its file panel, he begins, and the bytes are compared. Then Alice closes her
// window and Bob must be told.
TEST_F(MediaProsody, MultiFileOfferOpensItsWindowInTheSendersChat)
{
    MainSession = bob->session.get();
    TMivoWindows::Install();
    QTemporaryDir dir;
    bob->session->Prefs().SetString(IMConst::PrefXferPath, dir.filePath(QStringLiteral("in")));
    auto a = Context(*alice);
    auto b = Context(*bob);
    MutiFileEntry::TakeMultiFileOffers(*b);
    const QString source = WriteSource(dir, QStringLiteral("odd.bin"), 'q');
    ASSERT_FALSE(source.isEmpty());
    QWidget panel;
    QPointer<TFrmMutiFileSend> sender = TFrmMutiFileSend::OpenMultiFileSend(TMutiFileRoad::FromContext(*a), &panel, BobJid);
    ASSERT_TRUE(sender);
    ASSERT_TRUE(sender->AddFile(source));
    sender->btnBeginClick();
    TfrmChat* chat = nullptr;
    TFrmMutiFileSend* receiver = nullptr;
    // The condition looks up both windows afresh on each turn, since the chat may exist before its
    // panel holds the receiving window.
    ASSERT_TRUE(Await([&] {
        chat = FindChatWindow(QStringLiteral("alice@localhost"), QStringLiteral("A"));
        receiver = chat ? TFrmMutiFileSend::InPanel(chat->PnFile()) : nullptr;
        return receiver != nullptr;
    }, 60000));
    EXPECT_TRUE(chat->PnFile()->isVisibleTo(chat));
    EXPECT_EQ(receiver->PeerJID(), AliceJid);
    ASSERT_EQ(receiver->lvThread()->topLevelItemCount(), 1);
    receiver->btnBeginClick();
    ASSERT_TRUE(Await([&] { return !sender->Started() && !receiver->Started(); }, 60000));
    EXPECT_EQ(FileSha(dir.filePath(QStringLiteral("in/odd.bin"))), FileSha(source));
    // Closing on one side is told on the other.
    EXPECT_EQ(TfrmRiser::Current()->Label1()->text(), QStringLiteral("文件来自 alice@localhost"));
    // Removed so that the wait below can be met only by a new toast, not by this one still
    // standing.
    delete TfrmRiser::Current();
    // Idle again: no question before closing.
    sender->BtnCloseClick();
    ASSERT_TRUE(Await([&] { return TfrmRiser::Current() && TfrmRiser::Current()->isVisible(); }, 60000));
    EXPECT_EQ(TfrmRiser::Current()->Label1()->text(), QStringLiteral("对方关闭了文件传输窗口!"));
    delete TfrmRiser::Current();
    CloseAllChats();
    // Closed windows are deleted through the event loop. Doing it here lets them go while
    // MainSession still points to Bob's session.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    MainSession = nullptr;
    TMessagingWindows::Install(nullptr);
}

// Both answers must end alike: the old window goes, and the second offer appears in the same chat
// panel.
TEST_F(MediaProsody, AMultiFileOfferAgainWhileTheOldWindowAsksOpensOnceAnswered)
{
    // Bob's chat window shows Alice's offer, and he is asked whether to
    // cancel its file when she offers again: the old window, the question's
    // parent, stays until he answered; then the new offer takes the panel.
    MainSession = bob->session.get();
    TMivoWindows::Install();
    QTemporaryDir dir;
    bob->session->Prefs().SetString(IMConst::PrefXferPath, dir.filePath(QStringLiteral("in")));
    auto a = Context(*alice);
    auto b = Context(*bob);
    MutiFileEntry::TakeMultiFileOffers(*b);
    const QString source = WriteSource(dir, QStringLiteral("again.bin"), 'a');
    ASSERT_FALSE(source.isEmpty());
    for (const QMessageBox::StandardButton answer : {QMessageBox::Yes, QMessageBox::No}) {
        SCOPED_TRACE(answer == QMessageBox::Yes ? "yes" : "no");
        QWidget firstPanel, secondPanel;
        const auto offer = [&](QWidget& panel) {
            QPointer<TFrmMutiFileSend> sender = TFrmMutiFileSend::OpenMultiFileSend(TMutiFileRoad::FromContext(*a), &panel, BobJid);
            if (sender && sender->AddFile(source))
                sender->btnBeginClick();
            return sender;
        };
        QPointer<TFrmMutiFileSend> first = offer(firstPanel);
        ASSERT_TRUE(first);
        TfrmChat* chat = nullptr;
        QPointer<TFrmMutiFileSend> old;
        // Comparing the guid makes sure that the panel shows this round's first offer and not just
        // some window.
        ASSERT_TRUE(Await([&] {
            chat = FindChatWindow(QStringLiteral("alice@localhost"), QStringLiteral("A"));
            old = chat ? TFrmMutiFileSend::InPanel(chat->PnFile()) : nullptr;
            return old && old->Guid() == first->Guid();
        }, 60000));
        QPointer<TFrmMutiFileSend> second;
        // The step has to be ready beforehand, because CancelRow below does not return until its
        // box is answered. While the box is open the step makes the second offer, waits until Bob
        // has a task for it, and then clicks.
        ModalSteps boxes({{[&] { second = offer(secondPanel); },
                           // The second offer reached Bob: a task of its own.
                           [&] { return second && b->Controller().FindTask(second->Guid()); }, ModalSteps::Click(answer)}});
        old->CancelRow(old->lvThread()->topLevelItem(0));
        ASSERT_TRUE(boxes.Done()) << boxes.Kinds().join(u',').toStdString();
        QPointer<TFrmMutiFileSend> now;
        // Both halves are needed: the old window must really be destroyed, and the one now in the
        // panel must carry the second offer's guid.
        ASSERT_TRUE(Await([&] {
            now = TFrmMutiFileSend::InPanel(chat->PnFile());
            return old.isNull() && now && now->Guid() == second->Guid();
        }, 15000));
        EXPECT_TRUE(chat->PnFile()->isVisibleTo(chat));
        EXPECT_EQ(now->lvThread()->topLevelItemCount(), 1);
        // The old offer's task went with its window.
        EXPECT_EQ(b->Controller().FindTask(first->Guid()), nullptr);
        delete first.data();
        delete second.data();
        CloseAllChats();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    delete TfrmRiser::Current();
    MainSession = nullptr;
    TMessagingWindows::Install(nullptr);
}

// Bob's context stays for both rounds while Alice's is made anew, as her session ends in each. His
// window has to outlive the offer and show why it ended.
TEST_F(MediaProsody, AMultiFileOfferWhoseSenderLeftEndsWithItsText)
{
    // Bob's chat window shows Alice's offer; her client goes before he
    // presses 开始: the rows and the status bar say so, 开始 is off, and
    // his task is gone, so nothing can be asked of her.
    MainSession = bob->session.get();
    TMivoWindows::Install();
    QTemporaryDir dir;
    bob->session->Prefs().SetString(IMConst::PrefXferPath, dir.filePath(QStringLiteral("in")));
    auto b = Context(*bob);
    MutiFileEntry::TakeMultiFileOffers(*b);
    const QString source = WriteSource(dir, QStringLiteral("gone.bin"), 'g');
    ASSERT_FALSE(source.isEmpty());
    for (const SenderEnd end : {SenderEnd::Killed, SenderEnd::LoggedOut}) {
        SCOPED_TRACE(end == SenderEnd::Killed ? "sender killed" : "sender logged out");
        // Here Alice comes back under the same resource, A, by which her chat window is looked up.
        // Her last session must therefore be gone completely before she logs in again.
        ASSERT_TRUE(LeftForGood());
        if (!alice->session->Active())
            alice = TlsLogin(*prosody, QStringLiteral("alice"), QStringLiteral("wonder"), QStringLiteral("A"));
        ASSERT_TRUE(SeeEachOther());
        auto a = Context(*alice);
        QWidget panel;
        QPointer<TFrmMutiFileSend> sender = TFrmMutiFileSend::OpenMultiFileSend(TMutiFileRoad::FromContext(*a), &panel, BobJid);
        ASSERT_TRUE(sender);
        ASSERT_TRUE(sender->AddFile(source));
        sender->btnBeginClick();
        QPointer<TFrmMutiFileSend> receiver;
        ASSERT_TRUE(Await([&] {
            TfrmChat* chat = FindChatWindow(QStringLiteral("alice@localhost"), QStringLiteral("A"));
            receiver = chat ? TFrmMutiFileSend::InPanel(chat->PnFile()) : nullptr;
            return receiver != nullptr;
        }, 60000));
        // The starting point for the wait below: one task for the open offer, which has to fall to
        // 0 without Bob doing anything.
        ASSERT_EQ(b->Controller().TaskCount(), 1);
        // Alice's window goes before her context, since its task was made on that context's
        // controller.
        EndAlice(end, nullptr, [&] {
            delete sender.data();
            a.reset();
        });
        ASSERT_TRUE(Await([&] { return b->Controller().TaskCount() == 0; }, 30000));
        ASSERT_TRUE(receiver);
        EXPECT_EQ(receiver->lvThread()->topLevelItem(0)->text(TFrmMutiFileSend::ColStatus), MediaConst::PeerOfflineText);
        EXPECT_EQ(receiver->findChild<QLabel*>(QStringLiteral("StatusPanel0"))->text(), MediaConst::PeerOfflineText);
        EXPECT_FALSE(receiver->findChild<QPushButton*>(QStringLiteral("btnBegin"))->isEnabled());
        // Also needed between the rounds: a chat left open would be found by the next round's
        // lookup, with the old offer in its panel.
        CloseAllChats();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    }
    MainSession = nullptr;
    TMessagingWindows::Install(nullptr);
}

