// Every window that docks into the messaging main window (chat, room,
// whiteboard, file transfer, presentation console) goes through the same
// life on Bob's side: docked as a tab with the focus inside it, its peer
// (Alice) staying or leaving, floated from the tab menu, closed by the
// window manager or by its own button, and then another window of the
// program coming up and the main window activated again. The main window
// must not remember a widget of a window that left it: under the
// sanitizer a freed widget read on activation ends the run.
#include "FileTransferFixture.h"

#include "TJabberIBBController.h"
#include "TMivoBaseUDPTask.h"
#include "TMivoUDPController.h"
#include "TfrmChat.h"
#include "TfrmMivo.h"
#include "TfrmMivoWB.h"
#include "TfrmPPT.h"
#include "TMivoWindows.h"
#include "TfrmRiser.h"
#include "TfrmRoom.h"
#include "UiTestSupport.h"
#include "WhiteboardEntry.h"

#include <QApplication>
#include <QPushButton>
#include <QTabWidget>
#include <QWindow>
#include <gtest/gtest.h>

namespace {

enum class Kind { Chat, Room, Board, Transfer, Presentation };
enum class Peer { Present, Gone };
enum class Closing { WindowManager, OwnButton };

struct DockCase
{
    const char* name;
    Kind kind;
    Peer peer;
    Closing closing;
};

// The widget of a window the user would have typed or clicked in last.
QWidget* FocusTarget(QWidget& window)
{
    for (QWidget* child : window.findChildren<QWidget*>())
        if (child->isVisible() && child->isEnabled() && (child->focusPolicy() & Qt::ClickFocus))
            return child;
    return nullptr;
}

class DockedWindows : public FileTransfer, public ::testing::WithParamInterface<DockCase>
{
protected:
    void SetUp() override
    {
        FileTransfer::SetUp();
        TMessagingWindows::Install(&windows);
        savedMain = MainSession;
        MainSession = bob->session.get();
        bob->session->Prefs().SetBool(QStringLiteral("expanded"), true);
        mivo = new TfrmMivo;
        mivo->restoreRoster();
        mivo->show();
        TMessagingWindows::Install(&windows);
        a = Context(*alice);
        b = Context(*bob);
        WhiteboardEntry::TakeWhiteboardOffers(*b);
        OpenReceiveWindows(*b, receiver);
        ASSERT_TRUE(SeeEachOther());
    }
    void TearDown() override
    {
        for (QWidget* widget : QApplication::allWidgets())
            if (qobject_cast<TfrmDockable*>(widget))
                guarded << widget;
        for (const QPointer<QWidget>& widget : std::as_const(guarded))
            delete widget.data();
        delete mivo.data();
        delete TfrmRiser::Current();
        RunPosted();
        a.reset();
        b.reset();
        MainSession = savedMain;
        TMessagingWindows::Install(nullptr);
        FileTransfer::TearDown();
    }

    // Bob's window of the kind, with Alice as its peer. Alice's own windows
    // float: her preferences are read while she offers.
    TfrmDockable* Open(Kind kind)
    {
        MainSession = alice->session.get();
        TfrmDockable* window = OpenOnBobsSide(kind);
        MainSession = bob->session.get();
        return window;
    }
    TfrmDockable* OpenOnBobsSide(Kind kind)
    {
        switch (kind) {
        case Kind::Chat: {
            auto* chat = new TfrmChat(*bob->session);
            chat->SetJID(AliceJid);
            ShowDockable(chat);
            return chat;
        }
        case Kind::Room: {
            auto* room = new TfrmRoom(*bob->session);
            room->SetRoomJID(QStringLiteral("talk@conference.localhost"));
            ShowDockable(room);
            return room;
        }
        case Kind::Board: {
            ZarnMessageBox::SetNextAnswer(QMessageBox::Yes);
            if (!WhiteboardEntry::OpenWhiteboard(*a, BobJid))
                return nullptr;
            const QString connected = QStringLiteral("正与对方共同使用白板。。。");
            Await([&] { return WhiteboardEntry::Current(*b) && WhiteboardEntry::Current(*b)->windowTitle() == connected; });
            return WhiteboardEntry::Current(*b);
        }
        case Kind::Transfer: {
            const QString file = Write(QStringLiteral("dock.bin"), Content(5000, 7));
            TfrmTransfer* sender = TfrmTransfer::StartSendFile(*a, *pair->ctrlA, BobJid, file);
            if (!sender)
                return nullptr;
            sender->OKClick();
            Await([&] { return !receiver.isNull(); });
            return receiver.data();
        }
        case Kind::Presentation:
            // The viewer's console of Alice's show, before her file came.
            return TfrmPPT::AcceptPresentationUDP(*b, *pair->ctrlB, nullptr, AliceJid, nullptr, {}, QStringLiteral("show.ppt"), 100);
        }
        return nullptr;
    }
    static void PressOwnButton(Kind kind, TfrmDockable& window)
    {
        const char* name = kind == Kind::Transfer ? "btnCancel" : kind == Kind::Presentation ? "btnEnd" : "btnClose";
        if (auto* button = window.findChild<QPushButton*>(QString::fromLatin1(name)))
            button->click();
        else
            window.close();  // the board has no button of its own: its window's command
    }
    // Another window of the program comes up and takes the activation; then
    // the user comes back to the main window.
    void AnotherWindowComesUp()
    {
        QWidget other;
        other.setWindowTitle(QStringLiteral("another"));
        other.show();
        other.activateWindow();
        RunPosted();
        mivo->activateWindow();
        RunPosted();
    }

