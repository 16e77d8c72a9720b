/*
 * Paints a palette strip beside the current colour and turns clicks on it into colour choices. The
 * cells' colours live here, while the current colour is held by the board window and read from it
 * at each paint. Painting and hit testing depend on the same cell geometry, so a change to one has
 * to be matched in the other.
 */
#include "TWhiteboardColorBox.h"

#include "TModalGuard.h"
#include "TWhiteboardPainter.h"
#include "TfrmMivoWB.h"

#include <QColorDialog>
#include <QMouseEvent>
#include <QPainter>

namespace {
constexpr int Swatch = 32;
constexpr int CellSide = 16;
constexpr int PerRow = 14;
} // namespace

TWhiteboardColorBox::TWhiteboardColorBox(TfrmMivoWB& board, QWidget* parent) : QWidget(parent), m_board(board)
{
    setObjectName(QStringLiteral("pbColor"));
    setFixedSize(Swatch + PerRow * CellSide + 2, Swatch + 2);
    for (int i = 0; i < 28; ++i)
        m_cells[size_t(i)] = WhiteboardPaint::ToColor(TfrmMivoWB::InitialPalette()[size_t(i)]);
}

QColor TWhiteboardColorBox::Cell(int index) const
{
    return index >= 0 && index < 28 ? m_cells[size_t(index)] : QColor();
}

void TWhiteboardColorBox::SetCell(int index, const QColor& color)
{
    if (index < 0 || index >= 28)
        return;
    m_cells[size_t(index)] = color;
    update();
}

QRect TWhiteboardColorBox::CellRect(int index)
{
    // Cells are numbered row by row: index 15 has column 1 and row 1, so its rectangle starts at
    // (48, 16).
    return QRect(Swatch + (index % PerRow) * CellSide, (index / PerRow) * CellSide, CellSide, CellSide);
}

int TWhiteboardColorBox::CellAt(const QPoint& point)
{
    // Checked before dividing, because integer division rounds toward zero and y = -5 would
    // otherwise land in row 0.
    if (point.x() < Swatch || point.y() < 0 || point.y() >= 2 * CellSide)
        return -1;
    const int column = (point.x() - Swatch) / CellSide;
    const int row = point.y() / CellSide;
    if (column >= PerRow)
        return -1;
    const int inX = (point.x() - Swatch) % CellSide;
    const int inY = point.y() % CellSide;
    if (inX < 2 || inX > 13 || inY < 2 || inY > 13)
        return -1;
    return row * PerRow + column;
}

void TWhiteboardColorBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(Qt::gray);
    painter.setBrush(m_board.CurrentColor());
    painter.drawRect(2, 2, Swatch - 5, Swatch - 5);
    for (int i = 0; i < 28; ++i) {
        // drawRect's outline adds a pixel on the right and bottom, so this 11-pixel rectangle
        // covers pixels 2 to 13 of the cell, the part CellAt accepts.
        const QRect cell = CellRect(i).adjusted(2, 2, -3, -3);
        painter.setBrush(m_cells[size_t(i)]);
        painter.drawRect(cell);
    }
}

void TWhiteboardColorBox::mousePressEvent(QMouseEvent* event)
{
    const int cell = CellAt(event->position().toPoint());
    if (event->button() != Qt::LeftButton || cell < 0)
        return;
    m_board.SetCurrentColor(m_cells[size_t(cell)]);
    update();
}

void TWhiteboardColorBox::mouseDoubleClickEvent(QMouseEvent* event)
{
    const int cell = CellAt(event->position().toPoint());
    // Qt delivers a press before the double-click, so the cell's old colour is already current
    // here and stays so when the dialog is cancelled.
    if (event->button() != Qt::LeftButton || cell < 0)
        return;
    // The board may end (the peer closed it) while the dialog is open: it
    // goes once the dialog returns.
    const QColor chosen = TModalGuard::Ask(this, [&] { return QColorDialog::getColor(m_cells[size_t(cell)], this); });
    if (!chosen.isValid() || TModalGuard::Closing(this))
        return;
    m_cells[size_t(cell)] = chosen;
    m_board.SetCurrentColor(chosen);
    update();
}
