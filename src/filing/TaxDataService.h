#pragma once

#include "RemotableTypes.h"

#include <QByteArray>
#include <QDateTime>
#include <QMutex>
#include <QString>
#include <QThread>
#include <memory>
#include <optional>

class SoapClient;
class TZarnSytemConfig;

// The typed data-service interface of the tax back end and its types, all
// in "urn:ZarnService".

struct FormData : SimpleServiceEntity {
    QString PID;
    QString bizDateBegin;
    QString bizDateEnd;
    QString buildNumber;
    QByteArray fileContent;  // Base64 on the wire
    QString fileName;
    qint32 formID = 0;
    qint32 formType = 0;
    qint32 localID = 0;
    std::optional<QDateTime> modifiedDate;
    QString versionNumber;
};

struct FormDataResponse : SimpleServiceEntity {
    QString PID;
    QString bizDateBegin;
    QString bizDateEnd;
    QByteArray fileContent;
    QString fileName;
    qint32 formType = 0;
    QString opDate;
};

struct TaxPrincipal : Principal {
    QString taxPayerID;
    QString taxPayerPwd;
};

// The simple entity plus its attributes.
struct ServiceEntity : SimpleServiceEntity {
    std::vector<ExtendedProperty> attributes;
};

struct Account : ServiceEntity {
    QByteArray fileContent;
    QString taxPayerID;
    QString taxPayerName;
};

SoapValue ToSoap(const FormData& data, const QString& name);
SoapValue ToSoap(const TaxPrincipal& principal, const QString& name);
FormData FormDataFromSoap(const SoapValue& value);
FormDataResponse FormDataResponseFromSoap(const SoapValue& value);
Account AccountFromSoap(const SoapValue& value);

// The form-data interface: queryFormData, submitFormData, saveFormData,
// queryFormDataResponse. SOAP faults and transport failures pass to the
// caller (SoapFault, SoapTransportError).
class ZarnDataServiceEntry {
public:
    static constexpr const char* kNamespace = "urn:ZarnDataServiceEntry";
    static constexpr const char* kPath = "/services/ZarnDataServiceEntry";

    explicit ZarnDataServiceEntry(std::unique_ptr<SoapClient> client);
    ~ZarnDataServiceEntry();

    FormData queryFormData(const Principal& principal, const FormData& crit) const;
    FormDataResponse submitFormData(const Principal& principal, const FormData& data) const;
    FormData saveFormData(const Principal& principal, const FormData& data) const;
    FormDataResponse queryFormDataResponse(const Principal& principal, const FormData& crit) const;

    SoapClient& Client() { return *client_; }

private:
    std::unique_ptr<SoapClient> client_;
};

// Binds the interface at `address` (blank: the configured data service),
// with the proxy applied when it is enabled. With `useWsdl` the address is
// the WSDL location; this client reads no WSDL and calls the endpoint the
// location names (nothing in the program binds that way).
std::unique_ptr<ZarnDataServiceEntry> GetZarnDataServiceEntry(const TZarnSytemConfig& config, bool useWsdl,
                                                              const QString& address = {});

// The process's data-service client: a fresh binding at every call, at the
// address configured at that moment.
class TZarnTaxServiceProxy {
public:
    static TZarnTaxServiceProxy& Instance();

    ZarnDataServiceEntry& GetDataService(TZarnSytemConfig& config);
    FormDataResponse SubmitFormData(TZarnSytemConfig& config, const Principal& principal, const FormData& data);
    // Bounds every later call (tests); 0 keeps the client's default.
    void SetTimeout(int ms) { timeoutMs_ = ms; }

private:
    QMutex mutex_;
    std::unique_ptr<ZarnDataServiceEntry> dataService_;
    int timeoutMs_ = 0;
};

// Submits one form's data on a worker. The caller hooks finished() and
// deletes the thread; Response is empty after a failure, whose text is in
// FatalError.
class TDataServiceThread : public QThread {
    Q_OBJECT
public:
    explicit TDataServiceThread(TZarnSytemConfig& config, QObject* parent = nullptr);

    void SetPrincipal(const Principal& principal) { principal_ = principal; }
    void SetFormData(const FormData& data) { formData_ = data; }

    std::optional<FormDataResponse> Response;
    QString FatalError;

protected:
    void run() override;

private:
    TZarnSytemConfig& config_;
    Principal principal_;
    FormData formData_;
};

// The tax settings the form editor reads.
class TTaxConfig {
public:
    static TTaxConfig& Instance();
    // TAX.REALTIMEVALIDATEDATA: validate after every change (true) or on save.
    bool GetRealTimeValidateData() const;
};
