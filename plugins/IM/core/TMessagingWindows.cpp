/*
 * Answers for the messaging windows while no window target is installed, and keeps the pointer
 * that decides who answers. Callers go through Current(), which yields the installed object or one
 * shared plain object, and the bodies here are what the plain one does. Questions get empty,
 * false, zero or null answers, events handed over are destroyed, and toasts, notifications and
 * debug lines go to the log. As the members are virtual, an implementation that does not override
 * one inherits the answer given here, so a changed default reaches it too.
 */
#include "TMessagingWindows.h"

#include "TJabberEvent.h"
#include "TJabberMessage.h"
#include "TZarnGlobals.h"

namespace {
// Not owned and set by Install() alone; null selects the plain object in Current().
TMessagingWindows* g_installed = nullptr;
}

QString TMessagingWindows::GetIMPluginsFolder() const
{
    // The root is joined without a separator, so InstallRoot must itself end in "/": "/opt/app/"
    // gives "/opt/app/plugins/IM/".
    return TZarnGlobals::Instance().InstallRoot + QStringLiteral("plugins/IM/");
}

QString TMessagingWindows::IMServerName() const
{
    return {};
}

std::optional<TMessagingWindows::PlatformConnection> TMessagingWindows::PlatformConnectionValues() const
{
    // Returning nothing, rather than a value with blank fields, lets the caller tell "never
    // stored" from "stored empty" and leave the profile as it is.
    return std::nullopt;
}

void TMessagingWindows::ShowToast(const QString& text, int image)
{
    qInfo("toast %d: %s", image, qUtf8Printable(text));
}

// Window is null and ContactName empty in this answer, so a caller must test Window before using
// it.
TMessagingWindows::ChatWindow TMessagingWindows::StartChat(const QString&, const QString&, bool)
{
    return {};
}

// The event is taken by value, so it is destroyed when the call ends; a raw pointer the caller
// kept to it is dangling afterwards. LogEvent and PushEvent behave the same way.
void TMessagingWindows::ShowEvent(std::unique_ptr<TJabberEvent>) {}

void TMessagingWindows::LogEvent(std::unique_ptr<TJabberEvent>, const QString&, int) {}

bool TMessagingWindows::MsgQueueVisible() const
{
    return false;
}

void TMessagingWindows::ShowDockable() {}

QObject* TMessagingWindows::FindRecvWindow(const QString&) const
{
    return nullptr;
}

void TMessagingWindows::PushEvent(QObject*, std::unique_ptr<TJabberEvent>) {}

void TMessagingWindows::ShowInvalidRoster() {}

void TMessagingWindows::AddPacket(const TXMLTag&) {}

QStringList TMessagingWindows::SubscribeGroups() const
{
    return {};
}

void TMessagingWindows::SetSubscribeGroups(const QStringList&) {}

bool TMessagingWindows::SubscribeHasRow(const QString&) const
{
    return false;
}

void TMessagingWindows::AddSubscribeRow(const QString&, const QString&, const TJabberRosterItem*) {}

void TMessagingWindows::ShowSubscribe(const QString&) {}

void TMessagingWindows::ReceiveAttachmentMessage(const TXMLTag&) {}

void TMessagingWindows::DoNotify(QObject*, int bits, const QString& text, const QString& eventName, int image)
{
    // The bits are printed in decimal: toast plus tray alert, 0x01 and 0x10, appears as 17.
    qInfo("notify %s %d/%d: %s", qUtf8Printable(eventName), bits, image, qUtf8Printable(text));
}

void TMessagingWindows::ShowXDataForm(TXMLTag&) {}

void TMessagingWindows::HandleInvite(TXMLTag&) {}

qint64 TMessagingWindows::IdleMilliseconds() const
{
    return 0;
}

bool TMessagingWindows::ApplicationActive() const
{
    return false;
}

QObject* TMessagingWindows::MainWindow() const
{
    return nullptr;
}

QObject* TMessagingWindows::UserActiveWindow(QObject*) const
{
    return nullptr;
}

bool TMessagingWindows::Confirm(const QString&, const QString&, bool)
{
    return false;
}

void TMessagingWindows::DebugMsg(const QString& text)
{
    qInfo("debug: %s", qUtf8Printable(text));
}

