#pragma once

#include "BrowserOptions.h"
#include "BusMessage.h"
#include "FormEncoding.h"
#include "TZarnCustomFrame.h"

#include <QList>
#include <QPointer>
#include <QStringList>
#include <functional>

class QLabel;
class QProgressBar;
class QWebEngineNewWindowRequest;
class QWebEnginePage;
class QWebEngineView;
class TNewWindowPage;
class TPopupBrowserForm;
class TZarnWebPage;

// A module page that shows a web page of the back end: a loading banner over
// the browser, navigation with optional form fields, new windows of the page
// opened as a module of the client or in a popup window, and the page's
// window.close() closing the module page.
//
// The page answers questions about its document later (Qt WebEngine runs the
// page in another process), so field lookups take a callback.
class TZarnBrowserFrame : public TZarnCustomFrame {
    Q_OBJECT
public:
    explicit TZarnBrowserFrame(QWidget* parent = nullptr);
    ~TZarnBrowserFrame() override;

    void SetActive(bool active) override;
    void SetModule(TZarnModule* module) override;
    void Activated() override;

    // Plain navigation to the stored URL, without the form fields.
    virtual void Navigate();
    virtual void GoBack();
    virtual void GoForward();
    virtual void ReloadPage();
    virtual void StopLoading();

    // Stores a URL that differs from the stored one and, when active,
    // navigates to it at once. An empty URL is not navigated to.
    void SetURL(const QString& url);
    QString URL() const { return url_; }
    void AddPostField(const QString& name, const QString& value);
    void ClearPostFields();
    const FormFields& PostFields() const { return postFields_; }
    QByteArray BuildPostData() const { return BuildFormBody(postFields_); }

    // The value of the page element with the id `id`, empty when there is
    // none or on any error. `done` is not called when the frame goes first.
    void GetPageFieldValue(const QString& id, std::function<void(const QString&)> done);
    // With option AutoRefresh, while active: the refresh script, or a reload
    // when there is none or it fails.
    void AutoRefresh();
    // The frame's entry in the message hook: the page closed its window.
    void HandleMessage(const ipc::BusMessage& message, bool& handled);

    const BrowserOptions& Options() const { return options_; }
    void SetOptions(const BrowserOptions& options) { options_ = options; }
    bool DocumentComplete() const { return documentComplete_; }
    // The popup every new window of this frame reuses (option ReusePopup).
    TPopupBrowserForm* SharedPopup() const;

    QWebEngineView* wbMain() const { return wbMain_; }
    QWidget* pnlTitle() const { return pnlTitle_; }
    QLabel* lblWebTitle() const { return lblWebTitle_; }
    QProgressBar* gifLoader() const { return gifLoader_; }

    // A new window of another frame's page: `page` holds it in this frame's
    // browser until ShowNewWindow shows the banner without the loading
    // animation and lets it load.
    void HoldNewWindow(TNewWindowPage* page);
    void ShowNewWindow();

signals:
    void documentCompleted();

protected:
    // Stores a URL without navigating (the subclasses that take their
    // module's URL on activation).
    void StoreURL(const QString& url) { url_ = url; }
    // Set by subclasses: hide the scroll bars when the next page has loaded.
    bool hideScrollBarsOnce = false;

private:
    void attachPage(TZarnWebPage* page);
    void wbMainDocumentComplete();
    void wbMainNewWindow2(QWebEngineNewWindowRequest& request);
    bool followRedirect(const QUrl& target);
    void openNewWindow(TPopupBrowserForm* pending, const QStringList& fields);
    TPopupBrowserForm* popupFor(TPopupBrowserForm* pending);
    void placePopup(TPopupBrowserForm* popup, const QString& title) const;
    void readPageFields(const QStringList& ids, std::function<void(const QStringList&)> done);

    QWidget* pnlTitle_;
    QLabel* lblWebTitle_;
    QProgressBar* gifLoader_;
    QWebEngineView* wbMain_;
    QPointer<QWebEnginePage> page_;
    QString url_;
    FormFields postFields_;
    bool documentComplete_ = false;
    // The form fields of the last activation are on their way (until that load ends).
    bool postInFlight_ = false;
    BrowserOptions options_;
    QPointer<TPopupBrowserForm> popup_;
    QList<QPointer<TPopupBrowserForm>> pendingPopups_;
};
