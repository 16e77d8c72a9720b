#pragma once

#include "TWhiteboardOpRecord.h"

#include <QColor>
#include <QFont>
#include <QImage>
#include <QStringList>

// Draws operations on a board image the same way on both sides: no
// antialiasing, pixel font sizes, one fixed fallback font, so that two
// boards given the same operations hold the same bytes.
namespace WhiteboardPaint {

inline constexpr int BoardWidth = 1280;
inline constexpr int BoardHeight = 1024;
// Corner ellipse of rounded rectangles.
inline constexpr int CornerSize = 16;
// The font that stands in for a named font this system does not have.
inline const QString FallbackFamily = QStringLiteral("WenQuanYi Micro Hei");
// Decoding a pasted picture may take this much memory at most.
inline constexpr int PictureAllocationLimitMB = 256;

// A white board of the fixed size.
QImage NewBoard();
// Colour values 0x00BBGGRR and back.
QColor ToColor(qint32 value);
qint32 ToValue(const QColor& color);
// The decimal font-style flags: +1 bold, +10 italic, +100 underline, +1000 strike-out.
qint32 StyleFlags(const QFont& font);
void ApplyStyleFlags(QFont& font, qint32 flags);
// The font of a text record: the named family (else the fallback), `points`
// at 96 dots per inch, no antialiasing or hinting.
QFont RecordFont(const QString& family, int points, qint32 flags);
// The text payload: font name, CR LF, the lines joined by CR LF, a NUL; in GBK.
QByteArray TextPayload(const QString& family, const QString& text);
// The lines of a text payload, the font name first; empty when it is none.
QStringList TextLines(const QByteArray& payload);

// Draws one operation; records without the magic and unknown types leave
// the board as it was.
void Apply(QImage& board, const TWhiteboardOpRecord& record, const QByteArray& payload);

// Fills the 4-connected area of (x, y)'s colour with `fill`.
void FloodFill(QImage& board, int x, int y, QRgb fill);

} // namespace WhiteboardPaint
