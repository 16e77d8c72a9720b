/*
 * Draws the shared strokes above the page and, while drawing is on, turns left-button drags into
 * new ones. Points are kept in document coordinates: Offset() is added when the mouse is read and
 * subtracted when painting, so strokes stay with the content as it scrolls. A stroke grows in
 * m_current from press to release and is then handed to OnStroke.
 */
#include "TCoBrowseOverlay.h"

#include "TColorBox.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPolygon>

namespace {

void PaintStroke(QPainter& painter, const TMivoWebDraw& stroke, const QPoint& offset)
{
    if (!stroke.Drawable())
        return;
    QPolygon line;
    line.reserve(stroke.PointCount());
    // Values holds x and y alternately; an unpaired last value is ignored. A stored (10, 220)
    // under offset (0, 200) is painted at (10, 20).
    for (qsizetype i = 0; i + 1 < stroke.Values.size(); i += 2)
        line << QPoint(stroke.Values[i], stroke.Values[i + 1]) - offset;
    painter.setPen(QPen(TColorBox::ToQColor(stroke.Color), TCoBrowseOverlay::PenWidth, Qt::SolidLine, Qt::RoundCap, Qt::RoundJoin));
    painter.drawPolyline(line);
}

} // namespace

TCoBrowseOverlay::TCoBrowseOverlay(const std::vector<TMivoWebDraw>& strokes, QWidget* parent)
    : QWidget(parent), m_strokes(strokes)
{
    setObjectName(QStringLiteral("StrokeLayer"));
    // Until SetDrawing turns this off, clicks pass through to the page below.
    setAttribute(Qt::WA_TransparentForMouseEvents);
    setAttribute(Qt::WA_NoSystemBackground);
    setAttribute(Qt::WA_TranslucentBackground);
    setAutoFillBackground(false);
}

void TCoBrowseOverlay::SetDrawing(bool on)
{
    m_drawing = on;
    setAttribute(Qt::WA_TransparentForMouseEvents, !on);
    setCursor(on ? Qt::CrossCursor : Qt::ArrowCursor);
    // Switching off in mid-drag discards the unfinished stroke without calling OnStroke.
    if (!on)
        m_current.reset();
}

QPoint TCoBrowseOverlay::Offset() const
{
    return ScrollOffset ? ScrollOffset() : QPoint();
}

void TCoBrowseOverlay::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    const QPoint offset = Offset();
    for (const TMivoWebDraw& stroke : m_strokes)
        PaintStroke(painter, stroke, offset);
    if (m_current)
        PaintStroke(painter, *m_current, offset);
}

void TCoBrowseOverlay::mousePressEvent(QMouseEvent* event)
{
    if (!m_drawing || event->button() != Qt::LeftButton) {
        QWidget::mousePressEvent(event);
        return;
    }
    const QPoint at = event->position().toPoint() + Offset();
    m_current = TMivoWebDraw{PenColor ? PenColor() : TColorBox::Red, {at.x(), at.y()}};
    event->accept();
}

void TCoBrowseOverlay::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_drawing || !m_current || !(event->buttons() & Qt::LeftButton)) {
        QWidget::mouseMoveEvent(event);
        return;
    }
    // A stroke the peer would refuse as too long stops growing.
    if (m_current->PointCount() < TMivoWebDraw::MaxPoints) {
        const QPoint at = event->position().toPoint() + Offset();
        m_current->Values << at.x() << at.y();
        update();
    }
    event->accept();
}

void TCoBrowseOverlay::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_drawing || !m_current || event->button() != Qt::LeftButton) {
        QWidget::mouseReleaseEvent(event);
        return;
    }
    // Moved out and reset before OnStroke, so a repaint from the handler does not draw the stroke
    // twice. A click without movement arrives as a single point.
    TMivoWebDraw stroke = std::move(*m_current);
    m_current.reset();
    event->accept();
    if (OnStroke)
        OnStroke(std::move(stroke));
    update();
}
