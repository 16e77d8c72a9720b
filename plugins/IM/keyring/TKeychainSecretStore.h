#pragma once

#include "TSecretStore.h"

#include <memory>

// Saved passwords in the desktop keyring through QtKeychain. The keyring
// answers asynchronously; each call waits for it, at most a few seconds.
class TKeychainSecretStore : public TSecretStore
{
public:
    // A store when a Secret Service runs on the session bus, else nullptr
    // (the passwords then stay in the owner-only preferences file).
    static std::unique_ptr<TKeychainSecretStore> CreateIfAvailable();

    std::optional<QString> Read(const QString& key) override;
    bool Write(const QString& key, const QString& secret) override;
    void Remove(const QString& key) override;

private:
    TKeychainSecretStore() = default;
};
