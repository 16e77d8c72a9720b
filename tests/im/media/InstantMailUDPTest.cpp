// An instant mail between two clients on the Prosody fixture, in one test
// process, goes over UDP first: through the lossy relay, after a candidate
// swap, and in-band when no UDP road exists.
#include "InstantMailPair.h"
#include "LateAnswer.h"
#include "MediaProsodyFixture.h"
#include "ModalSteps.h"
#include "UdpFixtures.h"

#include "InstantFormTexts.h"
#include "InstantMailFile.h"
#include "MediaConstants.h"
#include "TIBBChunkStream.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPController.h"
#include "TMivoUDPTransferTask.h"
#include "TModalGuard.h"
#include "ZarnFileDialog.h"

#include <QAbstractButton>
#include <QApplication>
#include <QBuffer>
#include <QDir>
#include <QElapsedTimer>
#include <QMessageBox>
#include <QPushButton>
#include <QRandomGenerator>
#include <QSignalSpy>
#include <QTemporaryDir>
#include <QTimer>
#include <QUdpSocket>
#include <gtest/gtest.h>
#include <memory>
#include <optional>

namespace {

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

// Answers every real message box that opens while it lives, from inside
// the box's own event loop: whatever the peer sends meanwhile arrives while
// the question is open.
class BoxAnswers
{
public:
    explicit BoxAnswers(QMessageBox::StandardButton answer)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, answer] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || seen.contains(box))
                return;
            seen << box;
            texts << box->text();
            if (QAbstractButton* button = box->button(answer))
                button->click();
        });
        timer.start(5);
    }
    QList<QPointer<QMessageBox>> seen;
    QStringList texts;

private:
    QTimer timer;
};

class InstantMailUDP : public MediaProsody
{
protected:
    void SetUp() override
    {
        MediaProsody::SetUp();
        pair = std::make_unique<InstantMailPair>(*alice->session, *bob->session, root.path());
    }
    void TearDown() override { pair.reset(); }
    // A mail file with a subject of random text: it deflates to about half,
    // so it takes some forty datagrams.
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
    // A mail of that name already in the receive folder, holding "old";
    // its path.
    QString OldMail(const QString& name)
    {
        const QString path = InstantMail::ReceiveFolder() + name;
        QDir().mkpath(InstantMail::ReceiveFolder());
        QFile old(path);
        EXPECT_TRUE(old.open(QIODevice::WriteOnly));
        EXPECT_EQ(old.write("old"), 3);
        return path;
    }

    // The answer to a finished send: the mail shown whole at `written`, or
    // the sender told `senderToast` (when not empty) with nothing shown and
    // nothing sent in band.
    void ExpectMailOutcome(const QSignalSpy& done, const char* senderToast, const QString& written, const QString& path)
    {
        if (*senderToast == 0) {
            EXPECT_TRUE(done.first().first().toBool());
            TInstantForm* shown = WaitForReadWindow();
            ASSERT_NE(shown, nullptr);
            EXPECT_EQ(shown->MailFile(), written);
            EXPECT_EQ(ReadAll(written), ReadAll(path));
        } else {
            EXPECT_FALSE(done.first().first().toBool());
            EXPECT_EQ(ToastText(), QString::fromUtf8(senderToast));
            RunPosted();
            EXPECT_TRUE(ReadWindows().isEmpty());
            EXPECT_TRUE(pair->routeB->pieces.empty());
        }
    }

    // Files of the receive folder whose names begin with `name`, hidden
    // ones included: what a receive of that name left behind.
    static QStringList LeftOf(const QString& name)
    {
        return QDir(InstantMail::ReceiveFolder()).entryList({name + u'*', u'.' + name + u'*'}, QDir::Files | QDir::Hidden);
    }

    QTemporaryDir root;
    std::unique_ptr<InstantMailPair> pair;

    // Alice's and Bob's media contexts for one send, Alice's installed for her
    // windows until the round ends, also when an assertion ends it early. Bob
    // takes instant mail unless told not to; a port of 65535 (held by the test)
    // leaves that side without a socket.
    struct MailRound
    {
        enum class Mail { Taken, Refused };
        MailRound(InstantMailUDP& test, int alicePort = 0, int bobPort = 0, Mail mail = Mail::Taken)
            : a(test.Context(*test.alice, 9, alicePort)), b(test.Context(*test.bob, 9, bobPort))
        {
            if (mail == Mail::Taken)
                TMivoUDPTransferTask::TakeInstantMailOffers(
                    *b, [&test]() -> TJabberIBBController& { return *test.pair->ctrlB; });
            media.context = a.get();
            TMessagingMedia::Install(&media);
            test.pair->routeB->pieces.clear();
        }
        ~MailRound() { TMessagingMedia::Install(nullptr); }
        MailRound(const MailRound&) = delete;
        MailRound& operator=(const MailRound&) = delete;

