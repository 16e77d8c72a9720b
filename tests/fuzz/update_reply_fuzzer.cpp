// The update service's reply on any bytes: an update entity, an error, never
// a crash, and never more groups of one kind than the reader's limit.
#include "TZarnUpdateCoreServiceProxy.h"
#include "TZarnXMLBeanParser.h"

#include <cstddef>
#include <cstdint>
#include <exception>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    std::unique_ptr<TZarnCommonXmlBean> reply;
    try {
        reply = TZarnXMLBeanParser::ParseBean(bytes);
    } catch (const std::exception&) {
        return 0;
    }
    if (!reply)
        return 0;
    try {
        const UpdateEntity entity = TZarnUpdateCoreServiceProxy::ReadUpdateEntity(*reply);
        if (entity.packageVersions.size() > size_t(TZarnUpdateCoreServiceProxy::kMaxGroups))
            __builtin_trap();
    } catch (const std::exception&) {
    }
    TZarnUpdateCoreServiceProxy::ReadPackageContent(*reply);
    return 0;
}
