#include "FormDataLineText.h"

#include "FormulaEvaluator.h"
#include "ValueConversion.h"
#include "Workbook.h"

#include <algorithm>
#include <optional>

namespace {

using workbook::FormulaNode;
using Kind = FormulaNode::Kind;

// The page's own cells may build markup from one another; deeper than this
// they are taken for values.
constexpr int kMaxDepth = 16;

const FormulaNode& Unparen(const FormulaNode& node)
{
    const FormulaNode* n = &node;
    while (n->kind == Kind::Paren && !n->children.empty())
        n = n->children.front().get();
    return *n;
}

bool IsFunction(const FormulaNode& node, QLatin1String name)
{
    return node.kind == Kind::Function && node.text == name;
}

bool IsEntityReplacement(const FormulaNode& from, const FormulaNode& to)
{
    static const std::pair<QLatin1String, QLatin1String> kEntities[] = {
        {QLatin1String("&"), QLatin1String("&amp;")},   {QLatin1String("<"), QLatin1String("&lt;")},
        {QLatin1String(">"), QLatin1String("&gt;")},    {QLatin1String("\""), QLatin1String("&quot;")},
        {QLatin1String("'"), QLatin1String("&apos;")},
    };
    if (from.kind != Kind::Text || to.kind != Kind::Text)
        return false;
    for (const auto& [character, entity] : kEntities)
        if (from.text == character && to.text == entity)
            return true;
    return false;
}

// SUBSTITUTE(SUBSTITUTE(x,"&","&amp;"),"<","&lt;")...: a template that
// escapes a value itself. Gives x, or null for any other node. The value
// is escaped here instead, once and completely, so that the template's
// own escaping neither doubles nor misses a character.
const FormulaNode* EscapedByTemplate(const FormulaNode& node)
{
    const FormulaNode* n = &Unparen(node);
    const FormulaNode* inner = nullptr;
    while (IsFunction(*n, QLatin1String("SUBSTITUTE")) && n->children.size() == 3
           && IsEntityReplacement(Unparen(*n->children[1]), Unparen(*n->children[2]))) {
        inner = n->children[0].get();
        n = &Unparen(*inner);
    }
    return inner;
}

// Inside a start tag (after a "<" the markup has not closed) a value is an
// attribute value; the line's values are escaped, so every "<" and ">" in
// it is markup. `before` is what came before `text` when `text` holds no
// markup yet.
bool InsideTag(const QString& text, bool before)
{
    const qsizetype open = text.lastIndexOf(u'<');
    const qsizetype close = text.lastIndexOf(u'>');
    return open < 0 && close < 0 ? before : open > close;
}

bool HasMarkupCharacter(const QString& text)
{
    return std::any_of(text.begin(), text.end(),
                       [](QChar c) { return c == u'&' || c == u'<' || c == u'>' || c == u'"' || c == u'\''; });
}

bool IsOneCell(const FormulaNode& node)
{
    return node.kind == Kind::Reference && !node.isRange && !node.wholeColumns && !node.wholeRows
        && node.col1 == node.col2 && node.row1 == node.row2;
}

QString Escaped(const QString& value, bool attribute)
{
    QString out;
    out.reserve(value.size());
    for (const QChar c : value) {
        switch (c.unicode()) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += attribute ? QLatin1String("&quot;") : QLatin1String("\""); break;
        case u'\'': out += attribute ? QLatin1String("&apos;") : QLatin1String("'"); break;
        default: out += c;
        }
    }
    return out;
}

// Follows one line cell's formula through the parts that make markup
// (concatenation, IF branches, CONCATENATE, the page's own cells) and
// escapes every other part's value as it appends it.
class LineWalk {
public:
    // With no `out`, the walk only looks whether any value holds a character
    // that may need escaping (Changed): most lines hold none, and they are
    // then not written a second time.
    LineWalk(const workbook::Workbook& book, int page, bool inTag, QString* out)
        : book_(book), page_(page), inTag_(inTag), out_(out), eval_(book)
    {
    }

    // False when a part is an error value: the cell then shows that error.
    bool Part(const FormulaNode& node, int col, int row, int depth)
    {
        switch (node.kind) {
        case Kind::Paren: return node.children.empty() || Part(*node.children.front(), col, row, depth);
        case Kind::Text:
            if (out_)
                *out_ += node.text;
            return true;
        case Kind::Binary:
            if (node.op == workbook::Operator::Concat)
                return Part(*node.children[0], col, row, depth) && Part(*node.children[1], col, row, depth);
            break;
        case Kind::Reference:
            if (node.sheet == page_ && IsOneCell(node) && depth < kMaxDepth)
                return PageCell(node.col1, node.row1, depth + 1);
            break;
        case Kind::Function:
            if (IsFunction(node, QLatin1String("IF")) && !node.children.empty() && node.function)
                return Branch(node, col, row, depth);
            if (IsFunction(node, QLatin1String("CONCATENATE")) && node.function) {
                for (const auto& child : node.children)
                    if (!Part(*child, col, row, depth))
                        return false;
                return true;
            }
            if (const FormulaNode* value = EscapedByTemplate(node))
                return Value(*value, col, row);
            break;
        default: break;
        }
        return Value(node, col, row);
    }

