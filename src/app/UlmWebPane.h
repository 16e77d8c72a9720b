#pragma once

#include <QByteArray>
#include <QUrl>
#include <QWidget>
#include <memory>

class QWebEngineView;
class TZarnWebPage;

// A web pane of the Ulm main window: a page that opens logged in by a
// form POST. The fields go only to a host the post policy allows, also
// across a redirect that would send them again.
class UlmWebPane : public QWidget {
    Q_OBJECT
public:
    explicit UlmWebPane(const char* name, const char* viewName, QWidget* parent = nullptr);
    ~UlmWebPane() override;

    // Loads `url`, posting `body` when its host may have it (`moduleUrl`
    // names the module whose configured address is allowed too).
    void PostLogin(const QUrl& url, const QByteArray& body, const QString& moduleUrl);

    QWebEngineView* View() const { return view_; }
    bool PostInFlight() const { return postInFlight_; }

signals:
    // The document loaded: its body's scroll height (-1 without a body).
    void documentLoaded(int scrollHeight);
    void titleChanged(const QString& title);

private:
    bool followRedirect(const QUrl& target);

    QWebEngineView* view_;
    TZarnWebPage* page_;
    QString moduleUrl_;
    bool postInFlight_ = false;
    // Script answers may come while the page is destroyed: they check this.
    std::shared_ptr<bool> alive_ = std::make_shared<bool>(true);
};
