#include "TCoBrowsePage.h"

#include <QWebEngineScript>
#include <QWebEngineScriptCollection>
#include <QWebEngineSettings>

namespace {
// Overflow hidden on the root keeps wheel and keys from scrolling the page;
// scripts of the window still scroll it.
const char kNoUserScroll[] =
    "(function(){var s=document.createElement('style');"
    "s.textContent='html{overflow:hidden !important}';"
    "(document.head||document.documentElement).appendChild(s);})();";
} // namespace

TCoBrowsePage::TCoBrowsePage(QObject* parent) : QWebEnginePage(parent)
{
    settings()->setAttribute(QWebEngineSettings::ShowScrollBars, false);
    QWebEngineScript script;
    script.setName(QStringLiteral("zarn-cobrowse-noscroll"));
    script.setSourceCode(QString::fromLatin1(kNoUserScroll));
    script.setInjectionPoint(QWebEngineScript::DocumentReady);
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    script.setRunsOnSubFrames(false);
    scripts().insert(script);
}

bool TCoBrowsePage::acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame)
{
    if (isMainFrame && OnNavigate)
        return OnNavigate(url, type);
    return true;
}

QWebEnginePage* TCoBrowsePage::createWindow(WebWindowType)
{
    return OnNewWindow ? OnNewWindow() : nullptr;
}

TCoBrowseHiddenPage::TCoBrowseHiddenPage(QObject* parent) : QWebEnginePage(parent) {}

bool TCoBrowseHiddenPage::acceptNavigationRequest(const QUrl& url, NavigationType, bool isMainFrame)
{
    // A new window starts blank; the address it was opened for comes next.
    if (!isMainFrame || url.isEmpty() || url == QUrl(QStringLiteral("about:blank")))
        return true;
    if (!m_reported) {
        m_reported = true;
        if (OnAddress)
            OnAddress(url);
    }
    return false;
}
