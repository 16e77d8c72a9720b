#include "BrowserClasses.h"

#include "TBrowserCommonFrame.h"
#include "TBrowserUlmFrame.h"
#include "TServiceOnlineFrame.h"
#include "TServiceSiteFrame.h"
#include "TServiceTodayFrame.h"
#include "ZarnClassRegistry.h"

#include <QApplication>
#include <QPointer>
#include <QWebEnginePage>
#include <QWebEngineView>
#include <unistd.h>

void PrepareBrowserEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
}

void ReleaseWebPages()
{
    // Windows closed just before the loop ended asked it to delete them.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    QList<QPointer<QWebEngineView>> views;
    QList<QPointer<QWebEnginePage>> pages;
    for (QWidget* window : QApplication::topLevelWidgets()) {
        // A window's owner may still free it; only what is below it goes.
        for (QWebEngineView* view : window->findChildren<QWebEngineView*>())
            views << view;
        for (QWebEnginePage* page : window->findChildren<QWebEnginePage*>())
            pages << page;
    }
    // A view first: it lets go of its page, and a page it made goes with it.
    for (const QPointer<QWebEngineView>& view : std::as_const(views))
        delete view.data();
    for (const QPointer<QWebEnginePage>& page : std::as_const(pages))
        delete page.data();
}

namespace {
template <typename Frame>
void registerFrame(const char* name)
{
    ZarnClassRegistry::Instance().Register(QString::fromLatin1(name), [](QWidget* owner) { return new Frame(owner); });
}
} // namespace

void RegisterBrowserClasses()
{
    registerFrame<TZarnBrowserFrame>("TZarnBrowserFrame");
    registerFrame<TBrowserCommonFrame>("TBrowserCommonFrame");
    registerFrame<TServiceSiteFrame>("TServiceSiteFrame");
    registerFrame<TBrowserUlmFrame>("TBrowserUlmFrame");
    registerFrame<TServiceOnlineFrame>("TServiceOnlineFrame");
    registerFrame<TServiceTodayFrame>("TServiceTodayFrame");
}
