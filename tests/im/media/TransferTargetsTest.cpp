// A file between two clients on the Prosody fixture: a symbolic link in the
// download folder is replaced, never written through, and a receiver that
// goes offline ends the sender's transfer at once.
#include "FileTransferFixture.h"
#include "LateAnswer.h"
#include "ModalSteps.h"
#include "UdpFixtures.h"

#include "MediaConstants.h"
#include "TMivoUDPHeader.h"
#include "TMivoWindows.h"
#include "TXMLTag.h"
#include "TMivoUDPController.h"
#include "TMivoUDPTransferTask.h"
#include "TBlockDeflater.h"
#include "TMediaContext.h"
#include "TModalGuard.h"
#include "TransferTexts.h"
#include "ZarnMessageBox.h"

#include <QCloseEvent>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QUdpSocket>
#include <QWindow>
#include <gtest/gtest.h>
#include <memory>

namespace {

class TransferTargets : public FileTransfer
{
protected:
    // A context whose transport timers run in real time: how long a silent
    // peer takes to notice is what is measured.
    std::unique_ptr<TMediaContext> RealTimeContext(SessionRig& rig, const QString& config)
    {
        TMediaContext::Options options;
        options.Port = 0;
        options.Tickers = realTime.Factory();
        options.Clock = realTime.Now();
        options.ProbePort = 9;
        options.ConfigFolder = config;
        QDir().mkpath(config);
        auto context = std::make_unique<TMediaContext>(*rig.session, std::move(options));
        context->ListenForRequests();
        return context;
    }
    // Alice's send of `source` to Bob, accepted by him and under way on
    // both sides.
    void SendUnderway(TMediaContext& a, TMediaContext& b, const QString& source, QPointer<TfrmTransfer>& sender,
                      QPointer<TfrmTransfer>& receiver)
    {
        OpenReceiveWindows(b, receiver);
        sender = TfrmTransfer::StartSendFile(a, *pair->ctrlA, BobJid, source);
        ASSERT_TRUE(sender);
        sender->OKClick();
        ASSERT_TRUE(Await([&] { return bool(receiver); }, 60000));
        receiver->OKClick();
        ASSERT_TRUE(Await([&] {
            return sender && receiver && sender->StatusText() == TransferText::StSending &&
                   receiver->StatusText() == TransferText::StReceiving;
        }, 60000));
    }
    // One round of a table: Alice's send of `name` to Bob, accepted and under
    // way, each client's transport timers in real time. Its windows and the
    // received file go with it.
    struct Underway
    {
        std::unique_ptr<TMediaContext> a, b;
        QPointer<TfrmTransfer> sender, receiver;
        QString received;
        ~Underway()
        {
            delete sender.data();
            delete receiver.data();
            RunPosted();
            QFile::remove(received);
        }
    };
    // The file is `stem` with the round's number, its bytes seeded by it.
    void StartUnderway(Underway& round, const QString& stem, int size)
    {
        const int number = ++rounds;
        const QString name = QStringLiteral("%1%2.bin").arg(stem).arg(number);
        round.a = RealTimeContext(*alice, root.path() + QStringLiteral("/cfgA"));
        round.b = RealTimeContext(*bob, root.path() + QStringLiteral("/cfgB"));
        round.received = download + u'/' + name;
        SendUnderway(*round.a, *round.b, Write(name, Content(size, quint32(number))), round.sender, round.receiver);
    }
    int rounds = 0;
    // Toasts go to `log` while it lives; then the program's windows again,
    // however the test ends.
    struct LoggedToasts
    {
        LoggedToasts() { TMessagingWindows::Install(&log); }
        ~LoggedToasts() { TMivoWindows::Install(); }
        ToastLog log;
    };
    // A file of that name already in Bob's download folder, holding "old";
    // its path.
    QString OldDownload(const QString& name)
    {
        QDir().mkpath(download);
        const QString path = download + u'/' + name;
        QFile old(path);
        EXPECT_TRUE(old.open(QIODevice::WriteOnly));
        EXPECT_EQ(old.write("old"), 3);
        return path;
    }
    FastClock realTime{1};
};

TEST_F(TransferTargets, ALinkInTheDownloadFolderIsReplacedNotFollowed)
{
    const QString outside = root.path() + QStringLiteral("/outside");
    QDir().mkpath(outside);
    struct Case
    {
        const char* name;
        const char* pointsTo; // inside `outside`
        bool pointeeExists;
    } const cases[] = {
        {"a link to a file outside", "kept.txt", true},
        {"a dangling link", "nothing.txt", false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = ContextIn(*alice, root.path() + QStringLiteral("/cfgA"));
        auto b = ContextIn(*bob, root.path() + QStringLiteral("/cfgB"));
        QPointer<TfrmTransfer> receiver;
        OpenReceiveWindows(*b, receiver);
        const QString name = QStringLiteral("link%1.bin").arg(++round);
        const QString target = download + u'/' + name;
        const QString pointee = outside + u'/' + QString::fromLatin1(c.pointsTo);
        if (c.pointeeExists) {
            QFile file(pointee);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("outside");
        }
        QDir().mkpath(download);
        ASSERT_TRUE(QFile::link(pointee, target));
        const QString source = Write(name, Content(20000, quint32(round)));
        QPointer<TfrmTransfer> sender = TfrmTransfer::StartSendFile(*a, *pair->ctrlA, BobJid, source);
        ASSERT_TRUE(sender);
        sender->OKClick();
        ASSERT_TRUE(Await([&] { return bool(receiver); }, 60000));
        QSignalSpy received(receiver.data(), &TfrmTransfer::ReceiveDone);
        ZarnMessageBox::ClearLastShown();
        ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
        receiver->OKClick();
        ASSERT_TRUE(Await([&] { return !received.isEmpty(); }, 60000));
        // The name is taken by the link: the user is asked, and Yes replaces
        // the link itself with the received file.
        ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
        EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("文件已经存在，要覆盖吗？"));
        EXPECT_TRUE(received.first().first().toBool());
        EXPECT_EQ(receiver->StatusText(), QStringLiteral("接收完毕"));
        EXPECT_EQ(receiver->TargetFile(), target);
        EXPECT_FALSE(QFileInfo(target).isSymLink());
        EXPECT_EQ(Sha256OfFile(target), Sha256OfFile(source));
        // Nothing outside the download folder changed or appeared.
        EXPECT_EQ(QFileInfo::exists(pointee), c.pointeeExists);
        if (c.pointeeExists)
            EXPECT_EQ(ReadAll(pointee), QByteArray("outside"));
        delete sender.data();
        delete receiver.data();
        RunPosted();
    }
}

TEST_F(TransferTargets, AnInBandReceiveReplacesALinkToo)
{
    auto b = ContextIn(*bob, root.path() + QStringLiteral("/cfgB"));
    const QString pointee = root.path() + QStringLiteral("/outside.txt");
    {
        QFile file(pointee);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("outside");
    }
    QDir().mkpath(download);
    const QString target = download + QStringLiteral("/inband.txt");
    ASSERT_TRUE(QFile::link(pointee, target));
    TXMLTag packet(QStringLiteral("iq"));
    packet.SetAttribute(QStringLiteral("from"), AliceJid);
    packet.SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
    packet.SetAttribute(QStringLiteral("id"), alice->session->GenerateID());
    TXMLTag* query = packet.AddTag(QStringLiteral("query"));
    query->SetAttribute(QStringLiteral("sid"), GuidText(QUuid::createUuid()));
    TXMLTag* info = query->AddTag(QStringLiteral("taskinfo"));
    info->SetAttribute(QStringLiteral("tasktype"), QStringLiteral("sendfile"));
    info->AddBasicTag(QStringLiteral("filename"), QStringLiteral("inband.txt"));
    QPointer<TfrmTransfer> form = TfrmTransfer::HandleIBBFileOffer(*b, *pair->ctrlB, packet);
    ASSERT_TRUE(form);
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    form->OKClick();
    ASSERT_TRUE(ZarnMessageBox::LastShown().has_value());
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("文件已经存在，要覆盖吗？"));
    EXPECT_EQ(form->StatusText(), QStringLiteral("准备接收"));
    // The link went when the user said Yes; the file outside is as it was.
    EXPECT_FALSE(QFileInfo(target).isSymLink());
    EXPECT_EQ(ReadAll(pointee), QByteArray("outside"));
    delete form.data();
    RunPosted();
}

