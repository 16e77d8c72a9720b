#pragma once

#include "RemotableTypes.h"

#include <QObject>
#include <QString>
#include <functional>
#include <memory>

// A form's data on its way to the tax data service, with the worker that
// sends it. The typed service belongs to the filing layer, which implements
// this and registers how one is made; the submission pipeline's
// data-service path fills it and starts it.
class TZarnDataServiceSubmission : public QObject {
    Q_OBJECT
public:
    using Factory = std::function<std::unique_ptr<TZarnDataServiceSubmission>(qint32 formId)>;
    static void SetFactory(Factory factory);
    // Null when no layer registered a factory.
    static std::unique_ptr<TZarnDataServiceSubmission> Create(qint32 formId);

    virtual qint32 FormID() const = 0;
    // Sets the extended property of that name.
    virtual void SetProperty(const QString& name, const QString& value) = 0;
    // Starts the worker; finished() follows on this object's thread.
    virtual void Start(const Principal& principal) = 0;
    // After finished(): whether the service answered.
    virtual bool HasResponse() const = 0;

signals:
    void finished();
};
