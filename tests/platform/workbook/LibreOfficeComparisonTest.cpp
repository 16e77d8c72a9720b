// The engine's results against LibreOffice's on the same generated .xlsx:
// a table of formula cases is written by scripts/make-templates, loaded by
// our importer and recalculated, converted by LibreOffice headless with a
// profile that recalculates on load, and read back with openpyxl. One
// LibreOffice run serves every case, as its start is slow.
#include "CellAddress.h"
#include "Figure.h"
#include "NumberText.h"
#include "QtPrinters.h"
#include "Workbook.h"
#include "XlsxImporter.h"

#include <QDir>
#include <QFile>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>
#include <QProcess>
#include <QTemporaryDir>
#include <cmath>
#include <cstring>
#include <deque>
#include <optional>
#include <string>
#include <gtest/gtest.h>

using namespace workbook;

namespace {

// Sheet "Data" (the cases go to column K of the same sheet, one per row):
//   A1..A5 = 1, 2, 3, 4, 5     B1..B5 = "a", "b", "apple", (blank), TRUE
//   C1 = 0.1  C2 = "3" (text)  C3 = "x"  C4 = =1/0   D1 blank
//   E1..F4: 10 ten / 20 twenty / 30 thirty / 40 forty
// Sheet "Other Sheet": A1 = 100. Names: Rates = Data!A1:A5, One = Data!A1.
const char* const kDataDescription = R"({
  "sheets": [
    {"name": "Data", "cells": {
      "A1": 1, "A2": 2, "A3": 3, "A4": 4, "A5": 5,
      "B1": "a", "B2": "b", "B3": "apple", "B5": true,
      "C1": 0.1, "C2": "3", "C3": "x", "C4": "=1/0",
      "E1": 10, "E2": 20, "E3": 30, "E4": 40,
      "F1": "ten", "F2": "twenty", "F3": "thirty", "F4": "forty"}},
    {"name": "Other Sheet", "cells": {"A1": 100}}
  ],
  "names": {"Rates": "Data!$A$1:$A$5", "One": "Data!$A$1"}
})";

// Where the engine deliberately differs from LibreOffice it follows what
// spreadsheet files mean, which the templates were written for.
const char* const kBoolean =
    "LibreOffice has no boolean type (TRUE is the number 1 there); spreadsheet files keep booleans apart: TRUE "
    "joins text as \"TRUE\", is not counted or summed as a number in ranges, and sorts above every number and text";
const char* const kZeroPower = "zero to a negative power divides by zero (#DIV/0!); LibreOffice says #NUM!";
const char* const kOddRoot = "a negative base to a fractional power has no real result (#NUM!); LibreOffice takes the odd root";
const char* const kDirectText =
    "a number written as text and given directly to SUM or MAX is converted; LibreOffice refuses it with #VALUE!";
const char* const kEmptySum = "SUM() without arguments is refused as typed: kept as text, it shows #NAME?";
const char* const kEarlyYear = "years 0 to 1899 count from 1900 (year 100 is 2000); LibreOffice takes them literally";
const char* const kBefore1900 = "no serial lies below 0, so no date before 1900; LibreOffice counts dates before it";
const char* const kLookupColumn = "a column beyond the table is #REF!; LibreOffice gives #VALUE!";
const char* const kLookupKind = "an exact match finds text by text only, so \"20\" misses the number 20";

struct Case {
    const char* formula;
    // Set where the engine deliberately differs: its own result, and why.
    const char* ours = nullptr;
    const char* why = nullptr;
};

