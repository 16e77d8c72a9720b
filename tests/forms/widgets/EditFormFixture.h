#pragma once

#include "EditFrameFixture.h"
#include "TZarnEditForm.h"
#include "TZarnEditFrame.h"

#include <memory>

// The editing-frame fixture with an account made current and an editor
// window that OpenWindow opens on the installed form (formId).
class EditFormFixture : public EditFrameFixture {
protected:
    void SetUp() override
    {
        FormTablesFixture::SetUp();
        UseAccount();
    }
    void TearDown() override
    {
        window.reset();
        EditFrameFixture::TearDown();
    }
    void OpenWindow()
    {
        window = std::make_unique<TZarnEditForm>();
        window->SetEditFrame(new TZarnEditFrame(nullptr, context));
        window->FormID = formId;
        if (OnWindowMade)
            OnWindowMade(*window);
        ASSERT_TRUE(window->OpenForm());
    }
    TZarnEditFrame& frame() { return *window->EditFrame(); }

    // Runs on the new window before it opens the form.
    std::function<void(TZarnEditForm&)> OnWindowMade;
    std::unique_ptr<TZarnEditForm> window;
};
