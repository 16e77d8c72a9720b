/*
 * Holds a formula both as text and as a tree, and turns each into the other. Parsing keeps the
 * entered text and builds the tree; building from a tree writes the text anew. Both ways end in
 * one recursive walk that gathers the rectangles and names the formula uses and whether it is
 * volatile, so these always belong to the tree held. The writer appends to one string and adds
 * parentheses only where the tree has a Paren node, so a tree changed in code must carry the Paren
 * nodes its meaning needs.
 */
#include "Formula.h"

#include "CellAddress.h"
#include "FormulaParser.h"
#include "FunctionTable.h"
#include "NumberText.h"

namespace workbook {

// A deep copy: children are cloned recursively, while the function pointer is shared with the
// original. A field added to FormulaNode must be copied here too, or clones get its default.
std::unique_ptr<FormulaNode> FormulaNode::clone() const
{
    auto n = std::make_unique<FormulaNode>();
    n->kind = kind;
    n->op = op;
    n->error = error;
    n->boolean = boolean;
    n->explicitSheet = explicitSheet;
    n->isRange = isRange;
    n->wholeColumns = wholeColumns;
    n->wholeRows = wholeRows;
    n->colAbs1 = colAbs1;
    n->rowAbs1 = rowAbs1;
    n->colAbs2 = colAbs2;
    n->rowAbs2 = rowAbs2;
    n->sheet = sheet;
    n->col1 = col1;
    n->row1 = row1;
    n->col2 = col2;
    n->row2 = row2;
    n->number = number;
    n->text = text;
    n->function = function;
    n->children.reserve(children.size());
    for (const auto& c : children)
        n->children.push_back(c->clone());
    return n;
}

// Text without a leading "=", or text the parser rejects, leaves the root null: isValid() is then
// false, the text is kept, and no references or names are gathered.
std::shared_ptr<const Formula> Formula::parse(const QString& text, int sheet, const SheetNames& names)
{
    auto f = std::make_shared<Formula>();
    f->text_ = text;
    if (text.startsWith(u'=')) {
        f->root_ = FormulaParser(QStringView(text).sliced(1), sheet, names).parse();
        if (f->root_)
            f->collect(*f->root_);
    }
    return f;
}

// Takes ownership of root, which must not be null because it is dereferenced at once.
std::shared_ptr<const Formula> Formula::fromTree(std::unique_ptr<FormulaNode> root, const SheetNames& names)
{
    auto f = std::make_shared<Formula>();
    // The text is written before the move, which leaves root null.
    f->text_ = writeFormula(*root, names);
    f->root_ = std::move(root);
    f->collect(*f->root_);
    return f;
}

// Adds to the lists in the order the nodes are written and keeps duplicates: A1+A1 gives two equal
// references. A RefError node adds nothing, as it has no rectangle left to read.
void Formula::collect(const FormulaNode& node)
{
    if (node.kind == FormulaNode::Kind::Reference)
        references_.push_back({node.sheet, {node.col1, node.row1, node.col2, node.row2}});
    else if (node.kind == FormulaNode::Kind::Name)
        names_.push_back({node.text, node.explicitSheet ? node.sheet : -1});
    // A range with a computed end may span cells no reference of the formula
    // names; computing it on every change keeps it right whatever it spans.
    if (node.kind == FormulaNode::Kind::Binary && node.op == Operator::Range)
        for (const auto& side : node.children)
            volatile_ |= side->kind != FormulaNode::Kind::Reference;
    // Index of the first child to walk. It becomes 1 only when the first argument is itself a
    // reference; in ROW((A1)) the child is a Paren, so A1 is still collected.
    std::size_t first = 0;
    if (node.kind == FormulaNode::Kind::Function && node.function) {
        volatile_ |= (node.function->flags & kVolatile) != 0;
        // ROW(A1) in A1 reads no value of A1: no dependency, no circle.
        if ((node.function->flags & kPlaceArg) && !node.children.empty()
            && node.children[0]->kind == FormulaNode::Kind::Reference)
            first = 1;
    }
    for (std::size_t i = first; i < node.children.size(); ++i)
        collect(*node.children[i]);
}

namespace {

// Quoting more than needed is harmless, quoting less is not. "2024" is quoted for its first digit,
// "Q1 Sales" for its blank.
bool needsQuotes(const QString& caption)
{
    if (caption.isEmpty() || caption[0].isDigit())
        return true;
    for (QChar c : caption)
        if (!c.isLetterOrNumber() && c != u'_')
            return true;
    // A caption such as "A1" would read as a cell.
    qsizetype i = 0;
    // Counts the leading ASCII letters. In "A1" that is one, with something following and A a
    // column, so it is quoted; "Data" is letters to its end and passes.
    while (i < caption.size() && caption[i].unicode() < 128 && caption[i].isLetter())
        ++i;
    return i > 0 && i < caption.size() && columnFromLetters(QStringView(caption).left(i)) >= 0;
}

QString sheetPrefix(const FormulaNode& n, const SheetNames& names)
{
    if (!n.explicitSheet)
        return {};
    // The caption is looked up at the time of writing, so the text shows what the sheet is called
    // now. Inner quotes are doubled before the outer ones go on: It's becomes 'It''s'!.
    QString caption = names.caption(n.sheet);
    if (needsQuotes(caption))
        caption = u'\'' + caption.replace(u'\'', QStringLiteral("''")) + u'\'';
    return caption + u'!';
}

// Rows count from 0 in the tree and from 1 in text: column 0, row 4 with only the column absolute
// gives $A5.
QString cellText(int col, int row, bool colAbs, bool rowAbs)
{
    return (colAbs ? QStringLiteral("$") : QString()) + columnLetters(col) + (rowAbs ? QStringLiteral("$") : QString())
        + QString::number(row + 1);
}

QString lineText(const QString& line, bool absolute)
{
    return absolute ? u'$' + line : line;
}

// Negate and Subtract share a sign, as do Plus and Add; the position in the text tells them apart
// when it is read back.
const char* operatorText(Operator op)
{
    switch (op) {
    case Operator::Add: return "+";
    case Operator::Subtract: return "-";
    case Operator::Multiply: return "*";
    case Operator::Divide: return "/";
    case Operator::Power: return "^";
    case Operator::Concat: return "&";
    case Operator::Equal: return "=";
    case Operator::NotEqual: return "<>";
    case Operator::Less: return "<";
    case Operator::LessEqual: return "<=";
    case Operator::Greater: return ">";
    case Operator::GreaterEqual: return ">=";
    case Operator::Negate: return "-";
    case Operator::Plus: return "+";
    case Operator::Percent: return "%";
    case Operator::Range: return ":";
    }
    return "";
}

// Whether the text written for `n` ends with a name that is column letters.
bool endsWithColumnLikeName(const FormulaNode& n)
{
    // The text of a range ends with its right side, so only that child matters.
    if (n.kind == FormulaNode::Kind::Binary && n.op == Operator::Range)
        return endsWithColumnLikeName(*n.children[1]);
    if (n.kind != FormulaNode::Kind::Name)
        return false;
    for (const QChar c : n.text)
        if (c.unicode() >= 128 || !c.isLetter())
            return false;
    return columnFromLetters(n.text) >= 0;
}

void write(const FormulaNode& n, const SheetNames& names, QString& out)
{
    using K = FormulaNode::Kind;
    switch (n.kind) {
    case K::Number: out += numberToText(n.number); break;
    // Works on a copy because replace() changes the string in place. A quote inside the text is
    // doubled.
    case K::Text: out += u'"' + QString(n.text).replace(u'"', QStringLiteral("\"\"")) + u'"'; break;
    case K::Boolean: out += n.boolean ? QStringLiteral("TRUE") : QStringLiteral("FALSE"); break;
    case K::Error: out += errorText(n.error); break;
    case K::RefError: out += sheetPrefix(n, names) + QStringLiteral("#REF!"); break;
    case K::Reference:
        out += sheetPrefix(n, names);
        if (n.wholeColumns)
            out += lineText(columnLetters(n.col1), n.colAbs1) + u':' + lineText(columnLetters(n.col2), n.colAbs2);
        else if (n.wholeRows)
            out += lineText(QString::number(n.row1 + 1), n.rowAbs1) + u':' + lineText(QString::number(n.row2 + 1), n.rowAbs2);
        else
            out += cellText(n.col1, n.row1, n.colAbs1, n.rowAbs1);
        // Depends on isRange and not on the corners, so A1:A1 stays a range when written back.
        if (n.isRange && !n.wholeColumns && !n.wholeRows)
            out += u':' + cellText(n.col2, n.row2, n.colAbs2, n.rowAbs2);
        break;
    case K::Name: out += sheetPrefix(n, names) + n.text; break;
    case K::Function:
        // The name comes from the node's text, so a call with no entry in the function table is
        // still written.
        out += n.text + u'(';
        for (std::size_t i = 0; i < n.children.size(); ++i) {
            if (i)
                out += u',';
            write(*n.children[i], names, out);
        }
        out += u')';
        break;
    case K::Unary:
        if (n.op == Operator::Percent) {
            write(*n.children[0], names, out);
            out += u'%';
        } else {
            out += QLatin1String(operatorText(n.op));
            write(*n.children[0], names, out);
        }
        break;
    case K::Binary:
        write(*n.children[0], names, out);
        // A name such as "CO" before ":" would read back as whole columns
        // ("CO:V"); a blank keeps it the name it is.
        if (n.op == Operator::Range && endsWithColumnLikeName(*n.children[0]))
            out += u' ';
        out += QLatin1String(operatorText(n.op));
        write(*n.children[1], names, out);
        break;
    case K::Paren:
        out += u'(';
        write(*n.children[0], names, out);
        out += u')';
        break;
    // An omitted argument writes nothing, but the commas around it stay: IF(A1,,2) keeps its three
    // places.
    case K::Missing: break;
    case K::Array:
        out += u'{';
        for (std::size_t i = 0; i < n.children.size(); ++i) {
            // col2 is the array's column count. With 2 columns and four children, i = 2 gets the
            // semicolon and the others a comma: {1,2;3,4}. The test for above 0 keeps the
            // remainder from dividing by zero.
            if (i)
                out += n.col2 > 0 && i % std::size_t(n.col2) == 0 ? u';' : u',';
            write(*n.children[i], names, out);
        }
        out += u'}';
        break;
    }
}

} // namespace

QString writeFormula(const FormulaNode& root, const SheetNames& names)
{
    QString out = QStringLiteral("=");
    write(root, names, out);
    return out;
}

} // namespace workbook
