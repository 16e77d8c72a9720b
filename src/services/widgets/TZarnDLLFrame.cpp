/*
 * Shows a plug-in's widget in the client panel of a page. Activated finds or creates the plug-in,
 * loads and initialises a new one, then asks it for its window; SetActive(false) ends this by
 * pausing a plug-in the helper holds or unloading one the frame owns.
 */
#include "TZarnDLLFrame.h"

#include "TZarnModule.h"
#include "TZarnPluginHelper.h"

#include <QLayout>
#include <QVBoxLayout>

TZarnDLLFrame::TZarnDLLFrame(QWidget* parent) : TZarnCustomFrame(parent)
{
    auto* layout = new QVBoxLayout(pnlClient());
    layout->setContentsMargins(0, 0, 0, 0);
}

TZarnDLLFrame::~TZarnDLLFrame() = default;

void TZarnDLLFrame::Activated()
{
    TZarnCustomFrame::Activated();
    const TZarnModule* module = Module();
    if (!module || module->URL.isEmpty())
        return;
    plugin_ = TZarnPluginHelper::Instance().FindPlugin(module->ModuleName);
    if (!plugin_) {
        auto plugin = std::make_unique<TZarnPlugin>(module->ModuleName, module->URL);
        // Only the kept plug-in goes to the helper, where a later activation finds it already
        // initialised; others live in owned_.
        if (module->ModuleName == QLatin1String(TZarnPluginHelper::kKeptPlugin)) {
            plugin_ = TZarnPluginHelper::Instance().AddPlugin(std::move(plugin));
        } else {
            owned_ = std::move(plugin);
            plugin_ = owned_.get();
        }
        plugin_->Load();
        plugin_->CallInit(GetMainWindow());
    }
    QWidget* window = plugin_->CallActive(pnlClient());
    plugin_->Window = window;
    plugin_->ParentWindow = pnlClient();
    if (window)
        pnlClient()->layout()->addWidget(window);
}

void TZarnDLLFrame::SetActive(bool active)
{
    if (active || !Active()) {
        TZarnCustomFrame::SetActive(active);
        return;
    }
    TZarnCustomFrame::SetActive(false);
    if (!plugin_)
        return;
    try {
        // A plug-in the helper holds outlives this page, so it is not unloaded here.
        if (TZarnPluginHelper::Instance().FindPlugin(plugin_->Name) == plugin_) {
            plugin_->CallInactive();
        } else {
            plugin_->Unload();
            owned_.reset();
        }
    } catch (...) {
        // Unload can throw; the object is freed either way.
        owned_.reset();
    }
    plugin_ = nullptr;
}