const Case kCases[] = {
    // literals and operators
    {"=1+2*3"}, {"=(1+2)*3"}, {"=2^3^2"}, {"=-2^2"}, {"=10/4"}, {"=5%"}, {"=50%*2"}, {"=1/0"},
    {"=\"a\"&\"b\""}, {"=1&2"}, {"=TRUE&\"\"", "\"TRUE\"", kBoolean}, {"=0.1+0.2"}, {"=0.1+0.2-0.3"}, {"=1=1"}, {"=1<>1"},
    {"=\"a\"<\"B\""}, {"=\"A\"=\"a\""}, {"=1<\"a\""}, {"=\"a\"<TRUE", "TRUE", kBoolean}, {"=2>=2"}, {"=2<=1"},
    {"=\"3\"+1"}, {"=\"x\"+1"}, {"=TRUE+1"}, {"=D1+1"}, {"=D1"}, {"=D1=0"}, {"=D1=\"\""}, {"=1E3"},
    {"=0.5*2"}, {"=\"say \"\"hi\"\"\""}, {"=#N/A"}, {"=C4+1"}, {"=1/3"}, {"=123456789012345678"},
    {"=2^-1"}, {"=0^-1", "#DIV/0!", kZeroPower}, {"=1.1*3"}, {"=100*1.1"}, {"=3-2.9"}, {"=1E-20*1E-300"}, {"=1E308*10"},
    {"=-(-3)"}, {"=+5"}, {"=2*-3"}, {"=10%%"}, {"=\"1\"&2+3"}, {"=1+2&3"}, {"=1<2=TRUE"},
    {"=(-8)^(1/3)", "#NUM!", kOddRoot}, {"=0^0"}, {"=1E15+0.3"}, {"=2/3*3"}, {"=ROUND(2/3,15)*3"},
    // references and names
    {"=A1+A2"}, {"=$A$3*2"}, {"='Other Sheet'!A1/4"}, {"=Data!A5"}, {"=One+Rates"}, {"=One+1"},
    {"=SUM(Rates)"}, {"=A1:A3"}, {"=A2:A4"}, {"=B5"}, {"=B4"}, {"=C2*2"}, {"=C3&A1"},
    {"=SUM(Data!A1:A2,'Other Sheet'!A1)"}, {"=A$1+$A2"}, {"=E1:F1"},
    // aggregates
    {"=SUM(A1:A5)"}, {"=SUM(A1:A5,10)"}, {"=SUM(B1:B5)", "0", kBoolean}, {"=SUM(\"3\",1)", "4", kDirectText}, {"=SUM(\"x\",1)"},
    {"=SUM(C1:C4)"}, {"=SUM(TRUE,1)"}, {"=SUM(C1:C2)"}, {"=SUM(A1:F5)"}, {"=SUM()+1", "#NAME?", kEmptySum},
    {"=COUNT(A1:C5)", "6", kBoolean}, {"=COUNT(1,\"2\",\"x\")"}, {"=COUNTA(A1:C5)"}, {"=COUNTA(1,\"\")"},
    {"=COUNT(B1:B5)", "0", kBoolean}, {"=COUNTA(D1:D5)"}, {"=COUNT(C1:C4)"}, {"=COUNTA(C1:C4)"}, {"=COUNT(TRUE,1)"},
    {"=AVERAGE(A1:A5)"}, {"=AVERAGE(B1:B3)"}, {"=AVERAGE(A1:A5,10)"}, {"=AVERAGE(C1:C2)"},
    {"=MAX(A1:A5)"}, {"=MIN(A1:A5,-1)"}, {"=MAX(B1:B3)"}, {"=MIN(B1:B3)"}, {"=MAX(-1,-5)"},
    {"=MAX(C1:C4)"}, {"=MIN(E1:E4,A1:A5)"}, {"=MAX(\"7\",2)", "7", kDirectText},
    {"=SUMIF(A1:A5,\">2\")"}, {"=SUMIF(A1:A5,\"<>3\")"}, {"=SUMIF(A1:A5,3)"},
    {"=SUMIF(B1:B3,\"a*\",A1:A3)"}, {"=SUMIF(B1:B3,\"?\",A1:A3)"}, {"=SUMIF(B1:B4,\"\",A1:A4)"},
    {"=SUMIF(A1:A5,\">=4\",E1:E5)"}, {"=SUMIF(B1:B5,\"apple\",E1:E5)"}, {"=SUMIF(B1:B5,\"APPLE\",E1:E5)"},
    {"=SUMIF(A1:A5,\"<3\",E1:E5)"}, {"=SUMIF(A1:A5,\"=2\",E1:E5)"}, {"=SUMIF(A1:A5,\">10\")"},
    {"=SUMIF(F1:F4,\"t*\",E1:E4)"}, {"=SUMIF(F1:F4,\"*y\",E1:E4)"}, {"=SUMIF(F1:F4,\"<>ten\",E1:E4)"},
    {"=SUMIF(A1:A5,A2,E1:E5)"}, {"=SUMIF(C1:C3,3)"}, {"=SUMIF(A1:A5,\">\"&A3)"},
    // arithmetic functions
    {"=ABS(-2.5)"}, {"=ABS(\"-3\")"}, {"=ABS(\"x\")"}, {"=INT(-2.5)"}, {"=INT(2.9)"}, {"=INT(-0.1)"},
    {"=MOD(7,3)"}, {"=MOD(-7,3)"}, {"=MOD(7,-3)"}, {"=MOD(1,0)"}, {"=MOD(5.5,2)"}, {"=MOD(-1,-3)"},
    {"=MOD(0,5)"}, {"=ROUND(2.675,2)"}, {"=ROUND(-2.5,0)"}, {"=ROUND(1234.5,-2)"}, {"=ROUND(0.5,0)"},
    {"=ROUND(1.005,2)"}, {"=ROUND(-1.005,2)"}, {"=ROUND(12345.6789,3)"}, {"=ROUND(5,-1)"},
    {"=ROUND(2.5,0.9)"}, {"=ROUND(1E15+0.5,0)"}, {"=ROUNDUP(1.21,1)"}, {"=ROUNDUP(-1.21,1)"},
    {"=ROUNDUP(1.2,0)"}, {"=ROUNDUP(123,-1)"}, {"=ROUNDUP(0.1+0.2,1)"}, {"=ROUNDDOWN(1.29,1)"},
    {"=ROUNDDOWN(-1.29,0)"}, {"=ROUNDDOWN(199,-2)"}, {"=ROUNDDOWN(2.3-0.3,0)"}, {"=ROUND(C2,0)"},
    // logic and information
    {"=IF(A1>0,\"pos\",\"neg\")"}, {"=IF(A1<0,\"pos\")"}, {"=IF(A1,,1)"}, {"=IF(\"x\",1,2)"},
    {"=IF(0,1,2)"}, {"=IF(D1,1,2)"}, {"=IF(\"TRUE\",1,2)"}, {"=IF(C4,1,2)"}, {"=IF(TRUE,C4,1)"},
    {"=IF(FALSE,C4,1)"}, {"=IF(A1=1,A2)"}, {"=IF(B1=\"A\",\"same\",\"diff\")"},
    {"=IFERROR(1/0,\"bad\")"}, {"=IFERROR(5,\"bad\")"}, {"=IFERROR(C4,0)"}, {"=IFERROR(#N/A,1)"},
    {"=IFERROR(\"x\"+1,-1)"}, {"=AND(TRUE,1)"}, {"=AND(A1:A5)"}, {"=AND(B1:B3)"}, {"=AND(1,0)"},
    {"=AND(B5,A1)"}, {"=AND(C4,TRUE)"}, {"=OR(FALSE,0)"}, {"=OR(A1>4,A2>1)"}, {"=OR(B1:B3)"},
    {"=OR(D1:D3,1)"}, {"=NOT(0)"}, {"=NOT(A1)"}, {"=NOT(\"x\")"}, {"=ISBLANK(D1)"}, {"=ISBLANK(B4)"},
    {"=ISBLANK(A1)"}, {"=ISBLANK(\"\")"}, {"=ISNUMBER(A1)"}, {"=ISNUMBER(C2)"}, {"=ISNUMBER(\"1\")"},
    {"=ISNUMBER(B5)", "FALSE", kBoolean}, {"=ISNUMBER(D1)"}, {"=ISERROR(C4)"}, {"=ISERROR(#N/A)"}, {"=ISERROR(1)"},
    {"=ISERROR(\"x\"+1)"}, {"=ISERROR(A1:A2)"},
    // text
    {"=LEN(\"hello\")"}, {"=LEN(\"中文\")"}, {"=LEN(12.5)"}, {"=LEN(D1)"}, {"=LEN(TRUE)", "4", kBoolean},
    {"=LEN(1/3)"}, {"=LEFT(\"hello\",2)"}, {"=LEFT(\"hello\")"}, {"=LEFT(\"hi\",-1)"},
    {"=LEFT(\"hi\",10)"}, {"=LEFT(1234,2)"}, {"=LEFT(\"中文字\",2)"}, {"=RIGHT(\"hello\",3)"},
    {"=RIGHT(\"hello\")"}, {"=RIGHT(\"hello\",0)"}, {"=MID(\"hello\",2,3)"}, {"=MID(\"hello\",9,3)"},
    {"=MID(\"hello\",0,1)"}, {"=MID(\"hello\",2,-1)"}, {"=MID(\"hello\",4,10)"},
    {"=TRIM(\"  a   b  \")"}, {"=TRIM(\"x\")"}, {"=TRIM(12)"},
    {"=SUBSTITUTE(\"a-b-c\",\"-\",\"+\")"}, {"=SUBSTITUTE(\"a-b-c\",\"-\",\"+\",2)"},
    {"=SUBSTITUTE(\"abc\",\"\",\"x\")"}, {"=SUBSTITUTE(\"aaa\",\"a\",\"bb\")"},
    {"=SUBSTITUTE(\"a-b\",\"-\",\"+\",5)"}, {"=SUBSTITUTE(\"a-b\",\"-\",\"+\",0)"},
    {"=CONCATENATE(\"a\",1,TRUE)", "\"a1TRUE\"", kBoolean}, {"=CONCATENATE(A1,\"-\",B1)"}, {"=CONCATENATE(1/4)"},
    {"=CONCATENATE(D1,\"x\")"}, {"=TEXT(1234.567,\"#,##0.00\")"}, {"=TEXT(0.125,\"0.0%\")"},
    {"=TEXT(5,\"000\")"}, {"=TEXT(DATE(2024,3,5),\"yyyy-mm-dd\")"}, {"=TEXT(-3,\"0.00\")"},
    {"=TEXT(\"abc\",\"0\")"}, {"=TEXT(1234567,\"#,##0\")"}, {"=TEXT(0.5,\"0%\")"},
    {"=TEXT(2.5,\"0\")"}, {"=TEXT(-2.5,\"0\")"}, {"=TEXT(12.345,\"0.0\")"}, {"=TEXT(0,\"0.00\")"},
    {"=TEXT(45322,\"yyyy/mm/dd\")"}, {"=TEXT(45322.75,\"hh:mm:ss\")"}, {"=TEXT(1.5,\"General\")"},
    {"=VALUE(\"12.5\")"}, {"=VALUE(\"5%\")"}, {"=VALUE(\"1,234\")"}, {"=VALUE(\"x\")"},
    {"=VALUE(\" 7 \")"}, {"=VALUE(\"-1E3\")"}, {"=VALUE(12)"}, {"=VALUE(\"\")"},
    {"=FIXED(1234.567)"}, {"=FIXED(1234.567,1,TRUE)"}, {"=FIXED(-0.5,0)"}, {"=FIXED(1234.5,-2)"},
    {"=FIXED(0.125,2)"}, {"=FIXED(-1234.5,1)"}, {"=FIXED(1E6,0,FALSE)"}, {"=FIXED(\"3\",1)"},
    // dates
    {"=DATE(2024,1,31)"}, {"=DATE(2024,13,1)"}, {"=DATE(2024,3,0)"}, {"=DATE(100,1,1)", "36526", kEarlyYear},
    {"=DATE(2024,2,29)"}, {"=DATE(2023,2,29)"}, {"=DATE(2024,0,1)"}, {"=DATE(2024,-1,15)"},
    {"=DATE(1900,3,1)"}, {"=DATE(9999,12,31)"}, {"=DATE(2024.9,1.9,1.9)"},
    {"=YEAR(45322)"}, {"=MONTH(45322)"}, {"=DAY(45322)"}, {"=DAY(61)"}, {"=MONTH(61)"},
    {"=YEAR(-1)", "#NUM!", kBefore1900}, {"=DATE(-1,1,1)", "#NUM!", kBefore1900}, {"=YEAR(\"2024-05-06\")"}, {"=DAY(45322.9)"},
    {"=YEAR(DATE(2000,12,31)+1)"}, {"=DATE(2024,12,31)-DATE(2024,1,1)"},
    // lookup
    {"=VLOOKUP(20,E1:F4,2,FALSE)"}, {"=VLOOKUP(25,E1:F4,2)"}, {"=VLOOKUP(5,E1:F4,2)"},
    {"=VLOOKUP(25,E1:F4,2,FALSE)"}, {"=VLOOKUP(99,E1:F4,2,TRUE)"}, {"=VLOOKUP(10,E1:F4,3,FALSE)", "#REF!", kLookupColumn},
    {"=VLOOKUP(10,E1:F4,0,FALSE)"}, {"=VLOOKUP(\"APP*\",B1:B3,1,FALSE)"},
    {"=VLOOKUP(\"thirty\",F1:F4,1,FALSE)"}, {"=VLOOKUP(40,E1:F4,2,0)"}, {"=VLOOKUP(\"20\",E1:F4,2,FALSE)", "#N/A", kLookupKind},
    {"=VLOOKUP(30,E1:F4,1.9,FALSE)"}, {"=IFERROR(VLOOKUP(1,E1:F4,2,FALSE),\"none\")"},
    {"=VLOOKUP(\"b\",B1:B3,1,FALSE)"}, {"=VLOOKUP(A2*10,E1:F4,2,FALSE)"},
    // combinations the forms use
    {"=IF(SUM(A1:A5)>10,ROUND(SUM(A1:A5)*0.25,2),0)"}, {"=ROUND(E1*0.13,2)+ROUND(E2*0.13,2)"},
    {"=IF(ISERROR(A1/D1),0,A1/D1)"}, {"=TEXT(SUM(E1:E4),\"#,##0.00\")&\"元\""},
    {"=LEFT(F2,3)&RIGHT(F3,2)"}, {"=MAX(0,SUM(E1:E4)-150)"}, {"=MIN(SUMIF(A1:A5,\">2\"),10)"},
    {"=IF(AND(A1>0,A2>0),\"both\",IF(OR(A1>0,A2>0),\"one\",\"none\"))"},
    {"=LEN(SUBSTITUTE(\"a b c\",\" \",\"\"))"}, {"=VALUE(MID(\"ab123cd\",3,3))+1"},
    {"=YEAR(DATE(2024,1,1))&\"-\"&MONTH(DATE(2024,1,1))"}, {"=ROUND(1/3,2)*3"},
};

