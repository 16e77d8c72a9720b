/*
 * Hands out the device provider in force: a borrowed replacement, or a default built on first use.
 */
#include "AvDeviceProvider.h"

#include "QtAvDeviceProvider.h"

namespace {
AvDeviceProvider* g_provider = nullptr;
} // namespace

AvDeviceProvider& AvDevices::Provider()
{
    static QtAvDeviceProvider system;
    return g_provider ? *g_provider : system;
}

void AvDevices::SetProvider(AvDeviceProvider* provider)
{
    g_provider = provider;
}
