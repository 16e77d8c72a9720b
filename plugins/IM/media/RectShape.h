#pragma once

#include <QPoint>
#include <QRect>
#include <QWidget>

#include <array>

class RectShapeHandle;

// The selection frame of the screen image editor: a dotted, hollow
// rectangle on the editor that the user moves by its body and resizes by
// eight grab handles (0 top-left, 1 top-middle, 2 top-right, 3 middle-left,
// 4 middle-right, 5 bottom-left, 6 bottom-middle, 7 bottom-right). The
// handles are siblings on the same parent, so that they may stick out of
// the frame.
class RectShape : public QWidget
{
    Q_OBJECT
public:
    static constexpr int MinSide = 20;
    static constexpr int Step = 4;
    static constexpr int HandleSize = 4;

    explicit RectShape(QWidget* parent);
    ~RectShape() override;

    // Gives the frame the bounds, enlarged to at least 20 x 20 pixels.
    void SetBounds(const QRect& bounds);
    bool Locked() const { return m_locked; }
    void SetLocked(bool locked);
    // Puts the handles 2 pixels left of and above their points on the frame
    // and shows them; hides them.
    void PlaceHandles();
    void HideHandles();
    QWidget* Handle(int index) const;
    // While a handle is dragged: the rectangle it would give (parent
    // coordinates); null otherwise.
    QRect ResizingRect() const { return m_resizing ? m_dragRect : QRect(); }

    // The moves of a handle, by the mouse's global position.
    void BeginResize(int handle, const QPoint& global);
    void ResizeTo(const QPoint& global);
    void EndResize();
    // The rectangle a handle drag gives: the handle's edges moved by the
    // offset, rounded toward zero to a multiple of 4 pixels.
    static QRect ResizedRect(const QRect& bounds, int handle, const QPoint& offset);

signals:
    void LockedChanged(bool locked);
    // After every completed move or resize.
    void Changed();

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    std::array<RectShapeHandle*, 8> m_handles {};
    bool m_locked = false;
    bool m_moving = false;
    QPoint m_grab;
    bool m_resizing = false;
    int m_handle = -1;
    QRect m_pressBounds;
    QRect m_dragRect;
};
