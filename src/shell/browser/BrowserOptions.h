#pragma once

#include <QString>

struct ZarnModuleRow;

// A browser module's options: items 1 to 7 of its ExtProps. An item that is
// missing or not a number gives the default.
struct BrowserOptions {
    enum Bit : int {
        PopupMaximized = 1 << 0,      // unless PopupFixedBorder or PopupSlideIn
        PopupFixedBorder = 1 << 1,    // single fixed border, system menu and minimize only
        AutoRefresh = 1 << 2,         // refresh when a popup this frame opened closes
        ReusePopup = 1 << 3,          // one popup for every new window
        AskBeforeReplace = 1 << 4,    // with ReusePopup: ask before replacing a visible popup
        SuppressNewWindows = 1 << 5,
        ExternalNewWindows = 1 << 6,  // new windows open in the desktop's browser
        PopupStaysOnTop = 1 << 7,
        PopupSlideIn = 1 << 8,        // slides in at the taskbar edge, notification style
    };

    int bits = 0;
    int popupWidth = 630;
    int popupHeight = 530;
    int popupLeft = 0;  // > 0 from the screen's left; < 0 right edge's distance from the screen's right
    int popupTop = 0;   // > 0 from the screen's top; < 0 bottom edge's distance from the screen's bottom
    QString popupTitle;
    QString refreshScript;  // run in the page instead of a reload

    bool Has(Bit bit) const { return (bits & bit) != 0; }

    static BrowserOptions FromModule(const ZarnModuleRow* module);
};
