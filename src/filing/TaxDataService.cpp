/*
 * Translates form data, principals and accounts between typed structs and SOAP value trees, and
 * sends the form operations through a SOAP client. A submission runs from the worker thread to the
 * process-wide proxy, which binds a new client to the configured address, and the answer is read
 * back into a struct. Errors from the call travel up as exceptions until the worker turns them
 * into text.
 */
#include "TaxDataService.h"

#include "SoapClient.h"
#include "TZarnProxy.h"
#include "TZarnSytemConfig.h"

#include <QMutexLocker>
#include <QUrl>

namespace {

SoapValue field(const char* name, const char* type, const QString& text)
{
    return {QLatin1String(name), QLatin1String(type), text, false, {}, {}};
}

SoapValue string(const char* name, const QString& text)
{
    return SoapValue::String(QLatin1String(name), text);
}

SoapValue integer(const char* name, qint32 value)
{
    return field(name, "xsd:int", QString::number(value));
}

SoapValue bytes(const char* name, const QByteArray& value)
{
    // Base64 is plain ASCII, so Latin-1 carries it unchanged: the bytes "abc" travel as "YWJj".
    return field(name, "xsd:base64Binary", QString::fromLatin1(value.toBase64()));
}

QByteArray readBytes(const SoapValue& value, const char* name)
{
    // fromBase64 skips characters outside its alphabet by default, so line breaks within the text
    // do no harm.
    return QByteArray::fromBase64(value.FieldText(QLatin1String(name)).toLatin1());
}

qint32 readInt(const SoapValue& value, const char* name)
{
    // Text that is no number, or does not fit, becomes 0: " 12 " reads as 12 and "abc" as 0.
    // Callers cannot tell such a 0 from one that was sent.
    return value.FieldText(QLatin1String(name)).trimmed().toInt();
}

QString text(const SoapValue& value, const char* name)
{
    return value.FieldText(QLatin1String(name));
}

std::vector<ExtendedProperty> readProperties(const SoapValue& value, const char* name)
{
    std::vector<ExtendedProperty> properties;
    // A missing list leaves the result empty. Every child counts as one property, whatever its
    // element is called.
    if (const SoapValue* list = value.Field(QLatin1String(name)))
        for (const SoapValue& item : list->fields)
            properties.push_back({item.FieldText(QStringLiteral("name")), item.FieldText(QStringLiteral("value"))});
    return properties;
}

// The fields a form's data and the answer to it share.
template <typename Form>
void readFormFields(const SoapValue& value, Form& form)
{
    // Form is FormData or FormDataResponse, which declare these fields separately, so a field read
    // here must exist in both structs.
    ReadSimpleEntity(value, form);
    form.PID = text(value, "PID");
    form.bizDateBegin = text(value, "bizDateBegin");
    form.bizDateEnd = text(value, "bizDateEnd");
    form.fileContent = readBytes(value, "fileContent");
    form.fileName = text(value, "fileName");
    form.formType = readInt(value, "formType");
}

} // namespace

SoapValue ToSoap(const FormData& data, const QString& name)
{
    SoapValue v{name, QStringLiteral("ns2:FormData"), {}, false, {}, {}};
    // The inherited fields go in first, so they precede the form's own in the tree.
    AppendSimpleEntity(v, data);
    v.fields.push_back(string("PID", data.PID));
    v.fields.push_back(string("bizDateBegin", data.bizDateBegin));
    v.fields.push_back(string("bizDateEnd", data.bizDateEnd));
    v.fields.push_back(string("buildNumber", data.buildNumber));
    v.fields.push_back(bytes("fileContent", data.fileContent));
    v.fields.push_back(string("fileName", data.fileName));
    v.fields.push_back(integer("formID", data.formID));
    v.fields.push_back(integer("formType", data.formType));
    v.fields.push_back(integer("localID", data.localID));
    // Sent in UTC with whole seconds: 08:00:00 at an offset of +08:00 goes out as 00:00:00 with a
    // trailing Z.
    SoapValue modified = field("modifiedDate", "xsd:dateTime",
                               data.modifiedDate ? data.modifiedDate->toUTC().toString(Qt::ISODate) : QString());
    // An unset date is marked null, so that it is not taken for a date with empty text;
    // FormDataFromSoap makes the same distinction.
    modified.isNull = !data.modifiedDate;
    v.fields.push_back(std::move(modified));
    v.fields.push_back(string("versionNumber", data.versionNumber));
    return v;
}

