#include "TZarnEditFormFrame.h"

#include "ApplicationOwned.h"
#include "TZarnEditForm.h"
#include "TZarnEditFrame.h"
#include "TZarnWebFilingStep.h"

#include <QCoreApplication>
#include <QVBoxLayout>

TZarnEditFormFrame::TZarnEditFormFrame(QWidget* parent) : TZarnCustomFrame(parent)
{
    setObjectName(QStringLiteral("TZarnEditFormFrame"));
    auto* layout = new QVBoxLayout(pnlClient());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

TZarnEditFormFrame::~TZarnEditFormFrame()
{
    // The window is its host's; it must not go down with the panel.
    if (holdsEditForm()) {
        editForm_->hide();
        editForm_->setParent(nullptr);
    }
}

TZarnEditFormFrame* TZarnEditFormFrame::Instance()
{
    // Owned by the application: freed when the program ends.
    static QPointer<TZarnEditFormFrame> instance;
    return ApplicationOwned(instance);
}

TZarnEditForm* TZarnEditFormFrame::EditForm() const
{
    return editForm_;
}

bool TZarnEditFormFrame::holdsEditForm() const
{
    return editForm_ && editForm_->parentWidget() == pnlClient();
}

void TZarnEditFormFrame::SetEditForm(TZarnEditForm* form)
{
    if (!form)
        return;
    if (holdsEditForm() && editForm_ != form) {
        editForm_->hide();
        editForm_->setParent(nullptr);
    }
    editForm_ = form;
    // A child without frame or caption, filling the panel.
    form->setParent(pnlClient(), Qt::Widget);
    form->setWindowState(Qt::WindowMaximized);
    form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    pnlClient()->layout()->addWidget(form);
}

void TZarnEditFormFrame::SetWebFilingStep(std::unique_ptr<TZarnWebFilingStep> step)
{
    webFilingStep_ = std::move(step);
}

void TZarnEditFormFrame::SetActive(bool active)
{
    // A repeated activation must not load the form again over unsaved edits.
    if (active != Active() && holdsEditForm()) {
        if (active)
            editForm_->OpenForm();
        else
            editForm_->close();
    }
    TZarnCustomFrame::SetActive(active);
}

void TZarnEditFormFrame::QueryClose(QObject* sender, FrameCloseAction& action, bool closingAll)
{
    TZarnCustomFrame::QueryClose(sender, action, closingAll);
    if (action == fcaKeep)
        return;
    if (editForm_) {
        if (!editForm_->FormCloseQuery()) {
            action = fcaKeep;
            return;
        }
        editForm_->FormClose();
        editForm_->hide();
        editForm_->setParent(nullptr);
    }
    // The frame is the process's: the host takes it off its tab and keeps it.
    action = fcaDetach;
}
