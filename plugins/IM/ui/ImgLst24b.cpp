/*
 * Paints the picture list with QPainter and hands it out by index. The first valid request makes
 * Pictures run Draw for each index from 0 to Count - 1; later requests read the stored pixmaps.
 * Draw tries the gateway ranges first, then a switch over single indices, and composes both from
 * the small helpers Person, Badge, Dot and Slash. Later strokes cover earlier ones, so the order
 * of helper calls matters.
 */
#include "ImgLst24b.h"

#include <QPainter>
#include <QPainterPath>
#include <QVector>

namespace {

constexpr int kSize = 24;

// Takes picture indices as states, so Draw can pass its own index straight in. Offline has no case
// of its own and gets the default grey.
QColor StateColour(int state)
{
    switch (state) {
    case ImgLst24b::Online: return QColor(0x2e, 0xa0, 0x43);
    case ImgLst24b::Away: return QColor(0xf0, 0xb4, 0x1e);
    case ImgLst24b::Dnd: return QColor(0xd3, 0x2f, 0x2f);
    case 4: return QColor(0x1e, 0x88, 0xe5);
    case ImgLst24b::Xa: return QColor(0xe0, 0x6c, 0x17);
    default: return QColor(0x9e, 0x9e, 0x9e);
    }
}

void Person(QPainter& p, const QColor& colour, const QRectF& box)
{
    p.setPen(QPen(colour.darker(140), 1));
    p.setBrush(colour);
    // Head and body are both scaled from the width; the height is not read. A box 20 wide gives a
    // head of 8 by 8 and a body of 15.2 by 10 starting 9 below the top, so the figure needs a
    // height of 0.95 times the width.
    const qreal w = box.width();
    p.drawEllipse(QRectF(box.left() + w * 0.3, box.top(), w * 0.4, w * 0.4));
    QPainterPath body;
    body.addRoundedRect(QRectF(box.left() + w * 0.12, box.top() + w * 0.45, w * 0.76, w * 0.5), w * 0.25, w * 0.25);
    p.drawPath(body);
}

void Badge(QPainter& p, const QString& text, const QColor& colour)
{
    p.setPen(Qt::NoPen);
    p.setBrush(colour);
    p.drawRoundedRect(QRectF(1, 1, 22, 22), 5, 5);
    QFont font(QStringLiteral("Sans"));
    // Sized in pixels, so the letter keeps its proportion to the badge whatever the screen
    // resolution.
    font.setPixelSize(14);
    font.setBold(true);
    p.setFont(font);
    p.setPen(Qt::white);
    p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, text);
}

void Slash(QPainter& p)
{
    p.setPen(QPen(QColor(0xc6, 0x28, 0x28), 3, Qt::SolidLine, Qt::RoundCap));
    p.drawLine(QPointF(4, 20), QPointF(20, 4));
}

void Dot(QPainter& p, const QColor& colour)
{
    // The white ring keeps the dot visible on a figure or badge of a similar colour.
    p.setPen(QPen(Qt::white, 1.5));
    p.setBrush(colour);
    p.drawEllipse(QRectF(14, 14, 9, 9));
}

// The gateways' pictures: a lettered badge with the state as a dot.
struct Gateway
{
    int First;  // online; then offline, dnd, away, blocked follow the table order
    const char* Letter;
    QColor Colour;
};