TEST_F(TransferTargets, AReceiverGoingOfflineEndsTheSendAtOnce)
{
    ASSERT_TRUE(SeeEachOther());
    auto a = RealTimeContext(*alice, root.path() + QStringLiteral("/cfgA"));
    auto b = RealTimeContext(*bob, root.path() + QStringLiteral("/cfgB"));
    QPointer<TfrmTransfer> sender, receiver;
    // Large enough to be under way for a good while on loopback.
    ASSERT_NO_FATAL_FAILURE(SendUnderway(*a, *b, Write(QStringLiteral("long.bin"), Content(8 * 1024 * 1024, 7)), sender, receiver));
    QSignalSpy sent(sender.data(), &TfrmTransfer::SendDone);
    // Bob's client quits mid-transfer: its window and socket go, then its
    // session; the server tells Alice that Bob is unavailable.
    delete receiver.data();
    b.reset();
    bob->session->Disconnect();
    // The transport alone would notice only after its resends gave up
    // (some 15 s); the presence ends it well before, even on a busy machine.
    ASSERT_TRUE(Await([&] { return !sent.isEmpty(); }, 60000));
    EXPECT_FALSE(sent.first().first().toBool());
    EXPECT_EQ(ToastText(), QStringLiteral("由于网络连接原因，发送文件失败!"));
    ASSERT_TRUE(Await([&] { return !sender; }, 60000));
    EXPECT_TRUE(Await([&] { return a->Controller().TaskCount() == 0; }, 60000));
}

