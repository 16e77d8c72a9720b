// The XML object model's parser on any bytes: a tree or an error text,
// and whatever loaded saves and loads again without a fault.
#include "TXmlDDocument.h"
#include "TZarnException.h"

#include <QBuffer>
#include <cstddef>
#include <cstdint>

namespace {

// The document's saved bytes, or nothing when the input does not parse.
QByteArray loadAndSave(QByteArray bytes)
{
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    TXmlDDocument doc;
    try {
        doc.LoadFromStream(buffer);
    } catch (const TZarnException&) {
        return {};
    }
    return doc.SaveToBytes();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray saved = loadAndSave(QByteArray(reinterpret_cast<const char*>(data), qsizetype(size)));
    // Names are taken literally, so a saved tree need not parse again (a "<"
    // inside a name); reloading must still end in a tree or an error.
    if (!saved.isEmpty())
        loadAndSave(saved);
    return 0;
}
