/*
 * Declares the worksheet functions under two signatures that differ only in the result. A function
 * returning CellValue hands back one finished value, while one returning Operand can pass on a
 * range or array that its caller goes on reading. Both kinds take the evaluation context, which
 * resolves operands to values, and the list of operands in the order of the call. The
 * implementations report a failure as an error value in the result. Each macro is undefined after
 * its block, so it doesn't reach the files that include this header.
 */
#pragma once

#include "FunctionTable.h"

// The built-in functions; FunctionTable.cpp lists them with their argument counts.
namespace workbook::functions {

// Keeps every declaration on the signature that the definitions spell out in full; a definition
// whose parameters differ would become a separate overload and leave this one undefined at link
// time.
#define ZARN_FUNCTION(name) CellValue name(const EvaluationContext& ctx, const std::vector<Operand>& args)
ZARN_FUNCTION(sum);
ZARN_FUNCTION(sumif);
ZARN_FUNCTION(count);
ZARN_FUNCTION(counta);
ZARN_FUNCTION(average);
ZARN_FUNCTION(max);
ZARN_FUNCTION(min);
ZARN_FUNCTION(abs);
// The plain word int is a C++ keyword, as are if, and, or, not, true, false and char, so these
// functions carry a suffix.
ZARN_FUNCTION(intFunction);
ZARN_FUNCTION(mod);
ZARN_FUNCTION(round);
ZARN_FUNCTION(roundup);
ZARN_FUNCTION(rounddown);
ZARN_FUNCTION(ifFunction);
ZARN_FUNCTION(iferror);
ZARN_FUNCTION(andFunction);
ZARN_FUNCTION(orFunction);
ZARN_FUNCTION(notFunction);
ZARN_FUNCTION(isblank);
ZARN_FUNCTION(isnumber);
ZARN_FUNCTION(iserror);
ZARN_FUNCTION(len);
ZARN_FUNCTION(left);
ZARN_FUNCTION(right);
ZARN_FUNCTION(mid);
ZARN_FUNCTION(trim);
ZARN_FUNCTION(substitute);
ZARN_FUNCTION(concatenate);
ZARN_FUNCTION(text);
ZARN_FUNCTION(value);
ZARN_FUNCTION(fixed);
ZARN_FUNCTION(date);
ZARN_FUNCTION(year);
ZARN_FUNCTION(month);
ZARN_FUNCTION(day);
ZARN_FUNCTION(vlookup);
// aggregates (FunctionsAggregate.cpp)
ZARN_FUNCTION(product);
ZARN_FUNCTION(sumproduct);
ZARN_FUNCTION(sumifs);
ZARN_FUNCTION(countblank);
ZARN_FUNCTION(countif);
ZARN_FUNCTION(countifs);
ZARN_FUNCTION(averageif);
ZARN_FUNCTION(large);
ZARN_FUNCTION(small);
// arithmetic (FunctionsArithmetic.cpp)
ZARN_FUNCTION(trunc);
// Inside this namespace an unqualified sqrt or floor finds these declarations before the C
// library's, so the implementations have to write std::sqrt and std::floor.
ZARN_FUNCTION(sqrt);
ZARN_FUNCTION(power);
ZARN_FUNCTION(sign);
ZARN_FUNCTION(ceiling);
ZARN_FUNCTION(floor);
// text (FunctionsTextMore.cpp)
ZARN_FUNCTION(lenb);
ZARN_FUNCTION(leftb);
ZARN_FUNCTION(midb);
ZARN_FUNCTION(upper);
ZARN_FUNCTION(lower);
ZARN_FUNCTION(proper);
ZARN_FUNCTION(replace);
ZARN_FUNCTION(find);
ZARN_FUNCTION(search);
ZARN_FUNCTION(exact);
ZARN_FUNCTION(rept);
ZARN_FUNCTION(t);
ZARN_FUNCTION(n);
ZARN_FUNCTION(charFunction);
ZARN_FUNCTION(code);
ZARN_FUNCTION(clean);
// information (FunctionsInfo.cpp)
ZARN_FUNCTION(ifna);
ZARN_FUNCTION(trueFunction);
ZARN_FUNCTION(falseFunction);
ZARN_FUNCTION(istext);
ZARN_FUNCTION(isnontext);
ZARN_FUNCTION(islogical);
ZARN_FUNCTION(iserr);
ZARN_FUNCTION(isna);
ZARN_FUNCTION(na);
ZARN_FUNCTION(errorType);
// dates (FunctionsDate.cpp)
ZARN_FUNCTION(today);
ZARN_FUNCTION(now);
ZARN_FUNCTION(datevalue);
ZARN_FUNCTION(edate);
ZARN_FUNCTION(eomonth);
ZARN_FUNCTION(datedif);
ZARN_FUNCTION(weekday);
// lookup and reference (FunctionsLookup.cpp)
ZARN_FUNCTION(hlookup);
ZARN_FUNCTION(lookup);
ZARN_FUNCTION(match);
ZARN_FUNCTION(row);
ZARN_FUNCTION(rows);
ZARN_FUNCTION(column);
ZARN_FUNCTION(columns);
#undef ZARN_FUNCTION

// Functions that may give a range.
#define ZARN_OPERAND_FUNCTION(name) Operand name(const EvaluationContext& ctx, const std::vector<Operand>& args)
ZARN_OPERAND_FUNCTION(ifReference);
ZARN_OPERAND_FUNCTION(choose);
ZARN_OPERAND_FUNCTION(index);
ZARN_OPERAND_FUNCTION(offset);
ZARN_OPERAND_FUNCTION(indirect);
#undef ZARN_OPERAND_FUNCTION

} // namespace workbook::functions
