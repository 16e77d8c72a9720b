#pragma once

#include "TZarnCustomFrame.h"

#include <QPointer>
#include <memory>

class TZarnEditForm;
class TZarnWebFilingStep;

// The main-window page that shows the form editor window as a tab: the
// window is embedded borderless into the client panel, the tab's activation
// opens its form and the tab's close runs the window's close question.
// There is one for the process; the main window only detaches it, so it
// outlives every form it shows.
class TZarnEditFormFrame : public TZarnCustomFrame {
    Q_OBJECT
public:
    explicit TZarnEditFormFrame(QWidget* parent = nullptr);
    ~TZarnEditFormFrame() override;

    // The one dock frame, made on first use; it lives until the program ends.
    static TZarnEditFormFrame* Instance();

    // Embeds `form` (not owned; the host that made it keeps it). Null is ignored.
    void SetEditForm(TZarnEditForm* form);
    TZarnEditForm* EditForm() const;
    // True while the frame sits on a main-window tab.
    bool IsDocked() const { return parentWidget() != nullptr; }

    // Keeps the web filing step of the docked form's editing frame: the
    // window frees that frame at close, so the step must be held here, by
    // something that outlives it. Replaces the previous one.
    void SetWebFilingStep(std::unique_ptr<TZarnWebFilingStep> step);

    void SetActive(bool active) override;
    void QueryClose(QObject* sender, FrameCloseAction& action, bool closingAll) override;

private:
    bool holdsEditForm() const;

    QPointer<TZarnEditForm> editForm_;
    std::unique_ptr<TZarnWebFilingStep> webFilingStep_;
};