// However a window is closed mid-transfer -- its cancel button, close() as
// a docked tab does, the close the window manager sends -- the peer hears
// that the user closed it, not that the transfer broke. A receiver that has
// the whole file closes when it likes: the sender's window stays at 发送完毕
// and says nothing of a refusal.
TEST_F(TransferTargets, ClosingAWindowTellsThePeerAsItsButtonDoes)
{
    enum class By { Button, Close, WindowManager };
    struct Case
    {
        const char* name;
        bool receiverCloses; // else the sender closes
        By by;
        bool fileArrived;    // closed after the whole file arrived
    } const cases[] = {
        {"the receiver's cancel button", true, By::Button, false},
        {"the receiver's close()", true, By::Close, false},
        {"the receiver's window manager close", true, By::WindowManager, false},
        {"the sender's cancel button", false, By::Button, false},
        {"the sender's close()", false, By::Close, false},
        {"the sender's window manager close", false, By::WindowManager, false},
        {"the receiver's close button after the file arrived", true, By::Button, true},
        {"the receiver's window manager close after the file arrived", true, By::WindowManager, true},
    };
    ASSERT_TRUE(SeeEachOther());
    LoggedToasts toasts;
    ToastLog& log = toasts.log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Underway u;
        ASSERT_NO_FATAL_FAILURE(StartUnderway(u, QStringLiteral("closed"), c.fileArrived ? 1024 * 1024 : 8 * 1024 * 1024));
        TMediaContext* a = u.a.get();
        QPointer<TfrmTransfer>& sender = u.sender;
        QPointer<TfrmTransfer>& receiver = u.receiver;
        QSignalSpy sent(sender.data(), &TfrmTransfer::SendDone);
        QSignalSpy received(receiver.data(), &TfrmTransfer::ReceiveDone);
        if (c.fileArrived) {
            ASSERT_TRUE(Await([&] { return !sent.isEmpty() && !received.isEmpty(); }, 60000));
            ASSERT_TRUE(sent.first().first().toBool());
            ASSERT_TRUE(received.first().first().toBool());
        }
        QSignalSpy goodbye(a, &TMediaContext::TransferClosed);
        log.toasts.clear();
        QPointer<TfrmTransfer> closing = c.receiverCloses ? receiver : sender;
        switch (c.by) {
        case By::Button:
            closing->CancelClick();
            break;
        case By::Close:
            closing->close();
            break;
        case By::WindowManager: {
            ASSERT_TRUE(closing->isWindow() && closing->windowHandle());
            // Delivered to the native window, the road a title bar's X takes.
            QCloseEvent event;
            QCoreApplication::sendEvent(closing->windowHandle(), &event);
            break;
        }
        }
        ASSERT_TRUE(Await([&] { return !closing || closing->isHidden(); }, 60000));
        if (c.fileArrived) {
            // The receiver's goodbye reaches Alice, unless her task is gone already.
            ASSERT_TRUE(Await([&] { return !goodbye.isEmpty() || a->Controller().TaskCount() == 0; }, 60000));
            RunPosted();
            ASSERT_TRUE(sender);
            EXPECT_FALSE(sender->isHidden());
            EXPECT_EQ(sender->StatusText(), TransferText::StSent);
            EXPECT_EQ(sent.count(), 1);
            EXPECT_FALSE(log.toasts.contains(TransferText::PeerRefused)) << log.toasts.join(u'|').toStdString();
        } else {
            QSignalSpy& ended = c.receiverCloses ? sent : received;
            ASSERT_TRUE(Await([&] { return !ended.isEmpty(); }, 60000)) << log.toasts.join(u'|').toStdString();
            EXPECT_FALSE(ended.first().first().toBool());
            EXPECT_EQ(log.toasts, QStringList{c.receiverCloses ? TransferText::PeerRefused : TransferText::PeerCancelled});
        }
    }
}

