// Table dumps from outside: any bytes end in a data packet or a
// TZarnException; a packet that was read writes back and reads the same.
#include "TDataPacket.h"
#include "TZarnException.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QByteArray input(reinterpret_cast<const char*>(data), qsizetype(size));
    try {
        const TDataPacket packet = TDataPacket::FromXml(input);
        const QByteArray again = packet.ToXml();
        if (TDataPacket::FromXml(again).ToXml() != again)
            std::abort();
    } catch (const TZarnException&) {
    }
    return 0;
}
