/*
 * Lays a sheet out in pixels, cuts it into pages and paints each page through the grid's own cell
 * delegate. print() measures the used range, lets bands() split its columns and rows into runs
 * that fit the paper, and gives each pair of runs a page painted by one shared RangePainter. That
 * painter reads cells from its own SheetTableModel through PrintModel, which filters roles by the
 * settings. RangeLayout supplies the positions for painting and for rangeSize(), so the measured
 * and the painted size agree. Settings are held by reference throughout and must outlive the
 * painter.
 */
#include "SheetPrinter.h"

#include "Sheet.h"
#include "SheetCellDelegate.h"
#include "SheetTableModel.h"
#include "Workbook.h"

#include <QApplication>
#include <QIdentityProxyModel>
#include <QPageLayout>
#include <QPainter>
#include <QPrinter>
#include <QStyle>
#include <QStyleOptionButton>
#include <QStyleOptionViewItem>

#include <vector>

namespace workbook {

namespace {

constexpr int kResolution = 96;
// In page pixels: print() takes it off the page height before the scale applies, so the title
// keeps its size at every scale.
constexpr int kTitleHeight = 36;

// The sheet as the grid shows it, less what paper leaves out: background
// colours when asked, and the text of cells printed as check boxes.
class PrintModel : public QIdentityProxyModel {
    Q_OBJECT
public:
    PrintModel(const SheetPrintSettings& settings, QAbstractItemModel* source) : settings_(settings)
    {
        setSourceModel(source);
    }
    QVariant data(const QModelIndex& index, int role) const override
    {
        // An invalid value is what the delegate's paint() reads as no fill, so an empty cell that
        // only had a background skips its item layout too.
        if (role == Qt::BackgroundRole && settings_.ignoreBackgrounds)
            return {};
        if (role == Qt::DisplayRole && settings_.checkboxState) {
            QVariant text = QIdentityProxyModel::data(index, role);
            // Blanks the text only; borders, fonts and fills still come through for a cell that
            // gets a check box.
            if (!text.toString().isEmpty() && settings_.checkboxState(index.column(), index.row()) != 2)
                return QString();
            return text;
        }
        return QIdentityProxyModel::data(index, role);
    }

private:
    const SheetPrintSettings& settings_;
};

// Positions of the columns and rows of one range, in pixels from its
// top-left corner; a hidden row is 0 high.
struct RangeLayout {
    CellRect range;
    std::vector<int> x;  // range.width() + 1 entries
    std::vector<int> y;  // range.height() + 1 entries

    RangeLayout(const Sheet& sheet, const CellRect& r) : range(r)
    {
        x.push_back(0);
        for (int c = r.left; c <= r.right; ++c)
            x.push_back(x.back() + std::max(sheet.columnWidth(c), 0));
        y.push_back(0);
        for (int row = r.top; row <= r.bottom; ++row)
            y.push_back(y.back() + (sheet.isRowVisible(row) ? std::max(sheet.rowHeight(row), 0) : 0));
    }
    // The rectangle of cells (may reach outside the range, clipped later).
    QRect rect(const CellRect& cells) const
    {
        // Clamping the index cuts a merge to the part inside the range. With columns 2 to 4 of
        // widths 50, 0 and 70, x is {0, 50, 50, 120}; a merge over columns 1 to 3 runs from x[0] =
        // 0 to x[2] - 1 = 49. The -1 is there because QRect's corner constructor includes the
        // bottom-right pixel, so a column of width 0 gives an empty rectangle.
        const auto cx = [&](int c) { return x[std::size_t(std::clamp(c - range.left, 0, range.width()))]; };
        const auto cy = [&](int r) { return y[std::size_t(std::clamp(r - range.top, 0, range.height()))]; };
        return QRect(QPoint(cx(cells.left), cy(cells.top)), QPoint(cx(cells.right + 1) - 1, cy(cells.bottom + 1) - 1));
    }
    QSize size() const { return QSize(x.back(), y.back()); }
};

class RangePainter {
public:
    RangePainter(Workbook& book, int sheet, const SheetPrintSettings& settings)
        : book_(book), sheet_(sheet), settings_(settings), model_(&book, sheet), print_(settings, &model_)
    {
    }

