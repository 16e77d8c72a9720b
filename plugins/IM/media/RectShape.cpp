/*
 * Implements a selection frame that is moved by its body and resized by eight separate handle
 * widgets. A drag hides the handles, follows the mouse and at its end puts them back and emits
 * Changed. A move shifts the frame at once, while a resize changes just a pending rectangle, which
 * the parent can draw, and applies it on release. Locking keeps new drags from starting.
 */
#include "RectShape.h"

#include <QMouseEvent>
#include <QPainter>

#include <utility>

// One 4 x 4 black grab handle; its drags resize the frame.
class RectShapeHandle : public QWidget
{
    Q_OBJECT
public:
    RectShapeHandle(RectShape& shape, int index, QWidget* parent) : QWidget(parent), m_shape(shape), m_index(index)
    {
        setObjectName(QStringLiteral("Handle%1").arg(index));
        setFixedSize(RectShape::HandleSize, RectShape::HandleSize);
        // Ordered by handle index: opposite corners share a diagonal cursor, as 0 and 7 do, and
        // opposite sides share a straight one.
        static const Qt::CursorShape cursors[] = {Qt::SizeFDiagCursor, Qt::SizeVerCursor, Qt::SizeBDiagCursor,
                                                  Qt::SizeHorCursor,   Qt::SizeHorCursor, Qt::SizeBDiagCursor,
                                                  Qt::SizeVerCursor,   Qt::SizeFDiagCursor};
        setCursor(cursors[index]);
        hide();
    }

protected:
    void paintEvent(QPaintEvent*) override { QPainter(this).fillRect(rect(), Qt::black); }
    void mousePressEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton && !m_shape.Locked())
            m_shape.BeginResize(m_index, event->globalPosition().toPoint());
    }
    // Passed on without a test, since ResizeTo ignores moves while no resize is running.
    void mouseMoveEvent(QMouseEvent* event) override { m_shape.ResizeTo(event->globalPosition().toPoint()); }
    void mouseReleaseEvent(QMouseEvent* event) override
    {
        if (event->button() == Qt::LeftButton)
            m_shape.EndResize();
    }

private:
    RectShape& m_shape;
    int m_index;
};

RectShape::RectShape(QWidget* parent) : QWidget(parent)
{
    setObjectName(QStringLiteral("RectShape"));
    setCursor(Qt::SizeAllCursor);
    // The handles are children of the frame's parent, not of the frame, and start hidden until
    // PlaceHandles is called.
    for (int i = 0; i < int(m_handles.size()); ++i)
        m_handles[i] = new RectShapeHandle(*this, i, parent);
}

// The handles belong to the parent, so the frame must delete them itself. It joins the parent's
// children before them and is thus destroyed first with the parent, as long as nothing raises it
// above them.
RectShape::~RectShape()
{
    for (RectShapeHandle* handle : m_handles)
        delete handle;
}

QWidget* RectShape::Handle(int index) const
{
    return index >= 0 && index < int(m_handles.size()) ? m_handles[index] : nullptr;
}

void RectShape::SetBounds(const QRect& bounds)
{
    // The position stays and a short side grows right or down: 5 x 50 becomes 20 x 50.
    setGeometry(bounds.x(), bounds.y(), std::max(bounds.width(), MinSide), std::max(bounds.height(), MinSide));
}

void RectShape::SetLocked(bool locked)
{
    // Setting the same state again emits nothing.
    if (m_locked == locked)
        return;
    m_locked = locked;
    setCursor(locked ? Qt::ArrowCursor : Qt::SizeAllCursor);
    emit LockedChanged(locked);
}

// Has to be called after the frame's geometry changes, as the handles do not follow it. A frame at
// (10, 10) of 100 x 60 has its last point at (110, 70), so handle 7 goes to (108, 68).
void RectShape::PlaceHandles()
{
    const QRect r = geometry();
    const int xs[] = {r.x(), r.x() + r.width() / 2, r.x() + r.width()};
    const int ys[] = {r.y(), r.y() + r.height() / 2, r.y() + r.height()};
    const QPoint points[] = {{xs[0], ys[0]}, {xs[1], ys[0]}, {xs[2], ys[0]}, {xs[0], ys[1]},
                             {xs[2], ys[1]}, {xs[0], ys[2]}, {xs[1], ys[2]}, {xs[2], ys[2]}};
    for (int i = 0; i < int(m_handles.size()); ++i) {
        m_handles[i]->move(points[i] - QPoint(2, 2));
        m_handles[i]->show();
        // Keeps the handles above the frame, which would otherwise take their clicks.
        m_handles[i]->raise();
    }
}

