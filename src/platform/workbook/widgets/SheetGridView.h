#pragma once

#include <QTableView>

namespace workbook {

class SheetCellDelegate;
class SheetTableModel;
class Workbook;

// The grid of one sheet: a table view over SheetTableModel whose headers
// stay in place while the cells scroll, with merged areas as spans, the
// sheet's row heights, hidden rows and column widths. Typing or an input
// method's text opens the current cell's editor, unless the book refuses
// input there (read-only, or protected and the cell locked); then the keys
// go nowhere.
class SheetGridView : public QTableView {
    Q_OBJECT
public:
    explicit SheetGridView(QWidget* parent = nullptr);

    // The book stays its owner's; the view follows its changes.
    void setSheet(Workbook* book, int sheet);
    SheetTableModel* sheetModel() const { return model_; }

    QVariant inputMethodQuery(Qt::InputMethodQuery query) const override;
    // A sheet has no search by typed letters: the item view's would move the
    // cursor from a cell that refuses input to one whose text begins with
    // the typed key, and the next keys would land in that cell.
    void keyboardSearch(const QString& /*search*/) override {}

protected:
    // The cell the open `editor` edits; invalid when it is not the grid's editor.
    QModelIndex editorCell(const QWidget* editor) const;
    // The in-place editor while one is open, else null.
    QWidget* openEditor() const;
    void inputMethodEvent(QInputMethodEvent* event) override;
    void focusInEvent(QFocusEvent* event) override;
    void focusOutEvent(QFocusEvent* event) override;

private:
    void applyLayout();
    // A layout change of the shown sheet (rows added, a save) resets the
    // model; the user keeps the current cell and the scrolled position.
    void rememberPlace();
    void restorePlace();
    // Repaints what looks different with and without the focus: the
    // selected cells and the current one.
    void updateFocusedCells();

    SheetTableModel* model_ = nullptr;
    SheetCellDelegate* delegate_;
    struct Place {
        int Sheet = -1;
        int Row = -1;
        int Column = -1;
        int ScrollX = 0;
        int ScrollY = 0;
    } place_;
};

} // namespace workbook