SoapValue ToSoap(const TaxPrincipal& principal, const QString& name)
{
    // The cast selects the overload for the base class; without it this function would call itself
    // without end. The type that overload set is then replaced, so that the value announces the
    // derived type with its two extra fields.
    SoapValue v = ToSoap(static_cast<const Principal&>(principal), name);
    v.xsiType = QStringLiteral("ns2:TaxPrincipal");
    v.fields.push_back(string("taxPayerID", principal.taxPayerID));
    v.fields.push_back(string("taxPayerPwd", principal.taxPayerPwd));
    return v;
}

FormData FormDataFromSoap(const SoapValue& value)
{
    FormData data;
    readFormFields(value, data);
    data.buildNumber = text(value, "buildNumber");
    data.formID = readInt(value, "formID");
    data.localID = readInt(value, "localID");
    const SoapValue* modified = value.Field(QStringLiteral("modifiedDate"));
    // An absent, null, empty or unparsable date leaves modifiedDate unset instead of failing the
    // whole read.
    if (modified && !modified->isNull && !modified->text.isEmpty()) {
        const QDateTime date = QDateTime::fromString(modified->text, Qt::ISODate);
        if (date.isValid())
            data.modifiedDate = date;
    }
    data.versionNumber = text(value, "versionNumber");
    return data;
}

FormDataResponse FormDataResponseFromSoap(const SoapValue& value)
{
    FormDataResponse response;
    readFormFields(value, response);
    // Kept as the text received, unlike modifiedDate, so no format is checked here.
    response.opDate = text(value, "opDate");
    return response;
}

Account AccountFromSoap(const SoapValue& value)
{
    Account account;
    ReadSimpleEntity(value, account);
    account.attributes = readProperties(value, "attributes");
    account.fileContent = readBytes(value, "fileContent");
    account.taxPayerID = text(value, "taxPayerID");
    account.taxPayerName = text(value, "taxPayerName");
    return account;
}

ZarnDataServiceEntry::ZarnDataServiceEntry(std::unique_ptr<SoapClient> client) : client_(std::move(client)) {}

// Defined here, where SoapClient is a complete type; the header only declares it, and unique_ptr
// needs the full type to delete it.
ZarnDataServiceEntry::~ZarnDataServiceEntry() = default;

namespace {

// One method of the interface: the principal and a form's data in, `read` of the return out.
template <typename Result>
Result callWithForm(SoapClient& client, const char* operation, const Principal& principal, const char* name,
                    const FormData& data, Result (*read)(const SoapValue&))
{
    // The arguments go out in this order, principal first. Overloads are chosen by static type, so
    // a TaxPrincipal passed in is written as a plain Principal. An exception from Call leaves
    // before `read` runs.
    return read(client.Call(QLatin1String(operation),
                            {ToSoap(principal, QStringLiteral("principal")), ToSoap(data, QLatin1String(name))}));
}

} // namespace

FormData ZarnDataServiceEntry::queryFormData(const Principal& principal, const FormData& crit) const
{
    // The two query operations name their form argument "crit", the submit and save operations
    // "data"; the name becomes that of the argument's value in the request.
    return callWithForm(*client_, "queryFormData", principal, "crit", crit, &FormDataFromSoap);
}

FormDataResponse ZarnDataServiceEntry::submitFormData(const Principal& principal, const FormData& data) const
{
    return callWithForm(*client_, "submitFormData", principal, "data", data, &FormDataResponseFromSoap);
}

FormData ZarnDataServiceEntry::saveFormData(const Principal& principal, const FormData& data) const
{
    return callWithForm(*client_, "saveFormData", principal, "data", data, &FormDataFromSoap);
}

