#include "TNewWindowPage.h"

TNewWindowPage::TNewWindowPage(QWebEngineProfile* profile, QObject* parent) : TZarnWebPage(profile, parent)
{
    connect(this, &QWebEnginePage::loadStarted, this, [this] { loaded_ = false; });
    connect(this, &QWebEnginePage::loadFinished, this, [this] { loaded_ = true; });
}

bool TNewWindowPage::Release()
{
    held_ = false;
    if (heldUrl_.isEmpty())
        return false;
    loaded_ = false;
    load(heldUrl_);
    heldUrl_.clear();
    return true;
}

// about:blank passes: a script may write into the blank new window, which
// loading it again later would wipe.
bool TNewWindowPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (!held_ || !isMainFrame || type == NavigationTypeFormSubmitted || url == QUrl(QStringLiteral("about:blank")))
        return TZarnWebPage::acceptNavigationRequest(url, type, isMainFrame);
    heldUrl_ = url;
    return false;
}
