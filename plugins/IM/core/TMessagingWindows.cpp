#include "TMessagingWindows.h"

#include "TJabberEvent.h"
#include "TJabberMessage.h"
#include "TZarnGlobals.h"

namespace {
TMessagingWindows* g_installed = nullptr;
}

QString TMessagingWindows::GetIMPluginsFolder() const
{
    return TZarnGlobals::Instance().InstallRoot + QStringLiteral("plugins/IM/");
}

QString TMessagingWindows::IMServerName() const
{
    return {};
}

std::optional<TMessagingWindows::PlatformConnection> TMessagingWindows::PlatformConnectionValues() const
{
    return std::nullopt;
}

void TMessagingWindows::ShowToast(const QString& text, int image)
{
    qInfo("toast %d: %s", image, qUtf8Printable(text));
}

TMessagingWindows::ChatWindow TMessagingWindows::StartChat(const QString&, const QString&, bool)
{
    return {};
}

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

TMessagingWindows& TMessagingWindows::Current()
{
    static TMessagingWindows plain;
    return g_installed ? *g_installed : plain;
}

void TMessagingWindows::Install(TMessagingWindows* windows)
{
    g_installed = windows;
}
