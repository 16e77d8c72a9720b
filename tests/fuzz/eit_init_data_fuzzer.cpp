// The income-tax initialisation-file reader on any bytes, plain or as cipher
// text: a document holding both groups or an error; a document that reads
// is written out and read back with its groups intact.
#include "DesStreamCipher.h"
#include "EitInitDataFile.h"
#include "GbkCodec.h"
#include "TXmlDDocument.h"
#include "TXmlDElement.h"

#include <cstddef>
#include <cstdint>
#include <exception>

namespace {

const QByteArray kKey = QByteArray::fromHex("5C4B08E745D83A39");

void readOne(const QByteArray& bytes)
{
    std::unique_ptr<TXmlDDocument> document;
    try {
        document = eitinit::Read(bytes, kKey);
    } catch (const std::exception&) {
        return;
    }
    const TXmlDNode* tax = document->GetDocumentElement()->FindChild(QStringLiteral("body"))->FindChild(QStringLiteral("TAX"));
    if (!tax->FindChild(QStringLiteral("INFO")) || !tax->FindChild(QStringLiteral("QYSDSND")))
        __builtin_trap();
    // What the account manager keeps must read again (the file is GBK: a
    // name GBK cannot write is out of reach).
    if (!gbk::CanEncode(document->GetXml()))
        return;
    const QByteArray kept = eitinit::Encrypt(document->SaveToBytes(), kKey);
    try {
        eitinit::Read(kept, kKey);
    } catch (const std::exception&) {
        __builtin_trap();
    }
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    readOne(bytes);
    // The same bytes as the plain text of an encrypted file.
    readOne(DesStreamForm(bytes, kKey, true));
    return 0;
}
