#include "TZarnEditForm.h"

#include "FormFileRoutines.h"
#include "TWaitForm.h"
#include "TZarnEditFrame.h"
#include "TZarnFormHelper.h"

#include <QCloseEvent>
#include <QCoreApplication>
#include <QVBoxLayout>

TZarnEditForm::TZarnEditForm(QWidget* parent) : TZarnCustomForm(parent)
{
    setObjectName(QStringLiteral("TZarnEditForm"));
    setWindowTitle(QStringLiteral("Zarn Form Editor"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    pnlFormData_ = new QWidget(this);
    pnlFormData_->setObjectName(QStringLiteral("pnlFormData"));
    auto* dataLayout = new QVBoxLayout(pnlFormData_);
    dataLayout->setContentsMargins(0, 0, 0, 0);
    layout->addWidget(pnlFormData_);
}

TZarnEditForm::~TZarnEditForm()
{
    FormClose();
}

void TZarnEditForm::SetEditFrame(TZarnEditFrame* frame)
{
    if (!frame || frame == editFrame_)
        return;
    editFrame_ = frame;
    frame->SetOwnerForm(this);
}

void TZarnEditForm::ShowFormHint() {}

void TZarnEditForm::LoadForm()
{
    if (!editFrame_ || FormID <= 0)
        return;
    TZarnFormHelper& forms = *editFrame_->Context().Forms;
    auto form = std::make_unique<TZarnFormMD>(forms.GetFormMD(FormID));
    if (form->ID <= 0)
        return;
    formMD_ = std::move(form);
    formType_ = std::make_unique<TZarnFormType>(forms.GetFormType(formMD_->FormType));
    setWindowTitle(forms.GetFormTypeDescription(formMD_->FormType));
    if (editFrame_->Active())
        editFrame_->SetActive(false);
    editFrame_->FormID = FormID;
    editFrame_->FormMD = formMD_.get();
    editFrame_->FormType = formType_.get();
    editFrame_->FileName = forms.GetFormFilePath(formMD_->AccountID, FormID);
    editFrame_->SavePath = editFrame_->FileName;
    editFrame_->IsNewForm = IsNewForm;
    editFrame_->setParent(pnlFormData_);
    pnlFormData_->layout()->addWidget(editFrame_);
    editFrame_->SetActive(true);
    QCoreApplication::processEvents();
}

bool TZarnEditForm::OpenForm()
{
    ShowWaitForm(this);
    try {
        LoadForm();
    } catch (...) {
        HideWaitForm();
        throw;
    }
    show();
    HideWaitForm();
    return true;
}

void TZarnEditForm::SaveForm(bool /*silent*/)
{
    if (editFrame_)
        editFrame_->SaveForm();
}

void TZarnEditForm::ReloadForm(bool /*saveFirst*/)
{
    if (editFrame_)
        editFrame_->ReloadForm();
}

bool TZarnEditForm::FormCloseQuery()
{
    return true;
}

void TZarnEditForm::FormClose()
{
    if (editFrame_) {
        if (editFrame_->Active())
            editFrame_->SetActive(false);
        delete editFrame_.data();
    }
    formMD_.reset();
    formType_.reset();
}

void TZarnEditForm::closeEvent(QCloseEvent* event)
{
    if (!FormCloseQuery()) {
        event->ignore();
        return;
    }
    FormClose();
    event->accept();
}
