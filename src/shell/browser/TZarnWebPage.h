#pragma once

#include <QUrl>
#include <QWebEnginePage>
#include <functional>

// The page of a browser frame: server redirects of the main frame are shown
// to the frame before they are followed.
class TZarnWebPage : public QWebEnginePage {
    Q_OBJECT
public:
    TZarnWebPage(QWebEngineProfile* profile, QObject* parent);

    // A redirect of the main frame to `url`; false cancels it.
    std::function<bool(const QUrl& url)> OnRedirect;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
};
