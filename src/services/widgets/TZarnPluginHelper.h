#pragma once

#include "TZarnPlugin.h"

#include <memory>
#include <utility>
#include <vector>

// The plug-ins that stay loaded between activations of their page: only the
// messaging client's background plug-in, "BG_IM".
class TZarnPluginHelper {
public:
    static constexpr const char* kKeptPlugin = "BG_IM";

    static TZarnPluginHelper& Instance();

    TZarnPlugin* FindPlugin(const QString& name) const;
    TZarnPlugin* AddPlugin(std::unique_ptr<TZarnPlugin> plugin);
    // Unloads every kept plug-in, the last first (at exit).
    void Clear();

private:
    std::vector<std::unique_ptr<TZarnPlugin>> plugins_;
};
