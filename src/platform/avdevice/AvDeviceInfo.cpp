/*
 * Searches the list for a non-empty id, then falls back on a range-checked index.
 */
#include "AvDeviceInfo.h"

int ResolveDevice(const AvDeviceList& devices, int index, const QByteArray& id)
{
    if (!id.isEmpty())
        for (int at = 0; at < devices.size(); ++at)
            if (devices[at].Id == id)
                return at;
    return index >= 0 && index < devices.size() ? index : -1;
}
