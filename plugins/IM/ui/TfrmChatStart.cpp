// Opening and closing chat windows: the controller of the contact, the
// window bound to it, and its queued messages.
#include "TfrmChat.h"

#include "IMConstants.h"
#include "JabberUtils.h"
#include "TChatController.h"
#include "TExRichEdit.h"
#include "TJabberChatList.h"
#include "TJabberID.h"
#include "TJabberIQ.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TMessageLog.h"
#include "TMessagingWindows.h"
#include "TMivoController.h"
#include "TPrefController.h"
#include "TfrmMivo.h"

#include <QPointer>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextCursor>

namespace {
constexpr int kPresenceQuerySeconds = 30;
constexpr int kVCardSeconds = 15;
const QString kPresenceNS = QStringLiteral("zarn:iq:zarnpresence");

// Gives null for a null controller, for one that has no window yet, and for a window that is not a
// TfrmChat.
TfrmChat* WindowOf(const TChatController* controller)
{
    return controller ? qobject_cast<TfrmChat*>(controller->Window()) : nullptr;
}

// A docked window that is visible only needs its tab selected. A floating or hidden one, or a
// docked one without a main window, goes through ShowDockable.
void BringForward(TfrmChat* window)
{
    TfrmMivo* main = TfrmMivo::Instance();
    if (!window->Docked())
        ShowDockable(window);
    else if (window->isVisible() && main)
        main->Tabs()->setCurrentWidget(window->TabSheet());
    else
        ShowDockable(window);
    if (window->isMinimized())
        window->showNormal();
}

// The contact's card fills the profile panel and names the contact.
void RequestVCard(TJabberSession& session, TfrmChat* window, const QString& bare)
{
    // The reply can arrive after the window is gone, so the callback holds a QPointer that turns
    // null instead of a raw pointer.
    QPointer<TfrmChat> target(window);
    auto* iq = new TJabberIQ(session, kVCardSeconds, [target](const QString& event, TXMLTag* reply) {
        // Anything but a reply of type result, such as an error, leaves the profile panel as it
        // is.
        if (target && event == IMConst::IQReplyEvent && reply && reply->GetAttribute(QStringLiteral("type")) == u"result")
            target->FillProfile(*reply);
    }, session.GenerateID());
    iq->SetType(QStringLiteral("get"));
    iq->SetDestination(bare);
    iq->Query()->SetName(QStringLiteral("vCard"));
    iq->SetNamespace(IMConst::VCardNS);
    iq->Send();
}

// A contact neither in the roster nor in a room: the server's component
// tells its presence, answered like a presence of the contact.
void RequestPresence(TJabberSession& session, TfrmChat* window, const QString& bare)
{
    QPointer<TfrmChat> target(window);
    auto* iq = new TJabberIQ(session, kPresenceQuerySeconds, [target, bare](const QString& event, TXMLTag* reply) {
        if (!target || event != IMConst::IQReplyEvent || !reply || reply->GetAttribute(QStringLiteral("type")) != u"result")
            return;
        const TXMLTag* query = reply->GetFirstTag(QStringLiteral("query"));
        TXMLTag presence(QStringLiteral("presence"));
        // A reply without a sender is attributed to the address that was asked, so the presence
        // always names somebody.
        presence.SetAttribute(QStringLiteral("from"), reply->GetAttribute(QStringLiteral("from")).isEmpty()
                                                          ? bare
                                                          : reply->GetAttribute(QStringLiteral("from")));
        // Only show and status are copied, and only if present. A result without a query still
        // yields a presence, one that carries nothing but the sender.
        if (query) {
            for (const QString& child : {QStringLiteral("show"), QStringLiteral("status")})
                if (query->TagExists(child))
                    presence.AddBasicTag(child, query->GetBasicText(child));
        }
        target->HandlePresenceReply(presence);
    }, session.GenerateID());
    iq->SetType(QStringLiteral("get"));
    iq->SetDestination(bare);
    iq->SetNamespace(kPresenceNS);
    iq->Send();
}
} // namespace

TfrmChat* FindChatWindow(const QString& jid, const QString& resource)
{
    if (!MainSession)
        return nullptr;
    return WindowOf(MainSession->ChatList().FindChat(jid, resource));
}

