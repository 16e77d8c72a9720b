#include "BrowserClasses.h"

#include "TBrowserCommonFrame.h"
#include "TBrowserUlmFrame.h"
#include "TServiceOnlineFrame.h"
#include "TServiceSiteFrame.h"
#include "TServiceTodayFrame.h"
#include "ZarnClassRegistry.h"

#include <QCoreApplication>
#include <unistd.h>

void PrepareBrowserEngine()
{
    QCoreApplication::setAttribute(Qt::AA_ShareOpenGLContexts);
    if (geteuid() == 0 && !qEnvironmentVariableIsSet("QTWEBENGINE_DISABLE_SANDBOX"))
        qputenv("QTWEBENGINE_DISABLE_SANDBOX", "1");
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
