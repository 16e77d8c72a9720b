#pragma once

#include <QString>

namespace registry {
class Registry;
}

// A registry reference "root,key,value name" or "key,value name" (under the
// current user); cut at "," up to the first empty piece. Any other form, and
// a missing key or value, gives the empty text.
QString ReadRegistryValue(const registry::Registry& registry, const QString& reference);
// The value under the machine hive when `rootText` is exactly
// "HKEY_LOCAL_MACHINE", under the current user's otherwise; empty when missing.
QString ReadRegistryString(const registry::Registry& registry, const QString& rootText, const QString& key,
                           const QString& valueName);
