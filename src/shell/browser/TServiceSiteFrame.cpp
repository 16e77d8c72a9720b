/*
 * Stores the module's current URL, without navigating, before the base class changes state.
 */
#include "TServiceSiteFrame.h"

#include "TZarnModule.h"

void TServiceSiteFrame::SetActive(bool active)
{
    if (Module())
        StoreURL(Module()->CurrentURL());
    TZarnBrowserFrame::SetActive(active);
}
