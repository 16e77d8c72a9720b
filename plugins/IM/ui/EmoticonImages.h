#pragma once

#include <QColor>
#include <QImage>
#include <QPixmap>

// One of the main window's two emoticon picture lists. The pictures are
// our own, drawn once per process; an index the list does not hold gives
// a null picture.
class TEmoticonImageList
{
public:
    TEmoticonImageList(bool firstSet, int count);

    bool FirstSet() const { return m_firstSet; }
    int Count() const { return m_count; }
    static constexpr int ImageSize = 19;

    // The list's background colour (the preference "color_bg"); pictures
    // drawn into a bitmap are laid on it.
    QColor BkColor() const { return m_bkColor; }
    void SetBkColor(const QColor& colour) { m_bkColor = colour; }

    QPixmap Pixmap(int index) const;
    // The picture on the background colour, opaque, for RTF.
    QImage Bitmap(int index) const;

private:
    bool m_firstSet;
    int m_count;
    QColor m_bkColor = Qt::white;
};

// The process-wide lists: the first set (80 pictures) and the second (26).
TEmoticonImageList& imgMSNEmoticons();
TEmoticonImageList& imgYahooEmoticons();
