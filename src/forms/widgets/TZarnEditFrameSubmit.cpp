// The editing frame as the source of its submission pipeline. The steps of
// online filing (local check, back-end check, submission, web filing, result
// query, marking the form filed) belong to TZarnFormSubmitter; the frame
// gives it the open form and hands its operations over.

#include "TZarnEditFrame.h"

#include "TZarnFormHelper.h"
#include "TZarnFormMD.h"
#include "TZarnFormType.h"
#include "TZarnPrincipal.h"

bool TZarnEditFrame::SubmitForm(bool withWorkbook)
{
    // Without an open form there is nothing to check or send.
    if (!template_)
        return false;
    return Submitter().SubmitForm(withWorkbook);
}

QString TZarnEditFrame::StoreRefusal()
{
    return template_ ? template_->WriteRefusal(SavePath, this).Text : QString();
}

bool TZarnEditFrame::CheckCanSubmit()
{
    return template_ && Submitter().CheckCanSubmit();
}

bool TZarnEditFrame::CheckSubmitBeforeAsking()
{
    if (!template_)
        return false;
    // The findings of what the user sees, as the save before the submission
    // will find them.
    LoadValidationRules();
    return Submitter().CheckBeforeAsking();
}

bool TZarnEditFrame::QuerySubmitResult()
{
    return template_ && Submitter().QuerySubmitResult();
}

void TZarnEditFrame::SetWebFilingStep(TZarnWebFilingStep* step)
{
    webFiling_ = step;
    if (submitter_)
        submitter_->SetWebFilingStep(step);
}

TZarnFormSubmitter& TZarnEditFrame::Submitter()
{
    if (!submitter_) {
        submitter_ = CreateSubmitter();
        submitter_->SetWebFilingStep(webFiling_);
    }
    return *submitter_;
}

std::unique_ptr<TZarnFormSubmitter> TZarnEditFrame::CreateSubmitter()
{
    return std::make_unique<TZarnFormSubmitter>(*this, *context_.Accounts, *context_.Forms, *context_.Config,
                                                TZarnPrincipal::Instance());
}

TZarnFormType TZarnEditFrame::GetFormType() const
{
    if (FormType)
        return *FormType;
    return FormMD ? context_.Forms->GetFormType(FormMD->FormType) : TZarnFormType();
}

QString TZarnEditFrame::GetRegionText(const QString& regionName) const
{
    return template_ ? template_->GetRegionText(regionName) : QString();
}

QString TZarnEditFrame::GetFormProperty(const QString& name) const
{
    return template_ ? template_->GetFormProperty(name) : QString();
}

bool TZarnEditFrame::SetFormProperty(const QString& name, const QString& value)
{
    return template_ && template_->SetFormProperty(name, value);
}

QWidget* TZarnEditFrame::OwnerWindow() const
{
    return OwnerForm() ? OwnerForm() : window();
}
