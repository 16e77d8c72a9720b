// The multi-file window on real widgets: its list rules and texts, two
// windows moving three files through the lossy relay on real sockets, and
// endings that come while the user answers one of its boxes. The offer goes
// from one window to the other inside the test.
#include "FileEngineSupport.h"
#include "MediaConstants.h"
#include "MediaTestSupport.h"
#include "ModalSteps.h"
#include "SessionTestSupport.h"
#include "TFrmMutiFileSend.h"
#include "TJabberSession.h"
#include "TMediaContext.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPController.h"
#include "TMessagingWindows.h"
#include "TMivoWindows.h"
#include "TModalGuard.h"
#include "TPrefController.h"
#include "TfrmRiser.h"
#include "TXMLTag.h"
#include "UdpFixtures.h"
#include "WindowShot.h"
#include "ZarnMessageBox.h"
#include "IMConstants.h"

#include <QCloseEvent>
#include <QDir>
#include <QElapsedTimer>
#include <QFileDialog>
#include <QLabel>
#include <QPushButton>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

QString Toast()
{
    TfrmRiser* toast = TfrmRiser::Current();
    return toast && toast->isVisible() ? toast->Label1()->text() : QString();
}

class MutiFileWindowTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig = std::make_unique<SessionRig>(QStringLiteral("alice"), QStringLiteral("pw"), 1);
        // After the rig, whose support installs a stand-in for the windows.
        TMivoWindows::Install();
        rig->session->Prefs().SetString(IMConst::PrefXferPath, dir.filePath(QStringLiteral("downloads")));
        QDir().mkpath(dir.filePath(QStringLiteral("src")));
        for (QWidget* panel : {&sendPanel, &receivePanel}) {
            panel->resize(270, 460);
            new QVBoxLayout(panel);
            panel->layout()->setContentsMargins(0, 0, 0, 0);
        }
    }
    void TearDown() override
    {
        delete sender.data();
        delete receiver.data();
        delete TfrmRiser::Current();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        rig.reset();
        TMessagingWindows::Install(nullptr);
    }
    TMutiFileRoad Road(TMivoUDPController& controller)
    {
        TMutiFileRoad road;
        road.Session = rig->session.get();
        road.Controller = &controller;
        road.Timing = FastTiming();
        road.Timing.PacketPauseMs = 1;
        // Slow enough that a loaded machine causes no spurious repeats.
        road.Timing.SenderRetryMs = 2000;
        road.Timing.RepairAfterMs = 500;
        road.SendClose = [this](TMivoBaseUDPTask&) {
            ++closesSent;
            if (closeArrives)
                closeArrives();
        };
        return road;
    }
    QString SourceFile(const QString& name, const QByteArray& bytes)
    {
        const QString path = dir.filePath(QStringLiteral("src/") + name);
        WriteBytes(path, bytes);
        return path;
    }
    QString Downloaded(const QString& name) const { return dir.filePath(QStringLiteral("downloads/") + name); }
    // An 8 MB file from `a` to `b`, the engine on its real timing, the
    // sender begun and the receiver too unless `receiverBegins` is false:
    // the offer goes from one window to the other here.
    void BeginBigFile(TMivoUDPController& a, TMivoUDPController& b, bool receiverBegins = true)
    {
        TMutiFileRoad sendRoad = Road(a);
        sendRoad.Timing = TEngineTiming();
        sendRoad.SendOffer = [this, &a, &b](TMivoBaseUDPTask& task, const TUDPOfferBody& body) {
            auto* offered = new TMivoBaseUDPTask(b, task.Guid());
            offered->SetPeerJID(QStringLiteral("alice@localhost/Zarn"));
            TMutiFileRoad receiveRoad = Road(b);
            receiveRoad.Timing = TEngineTiming();
            // The other client's session is not the test's one.
            if (receiverApart)
                receiveRoad.Session = nullptr;
            receiver = TFrmMutiFileSend::OpenMultiFileReceive(receiveRoad, &receivePanel, offered, QStringLiteral("alice@localhost/Zarn"),
                                                              {QStringLiteral("127.0.0.1:%1").arg(a.Port())}, body.FileSizes,
                                                              body.FileNames, body.Desc);
            return QString();
        };
        sender = TFrmMutiFileSend::OpenMultiFileSend(sendRoad, &sendPanel, QStringLiteral("bob@localhost/Zarn"));
        sender->FilesDropped({SourceFile(QStringLiteral("big.bin"), Pseudo(8 * 1024 * 1024, 7))});
        sender->btnBeginClick();
        ASSERT_TRUE(receiver);
        if (receiverBegins)
            receiver->btnBeginClick();
    }

    QTemporaryDir dir;
    std::unique_ptr<SessionRig> rig;
    QWidget sendPanel;
    QWidget receivePanel;
    QPointer<TFrmMutiFileSend> sender;
    QPointer<TFrmMutiFileSend> receiver;
    // Close notices the windows sent to their peer.
    int closesSent = 0;
    // Carries a close notice to the peer, where a test wants it to arrive.
    std::function<void()> closeArrives;
    // The receiver hears nothing of the test's session (its connection).
    bool receiverApart = false;
};