#include "LibreOfficeFunctionCases.h"

// The operator table: every pair of these operands under every operator.
const char* const kOperands[] = {"2", "-0.5", "0", "\"3\"", "\"b\"", "TRUE", "D1"};
const char* const kOperators[] = {"+", "-", "*", "/", "^", "&", "=", "<", ">="};

// Our result for an operator case where it differs from LibreOffice's by
// the rules above; empty where they agree.
std::string operatorDifference(std::string_view a, std::string_view op, std::string_view b)
{
    auto text = [](std::string_view v) {
        if (v == "D1")
            return std::string();
        if (v.front() == '"')
            return std::string(v.substr(1, v.size() - 2));
        return std::string(v);
    };
    const bool left = a == "TRUE", right = b == "TRUE";
    if (op == "&" && (left || right))
        return '"' + text(a) + text(b) + '"';
    if (op == "^" && (a == "0" || a == "D1") && b.front() == '-')
        return "#DIV/0!";
    // A boolean sorts above what is not one; an empty cell compares as FALSE.
    if ((op == "<" || op == ">=") && left != right && a != "D1" && b != "D1") {
        const bool less = right;  // a < TRUE for every non-boolean a
        return (op == "<") == less ? "TRUE" : "FALSE";
    }
    return {};
}

struct Expected {
    QString kind;  // n, s, b, e as openpyxl reports them
    QJsonValue value;
};

