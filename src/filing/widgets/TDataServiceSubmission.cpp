/*
 * Sends one form's data to the tax data service on a worker thread and passes that thread's
 * finished signal on as its own; the registered factory makes such a submission from a form ID, or
 * none without a configuration.
 */
#include "TDataServiceSubmission.h"

#include "TZarnSytemConfig.h"

TDataServiceSubmission::TDataServiceSubmission(TZarnSytemConfig& config, FormData data)
    : config_(config), data_(std::move(data))
{
}

TDataServiceSubmission::~TDataServiceSubmission()
{
    if (thread_)
        thread_->wait();
}

void TDataServiceSubmission::Start(const Principal& principal)
{
    // Replacing the pointer destroys the old thread object, so a run still going is waited for.
    if (thread_)
        thread_->wait();
    thread_ = std::make_unique<TDataServiceThread>(config_);
    thread_->SetPrincipal(principal);
    thread_->SetFormData(data_);
    connect(thread_.get(), &QThread::finished, this, &TZarnDataServiceSubmission::finished);
    thread_->start();
}

void RegisterDataServiceSubmission()
{
    TZarnDataServiceSubmission::SetFactory([](qint32 formId) -> std::unique_ptr<TZarnDataServiceSubmission> {
        TZarnSytemConfig* config = TZarnSytemConfig::Instance();
        if (!config)
            return nullptr;
        FormData data;
        data.formID = formId;
        return std::make_unique<TDataServiceSubmission>(*config, std::move(data));
    });
}
