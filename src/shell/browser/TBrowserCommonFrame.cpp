/*
 * Stores the module's current URL before the base frame's activation runs.
 */
#include "TBrowserCommonFrame.h"

#include "TZarnModule.h"

void TBrowserCommonFrame::Activated()
{
    if (Module())
        StoreURL(Module()->CurrentURL());
    TZarnBrowserFrame::Activated();
}
