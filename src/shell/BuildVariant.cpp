/*
 * Trims and lower-cases the machine hive's value, so " EIT " and "eit" name one variant.
 */
#include "BuildVariant.h"

#include "Registry.h"

QString ReadBuildVariant(const registry::Registry& hives)
{
    return hives.hive(registry::Root::LocalMachine)
        .readString(QLatin1String(kBuildVariantKey), QLatin1String(kBuildVariantName))
        .trimmed()
        .toLower();
}
