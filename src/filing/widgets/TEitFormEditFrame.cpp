/*
 * Hosts one navigator form in its client panel and passes the frame's events on to it. Activation
 * runs the form's ShowEditor, and deactivation only hides it. SetEditForm has to come before
 * activation, or there is nothing to show.
 */
#include "TEitFormEditFrame.h"

#include "TEitFormEditForm.h"

#include <QVBoxLayout>

TEitFormEditFrame::TEitFormEditFrame(QWidget* parent) : TZarnCustomFrame(parent)
{
    setObjectName(QStringLiteral("TEitFormEditFrame"));
    auto* layout = new QVBoxLayout(pnlClient());
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
}

TEitFormEditFrame::~TEitFormEditFrame() = default;

TEitFormEditForm* TEitFormEditFrame::EditForm() const
{
    return editForm_;
}

void TEitFormEditFrame::SetEditForm(TEitFormEditForm* form)
{
    if (!form)
        return;
    editForm_ = form;
    // A child without frame or caption, filling the panel.
    form->setParent(pnlClient(), Qt::Widget);
    form->setWindowState(Qt::WindowMaximized);
    form->setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Expanding);
    // Relies on the layout that the constructor gave the panel.
    pnlClient()->layout()->addWidget(form);
}

void TEitFormEditFrame::SetActive(bool active)
{
    if (editForm_) {
        if (active)
            editForm_->ShowEditor();
        else
            editForm_->hide();
    }
    TZarnCustomFrame::SetActive(active);
}

void TEitFormEditFrame::QueryClose(QObject* sender, FrameCloseAction& action, bool closingAll)
{
    TZarnCustomFrame::QueryClose(sender, action, closingAll);
    if (action == fcaKeep)
        return;
    // Asked only when the base class agrees, and a refusal turns the answer back to keep, so
    // OnCloseFrame never hears of it.
    if (editForm_ && !editForm_->EditorCloseQuery()) {
        action = fcaKeep;
        return;
    }
    action = fcaFree;
    if (OnCloseFrame)
        OnCloseFrame(this);
}
