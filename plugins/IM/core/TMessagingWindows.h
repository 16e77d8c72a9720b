#pragma once

#include <QString>
#include <optional>

// What the messaging core needs of the messaging windows, which live in a
// higher target: that target installs its implementation at start-up. Until
// one is installed (command-line tools, tests of the core) a plain
// implementation without windows answers.
class TMessagingWindows
{
public:
    virtual ~TMessagingWindows() = default;

    // The messaging client's folder: the install root followed by
    // "plugins/IM/", ending in "/". Never empty.
    virtual QString GetIMPluginsFolder() const;
    // The messaging server the platform configured, as the host frame last
    // set it; empty before its first activation.
    virtual QString IMServerName() const;

    // The connection values the platform's messaging host frame stored at
    // its last activation, copied into the active profile before every
    // connection; nothing before its first activation.
    struct PlatformConnection
    {
        QString Server;
        int Port = 0;
        QString Username;
        QString Password;
    };
    virtual std::optional<PlatformConnection> PlatformConnectionValues() const;

    // Shows the messaging client's toast with the text and the image of the
    // main window's image list. The plain implementation writes it to the log.
    virtual void ShowToast(const QString& text, int image);

    // The installed implementation, else the plain one.
    static TMessagingWindows& Current();
    // Does not take ownership; nullptr returns to the plain implementation.
    static void Install(TMessagingWindows* windows);
};
