/*
 * Displays a whiteboard image with an optional preview shape on top and passes left-button drags
 * to callbacks. The preview is painted over the board on the widget only; the image is not changed
 * by it.
 */
#include "TWhiteboardCanvas.h"

#include "TWhiteboardOpRecord.h"
#include "TWhiteboardPainter.h"

#include <QMouseEvent>
#include <QPainter>

TWhiteboardCanvas::TWhiteboardCanvas(const QImage& board, QWidget* parent) : QWidget(parent), m_board(board)
{
    setObjectName(QStringLiteral("imgBoard"));
    // With the widget as large as the board, mouse positions are board pixels.
    setFixedSize(board.size());
    setAttribute(Qt::WA_OpaquePaintEvent);
    setMouseTracking(false);
}

void TWhiteboardCanvas::SetRubberBand(quint16 type, const QPoint& a, const QPoint& b, const QPen& pen, const QBrush& brush)
{
    m_bandType = type;
    m_a = a;
    m_b = b;
    m_pen = pen;
    m_brush = brush;
    update();
}

void TWhiteboardCanvas::ClearRubberBand()
{
    if (m_bandType == 0)
        return;
    m_bandType = 0;
    update();
}

void TWhiteboardCanvas::paintEvent(QPaintEvent* event)
{
    QPainter painter(this);
    // The same rectangle serves as target and source, so only the part to be repainted is copied.
    painter.drawImage(event->rect(), m_board, event->rect());
    if (m_bandType == 0)
        return;
    painter.setPen(m_pen);
    painter.setBrush(m_brush);
    // A drag up and to the left works too: (50,40) to (10,20) gives a rectangle at (10,20), 40
    // wide and 20 high.
    const QRectF rect = QRectF(QPointF(m_a), QPointF(m_b)).normalized();
    switch (m_bandType) {
    case TWhiteboardOpRecord::Line: painter.drawLine(m_a, m_b); break;
    case TWhiteboardOpRecord::Rectangle: painter.drawRect(rect); break;
    case TWhiteboardOpRecord::Ellipse: painter.drawEllipse(rect); break;
    case TWhiteboardOpRecord::RoundRect:
        // Halved because drawRoundedRect takes radii.
        painter.drawRoundedRect(rect, WhiteboardPaint::CornerSize / 2, WhiteboardPaint::CornerSize / 2, Qt::AbsoluteSize);
        break;
    default: break;
    }
}

void TWhiteboardCanvas::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton)
        return;
    m_pressed = true;
    if (OnPress)
        OnPress(event->position().toPoint());
}

void TWhiteboardCanvas::mouseMoveEvent(QMouseEvent* event)
{
    // Moves also arrive while another button is held; m_pressed lets through only those of a left
    // drag.
    if (m_pressed && OnMove)
        OnMove(event->position().toPoint());
}

void TWhiteboardCanvas::mouseReleaseEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || !m_pressed)
        return;
    // Cleared before the callback, so moves that arrive while it runs are not passed on.
    m_pressed = false;
    if (OnRelease)
        OnRelease(event->position().toPoint());
}