        std::unique_ptr<TMediaContext> a, b;
        ContextMedia media;
    };
};

TEST_F(InstantMailUDP, GoesOverUdpFirstAndInBandWhenNoRoadExists)
{
    // A port nobody answers on; binding the receiver there leaves it
    // without a socket.
    QUdpSocket silent;
    ASSERT_TRUE(HoldLastUdpPort(silent));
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
        MailRound r(*this, 0, c.road == Road::InBand ? 65535 : 0);
        ASSERT_EQ(r.b->Controller().Bound(), c.road != Road::InBand);
        std::optional<UdpRelay> relay;
        if (c.road == Road::Relay) {
            relay.emplace(r.a->Controller().Port(), 0.02, 0.02, 0.02);
            r.media.hosts = {relay->Candidate()};
        } else if (c.road == Road::Swap) {
            r.media.hosts = {deadHost};
        }

        const QString name = QStringLiteral("udp%1.inm").arg(++round);
        const QString path = Mail(name);
        auto* form = new TInstantForm(*alice->session, *pair->ctrlA);
        form->SetPeerJid(BobJid);
        form->SendFile(path);
        ASSERT_NE(WaitForReadWindow(1, 60000), nullptr);
        EXPECT_EQ(ReadAll(InstantMail::ReceiveFolder() + name), ReadAll(path));
        // One receiving window, continued in-band under the same GUID.
        EXPECT_EQ(ReadWindows().size(), 1);
        EXPECT_EQ(pair->routeB->pieces.empty(), c.road != Road::InBand);
        CloseMailWindows();
        RunPosted();
        if (relay) {
            // Bob's handshake and an acknowledgement per data datagram came through it.
            const QString report = relay->StopAndReport();
            EXPECT_GT(report.section(QStringLiteral("in="), 1).section(u' ', 0, 0).toInt(), 30) << report.toStdString();
        }
    }
}

TEST_F(InstantMailUDP, ARefusedOfferEndsTheSendWithTheReason)
{
    // Bob's client takes no instant mail: it refuses the offer with 406. A
    // resource that is not online gets the server's error instead.
    struct Case
    {
        const char* name;
        QString peer;
        QString text;
    } const cases[] = {
        {"refused", BobJid, QStringLiteral("对方拒绝接收文件！")},
        {"resource gone", QStringLiteral("bob@localhost/Gone"), QStringLiteral("对方无法接收文件！")},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailRound r(*this, 0, 0, MailRound::Mail::Refused);
        QPointer<TInstantForm> form = new TInstantForm(*alice->session, *pair->ctrlA);
        QSignalSpy done(form.data(), &TInstantForm::MailDone);
        form->SetPeerJid(c.peer);
        form->SendFile(Mail(QStringLiteral("refused%1.inm").arg(++round)));
        EXPECT_FALSE(form->ActionButton()->isEnabled());
        ASSERT_TRUE(Await([&] { return !done.isEmpty(); }, 60000));
        EXPECT_FALSE(done.first().first().toBool());
        EXPECT_EQ(ToastText(), c.text);
        // The window stays with the mail, which may go again; its task is gone.
        ASSERT_FALSE(form.isNull());
        EXPECT_TRUE(form->ActionButton()->isEnabled());
        RunPosted();
        EXPECT_EQ(r.a->Controller().TaskCount(), 0);
        EXPECT_TRUE(pair->routeB->pieces.empty());
        delete form.data();
        RunPosted();
    }
}

