#pragma once

#include "TBrowserPopupFrame.h"
#include "TWebFilingHost.h"

// The browser of the web filing window: on activation it opens the back
// end's filing page with the current account's login token in its address.
class TSubmitBrowserPopupFrame : public TBrowserPopupFrame {
    Q_OBJECT
public:
    explicit TSubmitBrowserPopupFrame(const TWebFilingSources& sources, QWidget* parent = nullptr);

    // The editing frame whose form was submitted; may be null.
    void SetEditFrame(TWebFilingHost* editFrame) { editFrame_ = editFrame; }
    TWebFilingHost* EditFrame() const { return editFrame_; }
    // The filing code of the submitted form's type.
    void SetUrlId(const QString& urlId) { urlId_ = urlId; }
    const QString& UrlId() const { return urlId_; }

    // The encrypted token of the current account for `urlId`.
    QByteArray BuildLoginToken(const QString& urlId) const;

    void SetActive(bool active) override;

    // Shown in the title strip when the page cannot be opened.
    static QString UnreachableMessage();
    static QString NoServiceAddressMessage();

private:
    void pageLoaded(bool ok);

    TWebFilingSources sources_;
    TWebFilingHost* editFrame_ = nullptr;
    QString urlId_;
};
