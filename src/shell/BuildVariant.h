#pragma once

#include <QString>

namespace registry {
class Registry;
}

// The build a root runs as: the same program registers a variant's classes
// after the base ones and seeds a new data folder with the variant's rows.
// It is a value of the machine hive, read before anything is registered.
inline constexpr const char* kBuildVariantKey = "Build";
inline constexpr const char* kBuildVariantName = "Variant";
// The income-tax build.
inline constexpr const char* kEitVariant = "eit";

// The root's variant in lower case; empty for the base build.
QString ReadBuildVariant(const registry::Registry& hives);