TEST_F(InstantMailUDP, AnExistingNameIsSettledBeforeAnyBlockFlows)
{
    enum class Existing { File, LinkOutside, DanglingLink, Folder };
    struct Case
    {
        const char* name;
        Existing existing;
        QMessageBox::StandardButton answer; // NoButton: no question expected
        bool pickOther;                     // after No, the dialog gives another name
        const char* senderToast;            // empty: the mail arrives whole
    } const cases[] = {
        {"yes overwrites", Existing::File, QMessageBox::Yes, false, ""},
        {"no with a new name", Existing::File, QMessageBox::No, true, ""},
        {"no and no name refuses", Existing::File, QMessageBox::No, false, "对方拒绝接收文件！"},
        {"a link to a file outside is replaced", Existing::LinkOutside, QMessageBox::Yes, false, ""},
        {"a dangling link is replaced", Existing::DanglingLink, QMessageBox::Yes, false, ""},
        {"a folder of the name cannot be written", Existing::Folder, QMessageBox::NoButton, false, "对方无法接收文件！"},
    };
    const QString outside = root.path() + QStringLiteral("/outside");
    QDir().mkpath(outside);
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailRound r(*this);

        const QString name = QStringLiteral("clash%1.inm").arg(++round);
        const QString folder = InstantMail::ReceiveFolder();
        QDir().mkpath(folder);
        const QString existing = folder + name;
        const QString pointee = outside + QStringLiteral("/pointee%1").arg(round);
        const QString other = root.path() + QStringLiteral("/scratch/other%1.inm").arg(round);
        switch (c.existing) {
        case Existing::File:
        case Existing::LinkOutside: {
            QFile old(c.existing == Existing::File ? existing : pointee);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
            if (c.existing == Existing::LinkOutside)
                ASSERT_TRUE(QFile::link(pointee, existing));
            break;
        }
        case Existing::DanglingLink:
            ASSERT_TRUE(QFile::link(pointee, existing));
            break;
        case Existing::Folder:
            ASSERT_TRUE(QDir().mkpath(existing));
            break;
        }
        const QString path = Mail(name);
        if (c.answer == QMessageBox::No)
            ZarnFileDialog::SetNextName(c.pickOther ? other : QString());
        BoxAnswers answers(c.answer);
        QPointer<TInstantForm> form = new TInstantForm(*alice->session, *pair->ctrlA);
        QSignalSpy done(form.data(), &TInstantForm::MailDone);
        form->SetPeerJid(BobJid);
        form->SendFile(path);
        ASSERT_TRUE(Await([&] { return !done.isEmpty(); }, 60000));
        // Asked once, and only when something of the name is there to replace.
        EXPECT_EQ(answers.texts, c.answer == QMessageBox::NoButton ? QStringList{} : QStringList{InstantText::Overwrite});
        const QString written = c.pickOther ? other : existing;
        ExpectMailOutcome(done, c.senderToast, written, path);
        if (*c.senderToast == 0)
            EXPECT_FALSE(QFileInfo(written).isSymLink());
        if (c.existing == Existing::File)
            EXPECT_EQ(ReadAll(existing), c.pickOther || *c.senderToast ? QByteArray("old") : ReadAll(path));
        // Nothing outside the mail folder changed or appeared.
        if (c.existing == Existing::LinkOutside)
            EXPECT_EQ(ReadAll(pointee), QByteArray("old"));
        if (c.existing == Existing::DanglingLink)
            EXPECT_FALSE(QFileInfo::exists(pointee));
        if (c.existing == Existing::Folder)
            EXPECT_TRUE(QFileInfo(existing).isDir());
        delete form.data();
        CloseMailWindows();
        RunPosted();
    }
}

