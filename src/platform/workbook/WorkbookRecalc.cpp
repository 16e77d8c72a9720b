// Keeping formula values current: the dependency graph and the order of evaluation.
#include "FormulaEvaluator.h"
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

void Workbook::forEachDirtyIn(const std::unordered_set<CellKey>& dirty, const FormulaReference& t,
                              const std::function<void(CellKey)>& fn)
{
    if (t.sheet < 0 || t.sheet >= sheetCount())
        return;
    // Walking the sheet visits the stored rows of the rectangle only (a
    // whole column costs the rows in use); looking through the dirty cells
    // costs all of them.
    const Sheet& s = *sheets_[std::size_t(t.sheet)];
    const long long walk = (long long)(std::min(t.rect.height(), s.storedRowCount())) * std::min(t.rect.width(), 64);
    if (walk <= (long long)(dirty.size())) {
        sheets_[std::size_t(t.sheet)]->forEachCell(t.rect, [&](int c, int r, const Cell& pc) {
            const CellKey pk = makeCellKey(t.sheet, c, r);
            if (pc.formula && dirty.count(pk))
                fn(pk);
        });
    } else {
        for (CellKey d : dirty)
            if (keySheet(d) == t.sheet && t.rect.contains(keyColumn(d), keyRow(d)))
                fn(d);
    }
}

void Workbook::recalculateDirty(std::vector<CellKey> roots, bool all)
{
    auto formulaAt = [this](CellKey k) { return formulaCellAt(k); };

    // 1. The formula cells to compute: all, or those a changed cell reaches.
    std::unordered_set<CellKey> dirty;
    if (all) {
        for (std::size_t s = 0; s < sheets_.size(); ++s)
            sheets_[s]->forEachCell([&](int c, int r, Cell& cell) {
                if (cell.formula)
                    dirty.insert(makeCellKey(int(s), c, r));
            });
    } else {
        std::unordered_set<CellKey> seen(roots.begin(), roots.end());
        std::vector<CellKey> queue(seen.begin(), seen.end());
        std::vector<CellKey> next;
        while (!queue.empty()) {
            const CellKey k = queue.back();
            queue.pop_back();
            if (formulaAt(k))
                dirty.insert(k);
            next.clear();
            graph_.dependents(k, next);
            for (CellKey d : next)
                if (seen.insert(d).second)
                    queue.push_back(d);
        }
    }
    circular_.clear();
    if (dirty.empty())
        return;
    // A volatile formula may read other cells than at its last evaluation;
    // when it did and one of them was computed after it, the order is made
    // again with what it read now (a few times at most: each pass learns).
    for (int pass = 0; pass < 4; ++pass)
        if (!evaluateInOrder(dirty, all, pass == 3))
            break;
}

bool Workbook::evaluateInOrder(const std::unordered_set<CellKey>& dirty, bool all, bool lastPass)
{
    auto formulaAt = [this](CellKey k) { return formulaCellAt(k); };


    // 2. Order them so that each comes after the dirty cells it reads, with an
    // explicit stack: chains of many thousand cells must not exhaust the call stack.
    auto precedents = [&](CellKey k, std::vector<CellKey>& out) {
        const Cell* cell = formulaAt(k);
        std::vector<FormulaReference> reads = targets(*cell->formula, keySheet(k));
        if (const auto it = dynamicRanges_.find(k); it != dynamicRanges_.end())
            reads.insert(reads.end(), it->second.begin(), it->second.end());
        for (const FormulaReference& t : reads)
            forEachDirtyIn(dirty, t, [&](CellKey d) { out.push_back(d); });
    };
    enum : std::uint8_t { Unvisited, Open, Done };
    std::unordered_map<CellKey, std::uint8_t> state;
    state.reserve(dirty.size());
    std::unordered_set<CellKey> inCircle;
    std::vector<CellKey> order;
    order.reserve(dirty.size());
    struct Frame {
        CellKey key;
        std::vector<CellKey> preds;
        std::size_t next = 0;
    };
    std::vector<Frame> stack;
    for (CellKey start : dirty) {
        if (state[start] != Unvisited)
            continue;
        stack.push_back({start, {}, 0});
        state[start] = Open;
        precedents(start, stack.back().preds);
        while (!stack.empty()) {
            Frame& top = stack.back();
            if (top.next < top.preds.size()) {
                const CellKey p = top.preds[top.next++];
                std::uint8_t& st = state[p];
                if (st == Unvisited) {
                    st = Open;
                    Frame f{p, {}, 0};
                    precedents(p, f.preds);
                    stack.push_back(std::move(f));
                } else if (st == Open) {
                    // A circle: every cell from p up to the top of the stack is in it.
                    for (auto it = stack.rbegin(); it != stack.rend(); ++it) {
                        inCircle.insert(it->key);
                        if (it->key == p)
                            break;
                    }
                }
                continue;
            }
            state[top.key] = Done;
            order.push_back(top.key);
            stack.pop_back();
        }
    }

    // 3. Evaluate in that order.
    FormulaEvaluator evaluator(*this);
    std::unordered_map<CellKey, std::size_t> position;
    bool reorder = false;
    std::vector<FormulaReference> dynamic;
    circular_.clear();
    for (CellKey k : order) {
        Cell* cell = formulaAt(k);
        if (inCircle.count(k)) {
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
                if (position.empty())
                    for (std::size_t i = 0; i < order.size(); ++i)
                        position.emplace(order[i], i);
                const std::size_t here = position[k];
                for (const FormulaReference& t : dynamic)
                    forEachDirtyIn(dirty, t, [&](CellKey d) { reorder |= position[d] >= here; });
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
