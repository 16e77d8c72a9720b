/*
 * Draws a header in two rows by letting the base class paint the ordinary sections first and then
 * painting captions across groups of them. setBands replaces the groups and asks for a repaint;
 * bandOf tells paintSection which columns must leave the upper half free for paintEvent to fill.
 */
#include "TBandedHeaderView.h"

#include <QPainter>
#include <QStyleOptionHeader>
#include <algorithm>

TBandedHeaderView::TBandedHeaderView(QWidget* parent) : QHeaderView(Qt::Horizontal, parent)
{
    setSectionsClickable(true);
    setHighlightSections(false);
}

void TBandedHeaderView::setBands(std::vector<Band> bands)
{
    bands_ = std::move(bands);
    updateGeometries();
    viewport()->update();
}

const TBandedHeaderView::Band* TBandedHeaderView::bandOf(int logicalIndex) const
{
    // Both ends belong to the band, and where bands overlap the first in the list wins.
    for (const Band& band : bands_) {
        if (logicalIndex >= band.first && logicalIndex <= band.last)
            return &band;
    }
    return nullptr;
}

QSize TBandedHeaderView::sizeHint() const
{
    QSize size = QHeaderView::sizeHint();
    size.setHeight(size.height() * 2);
    return size;
}

void TBandedHeaderView::paintSection(QPainter* painter, const QRect& rect, int logicalIndex) const
{
    // Columns of a band take the lower row; the band is painted over the
    // upper row afterwards.
    QRect own = rect;
    // A section 50 pixels high starts at 25 when banded and keeps its bottom edge.
    if (bandOf(logicalIndex))
        own.setTop(rect.top() + rect.height() / 2);
    QHeaderView::paintSection(painter, own, logicalIndex);
}

void TBandedHeaderView::paintEvent(QPaintEvent* event)
{
    // The sections must be painted before the bands, which would otherwise be covered.
    QHeaderView::paintEvent(event);
    QPainter painter(viewport());
    const int half = viewport()->height() / 2;
    for (const Band& band : bands_) {
        int left = -1;
        int right = -1;
        // The count() check lets a band reach past the last column without asking for sections
        // that do not exist.
        for (int column = band.first; column <= band.last && column < count(); ++column) {
            if (isSectionHidden(column))
                continue;
            const int x = sectionViewportPosition(column);
            left = left < 0 ? x : std::min(left, x);
            // Visible columns at 100 and 180, 80 and 60 wide, give a band from 100 to 240.
            right = std::max(right, x + sectionSize(column));
        }
        if (left < 0)
            continue;
        QStyleOptionHeader option;
        initStyleOption(&option);
        option.rect = QRect(left, 0, right - left, half);
        option.section = band.first;
        option.text = band.caption;
        option.textAlignment = Qt::AlignCenter;
        option.position = QStyleOptionHeader::Middle;
        style()->drawControl(QStyle::CE_Header, &option, &painter, this);
    }
}
