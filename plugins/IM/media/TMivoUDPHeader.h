#pragma once

#include <QByteArray>
#include <QString>
#include <QUuid>
#include <QtGlobal>

// The 27-byte header in front of every task datagram, packed and
// little-endian; the GUID in the 16-byte form whose first three fields are
// little-endian.
struct TMivoUDPHeader
{
    QUuid Guid;
    quint32 Sequence = 0;
    quint32 Total = 0;
    quint16 Length = 0;
    quint8 Kind = 0;

    void WriteTo(char* out) const;
    QByteArray Encode() const;
    // False when fewer than 27 bytes are given.
    static bool Read(const char* data, qsizetype size, TMivoUDPHeader& header);
};

void WriteGuidBytes(const QUuid& guid, char* out);
QUuid ReadGuidBytes(const char* in);
// "{XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX}", upper case.
QString GuidText(const QUuid& guid);
// Only the 38-character form with braces; anything else is the null GUID.
QUuid ParseGuidText(const QString& text);
