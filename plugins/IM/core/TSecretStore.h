#pragma once

#include <QString>
#include <functional>
#include <memory>
#include <optional>

// A place for passwords the user asked the client to keep, outside the
// preferences file: the desktop keyring. The core only knows this interface;
// the program installs the keyring implementation at start-up when a Secret
// Service answers. Without one, saved passwords stay in the preferences file,
// which is then readable by its owner alone.
class TSecretStore
{
public:
    virtual ~TSecretStore() = default;

    virtual std::optional<QString> Read(const QString& key) = 0;
    // False when the store refused the value.
    virtual bool Write(const QString& key, const QString& secret) = 0;
    virtual void Remove(const QString& key) = 0;

    // The installed store, or nullptr. A store given as a factory is made
    // here, on the first call.
    static TSecretStore* Current();
    // Does not take ownership; nullptr removes the store (and a factory's).
    static void Install(TSecretStore* store);
    // The factory runs once, when a saved password is first read or written,
    // not at start-up: a process that keeps no password never talks to the
    // keyring (and its bus). The store it makes (or nullptr) is kept until
    // the next Install.
    using Factory = std::function<std::unique_ptr<TSecretStore>()>;
    static void InstallFactory(Factory factory);
};