// The receiver has the whole file once its last block is in, which may be
// before the sender's closing datagram; a goodbye it sends then reaches a
// sender that has finished too. Neither finished window takes the peer's
// close for a refusal: each stays at its ending, and nothing more is said.
TEST_F(TransferTargets, AFinishedTransferStaysFinishedWhenThePeerSaysGoodbye)
{
    struct Case
    {
        const char* name;
        bool toSender; // else to the receiver
    } const cases[] = {
        {"the receiver's goodbye reaches the sender", true},
        {"the sender's goodbye reaches the receiver", false},
    };
    ASSERT_TRUE(SeeEachOther());
    LoggedToasts toasts;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Underway u;
        ASSERT_NO_FATAL_FAILURE(StartUnderway(u, QStringLiteral("finished"), 256 * 1024));
        QPointer<TfrmTransfer>& sender = u.sender;
        QPointer<TfrmTransfer>& receiver = u.receiver;
        QSignalSpy sent(sender.data(), &TfrmTransfer::SendDone);
        QSignalSpy received(receiver.data(), &TfrmTransfer::ReceiveDone);
        ASSERT_TRUE(Await([&] { return !sent.isEmpty() && !received.isEmpty(); }, 60000));
        ASSERT_TRUE(sent.first().first().toBool());
        ASSERT_TRUE(received.first().first().toBool());
        toasts.log.toasts.clear();
        QPointer<TfrmTransfer> hearing = c.toSender ? sender : receiver;
        // What the context emits when the peer's close for the task comes in.
        emit (c.toSender ? u.a : u.b)->TransferClosed(hearing->TaskGuid(), hearing->PeerJid());
        RunPosted();
        ASSERT_TRUE(hearing);
        EXPECT_FALSE(hearing->isHidden());
        EXPECT_EQ(hearing->StatusText(), c.toSender ? TransferText::StSent : TransferText::StReceived);
        EXPECT_EQ(sent.count(), 1);
        EXPECT_EQ(received.count(), 1);
        EXPECT_TRUE(toasts.log.toasts.isEmpty()) << toasts.log.toasts.join(u'|').toStdString();
    }
}

