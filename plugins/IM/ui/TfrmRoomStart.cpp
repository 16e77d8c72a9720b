// Opening and closing room windows: the process's list of them by bare
// room JID.
#include "TfrmRoom.h"

#include "TJabberID.h"
#include "TJabberRoom.h"
#include "TJabberRoster.h"
#include "TJabberSession.h"
#include "TMivoController.h"
#include "TPrefController.h"
#include "TfrmMivo.h"

#include <QHash>
#include <QPointer>
#include <QTabWidget>

namespace {
// The map is built on first use. An entry outlives its window: when a window is destroyed
// elsewhere its QPointer turns null but the key stays, so readers must expect null values.
QHash<QString, QPointer<TfrmRoom>>& RoomList()
{
    static QHash<QString, QPointer<TfrmRoom>> list;
    return list;
}

// Drops the resource and the letter case, so "Room@conf/Nick" and "room@conf" share one entry.
// Every lookup and insert has to go through here, or the same room could get two windows.
QString Key(const QString& roomJid)
{
    return TJabberID(roomJid).Jid().toLower();
}

void ShowRoom(TfrmRoom* window)
{
    ShowDockable(window);
    if (window->Docked())
        if (TfrmMivo* main = TfrmMivo::Instance())
            main->Tabs()->setCurrentWidget(window->TabSheet());
}

TfrmRoom* CreateRoom(const QString& roomJid, const QString& nick, const QString& password, bool fixed)
{
    TfrmRoom* window = new TfrmRoom(*MainSession);
    window->SetRoomJID(roomJid);
    window->Join(nick, password);
    const QString node = TJabberID(window->RoomJID).User();
    // A room the roster knows is set up by TakeFixedRoom. Any other gets a plain title, which
    // StartNewRoom replaces once this returns.
    if (fixed && MainSession->Roster().FindRoom(window->RoomJID))
        window->TakeFixedRoom();
    else
        window->setWindowTitle(QStringLiteral("会议室") + u':' + node + u' ');
    if (MainSession->Prefs().GetBool(QStringLiteral("expanded")) && TfrmMivo::Instance())
        window->DockForm();
    if (TMivoController* automation = TMivoController::Instance())
        automation->FireNewRoom(window->RoomJID, window->ChatObjectRef());
    // The window enters the list last, so a lookup made while Join or FireNewRoom runs does not
    // find it yet. A dead entry under the same key is overwritten.
    RoomList().insert(Key(roomJid), window);
    return window;
}
} // namespace

TfrmRoom* FindRoomWindow(const QString& roomJid)
{
    // A null QPointer gives nullptr here, so a destroyed window counts as not open and the next
    // start creates a fresh one.
    const auto it = RoomList().constFind(Key(roomJid));
    return it == RoomList().constEnd() ? nullptr : it->data();
}

bool IsRoom(const QString& roomJid)
{
    return FindRoomWindow(roomJid) != nullptr;
}

QStringList OpenRoomJids()
{
    QStringList jids;
    for (const QPointer<TfrmRoom>& window : RoomList())
        if (window)
            jids << window->RoomJID;
    jids.sort();
    return jids;
}

// Searches by pointer, not by key, and sweeps out dead entries on the way. erase() returns the
// next position, so the iterator advances only when nothing was removed.
void ForgetRoomWindow(const TfrmRoom* window)
{
    for (auto it = RoomList().begin(); it != RoomList().end();) {
        if (it->isNull() || it->data() == window)
            it = RoomList().erase(it);
        else
            ++it;
    }
}

TfrmRoom* StartRoomEx(const QString& roomJid, const QString& nick, bool show, const QString& password)
{
    if (!MainSession || TJabberID(roomJid).Jid().isEmpty())
        return nullptr;
    TfrmRoom* window = FindRoomWindow(roomJid);
    // A room that is already open keeps its nick and password; the arguments count only for a new
    // window.
    if (!window)
        window = CreateRoom(roomJid, nick, password, true);
    if (show)
        ShowRoom(window);
    return window;
}

TfrmRoom* StartRoom(const QString& roomJid, const QString& nick, const QString& password)
{
    return StartRoomEx(roomJid, nick, true, password);
}

TfrmRoom* StartNewRoom(const QString& roomJid, const QString& subject, const QString& nick, const QString& password, bool inviteOnly)
{
    if (!MainSession || TJabberID(roomJid).Jid().isEmpty())
        return nullptr;
    TfrmRoom* window = FindRoomWindow(roomJid);
    if (!window) {
        window = CreateRoom(roomJid, nick, password, false);
        window->setWindowTitle(TJabberID(window->RoomJID).User() + u' ' + QStringLiteral("会议室"));
        window->Password = password;
        window->InviteOnly = inviteOnly;
        window->Subject = subject;
        window->NewRoom = true;
    }
    ShowRoom(window);
    return window;
}

void CloseAllRooms()
{
    // The walk runs over a copy and the list is emptied first, so a ForgetRoomWindow call during a
    // deletion cannot disturb the loop.
    const QList<QPointer<TfrmRoom>> windows = RoomList().values();
    RoomList().clear();
    for (const QPointer<TfrmRoom>& window : windows) {
        if (!window)
            continue;
        window->WriteLog();
        delete window.data();
    }
}

QString GetOccupantNick(const QString& occupantJid)
{
    // The room is found by the bare part of the JID, the member by the whole of it.
    const TfrmRoom* window = FindRoomWindow(occupantJid);
    const TRoomMember* member = window ? window->FindMember(occupantJid) : nullptr;
    return member ? member->Nick : QString();
}
