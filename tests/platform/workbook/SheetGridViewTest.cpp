/*
 * Drives a SheetGridView over a small in-memory workbook and checks both directions: what the book
 * holds must show in the view, and what is entered in the view must reach the book or be refused.
 * Changes written straight to the book come back as model signals, which the tests record with
 * signal spies to tell single-cell repaints, one whole-sheet repaint and a model reset apart.
 * Text, colours, fonts and borders are read through item roles, while spans, sizes and hidden rows
 * are read from the view itself. The fixture's book is protected at the start, so tests about
 * editing depend on each cell's locked flag.
 */
#include "QtPrinters.h"
#include "SheetCellDelegate.h"
#include "SheetGridView.h"
#include "SheetTableModel.h"
#include "Workbook.h"

#include <QAbstractItemModelTester>
#include <QApplication>
#include <QColor>
#include <QFont>
#include <QHeaderView>
#include <QInputMethodEvent>
#include <QLineEdit>
#include <QSignalSpy>
#include <QStyledItemDelegate>
#include <QTest>
#include <gtest/gtest.h>

using namespace workbook;

namespace {

// A small form: a title merged over A1:C1, a locked label, an unlocked
// input, a formula, a hidden row.
struct GridFixture : ::testing::Test {
    // The view is given a pointer to the book, so the book is declared first and destroyed last.
    Workbook book;
    SheetGridView view;

    void SetUp() override
    {
        const int s = book.addSheet(QStringLiteral("Form"));
        book.setCellRawText(s, 0, 0, QStringLiteral("Title"));
        book.mergeCells(s, {0, 0, 2, 0});
        book.setCellRawText(s, 0, 1, QStringLiteral("Amount"));
        CellStyle input;
        // B2 is the one cell unlocked here; the others keep the default, which
        // LockedCellsRefuseInputWhileProtected shows to be locked.
        input.locked = false;
        input.background = 39;
        input.numberFormat = 4;
        input.alignment = HorizontalAlignment::Right;
        input.borders = BorderLeft | BorderBottom;
        book.setCellValue(s, 1, 1, CellValue::number(1234.5));
        book.setCellStyle(s, 1, 1, input);
        CellStyle bold;
        bold.bold = true;
        bold.fontColour = 2;
        book.setCellText(s, 2, 1, QStringLiteral("=B2*2"));
        book.setCellStyle(s, 2, 1, bold);
        // Copied from bold, so C3 also has the bold font and colour 2, and differs from C2 in the
        // hidden flag alone.
        CellStyle hidden = bold;
        hidden.hidden = true;
        book.setCellText(s, 2, 2, QStringLiteral("=B2+1"));
        book.setCellStyle(s, 2, 2, hidden);
        book.sheet(s).setRowHidden(3, true);
        book.sheet(s).setColumnWidth(0, 120);
        // Protection stops input through the model, not writes made on the book: later tests still
        // write locked cells directly while it is on.
        book.setProtected(true);
        view.setSheet(&book, s);
        view.resize(500, 300);
    }

