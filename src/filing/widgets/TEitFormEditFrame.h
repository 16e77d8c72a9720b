#pragma once

#include "TZarnCustomFrame.h"

#include <QPointer>
#include <functional>

class TEitFormEditForm;

// The module frame that hosts one income-tax navigator, so that the
// attestation main window can dock it as a tab of the main window.
// Activation shows the navigator, deactivation closes it; a positive close
// answer frees the frame after OnCloseFrame has run.
class TEitFormEditFrame : public TZarnCustomFrame {
    Q_OBJECT
public:
    explicit TEitFormEditFrame(QWidget* parent = nullptr);
    ~TEitFormEditFrame() override;

    // Takes `form` into the client panel, borderless and filling it; the
    // frame owns it from then on. Null is ignored.
    void SetEditForm(TEitFormEditForm* form);
    TEitFormEditForm* EditForm() const;

    // Set by the host: run when the frame answers a close with free.
    std::function<void(TEitFormEditFrame*)> OnCloseFrame;

    void SetActive(bool active) override;
    void QueryClose(QObject* sender, FrameCloseAction& action, bool closingAll) override;

private:
    QPointer<TEitFormEditForm> editForm_;
};
