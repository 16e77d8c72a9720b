/*
 * Lays out a one-page report on a white panel of fixed size and paints the same layout on a
 * printer. A caller first picks the orientation, adds labels, fills captions, cell texts and
 * column widths, then calls BuildTable, which turns them into a workbook sheet shown by a grid
 * view on the panel. Positions on the panel serve as the coordinates of the printed page, so
 * Render reads them back from the labels and the grid and scales them together. Clear must come
 * between two reports when one instance is reused, because labels pile up until then.
 */
#include "TPrintContainerForm.h"

#include "SheetGridView.h"
#include "SheetPrinter.h"

#include <QHeaderView>
#include <QLabel>
#include <QPainter>
#include <QPrinter>
#include <QScrollArea>
#include <QVBoxLayout>

namespace {

// Panel sizes in pixels; the chosen width is what HorzPosition aligns against and what Render
// scales to the page.
constexpr QSize kPortrait(670, 1020);
constexpr QSize kLandscape(1023, 670);
// Line style meaning "do not touch this edge"; the table in BorderStyleEdges writes it as 14.
constexpr int kLeave = 14;

} // namespace

TPrintContainerForm::TPrintContainerForm(QWidget* parent) : TZarnCustomForm(parent)
{
    setObjectName(QStringLiteral("TPrintContainerForm"));
    setWindowTitle(QStringLiteral("打印"));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    layout->addWidget(scroll);
    pnlContainer_ = new QWidget;
    pnlContainer_->setObjectName(QStringLiteral("pnlContainer"));
    pnlContainer_->setAutoFillBackground(true);
    QPalette white = pnlContainer_->palette();
    white.setColor(QPalette::Window, Qt::white);
    pnlContainer_->setPalette(white);
    scroll->setWidget(pnlContainer_);
    book_.addSheet(QStringLiteral("Table"));
    table_ = new workbook::SheetGridView(pnlContainer_);
    table_->setObjectName(QStringLiteral("grdTable"));
    table_->horizontalHeader()->hide();
    table_->verticalHeader()->hide();
    table_->setShowGrid(true);
    table_->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    table_->setFrameShape(QFrame::NoFrame);
    // The grid stays hidden until BuildTable has given it a sheet and a size.
    table_->hide();
    // Gives the panel its first size; without it HorzPosition would have no meaningful width to
    // align against.
    SetLandscape(false);
    resize(kLandscape + QSize(24, 24));
}

TPrintContainerForm* TPrintContainerForm::Instance()
{
    // The QPointer turns null when the window is deleted, so the next call makes a new one instead
    // of returning a dangling pointer.
    static QPointer<TPrintContainerForm> instance;
    if (!instance)
        instance = new TPrintContainerForm;
    return instance;
}

void TPrintContainerForm::Clear()
{
    // A label already deleted elsewhere has left a null pointer here, and deleting null does
    // nothing.
    for (const QPointer<QLabel>& label : labels_)
        delete label.data();
    labels_.clear();
    captions_.clear();
    cells_.clear();
    style_.ColumnWidths.clear();
    book_.clear();
    // The empty sheet is put back at once because DrawBorders and Render address sheet 0 by
    // number.
    book_.addSheet(QStringLiteral("Table"));
    // A left of -1 marks "no table", which Render tests before painting.
    tableRange_ = {-1, -1, -1, -1};
    table_->hide();
}

void TPrintContainerForm::SetLandscape(bool landscape)
{
    landscape_ = landscape;
    pnlContainer_->setFixedSize(landscape ? kLandscape : kPortrait);
}

void TPrintContainerForm::SetTableSize(int rows, int columns)
{
    // Negative counts become 0; cast to size_t they would ask for a huge allocation.
    rows = std::max(rows, 0);
    columns = std::max(columns, 0);
    // Captions, cells and widths are all replaced, so texts filled in before this call are lost.
    // Every row starts with one empty string per column, ready to be assigned by index.
    captions_ = QStringList(columns);
    cells_.assign(std::size_t(rows), QStringList(columns));
    style_.ColumnWidths.assign(std::size_t(columns), workbook::Sheet::kDefaultColumnWidth);
}

