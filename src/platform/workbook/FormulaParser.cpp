/*
 * Turns formula text into a FormulaNode tree by recursive descent over one cursor, pos_. An
 * expression passes from operation down through percent, unary and rangeOperand to primary, which
 * goes back to comparison for parentheses, as function does for its arguments. A syntax error
 * throws Failure from any depth, and parse turns it into nullptr. The scanners cellAt and
 * wholeLinesAt take a position and report where the match ends instead of moving the cursor, so
 * word and reference can try one reading after another from the same place.
 */
#include "FormulaParser.h"

#include "CellAddress.h"
#include "FunctionTable.h"
#include "NumberText.h"

#include <charconv>

namespace workbook {

namespace {

// The digits, point and exponent the parser has delimited, as a double.
// They are ASCII: read from a byte copy, correctly rounded like QString's.
bool readNumber(QStringView digits, double* out)
{
    // Text of 64 characters or more, or with a digit outside ASCII, which isDigit accepts, skips
    // the byte copy and goes to textToNumber.
    char buffer[64];
    bool ascii = digits.size() < qsizetype(sizeof buffer);
    for (qsizetype i = 0; ascii && i < digits.size(); ++i) {
        ascii = digits[i].unicode() < 128;
        buffer[i] = char(digits[i].unicode());
    }
    if (ascii) {
        // The whole buffer must be consumed without error; 1e999, out of range for a double, falls
        // through to textToNumber.
        const auto [end, error] = std::from_chars(buffer, buffer + digits.size(), *out);
        if (error == std::errc() && end == buffer + digits.size())
            return true;
    }
    return textToNumber(digits, out);
}

// The dollar sign counts as a word character so that identifier takes a malformed reference such
// as A$ whole and word can refuse it.
bool isWordChar(QChar c)
{
    return c.isLetterOrNumber() || c == u'_' || c == u'.' || c == u'\\' || c == u'$';
}

} // namespace

// Keeps a view of the text and a reference to the names, so both must outlive the parser. Cells
// written without a sheet prefix get the given sheet.
FormulaParser::FormulaParser(QStringView text, int sheet, const SheetNames& names)
    : text_(text), sheet_(sheet), names_(names)
{
}

std::unique_ptr<FormulaNode> FormulaParser::parse()
{
    try {
        NodePtr root = comparison();
        skipBlanks();
        // Leftover text is an error: in "1 2" the expression ends after the 1. The cursor is not
        // reset, so one parser serves one call.
        if (pos_ != text_.size())
            fail();
        return root;
    } catch (const Failure&) {
        return nullptr;
    }
}

void FormulaParser::skipBlanks()
{
    while (pos_ < text_.size() && text_[pos_].isSpace())
        ++pos_;
}

// Moves the cursor past blanks even when the answer is no, but leaves c itself unread.
bool FormulaParser::at(char16_t c)
{
    skipBlanks();
    return pos_ < text_.size() && text_[pos_] == c;
}

bool FormulaParser::take(char16_t c)
{
    if (!at(c))
        return false;
    ++pos_;
    return true;
}

bool FormulaParser::takeText(const char* text)
{
    skipBlanks();
    const QLatin1String t(text);
    if (!text_.sliced(pos_).startsWith(t))
        return false;
    pos_ += t.size();
    return true;
}

FormulaParser::NodePtr FormulaParser::binary(Operator op, NodePtr lhs, NodePtr rhs)
{
    auto n = std::make_unique<FormulaNode>();
    n->kind = FormulaNode::Kind::Binary;
    n->op = op;
    n->children.push_back(std::move(lhs));
    n->children.push_back(std::move(rhs));
    return n;
}

FormulaParser::NodePtr FormulaParser::comparison()
{
    return operation(0);
}

// The binary operator at the current place, if any, with its level: the
// comparisons bind loosest, then "&", "+" and "-", "*" and "/", and "^".
bool FormulaParser::peekOperator(Operator* op, int* level, qsizetype* length)
{
    // Nothing but blanks is consumed here. The caller advances by length once it accepts the
    // level, so an operator that binds too loosely stays for an outer call.
    skipBlanks();
    if (pos_ >= text_.size())
        return false;
    const char16_t c = text_[pos_].unicode();
    const char16_t next = pos_ + 1 < text_.size() ? text_[pos_ + 1].unicode() : u'\0';
    *length = 1;
    switch (c) {
    case u'<':
        *level = 0;
        // The second character must follow directly: "< =" gives Less, and the "=" then fails as
        // an operand.
        if (next == u'=' || next == u'>') {
            *op = next == u'=' ? Operator::LessEqual : Operator::NotEqual;
            *length = 2;
        } else {
            *op = Operator::Less;
        }
        return true;
    case u'>':
        *level = 0;
        *op = next == u'=' ? Operator::GreaterEqual : Operator::Greater;
        *length = next == u'=' ? 2 : 1;
        return true;
    case u'=': *op = Operator::Equal; *level = 0; return true;
    case u'&': *op = Operator::Concat; *level = 1; return true;
    case u'+': *op = Operator::Add; *level = 2; return true;
    case u'-': *op = Operator::Subtract; *level = 2; return true;
    case u'*': *op = Operator::Multiply; *level = 3; return true;
    case u'/': *op = Operator::Divide; *level = 3; return true;
    case u'^': *op = Operator::Power; *level = 4; return true;
    default: return false;
    }
}

// Operators of minLevel and tighter, each level left-associative ("^" too:
// 2^3^2 is 64), read by precedence climbing.
FormulaParser::NodePtr FormulaParser::operation(int minLevel)
{
    NodePtr lhs = percent();
    Operator op;
    int level = 0;
    qsizetype length = 0;
    while (peekOperator(&op, &level, &length) && level >= minLevel) {
        pos_ += length;
        // The right side takes only tighter operators, which groups equal levels from the left. In
        // 2-3-4 the inner call, at level 3, stops at the second minus; 2-3 is built, and the loop
        // then makes (2-3)-4.
        NodePtr rhs = operation(level + 1);
        lhs = binary(op, std::move(lhs), std::move(rhs));
    }
    return lhs;
}

FormulaParser::NodePtr FormulaParser::percent()
{
    NodePtr operand = unary();
    // The sign has been read by now, so -5% is Percent over Negate. Repeated signs nest: 50%%
    // gives two Percent nodes.
    while (take(u'%')) {
        auto n = std::make_unique<FormulaNode>();
        n->kind = FormulaNode::Kind::Unary;
        n->op = Operator::Percent;
        n->children.push_back(std::move(operand));
        operand = std::move(n);
    }
    return operand;
}

// Negation binds tighter than "^": -2^2 is 4.
FormulaParser::NodePtr FormulaParser::unary()
{
    Operator op;
    if (take(u'-'))
        op = Operator::Negate;
    else if (take(u'+'))
        op = Operator::Plus;
    else
        return rangeOperand();
    auto n = std::make_unique<FormulaNode>();
    n->kind = FormulaNode::Kind::Unary;
    n->op = op;
    // Calling itself rather than rangeOperand allows a run of signs: --A1 becomes two nested
    // Negate nodes.
    n->children.push_back(unary());
    return n;
}

namespace {

// What may stand on either side of ":" when a side is not a plain cell: a
// reference, a name, or a function that can give one (INDEX, OFFSET, INDIRECT).
bool canGiveReference(const FormulaNode& n)
{
    using K = FormulaNode::Kind;
    // Judged by node kind alone, so any function passes, whatever it returns. A range already
    // built passes too, which lets A1:INDEX(B1:B9,3):C5 group from the left.
    return n.kind == K::Reference || n.kind == K::Name || n.kind == K::Function
        || (n.kind == K::Binary && n.op == Operator::Range);
}

} // namespace

// "A1:B2" is read whole as one reference; ":" between anything else that
// gives a reference ("A1:INDEX(B1:B9,3)") binds tighter than every operator.
FormulaParser::NodePtr FormulaParser::rangeOperand()
{
    NodePtr lhs = primary();
    while (canGiveReference(*lhs) && take(u':')) {
        NodePtr rhs = primary();
        if (!canGiveReference(*rhs))
            fail();
        lhs = binary(Operator::Range, std::move(lhs), std::move(rhs));
    }
    return lhs;
}

FormulaParser::NodePtr FormulaParser::primary()
{
    skipBlanks();
    if (pos_ >= text_.size())
        fail();
    const QChar c = text_[pos_];
    if (c.isLetter() || c == u'_' || c == u'\\')
        return word();
    auto n = std::make_unique<FormulaNode>();
    if (c == u'(') {
        ++pos_;
        n->kind = FormulaNode::Kind::Paren;
        n->children.push_back(comparison());
        if (!take(u')'))
            fail();
        return n;
    }
    if (c == u'{')
        return arrayConstant();
    if (c == u'"') {
        ++pos_;
        n->kind = FormulaNode::Kind::Text;
        for (;;) {
            if (pos_ >= text_.size())
                fail();
            if (text_[pos_] == u'"') {
                // A doubled quote stands for one quote, so "a""b" holds a"b. The characters are
                // read directly, not through take, which would drop blanks.
                if (pos_ + 1 < text_.size() && text_[pos_ + 1] == u'"') {
                    n->text += u'"';
                    pos_ += 2;
                    continue;
                }
                ++pos_;
                return n;
            }
            n->text += text_[pos_++];
        }
    }
    // Tried before a number, or 3:5 would be read as 3 with a stray colon. "$C:$D" is matched here
    // as well. A refusal leaves n untouched for the branches below.
    if (qsizetype end = 0; (c.isDigit() || c == u'$') && wholeLinesAt(pos_, &end, n.get())) {
        pos_ = end;  // whole rows: 3:5
        n->sheet = sheet_;
        return n;
    }
    if (c.isDigit() || (c == u'.' && pos_ + 1 < text_.size() && text_[pos_ + 1].isDigit())) {
        const qsizetype begin = pos_;
        while (pos_ < text_.size() && text_[pos_].isDigit())
            ++pos_;
        if (pos_ < text_.size() && text_[pos_] == u'.')
            for (++pos_; pos_ < text_.size() && text_[pos_].isDigit();)
                ++pos_;
        // The exponent is scanned with a separate position and accepted only if it has a digit;
        // otherwise the cursor stays before the E.
        if (pos_ < text_.size() && (text_[pos_] == u'E' || text_[pos_] == u'e')) {
            qsizetype p = pos_ + 1;
            if (p < text_.size() && (text_[p] == u'+' || text_[p] == u'-'))
                ++p;
            if (p < text_.size() && text_[p].isDigit()) {
                while (p < text_.size() && text_[p].isDigit())
                    ++p;
                pos_ = p;
            }
        }
        n->kind = FormulaNode::Kind::Number;
        if (!readNumber(text_.sliced(begin, pos_ - begin), &n->number))
            fail();
        return n;
    }
    if (c == u'#') {
        for (const char* e : {"#DIV/0!", "#VALUE!", "#REF!", "#NAME?", "#N/A", "#NUM!"}) {
            if (text_.sliced(pos_).startsWith(QLatin1String(e), Qt::CaseInsensitive)) {
                pos_ += qsizetype(qstrlen(e));
                n->kind = FormulaNode::Kind::Error;
                n->error = errorFromText(QString::fromLatin1(e));
                // A bare #REF! gets the same kind as reference gives to one behind a sheet prefix.
                if (n->error == ErrorCode::Ref)
                    n->kind = FormulaNode::Kind::RefError;
                return n;
            }
        }
        fail();
    }
    if (c == u'\'') {
        const QString sheetName = quotedSheet();
        const int sheet = names_.index(sheetName);
        if (sheet < 0 || !take(u'!'))
            fail();
        return reference(sheet, true);
    }
    // A dollar sign that opened no whole rows or columns, as in $A$1, gets this far.
    if (isWordChar(c))
        return word();
    fail();
}

// {1,2;3,4}: numbers (with a sign), texts, booleans and errors, rows of equal length.
FormulaParser::NodePtr FormulaParser::arrayConstant()
{
    ++pos_;
    auto n = std::make_unique<FormulaNode>();
    n->kind = FormulaNode::Kind::Array;
    int cols = 0, inRow = 0, rows = 1;
    for (;;) {
        // Elements come from primary, which reads no sign, so the sign is handled here. A minus is
        // folded into the number and fails before anything else.
        const bool negative = take(u'-');
        if (!negative)
            take(u'+');
        NodePtr element = primary();
        using K = FormulaNode::Kind;
        if (element->kind == K::Number && negative)
            element->number = -element->number;
        else if (negative || !(element->kind == K::Number || element->kind == K::Text || element->kind == K::Boolean
                               || element->kind == K::Error || element->kind == K::RefError))
            fail();
        // An array holds constant values, so the error is stored as a value and not as a lost
        // reference.
        if (element->kind == K::RefError)
            element->kind = K::Error;
        n->children.push_back(std::move(element));
        ++inRow;
        if (take(u',')) {
            continue;
        }
        const bool endRow = take(u';');
        if (endRow || take(u'}')) {
            // The first row sets the width. In {1,2;3} the second row ends with inRow 1 against
            // cols 2 and fails. An empty array or a trailing comma has failed earlier, in primary.
            if ((rows > 1 && inRow != cols) || n->children.size() > 65536)
                fail();
            cols = inRow;
            inRow = 0;
            if (!endRow)
                break;
            ++rows;
            continue;
        }
        fail();
    }
    n->row2 = rows;
    n->col2 = cols;
    return n;
}

// Expects the cursor on the opening quote and leaves it after the closing one. A doubled quote
// stands for one: 'It''s' gives It's.
QString FormulaParser::quotedSheet()
{
    QString name;
    for (++pos_;; ++pos_) {
        if (pos_ >= text_.size())
            fail();
        if (text_[pos_] == u'\'') {
            if (pos_ + 1 < text_.size() && text_[pos_ + 1] == u'\'') {
                name += u'\'';
                // Steps onto the second quote; the loop's own increment then passes it.
                ++pos_;
                continue;
            }
            ++pos_;
            return name;
        }
        name += text_[pos_];
    }
}

QString FormulaParser::identifier()
{
    const qsizetype begin = pos_;
    while (pos_ < text_.size() && isWordChar(text_[pos_]))
        ++pos_;
    return text_.sliced(begin, pos_ - begin).toString();
}

// Reads one cell at p, without skipping blanks; $B$7 gives row 6 and sets both flags. On failure
// end is unchanged, but the other outputs may have been written and must not be used.
bool FormulaParser::cellAt(qsizetype p, qsizetype* end, int* col, int* row, bool* colAbs, bool* rowAbs) const
{
    *colAbs = p < text_.size() && text_[p] == u'$';
    if (*colAbs)
        ++p;
    const qsizetype letters = p;
    while (p < text_.size() && p - letters < 4 && text_[p].unicode() < 128 && text_[p].isLetter())
        ++p;
    *col = columnFromLetters(text_.sliced(letters, p - letters));
    if (*col < 0)
        return false;
    *rowAbs = p < text_.size() && text_[p] == u'$';
    if (*rowAbs)
        ++p;
    const qsizetype digits = p;
    while (p < text_.size() && text_[p].isDigit())
        ++p;
    // Seven digits at most keep toInt from overflowing; row 0, as in A0, is refused below as -1.
    if (p == digits || p - digits > 7)
        return false;
    if (p < text_.size() && (isWordChar(text_[p]) || text_[p] == u'('))
        return false;  // LOG10( or a name such as A1B
    *row = text_.sliced(digits, p - digits).toInt() - 1;
    if (*row < 0 || *row >= kMaxRows)
        return false;
    *end = p;
    return true;
}

// "C:D" or "$3:$5": whole columns or rows. The far edges are fixed, so a
// copy moves only the columns of "C:D" and only the rows of "3:5".
bool FormulaParser::wholeLinesAt(qsizetype p, qsizetype* end, FormulaNode* n) const
{
    const auto asciiLetter = [this](qsizetype i) {
        return i < text_.size() && text_[i].unicode() < 128 && text_[i].isLetter();
    };
    const auto asciiDigit = [this](qsizetype i) {
        return i < text_.size() && text_[i].unicode() >= u'0' && text_[i].unicode() <= u'9';
    };
    // The first character after an optional "$" decides for both edges, so C:5 is refused.
    const bool columns = asciiLetter(p + (p < text_.size() && text_[p] == u'$' ? 1 : 0));
    int edge[2] = {0, 0};
    bool absolute[2] = {false, false};
    for (int i = 0; i < 2; ++i) {
        if (i == 1) {
            if (p >= text_.size() || text_[p] != u':')
                return false;
            ++p;
        }
        absolute[i] = p < text_.size() && text_[p] == u'$';
        if (absolute[i])
            ++p;
        const qsizetype begin = p;
        // Eight characters at most, so toInt cannot overflow. A longer run fails the test for the
        // colon or the one for a following word character.
        while ((columns ? asciiLetter(p) : asciiDigit(p)) && p - begin < 8)
            ++p;
        if (p == begin)
            return false;
        const QStringView part = text_.sliced(begin, p - begin);
        edge[i] = columns ? columnFromLetters(part) : part.toInt() - 1;
        if (edge[i] < 0 || (!columns && edge[i] >= kMaxRows))
            return false;
    }
    // Here the second part is the start of something longer: in C:D4 it is a cell, in C:D!A1 a
    // sheet name.
    if (p < text_.size() && (isWordChar(text_[p]) || text_[p] == u'(' || text_[p] == u'!'))
        return false;
    // The flags move with their edges: 5:$3 becomes $3:5.
    if (edge[1] < edge[0]) {
        std::swap(edge[0], edge[1]);
        std::swap(absolute[0], absolute[1]);
    }
    // The node is written only once all tests have passed, because primary and reference go on
    // using it after a refusal. The sheet is left to the caller.
    n->kind = FormulaNode::Kind::Reference;
    n->isRange = true;
    n->wholeColumns = columns;
    n->wholeRows = !columns;
    // The spanned edges are fixed; the named ones keep their "$".
    n->col1 = n->row1 = 0;
    n->col2 = kMaxColumns - 1;
    n->row2 = kMaxRows - 1;
    n->colAbs1 = n->colAbs2 = n->rowAbs1 = n->rowAbs2 = true;
    (columns ? n->col1 : n->row1) = edge[0];
    (columns ? n->col2 : n->row2) = edge[1];
    (columns ? n->colAbs1 : n->rowAbs1) = absolute[0];
    (columns ? n->colAbs2 : n->rowAbs2) = absolute[1];
    *end = p;
    return true;
}

FormulaParser::NodePtr FormulaParser::reference(int sheet, bool explicitSheet)
{
    auto n = std::make_unique<FormulaNode>();
    n->sheet = sheet;
    n->explicitSheet = explicitSheet;
    if (take(u'#')) {
        // Puts the "#" back, since takeText matches the whole of "#REF!".
        pos_ -= 1;
        if (!takeText("#REF!"))
            fail();
        n->kind = FormulaNode::Kind::RefError;
        return n;
    }
    skipBlanks();
    qsizetype end = 0;
    if (wholeLinesAt(pos_, &end, n.get())) {
        pos_ = end;
        return n;
    }
    if (!cellAt(pos_, &end, &n->col1, &n->row1, &n->colAbs1, &n->rowAbs1)) {
        // Sheet!Name: a name of that sheet's own.
        const qsizetype begin = pos_;
        const QString name = identifier();
        // A sheet prefix goes before a reference or a name, not a function call, so Sheet1!SUM(
        // fails here.
        if (name.isEmpty() || name[0].isDigit() || name.contains(u'$') || pos_ == begin || at(u'('))
            fail();
        n->kind = FormulaNode::Kind::Name;
        n->text = name;
        return n;
    }
    pos_ = end;
    n->kind = FormulaNode::Kind::Reference;
    // A single cell is stored as a rectangle with equal corners, with isRange left false.
    n->col2 = n->col1;
    n->row2 = n->row1;
    n->colAbs2 = n->colAbs1;
    n->rowAbs2 = n->rowAbs1;
    // No blanks are skipped here, so "A1 : B2" returns just A1, and rangeOperand joins the two
    // cells with a Range node instead.
    if (pos_ < text_.size() && text_[pos_] == u':') {
        int col = 0, row = 0;
        bool colAbs = false, rowAbs = false;
        if (!cellAt(pos_ + 1, &end, &col, &row, &colAbs, &rowAbs))
            return n;  // A1:INDEX(...): the range operator takes it from here
        pos_ = end;
        n->isRange = true;
        // Stored normalised, top-left first; the "$" flags travel with their edge.
        if (col < n->col1) {
            // Columns and rows are ordered separately: B1:A3 is stored as A1:B3.
            std::swap(col, n->col1);
            std::swap(colAbs, n->colAbs1);
        }
        if (row < n->row1) {
            std::swap(row, n->row1);
            std::swap(rowAbs, n->rowAbs1);
        }
        n->col2 = col;
        n->row2 = row;
        n->colAbs2 = colAbs;
        n->rowAbs2 = rowAbs;
    }
    return n;
}

// Tries the readings in a fixed order: cell, whole columns or rows, sheet prefix, function call,
// boolean, name. A name comes last because nearly any word would pass for one.
FormulaParser::NodePtr FormulaParser::word()
{
    const qsizetype begin = pos_;
    qsizetype end = 0;
    int col = 0, row = 0;
    bool colAbs = false, rowAbs = false;
    // A cell followed by "!" is really a sheet caption, as in Q1!A2. Otherwise reference reads the
    // cell again from the same position, along with a second corner if there is one.
    if (cellAt(pos_, &end, &col, &row, &colAbs, &rowAbs) && !(end < text_.size() && text_[end] == u'!'))
        return reference(sheet_, false);
    // Without this step C:D would become two names joined by the range operator.
    if (auto lines = std::make_unique<FormulaNode>(); wholeLinesAt(pos_, &end, lines.get())) {
        pos_ = end;
        lines->sheet = sheet_;
        return lines;
    }

    const QString word = identifier();
    if (take(u'!')) {
        const int sheet = names_.index(word);
        if (sheet < 0)
            fail();
        return reference(sheet, true);
    }
    if (word.contains(u'$'))
        fail();
    auto n = std::make_unique<FormulaNode>();
    // TRUE() and FALSE(), as some writers save the constants, are functions.
    if (at(u'('))
        return function(functionName(word));
    const QString upper = word.toUpper();
    if (upper == QLatin1String("TRUE") || upper == QLatin1String("FALSE")) {
        n->kind = FormulaNode::Kind::Boolean;
        n->boolean = upper == QLatin1String("TRUE");
        return n;
    }
    if (word.isEmpty() || word[0].isDigit() || pos_ == begin)
        fail();
    n->kind = FormulaNode::Kind::Name;
    n->text = word;
    return n;
}

FormulaParser::NodePtr FormulaParser::function(const QString& name)
{
    auto n = std::make_unique<FormulaNode>();
    n->kind = FormulaNode::Kind::Function;
    n->text = name;
    take(u'(');
    // F() has no arguments, while F(,) has two Missing ones: at only looks at the comma or bracket
    // and leaves it for the take below.
    if (!take(u')')) {
        for (;;) {
            if (at(u',') || at(u')')) {
                n->children.push_back(std::make_unique<FormulaNode>());  // Missing
            } else {
                n->children.push_back(comparison());
            }
            if (take(u')'))
                break;
            if (!take(u','))
                fail();
        }
    }
    // An unknown function still parses, with its pointer left null. For a known one omitted
    // arguments count too, so IF(A1,,1) has three.
    if (const FunctionInfo* f = findFunction(name)) {
        n->function = f;
        const int count = int(n->children.size());
        if (count < f->minArgs || count > f->maxArgs)
            fail();
    }
    return n;
}

} // namespace workbook
