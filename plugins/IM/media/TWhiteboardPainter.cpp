/*
 * Draws one operation record into the board image and holds the colour, font and text conversions
 * this needs. Apply is the entry point: it checks the magic and picks a drawing routine by
 * operation type, and the routines that use a QPainter set it up through Prepare. Flood fill works
 * on the pixels directly and needs the 32-bit format that NewBoard gives. Since coordinates may
 * lie anywhere, the eraser, fill and picture paths limit their work to the board.
 */
#include "TWhiteboardPainter.h"

#include "GbkCodec.h"

#include <QBuffer>
#include <QImageReader>
#include <QPainter>
#include <QPen>

#include <algorithm>
#include <cmath>
#include <vector>

namespace WhiteboardPaint {

namespace {

// Only the low byte counts: 0x0103 gives style 3, dash-dot. Values not listed draw solid.
Qt::PenStyle PenStyleOf(qint32 style)
{
    switch (style & 0xFF) {
    case 1: return Qt::DashLine;
    case 2: return Qt::DotLine;
    case 3: return Qt::DashDotLine;
    case 4: return Qt::DashDotDotLine;
    case 5: return Qt::NoPen;
    default: return Qt::SolidLine;
    }
}

// Round caps and joins let strokes made of many short segments meet without notches. A width of 0
// is Qt's cosmetic pen, one pixel wide.
QPen RecordPen(const TWhiteboardOpRecord& record)
{
    QPen pen(ToColor(record.PenColor));
    pen.setWidth(record.PenWidth);
    pen.setStyle(PenStyleOf(record.PenStyle));
    pen.setCapStyle(Qt::RoundCap);
    pen.setJoinStyle(Qt::RoundJoin);
    return pen;
}

// Any style other than 1 is taken as solid.
QBrush RecordBrush(const TWhiteboardOpRecord& record)
{
    return record.BrushStyle == 1 ? QBrush(Qt::NoBrush) : QBrush(ToColor(record.BrushColor));
}

// The shape's rectangle; coordinates from a peer may lie anywhere.
QRectF ShapeRect(const TWhiteboardOpRecord& record)
{
    return QRectF(QPointF(record.X1, record.Y1), QPointF(record.X2, record.Y2)).normalized();
}

void Prepare(QPainter& painter)
{
    painter.setRenderHint(QPainter::Antialiasing, false);
    painter.setRenderHint(QPainter::TextAntialiasing, false);
    painter.setRenderHint(QPainter::SmoothPixmapTransform, false);
    painter.setCompositionMode(QPainter::CompositionMode_SourceOver);
}

// White squares of side w along the line, one step per pixel of the longer
// axis. Only steps whose square can touch the board are walked, so a segment
// from a peer spanning the whole int range costs no more than one across it.
void Erase(QImage& board, const TWhiteboardOpRecord& record)
{
    // All arithmetic is in 64 bits, because the difference of two 32-bit coordinates can overflow
    // an int.
    const qint64 w = record.PenWidth;
    const qint64 half = w / 2;
    const qint64 x1 = record.X1, y1 = record.Y1, x2 = record.X2, y2 = record.Y2;
    const qint64 dx = x2 - x1, dy = y2 - y1;
    const bool alongX = std::llabs(dx) >= std::llabs(dy);
    const qint64 steps = alongX ? std::llabs(dx) : std::llabs(dy);
    const qint64 dir = (alongX ? dx : dy) < 0 ? -1 : 1;
    const qint64 major0 = alongX ? x1 : y1;
    const qint64 limit = alongX ? board.width() : board.height();
    // Steps whose major coordinate lies within the board widened by the square.
    qint64 first = 0, last = steps;
    // On a board 1280 wide with half = 4, a line from x = -1000 to 5000 walks steps 996 to 2284,
    // which are x = -4 to 1284. When the line misses the board on this axis, first ends up above
    // last and nothing is drawn.
    if (dir > 0) {
        first = std::max<qint64>(0, -half - major0);
        last = std::min<qint64>(steps, limit + half - major0);
    } else {
        first = std::max<qint64>(0, major0 - limit - half);
        last = std::min<qint64>(steps, major0 + half);
    }
    QPainter painter(&board);
    Prepare(painter);
    for (qint64 i = first; i <= last; ++i) {
        const qint64 major = major0 + dir * i;
        // A line of no length has steps = 0 and one square to draw; the test avoids dividing by
        // zero. Otherwise the minor coordinate is interpolated from the start, so rounding errors
        // do not add up.
        const qint64 minor = steps == 0 ? (alongX ? y1 : x1)
                                        : (alongX ? y1 + qint64(std::llround(double(dy) * double(i) / double(steps)))
                                                  : x1 + qint64(std::llround(double(dx) * double(i) / double(steps))));
        const qint64 x = alongX ? major : minor;
        const qint64 y = alongX ? minor : major;
        // Clamping to one pixel outside the board makes the values fit an int, and a square that
        // is wholly outside collapses onto that outer pixel and paints nothing. Both corners
        // belong to the rectangle: half = 4 spans x - 4 to x + 4.
        const QRect square(QPoint(int(std::clamp<qint64>(x - half, -1, board.width())), int(std::clamp<qint64>(y - half, -1, board.height()))),
                           QPoint(int(std::clamp<qint64>(x + half, -1, board.width())), int(std::clamp<qint64>(y + half, -1, board.height()))));
        painter.fillRect(square, Qt::white);
    }
}

// Text records reuse the shape fields: PenWidth is the point size, PenStyle the decimal font
// flags, and BrushColor the background behind the letters unless BrushStyle is 1.
void DrawText(QImage& board, const TWhiteboardOpRecord& record, const QByteArray& payload)
{
    if (payload.size() < 2)
        return;
    QStringList lines = TextLines(payload);
    if (lines.isEmpty())
        return;
    const QString family = lines.takeFirst();
    QPainter painter(&board);
    Prepare(painter);
    painter.setFont(RecordFont(family, record.PenWidth, record.PenStyle));
    painter.setPen(ToColor(record.PenColor));
    if (record.BrushStyle == 1) {
        painter.setBackgroundMode(Qt::TransparentMode);
    } else {
        painter.setBackgroundMode(Qt::OpaqueMode);
        painter.setBackground(ToColor(record.BrushColor));
    }
    // There is no word wrap and no clipping, so the box serves to place the text's top left
    // corner; long lines run past its right edge.
    const QRectF box(QPointF(record.X1, record.Y1), QPointF(record.X2, record.Y2));
    painter.drawText(box.normalized(), Qt::AlignLeft | Qt::AlignTop | Qt::TextDontClip, lines.join(u'\n'));
}

// The picture is decoded with a bound on its memory and drawn only where it
// meets the board.
void DrawPicture(QImage& board, const TWhiteboardOpRecord& record, const QByteArray& payload)
{
    if (payload.isEmpty())
        return;
    const qint64 w = qint64(record.X2) - record.X1;
    const qint64 h = qint64(record.Y2) - record.Y1;
    // Unlike the shapes, a picture is not normalized: corners given in reverse order draw nothing.
    if (w <= 0 || h <= 0)
        return;
    QBuffer buffer;
    buffer.setData(payload);
    buffer.open(QIODevice::ReadOnly);
    QImageReader reader(&buffer, "bmp");
    reader.setAllocationLimit(PictureAllocationLimitMB);
    QImage picture;
    if (!reader.read(&picture) || picture.isNull())
        return;
    const QRectF placed(double(record.X1), double(record.Y1), double(w), double(h));
    const QRectF visible = placed.intersected(QRectF(board.rect()));
    if (visible.isEmpty())
        return;
    // The part of the picture that lands on the board, scaled as the whole.
    const double sx = picture.width() / placed.width();
    const double sy = picture.height() / placed.height();
    // A picture 200 wide placed at x = -100 with width 400 has sx = 0.5. Its visible part is x = 0
    // to 300, so the source starts at 50 and is 150 wide.
    const QRectF source((visible.left() - placed.left()) * sx, (visible.top() - placed.top()) * sy, visible.width() * sx,
                        visible.height() * sy);
    QPainter painter(&board);
    Prepare(painter);
    painter.drawImage(visible, picture, source);
}

} // namespace

QImage NewBoard()
{
    QImage board(BoardWidth, BoardHeight, QImage::Format_RGB32);
    board.fill(Qt::white);
    return board;
}

// Red is in the low byte: 0x00FF8000 gives red 0, green 128, blue 255. The top byte is ignored.
QColor ToColor(qint32 value)
{
    const quint32 v = quint32(value);
    return QColor(int(v & 0xFF), int((v >> 8) & 0xFF), int((v >> 16) & 0xFF));
}

qint32 ToValue(const QColor& color)
{
    return qint32(quint32(color.red()) | (quint32(color.green()) << 8) | (quint32(color.blue()) << 16));
}

qint32 StyleFlags(const QFont& font)
{
    return (font.bold() ? 1 : 0) + (font.italic() ? 10 : 0) + (font.underline() ? 100 : 0) + (font.strikeOut() ? 1000 : 0);
}

// The remainder by twice a flag's place value removes the higher digits. For 101, 101 % 2 is 1
// (bold), 101 % 20 is 1 (not italic), 101 % 200 is 101 (underline) and 101 % 2000 is 101 (no
// strike-out). Negative values turn every flag off.
void ApplyStyleFlags(QFont& font, qint32 flags)
{
    font.setBold(flags % 2 == 1);
    font.setItalic(flags % 20 > 9);
    font.setUnderline(flags % 200 > 99);
    font.setStrikeOut(flags % 2000 > 999);
}

// 12 points become 16 pixels. The size is kept at 1 or more, since Qt refuses a pixel size of 0.
QFont RecordFont(const QString& family, int points, qint32 flags)
{
    QFont font;
    font.setFamilies({family, FallbackFamily});
    // Pixels at 96 dots per inch, the same on every screen and offscreen.
    font.setPixelSize(std::max(1, int(std::lround(points * 96.0 / 72.0))));
    font.setStyleStrategy(QFont::StyleStrategy(QFont::NoAntialias | QFont::NoSubpixelAntialias));
    font.setHintingPreference(QFont::PreferNoHinting);
    font.setKerning(false);
    ApplyStyleFlags(font, flags);
    return font;
}

QByteArray TextPayload(const QString& family, const QString& text)
{
    QString joined = text;
    // All line ends are first reduced to LF and then expanded; expanding directly would double the
    // CR of an existing CR LF.
    joined.replace(QStringLiteral("\r\n"), QStringLiteral("\n")).replace(u'\r', u'\n').replace(u'\n', QStringLiteral("\r\n"));
    QByteArray payload = gbk::Encode(family + QStringLiteral("\r\n") + joined);
    payload.append('\0');
    return payload;
}

QStringList TextLines(const QByteArray& payload)
{
    QByteArray bytes = payload;
    // Whatever follows the first NUL is ignored, and a payload without one is read to its end.
    const qsizetype nul = bytes.indexOf('\0');
    if (nul >= 0)
        bytes.truncate(nul);
    if (bytes.isEmpty())
        return {};
    return gbk::Decode(bytes).split(QStringLiteral("\r\n"));
}

void FloodFill(QImage& board, int x, int y, QRgb fill)
{
    if (x < 0 || y < 0 || x >= board.width() || y >= board.height())
        return;
    const QRgb target = board.pixel(x, y);
    fill |= 0xFF000000u;
    // Needed for the loop to end: if both colours were equal, filled pixels would still match the
    // target and be seeded again. The alpha byte is set above so that this comparison with the
    // board's opaque pixels holds.
    if (target == fill)
        return;
    // Scan lines: fill a run, then seed the runs above and below it.
    std::vector<QPoint> seeds{QPoint(x, y)};
    while (!seeds.empty()) {
        const QPoint seed = seeds.back();
        seeds.pop_back();
        auto* line = reinterpret_cast<QRgb*>(board.scanLine(seed.y()));
        // A seed may have been filled by another run since it was pushed.
        if (line[seed.x()] != target)
            continue;
        int left = seed.x();
        while (left > 0 && line[left - 1] == target)
            --left;
        int right = seed.x();
        while (right + 1 < board.width() && line[right + 1] == target)
            ++right;
        std::fill(line + left, line + right + 1, fill);
        for (const int ny : {seed.y() - 1, seed.y() + 1}) {
            if (ny < 0 || ny >= board.height())
                continue;
            const auto* next = reinterpret_cast<const QRgb*>(board.constScanLine(ny));
            bool inRun = false;
            // One seed per matching run is enough, because a popped seed widens to both sides,
            // even beyond left and right. Looking only directly above and below keeps diagonal
            // neighbours out.
            for (int nx = left; nx <= right; ++nx) {
                const bool match = next[nx] == target;
                if (match && !inRun)
                    seeds.emplace_back(nx, ny);
                inRun = match;
            }
        }
    }
}

void Apply(QImage& board, const TWhiteboardOpRecord& record, const QByteArray& payload)
{
    if (!record.HasMagic())
        return;
    switch (record.OpType) {
    case TWhiteboardOpRecord::Line:
    case TWhiteboardOpRecord::Pen: {
        QPainter painter(&board);
        Prepare(painter);
        painter.setPen(RecordPen(record));
        painter.drawLine(QPointF(record.X1, record.Y1), QPointF(record.X2, record.Y2));
        break;
    }
    case TWhiteboardOpRecord::Rectangle:
    case TWhiteboardOpRecord::Ellipse:
    case TWhiteboardOpRecord::RoundRect: {
        QPainter painter(&board);
        Prepare(painter);
        painter.setPen(RecordPen(record));
        painter.setBrush(RecordBrush(record));
        const QRectF rect = ShapeRect(record);
        // drawRoundedRect takes radii, so the corner ellipse of 16 pixels becomes 8 each way.
        if (record.OpType == TWhiteboardOpRecord::Rectangle)
            painter.drawRect(rect);
        else if (record.OpType == TWhiteboardOpRecord::Ellipse)
            painter.drawEllipse(rect);
        else
            painter.drawRoundedRect(rect, CornerSize / 2, CornerSize / 2, Qt::AbsoluteSize);
        break;
    }
    case TWhiteboardOpRecord::FloodFill:
        FloodFill(board, record.X1, record.Y1, ToColor(record.BrushColor).rgb());
        break;
    case TWhiteboardOpRecord::Eraser:
        Erase(board, record);
        break;
    case TWhiteboardOpRecord::Text:
        DrawText(board, record, payload);
        break;
    case TWhiteboardOpRecord::Picture:
        DrawPicture(board, record, payload);
        break;
    case TWhiteboardOpRecord::Clear:
        board.fill(Qt::white);
        break;
    default:
        break;
    }
}

} // namespace WhiteboardPaint
