/*
 * Keeps one process-wide store: an installed one is only pointed to, while one made by a factory
 * is owned by g_made.
 */
#include "TSecretStore.h"

#include <utility>

namespace {
TSecretStore* g_store = nullptr;
std::unique_ptr<TSecretStore> g_made;
TSecretStore::Factory g_factory;
} // namespace

TSecretStore* TSecretStore::Current()
{
    if (g_factory) {
        // The factory is cleared before it runs, so one that returns nullptr is not tried again.
        g_made = std::exchange(g_factory, nullptr)();
        g_store = g_made.get();
    }
    return g_store;
}

void TSecretStore::Install(TSecretStore* store)
{
    g_factory = nullptr;
    g_made.reset();
    g_store = store;
}

void TSecretStore::InstallFactory(Factory factory)
{
    Install(nullptr);
    g_factory = std::move(factory);
}
