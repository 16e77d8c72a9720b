#pragma once

#include <QString>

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

    // The installed implementation, else the plain one.
    static TMessagingWindows& Current();
    // Does not take ownership; nullptr returns to the plain implementation.
    static void Install(TMessagingWindows* windows);
};