TEST_F(InstantMailUDP, AnExistingNameIsSettledOnTheInBandRoadToo)
{
    // Whoever binds to the last port gets no UDP socket: the mail goes in band.
    QUdpSocket held;
    ASSERT_TRUE(HoldLastUdpPort(held));
    enum class NoSocket { Sender, Receiver };
    struct Case
    {
        const char* name;
        NoSocket noSocket;
        QMessageBox::StandardButton answer;
        bool pickOther;          // after No, the dialog gives another name
        const char* senderToast; // empty: the mail arrives whole
    } const cases[] = {
        // The sender offers in band at once: the question comes with that offer.
        {"in-band offer, yes overwrites", NoSocket::Sender, QMessageBox::Yes, false, ""},
        {"in-band offer, no with a new name", NoSocket::Sender, QMessageBox::No, true, ""},
        {"in-band offer, no and no name refuses", NoSocket::Sender, QMessageBox::No, false, "对方拒绝接收文件！"},
        // The receiver cannot connect: asked with the UDP offer, it takes the
        // mail in band into the target settled then.
        {"after UDP found no road, yes overwrites", NoSocket::Receiver, QMessageBox::Yes, false, ""},
        {"after UDP found no road, no with a new name", NoSocket::Receiver, QMessageBox::No, true, ""},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailRound r(*this, c.noSocket == NoSocket::Sender ? 65535 : 0,
                    c.noSocket == NoSocket::Receiver ? 65535 : 0);
        ASSERT_FALSE((c.noSocket == NoSocket::Sender ? r.a : r.b)->Controller().Bound());

        const QString name = QStringLiteral("inband-clash%1.inm").arg(++round);
        const QString existing = OldMail(name);
        const QString other = root.path() + QStringLiteral("/scratch/inband-other%1.inm").arg(round);
        const QString path = Mail(name);
        ZarnFileDialog::SetNextName(c.pickOther ? other : QString());
        BoxAnswers answers(c.answer);
        QPointer<TInstantForm> form = new TInstantForm(*alice->session, *pair->ctrlA);
        QSignalSpy done(form.data(), &TInstantForm::MailDone);
        form->SetPeerJid(BobJid);
        form->SendFile(path);
        ASSERT_TRUE(Await([&] { return !done.isEmpty(); }, 60000));
        EXPECT_EQ(answers.texts, QStringList{InstantText::Overwrite});
        const QString written = c.pickOther ? other : existing;
        ExpectMailOutcome(done, c.senderToast, written, path);
        if (*c.senderToast == 0)
            EXPECT_FALSE(pair->routeB->pieces.empty());
        EXPECT_EQ(ReadAll(existing), c.pickOther || *c.senderToast ? QByteArray("old") : ReadAll(path));
        delete form.data();
        CloseMailWindows();
        RunPosted();
        EXPECT_EQ(pair->ctrlA->Count(), 0);
        EXPECT_EQ(pair->ctrlB->Count(), 0);
        ZarnFileDialog::SetNextNames({});
    }
}

TEST_F(InstantMailUDP, AReceiverGoingOfflineEndsTheSendAtOnce)
{
    ASSERT_TRUE(SeeEachOther());
    MailRound r(*this);
    const QString name = QStringLiteral("gone.inm");
    const QString existing = OldMail(name);
    QPointer<TInstantForm> form = new TInstantForm(*alice->session, *pair->ctrlA);
    QSignalSpy done(form.data(), &TInstantForm::MailDone);
    // Bob's client quits while it asks about the name: the question stays
    // open until Alice's window has ended (or a bound has passed).
    ZarnFileDialog::SetNextName(QString());
    LateAnswer answer([&] { bob->session->Disconnect(); }, [&] { return !done.isEmpty(); }, QMessageBox::No);
    form->SetPeerJid(BobJid);
    form->SendFile(Mail(name));
    ASSERT_TRUE(Await([&] { return !done.isEmpty(); }, 60000));
    answer.Stop();
    // Ended by the presence, well before the answer's bound.
    EXPECT_LT(answer.SinceAsked(), 10000);
    EXPECT_FALSE(done.first().first().toBool());
    EXPECT_EQ(ToastText(), InstantText::SendFailed);
    ASSERT_TRUE(Await([&] { return !form; }, 60000));
    EXPECT_EQ(ReadAll(existing), QByteArray("old"));
    RunPosted();
}

TEST_F(InstantMailUDP, AReceiverGoingOfflineWhileAskedEndsAnInBandSendAtOnce)
{
    ASSERT_TRUE(SeeEachOther());
    // No UDP task for the window: the mail goes in band. Alice's presence
    // watch ends her in-band tasks as the program's does.
    auto a = Context(*alice);
    QObject::connect(a.get(), &TMediaContext::PeerWentOffline, a.get(),
                     [this](const QString& jid) { pair->ctrlA->PeerGone(jid); });
    const QString name = QStringLiteral("gone-inband.inm");
    const QString existing = OldMail(name);
    QPointer<TInstantForm> form = new TInstantForm(*alice->session, *pair->ctrlA);
    QSignalSpy done(form.data(), &TInstantForm::MailDone);
    // Bob's client quits while it asks about the name; the question is
    // answered only once Alice's window has ended (or a bound has passed).
    ZarnFileDialog::SetNextName(QString());
    LateAnswer answer([&] { bob->session->Disconnect(); }, [&] { return !bob->session->Active() && !done.isEmpty(); },
                      QMessageBox::No);
    form->SetPeerJid(BobJid);
    form->SendFile(Mail(name));
    ASSERT_TRUE(Await([&] { return !done.isEmpty(); }, 60000));
    // Ended by the presence, long before the in-band idle limit.
    EXPECT_LT(answer.SinceAsked(), 10000);
    EXPECT_FALSE(done.first().first().toBool());
    EXPECT_EQ(ToastText(), InstantText::SendFailed);
    ASSERT_TRUE(Await([&] { return !form && answer.Answered(); }, 60000));
    answer.Stop();
    RunPosted();
    // Bob's side answered nothing on its ended session (that would show
    // its own error) and kept the old mail.
    EXPECT_EQ(ToastText(), InstantText::SendFailed);
    EXPECT_EQ(ReadAll(existing), QByteArray("old"));
    EXPECT_EQ(pair->ctrlA->Count(), 0);
    EXPECT_EQ(pair->ctrlB->Count(), 0);
}

