/*
 * Shows the style choices of the board window's current tool and passes a clicked choice back to
 * it. RowsOf turns the tool into a kind of row, and counting, painting and selecting all start
 * from that kind. No selection is kept here: tool, widths and fill are read from the board each
 * time. The box requests a repaint itself only after SelectRow, so a change made elsewhere shows
 * at the next paint.
 */
#include "TWhiteboardStyleBox.h"

#include "TWhiteboardOpRecord.h"
#include "TfrmMivoWB.h"

#include <QMouseEvent>
#include <QPainter>
#include <QPalette>

namespace {

// The active area of the box.
constexpr int Left = 2, Top = 3, Right = 44, Bottom = 74;
// The entry counts of these tables must agree with RowCount, which bounds the index into them.
constexpr int PenWidths[] = {2, 4, 8, 16};
constexpr int EraserSizes[] = {4, 8, 16};

enum class Rows { None, PenWidth, Fill, Eraser };

Rows RowsOf(quint16 tool)
{
    switch (tool) {
    case TWhiteboardOpRecord::Pen:
    case TWhiteboardOpRecord::Line: return Rows::PenWidth;
    case TWhiteboardOpRecord::Rectangle:
    case TWhiteboardOpRecord::Ellipse:
    case TWhiteboardOpRecord::RoundRect: return Rows::Fill;
    case TWhiteboardOpRecord::Eraser: return Rows::Eraser;
    default: return Rows::None;
    }
}

} // namespace

TWhiteboardStyleBox::TWhiteboardStyleBox(TfrmMivoWB& board, QWidget* parent) : QWidget(parent), m_board(board)
{
    setObjectName(QStringLiteral("pbStyle"));
    setFixedSize(Right + 4, Bottom + 4);
}

int TWhiteboardStyleBox::RowCount() const
{
    switch (RowsOf(m_board.Tool())) {
    case Rows::PenWidth: return 4;
    case Rows::Fill:
    case Rows::Eraser: return 3;
    case Rows::None: break;
    }
    return 0;
}

// Four rows of 18 and three of 24 both fill the 72 pixels from Top to Bottom. The height is never
// 0, even for a tool without rows, so mousePressEvent can divide by it.
int TWhiteboardStyleBox::RowHeight() const
{
    return RowsOf(m_board.Tool()) == Rows::PenWidth ? 18 : 24;
}

// Gives -1, with no row highlighted, when the board's size is not in the table. Fill styles need
// no table: the board's fill number is the row itself.
int TWhiteboardStyleBox::SelectedRow() const
{
    switch (RowsOf(m_board.Tool())) {
    case Rows::PenWidth:
        for (int i = 0; i < 4; ++i)
            if (PenWidths[i] == m_board.PenWidth())
                return i;
        return -1;
    case Rows::Fill: return m_board.Fill();
    case Rows::Eraser:
        for (int i = 0; i < 3; ++i)
            if (EraserSizes[i] == m_board.EraserSize())
                return i;
        return -1;
    case Rows::None: break;
    }
    return -1;
}

void TWhiteboardStyleBox::SelectRow(int row)
{
    // For a tool without rows RowCount is 0, so any row is refused here.
    if (row < 0 || row >= RowCount())
        return;
    switch (RowsOf(m_board.Tool())) {
    case Rows::PenWidth: m_board.SetPenWidth(PenWidths[row]); break;
    case Rows::Fill: m_board.SetFill(row); break;
    case Rows::Eraser: m_board.SetEraserSize(EraserSizes[row]); break;
    case Rows::None: return;
    }
    // Called after the setter, so the board already holds the new value when it is told of the
    // change.
    m_board.StyleChanged();
    update();
}

void TWhiteboardStyleBox::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.fillRect(rect(), palette().color(QPalette::Window));
    painter.setPen(palette().color(QPalette::Mid));
    painter.drawRect(rect().adjusted(0, 0, -1, -1));
    const Rows rows = RowsOf(m_board.Tool());
    const int h = RowHeight();
    for (int i = 0; i < RowCount(); ++i) {
        const QRect row(Left, Top + i * h, Right - Left, h);
        const bool selected = i == SelectedRow();
        const QColor ink = selected ? palette().color(QPalette::HighlightedText) : palette().color(QPalette::WindowText);
        if (selected)
            painter.fillRect(row, palette().color(QPalette::Highlight));
        const QRect sample = row.adjusted(6, 5, -6, -5);
        switch (rows) {
        case Rows::PenWidth:
            // The sample bar is thinner than the wider pens so that it fits an 18-pixel row:
            // widths 2, 4, 8 and 16 are shown 2, 3, 5 and 9 pixels thick.
            painter.fillRect(QRect(row.left() + 4, row.center().y() - PenWidths[i] / 2, row.width() - 8, std::max(1, PenWidths[i] / 2 + 1)),
                             ink);
            break;
        case Rows::Fill:
            // Outline only, outline with grey fill, grey fill.
            painter.setPen(i == 2 ? Qt::NoPen : QPen(ink));
            painter.setBrush(i == 0 ? QBrush(Qt::NoBrush) : QBrush(Qt::gray));
            painter.drawRect(sample);
            break;
        case Rows::Eraser: {
            const int side = EraserSizes[i];
            painter.setPen(ink);
            painter.setBrush(Qt::white);
            // The outline adds one pixel, so the largest sample takes 17 of the row's 24 pixels.
            painter.drawRect(QRect(row.center().x() - side / 2, row.center().y() - side / 2, side, side));
            break;
        }
        case Rows::None: break;
        }
    }
}

void TWhiteboardStyleBox::mousePressEvent(QMouseEvent* event)
{
    const QPoint p = event->position().toPoint();
    if (event->button() != Qt::LeftButton || p.x() < Left || p.x() > Right || p.y() < Top || p.y() > Bottom)
        return;
    // The bounds above keep the offset within 0 to 71, so the result is at most row 3 at height 18
    // and row 2 at height 24.
    SelectRow((p.y() - Top) / RowHeight());
}
