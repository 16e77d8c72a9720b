#pragma once

#include "ChangeHistory.h"
#include "CellKey.h"
#include "DefinedName.h"
#include "DependencyGraph.h"
#include "Sheet.h"

#include <QHash>
#include <QObject>
#include <memory>
#include <optional>
#include <unordered_map>
#include <unordered_set>
#include <vector>

namespace workbook {

// A workbook: sheets, defined names, protection, and the formulas that keep
// their values current. Changes to cell contents go through the workbook, so
// that only what a change touches is recalculated; inside begin/end update
// recalculation and notification wait for the outermost end.
class Workbook : public QObject {
    Q_OBJECT
public:
    explicit Workbook(QObject* parent = nullptr);
    ~Workbook() override;

    // Sheets ("pages").
    int sheetCount() const { return int(sheets_.size()); }
    Sheet& sheet(int index) { return *sheets_.at(std::size_t(index)); }
    const Sheet& sheet(int index) const { return *sheets_.at(std::size_t(index)); }
    int addSheet(const QString& caption);
    // The sheet with this caption, or -1. Captions are matched without
    // regard to case, as formulas name them; an exact match comes first.
    int sheetIndex(const QString& caption) const;
    int activeSheet() const { return activeSheet_; }
    void setActiveSheet(int index);
    SheetNames sheetNames() const;

    // Cells.
    const Cell* cell(int sheet, int col, int row) const;
    CellValue value(int sheet, int col, int row) const;
    // With analysis: "=..." becomes a formula, a number-like text a number.
    void setCellText(int sheet, int col, int row, const QString& text);
    // Kept as entered text, whatever it looks like.
    void setCellRawText(int sheet, int col, int row, const QString& text);
    void setCellValue(int sheet, int col, int row, const CellValue& value);
    // A formula parsed already, for a cell of this sheet.
    void setCellFormula(int sheet, int col, int row, std::shared_ptr<const Formula> formula);
    void setCellStyle(int sheet, int col, int row, const CellStyle& style);
    CellStyle cellStyle(int sheet, int col, int row) const;
    // Contents and style of another cell; a formula is adjusted to its new place.
    void assignCell(int sheet, int col, int row, int fromSheet, int fromCol, int fromRow);
    // The value formatted by the cell's number format.
    QString displayText(int sheet, int col, int row) const;
    // The formula when the cell holds one; for the percent formats the value
    // times 100 and "%"; for date and time formats the date and time;
    // otherwise the entered text.
    QString storedText(int sheet, int col, int row) const;
    // False when the book is read-only, or protected and the cell locked.
    bool acceptsInput(int sheet, int col, int row) const;

    // Whole rows and rectangles. Refused (false, nothing changes) while the
    // book is protected and the range holds locked cells.
    bool insertRows(int sheet, int row, int count);
    bool deleteRows(int sheet, int row, int count);
    bool clearContents(int sheet, const CellRect& rect);
    // The workbook's own copy buffer (never the system clipboard).
    void copy(int sheet, const CellRect& rect);
    bool paste(int sheet, int col, int row);
    void clearCopyBuffer();
    bool hasCopy() const;
    void mergeCells(int sheet, const CellRect& rect);

    // Defined names, in the order they were added.
    const std::vector<DefinedName>& names() const { return names_; }
    // Appends a name; refuses (false) a name with a blank or one of
    // ()&@#%^+-*/\|,.;{}[]'"? , one equal without regard to case to an
    // existing name, and a function name.
    bool addName(const QString& name, int sheet, const CellRect& rect);
    // Appends a name as a file holds it, without the checks of addName.
    void appendName(const DefinedName& name);
    // Changes where a name points; formulas that use it are recalculated.
    void setNameRect(int index, const CellRect& rect);
    // The workbook's name, or when it has none a sheet's own name.
    const DefinedName* findName(const QString& name) const;
    int nameIndex(const QString& name) const;
    // The name as a formula on sheet sees it: the sheet's own name, else the workbook's.
    const DefinedName* findName(const QString& name, int sheet) const;
    // The parsed expression of a name that stands for a constant or a
    // formula; nullptr for a name of a rectangle.
    const Formula* nameExpression(const DefinedName& name) const;
    // How many names one formula's evaluation may expand, and how deep
    // names may stand inside names; past that, and for a name that uses
    // itself, the name gives #NAME?.
    static constexpr int kMaxNameExpansions = 4096;
    static constexpr int kMaxNameDepth = 64;

    bool isProtected() const { return protected_; }
    void setProtected(bool on) { protected_ = on; }
    bool isReadOnly() const { return readOnly_; }
    void setReadOnly(bool on) { readOnly_ = on; }

    void beginUpdate();
    void endUpdate();
    bool isUpdating() const { return updateDepth_ > 0; }

    // Recalculates every formula.
    void recalculate();
    // Formula cells found in a circular reference by the last recalculation;
    // they hold 0 until the circle is broken.
    const std::vector<CellKey>& circularCells() const { return circular_; }

    ChangeHistory& history() { return history_; }

    // What the last contentsChanged was about: the cells whose contents,
    // values or styles changed, in key order (sheet, row, column), or every
    // cell after a full recalculation, a structural change or a load.
    bool allCellsChanged() const { return allChanged_; }
    const std::vector<CellKey>& changedCells() const { return changedCells_; }

