#pragma once

#include <QByteArray>
#include <QtGlobal>

#include <functional>

// One whiteboard operation as it goes between the two boards: a 44-byte
// packed little-endian record followed by its payload (the font name, CR LF,
// the text and a NUL for text; the bytes of a BMP file for a picture).
struct TWhiteboardOpRecord
{
    static constexpr int Size = 44;
    // A payload this long is never a picture of a screen: the message cap of
    // the peer-to-peer transport, for both roads.
    static constexpr qint64 MaxPayload = 64ll * 1024 * 1024;

    enum Type : quint16 {
        Line = 2,
        Rectangle = 3,
        Ellipse = 4,
        RoundRect = 5,
        FloodFill = 6,
        Eraser = 7,
        Text = 8,
        Pen = 256,
        Picture = 512,
        Clear = 65535,
    };

    char Magic[4] = {'M', 'i', 'v', 'o'};
    quint16 OpType = Pen;
    qint32 X1 = 0;
    qint32 Y1 = 0;
    qint32 X2 = 0;
    qint32 Y2 = 0;
    // Colour values 0x00BBGGRR.
    qint32 PenColor = 0;
    quint16 PenWidth = 2;
    qint32 PenStyle = 0;
    qint32 BrushColor = 0;
    // 0 solid, 1 hollow.
    qint32 BrushStyle = 0;
    qint32 PayloadLength = 0;

    bool HasMagic() const;
    // A payload length the receiver takes: not negative, within the cap.
    bool PayloadLengthValid() const { return PayloadLength >= 0 && PayloadLength <= MaxPayload; }
    QByteArray Encode() const;
    // The record followed by the payload, its length set from the payload.
    QByteArray Message(const QByteArray& payload) const;
    // False when fewer than 44 bytes are given.
    static bool Read(const char* data, qsizetype size, TWhiteboardOpRecord& record);
};

// Puts task messages back together into operations: a record, then the
// payload, which may follow in later messages. Records without the magic,
// with a negative or overlong payload length, and payload overruns are
// dropped.
class TWhiteboardReceiver
{
public:
    using TApply = std::function<void(const TWhiteboardOpRecord&, const QByteArray&)>;

    explicit TWhiteboardReceiver(TApply apply) : m_apply(std::move(apply)) {}
    void Feed(const QByteArray& message);
    bool Pending() const { return m_pending; }

private:
    TApply m_apply;
    TWhiteboardOpRecord m_record;
    QByteArray m_payload;
    qint64 m_received = 0;
    bool m_pending = false;
};

// The in-band receive buffer: decoded pieces collected until `close`, held
// to the same cap as one task message.
class TWhiteboardIBBBuffer
{
public:
    void Append(const QByteArray& piece);
    bool HasData() const { return m_hasData; }
    // Reads the record and its payload and empties the buffer; false when
    // they are not all there or the record is not one.
    bool Take(TWhiteboardOpRecord& record, QByteArray& payload);

private:
    QByteArray m_bytes;
    bool m_hasData = false;
    bool m_overflow = false;
};
