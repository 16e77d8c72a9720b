#pragma once

// Operation records and pictures for the whiteboard tests.
#include "TWhiteboardOpRecord.h"

#include <QBuffer>
#include <QImage>
#include <QImageWriter>

inline TWhiteboardOpRecord WhiteboardRecord(quint16 type, int x1, int y1, int x2, int y2, qint32 pen = 0, int width = 2)
{
    TWhiteboardOpRecord record;
    record.OpType = type;
    record.X1 = x1;
    record.Y1 = y1;
    record.X2 = x2;
    record.Y2 = y2;
    record.PenColor = pen;
    record.PenWidth = quint16(width);
    return record;
}

// The bytes of a BMP file of the image.
inline QByteArray BmpBytes(const QImage& image)
{
    QBuffer buffer;
    buffer.open(QIODevice::WriteOnly);
    QImageWriter(&buffer, "bmp").write(image);
    return buffer.data();
}