// Works on the panel's current width, so a later SetLandscape does not move what is already
// placed. On the portrait panel, 670 wide, something 100 wide gets (670 - 100) / 2 = 285 when
// centred and 670 - 100 - 10 = 560 when right-aligned. Anything as wide as the panel or wider
// starts at 1.
int TPrintContainerForm::HorzPosition(int width, int alignment) const
{
    const int cw = pnlContainer_->width();
    switch (alignment) {
    case AlignCenter: return width < cw ? (cw - width) / 2 : 1;
    case AlignRight: return width < cw ? cw - width - 10 : 1;
    default: return 1;
    }
}

QLabel* TPrintContainerForm::AddText(const QString& text, int alignment, const QFont& font, int top, int left)
{
    auto* label = new QLabel(text, pnlContainer_);
    label->setFont(font);
    label->setAttribute(Qt::WA_TranslucentBackground);
    // The label must have its final size before the move, since centring and right alignment use
    // its width.
    label->adjustSize();
    // `left` counts for AlignLeft only; the other alignments compute their own.
    label->move(alignment == AlignLeft ? left : HorzPosition(label->width(), alignment), top);
    label->show();
    labels_.append(label);
    return label;
}

void TPrintContainerForm::PlaceControl(QWidget* control, int alignment, int top, int left)
{
    control->move(alignment == AlignLeft ? left : HorzPosition(control->width(), alignment), top);
}

void TPrintContainerForm::PlaceTable(int alignment, int top, int left)
{
    // Uses the grid's present width, so a centred or right-aligned table has to be built first.
    PlaceControl(table_, alignment, top, left);
}

// Rebuilds the sheet from nothing on each call, so changed texts or widths show only after calling
// it again. Workbook columns and rows count from 0 here: captions go to row 1 and the first line
// of cells to row 2, both from column 1.
void TPrintContainerForm::BuildTable()
{
    using namespace workbook;
    book_.clear();
    const int s = book_.addSheet(QStringLiteral("Table"));
    Sheet& sheet = book_.sheet(s);
    const int columns = int(captions_.size());
    CellStyle head;
    head.bold = true;
    head.alignment = HorizontalAlignment::Center;
    CellStyle body;
    body.wrap = true;
    int width = 0;
    for (int c = 0; c < columns; ++c) {
        book_.setCellRawText(s, c + 1, 1, captions_[c]);
        book_.setCellStyle(s, c + 1, 1, head);
        // Callers can change the width list through PrintStyle(), so a column without an entry
        // gets the default width.
        const int w = c < int(style_.ColumnWidths.size()) ? style_.ColumnWidths[std::size_t(c)] : Sheet::kDefaultColumnWidth;
        sheet.setColumnWidth(c + 1, w);
        width += w;
    }
    // A row shorter than the captions leaves its remaining cells empty, and texts beyond the last
    // caption are dropped.
    for (std::size_t r = 0; r < cells_.size(); ++r)
        for (int c = 0; c < columns && c < cells_[r].size(); ++c) {
            book_.setCellRawText(s, c + 1, int(r) + 2, cells_[r][c]);
            book_.setCellStyle(s, c + 1, int(r) + 2, body);
        }
    // The table starts at B2: column A and row 1 take no room.
    sheet.setColumnWidth(0, 0);
    // Hiding column 0 and row 0 lets the size below be measured from the sheet's corner without
    // adding anything.
    sheet.setRowHeight(0, 0);
    // Right and bottom are inclusive: 3 captions and 4 rows give columns 1 to 3 and rows 1 to 5.
    // Without captions the range still spans one column.
    tableRange_ = CellRect{1, 1, std::max(columns, 1), int(cells_.size()) + 1};
    DrawBorders(tableRange_, 5);
    table_->setSheet(&book_, s);
    const QSize size = SheetPrinter::rangeSize(book_, s, CellRect{0, 0, tableRange_.right, tableRange_.bottom});
    table_->resize(width + 3, size.height() + 3);
    table_->show();
}

