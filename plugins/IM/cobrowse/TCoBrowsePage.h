#pragma once

#include <QUrl>
#include <QWebEnginePage>
#include <functional>

// The page of a co-browsing window: it shows the window every navigation
// of its main frame as it starts, and hands new windows to the window. Its
// own scroll bars are off and the user cannot scroll it: the window's scroll
// bars drive it, so both sides stay at the same position.
class TCoBrowsePage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit TCoBrowsePage(QObject* parent);

    // A main-frame navigation starts; it goes on unless this says false.
    std::function<bool(const QUrl& url, NavigationType type)> OnNavigate;
    // A link asks for a new window: the page that takes it, or nullptr to
    // cancel it.
    std::function<QWebEnginePage*()> OnNewWindow;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;
    QWebEnginePage* createWindow(WebWindowType type) override;
};

// The hidden page a new window goes to: on its first navigation somewhere it
// reports the address and loads nothing.
class TCoBrowseHiddenPage : public QWebEnginePage
{
    Q_OBJECT
public:
    explicit TCoBrowseHiddenPage(QObject* parent);

    std::function<void(const QUrl& url)> OnAddress;

protected:
    bool acceptNavigationRequest(const QUrl& url, NavigationType type, bool isMainFrame) override;

private:
    bool m_reported = false;
};
