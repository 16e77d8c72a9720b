#pragma once

#include <QBrush>
#include <QPen>
#include <QWidget>

#include <functional>

// Shows the board image at its full size and, on top of it, the rubber band
// of the shape being dragged; the band lives only on the screen, never in
// the board.
class TWhiteboardCanvas : public QWidget
{
    Q_OBJECT
public:
    TWhiteboardCanvas(const QImage& board, QWidget* parent = nullptr);

    // Left-button press, move while pressed, release, in board pixels.
    std::function<void(const QPoint&)> OnPress;
    std::function<void(const QPoint&)> OnMove;
    std::function<void(const QPoint&)> OnRelease;

    // The band of a line (2), rectangle (3), ellipse (4) or rounded
    // rectangle (5) between two points.
    void SetRubberBand(quint16 type, const QPoint& a, const QPoint& b, const QPen& pen, const QBrush& brush);
    void ClearRubberBand();
    quint16 RubberBandType() const { return m_bandType; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    const QImage& m_board;
    quint16 m_bandType = 0;
    QPoint m_a, m_b;
    QPen m_pen;
    QBrush m_brush;
    bool m_pressed = false;
};
