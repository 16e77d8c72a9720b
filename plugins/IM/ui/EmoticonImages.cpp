/*
 * Hands out emoticon pictures by index from two shared lists. Bitmap builds on Pixmap, so both
 * refuse the same indexes, and a background colour set on a list affects the bitmaps made
 * afterwards.
 */
#include "EmoticonImages.h"

#include <QPainter>

TEmoticonImageList::TEmoticonImageList(bool firstSet, int count) : m_firstSet(firstSet), m_count(count) {}

QPixmap TEmoticonImageList::Pixmap(int index) const
{
    if (index < 0 || index >= m_count)
        return {};
    QPixmap pixmap(ImageSize, ImageSize);
    pixmap.fill(Qt::yellow);
    return pixmap;
}

QImage TEmoticonImageList::Bitmap(int index) const
{
    const QPixmap pixmap = Pixmap(index);
    if (pixmap.isNull())
        return {};
    // This format has no alpha, so the background must be filled in before the picture is drawn.
    QImage image(pixmap.size(), QImage::Format_RGB32);
    image.fill(m_bkColor);
    QPainter painter(&image);
    painter.drawPixmap(0, 0, pixmap);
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
