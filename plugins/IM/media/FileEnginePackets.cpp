/*
 * Converts the file engine's two packet structures to fixed-size datagrams and back. Encode starts
 * from a zeroed buffer, writes each field at its fixed offset and stamps the CRC last, since the
 * CRC covers all the rest. On the receiving side MarkDamaged has to run before Decode, which reads
 * the flag byte but does not compare CRCs itself.
 */
#include "FileEnginePackets.h"

#include "TMivoUDPHeader.h"

#include <QtEndian>
#include <array>
#include <cstring>

namespace FileEngine {

namespace {

const std::array<quint16, 256>& CrcTable()
{
    // Built once, on the first call. Entry i is the CRC of the single byte i: for 1, seven shifts
    // turn 0x0100 into 0x8000, and the eighth pushes the top bit out and leaves 0x8005.
    static const std::array<quint16, 256> table = [] {
        std::array<quint16, 256> t{};
        for (int i = 0; i < 256; ++i) {
            quint16 crc = quint16(i << 8);
            for (int bit = 0; bit < 8; ++bit)
                crc = (crc & 0x8000) ? quint16((crc << 1) ^ 0x8005) : quint16(crc << 1);
            t[size_t(i)] = crc;
        }
        return t;
    }();
    return table;
}

bool IsCommand(const char* at, const QByteArray& command)
{
    // The command field is seven bytes, six letters and a zero. Nothing here checks the length, so
    // callers test the packet size first.
    return std::memcmp(at, command.constData(), 6) == 0 && at[6] == 0;
}

QByteArray ReadCommand(const char* at, std::initializer_list<QByteArray> known)
{
    for (const QByteArray& command : known)
        if (IsCommand(at, command))
            return command;
    return {};
}

void WriteCommand(char* out, const QByteArray& command)
{
    // A shorter command is padded by the zeros already in the buffer; a longer one is cut to six
    // bytes.
    std::memcpy(out, command.constData(), size_t(std::min<qsizetype>(command.size(), 6)));
    out[6] = 0;
}

} // namespace

quint16 Crc16(const char* data, qsizetype size)
{
    const auto& table = CrcTable();
    quint16 crc = 0;
    // Each byte is combined with the CRC's high byte to pick a table entry, which replaces eight
    // single-bit steps. The one byte 0x01 gives 0x8005, and no bytes give 0.
    for (qsizetype i = 0; i < size; ++i)
        crc = quint16(table[((crc >> 8) ^ quint8(data[i])) & 0xFF] ^ (crc << 8));
    return crc;
}

void StampCrc(QByteArray& packet)
{
    if (packet.size() != FSSize && packet.size() != FRSize)
        return;
    char* bytes = packet.data();
    // An earlier CRC must not enter the new sum, so stamping a packet again gives the same result.
    bytes[CrcOffset] = 0;
    bytes[CrcOffset + 1] = 0;
    qToLittleEndian<quint16>(Crc16(bytes, packet.size()), bytes + CrcOffset);
}

bool MarkDamaged(QByteArray& packet)
{
    int flagAt = 0;
    if (packet.size() == FSSize)
        flagAt = FSFlagOffset;
    else if (packet.size() == FRSize)
        flagAt = FRFlagOffset;
    else
        return false;
    char* bytes = packet.data();
    const quint16 stated = qFromLittleEndian<quint16>(bytes + CrcOffset);
    bytes[CrcOffset] = 0;
    bytes[CrcOffset + 1] = 0;
    const quint16 computed = Crc16(bytes, packet.size());
    // The received CRC is put back, so an intact packet leaves here unchanged. In a damaged one
    // the sender's own flag is overwritten.
    qToLittleEndian<quint16>(stated, bytes + CrcOffset);
    if (computed != stated)
        bytes[flagAt] = char(FlagDamaged);
    // True says only that the size was known; the flag byte tells whether the CRC matched.
    return true;
}

QByteArray TFileTransferPacket::Encode() const
{
    QByteArray out(FSSize, '\0');
    char* bytes = out.data();
    WriteCommand(bytes, Command);
    qToLittleEndian<quint16>(FileIndex, bytes + 9);
    WriteGuidBytes(Guid, bytes + 11);
    qToLittleEndian<qint32>(Length, bytes + 27);
    qToLittleEndian<qint32>(OffsetOrSize, bytes + 31);
    bytes[35] = char(Flag);
    qToLittleEndian<qint32>(Block, bytes + 36);
    // Length is sent as set, not taken from Data: a last block of 100 bytes needs Length 100, or
    // the receiver reads 4,096 bytes with zeros after the data.
    std::memcpy(bytes + 40, Data.constData(), size_t(std::min<qsizetype>(Data.size(), BlockSize)));
    StampCrc(out);
    return out;
}

bool TFileTransferPacket::Decode(const QByteArray& packet, TFileTransferPacket& out)
{
    if (packet.size() != FSSize)
        return false;
    const char* bytes = packet.constData();
    // After an unknown command out.Command is empty, while the other fields keep their former
    // values.
    out.Command = ReadCommand(bytes, {FSName, FSFile, FSStop});
    if (out.Command.isEmpty())
        return false;
    out.FileIndex = qFromLittleEndian<quint16>(bytes + 9);
    out.Guid = ReadGuidBytes(bytes + 11);
    out.Length = qFromLittleEndian<qint32>(bytes + 27);
    out.OffsetOrSize = qFromLittleEndian<qint32>(bytes + 31);
    out.Flag = quint8(bytes[35]);
    out.Block = qFromLittleEndian<qint32>(bytes + 36);
    // A length outside the data area is read as what the area can hold.
    const qsizetype length = out.Length < 0 ? 0 : std::min<qsizetype>(out.Length, BlockSize);
    // Data is a copy, independent of the datagram. out.Length stays as received, so for a stated
    // 5,000 only Data.size() gives the true 4,096.
    out.Data = QByteArray(bytes + 40, length);
    return true;
}

QByteArray TFileReplyPacket::Encode() const
{
    // The layout matches the sender's packet up to byte 34, then differs: two counters follow, and
    // the flag is the last byte, 39.
    QByteArray out(FRSize, '\0');
    char* bytes = out.data();
    WriteCommand(bytes, Command);
    qToLittleEndian<quint16>(FileIndex, bytes + 9);
    WriteGuidBytes(Guid, bytes + 11);
    qToLittleEndian<qint32>(Length, bytes + 27);
    qToLittleEndian<qint32>(PartialSize, bytes + 31);
    qToLittleEndian<quint16>(BlocksWritten, bytes + 35);
    qToLittleEndian<quint16>(Mask, bytes + 37);
    bytes[39] = char(Flag);
    StampCrc(out);
    return out;
}

bool TFileReplyPacket::Decode(const QByteArray& packet, TFileReplyPacket& out)
{
    if (packet.size() != FRSize)
        return false;
    const char* bytes = packet.constData();
    // Only receiver commands are accepted here, so a sender's command in a packet of this size is
    // refused.
    out.Command = ReadCommand(bytes, {FRName, FRFile, FRRepa, FRStop});
    if (out.Command.isEmpty())
        return false;
    out.FileIndex = qFromLittleEndian<quint16>(bytes + 9);
    out.Guid = ReadGuidBytes(bytes + 11);
    out.Length = qFromLittleEndian<qint32>(bytes + 27);
    out.PartialSize = qFromLittleEndian<qint32>(bytes + 31);
    out.BlocksWritten = qFromLittleEndian<quint16>(bytes + 35);
    out.Mask = qFromLittleEndian<quint16>(bytes + 37);
    out.Flag = quint8(bytes[39]);
    return true;
}

} // namespace FileEngine
