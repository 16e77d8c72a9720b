/*
 * Pictures are painted with QPainter when asked for: Pixmap opens a painter on a transparent
 * square and picks a drawing by index, and Icon calls it once for each list size. The helpers here
 * draw on that open painter and set their own pen and brush, so none depends on what was drawn
 * before. Coordinates are fractions of the size, which keeps the proportions the same at 16 and at
 * 32.
 */
#include "BrowseImages.h"

#include "ImgLst24b.h"

#include <QPainter>
#include <QPainterPath>

namespace {

void Badge(QPainter& p, int size, const QString& text, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(size * 0.05, size * 0.05, size * 0.9, size * 0.9), size * 0.2, size * 0.2);
    QFont font(QStringLiteral("Sans"));
    // A font's pixel size must be above zero, hence the floor of 6: size 16 gives 96 / 10 = 9,
    // size 32 gives 19, and size 8 would give 4 but is raised to 6.
    font.setPixelSize(std::max(6, size * 6 / 10));
    font.setBold(true);
    p.setFont(font);
    // Text is drawn with the pen, which was switched off for the borderless square.
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, size, size), Qt::AlignCenter, text);
}

// Lines of a page: headlines.
void Page(QPainter& p, int size)
{
    p.setPen(QPen(QColor(0x5d, 0x6d, 0x7e), size / 16.0));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(size * 0.15, size * 0.1, size * 0.7, size * 0.8));
    p.setPen(QPen(QColor(0x1e, 0x88, 0xe5), size / 12.0));
    for (int line = 0; line < 4; ++line) {
        // At size 100 the lines lie at 27, 44, 61 and 78, inside the sheet that spans 10 to 90.
        const qreal y = size * (0.27 + line * 0.17);
        p.drawLine(QPointF(size * 0.27, y), QPointF(size * (line == 0 ? 0.73 : 0.63), y));
    }
}

// A window with its title bar: applications.
void Window(QPainter& p, int size)
{
    p.setPen(QPen(QColor(0x37, 0x47, 0x4f), size / 16.0));
    p.setBrush(Qt::white);
    p.drawRect(QRectF(size * 0.1, size * 0.15, size * 0.8, size * 0.7));
    p.setBrush(QColor(0x37, 0x47, 0x4f));
    p.drawRect(QRectF(size * 0.1, size * 0.15, size * 0.8, size * 0.18));
}

// A magnifying glass: keyword look-up.
void Lens(QPainter& p, int size)
{
    p.setPen(QPen(QColor(0x6d, 0x4c, 0x41), size / 8.0, Qt::SolidLine, Qt::RoundCap));
    p.setBrush(QColor(0xe3, 0xf2, 0xfd));
    p.drawEllipse(QRectF(size * 0.12, size * 0.12, size * 0.5, size * 0.5));
    p.drawLine(QPointF(size * 0.55, size * 0.55), QPointF(size * 0.88, size * 0.88));
}

} // namespace

QPixmap BrowseImages::Pixmap(int index, int size)
{
    QPixmap pixmap(size, size);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    const qreal s = size;
    switch (index) {
    case 0:
        ImgLst24b::DrawPerson(p, QColor(0x2e, 0xa0, 0x43), QRectF(s * 0.1, s * 0.05, s * 0.8, s * 0.8));
        break;
    case 1:
        // The grey person comes first so that the blue one, which overlaps it, stands in front.
        ImgLst24b::DrawPerson(p, QColor(0x90, 0xa4, 0xae), QRectF(s * 0.35, s * 0.02, s * 0.62, s * 0.62));
        ImgLst24b::DrawPerson(p, QColor(0x1e, 0x88, 0xe5), QRectF(s * 0.03, s * 0.3, s * 0.66, s * 0.66));
        break;
    case 2:
        Badge(p, size, QStringLiteral("R"), QColor(0x8e, 0x24, 0xaa));
        break;
    case 3:
        Lens(p, size);
        break;
    case 5:
        Badge(p, size, QStringLiteral("S"), QColor(0xe0, 0x6c, 0x17));
        break;
    case 6:
        Page(p, size);
        break;
    case 7:
        Window(p, size);
        break;
    default:
        Badge(p, size, QStringLiteral("J"), QColor(0x78, 0x90, 0x9c));
        break;
    }
    return pixmap;
}

QIcon BrowseImages::Icon(int index)
{
    QIcon icon;
    for (int size : {16, 32})
        icon.addPixmap(Pixmap(index, size));
    return icon;
}