TEST_F(InstantMailUDP, ASenderGoingOfflineWhileAskedEndsAnInBandReceive)
{
    ASSERT_TRUE(SeeEachOther());
    // No UDP task for the window: the mail goes in band. Bob's presence
    // watch ends his in-band tasks, and wakes his open questions, as the
    // program's does.
    auto b = Context(*bob);
    QSignalSpy bobHeard(b.get(), &TMediaContext::PeerWentOffline);
    QObject::connect(b.get(), &TMediaContext::PeerWentOffline, b.get(),
                     [this](const QString& jid) { pair->ctrlB->PeerGone(jid); });
    const QString name = QStringLiteral("sender-gone.inm");
    const QString existing = OldMail(name);
    // Alice's client quits while Bob is asked about the name; Bob says Yes
    // once he has heard she is gone.
    LateAnswer answer([&] { alice->session->Disconnect(); }, [&] { return !bobHeard.isEmpty(); }, QMessageBox::Yes);
    QPointer<TInstantForm> form = new TInstantForm(*alice->session, *pair->ctrlA);
    form->SetPeerJid(BobJid);
    form->SendFile(Mail(name));
    ASSERT_TRUE(Await([&] { return answer.Answered(); }, 60000));
    answer.Stop();
    RunPosted();
    // Bob's window ends as a receive whose connection was lost: nothing is
    // shown or written, no task is left waiting for pieces.
    EXPECT_EQ(ToastText(), InstantText::ReceiveLost);
    EXPECT_TRUE(ReadWindows().isEmpty());
    EXPECT_EQ(ReadAll(existing), QByteArray("old"));
    EXPECT_EQ(pair->ctrlB->Count(), 0);
    delete form.data();
    RunPosted();
}

TEST_F(InstantMailUDP, ASenderKilledWithItsLastPiecesUnderWayLeavesTheMailShown)
{
    ASSERT_TRUE(SeeEachOther());
    // No UDP task for the window: the mail goes in band. Bob's presence
    // watch ends his in-band tasks as the program's does.
    auto b = Context(*bob);
    QSignalSpy bobHeard(b.get(), &TMediaContext::PeerWentOffline);
    QObject::connect(b.get(), &TMediaContext::PeerWentOffline, b.get(),
                     [this](const QString& jid) { pair->ctrlB->PeerGone(jid); });
    const QString name = QStringLiteral("killed-late.inm");
    const QString path = Mail(name);
    QPointer<TInstantForm> form = new TInstantForm(*alice->session, *pair->ctrlA);
    // Alice's client is killed the moment her last piece went out: her
    // pieces are still on their way when Bob hears that she has gone.
    QObject::connect(form.data(), &TInstantForm::MailDone, form.data(), [this](bool) { Leave(*alice, Leaving::Killed); });
    form->SetPeerJid(BobJid);
    form->SendFile(path);
    ASSERT_TRUE(Await([&] { return !bobHeard.isEmpty(); }, 60000));
    RunPosted();
    // The whole mail came before her going: it stays shown and kept, with
    // the text of a mail received, and nothing of Bob's waits for her.
    const QList<TInstantForm*> forms = ReadWindows();
    ASSERT_EQ(forms.size(), 1);
    EXPECT_FALSE(forms.first()->isHidden());
    EXPECT_EQ(forms.first()->MailFile(), InstantMail::ReceiveFolder() + name);
    EXPECT_EQ(ReadAll(InstantMail::ReceiveFolder() + name), ReadAll(path));
    EXPECT_EQ(ToastText(), InstantText::Received);
    EXPECT_EQ(pair->ctrlB->Count(), 0);
    EXPECT_TRUE(LeftForGood());
    delete form.data();
    CloseMailWindows();
    RunPosted();
}

