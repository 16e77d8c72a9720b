#pragma once

#include "CellRect.h"
#include "FormulaNode.h"

#include <QString>
#include <functional>
#include <memory>
#include <vector>

namespace workbook {

// Sheet captions as formulas see them: index -> caption and caption -> index
// (-1 when there is no such sheet).
struct SheetNames {
    std::function<QString(int)> caption;
    std::function<int(const QString&)> index;
};

// A rectangle one formula reads.
struct FormulaReference {
    int sheet = 0;
    CellRect rect;

    bool operator==(const FormulaReference&) const = default;
};

// A defined name one formula uses: sheet is the sheet written before it
// ("Sheet!Name"), -1 when the name is looked up from the formula's sheet.
struct FormulaName {
    QString name;
    int sheet = -1;
};

// A parsed formula, immutable and shared between cells that copy it. A text
// that does not parse is kept as it is and yields #NAME?.
class Formula {
public:
    // text begins with "="; sheet is the sheet of the cell that holds it.
    static std::shared_ptr<const Formula> parse(const QString& text, int sheet, const SheetNames& names);
    // A formula built from a changed tree (adjusted references); its text is rewritten.
    static std::shared_ptr<const Formula> fromTree(std::unique_ptr<FormulaNode> root, const SheetNames& names);

    bool isValid() const { return root_ != nullptr; }
    // The formula text, "=" included, as entered or as last rewritten.
    const QString& text() const { return text_; }
    const FormulaNode* root() const { return root_.get(); }
    const std::vector<FormulaReference>& references() const { return references_; }
    const std::vector<FormulaName>& names() const { return names_; }
    // Holds a function computed again on every change (OFFSET, INDIRECT, TODAY).
    bool isVolatile() const { return volatile_; }

private:
    void collect(const FormulaNode& node);

    QString text_;
    std::unique_ptr<FormulaNode> root_;
    std::vector<FormulaReference> references_;
    std::vector<FormulaName> names_;
    bool volatile_ = false;
};

// The formula text of a tree, "=" included.
QString writeFormula(const FormulaNode& root, const SheetNames& names);

} // namespace workbook