QString describe(const CellValue& v)
{
    switch (v.type()) {
    case CellValue::Type::Empty: return QStringLiteral("(empty)");
    case CellValue::Type::Number: return QString::number(v.numberValue(), 'g', 17);
    case CellValue::Type::Text: return u'"' + v.textValue() + u'"';
    case CellValue::Type::Boolean: return v.booleanValue() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case CellValue::Type::Error: return errorText(v.errorValue());
    }
    return {};
}

bool agrees(const CellValue& ours, const Expected& theirs)
{
    if (theirs.kind == u"n")
        return ours.isNumber()
            && std::fabs(ours.numberValue() - theirs.value.toDouble())
            <= 1e-12 * std::max(1.0, std::fabs(theirs.value.toDouble()));
    if (theirs.kind == u"b")
        return ours.isBoolean() && ours.booleanValue() == theirs.value.toBool();
    if (theirs.kind == u"e")
        return ours.isError() && errorText(ours.errorValue()) == theirs.value.toString();
    // An empty text comes back from openpyxl as no value.
    if (theirs.value.isNull())
        return ours.isText() && ours.textValue().isEmpty();
    return ours.isText() && ours.textValue() == theirs.value.toString();
}

bool run(const QString& program, const QStringList& args, QByteArray* out, int timeoutMs)
{
    QProcess p;
    p.start(program, args);
    if (!p.waitForFinished(timeoutMs)) {
        p.kill();
        p.waitForFinished();
        ADD_FAILURE() << program.toStdString() << " did not finish in time";
        return false;
    }
    if (out)
        *out = p.readAllStandardOutput();
    if (p.exitStatus() != QProcess::NormalExit || p.exitCode() != 0) {
        ADD_FAILURE() << program.toStdString() << " failed: " << p.readAllStandardError().toStdString();
        return false;
    }
    return true;
}