TEST_F(InstantMailUDP, AStreamCutShortIsRefusedOnBothSidesAndNothingIsKept)
{
    // A sender of our own reads the mail as it goes: a mail that changed
    // after its size was offered is no mail, and both sides say so.
    {
        MailRound r(*this);
        const QString name = QStringLiteral("changed.inm");
        const QString path = Mail(name);
        QPointer<TInstantForm> form = new TInstantForm(*alice->session, *pair->ctrlA);
        QSignalSpy done(form.data(), &TInstantForm::MailDone);
        // What Alice is shown as her send ends: Bob's text follows soon after.
        QString aliceToast;
        QObject::connect(form.data(), &TInstantForm::MailDone, form.data(), [&] { aliceToast = ToastText(); });
        form->SetPeerJid(BobJid);
        form->SendFile(path);
        // Cut to half before the receiver connects (the offer went out with the whole size).
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::ReadWrite));
        ASSERT_TRUE(file.resize(file.size() / 2));
        file.close();
        ASSERT_TRUE(Await([&] { return !done.isEmpty(); }, 60000));
        EXPECT_FALSE(done.first().first().toBool());
        EXPECT_EQ(aliceToast, InstantText::SendFailed);
        // Bob hears that the sender stopped; nothing is shown or kept.
        ASSERT_TRUE(Await([&] { return ToastText() == InstantText::PeerCancelledSend; }, 60000)) << ToastText().toStdString();
        RunPosted();
        EXPECT_TRUE(ReadWindows().isEmpty());
        EXPECT_TRUE(LeftOf(name).isEmpty()) << LeftOf(name).join(u',').toStdString();
        EXPECT_TRUE(Await([&] { return r.b->Controller().TaskCount() == 0; }, 60000));
        delete form.data();
        RunPosted();
    }

    // A sender that ends its stream early: the closing datagram comes after
    // half the mail, or after a whole stream of fewer bytes than offered;
    // or one whose whole stream of the offered size holds no mail.
    enum class Cut { HalfTheStream, FewerBytes, NoMail };
    struct Case
    {
        const char* name;
        Cut cut;
    } const cases[] = {{"half the stream, then the end", Cut::HalfTheStream},
                       {"a whole stream short of the offered size", Cut::FewerBytes},
                       {"random bytes of the offered size", Cut::NoMail}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        MailRound r(*this);
        const QString name = QStringLiteral("cut%1.inm").arg(++round);
        const QString path = Mail(name);
        QFile mail(path);
        ASSERT_TRUE(mail.open(QIODevice::ReadOnly));
        const QByteArray whole = mail.readAll();
        QByteArray sent = c.cut == Cut::FewerBytes ? whole.left(whole.size() / 2) : whole;
        if (c.cut == Cut::NoMail) {
            QRandomGenerator gen(round);
            for (char& byte : sent)
                byte = char(gen.bounded(256));
        }
        QBuffer source;
        source.setData(sent);
        ASSERT_TRUE(source.open(QIODevice::ReadOnly));
        TIBBChunkEncoder encoder(source, sent.size(), TIBBChunkEncoder::ReadBlock);
        QList<QByteArray> pieces;
        while (!encoder.AtEnd())
            pieces << encoder.NextPiece();
        if (c.cut == Cut::HalfTheStream)
            pieces = pieces.mid(0, pieces.size() / 2);

        // The offer is the program's own, with the whole mail's size.
        const QUuid guid = QUuid::createUuid();
        auto* task = new TMivoBaseUDPTask(r.a->Controller(), guid);
        task->SetPeerJID(BobJid);
        TUDPOfferBody body;
        body.Type = MediaConst::TypeInstantMail;
        body.HasDesc = true;
        body.FileName = name;
        body.FileSize = whole.size();
        r.a->SendOffer(*task, body);
        QSignalSpy closed(r.a.get(), &TMediaContext::TransferClosed);
        ASSERT_TRUE(Await([&] { return task->Status() == MediaConst::StConnected; }, 60000));
        for (const QByteArray& piece : pieces)
            task->Send(piece);
        ASSERT_TRUE(Await([&] { return task->Pending() == 0; }, 60000));
        task->SendEnd();

        // Bob refuses it, keeps nothing and tells the sender.
        ASSERT_TRUE(Await([&] { return !closed.isEmpty(); }, 60000)) << ToastText().toStdString();
        EXPECT_EQ(closed.first().at(0).toUuid(), guid);
        EXPECT_EQ(closed.first().at(1).toString(), BobJid);
        EXPECT_EQ(ToastText(), InstantText::ReceiveFailed);
        RunPosted();
        EXPECT_TRUE(ReadWindows().isEmpty());
        EXPECT_TRUE(LeftOf(name).isEmpty()) << LeftOf(name).join(u',').toStdString();
        delete task;
        RunPosted();
    }
}

