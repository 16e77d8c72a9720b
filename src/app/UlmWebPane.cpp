/*
 * Shows a web page in a pane and sends login fields only where the post policy allows the target.
 * PostLogin checks the first address and marks a post as in flight; until the load finishes,
 * redirects are checked in the same way. After a load a script hides the scroll bars and measures
 * the body, and documentLoaded passes the height on.
 */
#include "UlmWebPane.h"

#include "PostTargetPolicy.h"
#include "TZarnWebPage.h"

#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWebEngineHttpRequest>
#include <QWebEngineProfile>
#include <QWebEngineScript>
#include <QWebEngineView>

UlmWebPane::UlmWebPane(const char* name, const char* viewName, QWidget* parent)
    : QWidget(parent), view_(new QWebEngineView(this)),
      page_(new TZarnWebPage(QWebEngineProfile::defaultProfile(), view_))
{
    setObjectName(QLatin1String(name));
    view_->setObjectName(QLatin1String(viewName));
    view_->setPage(page_);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(view_);
    page_->OnRedirect = [this](const QUrl& target) { return followRedirect(target); };
    connect(page_, &QWebEnginePage::titleChanged, this, &UlmWebPane::titleChanged);
    connect(page_, &QWebEnginePage::loadFinished, this, [this](bool) {
        postInFlight_ = false;
        // The pane fits its page: no scroll bars, the body's full height.
        std::weak_ptr<bool> alive = alive_;
        page_->runJavaScript(QStringLiteral("(function(){var b=document.body;if(!b)return -1;b.scroll='no';"
                                            "b.style.overflow='hidden';return b.scrollHeight;})()"),
                             QWebEngineScript::ApplicationWorld, [this, alive](const QVariant& height) {
                                 // A page without a body reports -1, which is still emitted; only
                                 // an invalid result is dropped. The lock fails once the
                                 // destructor has reset alive_, so a late callback does not touch
                                 // the pane.
                                 if (alive.lock() && height.isValid())
                                     emit documentLoaded(height.toInt());
                             });
    });
}

UlmWebPane::~UlmWebPane()
{
    alive_.reset();
}

void UlmWebPane::PostLogin(const QUrl& url, const QByteArray& body, const QString& moduleUrl)
{
    moduleUrl_ = moduleUrl;
    QByteArray fields = body;
    // Refused fields are dropped, not the load: the address is still opened, as a GET. An empty
    // body skips the check.
    if (!fields.isEmpty() && !PostTargetPolicy::FromConfiguration(moduleUrl).Allows(url)) {
        qWarning("zarn: login fields not sent to %s (not a configured service host)", qPrintable(url.host()));
        fields.clear();
    }
    QWebEngineHttpRequest request(url, fields.isEmpty() ? QWebEngineHttpRequest::Get : QWebEngineHttpRequest::Post);
    request.setHeader(QByteArrayLiteral("Content-Type"), QByteArrayLiteral("application/x-www-form-urlencoded"));
    if (!fields.isEmpty())
        request.setPostData(fields);
    // Set before load(), so that followRedirect sees it from the first redirect on.
    postInFlight_ = !fields.isEmpty();
    page_->load(request);
}

// A redirect that keeps the method (307, 308) sends the fields again: only
// to a host that may have them. Elsewhere the address is loaded plainly.
bool UlmWebPane::followRedirect(const QUrl& target)
{
    if (!postInFlight_ || PostTargetPolicy::FromConfiguration(moduleUrl_).Allows(target))
        return true;
    qWarning("zarn: login fields not sent again to %s (not a configured service host)", qPrintable(target.host()));
    // The new load carries no fields, so its own redirects need no check.
    postInFlight_ = false;
    QPointer<UlmWebPane> self(this);
    // Started from the event loop, so that the new load does not begin inside the redirect
    // callback, which first has to return false.
    QTimer::singleShot(0, this, [self, target] {
        if (self)
            self->page_->load(target);
    });
    return false;
}
