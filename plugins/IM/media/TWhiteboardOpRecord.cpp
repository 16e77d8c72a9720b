/*
 * Converts operation records to and from their wire bytes and rebuilds whole operations from
 * pieces, in two ways. The receiver counts payload bytes against the announced length and calls
 * its handler when they are complete; the in-band buffer only collects, and its caller decides
 * with Take when the message has ended. Read checks nothing but the size, so both check the magic
 * and the payload length after it.
 */
#include "TWhiteboardOpRecord.h"

#include <QtEndian>
#include <cstring>

namespace {

// The record is packed, so X1 at offset 6 is not aligned for a 32-bit access; the Qt endian
// functions accept any address.
template <class T>
void Put(char* out, int offset, T value)
{
    qToLittleEndian<T>(value, out + offset);
}

template <class T>
T Get(const char* in, int offset)
{
    return qFromLittleEndian<T>(in + offset);
}

} // namespace

bool TWhiteboardOpRecord::HasMagic() const
{
    return std::memcmp(Magic, "Mivo", 4) == 0;
}

QByteArray TWhiteboardOpRecord::Encode() const
{
    QByteArray out(Size, '\0');
    char* p = out.data();
    std::memcpy(p, Magic, 4);
    Put<quint16>(p, 4, OpType);
    Put<qint32>(p, 6, X1);
    Put<qint32>(p, 10, Y1);
    Put<qint32>(p, 14, X2);
    Put<qint32>(p, 18, Y2);
    Put<qint32>(p, 22, PenColor);
    Put<quint16>(p, 26, PenWidth);
    Put<qint32>(p, 28, PenStyle);
    Put<qint32>(p, 32, BrushColor);
    Put<qint32>(p, 36, BrushStyle);
    Put<qint32>(p, 40, PayloadLength);
    return out;
}

QByteArray TWhiteboardOpRecord::Message(const QByteArray& payload) const
{
    // The length is set on a copy, so the caller's record keeps its own PayloadLength.
    TWhiteboardOpRecord record = *this;
    record.PayloadLength = qint32(payload.size());
    return record.Encode() + payload;
}

bool TWhiteboardOpRecord::Read(const char* data, qsizetype size, TWhiteboardOpRecord& record)
{
    if (!data || size < Size)
        return false;
    std::memcpy(record.Magic, data, 4);
    record.OpType = Get<quint16>(data, 4);
    record.X1 = Get<qint32>(data, 6);
    record.Y1 = Get<qint32>(data, 10);
    record.X2 = Get<qint32>(data, 14);
    record.Y2 = Get<qint32>(data, 18);
    record.PenColor = Get<qint32>(data, 22);
    record.PenWidth = Get<quint16>(data, 26);
    record.PenStyle = Get<qint32>(data, 28);
    record.BrushColor = Get<qint32>(data, 32);
    record.BrushStyle = Get<qint32>(data, 36);
    record.PayloadLength = Get<qint32>(data, 40);
    return true;
}

void TWhiteboardReceiver::Feed(const QByteArray& message)
{
    // The empty message ends the task's sending; nothing to draw.
    if (message.isEmpty())
        return;
    if (m_pending) {
        const qint64 missing = qint64(m_record.PayloadLength) - m_received;
        // Bytes that would overrun are not stored, only counted. With 100 bytes announced and 60
        // held, a message of 40 completes the operation, while one of 50 brings the count to 110
        // and drops it.
        if (message.size() <= missing)
            m_payload.append(message);
        m_received += message.size();
        if (m_received < m_record.PayloadLength)
            return;
        // The pending state is cleared before the handler runs, so a Feed from inside it would
        // start a new record.
        m_pending = false;
        const bool exact = m_received == m_record.PayloadLength;
        QByteArray payload = std::exchange(m_payload, QByteArray());
        // An overrun means the stream lost its place: the operation goes.
        if (exact)
            m_apply(m_record, payload);
        return;
    }
    TWhiteboardOpRecord record;
    if (!TWhiteboardOpRecord::Read(message.constData(), message.size(), record) || !record.HasMagic() ||
        !record.PayloadLengthValid())
        return;
    // Bytes past the announced length in this first message are cut off and the operation still
    // runs.
    const qint64 inMessage = std::min<qint64>(record.PayloadLength, message.size() - TWhiteboardOpRecord::Size);
    QByteArray payload = message.mid(TWhiteboardOpRecord::Size, inMessage);
    if (inMessage == record.PayloadLength) {
        m_apply(record, payload);
        return;
    }
    m_record = record;
    m_payload = std::move(payload);
    m_received = inMessage;
    m_pending = true;
}

void TWhiteboardIBBBuffer::Append(const QByteArray& piece)
{
    m_hasData = true;
    if (m_overflow)
        return;
    // Tested before appending, so the buffer does not grow past one record plus the largest
    // payload.
    if (qint64(m_bytes.size()) + piece.size() > TWhiteboardOpRecord::Size + TWhiteboardOpRecord::MaxPayload) {
        // More than any operation can be: the whole message is dropped at close.
        m_overflow = true;
        m_bytes = QByteArray();
        return;
    }
    m_bytes.append(piece);
}

bool TWhiteboardIBBBuffer::Take(TWhiteboardOpRecord& record, QByteArray& payload)
{
    // The buffer is emptied before any check, so a failed Take also leaves it ready for the next
    // message.
    const QByteArray bytes = std::exchange(m_bytes, QByteArray());
    const bool overflow = std::exchange(m_overflow, false);
    m_hasData = false;
    if (overflow || !TWhiteboardOpRecord::Read(bytes.constData(), bytes.size(), record) || !record.HasMagic() ||
        !record.PayloadLengthValid() || bytes.size() - TWhiteboardOpRecord::Size < record.PayloadLength)
        return false;
    payload = bytes.mid(TWhiteboardOpRecord::Size, record.PayloadLength);
    return true;
}