// Finds or creates the controller and its window, then sets name, address and message handler
// before the queue is processed. Calling it again for an open chat reuses the window. Returns null
// without a session or an address.
TfrmChat* StartChat(const QString& jid, const QString& resource, bool show, const QString& nick)
{
    if (!MainSession || jid.isEmpty())
        return nullptr;
    TJabberSession& session = *MainSession;
    // The list is searched by bare address plus the resource parameter, so a resource inside jid
    // is not used: "ann@host/home" with an empty resource looks for "ann@host".
    const QString bare = TJabberID(jid).Jid();
    TChatController* controller = session.ChatList().FindChat(bare, resource);
    const TPrefController& prefs = session.Prefs();
    // With either preference set, an existing window is just brought forward. Nick, show and the
    // steps below, including the queue, are skipped on this path.
    if ((prefs.GetInt(QStringLiteral("roster_chat")) == 2 || prefs.GetInt(QStringLiteral("chat_memory")) > 0) && WindowOf(controller)) {
        TfrmChat* window = WindowOf(controller);
        BringForward(window);
        return window;
    }
    // A controller can exist without a window and then holds saved text from before, so a new one
    // is added only when none was found.
    if (!controller)
        controller = session.ChatList().AddChat(bare, resource);
    TfrmChat* window = WindowOf(controller);
    bool scrollDown = false;
    if (window) {
        // Clears just the minimized bit, so a maximized window stays maximized.
        window->setWindowState(window->windowState() & ~Qt::WindowMinimized);
    } else {
        window = new TfrmChat(session);
        controller->SetWindow(window);
        controller->StopTimer();
        window->Controller = controller;
        // Trailing white space is cut from the saved text first, so that text made of nothing else
        // counts as empty and is not loaded.
        QByteArray saved = controller->TakeSavedText().toUtf8();
        while (!saved.isEmpty() && QChar(saved.back()).isSpace())
            saved.chop(1);
        if (!saved.isEmpty() && window->MsgList()->LoadRTF(saved)) {
            // The kept text ends in an empty paragraph.
            QTextCursor cursor(window->MsgList()->document()->lastBlock());
            if (cursor.block().text().isEmpty() && window->MsgList()->document()->blockCount() > 1) {
                // The cursor stands at the start of the empty last block, so one step back selects
                // the paragraph break before it. Removing that break joins the two blocks; the
                // count check above makes sure there is a block before it.
                cursor.movePosition(QTextCursor::PreviousCharacter, QTextCursor::KeepAnchor);
                cursor.removeSelectedText();
            }
            // The scrolling itself waits until the window is shown and the queue is processed,
            // since both can change where the bottom is.
            scrollDown = true;
        }
        if (TMivoController* automation = TMivoController::Instance())
            automation->FireNewChat(bare, controller->ChatObjectRef());
    }

    TMessagingWindows& windows = TMessagingWindows::Current();
    bool askPresence = false;
    // The name comes from the first source that has one: the caller, the roster, the resource for
    // somebody in a room, and last the user part of the address. Only the last case asks for
    // presence.
    if (!nick.isEmpty()) {
        window->Nick = nick;
    } else if (const TJabberRosterItem* item = session.Roster().Find(bare)) {
        window->Nick = item->Nickname();
    } else if (windows.IsRoom(bare)) {
        window->Nick = resource;
    } else {
        window->Nick = TJabberID(bare).User();
        askPresence = true;
    }
    // Once set, the flag stays set: a later call without a resource does not clear it.
    window->RoomOccupant = window->RoomOccupant || (!resource.isEmpty() && windows.IsRoom(bare));
    // "ann@host" with the resource "home" becomes "ann@host/home"; without a resource the bare
    // address is used alone.
    window->SetJID(resource.isEmpty() ? bare : bare + u'/' + resource);
    if (askPresence)
        RequestPresence(session, window, bare);
    QPointer<TfrmChat> bound(window);
    // Set on every pass, replacing the earlier handler. The QPointer makes a message that arrives
    // after the window is deleted do nothing here.
    controller->OnMessage = [bound](TXMLTag* tag) {
        if (bound)
            bound->MessageEvent(tag);
    };
    RequestVCard(session, window, bare);
    // The position is looked up under a name made from the title as it stands now, so anything
    // that changes the title belongs before this line.
    session.Prefs().RestorePositionAs(window, MungeName(window->windowTitle()));

    if (show) {
        ShowDockable(window);
        window->raise();
        // While the user works in another application, a floating window appears minimized instead
        // of being activated, and a docked one is left as ShowDockable put it.
        if (windows.ApplicationActive()) {
            window->showNormal();
            window->activateWindow();
        } else if (!window->Docked()) {
            window->showMinimized();
        }
    }
    // Runs even when show is false. Name, address and handler must be set by now, because queued
    // messages are processed with them.
    window->ProcessQueue();
    if (scrollDown)
        window->ScrollToBottom();
    return window;
}

void CloseAllChats()
{
    if (!MainSession)
        return;
    TJabberChatList& list = MainSession->ChatList();
    // Runs from the end, as each pass removes an entry and would shift those after it. The check
    // inside covers a pass that shortened the list by more than one.
    for (int i = list.Count() - 1; i >= 0; --i) {
        if (i >= list.Count())
            continue;
        TChatController* controller = list.At(i);
        if (TfrmChat* window = WindowOf(controller)) {
            // Logging out must not lose the conversation of an open window.
            if (!window->LogQueue.isEmpty()) {
                WriteXMLLog(*MainSession, window->LogJid(), window->LogQueue);
                // Emptied after writing, so that the same entries cannot be logged a second time
                // while the window is torn down.
                window->LogQueue.clear();
            }
            // Window and controller let go of each other before the window is deleted, and the
            // controller leaves the list last, since it is still used up to that point.
            window->ReleaseController();
            controller->OnMessage = nullptr;
            delete window;
        }
        list.RemoveChat(controller);
    }
}