// LibreOffice keeps a cached formula result unless told to recalculate on load.
const char* const kRecalcOnLoad = R"(<?xml version="1.0" encoding="UTF-8"?>
<oor:items xmlns:oor="http://openoffice.org/2001/registry" xmlns:xs="http://www.w3.org/2001/XMLSchema" xmlns:xsi="http://www.w3.org/2001/XMLSchema-instance">
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="OOXMLRecalcMode" oor:op="fuse"><value>0</value></prop></item>
<item oor:path="/org.openoffice.Office.Calc/Formula/Load"><prop oor:name="ODFRecalcMode" oor:op="fuse"><value>0</value></prop></item>
</oor:items>
)";

// Prints [kind, value] of Data!K1.. as JSON. LibreOffice gives the results
// of date functions a date format, which openpyxl turns into dates: they are
// compared as the serial numbers they are.
const char* const kReadBack = R"(
import json, sys, openpyxl
from openpyxl.utils.datetime import to_excel
ws = openpyxl.load_workbook(sys.argv[1], data_only=True)["Data"]
out = []
for row in range(1, int(sys.argv[2]) + 1):
    c = ws.cell(row=row, column=11)
    out.append(["n", to_excel(c.value)] if c.is_date else [c.data_type, c.value])
print(json.dumps(out))
)";

