/*
 * Converts the header of a task datagram and its GUID between memory and wire bytes, and GUIDs to
 * and from braced text. Encode sizes a buffer and lets WriteTo fill it, and Read takes the same
 * layout apart. Both leave the first 16 bytes to the GUID helpers, so a change to an offset must
 * be made on both sides.
 */
#include "TMivoUDPHeader.h"

#include "MediaConstants.h"

#include <QtEndian>
#include <algorithm>
#include <cctype>
#include <cstring>

void WriteGuidBytes(const QUuid& guid, char* out)
{
    qToLittleEndian<quint32>(guid.data1, out);
    qToLittleEndian<quint16>(guid.data2, out + 4);
    qToLittleEndian<quint16>(guid.data3, out + 6);
    std::memcpy(out + 8, guid.data4, 8);
}

QUuid ReadGuidBytes(const char* in)
{
    const auto* b = reinterpret_cast<const uchar*>(in);
    return QUuid(qFromLittleEndian<quint32>(b), qFromLittleEndian<quint16>(b + 4), qFromLittleEndian<quint16>(b + 6), b[8], b[9],
                 b[10], b[11], b[12], b[13], b[14], b[15]);
}

QString GuidText(const QUuid& guid)
{
    return guid.toString(QUuid::WithBraces).toUpper();
}

QUuid ParseGuidText(const QString& text)
{
    // Indexes count the opening brace as 0: eight digits fill 1 to 8, so the first dash is at 9.
    static constexpr int Dashes[] = {9, 14, 19, 24};
    if (text.size() != 38 || text.front() != u'{' || text.back() != u'}')
        return {};
    for (int i = 1; i < 37; ++i) {
        const bool dash = std::find(std::begin(Dashes), std::end(Dashes), i) != std::end(Dashes);
        const QChar c = text.at(i);
        // A character beyond ASCII is tested as 0, which is no hex digit, because isxdigit is
        // undefined for values outside unsigned char.
        if (dash ? c != u'-' : !isxdigit(c.unicode() < 128 ? int(c.unicode()) : 0))
            return {};
    }
    return QUuid::fromString(text);
}

void TMivoUDPHeader::WriteTo(char* out) const
{
    WriteGuidBytes(Guid, out);
    qToLittleEndian<quint32>(Sequence, out + 16);
    qToLittleEndian<quint32>(Total, out + 20);
    qToLittleEndian<quint16>(Length, out + 24);
    out[26] = char(Kind);
}

QByteArray TMivoUDPHeader::Encode() const
{
    QByteArray out(MediaConst::HeaderSize, '\0');
    WriteTo(out.data());
    return out;
}

bool TMivoUDPHeader::Read(const char* data, qsizetype size, TMivoUDPHeader& header)
{
    // On short input `header` keeps its former values.
    if (size < MediaConst::HeaderSize)
        return false;
    const auto* b = reinterpret_cast<const uchar*>(data);
    header.Guid = ReadGuidBytes(data);
    header.Sequence = qFromLittleEndian<quint32>(b + 16);
    header.Total = qFromLittleEndian<quint32>(b + 20);
    header.Length = qFromLittleEndian<quint16>(b + 24);
    header.Kind = b[26];
    return true;
}
