#pragma once

#include <QString>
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

    // The installed store, or nullptr.
    static TSecretStore* Current();
    // Does not take ownership; nullptr removes the store.
    static void Install(TSecretStore* store);
};