bool TMessagingWindows::IsRoom(const QString&) const
{
    return false;
}

void TMessagingWindows::QueryReply(const QString&, TXMLTag*) {}

bool TMessagingWindows::ForceForegroundWindow(QObject*)
{
    return false;
}

void TMessagingWindows::CenterOverMainWindow(QObject*) {}

std::unique_ptr<QObject> TMessagingWindows::CreateRegController(TJabberSession&)
{
    return nullptr;
}

bool TMessagingWindows::MonitorImplicitRegJID(const QString&, bool)
{
    return false;
}

void TMessagingWindows::SetApplicationIcon(const QString&) {}

void TMessagingWindows::MivoMessage()
{
    qInfo("Mivo_MESSAGE");
}

bool TMessagingWindows::StartChatNamed(const QString&, const QString&, const QString&)
{
    return false;
}

bool TMessagingWindows::StartRoom(const QString&, const QString&, const QString&)
{
    return false;
}

bool TMessagingWindows::ShowAddContact(const QString&)
{
    return false;
}

bool TMessagingWindows::StartMsg(const QString&)
{
    return false;
}

bool TMessagingWindows::ShowProfile(const QString&)
{
    return false;
}

bool TMessagingWindows::StartRegistration(const QString&)
{
    return false;
}

bool TMessagingWindows::StartContactSearch(const QString&)
{
    return false;
}

bool TMessagingWindows::StartBrowser(const QString&)
{
    return false;
}

bool TMessagingWindows::ShowJoinRoom(const QString&, const QString&, const QString&)
{
    return false;
}

bool TMessagingWindows::ShowPrefs(int)
{
    return false;
}

bool TMessagingWindows::ShowCustomPresDialog()
{
    return false;
}

bool TMessagingWindows::ShowDebug()
{
    return false;
}

// Unlike the window operations around it this one answers true, as the log counts as showing the
// toast. The window handle is dropped and the text goes through the virtual ShowToast, so an
// implementation that overrides just ShowToast is reached from here as well.
bool TMessagingWindows::ShowToastHwnd(const QString& text, qint64, int image)
{
    ShowToast(text, image);
    return true;
}

bool TMessagingWindows::CreateDockableWindow(qint64)
{
    return false;
}

bool TMessagingWindows::TrackWindowsMsg(int)
{
    return false;
}

bool TMessagingWindows::SkinForm(qint64)
{
    return false;
}

// The click handler is destroyed uncalled, and the null tells the caller that no item exists.
QObject* TMessagingWindows::AddPluginMenuItem(PluginMenu, const QString&, const QString&, std::function<void(QObject*)>)
{
    return nullptr;
}

// The output is left untouched on false, so callers must look at the result before reading it; the
// same holds for ActiveGroup and ActiveContacts.
bool TMessagingWindows::ActiveContact(QString&) const
{
    return false;
}

bool TMessagingWindows::ActiveGroup(QString&) const
{
    return false;
}

bool TMessagingWindows::ActiveContacts(bool, QStringList&) const
{
    return false;
}

qint64 TMessagingWindows::WindowHandle(const QObject*) const
{
    return 0;
}

QObject* TMessagingWindows::AddWindowMenuItem(QObject*, const QString&, const QString&, const QString&)
{
    return nullptr;
}

QString TMessagingWindows::WindowJid(const QObject*) const
{
    return {};
}

QString TMessagingWindows::MsgOutText(const QObject*) const
{
    return {};
}

qint64 TMessagingWindows::ControlHandle(const QObject*, const QString&) const
{
    return 0;
}

void TMessagingWindows::AddMsgOut(QObject*, const QString&) {}

void TMessagingWindows::SendChatText(QObject*, const QString&, const QByteArray&) {}

TMessagingWindows& TMessagingWindows::Current()
{
    // Built on the first call and kept until the program ends, so a reference to it stays valid.
    // The choice is made anew on each call; a reference held across Install() would still lead to
    // the earlier object.
    static TMessagingWindows plain;
    return g_installed ? *g_installed : plain;
}

// Whoever installed an object must call this with nullptr before freeing it, or Current() would
// hand out a dangling reference.
void TMessagingWindows::Install(TMessagingWindows* windows)
{
    g_installed = windows;
}
