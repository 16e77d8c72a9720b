#include "TMessagingWindows.h"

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

TMessagingWindows& TMessagingWindows::Current()
{
    static TMessagingWindows plain;
    return g_installed ? *g_installed : plain;
}

void TMessagingWindows::Install(TMessagingWindows* windows)
{
    g_installed = windows;
}