// The cases go into column K of sheet "Data" of the description, one per
// row; the .xlsx written from it is loaded by our importer into ours and
// converted by LibreOffice headless, whose results come back in theirs and
// whose own .xlsx is left at written.
void runCases(const QTemporaryDir& dir, const char* descriptionJson, const std::vector<Case>& cases, Workbook& ours,
              QJsonArray* theirs, QString* written)
{
    QJsonObject description = QJsonDocument::fromJson(descriptionJson).object();
    QJsonArray sheets = description[QStringLiteral("sheets")].toArray();
    // Sheet "Mix": values of every kind that the function cases read.
    sheets.append(QJsonDocument::fromJson(kMixData).object());
    QJsonObject data = sheets[0].toObject();
    ASSERT_EQ(data[QStringLiteral("name")].toString(), QStringLiteral("Data"));
    QJsonObject cells = data[QStringLiteral("cells")].toObject();
    for (std::size_t i = 0; i < cases.size(); ++i)
        cells.insert(QStringLiteral("K%1").arg(i + 1), QString::fromUtf8(cases[i].formula));
    data[QStringLiteral("cells")] = cells;
    sheets[0] = data;
    description[QStringLiteral("sheets")] = sheets;
    const QString json = dir.filePath(QStringLiteral("formula-cases.json"));
    {
        QFile f(json);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(QJsonDocument(description).toJson());
    }
    ASSERT_TRUE(run(QStringLiteral("/usr/bin/python3"), {QStringLiteral(MAKE_TEMPLATES), QStringLiteral("--out"), dir.path(), json},
                    nullptr, 60000));
    const QString xlsx = dir.filePath(QStringLiteral("formula-cases.xlsx"));

    // Ours: the same file through the importer.
    XlsxImporter::loadFile(xlsx, ours);
    ASSERT_EQ(ours.sheet(0).caption(), QStringLiteral("Data"));

    // Theirs: LibreOffice with an isolated profile, then openpyxl.
    const QString profile = dir.filePath(QStringLiteral("profile"));
    ASSERT_TRUE(QDir().mkpath(profile + QStringLiteral("/user")));
    {
        QFile f(profile + QStringLiteral("/user/registrymodifications.xcu"));
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write(kRecalcOnLoad);
    }
    const QString outDir = dir.filePath(QStringLiteral("out"));
    ASSERT_TRUE(run(QStringLiteral("soffice"),
                    {QStringLiteral("-env:UserInstallation=file://") + profile, QStringLiteral("--headless"),
                     QStringLiteral("--norestore"), QStringLiteral("--convert-to"), QStringLiteral("xlsx"),
                     QStringLiteral("--outdir"), outDir, xlsx},
                    nullptr, 100000));
    *written = outDir + QStringLiteral("/formula-cases.xlsx");
    QByteArray out;
    ASSERT_TRUE(run(QStringLiteral("/usr/bin/python3"),
                    {QStringLiteral("-c"), QString::fromLatin1(kReadBack), *written, QString::number(cases.size())},
                    &out, 60000));
    *theirs = QJsonDocument::fromJson(out).array();
    ASSERT_EQ(theirs->size(), qsizetype(cases.size()));
}