    bool Changed() const { return changed_; }

private:
    bool Branch(const FormulaNode& node, int col, int row, int depth)
    {
        bool condition = false;
        if (workbook::toBoolean(eval_.evaluatePart(*node.children[0], page_, col, row), &condition)
            != workbook::ErrorCode::None)
            return false;
        const std::size_t branch = condition ? 1 : 2;
        if (branch < node.children.size())
            return Part(*node.children[branch], col, row, depth);
        if (out_)
            *out_ += condition ? QLatin1String("TRUE") : QLatin1String("FALSE");
        return true;
    }

    // A cell of the XML page itself, read by a line: the template's markup.
    bool PageCell(int col, int row, int depth)
    {
        const workbook::Cell* cell = book_.cell(page_, col, row);
        if (!cell)
            return true;
        if (cell->formula && cell->formula->isValid() && cell->value.isText())
            return Part(*cell->formula->root(), col, row, depth);
        if (!out_)
            return !cell->value.isError();
        QString text;
        if (workbook::toText(cell->value, &text) != workbook::ErrorCode::None)
            return false;
        *out_ += text;
        return true;
    }

    bool Value(const FormulaNode& node, int col, int row)
    {
        if (!out_) {
            if (!changed_) {
                const std::optional<bool> quick = QuickLook(node);
                if (quick) {
                    changed_ = *quick;
                    return true;
                }
                const workbook::CellValue value = eval_.evaluatePart(node, page_, col, row);
                // Only text can hold markup characters; a figure's text never does.
                changed_ = value.isText() && HasMarkupCharacter(value.textValue());
                return !value.isError();
            }
            return true;
        }
        const workbook::CellValue value = eval_.evaluatePart(node, page_, col, row);
        QString text;
        if (workbook::toText(value, &text) != workbook::ErrorCode::None)
            return false;
        const QString escaped = Escaped(text, InsideTag(*out_, inTag_));
        changed_ = changed_ || escaped != text;
        *out_ += escaped;
        return true;
    }

    // Whether a value may hold a markup character, where that is plain
    // without evaluating it (most lines read cells and format figures):
    // one cell as it stands, or TEXT of a figure under a plain format.
    // Empty when only the evaluation tells.
    std::optional<bool> QuickLook(const FormulaNode& part) const
    {
        const FormulaNode& node = Unparen(part);
        if (IsOneCell(node) && node.sheet != page_) {
            const workbook::Cell* cell = book_.cell(node.sheet, node.col1, node.row1);
            if (!cell || cell->value.isEmpty() || cell->value.isNumber() || cell->value.isBoolean())
                return false;
            if (cell->value.isText())
                return HasMarkupCharacter(cell->value.textValue());
            return {};
        }
        if (IsFunction(node, QLatin1String("TEXT")) && node.function && node.children.size() == 2) {
            const FormulaNode& format = Unparen(*node.children[1]);
            if (format.kind != Kind::Text || HasMarkupCharacter(format.text))
                return {};
            return QuickLook(*node.children[0]);
        }
        return {};
    }

    const workbook::Workbook& book_;
    int page_;
    bool inTag_;  // whether the line was inside a start tag when this cell began
    QString* out_;
    workbook::FormulaEvaluator eval_;
    bool changed_ = false;
};

} // namespace

QString FormDataLineText::CellText(int col, int row, const QString& before) const
{
    const QString shown = book_.displayText(page_, col, row);
    const workbook::Cell* cell = book_.cell(page_, col, row);
    // Text the template typed is markup; a figure or a formatted result
    // holds nothing to escape.
    if (!cell || !cell->formula || !cell->formula->isValid() || !cell->value.isText()
        || shown != cell->value.textValue())
        return shown;
    // Only whether `before` ends inside a tag matters: a request's text
    // grows row by row, and copying it for each cell would cost its square.
    const bool inTag = InsideTag(before, false);
    LineWalk look(book_, page_, inTag, nullptr);
    if (!look.Part(*cell->formula->root(), col, row, 0) || !look.Changed())
        return shown;
    QString out;
    LineWalk walk(book_, page_, inTag, &out);
    if (!walk.Part(*cell->formula->root(), col, row, 0) || !walk.Changed())
        return shown;
    return out;
}
