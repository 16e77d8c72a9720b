#pragma once

#include "FunctionTable.h"

// The built-in functions; FunctionTable.cpp lists them with their argument counts.
namespace workbook::functions {

#define ZARN_FUNCTION(name) CellValue name(const EvaluationContext& ctx, const std::vector<Operand>& args)
ZARN_FUNCTION(sum);
ZARN_FUNCTION(sumif);
ZARN_FUNCTION(count);
ZARN_FUNCTION(counta);
ZARN_FUNCTION(average);
ZARN_FUNCTION(max);
ZARN_FUNCTION(min);
ZARN_FUNCTION(abs);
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
#undef ZARN_FUNCTION

} // namespace workbook::functions
