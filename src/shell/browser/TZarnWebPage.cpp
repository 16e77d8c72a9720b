/*
 * Lets OnRedirect veto server redirects of the main frame before the base class decides.
 */
#include "TZarnWebPage.h"

TZarnWebPage::TZarnWebPage(QWebEngineProfile* profile, QObject* parent) : QWebEnginePage(profile, parent) {}

bool TZarnWebPage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    // Subframes, other navigation types and an unset OnRedirect go straight to the base class.
    if (isMainFrame && type == NavigationTypeRedirect && OnRedirect && !OnRedirect(url))
        return false;
    return QWebEnginePage::acceptNavigationRequest(url, type, isMainFrame);
}