TPrintContainerForm::BorderEdges TPrintContainerForm::BorderStyleEdges(int style)
{
    static const BorderEdges table[] = {
        {0, 0, 0, 0, 1},     {14, 14, 14, 6, 1}, {14, 1, 14, 5, 1}, {14, 14, 14, 1, 1},
        {14, 14, 14, 5, 1},  {1, 1, 1, 1, 1},    {1, 14, 14, 14, 1}, {14, 1, 14, 1, 1},
        {1, 1, 1, 14, 1},    {14, 1, 14, 14, 1}, {1, 14, 6, 5, 1},  {5, 5, 5, 0, 1},
    };
    // An unknown style yields "leave" for every edge, so DrawBorders then changes nothing.
    if (style < 0 || style >= int(std::size(table)))
        return {kLeave, kLeave, kLeave, kLeave, kLeave};
    return table[style];
}

// Visits each cell and picks the outer line style for sides on the rim of the range and the inner
// one for the rest. Style 2, {14, 1, 14, 5, 1}, draws top, bottom and all inner lines but leaves
// the left and right rim as they were.
void TPrintContainerForm::DrawBorders(const workbook::CellRect& range, int style)
{
    using namespace workbook;
    const BorderEdges edges = BorderStyleEdges(style);
    // An edge takes its line style unless told to stay (14), and only
    // style 0 clears edges with line style 0.
    const auto apply = [&](int col, int row, std::uint8_t side, int line) {
        if (line == kLeave || (line == 0 && style != 0))
            return;
        // The style is read, changed in one border bit and written back, so bold, wrapping and the
        // other sides survive.
        CellStyle s = book_.cellStyle(0, col, row);
        s.borders = line == 0 ? std::uint8_t(s.borders & ~side) : std::uint8_t(s.borders | side);
        book_.setCellStyle(0, col, row, s);
    };
    for (int row = range.top; row <= range.bottom; ++row)
        for (int col = range.left; col <= range.right; ++col) {
            apply(col, row, BorderLeft, col == range.left ? edges.Left : edges.Inner);
            apply(col, row, BorderTop, row == range.top ? edges.Top : edges.Inner);
            apply(col, row, BorderRight, col == range.right ? edges.Right : edges.Inner);
            apply(col, row, BorderBottom, row == range.bottom ? edges.Bottom : edges.Inner);
        }
}

void TPrintContainerForm::Render(QPainter& painter, const QRectF& page)
{
    const QSize size = pnlContainer_->size();
    // Shrinks to the page width but does not enlarge: a page 335 wide halves the portrait panel,
    // while one 1340 wide keeps factor 1 and gets (1340 - 670) / 2 = 335 on the left.
    const double factor = std::min(1.0, page.width() / size.width());
    painter.save();
    painter.translate(page.left() + (page.width() - size.width() * factor) / 2, page.top());
    painter.scale(factor, factor);
    for (const QPointer<QLabel>& label : labels_) {
        // Skips labels deleted since AddText.
        if (!label)
            continue;
        painter.setFont(label->font());
        painter.setPen(Qt::black);
        painter.drawText(label->geometry(), Qt::AlignLeft | Qt::AlignVCenter, label->text());
    }
    if (tableRange_.left >= 0) {
        workbook::SheetPrintSettings settings;
        settings.ignoreBackgrounds = false;
        // The grid's place on the panel is the origin, so the table follows PlaceTable; the cells
        // themselves come from the workbook, not from the widget.
        workbook::SheetPrinter::paintRange(book_, 0, tableRange_, settings, painter,
                                           QPointF(table_->x(), table_->y()));
    }
    painter.restore();
}

void TPrintContainerForm::Print(QPrinter& printer)
{
    QPainter painter;
    // When the printer cannot be started, nothing is painted and the caller is not told.
    if (!painter.begin(&printer))
        return;
    Render(painter, printer.pageLayout().paintRectPixels(printer.resolution()));
    painter.end();
}
