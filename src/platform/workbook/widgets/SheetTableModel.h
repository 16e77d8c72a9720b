#pragma once

#include "Workbook.h"

#include <QAbstractTableModel>
#include <QPointer>
#include <QSize>

namespace workbook {

// One sheet of a workbook as a table for the grid: display text, colours,
// fonts, alignment and borders by role; the stored text for editing. Cells
// the book refuses input to (read-only book, or protected and locked) are
// not editable. The model shows at least the used range plus a margin.
class SheetTableModel : public QAbstractTableModel {
    Q_OBJECT
public:
    // BorderSide bits of the cell's style.
    static constexpr int BordersRole = Qt::UserRole + 1;
    // True when the cell's text wraps inside its width.
    static constexpr int WrapRole = Qt::UserRole + 2;

    SheetTableModel(Workbook* book, int sheet, QObject* parent = nullptr);

    Workbook* book() const { return book_; }
    int sheet() const { return sheet_; }
    void setSheet(int sheet);

    int rowCount(const QModelIndex& parent = {}) const override;
    int columnCount(const QModelIndex& parent = {}) const override;
    QVariant data(const QModelIndex& index, int role = Qt::DisplayRole) const override;
    bool setData(const QModelIndex& index, const QVariant& value, int role = Qt::EditRole) override;
    Qt::ItemFlags flags(const QModelIndex& index) const override;
    QVariant headerData(int section, Qt::Orientation orientation, int role = Qt::DisplayRole) const override;

private:
    static constexpr int kMinRows = 100;
    static constexpr int kMinColumns = 26;
    static constexpr int kMargin = 20;
    static constexpr long kMaxSingleUpdates = 256;

    void contentsChanged();
    void layoutChanged();
    QSize wantedSize() const;  // columns x rows
    void resize();

    QPointer<Workbook> book_;
    int sheet_;
    int rows_ = 0;
    int columns_ = 0;
};

} // namespace workbook
