// Hostile multi-file engine packets: the input, cut or padded to an FS or
// an FR packet (the first byte picks which), goes through the routing's
// CRC check and the decoder. Nothing may crash; a decoded packet must
// encode back to bytes that decode to the same fields, and a packet whose
// CRC holds must stay unmarked.
#include "FileEnginePackets.h"

#include <cstdint>
#include <cstring>

using namespace FileEngine;

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0)
        return 0;
    const bool send = data[0] & 1;
    QByteArray packet(reinterpret_cast<const char*>(data + 1), qsizetype(size - 1));
    // Mostly whole packets; sometimes the bytes as they came.
    if (!(data[0] & 2))
        packet.resize(send ? FSSize : FRSize, '\0');
    if (data[0] & 4)
        StampCrc(packet);
    const QByteArray before = packet;
    const bool sized = MarkDamaged(packet);
    if (sized != (before.size() == FSSize || before.size() == FRSize))
        __builtin_trap();
    if ((data[0] & 4) && sized && packet != before)
        __builtin_trap();
    if (packet.size() == FSSize) {
        TFileTransferPacket fs;
        if (TFileTransferPacket::Decode(packet, fs)) {
            TFileTransferPacket again;
            if (!TFileTransferPacket::Decode(fs.Encode(), again) || again.Block != fs.Block || again.Data != fs.Data.left(BlockSize) ||
                again.FileIndex != fs.FileIndex || again.Guid != fs.Guid)
                __builtin_trap();
        }
    } else if (packet.size() == FRSize) {
        TFileReplyPacket fr;
        if (TFileReplyPacket::Decode(packet, fr)) {
            TFileReplyPacket again;
            QByteArray encoded = fr.Encode();
            if (!TFileReplyPacket::Decode(encoded, again) || again.BlocksWritten != fr.BlocksWritten || again.Mask != fr.Mask ||
                again.PartialSize != fr.PartialSize)
                __builtin_trap();
            if (!MarkDamaged(encoded) || (quint8(encoded[FRFlagOffset]) == FlagDamaged && fr.Flag != FlagDamaged))
                __builtin_trap();
        }
    }
    return 0;
}