TEST_F(TransferTargets, AnInBandTransferEndsAtOnceWhenThePeerGoesOffline)
{
    // Alice binds to the last port and gets no UDP socket: her file goes in
    // band from the start.
    QUdpSocket held;
    ASSERT_TRUE(HoldLastUdpPort(held));
    struct Case
    {
        const char* name;
        bool receiverGoes; // else the sender goes
        QString shown;     // on the side that stays
        QString notShown;  // what a peer's own close would show there
    } const cases[] = {
        {"the receiver goes", true, TransferText::SendLost, TransferText::PeerCancelledSend},
        {"the sender goes", false, TransferText::ReceiveLost, TransferText::PeerCancelledReceive},
    };
    ToastLog log;
    // The program's windows again once the log goes, however the test ends.
    const std::shared_ptr<void> restore(nullptr, [](void*) { TMivoWindows::Install(); });
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        if (!alice->session->Active() || !bob->session->Active()) {
            pair.reset();
            alice = TlsLogin(*prosody, QStringLiteral("alice"), QStringLiteral("wonder"), QStringLiteral("A"));
            bob = TlsLogin(*prosody, QStringLiteral("bob"), QStringLiteral("builder"), QStringLiteral("B"));
            pair = std::make_unique<InstantMailPair>(*alice->session, *bob->session, root.path());
            bob->session->Prefs().SetString(QStringLiteral("xfer_path"), download);
        }
        ASSERT_TRUE(SeeEachOther());
        TMessagingWindows::Install(&log);
        auto a = ContextIn(*alice, root.path() + QStringLiteral("/cfgA"), 65535);
        auto b = ContextIn(*bob, root.path() + QStringLiteral("/cfgB"));
        ASSERT_FALSE(a->Controller().Bound());
        // Each presence watch ends its side's in-band tasks, as the program's does.
        for (const auto& [context, ibb] : {std::pair{a.get(), pair->ctrlA.get()}, std::pair{b.get(), pair->ctrlB.get()}})
            QObject::connect(context, &TMediaContext::PeerWentOffline, context,
                             [controller = ibb](const QString& jid) { controller->PeerGone(jid); });
        QPointer<TfrmTransfer> receiver;
        pair->ctrlB->SetOfferHandler(TransferText::TaskSendFile, [&](TXMLTag& packet) {
            receiver = TfrmTransfer::HandleIBBFileOffer(*b, *pair->ctrlB, packet);
        });
        // Far more than a loaded machine sends in band before the end.
        const QString name = QStringLiteral("inband-gone%1.bin").arg(++round);
        const QString source = Write(name, Content(8 * 1024 * 1024, quint32(round)));
        QPointer<TfrmTransfer> sender = TfrmTransfer::StartSendFile(*a, *pair->ctrlA, BobJid, source);
        ASSERT_TRUE(sender);
        QSignalSpy sent(sender.data(), &TfrmTransfer::SendDone);
        sender->OKClick();
        ASSERT_TRUE(Await([&] { return bool(receiver); }, 60000));
        QSignalSpy received(receiver.data(), &TfrmTransfer::ReceiveDone);
        receiver->OKClick();
        ASSERT_TRUE(Await([&] { return !pair->routeB->pieces.empty(); }, 60000));
        ASSERT_TRUE(sender->InBand());
        ASSERT_TRUE(sent.isEmpty());
        log.toasts.clear();
        // One client quits mid-transfer without closing its window first.
        TJabberSession& going = *(c.receiverGoes ? bob : alice)->session;
        going.Disconnect();
        QSignalSpy& ended = c.receiverGoes ? sent : received;
        // The idle limit alone would end it only after two minutes.
        ASSERT_TRUE(Await([&] { return !ended.isEmpty(); }, 60000));
        EXPECT_FALSE(ended.first().first().toBool());
        // Its stream closes after that; the next case logs in again.
        ASSERT_TRUE(Await([&] { return !going.Active(); }, 60000));
        RunPosted();
        EXPECT_TRUE(log.toasts.contains(c.shown)) << log.toasts.join(u'|').toStdString();
        EXPECT_FALSE(log.toasts.contains(c.notShown)) << log.toasts.join(u'|').toStdString();
        // The sender's task is gone; the receiver's went with what it had
        // written (pieces still on their way from a client that is closing
        // its stream are swallowed, as those of any stream it does not know).
        if (c.receiverGoes)
            EXPECT_EQ(pair->ctrlA->Count(), 0);
        else
            EXPECT_FALSE(QFileInfo::exists(download + u'/' + name));
        delete sender.data();
        delete receiver.data();
        RunPosted();
    }
}

