// The data service's answer on any bytes: a FormDataResponse or a SOAP
// fault, never a crash; a response that reads keeps its fields through its
// own SOAP form.
#include "SoapClient.h"
#include "TaxDataService.h"

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    FormDataResponse response;
    try {
        response = FormDataResponseFromSoap(SoapClient::ReadReturn(bytes));
    } catch (const std::exception&) {
        return 0;
    }
    FormData asData;
    asData.PID = response.PID;
    asData.fileContent = response.fileContent;
    asData.props = response.props;
    const FormData back = FormDataFromSoap(ToSoap(asData, QStringLiteral("data")));
    if (back.PID != asData.PID || back.fileContent != asData.fileContent || back.props.size() != asData.props.size())
        __builtin_trap();
    return 0;
}
