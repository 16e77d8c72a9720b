#include "AppWebFilingStep.h"

#include "TSubmitPopupBrowserForm.h"
#include "TZarnEditFrame.h"
#include "TZarnFormMD.h"
#include "TZarnFormSubmitter.h"

namespace {

// The submitted form as the window sees it, for one filing.
class SubmittedForm : public TWebFilingHost {
public:
    SubmittedForm(TZarnFormSubmitter& submitter, QString guid) : submitter_(submitter), guid_(std::move(guid)) {}
    QString SubmittedFormGUID() const override { return guid_; }
    void QuerySubmitResult() override { submitter_.QuerySubmitResult(); }

private:
    TZarnFormSubmitter& submitter_;
    QString guid_;
};

} // namespace

AppWebFilingStep::AppWebFilingStep(TZarnEditFrame& frame, TWebFilingSources sources)
    : frame_(frame), sources_(std::move(sources))
{
}

void AppWebFilingStep::Run(TZarnFormSubmitter& submitter, const QString& pzzlDm)
{
    // The window forgets the form when it closes, so the host may live here.
    SubmittedForm form(submitter, frame_.FormMD ? frame_.FormMD->GUID : QString());
    TSubmitPopupBrowserForm::Shared(sources_)->OpenModal(frame_.Module(), pzzlDm, &form);
    FormRecordChanged();
}

void AppWebFilingStep::FormRecordChanged()
{
    if (OnFormRecordChanged)
        OnFormRecordChanged();
}
