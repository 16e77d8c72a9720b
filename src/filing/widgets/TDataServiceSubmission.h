#pragma once

#include "TZarnDataServiceSubmission.h"
#include "TaxDataService.h"

#include <memory>

class TZarnSytemConfig;

// The submission pipeline's data-service submission of one form: its
// FormData, sent by a TDataServiceThread.
class TDataServiceSubmission : public TZarnDataServiceSubmission {
    Q_OBJECT
public:
    TDataServiceSubmission(TZarnSytemConfig& config, FormData data);
    ~TDataServiceSubmission() override;

    qint32 FormID() const override { return data_.formID; }
    void SetProperty(const QString& name, const QString& value) override { data_.SetPropValue(name, value); }
    void Start(const Principal& principal) override;
    bool HasResponse() const override { return thread_ && thread_->Response.has_value(); }

    const FormData& Data() const { return data_; }
    // The answer, or the failure's text, once finished() came.
    const TDataServiceThread* Thread() const { return thread_.get(); }

private:
    TZarnSytemConfig& config_;
    FormData data_;
    std::unique_ptr<TDataServiceThread> thread_;
};

// Lets the submission pipeline make data-service submissions.
void RegisterDataServiceSubmission();