// Compares ours with theirs case by case; returns how many were compared
// (the others are the engine's deliberate differences, checked as such).
int compareCases(const std::vector<Case>& cases, const Workbook& book, const QJsonArray& theirs)
{
    int compared = 0;
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(testing::Message() << "K" << i + 1 << " " << c.formula);
        const CellValue ours = book.value(0, 10, int(i));
        const QJsonArray t = theirs[qsizetype(i)].toArray();
        const Expected expected{t[0].toString(), t[1]};
        if (c.ours) {
            EXPECT_EQ(describe(ours), QString::fromUtf8(c.ours)) << c.why;
            continue;
        }
        ++compared;
        EXPECT_TRUE(agrees(ours, expected))
            << c.formula << ": ours " << describe(ours).toStdString() << ", LibreOffice " << expected.kind.toStdString() << " "
            << QJsonDocument(QJsonArray{expected.value}).toJson(QJsonDocument::Compact).toStdString();
    }
    return compared;
}

// LibreOffice rewrites formulas when it saves (unquoted non-ASCII sheet
// names, TRUE(), exponents of three digits, unknown functions in lower
// case, numbers of 15 digits): its copy of the file must compute as the
// original does. Number literals it shortens to 15 digits may move the last bits.
void expectSameFromLibreOfficeCopy(const QString& written, const std::vector<Case>& cases, const Workbook& book)
{
    Workbook copy;
    XlsxImporter::loadFile(written, copy);
    ASSERT_EQ(copy.sheet(0).caption(), QStringLiteral("Data"));
    for (std::size_t i = 0; i < cases.size(); ++i) {
        const CellValue ours = book.value(0, 10, int(i)), again = copy.value(0, 10, int(i));
        // A shortened literal turned to text gives the text of its own
        // digits, as near as a number is.
        const auto number = [](const CellValue& v) -> std::optional<double> {
            if (v.isNumber())
                return v.numberValue();
            const std::optional<Figure> figure =
                v.isText() ? Figure::Parse(v.textValue(), Figure::Syntax{false, true}) : std::nullopt;
            return figure ? std::optional(figure->ToDouble()) : std::nullopt;
        };
        const std::optional<double> a = number(ours), b = number(again);
        const bool same = a && b && (ours.isNumber() == again.isNumber())
            ? std::fabs(*a - *b) <= 1e-13 * std::max(1.0, std::fabs(*a))
            : ours == again;
        EXPECT_TRUE(same) << "K" << i + 1 << " " << cases[i].formula << " saved by LibreOffice as "
                          << copy.storedText(0, 10, int(i)).toStdString() << ": " << describe(again).toStdString()
                          << " instead of " << describe(ours).toStdString();
    }
}

// The whole comparison: at least minimumCompared cases agree with
// LibreOffice (the rest differ as explained), and LibreOffice's copy of the
// file computes as the original.
void compareWithLibreOffice(const char* descriptionJson, const std::vector<Case>& cases, int minimumCompared)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    Workbook book;
    QJsonArray theirs;
    QString written;
    runCases(dir, descriptionJson, cases, book, &theirs, &written);
    if (testing::Test::HasFatalFailure())
        return;
    EXPECT_GE(compareCases(cases, book, theirs), minimumCompared);
    expectSameFromLibreOfficeCopy(written, cases, book);
}

TEST(LibreOfficeComparisonTest, AgreesOnEveryCase)
{
    std::vector<Case> cases(std::begin(kCases), std::end(kCases));
    cases.insert(cases.end(), std::begin(kFunctionCases), std::end(kFunctionCases));
    std::deque<std::string> texts;  // owns the generated formulas and results
    appendKindCases(cases, texts);
    for (const char* a : kOperands)
        for (const char* op : kOperators)
            for (const char* b : kOperands) {
                const char* formula = texts.emplace_back(std::string("=") + a + op + b).c_str();
                const std::string ours = operatorDifference(a, op, b);
                const char* why = ours.empty() ? nullptr : (std::strcmp(op, "^") == 0 ? kZeroPower : kBoolean);
                cases.push_back({formula, ours.empty() ? nullptr : texts.emplace_back(ours).c_str(), why});
            }

    compareWithLibreOffice(kDataDescription, cases, 300);
}

