#pragma once

#include <QByteArray>
#include <QImage>
#include <QString>

class QTextDocument;

// The device-independent bitmap of an image as RTF carries it: a 40-byte
// BITMAPINFOHEADER, the colour table (none at 24 bits), then the rows
// bottom-up, each padded to four bytes. Images are written at 24 bits;
// transparent pixels take the colour beneath, white when none is given.
QByteArray ImageToDib(const QImage& image, const QColor& background = Qt::white);
// The reverse, for 1, 4, 8, 24 and 32 bits without compression; a null
// image when the data is short, compressed or larger than maxSide.
QImage DibToImage(const QByteArray& dib, int maxSide);

// Bytes as upper-case hexadecimal digits, two per byte, no separators.
QByteArray HexUpper(const QByteArray& bytes);

// The picture group the client puts in as RTF:
// "{\rtf1 {\pict\dibitmap " + hex of the bitmap + " }}".
QByteArray BitmapRtfGroup(const QImage& image, const QColor& background = Qt::white);

// The document's picture for an image: added as a resource under a name
// made from its content, so equal pictures share one resource. Returns
// the name for a QTextImageFormat.
QString AddPictureResource(QTextDocument& document, const QImage& image);