TEST(MutiFileFormat, SizesReadAsThePanelShowsThem)
{
    struct Case {
        qint64 bytes;
        const char* text;
    } cases[] = {{0, "0 B"},           {1024, "1024 B"},       {1025, "1 KB"},       {1536, "1.5 KB"},
                 {1048576, "1024 KB"}, {1048577, "1 MB"},      {3145728, "3 MB"},    {1073741824, "1024 MB"},
                 {4097, "4 KB"},       {40960, "40 KB"},       {1234567, "1.18 MB"}};
    for (const Case& c : cases)
        EXPECT_EQ(TFrmMutiFileSend::FormatSize(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

TEST_F(MutiFileWindowTest, TheListRefusesDuplicatesAndHugeFiles)
{
    FastClock clock(100);
    TMivoUDPController controller(LoopbackLink(clock.Factory(), clock.Now()), 0);
    EXPECT_EQ(TFrmMutiFileSend::OpenMultiFileSend(Road(controller), &sendPanel, QStringLiteral("bob@localhost")), nullptr);
    EXPECT_EQ(Toast(), QStringLiteral("只能给联机用户发送文件."));
    sender = TFrmMutiFileSend::OpenMultiFileSend(Road(controller), &sendPanel, QStringLiteral("bob@localhost/Zarn"));
    ASSERT_TRUE(sender);
    EXPECT_EQ(sender->PeerJID(), QStringLiteral("bob@localhost/Zarn"));
    EXPECT_EQ(sender->btnBegin()->toolTip(), QStringLiteral("开始发送文件"));
    EXPECT_TRUE(sender->AddFile(SourceFile(QStringLiteral("a.txt"), "abc")));
    QTreeWidgetItem* row = sender->lvThread()->topLevelItem(0);
    EXPECT_EQ(row->text(TFrmMutiFileSend::ColName), QStringLiteral("a.txt"));
    EXPECT_EQ(row->text(TFrmMutiFileSend::ColSize), QStringLiteral("3 B"));
    EXPECT_EQ(row->text(TFrmMutiFileSend::ColPercent), QStringLiteral("0%"));
    EXPECT_EQ(row->text(TFrmMutiFileSend::ColStatus), QStringLiteral("尚未开始"));
    EXPECT_EQ(row->text(TFrmMutiFileSend::ColBytes), QStringLiteral("3"));
    QDir().mkpath(dir.filePath(QStringLiteral("other")));
    const QString twin = dir.filePath(QStringLiteral("other/a.txt"));
    WriteBytes(twin, "x");
    EXPECT_FALSE(sender->AddFile(twin));
    EXPECT_EQ(Toast(), QStringLiteral("文件\"a.txt\",已存在！"));
    // Sparse files: the size counts, not the disk.
    for (qint64 size : {qint64(1073741825), qint64(1073741824)}) {
        const QString path = dir.filePath(QStringLiteral("src/big%1.bin").arg(size));
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_TRUE(file.resize(size));
        file.close();
        delete TfrmRiser::Current();
        const bool added = sender->AddFile(path);
        EXPECT_EQ(added, size == 1073741824) << size;
        EXPECT_EQ(Toast(), added ? QString() : QStringLiteral("文件太大，系统暂不支持！"));
    }
    EXPECT_EQ(sender->lvThread()->topLevelItemCount(), 2);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    sender->lvThread()->topLevelItem(1)->setSelected(true);
    sender->BtnDelClick();
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("您确认要把所选文件从列表中移除吗？"));
    EXPECT_EQ(sender->lvThread()->topLevelItemCount(), 1);
    sendPanel.resize(270, 300);
    ShootWindow(sendPanel, QStringLiteral("mutifile-send-list.png"));
}

TEST_F(MutiFileWindowTest, OfferedNamesStayInTheDownloadFolder)
{
    FastClock clock(100);
    TMivoUDPController controller(LoopbackLink(clock.Factory(), clock.Now()), 0);
    auto* task = new TMivoBaseUDPTask(controller, QUuid::createUuid());
    const QStringList names{QStringLiteral("../x.txt"), QStringLiteral("..\\y.txt"), QStringLiteral("/etc/passwd"),
                            QStringLiteral("a\x01" "b"), QStringLiteral(".."), QStringLiteral("ok.txt"), QStringLiteral("ok.txt")};
    const QStringList sizes{QStringLiteral("1"), QStringLiteral("2"), QStringLiteral("3"), QStringLiteral("4"),
                            QStringLiteral("5"), QStringLiteral("6"), QStringLiteral("7")};
    receiver = TFrmMutiFileSend::OpenMultiFileReceive(Road(controller), &receivePanel, task, QStringLiteral("bob@localhost/Zarn"),
                                                      {}, sizes, names, QString());
    ASSERT_TRUE(receiver);
    EXPECT_EQ(receiver->btnBegin()->toolTip(), QStringLiteral("接收全部文件"));
    ASSERT_EQ(receiver->lvThread()->topLevelItemCount(), 7);
    const QString folder = QDir(dir.filePath(QStringLiteral("downloads"))).absolutePath();
    const struct {
        const char* path;
        bool refused;
    } expected[] = {{"x.txt", false}, {"y.txt", false}, {"passwd", false}, {nullptr, true},
                    {nullptr, true},  {"ok.txt", false}, {"ok.txt", true}};
    for (int i = 0; i < 7; ++i) {
        SCOPED_TRACE(i);
        QTreeWidgetItem* row = receiver->lvThread()->topLevelItem(i);
        if (expected[i].refused) {
            EXPECT_EQ(TFrmMutiFileSend::RowImage(row), TFrmMutiFileSend::ImgFailed);
            EXPECT_EQ(row->text(TFrmMutiFileSend::ColStatus), QStringLiteral("文件传输非正常终止！"));
        } else {
            EXPECT_EQ(QFileInfo(row->text(TFrmMutiFileSend::ColPath)).absolutePath(), folder);
            EXPECT_EQ(QFileInfo(row->text(TFrmMutiFileSend::ColPath)).fileName(), QString::fromLatin1(expected[i].path));
        }
    }
}

TEST_F(MutiFileWindowTest, ThreeFilesCrossTheLossyRelay)
{
    FastClock clock(LoadSafeClockFactor);
    TMivoUDPController a(LoopbackLink(clock.Factory(), clock.Now()), 0);
    TMivoUDPController b(LoopbackLink(clock.Factory(), clock.Now()), 0);
    UdpRelay relay(a.Port(), 0.02, 0.02, 0.02);
    TMutiFileRoad sendRoad = Road(a);
    sendRoad.SendOffer = [&](TMivoBaseUDPTask& task, const TUDPOfferBody& body) {
        EXPECT_EQ(body.Type, MediaConst::TypeMultiFile);
        auto* offered = new TMivoBaseUDPTask(b, task.Guid());
        offered->SetPeerJID(QStringLiteral("alice@localhost/Zarn"));
        receiver = TFrmMutiFileSend::OpenMultiFileReceive(Road(b), &receivePanel, offered, QStringLiteral("alice@localhost/Zarn"),
                                                          {relay.Candidate()}, body.FileSizes, body.FileNames, body.Desc);
        return QString();
    };
    sender = TFrmMutiFileSend::OpenMultiFileSend(sendRoad, &sendPanel, QStringLiteral("bob@localhost/Zarn"));
    ASSERT_TRUE(sender);
    const QList<QPair<QString, QByteArray>> files{{QStringLiteral("empty.txt"), {}},
                                                  {QStringLiteral("odd.bin"), Pseudo(4097, 1)},
                                                  {QStringLiteral("window.bin"), Pseudo(40960, 2)},
                                                  {QStringLiteral("longer.bin"), Pseudo(300000, 3)}};
    QStringList paths;
    for (const auto& [name, bytes] : files)
        paths << SourceFile(name, bytes);
    sender->FilesDropped(paths);
    ASSERT_EQ(sender->lvThread()->topLevelItemCount(), 4);
    sender->btnBeginClick();
    EXPECT_TRUE(sender->Started());
    EXPECT_FALSE(sender->BtnCreateTask()->isEnabled());
    ASSERT_TRUE(receiver);
    EXPECT_EQ(receiver->lvThread()->topLevelItemCount(), 4);
    receiver->btnBeginClick();
    ASSERT_TRUE(AwaitTrue([&] { return !sender->Started() && !receiver->Started(); }, 300000))
        << relay.StopAndReport().toStdString();
    for (const auto& [name, bytes] : files) {
        SCOPED_TRACE(name.toStdString());
        EXPECT_EQ(Sha256OfFile(Downloaded(name)), QCryptographicHash::hash(bytes, QCryptographicHash::Sha256).toHex());
    }
    EXPECT_EQ(sender->lvThread()->topLevelItemCount(), 0);
    EXPECT_EQ(sender->LvFinish()->topLevelItemCount(), 4);
    EXPECT_EQ(receiver->lvThread()->topLevelItemCount(), 0);
    ASSERT_EQ(receiver->LvFinish()->topLevelItemCount(), 4);
    for (int i = 0; i < 4; ++i) {
        QTreeWidgetItem* row = receiver->LvFinish()->topLevelItem(i);
        EXPECT_EQ(TFrmMutiFileSend::RowImage(row), TFrmMutiFileSend::ImgDone);
        EXPECT_EQ(row->text(TFrmMutiFileSend::ColStatus), QStringLiteral("文件传输完毕！"));
        EXPECT_EQ(row->text(TFrmMutiFileSend::ColPercent), QStringLiteral("100%"));
    }
    EXPECT_TRUE(sender->btnBegin()->isVisible() || !sender->isVisible());
    EXPECT_FALSE(receiver->btnBegin()->isEnabled());
    EXPECT_TRUE(sender->BtnCreateTask()->isEnabled());
    // The counters saw at least the files' bytes (repeats come on top).
    const qint64 total = 4097 + 40960 + 300000;
    EXPECT_GE(receiver->ReceivedTotal(), total);
    EXPECT_GE(sender->SentTotal(), total);
    receiver->RateTick();
    EXPECT_EQ(receiver->StatusPanel(0)->text(), QStringLiteral("00:00:01"));
    EXPECT_TRUE(receiver->StatusPanel(1)->text().startsWith(QStringLiteral("接收："))) << receiver->StatusPanel(1)->text().toStdString();
    EXPECT_TRUE(receiver->StatusPanel(1)->text().contains(QStringLiteral("/S 发送：")));
    ShootWindow(receivePanel, QStringLiteral("mutifile-received.png"));
}

TEST_F(MutiFileWindowTest, ACancelledFileFailsOnBothSidesAndTheOthersArrive)
{
    FastClock clock(LoadSafeClockFactor);
    TMivoUDPController a(LoopbackLink(clock.Factory(), clock.Now()), 0);
    TMivoUDPController b(LoopbackLink(clock.Factory(), clock.Now()), 0);
    TMutiFileRoad sendRoad = Road(a);
    sendRoad.SendOffer = [&](TMivoBaseUDPTask& task, const TUDPOfferBody& body) {
        auto* offered = new TMivoBaseUDPTask(b, task.Guid());
        receiver = TFrmMutiFileSend::OpenMultiFileReceive(Road(b), &receivePanel, offered, QStringLiteral("alice@localhost/Zarn"),
                                                          {QStringLiteral("127.0.0.1:%1").arg(a.Port())}, body.FileSizes,
                                                          body.FileNames, body.Desc);
        return QString();
    };
    sender = TFrmMutiFileSend::OpenMultiFileSend(sendRoad, &sendPanel, QStringLiteral("bob@localhost/Zarn"));
    sender->FilesDropped({SourceFile(QStringLiteral("one.bin"), Pseudo(5000, 4)), SourceFile(QStringLiteral("two.bin"), Pseudo(9000, 5)),
                          SourceFile(QStringLiteral("three.bin"), Pseudo(7000, 6))});
    sender->btnBeginClick();
    ASSERT_TRUE(receiver);
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    receiver->CancelRow(receiver->lvThread()->topLevelItem(1));
    EXPECT_EQ(ZarnMessageBox::LastShown()->text, QStringLiteral("您确认要取消该文件的接受吗？"));
    EXPECT_EQ(receiver->lvThread()->topLevelItem(1)->text(TFrmMutiFileSend::ColStatus), QStringLiteral("用户已取消"));
    receiver->btnBeginClick();
    ASSERT_TRUE(AwaitTrue([&] { return !sender->Started() && !receiver->Started(); }, 300000));
    EXPECT_TRUE(QFile::exists(Downloaded(QStringLiteral("one.bin"))));
    EXPECT_FALSE(QFile::exists(Downloaded(QStringLiteral("two.bin"))));
    // Nothing of the cancelled file, not even hidden.
    EXPECT_TRUE(QDir(Downloaded(QString())).entryList({QStringLiteral(".two.bin*")}, QDir::Files | QDir::Hidden).isEmpty());
    EXPECT_TRUE(QFile::exists(Downloaded(QStringLiteral("three.bin"))));
    // The sender keeps the failed row; the receiver moves it to the finished list.
    ASSERT_EQ(sender->lvThread()->topLevelItemCount(), 1);
    EXPECT_EQ(TFrmMutiFileSend::RowImage(sender->lvThread()->topLevelItem(0)), TFrmMutiFileSend::ImgFailed);
    EXPECT_EQ(sender->lvThread()->topLevelItem(0)->text(TFrmMutiFileSend::ColStatus), QStringLiteral("文件传输非正常终止！"));
    EXPECT_EQ(receiver->LvFinish()->topLevelItemCount(), 3);
    // The rates are over; the status bar says a file broke off.
    EXPECT_EQ(sender->StatusPanel(1)->text(), QStringLiteral("文件传输非正常终止！"));
    // Real bytes, not 4,096 a packet: at least the two files, and less
    // than the packets would count (2 + 3 blocks of data).
    EXPECT_GE(receiver->ReceivedTotal(), 5000 + 7000);
    EXPECT_LT(receiver->ReceivedTotal(), 5 * 4096);
}

TEST_F(MutiFileWindowTest, APeerGoingOfflineFailsWhatIsNotThroughAtOnce)
{
    // Real-time engine clocks: its own silence limit would take a minute.
    FastClock clock(1);
    TMivoUDPController a(LoopbackLink(clock.Factory(), clock.Now()), 0);
    TMivoUDPController b(LoopbackLink(clock.Factory(), clock.Now()), 0);
    ASSERT_NO_FATAL_FAILURE(BeginBigFile(a, b));
    ASSERT_TRUE(AwaitTrue([&] { return sender->SentTotal() > 0; }));
    // The receiving client quits; its presence goes away.
    // A second's rates on the status bar, as the rate timer shows them.
    sender->RateTick();
    ASSERT_TRUE(sender->StatusPanel(1)->text().contains(QStringLiteral(" 发送：")));
    delete receiver.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    // What the receiver wrote stays for a resume, but nothing in its
    // folder passes for the file.
    EXPECT_TRUE(QDir(Downloaded(QString())).entryList(QDir::Files).isEmpty())
        << QDir(Downloaded(QString())).entryList(QDir::Files).join(u',').toStdString();
    a.PeerGone(QStringLiteral("bob@localhost"));
    ASSERT_TRUE(AwaitTrue([&] { return !sender->Started(); }, 60000));
    EXPECT_EQ(Toast(), QStringLiteral("由于网络连接原因，发送文件失败!"));
    // The last second's rate is not left standing as if the file still went.
    EXPECT_EQ(sender->StatusPanel(1)->text(), QStringLiteral("文件传输非正常终止！"));
    ASSERT_EQ(sender->lvThread()->topLevelItemCount(), 1);
    EXPECT_EQ(TFrmMutiFileSend::RowImage(sender->lvThread()->topLevelItem(0)), TFrmMutiFileSend::ImgFailed);
    EXPECT_EQ(sender->lvThread()->topLevelItem(0)->text(TFrmMutiFileSend::ColStatus), QStringLiteral("文件传输非正常终止！"));
    EXPECT_TRUE(sender->btnBegin()->isVisible() || !sender->isVisible());
}

TEST_F(MutiFileWindowTest, BeginStaysOffWhileTheContactIsOfflineAndSaysWhy)
{
    // The receiver dies in the middle of the file: the sender's window is
    // idle again, but 开始 would only offer the files to a contact that is
    // gone. It stays off, saying why, until the contact is back.
    FastClock clock(1);
    TMivoUDPController a(LoopbackLink(clock.Factory(), clock.Now()), 0);
    TMivoUDPController b(LoopbackLink(clock.Factory(), clock.Now()), 0);
    ASSERT_NO_FATAL_FAILURE(BeginBigFile(a, b));
    ASSERT_TRUE(AwaitTrue([&] { return sender->SentTotal() > 0; }));
    delete receiver.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    const auto presence = [this](const QString& type) {
        auto tag = std::make_unique<TXMLTag>(QStringLiteral("presence"));
        tag->SetAttribute(QStringLiteral("from"), QStringLiteral("bob@localhost/Zarn"));
        if (!type.isEmpty())
            tag->SetAttribute(QStringLiteral("type"), type);
        rig->session->FireEvent(QStringLiteral("/packet"), tag.get());
    };
    presence(QStringLiteral("unavailable"));
    a.PeerGone(QStringLiteral("bob@localhost"));
    ASSERT_TRUE(AwaitTrue([&] { return !sender->Started(); }, 60000));
    QCoreApplication::sendPostedEvents();
    EXPECT_TRUE(sender->btnBegin()->isVisible() || !sender->isVisible());
    EXPECT_FALSE(sender->btnBegin()->isEnabled());
    EXPECT_EQ(sender->btnBegin()->toolTip(), QStringLiteral("对方已经脱机"));
    EXPECT_EQ(sender->StatusPanel(0)->text(), QStringLiteral("对方已经脱机"));
    // Pressed anyway (a shortcut, automation): it says why and sends nothing.
    sender->FilesDropped({SourceFile(QStringLiteral("more.bin"), Pseudo(1000, 3))});
    const int tasks = a.TaskCount();
    sender->btnBeginClick();
    EXPECT_EQ(Toast(), QStringLiteral("对方已经脱机"));
    EXPECT_EQ(a.TaskCount(), tasks);
    EXPECT_FALSE(sender->Started());
    // The contact comes back: 开始 is on again.
    presence(QString());
    EXPECT_TRUE(sender->btnBegin()->isEnabled());
    EXPECT_EQ(sender->btnBegin()->toolTip(), QStringLiteral("开始发送文件"));
    EXPECT_TRUE(sender->StatusPanel(0)->text().isEmpty());
}

TEST_F(MutiFileWindowTest, ASenderFallingSilentFailsWhatIsNotThroughAndFreesTheTask)
{
    // The task's clock ten times fast, the engine's real: only the
    // keep-alive question can end the receive within the wait, the
    // engine's own silence limit would take a minute.
    FastClock clock(10);
    TMivoUDPController a(LoopbackLink(clock.Factory(), clock.Now()), 0);
    TMivoUDPController b(LoopbackLink(clock.Factory(), clock.Now()), 0);
    ASSERT_NO_FATAL_FAILURE(BeginBigFile(a, b));
    ASSERT_TRUE(AwaitTrue([&] { return receiver->ReceivedTotal() > 0; }));
    // The sending side's media part goes without a word while its session
    // stays: no presence tells the receiver, only a sender that no longer
    // answers.
    delete sender.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(AwaitTrue([&] { return !receiver->Running() && b.TaskCount() == 0; }, 60000));
    EXPECT_EQ(Toast(), QStringLiteral("由于网络连接原因，接收文件失败!"));
    // The file failed, wherever its row went.
    QTreeWidget* list = receiver->lvThread()->topLevelItemCount() ? receiver->lvThread() : receiver->LvFinish();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(TFrmMutiFileSend::RowImage(list->topLevelItem(0)), TFrmMutiFileSend::ImgFailed);
}

TEST_F(MutiFileWindowTest, AReceiverFallingSilentEndsTheSendAsTheOtherWindowsDo)
{
    // The task's clock ten times fast, the engine's real: the keep-alive
    // question ends the send in about 28 s of the task's time, where the
    // engine's own limit would take over a minute of real time.
    FastClock clock(10);
    TMivoUDPController a(LoopbackLink(clock.Factory(), clock.Now()), 0);
    TMivoUDPController b(LoopbackLink(clock.Factory(), clock.Now()), 0);
    ASSERT_NO_FATAL_FAILURE(BeginBigFile(a, b));
    ASSERT_TRUE(AwaitTrue([&] { return receiver->ReceivedTotal() > 0; }));
    // The receiving side's media part goes without a word.
    delete receiver.data();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    ASSERT_TRUE(AwaitTrue([&] { return !sender->Running() && a.TaskCount() == 0; }, 40000));
    EXPECT_EQ(Toast(), QStringLiteral("由于网络连接原因，发送文件失败!"));
    ASSERT_EQ(sender->lvThread()->topLevelItemCount(), 1);
    EXPECT_EQ(TFrmMutiFileSend::RowImage(sender->lvThread()->topLevelItem(0)), TFrmMutiFileSend::ImgFailed);
}

TEST_F(MutiFileWindowTest, ASendAcrossADroppedConnectionEndsAtTheDropWithThePeerTold)
{
    // Real-time clocks: the receiver's keep-alive and the engine's limit
    // would take half a minute and more; only being told ends it sooner.
    FastClock clock(1);
    TMivoUDPController a(LoopbackLink(clock.Factory(), clock.Now()), 0);
    TMivoUDPController b(LoopbackLink(clock.Factory(), clock.Now()), 0);
    receiverApart = true;
    ASSERT_NO_FATAL_FAILURE(BeginBigFile(a, b));
    ASSERT_TRUE(AwaitTrue([&] { return receiver->ReceivedTotal() > 0 && sender->Running(); }));
    QElapsedTimer since;
    since.start();
    // The sender's messaging connection drops.
    rig->session->FireEvent(IMConst::EvDisconnected, nullptr);
    QCoreApplication::sendPostedEvents();
    EXPECT_FALSE(sender->Running());
    EXPECT_EQ(Toast(), QStringLiteral("由于网络连接原因，发送文件失败!"));
    ASSERT_EQ(sender->lvThread()->topLevelItemCount(), 1);
    EXPECT_EQ(TFrmMutiFileSend::RowImage(sender->lvThread()->topLevelItem(0)), TFrmMutiFileSend::ImgFailed);
    EXPECT_EQ(sender->lvThread()->topLevelItem(0)->text(TFrmMutiFileSend::ColStatus), QStringLiteral("文件传输非正常终止！"));
    // Nothing goes on resending into the peer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(a.TaskCount(), 0);
    // The receiver was told over the transfer's own channel, not left to
    // find the sender gone by its silence.
    ASSERT_TRUE(AwaitTrue([&] { return !receiver->Running(); }, 60000));
    EXPECT_LT(since.elapsed(), 10000);
    QTreeWidget* list = receiver->lvThread()->topLevelItemCount() ? receiver->lvThread() : receiver->LvFinish();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(TFrmMutiFileSend::RowImage(list->topLevelItem(0)), TFrmMutiFileSend::ImgFailed);
    // Back online, the files may be sent again.
    EXPECT_TRUE(sender->btnBegin()->isVisible() || !sender->isVisible());
    EXPECT_FALSE(sender->Started());
}

TEST_F(MutiFileWindowTest, AConnectionThatNeverComesReturnsToIdle)
{
    FastClock clock(100);
    TMivoUDPController b(LoopbackLink(clock.Factory(), clock.Now()), 0);
    auto* task = new TMivoBaseUDPTask(b, QUuid::createUuid());
    TMutiFileRoad road = Road(b);
    int candidatesSent = 0;
    road.SendCandidates = [&](TMivoBaseUDPTask&) { ++candidatesSent; };
    // A port nobody answers on.
    receiver = TFrmMutiFileSend::OpenMultiFileReceive(road, &receivePanel, task, QStringLiteral("alice@localhost/Zarn"),
                                                      {QStringLiteral("127.0.0.1:9")}, {QStringLiteral("10")},
                                                      {QStringLiteral("a.txt")}, QString());
    receiver->btnBeginClick();
    EXPECT_TRUE(receiver->Started());
    ASSERT_TRUE(AwaitTrue([&] { return !receiver->Started(); }));
    EXPECT_EQ(candidatesSent, 1);
    EXPECT_EQ(Toast(), QStringLiteral("由于网络连接原因，接收文件失败!"));
    EXPECT_TRUE(receiver->BtnStop()->isHidden());
    // The offer is over: nothing is left bound to the sender, and 开始
    // cannot ask it again.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_EQ(b.TaskCount(), 0);
    EXPECT_FALSE(receiver->btnBegin()->isEnabled());
}

TEST_F(MutiFileWindowTest, PeerClosingIsToldAndTheWindowStays)
{
    FastClock clock(100);
    TMivoUDPController b(LoopbackLink(clock.Factory(), clock.Now()), 0);
    receiver = TFrmMutiFileSend::OpenMultiFileReceive(Road(b), &receivePanel, new TMivoBaseUDPTask(b, QUuid::createUuid()),
                                                      QStringLiteral("alice@localhost/Zarn"), {}, {QStringLiteral("1")},
                                                      {QStringLiteral("a.txt")}, QString());
    receiver->PeerClosed();
    EXPECT_EQ(Toast(), QStringLiteral("对方关闭了文件传输窗口!"));
    EXPECT_TRUE(receiver);
}

// An ending that comes while the user answers one of the window's own boxes
// (a real one, in its own event loop): the task goes at once, the box is
// answered, and only then does the window say why, the answer not writing
// over it; nothing goes to the gone peer. A 退出 answered yes still closes.
enum class Side { Offered, Receiving, Sending };
enum class Box { CancelFile, SaveAs, Quit };
enum class Ending { Leaves, Cancels, FallsSilent };
struct BoxEndingCase
{
    const char* name;
    Side side;
    Box box;
    Ending ending;
    // Yes, or the save-as dialog given a name; No otherwise.
    bool yes;
    const char* toast;
    // The pending row's status afterwards; nullptr when the window is gone.
    const char* status;
};

class MutiFileBoxEnding : public MutiFileWindowTest, public ::testing::WithParamInterface<BoxEndingCase>
{
};

TEST_P(MutiFileBoxEnding, TheWindowEndsOnceTheBoxIsAnsweredWithItsText)
{
    const BoxEndingCase& c = GetParam();
    // The task's clock ten times fast: the keep-alive question of a
    // receiving window ends it within the wait.
    FastClock clock(10);
    TMivoUDPController a(LoopbackLink(clock.Factory(), clock.Now()), 0);
    TMivoUDPController b(LoopbackLink(clock.Factory(), clock.Now()), 0);
    ASSERT_NO_FATAL_FAILURE(BeginBigFile(a, b, c.side != Side::Offered));
    // A transfer under way, where one runs.
    if (c.side == Side::Receiving)
        ASSERT_TRUE(AwaitTrue([&] { return receiver->ReceivedTotal() > 0; }));
    if (c.side == Side::Sending)
        ASSERT_TRUE(AwaitTrue([&] { return sender->SentTotal() > 0; }));
    QPointer<TFrmMutiFileSend> window = c.side == Side::Sending ? sender : receiver;
    TMivoUDPController& own = c.side == Side::Sending ? a : b;
    delete TfrmRiser::Current();
    const QString renamed = Downloaded(QStringLiteral("renamed.bin"));
    QString toastWhileOpen;
    ModalSteps boxes({{[&] {
                           switch (c.ending) {
                           case Ending::Leaves:
                               own.PeerGone(c.side == Side::Sending ? QStringLiteral("bob@localhost")
                                                                    : QStringLiteral("alice@localhost"));
                               break;
                           case Ending::Cancels:
                               window->PeerClosed();
                               break;
                           case Ending::FallsSilent:
                               // The other side's media part goes without a word.
                               delete (c.side == Side::Sending ? receiver : sender).data();
                               break;
                           }
                       },
                       [&] { return window && !window->Task(); },
                       [&](QWidget* box) {
                           toastWhileOpen = Toast();
                           if (auto* dialog = qobject_cast<QFileDialog*>(box)) {
                               if (c.yes) {
                                   dialog->selectFile(renamed);
                                   static_cast<QDialog*>(dialog)->accept();
                               } else {
                                   dialog->reject();
                               }
                               return;
                           }
                           ModalSteps::Click(c.yes ? QMessageBox::Yes : QMessageBox::No)(box);
                       }}});
    QTreeWidgetItem* row = window->lvThread()->topLevelItem(0);
    switch (c.box) {
    case Box::CancelFile:
        window->CancelRow(row);
        break;
    case Box::SaveAs:
        window->SaveAsRow(row);
        break;
    case Box::Quit:
        window->BtnCloseClick();
        break;
    }
    ASSERT_TRUE(boxes.Done()) << boxes.Kinds().join(u',').toStdString();
    EXPECT_EQ(boxes.Kinds(), QStringList{QString::fromLatin1(c.box == Box::SaveAs ? "QFileDialog" : "QMessageBox")});
    EXPECT_EQ(toastWhileOpen, QString());
    const QString toast = QString::fromUtf8(c.toast);
    const QString status = QString::fromUtf8(c.status ? c.status : "");
    // A closed window hides at once; it is deleted later.
    const auto ended = [&] {
        if (!c.status)
            return !window || window->isHidden();
        return window && window->lvThread()->topLevelItemCount() == 1 &&
               window->lvThread()->topLevelItem(0)->text(TFrmMutiFileSend::ColStatus) == status;
    };
    ASSERT_TRUE(AwaitTrue([&] { return ended() && Toast() == toast; }, 15000))
        << Toast().toStdString() << " / "
        << (window && window->lvThread()->topLevelItemCount() ? window->lvThread()->topLevelItem(0)->text(TFrmMutiFileSend::ColStatus)
                                                               : QString())
               .toStdString();
    if (c.status) {
        EXPECT_FALSE(window->isHidden());
        EXPECT_FALSE(window->Started());
        EXPECT_NE(TFrmMutiFileSend::RowImage(window->lvThread()->topLevelItem(0)), TFrmMutiFileSend::ImgCancelled);
        // 开始 stays off for an offer that is gone, and 另存为 took no name.
        EXPECT_EQ(window->btnBegin()->isEnabled(), c.side == Side::Sending);
        if (c.side == Side::Offered)
            EXPECT_EQ(window->lvThread()->topLevelItem(0)->text(TFrmMutiFileSend::ColPath), Downloaded(QStringLiteral("big.bin")));
    }
    EXPECT_EQ(closesSent, 0);
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(AwaitTrue([&] { return own.TaskCount() == 0; }, 15000));
}

const BoxEndingCase kBoxEndingCases[] = {
    {"CancelAnsweredYesAfterTheSenderLeft", Side::Offered, Box::CancelFile, Ending::Leaves, true, "", "对方已经脱机"},
    {"CancelAnsweredNoAfterTheSenderCancelled", Side::Offered, Box::CancelFile, Ending::Cancels, false,
     "对方关闭了文件传输窗口!", "对方关闭了文件传输窗口!"},
    {"SaveAsChosenAfterTheSenderLeft", Side::Offered, Box::SaveAs, Ending::Leaves, true, "", "对方已经脱机"},
    {"QuitAnsweredYesAfterTheSenderFellSilent", Side::Receiving, Box::Quit, Ending::FallsSilent, true,
     "由于网络连接原因，接收文件失败!", nullptr},
    {"QuitAnsweredNoAfterTheReceiverLeft", Side::Sending, Box::Quit, Ending::Leaves, false, "由于网络连接原因，发送文件失败!",
     "文件传输非正常终止！"},
};
INSTANTIATE_TEST_SUITE_P(Endings, MutiFileBoxEnding, ::testing::ValuesIn(kBoxEndingCases),
                         [](const ::testing::TestParamInfo<BoxEndingCase>& info) { return std::string(info.param.name); });

// However the window is closed while its files go -- 退出文件传输, close()
// as a program does, the close event the window manager sends -- the user
// is asked the same; yes tells the peer once, which says the user closed;
// no keeps the window and its files going.
enum class CloseBy { Button, Close, Event };
struct ClosingCase
{
    const char* name;
    Side side;
    CloseBy by;
    bool yes;
};

class MutiFileClosing : public MutiFileWindowTest, public ::testing::WithParamInterface<ClosingCase>
{
};

TEST_P(MutiFileClosing, TakesTheRoadOfItsQuitButton)
{
    const ClosingCase& c = GetParam();
    FastClock clock(1);
    TMivoUDPController a(LoopbackLink(clock.Factory(), clock.Now()), 0);
    TMivoUDPController b(LoopbackLink(clock.Factory(), clock.Now()), 0);
    ASSERT_NO_FATAL_FAILURE(BeginBigFile(a, b));
    ASSERT_TRUE(AwaitTrue([&] { return receiver->ReceivedTotal() > 0; }));
    QPointer<TFrmMutiFileSend> window = c.side == Side::Sending ? sender : receiver;
    QPointer<TFrmMutiFileSend> peer = c.side == Side::Sending ? receiver : sender;
    // The notice arrives later, as over the server.
    closeArrives = [peer] {
        QMetaObject::invokeMethod(peer.data(), [peer] { if (peer) peer->PeerClosed(); }, Qt::QueuedConnection);
    };
    delete TfrmRiser::Current();
    QString asked;
    ModalSteps boxes({{nullptr, [] { return true; }, [&](QWidget* box) {
                           if (auto* message = qobject_cast<QMessageBox*>(box))
                               asked = message->text();
                           ModalSteps::Click(c.yes ? QMessageBox::Yes : QMessageBox::No)(box);
                       }}});
    bool accepted = false;
    switch (c.by) {
    case CloseBy::Button:
        window->BtnCloseClick();
        accepted = !window || window->isHidden();
        break;
    case CloseBy::Close:
        accepted = window->close();
        break;
    case CloseBy::Event: {
        QCloseEvent event;
        QCoreApplication::sendEvent(window, &event);
        accepted = event.isAccepted();
        break;
    }
    }
    ASSERT_TRUE(boxes.Done());
    EXPECT_EQ(asked, QStringLiteral("文件正在传输中,您确认要退出窗口吗？"));
    EXPECT_EQ(accepted, c.yes);
    if (c.yes) {
        ASSERT_TRUE(AwaitTrue([&] { return Toast() == QStringLiteral("对方关闭了文件传输窗口!"); })) << Toast().toStdString();
        // Closed again, as the event's sender then does: asked and told once.
        if (window)
            window->close();
        EXPECT_EQ(closesSent, 1);
        EXPECT_TRUE(!window || window->isHidden());
    } else {
        ASSERT_TRUE(window);
        EXPECT_FALSE(window->isHidden());
        EXPECT_TRUE(window->Started());
        EXPECT_EQ(closesSent, 0);
        const qint64 before = receiver->ReceivedTotal();
        EXPECT_TRUE(AwaitTrue([&] { return receiver->ReceivedTotal() > before; }));
        EXPECT_EQ(Toast(), QString());
    }
    closeArrives = nullptr;
}

const ClosingCase kClosingCases[] = {
    {"ReceiverButtonYes", Side::Receiving, CloseBy::Button, true},
    {"ReceiverCloseYes", Side::Receiving, CloseBy::Close, true},
    {"ReceiverCloseEventYes", Side::Receiving, CloseBy::Event, true},
    {"ReceiverCloseNo", Side::Receiving, CloseBy::Close, false},
    {"ReceiverCloseEventNo", Side::Receiving, CloseBy::Event, false},
    {"SenderButtonYes", Side::Sending, CloseBy::Button, true},
    {"SenderCloseYes", Side::Sending, CloseBy::Close, true},
    {"SenderCloseEventYes", Side::Sending, CloseBy::Event, true},
    {"SenderCloseNo", Side::Sending, CloseBy::Close, false},
    {"SenderCloseEventNo", Side::Sending, CloseBy::Event, false},
};
INSTANTIATE_TEST_SUITE_P(Closing, MutiFileClosing, ::testing::ValuesIn(kClosingCases),
                         [](const ::testing::TestParamInfo<ClosingCase>& info) { return std::string(info.param.name); });

} // namespace
