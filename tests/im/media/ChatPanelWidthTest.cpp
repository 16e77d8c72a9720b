// The side panels of a floating chat window give back the width they took:
// Bob opens "发送文件", Alice's files come in and take the panel, Bob closes
// it; then "聊天记录" opens and closes twice. Each time the window returns
// to the width it had before the panel came.
#include "MediaProsodyFixture.h"
#include "MutiFileEntry.h"
#include "TFrmMutiFileSend.h"
#include "TMessagingWindows.h"
#include "TMivoWindows.h"
#include "TPrefController.h"
#include "TfrmChat.h"
#include "TfrmRiser.h"
#include "IMConstants.h"
#include "ZarnFileDialog.h"
#include "ZarnMessageBox.h"

#include <QAction>
#include <QFile>
#include <QPointer>
#include <QWindow>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

TMediaContext* g_bobContext = nullptr;

TEST_F(MediaProsody, ChatWindowReturnsToItsWidthAfterEachPanel)
{
    ASSERT_TRUE(SeeEachOther());
    MainSession = bob->session.get();
    TMivoWindows::Install();
    QTemporaryDir dir;
    bob->session->Prefs().SetString(IMConst::PrefXferPath, dir.filePath(QStringLiteral("in")));
    bob->session->Prefs().SetBool(IMConst::PrefLog, true);
    auto a = Context(*alice);
    auto b = Context(*bob);
    g_bobContext = b.get();
    MutiFileEntry::InstallChatHooks([] { return g_bobContext; });
    MutiFileEntry::TakeMultiFileOffers(*b);
    const QString source = dir.filePath(QStringLiteral("note.txt"));
    {
        QFile file(source);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("hello");
    }

    TfrmChat* chat = StartChat(QStringLiteral("alice@localhost"), QStringLiteral("A"), true);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(chat->isWindow());
    // The window the user works in (this inactive test program gets it minimised).
    chat->showNormal();
    ASSERT_TRUE(Await([&] { return chat->windowHandle() && chat->windowHandle()->isExposed(); }, 60000));
    const int before = chat->width();
    // The width once the window has handled what its changes posted.
    const auto settled = [&] {
        QCoreApplication::processEvents();
        return chat->width();
    };

    // "发送文件": the panel opens with the send window, the window widens.
    ZarnFileDialog::SetNextName(source);
    chat->mnuSendFileClick();
    ASSERT_TRUE(Await([&] { return TFrmMutiFileSend::InPanel(chat->PnFile()) != nullptr; }, 60000));
    EXPECT_GT(settled(), before);

    // Alice's files take the panel: the idle send window makes way.
    QWidget elsewhere;
    QPointer<TFrmMutiFileSend> sender = TFrmMutiFileSend::OpenMultiFileSend(TMutiFileRoad::FromContext(*a), &elsewhere, BobJid);
    ASSERT_TRUE(sender);
    ASSERT_TRUE(sender->AddFile(source));
    sender->btnBeginClick();
    QPointer<TFrmMutiFileSend> receiver;
    ASSERT_TRUE(Await([&] {
        receiver = TFrmMutiFileSend::InPanel(chat->PnFile());
        return receiver && receiver->mode() == TFrmMutiFileSend::Receiving;
    }, 60000));
    EXPECT_TRUE(chat->PnFile()->isVisibleTo(chat));
    EXPECT_GT(settled(), before);

    // Bob closes the receive window: the panel goes, and the width it took.
    ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
    receiver->BtnCloseClick();
    ASSERT_TRUE(Await([&] { return !chat->PnFile()->isVisibleTo(chat); }, 60000));
    EXPECT_EQ(settled(), before);

    // "聊天记录" open and closed, twice: the same width every time.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        chat->MsgLogButton()->trigger();
        ASSERT_NE(chat->HistoryPanel(), nullptr);
        EXPECT_GE(settled(), before + 270);
        chat->MsgLogButton()->trigger();
        EXPECT_EQ(chat->HistoryPanel(), nullptr);
        EXPECT_EQ(settled(), before);
    }

    delete sender.data();
    delete TfrmRiser::Current();
    CloseAllChats();
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    g_bobContext = nullptr;
    MainSession = nullptr;
    TMessagingWindows::Install(nullptr);
}

} // namespace
