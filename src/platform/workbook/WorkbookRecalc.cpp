// Keeping formula values current: the dependency graph and the order of evaluation.
#include "FormulaEvaluator.h"
#include "ParallelFor.h"
#include "Workbook.h"

#include <algorithm>
#include <unordered_map>
#include <unordered_set>

namespace workbook {

std::vector<FormulaReference> Workbook::targets(const Formula& formula, int sheet) const
{
    std::vector<FormulaReference> out = formula.references();
    std::vector<const DefinedName*> seen;
    for (const FormulaName& name : formula.names())
        nameTargets(name, sheet, out, seen);
    return out;
}

// What a name reads: its rectangle, or what its expression reads, names in
// it looked up from the name's own sheet (or the formula's, for a workbook name).
// Each name is followed once, so names that use each other end.
void Workbook::nameTargets(const FormulaName& name, int sheet, std::vector<FormulaReference>& out,
                           std::vector<const DefinedName*>& seen) const
{
    const DefinedName* d = findName(name.name, name.sheet >= 0 ? name.sheet : sheet);
    if (!d || std::find(seen.begin(), seen.end(), d) != seen.end())
        return;
    seen.push_back(d);
    const Formula* e = nameExpression(*d);
    if (!e) {
        out.push_back({d->sheet, d->rect});
        return;
    }
    if (!e->isValid())
        return;
    out.insert(out.end(), e->references().begin(), e->references().end());
    for (const FormulaName& inner : e->names())
        nameTargets(inner, d->scope >= 0 ? d->scope : sheet, out, seen);
}

void Workbook::linkFormula(CellKey key, const Formula& formula)
{
    graph_.add(key, targets(formula, keySheet(key)));
    if (formula.isVolatile())
        volatile_.insert(key);
}

void Workbook::unlinkFormula(CellKey key, const Formula& formula)
{
    graph_.remove(key, targets(formula, keySheet(key)));
    volatile_.erase(key);
    dynamicRanges_.erase(key);
}

void Workbook::rebuildGraph()
{
    graph_.clear();
    volatile_.clear();
    dynamicRanges_.clear();
    for (std::size_t s = 0; s < sheets_.size(); ++s)
        sheets_[s]->forEachCell([&](int c, int r, Cell& cell) {
            if (cell.formula)
                linkFormula(makeCellKey(int(s), c, r), *cell.formula);
        });
    graphStale_ = false;
}

void Workbook::touched(CellKey key)
{
    pendingRoots_.push_back(key);
    pendingChanged_.push_back(key);
    contentsDirty_ = true;
    flush();
}

void Workbook::structureChanged()
{
    // Rows moved or names changed: the graph is rebuilt and every formula
    // recalculated at the next flush.
    nameExpressions_.clear();
    graphStale_ = true;
    fullRecalcPending_ = true;
    layoutDirty_ = true;
    contentsDirty_ = true;
    pendingAllChanged_ = true;
    flush();
}

void Workbook::recalculate()
{
    fullRecalcPending_ = true;
    contentsDirty_ = true;
    pendingAllChanged_ = true;
    flush();
}

void Workbook::flush()
{
    if (updateDepth_ > 0)
        return;
    if (graphStale_)
        rebuildGraph();
    if (fullRecalcPending_ || !pendingRoots_.empty() || volatilePending_) {
        volatilePending_ = false;
        std::vector<CellKey> roots;
        roots.swap(pendingRoots_);
        // Volatile formulas may read anything: every change computes them again.
        roots.insert(roots.end(), volatile_.begin(), volatile_.end());
        const bool all = fullRecalcPending_;
        fullRecalcPending_ = false;
        recalculateDirty(std::move(roots), all);
    }
    const bool layout = layoutDirty_, contents = contentsDirty_;
    layoutDirty_ = contentsDirty_ = false;
    if (contents) {
        allChanged_ = pendingAllChanged_;
        changedCells_.clear();
        if (!allChanged_) {
            changedCells_.swap(pendingChanged_);
            std::sort(changedCells_.begin(), changedCells_.end());
            changedCells_.erase(std::unique(changedCells_.begin(), changedCells_.end()), changedCells_.end());
        }
        pendingChanged_.clear();
        pendingAllChanged_ = false;
    }
    if (layout)
        emit layoutChanged();
    if (contents)
        emit contentsChanged();
}

Cell* Workbook::formulaCellAt(CellKey k)
{
    const int s = keySheet(k);
    if (s >= sheetCount())
        return nullptr;
    Cell* c = const_cast<Cell*>(sheets_[std::size_t(s)]->cell(keyColumn(k), keyRow(k)));
    return c && c->formula ? c : nullptr;
}

void Workbook::DirtyCells::add(CellKey key, Cell* cell)
{
    cell->recalcSlot = std::uint32_t(keys.size());
    keys.push_back(key);
    cells.push_back(cell);
}

void Workbook::DirtyCells::indexByColumn()
{
    byColumn.clear();
    byColumn.reserve(keys.size());
    for (std::uint32_t i = 0; i < keys.size(); ++i)
        byColumn.emplace_back(columnKey(keySheet(keys[i]), keyColumn(keys[i]), keyRow(keys[i])), i);
    std::sort(byColumn.begin(), byColumn.end());
}

template <typename Fn>
void Workbook::forEachDirtyIn(const DirtyCells& dirty, const FormulaReference& t, Fn&& fn) const
{
    if (t.sheet < 0 || t.sheet >= sheetCount())
        return;
    // Walking the sheet visits the stored rows of the rectangle only (a
    // whole column costs the rows in use); looking through the dirty cells
    // costs all of them; the column index costs a search per column.
    const Sheet& s = *sheets_[std::size_t(t.sheet)];
    const long long walk = (long long)(std::min(t.rect.height(), s.storedRowCount())) * std::min(t.rect.width(), 64);
    if (!dirty.byColumn.empty()) {
        long long search = 1;
        for (std::size_t n = dirty.size(); n > 1; n >>= 1)
            ++search;
        search *= t.rect.width();
        if (search < walk && search < (long long)(dirty.size())) {
            const auto& index = dirty.byColumn;
            for (int c = t.rect.left; c <= t.rect.right; ++c) {
                const std::uint64_t last = DirtyCells::columnKey(t.sheet, c, t.rect.bottom);
                auto it = std::lower_bound(index.begin(), index.end(),
                                           std::make_pair(DirtyCells::columnKey(t.sheet, c, std::max(t.rect.top, 0)),
                                                          std::uint32_t(0)));
                for (; it != index.end() && it->first <= last; ++it)
                    fn(it->second);
            }
            return;
        }
    }
    if (walk <= (long long)(dirty.size())) {
        s.forEachCell(t.rect, [&](int, int, const Cell& pc) {
            if (pc.formula)
                if (const std::uint32_t slot = dirty.slotOf(pc); slot != DirtyCells::kNone)
                    fn(slot);
        });
    } else {
        for (std::uint32_t i = 0; i < dirty.keys.size(); ++i) {
            const CellKey d = dirty.keys[i];
            if (keySheet(d) == t.sheet && t.rect.contains(keyColumn(d), keyRow(d)))
                fn(i);
        }
    }
}

void Workbook::recalculateDirty(std::vector<CellKey> roots, bool all)
{
    // 1. The formula cells to compute: all, or those a changed cell reaches.
    DirtyCells dirty;
    if (all) {
        for (std::size_t s = 0; s < sheets_.size(); ++s)
            sheets_[s]->forEachCell([&](int c, int r, Cell& cell) {
                if (cell.formula)
                    dirty.add(makeCellKey(int(s), c, r), &cell);
            });
    } else {
        std::unordered_set<CellKey> seen(roots.begin(), roots.end());
        std::vector<CellKey> queue(seen.begin(), seen.end());
        std::vector<CellKey> next;
        // Each link the walk follows is a dirty cell read by another: kept,
        // they spare the ordering a look through every rectangle read.
        std::vector<std::pair<std::uint32_t, CellKey>> links;  // (slot read, reader)
        while (!queue.empty()) {
            const CellKey k = queue.back();
            queue.pop_back();
            Cell* cell = formulaCellAt(k);
            if (cell)
                dirty.add(k, cell);
            next.clear();
            graph_.dependents(k, next);
            for (CellKey d : next) {
                if (cell)
                    links.emplace_back(cell->recalcSlot, d);
                if (seen.insert(d).second)
                    queue.push_back(d);
            }
        }
        std::vector<std::pair<std::uint32_t, std::uint32_t>> byReader;  // (reader slot, slot read)
        byReader.reserve(links.size());
        for (const auto& [read, reader] : links)
            if (const Cell* c = formulaCellAt(reader))
                if (const std::uint32_t slot = dirty.slotOf(*c); slot != DirtyCells::kNone)
                    byReader.emplace_back(slot, read);
        std::stable_sort(byReader.begin(), byReader.end(),
                         [](const auto& a, const auto& b) { return a.first < b.first; });
        dirty.readsFrom.assign(dirty.size() + 1, 0);
        dirty.reads.reserve(byReader.size());
        std::size_t i = 0;
        for (std::uint32_t slot = 0; slot < dirty.size(); ++slot) {
            dirty.readsFrom[slot] = std::uint32_t(dirty.reads.size());
            for (; i < byReader.size() && byReader[i].first == slot; ++i)
                dirty.reads.push_back(byReader[i].second);
        }
        dirty.readsFrom[dirty.size()] = std::uint32_t(dirty.reads.size());
        // What OFFSET and INDIRECT read is looked up among the dirty cells
        // for every volatile formula on every change.
        if (!dynamicRanges_.empty())
            dirty.indexByColumn();
    }
    circular_.clear();
    if (dirty.size() == 0)
        return;
    // A volatile formula may read other cells than at its last evaluation;
    // when it did and one of them was computed after it, the order is made
    // again with what it read now (a few times at most: each pass learns).
    for (int pass = 0; pass < 4; ++pass)
        if (!evaluateInOrder(dirty, all, pass == 3))
            break;
}

void Workbook::readsOf(CellKey key, const Formula& formula, std::vector<FormulaReference>& out) const
{
    out.clear();
    if (formula.names().empty())
        out = formula.references();
    else
        out = targets(formula, keySheet(key));
    if (!dynamicRanges_.empty())
        if (const auto it = dynamicRanges_.find(key); it != dynamicRanges_.end())
            out.insert(out.end(), it->second.begin(), it->second.end());
}

bool Workbook::evaluateInOrder(const DirtyCells& dirty, bool all, bool lastPass)
{
    const std::size_t n = dirty.size();

    // 2. Find the dirty cells each one reads: blocks of cells at a time, side
    // by side when there are many (it reads the workbook only).
    struct Block {
        std::vector<std::uint32_t> reads;  // slots
        std::vector<std::uint32_t> begin;  // of each cell's on reads, and the end
    };
    constexpr std::size_t kBlock = 512;
    constexpr std::size_t kParallelCells = 8192;
    std::vector<Block> blocks((n + kBlock - 1) / kBlock);
    auto fill = [&](std::size_t b) {
        Block& block = blocks[b];
        std::vector<FormulaReference> rects;
        const std::size_t first = b * kBlock, last = std::min(n, first + kBlock);
        block.begin.reserve(last - first + 1);
        for (std::size_t slot = first; slot < last; ++slot) {
            block.begin.push_back(std::uint32_t(block.reads.size()));
            if (dirty.readsFrom.empty()) {
                readsOf(dirty.keys[slot], *dirty.cells[slot]->formula, rects);
            } else {
                block.reads.insert(block.reads.end(), dirty.reads.begin() + dirty.readsFrom[slot],
                                   dirty.reads.begin() + dirty.readsFrom[slot + 1]);
                // What OFFSET and INDIRECT read is no link of the graph.
                rects.clear();
                if (!dynamicRanges_.empty())
                    if (const auto it = dynamicRanges_.find(dirty.keys[slot]); it != dynamicRanges_.end())
                        rects = it->second;
            }
            for (const FormulaReference& t : rects)
                forEachDirtyIn(dirty, t, [&](std::uint32_t d) { block.reads.push_back(d); });
        }
        block.begin.push_back(std::uint32_t(block.reads.size()));
    };
    if (n >= kParallelCells) {
        parallelFor(blocks.size(), fill);
    } else {
        for (std::size_t b = 0; b < blocks.size(); ++b)
            fill(b);
    }

    // 3. Order them so that each comes after the dirty cells it reads, with an
    // explicit stack: chains of many thousand cells must not exhaust the call stack.
    enum : std::uint8_t { Unvisited, Open, Done };
    std::vector<std::uint8_t> state(n, Unvisited);
    std::vector<bool> inCircle(n, false);
    std::vector<std::uint32_t> order;
    order.reserve(n);
    struct Frame {
        std::uint32_t slot;
        const std::uint32_t* next;  // the next of the cells it reads to look at
        const std::uint32_t* end;
    };
    std::vector<Frame> stack;
    auto push = [&](std::uint32_t slot) {
        state[slot] = Open;
        const Block& block = blocks[slot / kBlock];
        const std::uint32_t* reads = block.reads.data();
        stack.push_back({slot, reads + block.begin[slot % kBlock], reads + block.begin[slot % kBlock + 1]});
    };
    for (std::uint32_t start = 0; start < n; ++start) {
        if (state[start] != Unvisited)
            continue;
        push(start);
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next != top.end) {
                const std::uint32_t p = *top.next++;
                if (state[p] == Unvisited) {
                    push(p);
                } else if (state[p] == Open) {
                    // A circle: every cell from p up to the top of the stack is in it.
                    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
                        inCircle[it->slot] = true;
                        if (it->slot == p)
                            break;
                    }
                }
                continue;
            }
            state[top.slot] = Done;
            order.push_back(top.slot);
            stack.pop_back();
        }
    }

    // 4. Evaluate in that order.
    FormulaEvaluator evaluator(*this);
    std::vector<std::uint32_t> position;  // by slot, once a volatile formula read something new
    bool reorder = false;
    std::vector<FormulaReference> dynamic;
    circular_.clear();
    for (const std::uint32_t slot : order) {
        const CellKey k = dirty.keys[slot];
        Cell* cell = dirty.cells[slot];
        if (inCircle[slot]) {
            if (!all && !(cell->value == CellValue::number(0)))
                pendingChanged_.push_back(k);
            cell->value = CellValue::number(0);
            circular_.push_back(k);
            continue;
        }
        const bool learn = cell->formula->isVolatile() && !lastPass;
        if (learn) {
            dynamic.clear();
            evaluator.setDynamicRanges(&dynamic);
        }
        CellValue value = evaluator.evaluate(*cell->formula, keySheet(k), keyColumn(k), keyRow(k));
        evaluator.setDynamicRanges(nullptr);
        if (learn) {
            auto& known = dynamicRanges_[k];
            if (!(known == dynamic)) {
                // Read a dirty formula cell computed later (or itself)? Then order and compute again.
                if (position.empty()) {
                    position.resize(n);
                    for (std::size_t i = 0; i < order.size(); ++i)
                        position[order[i]] = std::uint32_t(i);
                }
                const std::uint32_t here = position[slot];
                for (const FormulaReference& t : dynamic)
                    forEachDirtyIn(dirty, t, [&](std::uint32_t d) { reorder |= position[d] >= here; });
                known = dynamic;
            }
        }
        // Only a formula whose value moved needs repainting.
        if (!all && !(value == cell->value))
            pendingChanged_.push_back(k);
        cell->value = std::move(value);
    }
    std::sort(circular_.begin(), circular_.end());
    return reorder;
}

} // namespace workbook
