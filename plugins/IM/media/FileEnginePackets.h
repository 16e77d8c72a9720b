#pragma once

#include <QByteArray>
#include <QUuid>
#include <QtGlobal>

// The multi-file engine's own datagrams: FS packets (4,136 bytes, sender to
// receiver) and FR packets (40 bytes, receiver to sender), packed and
// little-endian, each guarded by a CRC-16 over the whole packet with the
// CRC field zero.
namespace FileEngine {

inline constexpr int BlockSize = 4096;
inline constexpr int FSSize = 4136;
inline constexpr int FRSize = 40;
inline constexpr int WindowSize = 10;
inline constexpr int CrcOffset = 7;
inline constexpr int FSFlagOffset = 35;
inline constexpr int FRFlagOffset = 39;
// Files above this size are not offered.
inline constexpr qint64 MaxFileSize = 1073741824;

inline constexpr quint8 FlagNone = 0;
inline constexpr quint8 FlagLast = 1;
inline constexpr quint8 FlagDamaged = 2;

inline const QByteArray FSName = QByteArrayLiteral("FSName");
inline const QByteArray FSFile = QByteArrayLiteral("FSFile");
inline const QByteArray FSStop = QByteArrayLiteral("FSStop");
inline const QByteArray FRName = QByteArrayLiteral("FRName");
inline const QByteArray FRFile = QByteArrayLiteral("FRFile");
inline const QByteArray FRRepa = QByteArrayLiteral("FRRepa");
inline const QByteArray FRStop = QByteArrayLiteral("FRStop");

// CRC-16/UMTS: polynomial 0x8005, initial 0, unreflected, no final xor.
quint16 Crc16(const char* data, qsizetype size);

// Checks the CRC of a packet in place: a mismatch sets the flag byte to
// "damaged", as the routing does before handing a packet on. False when
// the size is neither packet's.
bool MarkDamaged(QByteArray& packet);

// The sender's packet.
struct TFileTransferPacket
{
    QByteArray Command;
    quint16 FileIndex = 0;
    QUuid Guid;
    qint32 Length = BlockSize;
    qint32 OffsetOrSize = 0;
    quint8 Flag = FlagNone;
    qint32 Block = 0;
    // At most 4,096 bytes; the rest of the data area is zero.
    QByteArray Data;

    // The 4,136 bytes with the CRC filled in.
    QByteArray Encode() const;
    // False for another size or an unknown command; the CRC is not checked.
    static bool Decode(const QByteArray& packet, TFileTransferPacket& out);
};

// The receiver's packet.
struct TFileReplyPacket
{
    QByteArray Command;
    quint16 FileIndex = 0;
    QUuid Guid;
    qint32 Length = BlockSize;
    qint32 PartialSize = 0;
    quint16 BlocksWritten = 0;
    quint16 Mask = 0;
    quint8 Flag = FlagNone;

    QByteArray Encode() const;
    static bool Decode(const QByteArray& packet, TFileReplyPacket& out);
};

// Recomputes the CRC field of an encoded packet of either size; other
// sizes are left alone.
void StampCrc(QByteArray& packet);

} // namespace FileEngine
