// Alice closes her chat window with Bob -- as the window manager does, or
// by 联系人 -> 关闭 -- while its file panel sends him a file: she is asked as
// the transfer window asks; yes ends the send with Bob told at once, no
// keeps the window and the send going.
#include "CallProsodyFixture.h"
#include "KeptToasts.h"
#include "TFrmMutiFileSend.h"
#include "TMivoWindows.h"
#include "TfrmChat.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QCloseEvent>
#include <QElapsedTimer>
#include <QFile>
#include <QPointer>
#include <QTemporaryDir>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

enum class CloseBy { WindowManager, Menu };

struct ChatCloseCase
{
    const char* name;
    CloseBy by;
    bool yes;
};

class ChatCloseTransfer : public CallsOnProsody, public ::testing::WithParamInterface<ChatCloseCase>
{
protected:
    void SetUp() override
    {
        CallsOnProsody::SetUp();
        bob->session->Prefs().SetString(IMConst::PrefXferPath, dir.filePath(QStringLiteral("in")));
        // A toast of the case before is no toast of this one.
        ClearToast();
        kept.Keep();
    }
    void TearDown() override
    {
        delete receiver.data();
        RunPosted();
        TMessagingWindows::Install(nullptr);
        CallsOnProsody::TearDown();
    }
    QTemporaryDir dir;
    KeptToasts kept;
    QPointer<TFrmMutiFileSend> sender, receiver;
};

TEST_P(ChatCloseTransfer, AsksAndEndsWithThePeerToldOrKeepsSending)
{
    const ChatCloseCase& c = GetParam();
    b->SetOfferHandler(MediaConst::TypeMultiFile, [this](const TUDPOffer& offer) {
        receiver = TFrmMutiFileSend::OpenMultiFileReceive(SlowMultiFileRoad(*b), chatB->PnFile(), offer.Task, offer.From, offer.Hosts,
                                                          offer.FileSizes, offer.FileNames, offer.Desc);
    });
    const QString source = dir.filePath(QStringLiteral("big.bin"));
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        ASSERT_EQ(file.write(QByteArray(4 << 20, 'z')), 4 << 20);
    }
    chatA->ShowFilePanel(true);
    sender = TFrmMutiFileSend::OpenMultiFileSend(SlowMultiFileRoad(*a), chatA->PnFile(), BobJid);
    ASSERT_TRUE(sender);
    ASSERT_TRUE(sender->AddFile(source));
    sender->btnBeginClick();
    ASSERT_TRUE(Await([&] { return receiver != nullptr; }, 60000));
    receiver->btnBeginClick();
    ASSERT_TRUE(Await([&] { return sender && receiver && sender->Running() && receiver->ReceivedTotal() > 0; }, 60000));

    // Bob's window toasts as her close reaches it: what shows is taken
    // before anything replaces it.
    QObject::connect(b.get(), &TMediaContext::TransferClosed, b.get(), [this](const QUuid&, const QString&) { kept.Keep(); });
    kept.Keep();
    ZarnMessageBox::ClearLastShown();
    ZarnMessageBox::SetNextAnswer(c.yes ? QMessageBox::Yes : QMessageBox::No);
    QElapsedTimer since;
    since.start();
    if (c.by == CloseBy::WindowManager) {
        QCloseEvent event;
        QCoreApplication::sendEvent(chatA, &event);
        EXPECT_EQ(event.isAccepted(), c.yes);
    } else {
        auto* close = chatA->findChild<QAction*>(QStringLiteral("N4"));
        ASSERT_TRUE(close);
        close->trigger();
    }
    const QList<ZarnMessageBox::Record> asked = ZarnMessageBox::Shown();
    ASSERT_EQ(asked.size(), 1);
    EXPECT_EQ(asked.front().text, QStringLiteral("文件正在传输中,您确认要退出窗口吗？"));
    if (!c.yes) {
        RunPosted();
        ASSERT_TRUE(chatA);
        ASSERT_TRUE(sender);
        EXPECT_TRUE(sender->Running());
        const qint64 before = receiver->ReceivedTotal();
        EXPECT_TRUE(Settle([&] { return receiver && receiver->ReceivedTotal() > before; }, 30000));
        kept.Keep();
        EXPECT_FALSE(kept.Seen(QStringLiteral("对方关闭了文件传输窗口!"))) << kept.All().toStdString();
        return;
    }
    // Her side ends; his is told at once rather than finding the files
    // stopped by the engine's silence limit.
    // A close event sent as the window manager's is accepted and leaves the
    // hiding to its sender; 关闭 closes and frees the window.
    EXPECT_TRUE(Settle([&] { return (!chatA || chatA->isHidden()) && (!sender || sender->isHidden()); }, 30000));
    EXPECT_TRUE(Settle([&] {
        kept.Keep();
        return receiver && !receiver->Running() && kept.Seen(QStringLiteral("对方关闭了文件传输窗口!"));
    }, 30000)) << kept.All().toStdString();
    EXPECT_LT(since.elapsed(), 10000);
    ASSERT_TRUE(receiver);
    const QTreeWidgetItem* row = receiver->LvFinish()->topLevelItem(0);
    ASSERT_TRUE(row);
    EXPECT_EQ(TFrmMutiFileSend::RowImage(row), TFrmMutiFileSend::ImgFailed);
}

const ChatCloseCase kChatCloseCases[] = {
    {"WindowManagerYes", CloseBy::WindowManager, true},
    {"WindowManagerNo", CloseBy::WindowManager, false},
    {"MenuYes", CloseBy::Menu, true},
    {"MenuNo", CloseBy::Menu, false},
};
INSTANTIATE_TEST_SUITE_P(Chat, ChatCloseTransfer, ::testing::ValuesIn(kChatCloseCases),
                         [](const ::testing::TestParamInfo<ChatCloseCase>& info) { return std::string(info.param.name); });

} // namespace