    ToastLog windows;
    TJabberSession* savedMain = nullptr;
    QPointer<TfrmMivo> mivo;
    std::unique_ptr<TMediaContext> a, b;
    QPointer<TfrmTransfer> receiver;
    QList<QPointer<QWidget>> guarded;
};

TEST_P(DockedWindows, DockFloatAndCloseLeaveNothingBehind)
{
    const DockCase& c = GetParam();
    QPointer<TfrmDockable> window = Open(c.kind);
    ASSERT_TRUE(window) << windows.toasts.join(u'|').toStdString();
    if (!window->Docked())
        window->DockForm();
    ASSERT_TRUE(window->Docked());
    // While docked the program asks for its handle (an automation client's
    // new-window event, a control's handle) and shows a toast over it.
    EXPECT_NE(TMivoWindows::Install().WindowHandle(window), 0);
    TMivoWindows::Install().ControlHandle(window, QStringLiteral("MsgOut"));
    TMessagingWindows::Install(&windows);
    TfrmRiser::ShowToastFor(window, 0, QStringLiteral("toast over the tab"), 22);
    windows.toasts.clear();
    EXPECT_FALSE(window->testAttribute(Qt::WA_NativeWindow));
    QTabWidget* tabs = mivo->Tabs();
    tabs->setCurrentWidget(window->TabSheet());
    mivo->activateWindow();
    RunPosted();
    // The user works inside the tab.
    if (QWidget* target = FocusTarget(*window))
        target->setFocus();
    ASSERT_TRUE(window);

    if (c.peer == Peer::Gone) {
        Leave(*alice, Leaving::Killed);
        ASSERT_TRUE(Await([&] { return !bob->session->PPDB().FindPres(QStringLiteral("alice@localhost"), QString()); }));
        RunPosted();
    }
    // Another window took the activation; the user comes back to the tab
    // and floats it from the tab menu.
    AnotherWindowComesUp();
    if (window && window->Docked()) {
        tabs->setCurrentWidget(window->TabSheet());
        mivo->FloatActiveTab();
        ASSERT_TRUE(window);
        EXPECT_FALSE(window->Docked());
        EXPECT_TRUE(window->isWindow());
        window->activateWindow();
        RunPosted();
    }
    if (window) {
        // The platform window's close is the window manager's request.
        if (c.closing == Closing::WindowManager && window->windowHandle())
            window->windowHandle()->close();
        else if (c.closing == Closing::WindowManager)
            window->close();
        else
            PressOwnButton(c.kind, *window);
    }
    EXPECT_TRUE(Await([&] {
        RunPosted();
        return window.isNull();
    }, 15000));
    AnotherWindowComesUp();
    AnotherWindowComesUp();
    EXPECT_EQ(tabs->count(), 1);
    // What ends with its peer said why.
    if (c.peer == Peer::Gone && (c.kind == Kind::Board || c.kind == Kind::Transfer || c.kind == Kind::Presentation)) {
        EXPECT_FALSE(windows.toasts.isEmpty());
    }
    // Nothing is left bound to the peer.
    EXPECT_TRUE(Await([&] { return b->Controller().TaskCount() == 0; }, 30000));
    if (c.peer == Peer::Gone) {
        ASSERT_TRUE(LeftForGood());
    }
}

const DockCase kCases[] = {
    {"ChatClosedByWindowManager", Kind::Chat, Peer::Present, Closing::WindowManager},
    {"ChatClosedByButton", Kind::Chat, Peer::Present, Closing::OwnButton},
    {"ChatPeerGoneClosedByWindowManager", Kind::Chat, Peer::Gone, Closing::WindowManager},
    {"ChatPeerGoneClosedByButton", Kind::Chat, Peer::Gone, Closing::OwnButton},
    {"RoomClosedByWindowManager", Kind::Room, Peer::Present, Closing::WindowManager},
    {"RoomClosedByButton", Kind::Room, Peer::Present, Closing::OwnButton},
    {"RoomPeerGoneClosedByWindowManager", Kind::Room, Peer::Gone, Closing::WindowManager},
    {"RoomPeerGoneClosedByButton", Kind::Room, Peer::Gone, Closing::OwnButton},
    {"BoardClosedByWindowManager", Kind::Board, Peer::Present, Closing::WindowManager},
    {"BoardClosedByItsCommand", Kind::Board, Peer::Present, Closing::OwnButton},
    {"BoardPeerGoneClosedByWindowManager", Kind::Board, Peer::Gone, Closing::WindowManager},
    {"BoardPeerGoneClosedByItsCommand", Kind::Board, Peer::Gone, Closing::OwnButton},
    {"TransferClosedByWindowManager", Kind::Transfer, Peer::Present, Closing::WindowManager},
    {"TransferClosedByButton", Kind::Transfer, Peer::Present, Closing::OwnButton},
    {"TransferPeerGoneClosedByWindowManager", Kind::Transfer, Peer::Gone, Closing::WindowManager},
    {"TransferPeerGoneClosedByButton", Kind::Transfer, Peer::Gone, Closing::OwnButton},
    {"PresentationClosedByWindowManager", Kind::Presentation, Peer::Present, Closing::WindowManager},
    {"PresentationClosedByButton", Kind::Presentation, Peer::Present, Closing::OwnButton},
    {"PresentationPeerGoneClosedByWindowManager", Kind::Presentation, Peer::Gone, Closing::WindowManager},
    {"PresentationPeerGoneClosedByButton", Kind::Presentation, Peer::Gone, Closing::OwnButton},
};
INSTANTIATE_TEST_SUITE_P(Table, DockedWindows, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<DockCase>& info) { return std::string(info.param.name); });

} // namespace
