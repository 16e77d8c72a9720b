// Hostile bytes on a file-server connection: the input is inflated as the
// request's zlib stream and the head (capped like the server caps it) is
// read for the document it asks for.
#include "TFileServerConnection.h"
#include "TZlibPipe.h"

#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 64 * 1024)
        return 0;
    const QByteArray raw(reinterpret_cast<const char*>(data), qsizetype(size));
    TZlibPipe in(TZlibPipe::Mode::Inflate);
    QByteArray plain;
    // Fed in pieces, the way the bytes arrive.
    for (qsizetype at = 0; at < raw.size(); at += 97)
        if (!in.Process(raw.mid(at, 97), plain) || plain.size() > TFileServerConnection::MaxHead * 64)
            break;
    TFileServerConnection::RequestedName(plain.left(TFileServerConnection::MaxHead));
    TFileServerConnection::RequestedName(raw.left(TFileServerConnection::MaxHead));
    return 0;
}
