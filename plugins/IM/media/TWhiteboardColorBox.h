#pragma once

#include <QWidget>

#include <array>

class TfrmMivoWB;

// The current colour in a 32 x 32 swatch, then 28 palette cells of 16 x 16
// in two rows of 14. A press in a cell picks its colour; a double-click
// lets the user replace the cell's colour.
class TWhiteboardColorBox : public QWidget
{
    Q_OBJECT
public:
    explicit TWhiteboardColorBox(TfrmMivoWB& board, QWidget* parent = nullptr);

    QColor Cell(int index) const;
    void SetCell(int index, const QColor& color);
    // The cell at a point, -1 outside the cells' inner 2..13 pixels.
    static int CellAt(const QPoint& point);
    static QRect CellRect(int index);

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseDoubleClickEvent(QMouseEvent* event) override;

private:
    TfrmMivoWB& m_board;
    std::array<QColor, 28> m_cells;
};