    void paint(QPainter& painter, const CellRect& range) const
    {
        const Sheet& sheet = book_.sheet(sheet_);
        const RangeLayout layout(sheet, range);
        painter.save();
        painter.setClipRect(QRect(QPoint(0, 0), layout.size()));
        // A merge is painted once, from its top-left cell, even when that cell lies on another
        // page. Each page lays the text out anew in its own part of the merge.
        for (const CellRect& m : sheet.merges())
            if (m.intersects(range))
                paintCell(painter, m.left, m.top, layout.rect(m));
        sheet.forEachCell(range, [&](int col, int row, const Cell&) {
            if (sheet.mergeAt(col, row) || !sheet.isRowVisible(row))
                return;
            paintCell(painter, col, row, layout.rect(CellRect::cell(col, row)));
        });
        painter.restore();
    }

private:
    void paintCell(QPainter& painter, int col, int row, const QRect& rect) const
    {
        // Hidden rows and zero-width columns end here, also for a merge whose rows are all hidden.
        if (rect.width() <= 0 || rect.height() <= 0)
            return;
        const QModelIndex index = print_.index(row, col);
        if (!index.isValid())
            return;
        QStyleOptionViewItem option;
        option.rect = rect;
        // Neither selected nor focused, so no highlight reaches the paper.
        option.state = QStyle::State_Enabled;
        option.font = QApplication::font();
        option.palette = QApplication::palette();
        option.fontMetrics = QFontMetrics(option.font);
        delegate_.paint(&painter, option, index);
        // Asks the book, not print_: PrintModel has already blanked the text of a check box cell,
        // so every box would be missed.
        if (!settings_.checkboxState || book_.displayText(sheet_, col, row).isEmpty())
            return;
        const int state = settings_.checkboxState(col, row);
        if (state != 0 && state != 1)
            return;
        QStyleOptionButton box;
        // At most 13 pixels, less in a tight cell to leave a pixel on each side: a row 12 high
        // gets a box of 10.
        const int side = std::min({13, rect.width() - 2, rect.height() - 2});
        box.rect = QRect(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
        box.state = QStyle::State_Enabled | (state == 0 ? QStyle::State_On : QStyle::State_Off);
        box.palette = QApplication::palette();
        QApplication::style()->drawPrimitive(QStyle::PE_IndicatorCheckBox, &box, &painter);
    }

    Workbook& book_;
    int sheet_;
    const SheetPrintSettings& settings_;
    // Must stay declared before print_: members are built in this order, and print_ connects to
    // the model in its constructor. Destruction runs in reverse, so the proxy goes first.
    SheetTableModel model_;
    PrintModel print_;
    SheetCellDelegate delegate_;
};

// Cuts [first, last] into runs whose sizes add up to at most `room` each;
// an item larger than the room is a run of its own.
std::vector<std::pair<int, int>> bands(int first, int last, const std::function<int(int)>& size, double room)
{
    std::vector<std::pair<int, int>> out;
    int start = first;
    double used = 0;
    for (int i = first; i <= last; ++i) {
        const int s = size(i);
        // The test i > start keeps a run from being empty when its first item alone exceeds the
        // room. Sizes 40, 40, 40 and 150 with room 100 give the index runs 0-1, 2-2 and 3-3.
        if (i > start && used + s > room) {
            out.emplace_back(start, i - 1);
            start = i;
            used = 0;
        }
        used += s;
    }
    if (start <= last)
        out.emplace_back(start, last);
    return out;
}

} // namespace

void SheetPrinter::setUpPrinter(QPrinter& printer, const SheetPrintSettings& settings)
{
    printer.setResolution(kResolution);
    printer.setPageSize(QPageSize(QPageSize::A4));
    printer.setPageOrientation(settings.landscape ? QPageLayout::Landscape : QPageLayout::Portrait);
    printer.setPageMargins(QMarginsF(10, 10, 10, 10), QPageLayout::Millimeter);
}

QSize SheetPrinter::rangeSize(const Workbook& book, int sheet, const CellRect& range)
{
    return RangeLayout(book.sheet(sheet), range).size();
}

QSizeF SheetPrinter::paintRange(Workbook& book, int sheet, const CellRect& range, const SheetPrintSettings& settings,
                                QPainter& painter, const QPointF& topLeft)
{
    const double factor = std::max(settings.scale, 1) / 100.0;
    painter.save();
    // Translating before scaling keeps topLeft in the caller's units, whatever the scale.
    painter.translate(topLeft);
    painter.scale(factor, factor);
    RangePainter(book, sheet, settings).paint(painter, range);
    painter.restore();
    return QSizeF(rangeSize(book, sheet, range)) * factor;
}

int SheetPrinter::print(Workbook& book, int sheet, const SheetPrintSettings& settings, QPrinter& printer)
{
    const Sheet& s = book.sheet(sheet);
    const double factor = std::clamp(settings.scale, 10, 400) / 100.0;
    const QRect page = printer.pageLayout().paintRectPixels(printer.resolution());
    const int titleHeight = settings.title.isEmpty() ? 0 : kTitleHeight;
    // An empty sheet counts as one cell, so it still yields a page, with the title if there is
    // one.
    const int lastCol = std::max(s.usedColumnCount(), 1) - 1;
    const int lastRow = std::max(s.usedRowCount(), 1) - 1;
    // The room is converted to unscaled sheet pixels: a page 1000 wide at 50 percent holds columns
    // adding up to 2000.
    const auto columns = bands(0, lastCol, [&](int c) { return std::max(s.columnWidth(c), 0); }, page.width() / factor);
    const auto rows = bands(0, lastRow, [&](int r) { return s.isRowVisible(r) ? std::max(s.rowHeight(r), 0) : 0; },
                            (page.height() - titleHeight) / factor);

    QPainter painter;
    if (!painter.begin(&printer))
        return 0;
    RangePainter cells(book, sheet, settings);
    int pages = 0;
    for (const auto& [colFrom, colTo] : columns)
        for (const auto& [rowFrom, rowTo] : rows) {
            // begin() has already opened the first page, so a new one is asked for only from the
            // second on.
            if (pages++ > 0)
                printer.newPage();
            if (titleHeight > 0) {
                QFont font = QApplication::font();
                font.setPointSize(14);
                font.setBold(true);
                painter.setFont(font);
                painter.setPen(Qt::black);
                painter.drawText(QRect(0, 0, page.width(), titleHeight), Qt::AlignCenter, settings.title);
            }
            const CellRect range{colFrom, rowFrom, colTo, rowTo};
            const QSize size = rangeSize(book, sheet, range);
            // Centres the band across the page: 600 scaled pixels on a page of 1000 start at 200.
            // A band wider than the page starts at 0 and loses its right end rather than both.
            const double left = std::max(0.0, (page.width() - size.width() * factor) / 2);
            painter.save();
            painter.translate(left, titleHeight);
            painter.scale(factor, factor);
            cells.paint(painter, range);
            painter.restore();
        }
    painter.end();
    return pages;
}

} // namespace workbook

#include "SheetPrinter.moc"
