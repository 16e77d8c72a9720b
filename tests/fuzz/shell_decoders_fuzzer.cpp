// The decoders of outside bytes: Base64, the DES stream form and zlib. Each
// must end in a result or a TZarnException, never a crash, a loop or an
// unbounded allocation.
#include "Base64.h"
#include "DesStreamCipher.h"
#include "TZarnException.h"
#include "ZlibRoutines.h"

#include <QBuffer>
#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const QByteArray input(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    try {
        switch (data[0] % 4) {
        case 0:
            DecodeBase64(input);
            break;
        case 1:
            DesStreamForm(input, QByteArray::fromHex("5C4B08E745D83A39"), false);
            break;
        case 2:
            CompressString(input, false, data[0] & 4);
            break;
        default: {
            QBuffer source;
            source.setData(input);
            source.open(QIODevice::ReadOnly);
            QBuffer target;
            target.open(QIODevice::WriteOnly);
            ZlibCompressStream(&source, &target, false);
            break;
        }
        }
    } catch (const TZarnException&) {
    }
    return 0;
}
