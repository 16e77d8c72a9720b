/*
 * Turns images into the bitmap bytes an RTF picture holds and reads such bytes back, both ways
 * agreeing on one little-endian header layout. Writing flattens the image, emits header and rows,
 * then spells them as hexadecimal inside a picture group. Reading checks the header and the data
 * length before it touches a pixel. A picture can also be filed in a text document under a name
 * derived from its content. The functions keep no state between calls.
 */
#include "RtfBitmap.h"

#include <QCryptographicHash>
#include <QPainter>
#include <QTextDocument>
#include <QUrl>
#include <QtEndian>

namespace {

constexpr int kHeaderSize = 40;

void PutLE32(QByteArray& out, quint32 value)
{
    char bytes[4];
    qToLittleEndian(value, bytes);
    out.append(bytes, 4);
}

void PutLE16(QByteArray& out, quint16 value)
{
    char bytes[2];
    qToLittleEndian(value, bytes);
    out.append(bytes, 2);
}

quint32 LE32(const uchar* p) { return qFromLittleEndian<quint32>(p); }
quint16 LE16(const uchar* p) { return qFromLittleEndian<quint16>(p); }

} // namespace

QByteArray ImageToDib(const QImage& image, const QColor& background)
{
    if (image.isNull())
        return {};
    QImage flat(image.size(), QImage::Format_RGB888);
    // The fill must come before the drawing: translucent pixels blend with whatever is already
    // there, and a new QImage starts uninitialised.
    flat.fill(background);
    {
        // The inner block ends the painter before the rows are read.
        QPainter painter(&flat);
        painter.drawImage(0, 0, image);
    }
    const int width = flat.width();
    const int height = flat.height();
    // Rounds a row up to a multiple of four: 5 pixels take 15 bytes, (15 + 3) & ~3 gives 16, so
    // one pad byte follows.
    const int stride = (width * 3 + 3) & ~3;
    QByteArray dib;
    dib.reserve(kHeaderSize + stride * height);
    PutLE32(dib, kHeaderSize);
    PutLE32(dib, quint32(width));
    PutLE32(dib, quint32(height));
    PutLE16(dib, 1);  // planes
    PutLE16(dib, 24); // bits per pixel
    PutLE32(dib, 0);  // BI_RGB
    PutLE32(dib, quint32(stride * height));
    PutLE32(dib, 0); // no resolution
    PutLE32(dib, 0);
    PutLE32(dib, 0); // colours used
    PutLE32(dib, 0); // colours important
    for (int y = height - 1; y >= 0; --y) {
        const uchar* line = flat.constScanLine(y);
        for (int x = 0; x < width; ++x) {
            // RGB888 keeps red first in memory, while the bitmap wants blue first.
            dib.append(char(line[x * 3 + 2]));
            dib.append(char(line[x * 3 + 1]));
            dib.append(char(line[x * 3]));
        }
        for (int pad = width * 3; pad < stride; ++pad)
            dib.append('\0');
    }
    return dib;
}

QImage DibToImage(const QByteArray& dib, int maxSide)
{
    const auto* data = reinterpret_cast<const uchar*>(dib.constData());
    const qsizetype size = dib.size();
    if (size < kHeaderSize)
        return {};
    const quint32 headerSize = LE32(data);
    // Longer headers pass too: the fields read here keep their offsets, and the colour table is
    // looked for after the stated size.
    if (headerSize < quint32(kHeaderSize) || headerSize > quint32(size))
        return {};
    const qint32 width = qint32(LE32(data + 4));
    const qint32 rawHeight = qint32(LE32(data + 8));
    const int bits = LE16(data + 14);
    const quint32 compression = LE32(data + 16);
    quint32 coloursUsed = LE32(data + 32);
    // A negative height stores the rows top-down.
    const bool topDown = rawHeight < 0;
    // Widened before negating, since the lowest 32-bit value has no positive counterpart in 32
    // bits.
    const qint64 height = topDown ? -qint64(rawHeight) : rawHeight;
    if (width <= 0 || height <= 0 || width > maxSide || height > maxSide || compression != 0)
        return {};
    if (bits != 1 && bits != 4 && bits != 8 && bits != 24 && bits != 32)
        return {};
    qsizetype offset = headerSize;
    QList<QRgb> table;
    if (bits <= 8) {
        const quint32 maxColours = 1u << bits;
        // Zero stands for a full table, 16 entries at 4 bits; a larger count is cut to what an
        // index can reach.
        if (coloursUsed == 0 || coloursUsed > maxColours)
            coloursUsed = maxColours;
        if (offset + qsizetype(coloursUsed) * 4 > size)
            return {};
        for (quint32 i = 0; i < coloursUsed; ++i) {
            const uchar* entry = data + offset + i * 4;
            table.append(qRgb(entry[2], entry[1], entry[0]));
        }
        offset += qsizetype(coloursUsed) * 4;
    }
    // Rows fill whole 32-bit units: 10 pixels at 1 bit give (10 + 31) / 32 = 1 unit, 4 bytes.
    const qsizetype stride = ((qsizetype(width) * bits + 31) / 32) * 4;
    if (offset + stride * height > size)
        return {};
    QImage image(width, int(height), QImage::Format_RGB32);
    for (int row = 0; row < height; ++row) {
        const uchar* line = data + offset + stride * row;
        QRgb* out = reinterpret_cast<QRgb*>(image.scanLine(topDown ? row : int(height) - 1 - row));
        for (int x = 0; x < width; ++x) {
            QRgb pixel = 0;
            switch (bits) {
            case 24: pixel = qRgb(line[x * 3 + 2], line[x * 3 + 1], line[x * 3]); break;
            case 32: pixel = qRgb(line[x * 4 + 2], line[x * 4 + 1], line[x * 4]); break;
            default: {
                const int perByte = 8 / bits;
                // The leftmost pixel sits in the highest bits: at 4 bits, x = 0 shifts by 4 and x
                // = 1 by 0.
                const int shift = (perByte - 1 - x % perByte) * bits;
                const int index = (line[x / perByte] >> shift) & ((1 << bits) - 1);
                // A table shorter than the index range leaves some indices without an entry; those
                // pixels turn black.
                pixel = index < table.size() ? table[index] : qRgb(0, 0, 0);
            }
            }
            out[x] = pixel;
        }
    }
    return image;
}

QByteArray HexUpper(const QByteArray& bytes)
{
    return bytes.toHex().toUpper();
}

QByteArray BitmapRtfGroup(const QImage& image, const QColor& background)
{
    return QByteArrayLiteral("{\\rtf1 {\\pict\\dibitmap ") + HexUpper(ImageToDib(image, background))
           + QByteArrayLiteral(" }}");
}

QString AddPictureResource(QTextDocument& document, const QImage& image)
{
    // The hash reads the image's own buffer without copying it. The size goes into the name as
    // well, because the same bytes can form pictures of different shapes.
    const QByteArray key = QCryptographicHash::hash(
        QByteArray::fromRawData(reinterpret_cast<const char*>(image.constBits()), image.sizeInBytes()),
        QCryptographicHash::Sha1);
    const QString name = QStringLiteral("zarn-pict:%1x%2-").arg(image.width()).arg(image.height())
                         + QString::fromLatin1(key.toHex());
    if (document.resource(QTextDocument::ImageResource, QUrl(name)).isNull())
        document.addResource(QTextDocument::ImageResource, QUrl(name), image);
    return name;
}
