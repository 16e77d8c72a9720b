#include "TSecretStore.h"

namespace {
TSecretStore* g_store = nullptr;
}

TSecretStore* TSecretStore::Current()
{
    return g_store;
}

void TSecretStore::Install(TSecretStore* store)
{
    g_store = store;
}
