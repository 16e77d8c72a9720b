// How a file transfer between two clients on the Prosody fixture ends when
// it cannot go on: a target that exists, an offer the peer refuses, and a
// stranger who sends datagrams under the transfer's GUID.
#include "FileTransferFixture.h"

#include "MediaConstants.h"
#include "TFrmMutiFileSend.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPController.h"
#include "TMivoUDPHeader.h"
#include "TXMLTag.h"
#include "ZarnFileDialog.h"

#include <QAbstractButton>
#include <QLabel>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QTreeWidget>
#include <QUdpSocket>
#include <gtest/gtest.h>

namespace {

// Answers every real message box that opens while it lives, from inside the
// box's own event loop, and counts them.
class ModalAnswers
{
public:
    ModalAnswers(QMessageBox::StandardButton answer, std::function<void()> onShown)
    {
        QObject::connect(&timer, &QTimer::timeout, [this, answer, onShown = std::move(onShown)] {
            auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
            if (!box || seen.contains(box))
                return;
            seen << box;
            texts << box->text();
            if (onShown)
                onShown();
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

class TransferEndings : public FileTransfer
{
protected:
    // An iq "error" from `from` to Alice under `id`; with a code, the way
    // a peer refuses; without, a bare error element.
    static void SendError(SessionRig& from, const QString& id, const QString& code)
    {
        auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
        iq->SetAttribute(QStringLiteral("type"), QStringLiteral("error"));
        iq->SetAttribute(QStringLiteral("to"), AliceJid);
        iq->SetAttribute(QStringLiteral("id"), id);
        TXMLTag* error = iq->AddBasicTag(QStringLiteral("error"), QStringLiteral("用户拒绝请求"));
        if (!code.isEmpty())
            error->SetAttribute(QStringLiteral("code"), code);
        from.session->SendTag(std::move(iq));
    }
    // Bob's client holds every file offer without answering; the id of the
    // last one lands in `offerId`.
    static void HoldOffers(TMediaContext& b, QString& offerId)
    {
        b.SetOfferHandler(MediaConst::TypeFile, [&offerId](const TUDPOffer& offer) {
            offerId = offer.Id;
            delete offer.Task;
        });
    }
    // With ZARN_SHOT_DIR set, the window as the user sees it.
    static void Shot(QWidget* window, const QString& name)
    {
        const QByteArray folder = qgetenv("ZARN_SHOT_DIR");
        if (!folder.isEmpty() && window)
            window->grab().save(QString::fromLocal8Bit(folder) + u'/' + name + QStringLiteral(".png"));
    }
    QStringList DownloadFiles() const
    {
        return QDir(download).entryList(QDir::Files | QDir::Hidden | QDir::NoDotAndDotDot);
    }
};

TEST_F(TransferEndings, AnExistingTargetIsAskedAboutOnceBeforeAnyByteArrives)
{
    struct Case
    {
        const char* name;
        bool folder;  // the name is taken by a folder
        QMessageBox::StandardButton answer;
        const char* receiverStatus;
    } const cases[] = {
        {"yes writes the whole file", false, QMessageBox::Yes, "接收完毕"},
        {"no, and no other name, leaves the old file", false, QMessageBox::No, "已取消"},
        {"a folder of that name is not asked about nor written", true, QMessageBox::NoButton, "接收文件失败"},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = ContextIn(*alice, root.path() + QStringLiteral("/cfgA"));
        auto b = ContextIn(*bob, root.path() + QStringLiteral("/cfgB"));
        QPointer<TfrmTransfer> receiver;
        OpenReceiveWindows(*b, receiver);
        const QString name = QStringLiteral("dup%1.bin").arg(++round);
        const QString target = download + u'/' + name;
        QDir().mkpath(download);
        if (c.folder) {
            ASSERT_TRUE(QDir().mkpath(target));
        } else {
            QFile old(target);
            ASSERT_TRUE(old.open(QIODevice::WriteOnly));
            old.write("old");
        }
        const QString source = Write(name, Content(300000, quint32(round)));
        QPointer<TfrmTransfer> sender = TfrmTransfer::StartSendFile(*a, *pair->ctrlA, BobJid, source);
        ASSERT_TRUE(sender);
        QSignalSpy sent(sender.data(), &TfrmTransfer::SendDone);
        sender->OKClick();
        ASSERT_TRUE(Await([&] { return bool(receiver); }, 60000));
        QSignalSpy received(receiver.data(), &TfrmTransfer::ReceiveDone);
        if (c.answer == QMessageBox::No)
            ZarnFileDialog::SetNextNames({});
        // The question is a real dialog with its own event loop; the
        // sender's status is taken while it is open.
        QStringList senderWhileAsked;
        ModalAnswers answers(c.answer, [&] { senderWhileAsked << (sender ? sender->StatusText() : QString()); });
        receiver->OKClick();
        ASSERT_TRUE(Await([&] { return !received.isEmpty(); }, 60000));
        EXPECT_EQ(receiver->StatusText(), QString::fromUtf8(c.receiverStatus));
        Shot(receiver, QStringLiteral("receive%1").arg(round));
        if (c.folder) {
            EXPECT_TRUE(answers.seen.isEmpty());
        } else {
            // Asked once, while the sender still waited for the answer.
            EXPECT_EQ(answers.texts, QStringList{QStringLiteral("文件已经存在，要覆盖吗？")});
            EXPECT_EQ(senderWhileAsked, QStringList{QStringLiteral("等待回应")});
        }
        if (c.answer == QMessageBox::Yes) {
            EXPECT_TRUE(received.first().first().toBool());
            EXPECT_EQ(Sha256OfFile(target), Sha256OfFile(source));
            ASSERT_TRUE(Await([&] { return !sent.isEmpty(); }, 60000));
            EXPECT_TRUE(sent.first().first().toBool());
            EXPECT_EQ(sender->StatusText(), QStringLiteral("发送完毕"));
        } else {
            EXPECT_FALSE(received.first().first().toBool());
            // The sender is told and its window goes with the reason.
            ASSERT_TRUE(Await([&] { return !sender; }, 60000));
            EXPECT_EQ(ToastText(), QStringLiteral("对方拒绝了文件传输!"));
            if (c.folder)
                EXPECT_TRUE(QFileInfo(target).isDir());
            else
                EXPECT_EQ(ReadAll(target), QByteArray("old"));
        }
        // Nothing half-written is left beside the target.
        EXPECT_EQ(DownloadFiles(), c.folder ? QStringList{} : QStringList{name});
        delete sender.data();
        delete receiver.data();
        RunPosted();
        if (!c.folder)
            QFile::remove(target);
    }
}

TEST_F(TransferEndings, ARefusedOfferEndsTheSendWindowWithTheReason)
{
    // Bob's client takes no offers: it refuses each with 406. A resource
    // that is not online gets the server's error instead.
    struct Case
    {
        const char* name;
        bool multi;
        QString peer;
        QString text;
    } const cases[] = {
        {"one file, refused", false, BobJid, QStringLiteral("对方拒绝接收文件！")},
        {"one file, resource gone", false, QStringLiteral("bob@localhost/Gone"), QStringLiteral("对方无法接收文件！")},
        {"several files, refused", true, BobJid, QStringLiteral("对方拒绝接收文件！")},
        {"several files, resource gone", true, QStringLiteral("bob@localhost/Gone"), QStringLiteral("对方无法接收文件！")},
    };
    int round = 0;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        auto a = ContextIn(*alice, root.path() + QStringLiteral("/cfgA"));
        auto b = ContextIn(*bob, root.path() + QStringLiteral("/cfgB"));
        ++round;
        const QString source = Write(QStringLiteral("offer%1.bin").arg(round), Content(5000, quint32(round)));
        if (!c.multi) {
            QPointer<TfrmTransfer> sender = TfrmTransfer::StartSendFile(*a, *pair->ctrlA, c.peer, source);
            ASSERT_TRUE(sender);
            QSignalSpy sent(sender.data(), &TfrmTransfer::SendDone);
            sender->OKClick();
            EXPECT_EQ(sender->StatusText(), QStringLiteral("等待回应"));
            ASSERT_TRUE(Await([&] { return !sent.isEmpty(); }, 60000));
            EXPECT_FALSE(sent.first().first().toBool());
            EXPECT_EQ(sender->StatusText(), c.text);
            Shot(sender, QStringLiteral("send%1").arg(round));
            auto* ok = sender->findChild<QPushButton*>(QStringLiteral("btnOK"));
            EXPECT_TRUE(ok->isEnabled());
            EXPECT_EQ(ok->text(), QStringLiteral("关闭"));
            // Nothing went in band after the answer.
            EXPECT_TRUE(pair->routeB->pieces.empty());
            RunPosted();
            EXPECT_EQ(a->Controller().TaskCount(), 0);
            ok->click();
            RunPosted();
            EXPECT_TRUE(sender.isNull());
        } else {
            QWidget panel;
            QPointer<TFrmMutiFileSend> sender =
                TFrmMutiFileSend::OpenMultiFileSend(TMutiFileRoad::FromContext(*a), &panel, c.peer);
            ASSERT_TRUE(sender);
            ASSERT_TRUE(sender->AddFile(source));
            sender->btnBeginClick();
            QPushButton* begin = sender->btnBegin();
            EXPECT_TRUE(begin->isHidden());
            ASSERT_TRUE(Await([&] { return sender->StatusPanel(0)->text() == c.text; }, 60000));
            QTreeWidget* list = sender->lvThread();
            ASSERT_EQ(list->topLevelItemCount(), 1);
            EXPECT_EQ(list->topLevelItem(0)->text(TFrmMutiFileSend::ColStatus), c.text);
            Shot(sender, QStringLiteral("multi%1").arg(round));
            // Idle again: the files may go once more.
            EXPECT_FALSE(begin->isHidden());
            EXPECT_TRUE(begin->isEnabled());
            RunPosted();
            EXPECT_EQ(a->Controller().TaskCount(), 0);
            delete sender.data();
        }
        RunPosted();
    }
}

// Alice's client loses its connection while her offer waits for Bob's
// answer: the answer can never come, so the window ends with the reason,
// and the reconnected session does not bring it back to waiting.
TEST_F(TransferEndings, AnOfferWaitingWhenTheConnectionDropsEndsWithItsText)
{
    auto a = ContextIn(*alice, root.path() + QStringLiteral("/cfgA"));
    auto b = ContextIn(*bob, root.path() + QStringLiteral("/cfgB"));
    QString offerId;
    HoldOffers(*b, offerId);
    const QString source = Write(QStringLiteral("dropped.bin"), Content(5000, 11));
    QPointer<TfrmTransfer> sender = TfrmTransfer::StartSendFile(*a, *pair->ctrlA, BobJid, source);
    ASSERT_TRUE(sender);
    QSignalSpy sent(sender.data(), &TfrmTransfer::SendDone);
    sender->OKClick();
    ASSERT_TRUE(Await([&] { return !offerId.isEmpty(); }, 60000));
    EXPECT_EQ(sender->StatusText(), QStringLiteral("等待回应"));

    alice->session->Disconnect();
    ASSERT_TRUE(Await([&] { return !alice->session->Active(); }, 60000));
    ASSERT_TRUE(Await([&] { return !sent.isEmpty(); }, 60000));
    EXPECT_FALSE(sent.first().first().toBool());
    EXPECT_EQ(sender->StatusText(), QStringLiteral("由于网络连接原因，发送文件失败!"));
    auto* ok = sender->findChild<QPushButton*>(QStringLiteral("btnOK"));
    EXPECT_TRUE(ok->isEnabled());
    EXPECT_EQ(ok->text(), QStringLiteral("关闭"));
    RunPosted();
    EXPECT_EQ(a->Controller().TaskCount(), 0);

    ASSERT_TRUE(alice->session->Connect());
    ASSERT_TRUE(alice->events->Wait(IMConst::EvAuthenticated, 15000));
    RunPosted();
    EXPECT_EQ(sender->StatusText(), QStringLiteral("由于网络连接原因，发送文件失败!"));
    EXPECT_EQ(sent.size(), 1);
    delete sender.data();
}

TEST_F(TransferEndings, ForeignAndLateErrorAnswersChangeNothing)
{
    auto a = ContextIn(*alice, root.path() + QStringLiteral("/cfgA"));
    auto b = ContextIn(*bob, root.path() + QStringLiteral("/cfgB"));
    // A second login of Bob's speaks for nobody's offer.
    QString offerId;
    HoldOffers(*b, offerId);
    auto other = TlsLogin(*prosody, QStringLiteral("bob"), QStringLiteral("builder"), QStringLiteral("C"));
    int errors = 0;
    const int counter = alice->session->RegisterCallback(QStringLiteral("/packet/iq[@type=\"error\"]"),
                                                         [&](const QString&, TXMLTag*) { ++errors; });
    const QString source = Write(QStringLiteral("late.bin"), Content(5000, 9));
    QPointer<TfrmTransfer> sender = TfrmTransfer::StartSendFile(*a, *pair->ctrlA, BobJid, source);
    ASSERT_TRUE(sender);
    sender->OKClick();
    ASSERT_TRUE(Await([&] { return !offerId.isEmpty(); }, 60000));
    struct Foreign
    {
        const char* name;
        SessionRig* from;
        QString id;
        QString code;
    } const foreign[] = {
        {"another resource of the peer", other.get(), offerId, QStringLiteral("406")},
        {"another id", bob.get(), QStringLiteral("not-the-offer"), QStringLiteral("406")},
        {"no code, another id", bob.get(), QStringLiteral("x"), QString()},
    };
    for (const Foreign& f : foreign) {
        SCOPED_TRACE(f.name);
        const int before = errors;
        SendError(*f.from, f.id, f.code);
        ASSERT_TRUE(Await([&] { return errors > before; }, 60000));
        EXPECT_EQ(sender->StatusText(), QStringLiteral("等待回应"));
    }
    // The peer's own refusal ends the send; the same answer again, and once
    // the window is gone, reaches nobody.
    SendError(*bob, offerId, QStringLiteral("406"));
    ASSERT_TRUE(Await([&] { return sender->StatusText() == QStringLiteral("对方拒绝接收文件！"); }, 60000));
    int before = errors;
    SendError(*bob, offerId, QStringLiteral("406"));
    ASSERT_TRUE(Await([&] { return errors > before; }, 60000));
    EXPECT_EQ(sender->StatusText(), QStringLiteral("对方拒绝接收文件！"));
    delete sender.data();
    RunPosted();
    before = errors;
    SendError(*bob, offerId, QString());
    ASSERT_TRUE(Await([&] { return errors > before; }, 60000));
    alice->session->UnRegisterCallback(counter);
}

TEST_F(TransferEndings, AStrangerWithTheTaskIdCanNeitherDivertNorStallTheTransfer)
{
    auto a = ContextIn(*alice, root.path() + QStringLiteral("/cfgA"));
    auto b = ContextIn(*bob, root.path() + QStringLiteral("/cfgB"));
    QPointer<TfrmTransfer> receiver;
    OpenReceiveWindows(*b, receiver);
    const QString source = Write(QStringLiteral("watched.bin"), Content(2 * 1024 * 1024, 5));
    TfrmTransfer* sender = TfrmTransfer::StartSendFile(*a, *pair->ctrlA, BobJid, source);
    ASSERT_NE(sender, nullptr);
    QSignalSpy sent(sender, &TfrmTransfer::SendDone);
    sender->OKClick();
    ASSERT_TRUE(Await([&] { return bool(receiver); }, 60000));
    QSignalSpy received(receiver.data(), &TfrmTransfer::ReceiveDone);
    receiver->OKClick();
    ASSERT_TRUE(Await([&] { return sender->StatusText() == QStringLiteral("正在发送") || !received.isEmpty(); }, 60000));

    // A stranger who learnt the GUID sends handshake requests, replies and
    // disconnects to both clients on a timer of its own while the file moves.
    QUdpSocket stranger;
    ASSERT_TRUE(stranger.bind(QHostAddress::LocalHost, 0));
    const QUuid guid = receiver->TaskGuid();
    // After each burst it sends a disconnect to a task of the test's own on
    // each client. A socket reads its datagrams in the order they came, so
    // once that task hears it, the burst before it has reached the client.
    struct Witness
    {
        quint16 port;
        TMivoBaseUDPTask* task;
        int heard = 0;
        int heardWhileTransferring = -1;
    };
    Witness witnesses[] = {{a->Controller().Port(), new TMivoBaseUDPTask(a->Controller(), QUuid::createUuid())},
                           {b->Controller().Port(), new TMivoBaseUDPTask(b->Controller(), QUuid::createUuid())}};
    for (Witness& w : witnesses)
        w.task->OnStatus = [&w](TMivoBaseUDPTask*) { ++w.heard; };
    // The count each client had heard when its end of the transfer finished.
    QObject::connect(sender, &TfrmTransfer::SendDone, [&] { witnesses[0].heardWhileTransferring = witnesses[0].heard; });
    QObject::connect(receiver.data(), &TfrmTransfer::ReceiveDone, [&] { witnesses[1].heardWhileTransferring = witnesses[1].heard; });
    const auto datagram = [](const QUuid& id, quint8 kind) {
        TMivoUDPHeader header;
        header.Guid = id;
        header.Kind = kind;
        return header.Encode();
    };
    ASSERT_EQ(datagram(guid, MediaConst::KindData).size(), 27);
    int bursts = 0;
    QTimer spoofer;
    QObject::connect(&spoofer, &QTimer::timeout, [&] {
        for (const Witness& w : witnesses) {
            for (quint8 kind : {MediaConst::KindData, MediaConst::KindAck, MediaConst::KindDisconnect})
                stranger.writeDatagram(datagram(guid, kind), QHostAddress::LocalHost, w.port);
            stranger.writeDatagram(datagram(w.task->Guid(), MediaConst::KindDisconnect), QHostAddress::LocalHost, w.port);
        }
        ++bursts;
    });
    spoofer.start(5);
    ASSERT_TRUE(Await([&] { return !received.isEmpty() && !sent.isEmpty(); }, 120000));
    spoofer.stop();
    // Both clients took bursts while their end still moved the file.
    RecordProperty("bursts_heard", std::to_string(witnesses[0].heardWhileTransferring) + " by the sender, " +
                                       std::to_string(witnesses[1].heardWhileTransferring) + " by the receiver, of " +
                                       std::to_string(bursts));
    for (const Witness& w : witnesses)
        EXPECT_GE(w.heardWhileTransferring, 5) << "port " << w.port << ", " << bursts << " bursts";
    EXPECT_TRUE(received.first().first().toBool());
    EXPECT_EQ(Sha256OfFile(download + QStringLiteral("/watched.bin")), Sha256OfFile(source));
    EXPECT_TRUE(sent.first().first().toBool());
    // Nothing was ever sent to the stranger.
    EXPECT_FALSE(stranger.hasPendingDatagrams());
    for (const Witness& w : witnesses)
        delete w.task;
    delete sender;
    delete receiver.data();
    RunPosted();
}

} // namespace
