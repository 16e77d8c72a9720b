#pragma once

#include "TPopupBrowserForm.h"
#include "TWebFilingHost.h"

class TSubmitBrowserPopupFrame;
class TZarnModule;

// The modal window "联网申报" that shows the back end's filing page after a
// submission. Closing it, however the page ended, clears the page, hides the
// window and runs the result query of the editing frame that opened it.
// One window per process, made on the first web filing and reused.
class TSubmitPopupBrowserForm : public TPopupBrowserForm {
    Q_OBJECT
public:
    explicit TSubmitPopupBrowserForm(const TWebFilingSources& sources, QWidget* parent = nullptr);

    // The process's window, made with `sources` the first time.
    static TSubmitPopupBrowserForm* Shared(const TWebFilingSources& sources);
    static void FreeShared();

    TSubmitBrowserPopupFrame* SubmitFrame() const { return frame_; }
    void SetEditFrame(TWebFilingHost* editFrame);
    TWebFilingHost* EditFrame() const { return editFrame_; }

    // Prepares the frame for the module and the form type's filing code,
    // activates it and shows the window without waiting.
    void Open(TZarnModule* module, const QString& urlId, TWebFilingHost* editFrame);
    // Open, then waits until the window is closed (after the result query).
    void OpenModal(TZarnModule* module, const QString& urlId, TWebFilingHost* editFrame);

    void reject() override;

protected:
    void closeEvent(QCloseEvent* event) override;

private:
    TSubmitBrowserPopupFrame* frame_;
    TWebFilingHost* editFrame_ = nullptr;
    bool closing_ = false;
};
