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
        current_ = &form;
        form.exec();
        current_ = nullptr;
    }
    void CloseWindow() override
    {
        if (current_)
            current_->done(mrOk);
    }

private:
    TShowProgressForm* current_ = nullptr;
};
} // namespace

void RegisterProgressWindow()
{
    TZarnCommonThreadExecutor::SetProgressWindowFactory([] { return std::make_unique<ProgressWindow>(); });
}