TEST_F(TransferTargets, AReceiverFallingSilentEndsTheSendWithItsTextAndLeavesNothing)
{
    auto a = Context(*alice);
    auto b = Context(*bob);
    QPointer<TfrmTransfer> sender, receiver;
    ASSERT_NO_FATAL_FAILURE(SendUnderway(*a, *b, Write(QStringLiteral("silent.bin"), Content(8 * 1024 * 1024, 11)), sender, receiver));
    QSignalSpy sent(sender.data(), &TfrmTransfer::SendDone);
    // Bob's window and socket go, his session stays: no presence tells
    // Alice, only the acknowledgements that stop.
    delete receiver.data();
    b.reset();
    // What Bob's window had written went with it.
    EXPECT_TRUE(QDir(download).entryList(QDir::Files | QDir::Hidden).isEmpty())
        << QDir(download).entryList(QDir::Files | QDir::Hidden).join(u',').toStdString();
    ASSERT_TRUE(Await([&] { return !sent.isEmpty(); }, 60000));
    EXPECT_FALSE(sent.first().first().toBool());
    EXPECT_EQ(ToastText(), TransferText::TransferFailed);
    // The status line says the send failed, not that it is under way.
    ASSERT_TRUE(sender);
    EXPECT_EQ(sender->StatusText(), TransferText::TransferFailed);
}

TEST_F(TransferTargets, ASenderFallingSilentEndsTheReceiveOrLetsGoOfItsTask)
{
    // Alice's side sends one block by hand, then her media goes while her
    // session stays: no presence tells Bob, only her side that no longer
    // answers. A receive waiting for the next block ends with its text; one
    // that has every byte keeps its file and lets go of the task that waited
    // for the closing datagram.
    struct Case
    {
        const char* name;
        qint64 size;
        bool complete;
    } const cases[] = {{"between blocks", 20000, false}, {"before the closing datagram", 1000, true}};
    LoggedToasts toasts;
    ToastLog& log = toasts.log;
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = Context(*alice);
        auto b = Context(*bob);
        QPointer<TfrmTransfer> receiver;
        OpenReceiveWindows(*b, receiver);
        const QString name = QStringLiteral("quiet%1.bin").arg(++round);
        const QString source = Write(name, Content(c.size, quint32(round)));
        TBlockDeflater blocks(source, 9);
        ASSERT_TRUE(blocks.Open());
        TUDPOfferBody body;
        body.Type = MediaConst::TypeFile;
        body.HasDesc = true;
        body.FileName = name;
        body.FileSize = c.size;
        std::unique_ptr<TUDPTransferTask> task = TMivoUDPTransferTask::Offer(*a, QUuid::createUuid(), BobJid, body);
        ASSERT_TRUE(task);
        ASSERT_TRUE(Await([&] { return bool(receiver); }, 60000));
        receiver->OKClick();
        ASSERT_TRUE(Await([&] { return task->Status() == MediaConst::StConnected; }, 60000));
        QByteArray block;
        ASSERT_TRUE(blocks.Next(block));
        ASSERT_EQ(blocks.AtEnd(), c.complete);
        task->Send(block);
        // Bob acknowledged the block whole.
        ASSERT_TRUE(Await([&] { return task->Status() == MediaConst::StSended; }, 60000));
        ASSERT_TRUE(receiver);
        EXPECT_EQ(receiver->StatusText(), c.complete ? TransferText::StReceived : TransferText::StReceiving);
        log.toasts.clear();
        task.reset();
        a.reset();
        EXPECT_TRUE(Await([&] { return b->Controller().TaskCount() == 0; }, 60000));
        if (c.complete) {
            ASSERT_TRUE(receiver);
            EXPECT_EQ(receiver->StatusText(), TransferText::StReceived);
            EXPECT_EQ(Sha256OfFile(receiver->TargetFile()), Sha256OfFile(source));
            EXPECT_TRUE(log.toasts.isEmpty()) << log.toasts.join(u'|').toStdString();
        } else {
            ASSERT_TRUE(Await([&] { return receiver.isNull(); }, 60000));
            EXPECT_EQ(log.toasts, QStringList{TransferText::ReceiveFailed});
            EXPECT_FALSE(QFileInfo::exists(download + u'/' + name));
        }
        delete receiver.data();
        RunPosted();
    }
}

