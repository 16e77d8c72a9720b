#pragma once

#include "AppWebFilingStep.h"
#include "TZarnCustomFrame.h"
#include "TZarnEditFrame.h"
#include "TZarnFormMD.h"
#include "TZarnFormType.h"

#include <QPointer>
#include <memory>

// The main-window tab that holds the one form being edited: it owns the
// editing frame and the form records the frame reads, and passes activation
// and the close question on to the frame. At most one exists at a time.
class TListEditorDock : public TZarnCustomFrame {
    Q_OBJECT
public:
    // Takes `editFrame` (the records are copied and outlive it here).
    TListEditorDock(TZarnEditFrame* editFrame, const TZarnFormMD& form, const TZarnFormType& type,
                    QWidget* parent = nullptr);
    ~TListEditorDock() override;

    // The dock in the main window, if any.
    static TListEditorDock* Current();

    TZarnEditFrame* EditFrame() const { return editFrame_; }
    // Submissions of the frame's form type that file on the web page open
    // the web filing window with these sources.
    void UseWebFiling(const TWebFilingSources& sources);
    qint32 FormID() const { return form_.ID; }

    void SetActive(bool active) override;
    void SetModule(TZarnModule* module) override;
    void QueryClose(QObject* sender, FrameCloseAction& action, bool closingAll) override;

private:
    TZarnFormMD form_;
    TZarnFormType type_;
    QPointer<TZarnEditFrame> editFrame_;
    std::unique_ptr<AppWebFilingStep> webFiling_;
    // Answered free: the main window is about to free it.
    bool closing_ = false;
};
