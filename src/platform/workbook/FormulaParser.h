#pragma once

#include "Formula.h"

#include <QString>
#include <memory>

namespace workbook {

// Parses formula text (the part after "=") into a tree. Returns nullptr when
// the text is no formula: a syntax error, an unknown sheet, a known function
// with the wrong number of arguments.
class FormulaParser {
public:
    FormulaParser(QStringView text, int sheet, const SheetNames& names);
    std::unique_ptr<FormulaNode> parse();

private:
    using NodePtr = std::unique_ptr<FormulaNode>;
    struct Failure {};

    NodePtr comparison();
    NodePtr operation(int minLevel);
    bool peekOperator(Operator* op, int* level, qsizetype* length);
    NodePtr percent();
    NodePtr unary();
    NodePtr rangeOperand();
    NodePtr primary();
    NodePtr arrayConstant();
    NodePtr word();
    NodePtr function(const QString& name);
    NodePtr reference(int sheet, bool explicitSheet);
    bool cellAt(qsizetype pos, qsizetype* end, int* col, int* row, bool* colAbs, bool* rowAbs) const;
    bool wholeLinesAt(qsizetype pos, qsizetype* end, FormulaNode* n) const;
    QString quotedSheet();
    QString identifier();

    void skipBlanks();
    bool at(char16_t c);
    bool take(char16_t c);
    bool takeText(const char* text);
    [[noreturn]] static void fail() { throw Failure{}; }
    static NodePtr binary(Operator op, NodePtr lhs, NodePtr rhs);

    QStringView text_;
    qsizetype pos_ = 0;
    int sheet_;
    const SheetNames& names_;
};

} // namespace workbook
