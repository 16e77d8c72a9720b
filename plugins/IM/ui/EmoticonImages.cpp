#include "EmoticonImages.h"

#include <QFont>
#include <QFontDatabase>
#include <QHash>
#include <QPainter>
#include <QPainterPath>

namespace {

// The emoji each picture is rendered from, by image index.
constexpr char32_t kFirstSet[80] = {
    0x1F642, 0x1F603, 0x1F609, 0x1F62E, 0x1F61B, 0x1F60E, 0x1F620, 0x1F633, 0x1F615, 0x1F641, // 0-9
    0x1F622, 0x1F610, 0x1F608, 0x1F607, 0x2764,  0x1F494, 0x1F4AC, 0x1F431, 0x1F436, 0x1F319, // 10-19
    0x2B50,  0x1F39E, 0x1F3B5, 0x2709,  0x1F339, 0x1F940, 0x23F0,  0x1F48B, 0x1F381, 0x1F382, // 20-29
    0x1F4F7, 0x1F4A1, 0x2615,  0x1F4DE, 0x1F917, 0x1FAC2, 0x1F37A, 0x1F378, 0x1F466, 0x1F467, // 30-39
    0x1F44D, 0x1F44E, 0x1F987, 0x2753,  0x26D3,  0x2600,  0x1F308, 0x1F910, 0x1F9D0, 0x1F60F, // 40-49
    0x1F922, 0x1F618, 0x1F644, 0x1F40C, 0x1F422, 0x1F37D, 0x1F35C, 0x1F355, 0x26BD,  0x1F697, // 50-59
    0x2708,  0x2602,  0x1F3DD, 0x1F4BB, 0x1F4F1, 0x1F3C3, 0x26C8,  0x1F91E, 0x1F64C, 0x1F4B0, // 60-69
    0x1F411, 0x1F914, 0x1F971, 0x26A1,  0x1F637, 0x1F927, 0x1F6AC, 0x1F973, 0x1F3AE, 0x1F92B, // 70-79
};
constexpr char32_t kSecondSet[26] = {
    0x1F921, 0x1F600, 0x1F60A, 0x1F60D, 0x1F923, 0x1F612, 0x1F970, 0x263A,  0x1F62D, 0x1F631, // 0-9
    0x1F61C, 0x1F624, 0x1F62A, 0x1F47F, 0x1F63F, 0x1F911, 0x1F920, 0x1F47C, 0x1F913, 0x270B,  // 10-19
    0x1F634, 0x1F97A, 0x1F643, 0x1F62C, 0x1F92F, 0x1F480,                                     // 20-25
};

const QString& EmojiFamily()
{
    static const QString family = [] {
        const QStringList families = QFontDatabase::families();
        for (const QString& name : {QStringLiteral("Noto Color Emoji"), QStringLiteral("Noto Emoji")})
            if (families.contains(name))
                return name;
        return QString();
    }();
    return family;
}

// Without an emoji font: a plain face with the picture's number, so that
// pictures stay distinct.
void DrawFallback(QPainter& painter, int size, int index)
{
    painter.setRenderHint(QPainter::Antialiasing);
    painter.setPen(QPen(QColor(0xb0, 0x7a, 0x00), 1));
    painter.setBrush(QColor(0xff, 0xd2, 0x3c));
    painter.drawEllipse(QRectF(0.5, 0.5, size - 1, size - 1));
    QFont font(QStringLiteral("Sans"));
    font.setPixelSize(size / 2);
    painter.setFont(font);
    painter.setPen(Qt::black);
    painter.drawText(QRect(0, 0, size, size), Qt::AlignCenter, QString::number(index));
}

QImage Render(char32_t emoji, int index)
{
    constexpr int kScale = 3;
    constexpr int big = TEmoticonImageList::ImageSize * kScale;
    QImage canvas(big, big, QImage::Format_ARGB32_Premultiplied);
    canvas.fill(Qt::transparent);
    {
        QPainter painter(&canvas);
        if (EmojiFamily().isEmpty()) {
            DrawFallback(painter, big, index);
        } else {
            QFont font(EmojiFamily());
            font.setPixelSize(big * 4 / 5);
            painter.setFont(font);
            painter.drawText(QRect(0, 0, big, big), Qt::AlignCenter, QString::fromUcs4(&emoji, 1));
        }
    }
    return canvas.scaled(TEmoticonImageList::ImageSize, TEmoticonImageList::ImageSize, Qt::KeepAspectRatio,
                         Qt::SmoothTransformation);
}

} // namespace

TEmoticonImageList::TEmoticonImageList(bool firstSet, int count) : m_firstSet(firstSet), m_count(count) {}

QPixmap TEmoticonImageList::Pixmap(int index) const
{
    if (index < 0 || index >= m_count)
        return {};
    // Drawn once per picture: the lists live as long as the process.
    static QHash<int, QImage> cache;
    const int key = (m_firstSet ? 0 : 1000) + index;
    auto it = cache.constFind(key);
    if (it == cache.cend())
        it = cache.insert(key, Render(m_firstSet ? kFirstSet[index] : kSecondSet[index], index));
    return QPixmap::fromImage(*it);
}

void TEmoticonImageList::SetBkColor(const QColor& colour)
{
    if (colour == m_bkColor)
        return;
    m_bkColor = colour;
    m_bitmaps.clear();
}

QImage TEmoticonImageList::Bitmap(int index) const
{
    if (const auto it = m_bitmaps.constFind(index); it != m_bitmaps.cend())
        return *it;
    const QPixmap pixmap = Pixmap(index);
    if (pixmap.isNull())
        return {};
    QImage image(pixmap.size(), QImage::Format_RGB32);
    image.fill(m_bkColor);
    {
        QPainter painter(&image);
        painter.drawPixmap(0, 0, pixmap);
    }
    m_bitmaps.insert(index, image);
    return image;
}

TEmoticonImageList& imgMSNEmoticons()
{
    static TEmoticonImageList list(true, 80);
    return list;
}

TEmoticonImageList& imgYahooEmoticons()
{
    static TEmoticonImageList list(false, 26);
    return list;
}
