#include "FunctionTable.h"

#include "FunctionsBuiltin.h"

namespace workbook {

namespace {
using namespace functions;
constexpr int kMany = 255;
constexpr FunctionInfo kFunctions[] = {
    {"ABS", 1, 1, abs},           {"AND", 1, kMany, andFunction},   {"AVERAGE", 1, kMany, average},
    {"CONCATENATE", 1, kMany, concatenate},                         {"COUNT", 1, kMany, count},
    {"COUNTA", 1, kMany, counta}, {"DATE", 3, 3, date},             {"DAY", 1, 1, day},
    {"FIXED", 1, 3, fixed},       {"IF", 1, 3, ifFunction},         {"IFERROR", 2, 2, iferror},
    {"INT", 1, 1, intFunction},   {"ISBLANK", 1, 1, isblank},       {"ISERROR", 1, 1, iserror},
    {"ISNUMBER", 1, 1, isnumber}, {"LEFT", 1, 2, left},             {"LEN", 1, 1, len},
    {"MAX", 1, kMany, max},       {"MID", 3, 3, mid},               {"MIN", 1, kMany, min},
    {"MOD", 2, 2, mod},           {"MONTH", 1, 1, month},           {"NOT", 1, 1, notFunction},
    {"OR", 1, kMany, orFunction}, {"RIGHT", 1, 2, right},           {"ROUND", 2, 2, round},
    {"ROUNDDOWN", 2, 2, rounddown},                                 {"ROUNDUP", 2, 2, roundup},
    {"SUBSTITUTE", 3, 4, substitute},                               {"SUM", 1, kMany, sum},
    {"SUMIF", 2, 3, sumif},       {"TEXT", 2, 2, text},             {"TRIM", 1, 1, trim},
    {"VALUE", 1, 1, value},       {"VLOOKUP", 3, 4, vlookup},       {"YEAR", 1, 1, year},
};
} // namespace

const FunctionInfo* findFunction(QStringView upperName)
{
    for (const FunctionInfo& f : kFunctions)
        if (upperName == QLatin1String(f.name))
            return &f;
    return nullptr;
}

} // namespace workbook