TEST_F(InstantMailUDP, ASenderGoingOfflineWhileAskedEndsTheUdpReceive)
{
    // Alice's client quits while Bob is asked about the name; Bob says Yes
    // afterwards. He hears of it by her presence, or, when he does not see
    // her presence, by the server's answer to the candidates he offers when
    // her own candidates no longer answer.
    struct Case
    {
        const char* name;
        bool presenceSeen;
    } const cases[] = {{"presence seen", true}, {"only the server's answer", false}};
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AliceAgain(pair, root.path());
        if (c.presenceSeen)
            ASSERT_TRUE(SeeEachOther());
        MailRound r(*this);
        QSignalSpy bobHeard(r.b.get(), &TMediaContext::PeerWentOffline);
        const QString name = QStringLiteral("sender-gone-udp%1.inm").arg(++round);
        const QString existing = OldMail(name);
        QPointer<TInstantForm> form = new TInstantForm(*alice->session, *pair->ctrlA);
        LateAnswer answer(
            [&] {
                // The whole client goes: its window, its socket, its session.
                delete form.data();
                r.media.context = nullptr;
                r.a.reset();
                Leave(*alice, Leaving::LoggedOut);
            },
            [&] { return c.presenceSeen ? !bobHeard.isEmpty() : !alice->session->Active(); }, QMessageBox::Yes);
        form->SetPeerJid(BobJid);
        form->SendFile(Mail(name));
        ASSERT_TRUE(Await([&] { return answer.Answered(); }, 60000));
        answer.Stop();
        // Ended with its text, long before a user would give up on it.
        ASSERT_TRUE(Await([&] { return r.b->Controller().TaskCount() == 0; }, 60000));
        EXPECT_EQ(ToastText(), InstantText::ReceiveLost);
        RunPosted();
        EXPECT_TRUE(ReadWindows().isEmpty());
        EXPECT_EQ(ReadAll(existing), QByteArray("old"));
        EXPECT_EQ(LeftOf(name), QStringList{name});
        // No task is left to send a handshake or candidates to the gone JID.
        EXPECT_EQ(r.b->Controller().TaskCount(), 0);
        EXPECT_EQ(pair->ctrlB->Count(), 0);
    }
}

