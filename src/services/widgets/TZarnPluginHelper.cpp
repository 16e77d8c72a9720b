/*
 * Owns plug-ins in a process-wide list searched by name; returned pointers stay valid until Clear.
 */
#include "TZarnPluginHelper.h"

TZarnPluginHelper& TZarnPluginHelper::Instance()
{
    static TZarnPluginHelper helper;
    return helper;
}

TZarnPlugin* TZarnPluginHelper::FindPlugin(const QString& name) const
{
    for (const auto& p : plugins_)
        if (p->Name == name)
            return p.get();
    return nullptr;
}

TZarnPlugin* TZarnPluginHelper::AddPlugin(std::unique_ptr<TZarnPlugin> plugin)
{
    plugins_.push_back(std::move(plugin));
    return plugins_.back().get();
}

void TZarnPluginHelper::Clear()
{
    // Popping from the back fixes the destruction order, which vector::clear leaves unspecified.
    while (!plugins_.empty())
        plugins_.pop_back();
}