QPixmap Draw(int index)
{
    QPixmap pixmap(kSize, kSize);
    pixmap.fill(Qt::transparent);
    QPainter p(&pixmap);
    p.setRenderHint(QPainter::Antialiasing);
    static const Gateway gateways[] = {
        {43, "M", QColor(0x1e, 0x88, 0xe5)}, {48, "Q", QColor(0x00, 0x96, 0x88)},
        {53, "I", QColor(0x43, 0xa0, 0x47)}, {58, "A", QColor(0xf5, 0x7c, 0x00)},
        {63, "Y", QColor(0x8e, 0x24, 0xaa)},
    };
    for (const Gateway& g : gateways) {
        // Each gateway owns five consecutive indices, both ends included: First 43 covers 43 to
        // 47. The ranges must not overlap each other or the cases of the switch below, because a
        // match here returns before the switch is reached.
        if (index < g.First || index > g.First + 4)
            continue;
        // Order of each gateway's five pictures: online, offline, dnd, away, blocked.
        static const int states[] = {ImgLst24b::Online, ImgLst24b::Offline, ImgLst24b::Dnd, ImgLst24b::Away, ImgLst24b::Offline};
        // Index 46 gives offset 3 in the range starting at 43, so its dot gets the Away colour.
        // Index 49 gives offset 1 in the next range: a grey badge with a grey dot.
        const int offset = index - g.First;
        Badge(p, QString::fromLatin1(g.Letter), offset == 1 ? QColor(0xbd, 0xbd, 0xbd) : g.Colour);
        Dot(p, StateColour(states[offset]));
        // Blocked shares the grey dot with offline; the slash and the coloured badge tell the two
        // apart.
        if (offset == 4)
            Slash(p);
        return pixmap;
    }
    switch (index) {
    case ImgLst24b::Offline:
    case ImgLst24b::Online:
    case ImgLst24b::Away:
    case ImgLst24b::Dnd:
    case 4:
    case ImgLst24b::Xa:
        Person(p, StateColour(index), QRectF(2, 1, 20, 22));
        // The plain online and offline figures go without a dot; the other states repeat their
        // colour in one.
        if (index != ImgLst24b::Offline && index != ImgLst24b::Online)
            Dot(p, StateColour(index));
        break;
    case ImgLst24b::Pending:
        Person(p, StateColour(ImgLst24b::Offline), QRectF(2, 1, 20, 22));
        // Person leaves its outline pen set, so the question mark needs its own.
        p.setPen(QPen(QColor(0x1e, 0x88, 0xe5), 2));
        p.setFont(QFont(QStringLiteral("Sans"), 9, QFont::Bold));
        p.drawText(QRect(12, 10, 12, 14), Qt::AlignCenter, QStringLiteral("?"));
        break;
    case ImgLst24b::BlockedOnline:
    case ImgLst24b::BlockedOffline:
        Person(p, StateColour(index == ImgLst24b::BlockedOnline ? ImgLst24b::Online : ImgLst24b::Offline), QRectF(2, 1, 20, 22));
        Slash(p);
        break;
    case ImgLst24b::Notice:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x1e, 0x88, 0xe5));
        p.drawEllipse(QRectF(1, 1, 22, 22));
        p.setPen(Qt::white);
        p.setFont(QFont(QStringLiteral("Serif"), 12, QFont::Bold));
        p.drawText(QRect(0, 0, kSize, kSize), Qt::AlignCenter, QStringLiteral("i"));
        break;
    case ImgLst24b::Subscription:
        // A smaller box moved to the left leaves the lower right corner for the plus sign.
        Person(p, StateColour(ImgLst24b::Online), QRectF(0, 1, 18, 20));
        p.setPen(QPen(QColor(0x1e, 0x88, 0xe5), 3));
        p.drawLine(QPointF(19, 12), QPointF(19, 22));
        p.drawLine(QPointF(14, 17), QPointF(24, 17));
        break;
    case ImgLst24b::Offer:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x43, 0xa0, 0x47));
        p.drawPolygon(QPolygonF({QPointF(12, 22), QPointF(3, 12), QPointF(8, 12), QPointF(8, 2), QPointF(16, 2),
                                 QPointF(16, 12), QPointF(21, 12)}));
        break;
    case 32:  // mail
        p.setPen(QPen(QColor(0x55, 0x55, 0x55), 1.5));
        p.setBrush(QColor(0xff, 0xf8, 0xe1));
        p.drawRect(QRectF(2, 5, 20, 14));
        p.drawPolyline(QPolygonF({QPointF(2, 5), QPointF(12, 13), QPointF(22, 5)}));
        break;
    case ImgLst24b::GroupExpanded:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x61, 0x61, 0x61));
        // The y axis grows downwards, so this triangle points down; the collapsed one points
        // right.
        p.drawPolygon(QPolygonF({QPointF(6, 9), QPointF(18, 9), QPointF(12, 16)}));
        break;
    case ImgLst24b::GroupCollapsed:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x61, 0x61, 0x61));
        p.drawPolygon(QPolygonF({QPointF(9, 6), QPointF(16, 12), QPointF(9, 18)}));
        break;
    case ImgLst24b::Room:
        // The pale figure goes first, so that the darker one in front overlaps it.
        Person(p, QColor(0x90, 0xca, 0xf9), QRectF(8, 1, 16, 18));
        Person(p, QColor(0x1e, 0x88, 0xe5), QRectF(0, 5, 16, 18));
        break;
    // Indices without a drawing of their own get a neutral disc, so an index inside the list never
    // yields an empty picture.
    default:
        p.setPen(Qt::NoPen);
        p.setBrush(QColor(0x90, 0xa4, 0xae));
        p.drawEllipse(QRectF(6, 6, 12, 12));
        break;
    }
    return pixmap;
}

const QVector<QPixmap>& Pictures()
{
    // A function-local static is filled on the first call, not at program load. That matters
    // because a QPixmap needs the GUI application object to exist already.
    static const QVector<QPixmap> pictures = [] {
        QVector<QPixmap> list;
        list.reserve(ImgLst24b::Count);
        for (int i = 0; i < ImgLst24b::Count; ++i)
            list << Draw(i);
        return list;
    }();
    return pictures;
}

} // namespace

QPixmap ImgLst24b::Pixmap(int index)
{
    // Valid indices are 0 to 89; -1 and 90 give a null pixmap without triggering the drawing of
    // the list.
    if (index < 0 || index >= Count)
        return {};
    return Pictures().at(index);
}

QIcon ImgLst24b::Icon(int index)
{
    const QPixmap pixmap = Pixmap(index);
    return pixmap.isNull() ? QIcon() : QIcon(pixmap);
}

void ImgLst24b::DrawPerson(QPainter& p, const QColor& colour, const QRectF& box)
{
    Person(p, colour, box);
}