// References and names. Sheet "Data": A1..A5 = 1..5, B1..B3 = "a", "b", "c",
// E1..F3 a lookup table; sheet "数据": A1 = 7, A2 = 8; sheet "Other Sheet":
// A1 = 100, A2 = 200 and in column K formulas that read names from there.
// Names: Rate = 0.13, Twice = Data!$A$1*2, Words = "abc", Big = 1E+100 (for
// the workbook), Here = 'Other Sheet'!$A$1 for the workbook and Data!$A$2
// as Data's own, Half = 0.5 as Data's own. The cases sit in column K of
// every row of Data, so rows of Data are read only through other sheets.
const char* const kReferenceDescription = R"json({
  "sheets": [
    {"name": "Data", "cells": {
      "A1": 1, "A2": 2, "A3": 3, "A4": 4, "A5": 5, "B1": "a", "B2": "b", "B3": "c",
      "E1": 10, "E2": 20, "E3": 30, "F1": "ten", "F2": "twenty", "F3": "thirty"}},
    {"name": "数据", "cells": {"A1": 7, "A2": 8}},
    {"name": "Other Sheet", "cells": {"A1": 100, "A2": 200,
      "K1": "=Here", "K2": "=Data!Half*2", "K3": "=SUM(Data!A:A)", "K4": "=Rate+Here"}}
  ],
  "names": {"Rate": "0.13", "Twice": "Data!$A$1*2", "Words": "\"abc\"", "Big": "1E+100",
            "Here": "'Other Sheet'!$A$1", "Data!Here": "Data!$A$2", "Data!Half": "0.5"}
})json";

const Case kReferenceCases[] = {
    // whole columns and rows
    {"=SUM(A:A)"}, {"=SUM($A:$A)"}, {"=SUM(A:B)"}, {"=SUM(E:F)"}, {"=COUNTA(B:B)"}, {"=COUNT(A:F)"},
    {"=MAX(E:E)"}, {"=AVERAGE(A:A)"}, {"=SUM(Data!A:A)"}, {"=SUM('Other Sheet'!A:A)"}, {"=SUM(数据!A:A)"},
    {"=SUM('Other Sheet'!1:1)"}, {"=SUM('Other Sheet'!$1:$2)"}, {"=COUNT(数据!2:2)"},
    {"=VLOOKUP(30,E:F,2,FALSE)"}, {"=VLOOKUP(25,E:F,2)"}, {"=SUMIF(B:B,\"b\",A:A)"}, {"=SUMIF(E:E,\">15\")"},
    {"=A:A*10"}, {"=Data!A:A+1"}, {"=IF(A:A>2,\"big\",\"small\")"}, {"=SUM(A:A)-SUM(A1:A5)"},
    // sheet captions in any case; a non-ASCII caption without quotes
    {"=data!A2"}, {"='other sheet'!A1"}, {"=SUM(DATA!A1:A3)"}, {"=数据!A1+数据!A2"}, {"='数据'!A1"},
    // names: constants, formulas, a sheet's own name before the workbook's
    {"=Rate*100"}, {"=rate*100"}, {"=Twice"}, {"=Twice*Rate"}, {"=Words&\"!\""}, {"=Big/1E+99"},
    {"=Here"}, {"=Data!Here"}, {"=Half*4"}, {"=SUM(Here,Twice,Rate)"}, {"='Other Sheet'!K1"},
    {"='Other Sheet'!K2"}, {"='Other Sheet'!K3"}, {"='Other Sheet'!K4"},
    // constants as some writers save them
    {"=TRUE()"}, {"=IF(FALSE(),1,2)"}, {"=1E+100/1E+98"}, {"=2.5E-100*1E+100"},
};

TEST(LibreOfficeComparisonTest, AgreesOnReferencesAndNames)
{
    const std::vector<Case> cases(std::begin(kReferenceCases), std::end(kReferenceCases));
    compareWithLibreOffice(kReferenceDescription, cases, int(cases.size()));
}

} // namespace