    // Number format codes: built-in indexes and the book's own from 164 on.
    QString numberFormatCode(int index) const;
    int addNumberFormat(const QString& code);
    const std::vector<QString>& customNumberFormats() const { return customFormats_; }

    // Removes everything: sheets, names, flags, history.
    void clear();

signals:
    // Cell contents or values changed.
    void contentsChanged();
    // Sheets, rows, merges or headers changed.
    void layoutChanged();

private:
    friend class WorkbookStream;
    struct CopyBuffer;

    void putCell(int sheet, int col, int row, CellValue value, std::shared_ptr<const Formula> formula);
    void unlinkFormula(CellKey key, const Formula& formula);
    void linkFormula(CellKey key, const Formula& formula);
    std::vector<FormulaReference> targets(const Formula& formula, int sheet) const;
    void nameTargets(const FormulaName& name, int sheet, std::vector<FormulaReference>& out,
                     std::vector<const DefinedName*>& seen) const;
    bool holdsLockedCells(int sheet, const CellRect& rect) const;
    void adjustFormulas(const std::function<std::unique_ptr<FormulaNode>(const FormulaNode&)>& adjust);
    void structureChanged();
    void touched(CellKey key);
    void flush();
    void recalculateDirty(std::vector<CellKey> roots, bool all);
    Cell* formulaCellAt(CellKey key);
    // The formula cells one recalculation computes, each at a slot.
    struct DirtyCells {
        std::vector<CellKey> keys;
        std::vector<Cell*> cells;
        static constexpr std::uint32_t kNone = ~std::uint32_t(0);
        void add(CellKey key, Cell* cell);
        std::uint32_t slotOf(const Cell& cell) const
        {
            return cell.recalcSlot < cells.size() && cells[cell.recalcSlot] == &cell ? cell.recalcSlot : kNone;
        }
        std::size_t size() const { return keys.size(); }
        // When found through the dependency graph: for each slot, from
        // readsFrom[slot] to readsFrom[slot + 1], the slots of the dirty
        // cells its formula reads by reference. Empty: found by walking.
        std::vector<std::uint32_t> readsFrom;
        std::vector<std::uint32_t> reads;
        // (sheet, column, row) packed in that order with the slot, sorted;
        // empty when not made. The dirty cells inside a narrow rectangle are
        // then a search per column away.
        std::vector<std::pair<std::uint64_t, std::uint32_t>> byColumn;
        static std::uint64_t columnKey(int sheet, int col, int row)
        {
            return (std::uint64_t(std::uint32_t(sheet)) << 40) | (std::uint64_t(std::uint32_t(col)) << 24) |
                   std::uint64_t(std::uint32_t(row) & 0xFFFFFF);
        }
        void indexByColumn();
    };
    // Calls fn(slot) for each cell of dirty inside where.
    template <typename Fn>
    void forEachDirtyIn(const DirtyCells& dirty, const FormulaReference& where, Fn&& fn) const;
    // Appends the rectangles the formula of a dirty cell reads.
    void readsOf(CellKey key, const Formula& formula, std::vector<FormulaReference>& out) const;
    bool evaluateInOrder(const DirtyCells& dirty, bool all, bool lastPass);
    void rebuildGraph();
    void rebuildNameIndex();

    std::vector<std::unique_ptr<Sheet>> sheets_;
    std::vector<DefinedName> names_;
    QHash<QString, int> nameIndex_;  // upper-case name -> index; sheets' own names as "<sheet>!NAME"
    mutable std::vector<std::shared_ptr<const Formula>> nameExpressions_;  // parsed on first use
    std::vector<QString> customFormats_;
    int activeSheet_ = 0;
    bool protected_ = false;
    bool readOnly_ = false;
    int updateDepth_ = 0;
    bool contentsDirty_ = false;
    bool layoutDirty_ = false;

    DependencyGraph graph_;
    // Formula cells computed on every change, and the ranges their OFFSET and
    // INDIRECT read at their last evaluation (to order them after those cells).
    std::unordered_set<CellKey> volatile_;
    std::unordered_map<CellKey, std::vector<FormulaReference>> dynamicRanges_;
    bool volatilePending_ = false;  // compute the volatile formulas at the next flush
    bool graphStale_ = false;
    bool fullRecalcPending_ = false;
    std::vector<CellKey> pendingRoots_;
    std::vector<CellKey> circular_;
    // Gathered until the next notification, then handed to it.
    std::vector<CellKey> pendingChanged_;
    bool pendingAllChanged_ = false;
    std::vector<CellKey> changedCells_;
    bool allChanged_ = false;
    ChangeHistory history_;
    std::unique_ptr<CopyBuffer> copyBuffer_;
};

// Begins an update and ends it when it goes out of scope, on every path.
class WorkbookUpdate {
public:
    explicit WorkbookUpdate(Workbook& book) : book_(book) { book_.beginUpdate(); }
    ~WorkbookUpdate() { book_.endUpdate(); }
    WorkbookUpdate(const WorkbookUpdate&) = delete;
    WorkbookUpdate& operator=(const WorkbookUpdate&) = delete;

private:
    Workbook& book_;
};

} // namespace workbook