FormDataResponse ZarnDataServiceEntry::queryFormDataResponse(const Principal& principal, const FormData& crit) const
{
    return callWithForm(*client_, "queryFormDataResponse", principal, "crit", crit, &FormDataResponseFromSoap);
}

std::unique_ptr<ZarnDataServiceEntry> GetZarnDataServiceEntry(const TZarnSytemConfig& config, bool useWsdl,
                                                              const QString& address)
{
    QString endpoint = address;
    // Only the configured address gets the service path and the optional "?wsdl" added; an address
    // passed in is taken as complete.
    if (endpoint.isEmpty())
        endpoint = config.Text(ConfigKey::DataServiceURL) + QLatin1String(ZarnDataServiceEntry::kPath) +
                   (useWsdl ? QStringLiteral("?wsdl") : QString());
    if (useWsdl) {
        // The service's port sits at the location the WSDL is read from.
        QUrl location(endpoint);
        // A null string removes the query together with its question mark, so a location ending in
        // "ZarnDataServiceEntry?wsdl" is called at "ZarnDataServiceEntry".
        location.setQuery(QString());
        endpoint = location.toString();
    }
    auto client = std::make_unique<SoapClient>(endpoint, QLatin1String(ZarnDataServiceEntry::kNamespace));
    TZarnProxy& proxy = TZarnProxy::Instance();
    if (proxy.Enabled)
        proxy.ApplyTo(*client, config.Text(ConfigKey::TaxServiceURL));
    return std::make_unique<ZarnDataServiceEntry>(std::move(client));
}

TZarnTaxServiceProxy& TZarnTaxServiceProxy::Instance()
{
    static TZarnTaxServiceProxy proxy;
    return proxy;
}

ZarnDataServiceEntry& TZarnTaxServiceProxy::GetDataService(TZarnSytemConfig& config)
{
    const QMutexLocker lock(&mutex_);
    // Only this service's bit is cleared. The binding below is rebuilt whether or not it was set,
    // so a changed address is picked up either way.
    if (config.ServiceDirty() & TZarnSytemConfig::DataService)
        config.ClearServiceDirty(TZarnSytemConfig::DataService);
    // Replacing the binding destroys the previous one, so a reference returned earlier is valid
    // only until the next call.
    dataService_ = GetZarnDataServiceEntry(config, false);
    return *dataService_;
}

FormDataResponse TZarnTaxServiceProxy::SubmitFormData(TZarnSytemConfig& config, const Principal& principal,
                                                      const FormData& data)
{
    ZarnDataServiceEntry& service = GetDataService(config);
    // Set again on every submission, because each binding brings a new client with its own
    // default. Zero or less leaves that default in place.
    if (timeoutMs_ > 0)
        service.Client().SetTimeout(timeoutMs_);
    return service.submitFormData(principal, data);
}

// The configuration is kept by reference and read on the worker, so it must outlive the run.
// Principal and form data are copies, to be set before start().
TDataServiceThread::TDataServiceThread(TZarnSytemConfig& config, QObject* parent) : QThread(parent), config_(config)
{
}

void TDataServiceThread::run()
{
    // Cleared first, so a thread started again cannot show the answer of its previous run.
    Response.reset();
    try {
        Response = TZarnTaxServiceProxy::Instance().SubmitFormData(config_, principal_, formData_);
    } catch (const std::exception& error) {
        // No exception may leave run(), as that would end the process. Response is assigned only
        // once the call has returned, so it stays empty here.
        FatalError = QString::fromUtf8(error.what());
    } catch (...) {
        FatalError = QStringLiteral("unknown error");
    }
}

TTaxConfig& TTaxConfig::Instance()
{
    static TTaxConfig config;
    return config;
}

bool TTaxConfig::GetRealTimeValidateData() const
{
    const TZarnSytemConfig* config = TZarnSytemConfig::Instance();
    // Without a configuration instance the answer is false, meaning validation on save. The flag
    // is read at each call, so a changed setting applies at once.
    return config && config->Flag(ConfigKey::RealtimeValidateData);
}
