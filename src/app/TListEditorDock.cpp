/*
 * Wraps one editing frame and keeps alive what it points to. The constructor needs a non-null
 * frame, hands it pointers to the dock's own form_ and type_, embeds it and registers the dock as
 * the current one. Activation, the module and the close question are then passed on as long as the
 * frame exists.
 */
#include "TListEditorDock.h"

#include "TZarnEditFrame.h"

#include <QVBoxLayout>

namespace {
// The dock the main window shows; the main window owns it.
QPointer<TListEditorDock>& current()
{
    static QPointer<TListEditorDock> dock;
    return dock;
}
} // namespace

TListEditorDock::TListEditorDock(TZarnEditFrame* editFrame, const TZarnFormMD& form, const TZarnFormType& type,
                                 QWidget* parent)
    : TZarnCustomFrame(parent), form_(form), type_(type), editFrame_(editFrame)
{
    setObjectName(QStringLiteral("TListEditorDock"));
    editFrame->FormID = form_.ID;
    editFrame->FormMD = &form_;
    editFrame->FormType = &type_;
    editFrame->setParent(pnlClient());
    auto* layout = new QVBoxLayout(pnlClient());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(editFrame);
    current() = this;
}

TListEditorDock::~TListEditorDock()
{
    // The frame reads the records while it closes its form.
    delete editFrame_.data();
}

void TListEditorDock::UseWebFiling(const TWebFilingSources& sources)
{
    if (!editFrame_)
        return;
    webFiling_ = std::make_unique<AppWebFilingStep>(*editFrame_, sources);
    editFrame_->SetWebFilingStep(webFiling_.get());
}

TListEditorDock* TListEditorDock::Current()
{
    TListEditorDock* dock = current();
    // A dock that agreed to close no longer counts as current.
    return dock && !dock->closing_ ? dock : nullptr;
}

void TListEditorDock::SetActive(bool active)
{
    TZarnCustomFrame::SetActive(active);
    if (editFrame_)
        editFrame_->SetActive(active);
}

void TListEditorDock::SetModule(TZarnModule* module)
{
    TZarnCustomFrame::SetModule(module);
    if (editFrame_)
        editFrame_->SetModule(module);
}

void TListEditorDock::QueryClose(QObject* sender, FrameCloseAction& action, bool closingAll)
{
    // Free is the answer when the frame is already gone.
    action = fcaFree;
    if (editFrame_)
        editFrame_->QueryClose(sender, action, closingAll);
    // A later answer of keep clears the mark again.
    closing_ = action == fcaFree;
}