void RectShape::HideHandles()
{
    for (RectShapeHandle* handle : m_handles)
        handle->hide();
}

QRect RectShape::ResizedRect(const QRect& bounds, int handle, const QPoint& offset)
{
    // Integer division rounds toward zero.
    const int dx = offset.x() / Step * Step;
    const int dy = offset.y() / Step * Step;
    int left = bounds.x();
    int top = bounds.y();
    int right = bounds.x() + bounds.width();
    int bottom = bounds.y() + bounds.height();
    // A corner belongs to two of these groups and moves two edges; a middle handle moves one.
    if (handle == 0 || handle == 1 || handle == 2)
        top += dy;
    if (handle == 5 || handle == 6 || handle == 7)
        bottom += dy;
    if (handle == 0 || handle == 3 || handle == 5)
        left += dx;
    if (handle == 2 || handle == 4 || handle == 7)
        right += dx;
    // An edge dragged past its opposite turns the rectangle over. With left 10, right 30 and a
    // right handle moved by -40, right becomes -10; the swap gives left -10 and width 20.
    if (left > right)
        std::swap(left, right);
    if (top > bottom)
        std::swap(top, bottom);
    return QRect(left, top, right - left, bottom - top);
}

void RectShape::BeginResize(int handle, const QPoint& global)
{
    if (m_locked)
        return;
    HideHandles();
    m_resizing = true;
    m_handle = handle;
    m_grab = global;
    // Kept for the whole drag: each move is measured from the press, so the rounding to steps does
    // not add up.
    m_pressBounds = geometry();
    m_dragRect = m_pressBounds;
    if (parentWidget()) {
        // With the handle hidden, the parent takes the mouse so that the drag goes on. It is the
        // parent that then receives the moves and the release and has to pass them to ResizeTo and
        // EndResize.
        parentWidget()->grabMouse();
        parentWidget()->update();
    }
}

void RectShape::ResizeTo(const QPoint& global)
{
    if (!m_resizing)
        return;
    m_dragRect = ResizedRect(m_pressBounds, m_handle, global - m_grab);
    if (parentWidget())
        parentWidget()->update();
}

void RectShape::EndResize()
{
    if (!m_resizing)
        return;
    // Cleared before the repaint, so that ResizingRect is null again and the pending outline
    // disappears.
    m_resizing = false;
    // The minimum size is applied here, not during the drag, so the pending rectangle may be
    // smaller, even empty.
    SetBounds(m_dragRect);
    if (parentWidget()) {
        parentWidget()->releaseMouse();
        parentWidget()->update();
    }
    PlaceHandles();
    emit Changed();
}

void RectShape::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setBrush(Qt::NoBrush);
    painter.setPen(QPen(Qt::black, 1, Qt::DotLine));
    // A one-pixel outline reaches one pixel beyond the given size, so the rectangle is shortened
    // to keep its right and bottom edges visible.
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
}

void RectShape::mousePressEvent(QMouseEvent* event)
{
    if (event->button() != Qt::LeftButton || m_locked) {
        QWidget::mousePressEvent(event);
        return;
    }
    m_moving = true;
    // In the frame's own coordinates here, whereas BeginResize stores a global point in the same
    // field.
    m_grab = event->position().toPoint();
    HideHandles();
}

void RectShape::mouseMoveEvent(QMouseEvent* event)
{
    if (!m_moving)
        return;
    // Keeps the grabbed point under the mouse. A frame at (100, 100) grabbed at (10, 10), with the
    // mouse now at (15, 10) inside it, moves to (105, 100).
    move(mapToParent(event->position().toPoint()) - m_grab);
}

void RectShape::mouseReleaseEvent(QMouseEvent* event)
{
    if (!m_moving || event->button() != Qt::LeftButton)
        return;
    m_moving = false;
    PlaceHandles();
    // Also emitted after a plain click, since a press alone starts a move.
    emit Changed();
}

#include "RectShape.moc"