TEST_F(InstantMailUDP, ASenderLeavingOrCancellingWhileAskedEndsTheReceiveWithItsText)
{
    // Bob is asked about the name (the question, or the save dialog after
    // 否) when Alice's client goes or she cancels: the event arrives while
    // the real box runs its own event loop. His window must outlive its
    // box, start no receive and answer nothing once it is answered, and end
    // with the true text. Over UDP, and in band when Alice has no socket
    // (whoever binds to the last port gets none).
    QUdpSocket held;
    ASSERT_TRUE(HoldLastUdpPort(held));
    using Sender = SenderEnd;
    enum class Box { Question, SaveDialog };
    struct Case
    {
        const char* name;
        Sender sender;
        Box box;
        const QString& text;
        bool inBand = false;
    } const cases[] = {
        {"killed during the question", Sender::Killed, Box::Question, InstantText::ReceiveLost},
        {"logged out during the question", Sender::LoggedOut, Box::Question, InstantText::ReceiveLost},
        {"killed during the save dialog", Sender::Killed, Box::SaveDialog, InstantText::ReceiveLost},
        {"logged out during the save dialog", Sender::LoggedOut, Box::SaveDialog, InstantText::ReceiveLost},
        {"cancels during the question", Sender::Cancels, Box::Question, InstantText::PeerCancelledSend},
        {"cancels during the save dialog", Sender::Cancels, Box::SaveDialog, InstantText::PeerCancelledSend},
        {"in band, killed during the question", Sender::Killed, Box::Question, InstantText::ReceiveLost, true},
        {"in band, cancels during the question", Sender::Cancels, Box::Question, InstantText::PeerCancelledSend, true},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        AliceAgain(pair, root.path());
        ASSERT_TRUE(SeeEachOther());
        MailRound r(*this, c.inBand ? 65535 : 0);
        ASSERT_EQ(r.a->Controller().Bound(), !c.inBand);
        // Bob's presence watch ends his in-band tasks as the program's does.
        QObject::connect(r.b.get(), &TMediaContext::PeerWentOffline, r.b.get(),
                         [this](const QString& jid) { pair->ctrlB->PeerGone(jid); });
        const auto answersToAlice = CountErrorsToAlice();
        const QString name = QStringLiteral("asked-gone%1.inm").arg(++round);
        const QString existing = OldMail(name);
        QPointer<TInstantForm> form = new TInstantForm(*alice->session, *pair->ctrlA);
        const auto event = [&] {
            EndAlice(
                c.sender, [&] { form->findChild<QPushButton*>(QStringLiteral("btnClose"))->click(); },
                [&] {
                    delete form.data();
                    r.media.context = nullptr;
                    r.a.reset();
                });
        };
        // Bob's window heard it: its ending waits for the box. In band,
        // the task that watched the stream during the question has ended.
        const auto heard = [&] {
            if (c.inBand)
                return pair->ctrlB->Count() == 0;
            const QList<TInstantForm*> forms = ReadWindows();
            return !forms.isEmpty() && TModalGuard::Closing(forms.first());
        };
        std::vector<ModalSteps::Step> steps;
        if (c.box == Box::SaveDialog)
            steps.push_back({nullptr, [] { return true; }, ModalSteps::Click(QMessageBox::No)});
        steps.push_back({event, heard, c.box == Box::Question ? ModalSteps::Click(QMessageBox::Yes) : ModalSteps::Reject()});
        ModalSteps boxes(std::move(steps));
        form->SetPeerJid(BobJid);
        form->SendFile(Mail(name));
        ASSERT_TRUE(Await([&] { return boxes.Done(); }, 30000)) << boxes.Kinds().join(u',').toStdString();
        QStringList kinds{QStringLiteral("QMessageBox")};
        if (c.box == Box::SaveDialog)
            kinds << QStringLiteral("QFileDialog");
        EXPECT_EQ(boxes.Kinds(), kinds);
        // Once answered, the window goes with its text, and no receive is
        // tried: no task is left to handshake with a gone or cancelled sender.
        ASSERT_TRUE(Await([&] { return ReadWindows().isEmpty() && r.b->Controller().TaskCount() == 0; }, 5000));
        EXPECT_EQ(ToastText(), c.text);
        RunPosted();
        EXPECT_EQ(pair->ctrlB->Count(), 0);
        EXPECT_EQ(ReadAll(existing), QByteArray("old"));
        EXPECT_EQ(LeftOf(name), QStringList{name});
        if (c.sender == Sender::Cancels) {
            // The cancelled sender's window closed, and Bob answered it nothing.
            EXPECT_TRUE(Await([&] { return !form; }, 5000));
            RunPosted();
            EXPECT_EQ(*answersToAlice, 0);
        }
        delete form.data();
        RunPosted();
    }
}

TEST_F(InstantMailUDP, ASenderFallingSilentEndsTheReceiveWithItsText)
{
    // Alice's side offers a mail by hand and connects, then her media goes
    // before any piece while her session stays: no presence tells Bob, only
    // her side that no longer answers. The hidden read window ends with its
    // text, keeps nothing, and lets go of its task.
    MailRound r(*this);
    TUDPOfferBody body;
    body.Type = MediaConst::TypeInstantMail;
    body.HasDesc = true;
    body.FileName = QStringLiteral("quiet.inm");
    body.FileSize = 1000;
    std::unique_ptr<TUDPTransferTask> task = TMivoUDPTransferTask::Offer(*r.a, QUuid::createUuid(), BobJid, body);
    ASSERT_TRUE(task);
    ASSERT_TRUE(Await([&] { return task->Status() == MediaConst::StConnected && !ReadWindows().isEmpty(); }, 60000));
    QPointer<TInstantForm> reader = ReadWindows().first();
    EXPECT_FALSE(reader->isVisible());
    task.reset();
    r.media.context = nullptr;
    r.a.reset();
    ASSERT_TRUE(Await([&] { return reader.isNull() && r.b->Controller().TaskCount() == 0; }, 60000));
    EXPECT_EQ(ToastText(), InstantText::ReceiveLost);
    EXPECT_TRUE(LeftOf(QStringLiteral("quiet.inm")).isEmpty());
}

} // namespace