    // Takes the column first, as the book's calls do, and swaps the two for
    // QAbstractItemModel::index(), which wants the row first.
    QModelIndex at(int col, int row) const { return view.model()->index(row, col); }
};

TEST_F(GridFixture, PassesTheModelChecker)
{
    // The tester stays connected to the model and checks again as its signals arrive, so the write
    // below is checked while the table grows.
    QAbstractItemModelTester tester(view.model(), QAbstractItemModelTester::FailureReportingMode::Warning);
    // Row 150 is zero-based, so the table needs at least 151 rows to show it.
    book.setCellText(0, 4, 150, QStringLiteral("grows the table"));
    EXPECT_GE(view.model()->rowCount(), 151);
}

// Each dataChanged as the rectangle it names: left, top, right, bottom.
std::vector<CellRect> changedRects(const QSignalSpy& spy)
{
    std::vector<CellRect> out;
    for (const QList<QVariant>& args : spy) {
        // The first two arguments of dataChanged are the top left and bottom right index; the list
        // of roles after them is not compared.
        const QModelIndex a = args.at(0).toModelIndex(), b = args.at(1).toModelIndex();
        out.push_back({a.column(), a.row(), b.column(), b.row()});
    }
    return out;
}

TEST_F(GridFixture, AnEditRepaintsOnlyTheCellAndTheValuesItChanged)
{
    // D2 depends on B2 but gives 1 for both 1234.5 and 10, so it must be missing from the repaints
    // although its input changed.
    book.setCellText(0, 3, 1, QStringLiteral("=IF(B2>0,1,0)"));  // keeps its value
    book.setCellText(0, 4, 5, QStringLiteral("=1+1"));            // unrelated
    // The spies start after the two formulas are written, so those writes are not counted.
    QSignalSpy changed(view.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(view.model(), &QAbstractItemModel::modelReset);

    book.setCellValue(0, 1, 1, CellValue::number(10));
    // The order counts too: the edited cell comes first, then its dependents, whose values go from
    // 2469 to 20 and from 1235.5 to 11.
    const std::vector<CellRect> edit{{1, 1, 1, 1}, {2, 1, 2, 1}, {2, 2, 2, 2}};  // B2, C2 (=B2*2), C3 (=B2+1)
    EXPECT_EQ(changedRects(changed), edit);

    // Several writes in one update: notified once, when it ends.
    changed.clear();
    {
        // The update lasts until the closing brace destroys it, so the signals must be read after
        // the block.
        WorkbookUpdate update(book);
        for (int col : {1, 2, 3})
            book.setCellValue(0, col, 6, CellValue::number(col));
        book.setCellValue(0, 5, 6, CellValue::number(5));
    }
    // B7, C7 and D7 touch each other, yet each cell gets a signal of its own.
    const std::vector<CellRect> batch{{1, 6, 1, 6}, {2, 6, 2, 6}, {3, 6, 3, 6}, {5, 6, 5, 6}};
    EXPECT_EQ(changedRects(changed), batch);
    EXPECT_EQ(reset.count(), 0);
}

TEST_F(GridFixture, LargeChangesRepaintAndRowChangesResetTheWholeSheet)
{
    QSignalSpy changed(view.model(), &QAbstractItemModel::dataChanged);
    QSignalSpy reset(view.model(), &QAbstractItemModel::modelReset);
    // Taken before the changes and used for both checks: the writes below end at column 19 and row
    // 24, inside the table, so its size stays the same.
    const int rows = view.model()->rowCount(), cols = view.model()->columnCount();

    // A full recalculation names no single cells, so one rectangle over the whole table is
    // expected.
    book.recalculate();
    const std::vector<CellRect> whole{{0, 0, cols - 1, rows - 1}};
    EXPECT_EQ(changedRects(changed), whole);

    // Too many cells for one repaint each: the sheet is repainted once.
    changed.clear();
    {
        // 15 rows of 20 columns make 300 changed cells, against the four of the batch in the test
        // before.
        WorkbookUpdate update(book);
        for (int row = 10; row < 25; ++row)
            for (int col = 0; col < 20; ++col)
                book.setCellValue(0, col, row, CellValue::number(row));
    }
    EXPECT_EQ(changedRects(changed), whole);
    EXPECT_EQ(reset.count(), 0);

    book.setProtected(false);
    // Inserting and deleting a row each reset the model exactly once.
    ASSERT_TRUE(book.insertRows(0, 2, 1));
    EXPECT_EQ(reset.count(), 1);
    ASSERT_TRUE(book.deleteRows(0, 2, 1));
    EXPECT_EQ(reset.count(), 2);
}

TEST_F(GridFixture, ALayoutResetKeepsTheCurrentCellOfTheSameSheetOnly)
{
    // A model reset normally clears a view's current index, so the view has to put it back itself.
    // The row goes in at index 5, below B2, so the same column and row still mean the same cell.
    view.setCurrentIndex(at(1, 1));
    book.setProtected(false);
    ASSERT_TRUE(book.insertRows(0, 5, 1));
    // The index is asked for again here, since indexes made before the reset are no longer valid.
    EXPECT_EQ(view.currentIndex(), at(1, 1));

    // Another sheet in the same model starts without a current cell.
    book.addSheet(QStringLiteral("Other"));
    // Switches the sheet through the model and not through view.setSheet(), so the view has to
    // notice from the reset that the sheet is another one.
    view.sheetModel()->setSheet(1);
    EXPECT_FALSE(view.currentIndex().isValid());
}

TEST_F(GridFixture, ShowsTextColoursFontsAndAlignment)
{
    struct Case {
        int col, row, role;
        QVariant expected;
    };
    QFont boldFont;
    boldFont.setBold(true);
    // The display role gives formatted text and the edit role what an editor would start with: B2
    // shows 1,234.50 and edits as 1234.5, while C2 shows 1234.5 * 2 = 2469 and edits as its
    // formula. C3 hides its formula, so even the edit role gives the value, 1234.5 + 1. The empty
    // variant for A1 means that no background is set.
    const Case cases[] = {
        {1, 1, Qt::DisplayRole, QStringLiteral("1,234.50")},
        {1, 1, Qt::EditRole, QStringLiteral("1234.5")},
        {2, 1, Qt::DisplayRole, QStringLiteral("2469")},
        {2, 1, Qt::EditRole, QStringLiteral("=B2*2")},
        {2, 2, Qt::EditRole, QStringLiteral("1235.5")},  // hidden formula of a protected book
        {1, 1, Qt::BackgroundRole, QColor(0xFF, 0xCC, 0x99)},
        {2, 1, Qt::ForegroundRole, QColor(0xFF, 0, 0)},
        {2, 1, Qt::FontRole, boldFont},
        {1, 1, Qt::TextAlignmentRole, QVariant::fromValue(Qt::AlignRight | Qt::AlignVCenter)},
        {0, 1, Qt::TextAlignmentRole, QVariant::fromValue(Qt::AlignLeft | Qt::AlignVCenter)},
        {1, 1, SheetTableModel::BordersRole, int(BorderLeft | BorderBottom)},
        {0, 0, Qt::BackgroundRole, QVariant()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.col << "," << c.row << " role " << c.role);
        EXPECT_EQ(at(c.col, c.row).data(c.role), c.expected);
    }
    // Sections count from zero: 25 is Z, 26 is AA and 27 is AB, and row section 4 is headed 5.
    EXPECT_EQ(view.model()->headerData(27, Qt::Horizontal), QStringLiteral("AB"));
    EXPECT_EQ(view.model()->headerData(4, Qt::Vertical), QStringLiteral("5"));
}

TEST_F(GridFixture, ShowsFontNamesSizesItalicsAndWrappedText)
{
    CellStyle songti;
    songti.fontName = QStringLiteral("SimSun");
    // Font sizes are kept in tenths of a point, so half points fit in a whole number.
    songti.fontSize = 105;  // 10.5 points
    songti.italic = true;
    CellStyle wrapped;
    wrapped.wrap = true;
    book.setCellRawText(0, 3, 1, QStringLiteral("宋体"));
    book.setCellStyle(0, 3, 1, songti);
    book.setCellRawText(0, 4, 1, QStringLiteral("a text long enough to wrap over lines"));
    book.setCellStyle(0, 4, 1, wrapped);

    QFont expected;
    expected.setFamilies({QStringLiteral("SimSun")});
    expected.setPointSizeF(10.5);
    expected.setItalic(true);
    EXPECT_EQ(at(3, 1).data(Qt::FontRole), QVariant(expected));
    EXPECT_FALSE(at(4, 1).data(Qt::FontRole).isValid());  // the grid's own font
    EXPECT_TRUE(at(4, 1).data(SheetTableModel::WrapRole).toBool());
    EXPECT_FALSE(at(3, 1).data(SheetTableModel::WrapRole).toBool());

    // The static_cast below relies on the view having installed a SheetCellDelegate; this cast
    // only proves that it is some styled delegate.
    auto* delegate = qobject_cast<QStyledItemDelegate*>(view.itemDelegate());
    ASSERT_NE(delegate, nullptr);
    for (int col : {3, 4}) {
        QStyleOptionViewItem option;
        // The flag is set beforehand, so the delegate must clear it for D2 and keep it for E2.
        // Without this, a delegate that never clears it would pass.
        option.features = QStyleOptionViewItem::WrapText;  // whatever the view's default
        static_cast<SheetCellDelegate*>(delegate)->initStyleOption(&option, at(col, 1));
        EXPECT_EQ(bool(option.features & QStyleOptionViewItem::WrapText), col == 4) << col;
    }
}

TEST_F(GridFixture, ShowsMergesHeadersAndWidths)
{
    // The span is asked for at A1, the top left cell of the merge over A1:C1.
    EXPECT_EQ(view.columnSpan(0, 0), 3);
    EXPECT_EQ(view.rowSpan(0, 0), 1);
    EXPECT_TRUE(view.isRowHidden(3));
    EXPECT_FALSE(view.isRowHidden(2));
    EXPECT_EQ(view.columnWidth(0), 120);
    EXPECT_EQ(view.columnWidth(1), Sheet::kDefaultColumnWidth);
    // A merge added later reaches the view.
    book.mergeCells(0, {0, 5, 1, 6});
    // The new merge covers rows 5 and 6, so its top left cell spans two rows.
    EXPECT_EQ(view.rowSpan(5, 0), 2);
}

// Rows and columns hidden or sized on one sheet are the sheet's own: the
// next sheet shown, through a new model or the same one, has its own.
TEST_F(GridFixture, AnotherSheetShowsItsOwnRowsAndColumns)
{
    const int other = book.addSheet(QStringLiteral("Other"));
    // A width of 0 is how a column is hidden: the view must report column 2 as hidden below.
    book.sheet(other).setColumnWidth(2, 0);
    book.sheet(other).setRowHeight(5, 40);
    // The first pass goes through view.setSheet(), the second through the model that is already
    // there. Both end on sheet 0 again, so the second pass starts from the same state as the
    // first.
    for (const bool sameModel : {false, true}) {
        SCOPED_TRACE(sameModel ? "same model" : "new model");
        if (sameModel)
            view.sheetModel()->setSheet(other);
        else
            view.setSheet(&book, other);
        EXPECT_FALSE(view.isRowHidden(3));
        EXPECT_TRUE(view.isColumnHidden(2));
        EXPECT_EQ(view.columnWidth(0), Sheet::kDefaultColumnWidth);
        EXPECT_EQ(view.rowHeight(5), 40);
        if (sameModel)
            view.sheetModel()->setSheet(0);
        else
            view.setSheet(&book, 0);
        // Going back must bring the first sheet's hidden row and widths back and also undo what
        // the other sheet set: column 2 is visible again and row 5 has its default height.
        EXPECT_TRUE(view.isRowHidden(3));
        EXPECT_FALSE(view.isColumnHidden(2));
        EXPECT_EQ(view.columnWidth(0), 120);
        EXPECT_EQ(view.columnWidth(2), Sheet::kDefaultColumnWidth);
        EXPECT_EQ(view.rowHeight(5), Sheet::kDefaultRowHeight);
    }
}

TEST_F(GridFixture, LockedCellsRefuseInputWhileProtected)
{
    struct Case {
        int col, row;
        bool isProtected;
        bool accepts;
    };
    // A2 comes twice, refused while protected and accepted afterwards, so the flag makes the
    // difference and not the cell. F10 was never written and is refused as well, since a cell
    // without a style counts as locked.
    const Case cases[] = {{0, 1, true, false}, {1, 1, true, true}, {0, 1, false, true}, {5, 9, true, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.col << "," << c.row << " protected " << c.isProtected);
        // Set for each case, because the third one leaves the book unprotected and the fourth
        // needs protection again.
        book.setProtected(c.isProtected);
        const QModelIndex i = at(c.col, c.row);
        // The editable flag, the result of setData() and the stored text must agree, so a refused
        // write may not change the cell either.
        EXPECT_EQ(bool(i.flags() & Qt::ItemIsEditable), c.accepts);
        EXPECT_EQ(view.model()->setData(i, QStringLiteral("7")), c.accepts);
        EXPECT_EQ(book.storedText(0, c.col, c.row) == QStringLiteral("7"), c.accepts);
    }
    book.setProtected(false);
    book.setReadOnly(true);
    // B2 is unlocked and protection is off, so read-only alone makes the model refuse.
    EXPECT_FALSE(view.model()->setData(at(1, 1), QStringLiteral("8")));
}

TEST_F(GridFixture, AcceptsInputMethodText)
{
    view.show();
    // A child widget counts as visible only while its window is shown, and the editor's visibility
    // is checked below.
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&view));
    EXPECT_TRUE(view.inputMethodQuery(Qt::ImEnabled).toBool());
    struct Case {
        int col, row;
        bool accepted;
    };
    const Case cases[] = {{1, 1, true}, {0, 1, false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.col << "," << c.row);
        const QString before = book.storedText(0, c.col, c.row);
        view.setCurrentIndex(at(c.col, c.row));
        // The input method is offered where the cell takes input.
        EXPECT_EQ(view.testAttribute(Qt::WA_InputMethodEnabled), c.accepted);
        // An event with a commit string stands for text finished in an input method, which arrives
        // without key presses.
        QInputMethodEvent event(QString(), {});
        event.setCommitString(QStringLiteral("中文"));
        QCoreApplication::sendEvent(&view, &event);
        // A closed editor can stay a child of the viewport until its deferred deletion runs, so
        // visibility is tested and not just whether one is found.
        auto* editor = view.viewport()->findChild<QLineEdit*>();
        EXPECT_EQ(editor != nullptr && editor->isVisible(), c.accepted);
        if (editor && editor->isVisible()) {
            // The editor may hold the cell's old text in front of the committed text, so only the
            // end is compared. The text is then set exactly, to make the stored result
            // predictable.
            EXPECT_TRUE(editor->text().endsWith(QStringLiteral("中文"))) << editor->text().toStdString();
            editor->setText(QStringLiteral("中文"));
            QTest::keyClick(editor, Qt::Key_Return);
            QCoreApplication::processEvents();  // the delegate commits through a queued call
        }
        EXPECT_EQ(book.storedText(0, c.col, c.row), c.accepted ? QStringLiteral("中文") : before);
    }
}

} // namespace