TEST_F(TransferTargets, ASenderGoingOfflineEndsTheOfferAtAnyStep)
{
    enum class When { BeforeOK, WhileAsked };
    struct Case
    {
        const char* name;
        When when;
        // Bob sees Alice's presence go; else only the server's answer to
        // the candidates Bob offers tells him.
        bool presenceSeen;
    } const cases[] = {
        {"before OK, presence seen", When::BeforeOK, true},
        {"while asked about the name, presence seen", When::WhileAsked, true},
        {"while asked about the name, only the server's answer", When::WhileAsked, false},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AliceAgain(pair, root.path());
        if (c.presenceSeen)
            ASSERT_TRUE(SeeEachOther());
        auto a = Context(*alice);
        auto b = Context(*bob);
        QPointer<TfrmTransfer> receiver;
        OpenReceiveWindows(*b, receiver);
        const QString name = QStringLiteral("gone%1.bin").arg(++round);
        const QString existing = OldDownload(name);
        QPointer<TfrmTransfer> sender =
            TfrmTransfer::StartSendFile(*a, *pair->ctrlA, BobJid, Write(name, Content(64 * 1024, quint32(round))));
        ASSERT_TRUE(sender);
        sender->OKClick();
        ASSERT_TRUE(Await([&] { return bool(receiver); }, 60000));
        QSignalSpy received(receiver.data(), &TfrmTransfer::ReceiveDone);
        // The whole client goes: its window, its socket, its session.
        const auto quit = [&] {
            delete sender.data();
            a.reset();
            Leave(*alice, Leaving::LoggedOut);
        };
        if (c.when == When::BeforeOK) {
            quit();
        } else {
            LateAnswer answer(quit, [&] { return !alice->session->Active(); }, QMessageBox::Yes);
            receiver->OKClick();
            ASSERT_TRUE(answer.Answered());
        }
        ASSERT_TRUE(Await([&] { return !received.isEmpty(); }, 60000));
        EXPECT_FALSE(received.first().first().toBool());
        EXPECT_EQ(ToastText(), TransferText::ReceiveLost);
        // The window goes, and its task with it: nothing more is sent to the gone JID.
        ASSERT_TRUE(Await([&] { return !receiver && b->Controller().TaskCount() == 0; }, 60000));
        EXPECT_EQ(ReadAll(existing), QByteArray("old"));
        EXPECT_EQ(QDir(download).entryList({name + u'*', u'.' + name + u'*'}, QDir::Files | QDir::Hidden), QStringList{name});
    }
}

