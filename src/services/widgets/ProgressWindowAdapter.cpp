#include "ProgressWindowAdapter.h"

#include "ModalResult.h"
#include "TShowProgressForm.h"
#include "TZarnCommonThreadExecutor.h"

namespace {
// A window for each wait: a window kept in a static would outlive the
// application object that every widget needs.
class ProgressWindow : public TZarnProgressWindow {
public:
    void ShowModal() override
    {
        TShowProgressForm form;
        form.SetCancelAction(cancel_);
        current_ = &form;
        form.exec();
        current_ = nullptr;
    }
    void CloseWindow() override
    {
        if (current_)
            current_->done(mrOk);
    }

    void SetCancelAction(std::function<void()> cancel) override { cancel_ = std::move(cancel); }

private:
    TShowProgressForm* current_ = nullptr;
    std::function<void()> cancel_;
};
} // namespace

void RegisterProgressWindow()
{
    TZarnCommonThreadExecutor::SetProgressWindowFactory([] { return std::make_unique<ProgressWindow>(); });
}
