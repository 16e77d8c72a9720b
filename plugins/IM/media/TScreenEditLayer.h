#pragma once

#include <QColor>
#include <QFont>
#include <QImage>
#include <QList>
#include <QPoint>
#include <QWidget>

#include <optional>
#include <utility>

class QPlainTextEdit;

// The edit layer of the screen image editor: a copy of the selected region
// on which arrows, rectangles, ellipses and red text are drawn, with the six
// most recent states kept for undo.
class TScreenEditLayer : public QWidget
{
    Q_OBJECT
public:
    enum Tool { Arrow = 0, Rectangle = 1, Ellipse = 2, Text = 3 };
    static constexpr int UndoDepth = 6;

    explicit TScreenEditLayer(QWidget* parent);

    // Takes the region to annotate; the history starts with it.
    void Begin(const QImage& region);
    // Drops the annotations, the text box and the history.
    void End();
    const QImage& Picture() const { return m_picture; }

    void SetTool(Tool tool) { m_tool = tool; }
    Tool CurrentTool() const { return m_tool; }
    void SetPenColor(const QColor& colour);
    QColor PenColor() const { return m_pen; }
    void SetFontSize(int points);
    QPlainTextEdit* TextBox() const { return m_textBox; }
    int UndoCount() const { return int(m_undo.size()); }

    // Keeps the picture as it is now; the oldest state goes beyond six.
    void PushUndo();
    // Back to the last kept state, which is dropped; nothing when only one
    // is left. Whether it took effect.
    bool Undo();
    // Draws a non-empty text of the visible text box into the picture and
    // hides the box.
    void CommitText();

    // The rectangle a drag spans, from the smaller to the larger
    // coordinates (the far corner outside it).
    static QRect Span(const QPoint& a, const QPoint& b);
    // The two strokes of an arrow's head from the tip; none for a line of
    // length 0.
    static std::optional<std::pair<QPoint, QPoint>> ArrowHead(const QPoint& start, const QPoint& tip);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;

private:
    void DrawShape(QPainter& painter, const QPoint& from, const QPoint& to) const;
    void ShowTextBox(const QRect& dragged);
    void GrowTextBox();

    QImage m_picture;
    QList<QImage> m_undo;
    Tool m_tool = Arrow;
    QColor m_pen = Qt::red;
    QFont m_font;
    bool m_dragging = false;
    QPoint m_start;
    QPoint m_current;
    QPlainTextEdit* m_textBox = nullptr;
};