TEST_F(TransferTargets, ASenderLeavingOrCancellingWhileAskedEndsTheOfferWithItsText)
{
    // Bob has a box of his receive window open -- 另存为 before he accepts,
    // or the overwrite question and the save dialog after 否 once he did --
    // when Alice's client goes or she cancels: the event arrives while the
    // real box runs its own event loop. His window must outlive its box,
    // try no connection once it is answered, and end with the true text.
    using Sender = SenderEnd;
    enum class Box { SaveAs, Question, SaveAfterNo };
    struct Case
    {
        const char* name;
        Sender sender;
        Box box;
        const QString& text;
    } const cases[] = {
        {"killed during 另存为", Sender::Killed, Box::SaveAs, TransferText::ReceiveLost},
        {"logged out during 另存为", Sender::LoggedOut, Box::SaveAs, TransferText::ReceiveLost},
        {"cancels during 另存为", Sender::Cancels, Box::SaveAs, TransferText::PeerCancelled},
        {"cancels during the question", Sender::Cancels, Box::Question, TransferText::PeerCancelled},
        {"killed during the save dialog after 否", Sender::Killed, Box::SaveAfterNo, TransferText::ReceiveLost},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AliceAgain(pair, root.path());
        ASSERT_TRUE(SeeEachOther());
        auto a = Context(*alice);
        auto b = Context(*bob);
        QPointer<TfrmTransfer> receiver;
        OpenReceiveWindows(*b, receiver);
        const auto answersToAlice = CountErrorsToAlice();
        const QString name = QStringLiteral("asked-gone%1.bin").arg(++round);
        const QString existing = OldDownload(name);
        QPointer<TfrmTransfer> sender =
            TfrmTransfer::StartSendFile(*a, *pair->ctrlA, BobJid, Write(name, Content(64 * 1024, quint32(round))));
        ASSERT_TRUE(sender);
        sender->OKClick();
        ASSERT_TRUE(Await([&] { return bool(receiver); }, 15000));
        QSignalSpy received(receiver.data(), &TfrmTransfer::ReceiveDone);
        const auto event = [&] {
            EndAlice(
                c.sender, [&] { sender->findChild<QPushButton*>(QStringLiteral("btnCancel"))->click(); },
                [&] {
                    delete sender.data();
                    a.reset();
                });
        };
        // Bob's window heard it: its ending waits for the box.
        const auto heard = [&] { return receiver && TModalGuard::Closing(receiver); };
        std::vector<ModalSteps::Step> steps;
        if (c.box == Box::SaveAfterNo)
            steps.push_back({nullptr, [] { return true; }, ModalSteps::Click(QMessageBox::No)});
        steps.push_back({event, heard, c.box == Box::Question ? ModalSteps::Click(QMessageBox::Yes) : ModalSteps::Reject()});
        ModalSteps boxes(std::move(steps));
        if (c.box == Box::SaveAs)
            receiver->findChild<QPushButton*>(QStringLiteral("btnBrowsRCV"))->click();
        else
            receiver->OKClick();
        ASSERT_TRUE(Await([&] { return boxes.Done(); }, 30000)) << boxes.Kinds().join(u',').toStdString();
        EXPECT_EQ(boxes.Kinds().last(), c.box == Box::Question ? QStringLiteral("QMessageBox") : QStringLiteral("QFileDialog"));
        // Once answered, the window goes with its text, and its task with it.
        ASSERT_TRUE(Await([&] { return !receiver && b->Controller().TaskCount() == 0; }, 5000));
        EXPECT_EQ(ToastText(), c.text);
        ASSERT_FALSE(received.isEmpty());
        EXPECT_FALSE(received.first().first().toBool());
        EXPECT_EQ(ReadAll(existing), QByteArray("old"));
        if (c.sender == Sender::Cancels) {
            // The cancelled sender's window closed, and Bob answered it nothing.
            EXPECT_TRUE(Await([&] { return !sender; }, 5000));
            RunPosted();
            EXPECT_EQ(*answersToAlice, 0);
        }
        delete sender.data();
        RunPosted();
    }
}

} // namespace
