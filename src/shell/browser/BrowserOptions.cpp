/*
 * Turns the comma-separated ExtProps of a module row into browser options, leaving the defaults in
 * place when there is no module.
 */
#include "BrowserOptions.h"

#include "ZarnModuleRows.h"

namespace {
int numberOr(const ZarnModuleRow& module, int item, int fallback)
{
    bool ok = false;
    const int value = module.GetExtProp(item).trimmed().toInt(&ok);
    return ok ? value : fallback;
}
} // namespace

BrowserOptions BrowserOptions::FromModule(const ZarnModuleRow* module)
{
    BrowserOptions options;
    if (!module)
        return options;
    // For example "x,5,800" gives bits 5 (PopupMaximized and AutoRefresh) and width 800, while the
    // height stays 530.
    options.bits = numberOr(*module, 1, options.bits);
    options.popupWidth = numberOr(*module, 2, options.popupWidth);
    options.popupHeight = numberOr(*module, 3, options.popupHeight);
    options.popupLeft = numberOr(*module, 4, options.popupLeft);
    options.popupTop = numberOr(*module, 5, options.popupTop);
    options.popupTitle = module->GetExtProp(6);
    options.refreshScript = module->GetExtProp(7);
    return options;
}
