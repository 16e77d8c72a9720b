#pragma once

#include <QStringList>

namespace registry {
class IniHive;
}

// The addresses the user typed, kept in the user hive as the values "Url1"
// to "Url25" of one key, newest first.
namespace TypedUrls {

// Values 1 to 25 in order, empty ones skipped.
QStringList Read(const registry::IniHive& hive);
// The first 25 entries as "Url1", "Url2", ...
void Write(registry::IniHive& hive, const QStringList& urls);

} // namespace TypedUrls
