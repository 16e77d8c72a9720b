// The XML object model's parser on any bytes: a tree or an error text,
// and whatever loaded saves and loads again without a fault. The same bytes
// go through the reader of the encoding a file declares.
#include "GbkCodec.h"
#include "TXmlDDocument.h"
#include "TZarnException.h"
#include "XmlTextEncoding.h"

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

// Text read in any encoding is either refused with a reason or read whole;
// read as GBK it keeps every byte.
void decodeDeclared(const QByteArray& bytes)
{
    const xmltext::DecodedText decoded = xmltext::Decode(bytes);
    if (!decoded.Problem.isEmpty()) {
        if (!decoded.Text.isEmpty())
            __builtin_trap();
        return;
    }
    if (decoded.Read == xmltext::Encoding::Gbk && !bytes.startsWith("\xEF\xBB\xBF") &&
        gbk::Encode(decoded.Text) != bytes)
        __builtin_trap();
    loadAndSave(gbk::Encode(decoded.Text, gbk::Unmappable::CharacterReference));
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    decodeDeclared(input);
    const QByteArray saved = loadAndSave(input);
    // Names are taken literally, so a saved tree need not parse again (a "<"
    // inside a name); reloading must still end in a tree or an error.
    if (!saved.isEmpty())
        loadAndSave(saved);
    return 0;
}
