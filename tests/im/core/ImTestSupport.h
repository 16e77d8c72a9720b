#pragma once

// Test stand-ins of what the messaging core gets from outside it: the
// messaging windows and the desktop keyring; and a fresh installation root
// per test.
#include "PrefDefaults.h"
#include "QtPrinters.h"
#include "TMessagingWindows.h"
#include "TSecretStore.h"
#include "TempRoot.h"
#include "TZarnGlobals.h"

#include <QDir>
#include <QMap>
#include <QStringList>
#include <optional>

class FakeMessagingWindows : public TMessagingWindows
{
public:
    QString GetIMPluginsFolder() const override { return pluginsFolder; }
    QString IMServerName() const override { return serverName; }
    std::optional<PlatformConnection> PlatformConnectionValues() const override { return platform; }
    void ShowToast(const QString& text, int image) override { toasts << QStringLiteral("%1 %2").arg(image).arg(text); }

    QString pluginsFolder;
    QString serverName;
    std::optional<PlatformConnection> platform;
    QStringList toasts;  // "<image> <text>"
};

class MemorySecretStore : public TSecretStore
{
public:
    std::optional<QString> Read(const QString& key) override
    {
        return secrets.contains(key) ? std::optional<QString>(secrets.value(key)) : std::nullopt;
    }
    bool Write(const QString& key, const QString& secret) override
    {
        if (refuse)
            return false;
        secrets.insert(key, secret);
        return true;
    }
    void Remove(const QString& key) override { secrets.remove(key); }

    QMap<QString, QString> secrets;
    bool refuse = false;
};

// A fresh installation root with the fake windows installed and the
// default layers read from it; undone when the test ends.
class ImRoot
{
public:
    ImRoot()
    {
        savedRoot_ = TZarnGlobals::Instance().InstallRoot;
        TZarnGlobals::Instance().InstallRoot = root.path();
        windows.pluginsFolder = root.path() + QStringLiteral("plugins/IM/");
        // An installation has its messaging folder; its config/ is made on demand.
        QDir().mkpath(windows.pluginsFolder);
        TMessagingWindows::Install(&windows);
        LoadDefaultPrefs();
    }
    ~ImRoot()
    {
        TMessagingWindows::Install(nullptr);
        TSecretStore::Install(nullptr);
        TZarnGlobals::Instance().InstallRoot = savedRoot_;
        LoadDefaultPrefs();
    }
    // Writes branding.xml beside the program and rereads the defaults.
    void Brand(const QByteArray& xml)
    {
        root.writeFile(QStringLiteral("bin/branding.xml"), xml);
        LoadDefaultPrefs();
    }
    QString File(const QString& name) const { return root.path() + name; }

    TempRoot root;
    FakeMessagingWindows windows;

private:
    QString savedRoot_;
};
