#pragma once

#include "TZarnWebPage.h"

#include <QUrl>

// The page a web page's new window is taken into before the frame knows
// where it goes (a module of the client, a popup, nowhere). While held it
// loads nothing, so a window that becomes a module never reaches the server;
// a form sent into the new window is let through, as its fields could not be
// sent again. Released into a popup, it loads what it was asked to.
class TNewWindowPage : public TZarnWebPage {
    Q_OBJECT
public:
    TNewWindowPage(QWebEngineProfile* profile, QObject* parent);

    // Lets loading go on; true when the held address is now loading.
    bool Release();
    // The last load has finished and nothing is waiting.
    bool Loaded() const { return loaded_; }

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    bool held_ = true;
    bool loaded_ = false;
    QUrl heldUrl_;
};
