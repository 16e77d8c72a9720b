// The function and coercion cases of the LibreOffice comparison, included by
// LibreOfficeComparisonTest.cpp after its Case type. They read sheet "Mix":
//   A1..A8: 10, "20", TRUE, (blank), "中文", -5, 0, ="" (an empty text)
//   B1..B8: "apple", "Apple pie", "banana", "a*b", "100", 100, "~x", "中文税"
//   C1..C8: dates 2024-01-31, 2024-02-29, 2023-12-31, 2024-03-31, 1900-02-28,
//           2025-02-28, 2024-02-15, 2025-01-31 (as serial numbers)
//   D1..D8: 1.5, 2.5, -2.5, " x  y ", 0.5, -0.5, 2.675, 1.005
//   E1..E5: 1, 3, 5, 7, 9 (ascending)   F1..F5: one, three, five, seven, nine
//   G1..G8: "中文abc", "Hello World", "1,234", "(50)", "5%", "2024-02-29", " 12 ", "TRUE"
//   H1..H5: =NA(), =1/0, ="", "x", 3        I1..I3: 9, 5, 1 (descending)
//   J1..J8: 1 .. 8
#pragma once

// Where the engine deliberately differs from LibreOffice (besides kBoolean,
// kDirectText and the others of the comparison test itself).
const char* const kArgumentError =
    "an argument outside the function's domain gives the error spreadsheet files define for it (#NUM! for SQRT(-1), "
    "LARGE beyond the count, DATEDIF backwards, an unknown WEEKDAY type or DATEDIF unit, a significance of the wrong "
    "sign; #DIV/0! for FLOOR by 0; #REF! for INDEX, HLOOKUP and OFFSET beyond their range; #N/A for MATCH in a "
    "rectangle); LibreOffice writes its own 'invalid argument' as #VALUE!, whose ERROR.TYPE is #N/A";
// The case that uses this counts "*" over Mix!B1:B8 and expects 7: all eight cells are filled, but
// B6 holds the number 100 and is passed over, while B5, the text "100", counts. Turning B6 into
// text would make the expected count 8.
const char* const kWildcardNumber =
    "a wildcard criterion such as \"*\" matches text cells only; LibreOffice matches numbers by their text too";
// The place is the start argument itself: 1 by default, 4 for FIND("","abc",4), which is one past
// the last character, and 2 for SEARCH("","abc",2). FIND("","abc",5) carries no result of its own,
// so beyond that end the two programs have to agree.
const char* const kEmptyFind =
    "an empty text is found at the start place (FIND(\"\",\"abc\") is 1), as spreadsheet files define it; LibreOffice "
    "says #VALUE!";
// The cases sit on both sides of the limit. REPT("ab",16383) has 32,766 characters, so adding "c"
// gives exactly 32,767 and is compared with LibreOffice, while adding "cd" gives 32,768 and must
// fail. The limit holds for texts inside a formula too: LEN around a text that is too long gives
// the error, not a length.
const char* const kTextLimit = "a text longer than a cell holds (32,767 characters) is #VALUE!; LibreOffice has no such limit";
// Only CHAR(0) needs this reason. CHAR(256), just past the other end, has no result of its own and
// is compared with LibreOffice. Control characters from 1 up remain valid, and the CLEAN cases
// depend on CHAR(7), CHAR(9) and CHAR(10).
const char* const kCharZero = "CHAR takes 1 to 255; LibreOffice makes a NUL character of 0";
// It serves the literal "" and, in the argument-kind table, both the blank cell Mix!A4 and the
// empty text Mix!A8, because a blank cell given to CODE reads as an empty text.
const char* const kEmptyCode = "CODE of an empty text is #VALUE!; LibreOffice says 0";
// The text meant here is Mix!A2, "20", which IF and NOT must refuse. The text TRUE in Mix!G8 is
// accepted by IF in both programs, so that case has no result of its own.
const char* const kTextCondition =
    "a text other than TRUE or FALSE is no condition (#VALUE!) even when it reads as a number; LibreOffice converts it";
// It matters that the text is written in the formula. AND(Mix!G8) reads the same text TRUE from a
// cell and is compared with LibreOffice as usual. OR("FALSE") shows that the spelled value is
// used: the result is FALSE and not an error.
const char* const kTrueText =
    "the texts TRUE and FALSE given directly to AND, OR and NOT are the booleans they spell; LibreOffice refuses them";
// The case is YEAR of the blank cell Mix!A4, which reads as serial 0. The argument-kind table
// expects the rest of that day to match: month 1 and day 0.
const char* const kDayZero = "serial 0 is the day 1900-01-00 of spreadsheet files (year 1900); LibreOffice counts it as 1899-12-30";
// The start date itself has to be 0 or more. EDATE(-5,1) is #NUM! although a month later would lie
// above zero, and EOMONTH(-5,0) likewise. In the argument-kind table the -5 comes from Mix!A6.
const char* const kNegativeSerial = "no date lies below serial 0 (#NUM!); LibreOffice counts days before 1899-12-30";
// The expected 45352 can be checked against Mix!C2: 45351 is 2024-02-29, so the next serial is
// 2024-03-01. The case also shows that a month and a day of one digit are read.
const char* const kSlashDate =
    "a date written 2024/3/1 reads as a date, as the system's Chinese-locale users write it; LibreOffice's default "
    "locale does not read it";
// Used for "$5"+1, which is #VALUE! here and would be 6 if the sign were read. Grouping commas,
// brackets and percent signs in a text have cases of their own, compared with LibreOffice.
const char* const kCurrency = "a currency sign is not read as part of a number; LibreOffice reads its locale's \"$\"";
// This concerns the text only. The boolean in TRUE()+1 counts as 1 in both programs, so that case
// stands without a result of its own.
const char* const kTrueArithmetic = "the text TRUE is no number in arithmetic; LibreOffice has no boolean type and reads it as 1";
// The two counts meet at serial 61, which is 1900-03-01 in both; below it they are a day or more
// apart. Examples from the table: DAY of "20" is 20, DAY of 2.5 is 2, the month end for serial 0
// is 31 (31 January), and EDATE one month on from serial 0 is 32 (1 February).
const char* const kEarlySerial =
    "serials below 61 count from 1900-01-00 and keep the 29 February 1900 of spreadsheet files (1 is 1900-01-01); "
    "LibreOffice counts them from 1899-12-30";
// 54992 is the two GBK bytes of the character read as one number: D6 and D0 in hexadecimal, 214 *
// 256 + 208. Only the first character of Mix!A5 counts. For a plain letter such as "A" the code is
// the same in both encodings, so those cases need no reason.
const char* const kCodePage =
    "CODE gives a character's code in GBK, the system's code page (54992 for 中), as Chinese spreadsheets do; "
    "LibreOffice gives the first byte of its UTF-8";
// It applies to MATCH with the blank Mix!A4 as its key. The searched range Mix!A1:A8 ends in the
// empty text A8, so a blank key treated as an empty text would find something there.
const char* const kBlankKey = "a blank cell is no lookup value (#N/A); LibreOffice finds an empty text with it";
// 123456789012345678 is past 10^17 and so becomes 1.2345678901234568E+17, with 17 significant
// digits. The case 12345678901234.5 is also above 10^13, but it has just 15 digits, so both
// programs write the same text and it has no result of its own.
const char* const kEveryDigit =
    "numbers of 10^13 and more turned to text keep every digit the double holds (to the cent, or 17 significant "
    "digits past 10^17), so that a figure is never shown rounded; LibreOffice writes 15 significant digits";
// It covers 1E-20, 1E+20 and the same number typed out as a 1 with twenty zeros, which is joined
// as "1E+20" too: the text depends on the value and not on how the literal was written.
const char* const kExponent =
    "numbers turned to text write the exponent with at least two digits (1E+20), as spreadsheet files do; LibreOffice "
    "writes three (1E+020)";

// The sheet is a single JSON object that runCases appends after the sheets of either description,
// so Data stays at index 0, where the results are read. The raw string needs its own delimiter, as
// the formula text "=NA()" contains a bracket followed by a quote, which would end a plain one.
// Quoted numbers are text cells, and A4 is blank because it is left out. Many expected results
// rest on these values: SUMPRODUCT of A1:A8 with J1:J8 is 10*1 - 5*6 + 0*7 = -20, with TRUE and
// "20" adding nothing.
const char* const kMixData = R"json({"name": "Mix", "cells": {
  "A1": 10, "A2": "20", "A3": true, "A5": "中文", "A6": -5, "A7": 0, "A8": "=\"\"",
  "B1": "apple", "B2": "Apple pie", "B3": "banana", "B4": "a*b", "B5": "100", "B6": 100, "B7": "~x", "B8": "中文税",
  "C1": 45322, "C2": 45351, "C3": 45291, "C4": 45382, "C5": 59, "C6": 45716, "C7": 45337, "C8": 45688,
  "D1": 1.5, "D2": 2.5, "D3": -2.5, "D4": " x  y ", "D5": 0.5, "D6": -0.5, "D7": 2.675, "D8": 1.005,
  "E1": 1, "E2": 3, "E3": 5, "E4": 7, "E5": 9,
  "F1": "one", "F2": "three", "F3": "five", "F4": "seven", "F5": "nine",
  "G1": "中文abc", "G2": "Hello World", "G3": "1,234", "G4": "(50)", "G5": "5%", "G6": "2024-02-29", "G7": " 12 ",
  "G8": "TRUE",
  "H1": "=NA()", "H2": "=1/0", "H3": "=\"\"", "H4": "x", "H5": 3,
  "I1": 9, "I2": 5, "I3": 1,
  "J1": 1, "J2": 2, "J3": 3, "J4": 4, "J5": 5, "J6": 6, "J7": 7, "J8": 8}})json";

// An entry with a formula alone must agree with LibreOffice. One with three strings is checked
// against its own result, which must equal the output of describe exactly: texts in quotes, errors
// bare, numbers with 17 significant digits, so -0.475 is written -0.47499999999999998. The
// formulas sit in column K of Data, so cells of Mix need the sheet name, and INDIRECT("A1") reads
// Data. IFNA carries the _xlfn. prefix under which .xlsx files store it.
const Case kFunctionCases[] = {
    // math
    {"=ABS(Mix!A6)"}, {"=ABS(Mix!A4)"}, {"=ABS(Mix!H2)"}, {"=ABS(TRUE)"},
    {"=INT(Mix!D3)"}, {"=INT(\"3.7\")"}, {"=MOD(Mix!A6,3)"}, {"=MOD(10,Mix!A4)"},
    {"=ROUND(Mix!D1,0)"}, {"=ROUND(Mix!D2,0)"}, {"=ROUND(Mix!D3,0)"}, {"=ROUND(Mix!D5,0)"}, {"=ROUND(Mix!D6,0)"},
    {"=ROUND(Mix!D7,2)"}, {"=ROUND(Mix!D8,2)"}, {"=ROUND(-0.125,2)"}, {"=ROUND(Mix!H1,1)"}, {"=ROUND(\"x\",1)"},
    {"=ROUNDUP(Mix!D3,0)"}, {"=ROUNDUP(-0.001,2)"}, {"=ROUNDDOWN(Mix!D3,0)"}, {"=ROUNDDOWN(-1.999,2)"},
    {"=TRUNC(8.9)"}, {"=TRUNC(-8.9)"}, {"=TRUNC(3.14159,2)"}, {"=TRUNC(-3.14159,3)"}, {"=TRUNC(1234.5,-2)"},
    {"=TRUNC(Mix!A4)"}, {"=TRUNC(\"2.5\")"},
    {"=SQRT(16)"}, {"=SQRT(2)"}, {"=SQRT(-1)", "#NUM!", kArgumentError}, {"=SQRT(Mix!A4)"}, {"=SQRT(\"9\")"},
    {"=POWER(2,10)"}, {"=POWER(2,-1)"}, {"=POWER(-8,3)"}, {"=POWER(4,0.5)"}, {"=POWER(Mix!A1,2)"},
    {"=SIGN(-3)"}, {"=SIGN(0)"}, {"=SIGN(Mix!D1)"}, {"=SIGN(Mix!A4)"}, {"=SIGN(\"x\")"},
    {"=CEILING(2.5,1)"}, {"=CEILING(4.42,0.05)"}, {"=CEILING(-2.5,-2)"}, {"=CEILING(-2.5,2)"}, {"=CEILING(1.5,0)"},
    {"=CEILING(2.5,-1)", "#NUM!", kArgumentError}, {"=CEILING(0.1+0.2,0.1)"}, {"=CEILING(123,10)"},
    {"=FLOOR(2.5,1)"}, {"=FLOOR(4.42,0.05)"}, {"=FLOOR(-2.5,-2)"}, {"=FLOOR(-2.5,2)"}, {"=FLOOR(1.5,0)", "#DIV/0!", kArgumentError},
    {"=FLOOR(2.5,-1)", "#NUM!", kArgumentError}, {"=FLOOR(0.7,0.1)"},
    {"=PRODUCT(2,3,4)"}, {"=PRODUCT(Mix!A1:A8)"}, {"=PRODUCT(Mix!E1:E5)"}, {"=PRODUCT(Mix!B1:B3)"},
    {"=PRODUCT(\"2\",3)", "6", kDirectText}, {"=PRODUCT(Mix!H1:H2)"}, {"=PRODUCT(Mix!D1,-2)"},
    {"=SUMPRODUCT(Mix!E1:E5,Mix!J1:J5)"}, {"=SUMPRODUCT(Mix!A1:A8,Mix!J1:J8)", "-20", kBoolean}, {"=SUMPRODUCT(Mix!E1:E5)"},
    {"=SUMPRODUCT(Mix!E1:E5,Mix!J1:J4)"}, {"=SUMPRODUCT((Mix!E1:E5>3)*Mix!J1:J5)"},
    {"=SUMPRODUCT((Mix!F1:F5=\"five\")*(Mix!E1:E5))"}, {"=SUMPRODUCT({1,2,3},{4,5,6})"},
    {"=SUMPRODUCT(Mix!E1:E5*2)"}, {"=SUMPRODUCT(--(Mix!J1:J8>4))"}, {"=SUMPRODUCT(Mix!H1:H2,Mix!J1:J2)"},
    {"=SUMPRODUCT((Mix!B1:B3=\"apple\")+0)"}, {"=SUMPRODUCT((MONTH(Mix!C1:C8)=2)*Mix!J1:J8)"},
    {"=SUMPRODUCT(--(LEFT(Mix!B1:B8,1)=\"a\"))"}, {"=SUMPRODUCT(LEN(Mix!F1:F5))"}, {"=SUMPRODUCT(ISBLANK(Mix!A1:A8)+0)"},
    {"=SUMPRODUCT(IF(Mix!J1:J8>4,1,0))"}, {"=SUMPRODUCT(ROUND(Mix!D1:D3,0))"}, {"=SUMPRODUCT(LENB(Mix!B1:B8))"},
    {"=SUMPRODUCT((YEAR(Mix!C1:C8)=2024)*(Mix!J1:J8>2),Mix!J1:J8)"}, {"=SUMPRODUCT(ABS(Mix!D1:D3),{1;2;3})"},
    {"=SUMPRODUCT(IFERROR(Mix!H1:H5*1,0))"}, {"=SUMPRODUCT(N(Mix!E1:E5))"},
    {"=SUM(Mix!A1:A8)", "5", kBoolean}, {"=SUM(Mix!G1:G8)"}, {"=SUM(Mix!G3,1)"}, {"=SUM({1,2,3})"}, {"=SUM(Mix!H1,1)"},
    {"=SUMIF(Mix!B1:B8,\"100\",Mix!J1:J8)"}, {"=SUMIF(Mix!B1:B8,100,Mix!J1:J8)"}, {"=SUMIF(Mix!B1:B8,\"a*\",Mix!J1:J8)"},
    {"=SUMIF(Mix!B1:B8,\"~*\",Mix!J1:J8)"}, {"=SUMIF(Mix!B1:B8,\"a~*b\",Mix!J1:J8)"}, {"=SUMIF(Mix!B1:B8,\"~~x\",Mix!J1:J8)"},
    {"=SUMIF(Mix!B1:B8,\"中文*\",Mix!J1:J8)"}, {"=SUMIF(Mix!A1:A8,\"<>\",Mix!J1:J8)"}, {"=SUMIF(Mix!A1:A8,\"\",Mix!J1:J8)"},
    {"=SUMIF(Mix!A1:A8,\">=10\",Mix!J1:J8)"}, {"=SUMIF(Mix!A1:A8,\">-10\")", "5", kBoolean}, {"=SUMIF(Mix!C1:C8,\">=2024-02-01\",Mix!J1:J8)"},
    {"=SUMIF(Mix!A1:A8,TRUE,Mix!J1:J8)"}, {"=SUMIF(Mix!B1:B8,\"?????\",Mix!J1:J8)"}, {"=SUMIF(Mix!H1:H5,\"x\",Mix!J1:J5)"},
    {"=SUMIF(Mix!J1:J8,\">4\",Mix!H1:H8)"},
    {"=SUMIFS(Mix!J1:J8,Mix!A1:A8,\">0\",Mix!J1:J8,\"<5\")", "1", kBoolean}, {"=SUMIFS(Mix!J1:J5,Mix!E1:E5,\">2\",Mix!F1:F5,\"*e\")"},
    {"=SUMIFS(Mix!J1:J8,Mix!B1:B8,\"*a*\")"}, {"=SUMIFS(Mix!J1:J8,Mix!A1:A8,\">0\",Mix!J1:J5,\"<5\")"},
    {"=SUMIFS(Mix!J1:J8,Mix!C1:C8,\">=\"&DATE(2024,2,1),Mix!C1:C8,\"<\"&DATE(2024,3,1))"},
    {"=COUNT(Mix!A1:A8)", "3", kBoolean}, {"=COUNT(Mix!G1:G8)"}, {"=COUNT(Mix!G3,\"1,234\",\"5%\")"}, {"=COUNT({1,\"a\",TRUE})", "1", kBoolean},
    {"=COUNTA(Mix!A1:A8)"}, {"=COUNTA(Mix!H1:H5)"}, {"=COUNTA(Mix!A4,Mix!A8)"},
    {"=COUNTBLANK(Mix!A1:A8)"}, {"=COUNTBLANK(Mix!H1:H5)"}, {"=COUNTBLANK(Mix!E6:F8)"},
    {"=COUNTIF(Mix!B1:B8,\"100\")"}, {"=COUNTIF(Mix!B1:B8,100)"}, {"=COUNTIF(Mix!B1:B8,\"apple\")"},
    {"=COUNTIF(Mix!B1:B8,\"APPLE*\")"}, {"=COUNTIF(Mix!B1:B8,\"*\")", "7", kWildcardNumber}, {"=COUNTIF(Mix!A1:A8,\"<>\")"},
    {"=COUNTIF(Mix!A1:A8,\"\")"}, {"=COUNTIF(Mix!A1:A8,\"=\")"}, {"=COUNTIF(Mix!A1:A8,\">=0\")", "2", kBoolean}, {"=COUNTIF(Mix!A1:A8,\"20\")"},
    {"=COUNTIF(Mix!A1:A8,TRUE)"}, {"=COUNTIF(Mix!A1:A8,\"TRUE\")"}, {"=COUNTIF(Mix!H1:H5,\"#N/A\")"},
    {"=COUNTIF(Mix!C1:C8,\"<2024-03-01\")"}, {"=COUNTIF(Mix!B1:B8,\"<>apple\")"}, {"=COUNTIF(Mix!J1:J8,\">\"&Mix!H5)"},
    {"=COUNTIF(Mix!B1:B8,\"?\")"}, {"=COUNTIF(Mix!B1:B8,\"*~~*\")"}, {"=COUNTIF(Mix!D1:D8,\"<0\")"},
    {"=COUNTIFS(Mix!J1:J8,\">2\",Mix!J1:J8,\"<7\")"}, {"=COUNTIFS(Mix!E1:E5,\">=3\",Mix!F1:F5,\"<>five\")"},
    {"=COUNTIFS(Mix!A1:A8,\"\",Mix!J1:J8,\">3\")"}, {"=COUNTIFS(Mix!J1:J8,\">2\",Mix!J1:J7,\"<7\")"},
    {"=AVERAGE(Mix!A1:A8)", "1.6666666666666667", kBoolean}, {"=AVERAGE(Mix!D1:D8)"}, {"=AVERAGE(Mix!H1:H5)"},
    {"=AVERAGEIF(Mix!J1:J8,\">4\")"}, {"=AVERAGEIF(Mix!B1:B8,\"a*\",Mix!J1:J8)"}, {"=AVERAGEIF(Mix!J1:J8,\">99\")"},
    {"=AVERAGEIF(Mix!A1:A8,\"<>\",Mix!D1:D8)"},
    {"=MAX(Mix!A1:A8)"}, {"=MIN(Mix!A1:A8)"}, {"=MAX(Mix!H1:H5)"}, {"=MIN(Mix!D1:D8)"}, {"=MAX({1,5,3})"},
    {"=LARGE(Mix!E1:E5,1)"}, {"=LARGE(Mix!E1:E5,2)"}, {"=LARGE(Mix!A1:A8,2)", "0", kBoolean}, {"=LARGE(Mix!E1:E5,6)", "#NUM!", kArgumentError},
    {"=LARGE(Mix!E1:E5,0)", "#NUM!", kArgumentError}, {"=LARGE(Mix!E1:E5,1.5)"}, {"=LARGE({3,1,2},3)"}, {"=LARGE(Mix!H1:H5,1)"},
    {"=SMALL(Mix!E1:E5,1)"}, {"=SMALL(Mix!D1:D8,2)"}, {"=SMALL(Mix!A1:A8,1)"}, {"=SMALL(Mix!E1:E5,9)", "#NUM!", kArgumentError},
    // text
    {"=LEN(Mix!A5)"}, {"=LEN(Mix!G1)"}, {"=LEN(Mix!A4)"}, {"=LENB(Mix!A5)"}, {"=LENB(Mix!G1)"}, {"=LENB(\"abc\")"},
    {"=LENB(Mix!A4)"}, {"=LENB(123.5)"}, {"=LENB(Mix!H1)"},
    {"=LEFTB(Mix!G1,2)"}, {"=LEFTB(Mix!G1,3)"}, {"=LEFTB(Mix!G1,5)"}, {"=LEFTB(\"abc\")"}, {"=LEFTB(\"abc\",-1)"},
    {"=LEFTB(Mix!G1,0)"}, {"=LEFTB(Mix!G1,99)"},
    {"=MIDB(Mix!G1,3,2)"}, {"=MIDB(Mix!G1,5,3)"}, {"=MIDB(Mix!G1,1,4)"}, {"=MIDB(Mix!G1,0,2)"}, {"=MIDB(Mix!G1,9,2)"},
    {"=MIDB(\"abcdef\",2,3)"},
    {"=LEFT(Mix!G1,3)"}, {"=RIGHT(Mix!G1,4)"}, {"=MID(Mix!B8,2,2)"}, {"=RIGHT(Mix!A4,2)"},
    {"=TRIM(Mix!D4)"}, {"=TRIM(\"　中 文　\")"},
    {"=UPPER(\"abc Def\")"}, {"=UPPER(Mix!A5)"}, {"=UPPER(1.5)"}, {"=LOWER(\"ABC dEF\")"}, {"=LOWER(Mix!H2)"},
    {"=PROPER(\"hello world\")"}, {"=PROPER(\"HELLO wORLD\")"}, {"=PROPER(\"2-way street\")"}, {"=PROPER(\"abc1def\")"},
    {"=PROPER(\"o'neil\")"}, {"=PROPER(Mix!G1)"},
    {"=SUBSTITUTE(Mix!B8,\"文\",\"字\")"}, {"=SUBSTITUTE(\"1,234\",\",\",\"\")+1"},
    {"=REPLACE(\"abcdef\",2,3,\"X\")"}, {"=REPLACE(\"abc\",5,1,\"X\")"}, {"=REPLACE(\"abc\",0,1,\"X\")"},
    {"=REPLACE(\"abc\",2,-1,\"X\")"}, {"=REPLACE(Mix!G1,1,2,\"英\")"}, {"=REPLACE(12345,2,2,\"-\")"}, {"=REPLACE(\"abc\",1,0,\"X\")"},
    {"=FIND(\"b\",\"abcb\")"}, {"=FIND(\"b\",\"abcb\",3)"}, {"=FIND(\"B\",\"abc\")"}, {"=FIND(\"\",\"abc\")", "1", kEmptyFind},
    {"=FIND(\"\",\"abc\",4)", "4", kEmptyFind}, {"=FIND(\"\",\"abc\",5)"}, {"=FIND(\"文\",Mix!G1)"}, {"=FIND(\"a\",\"abc\",0)"}, {"=FIND(\"*\",\"a*b\")"},
    {"=SEARCH(\"B\",\"abc\")"}, {"=SEARCH(\"b?\",\"abcbd\",3)"}, {"=SEARCH(\"*c\",\"abcd\")"}, {"=SEARCH(\"~*\",\"a*b\")"},
    {"=SEARCH(\"x\",\"abc\")"}, {"=SEARCH(\"WORLD\",Mix!G2)"}, {"=SEARCH(\"\",\"abc\",2)", "2", kEmptyFind},
    {"=EXACT(\"a\",\"A\")"}, {"=EXACT(\"a\",\"a\")"}, {"=EXACT(1,\"1\")"}, {"=EXACT(Mix!A4,\"\")"}, {"=EXACT(Mix!H1,1)"},
    {"=CONCATENATE(Mix!A5,Mix!A1,Mix!D1)"}, {"=CONCATENATE(Mix!A4)"}, {"=CONCATENATE(1/3)"}, {"=CONCATENATE(Mix!H2,1)"},
    {"=REPT(\"ab\",3)"}, {"=REPT(\"中\",2)"}, {"=REPT(\"a\",0)"}, {"=REPT(\"a\",-1)"}, {"=REPT(\"a\",2.9)"},
    {"=REPT(\"abc\",20000)", "#VALUE!", kTextLimit}, {"=LEN(REPT(\"ab\",16383)&\"c\")"},
    {"=LEN(REPT(\"ab\",16383)&\"cd\")", "#VALUE!", kTextLimit},
    {"=LEN(SUBSTITUTE(REPT(\"a\",20000),\"a\",\"bb\"))", "#VALUE!", kTextLimit},
    {"=LEN(CONCATENATE(REPT(\"a\",20000),REPT(\"b\",20000)))", "#VALUE!", kTextLimit},
    {"=TEXT(Mix!C2,\"yyyy-mm-dd\")"}, {"=TEXT(-1234.567,\"#,##0.00\")"}, {"=TEXT(Mix!A2,\"0.0\")"},
    {"=VALUE(\"(123)\")"}, {"=VALUE(\"(1,234.5)\")"}, {"=VALUE(Mix!G3)"}, {"=VALUE(Mix!G4)"}, {"=VALUE(Mix!G5)"},
    {"=VALUE(Mix!G6)"}, {"=VALUE(Mix!G7)"}, {"=VALUE(\"12:30\")"}, {"=VALUE(\"2024-02-29 12:00\")"}, {"=VALUE(\"1,23\")"},
    {"=VALUE(\"1,234,567\")"}, {"=VALUE(\"(-5)\")"}, {"=VALUE(\"--5\")"}, {"=VALUE(Mix!A3)", "#VALUE!", kBoolean}, {"=VALUE(Mix!H1)"},
    {"=FIXED(2.5,0)"}, {"=FIXED(-2.5,0)"}, {"=FIXED(Mix!D7,2)"}, {"=FIXED(1234567.891,-3)"}, {"=FIXED(Mix!A4)"},
    {"=T(\"abc\")"}, {"=T(12)"}, {"=T(Mix!A3)"}, {"=T(Mix!H1)"}, {"=T(Mix!A5)"},
    {"=N(12)"}, {"=N(\"12\")"}, {"=N(Mix!A3)"}, {"=N(Mix!H2)"}, {"=N(Mix!A4)"}, {"=N(Mix!C1)"},
    {"=CHAR(65)"}, {"=CHAR(97)"}, {"=CHAR(0)", "#VALUE!", kCharZero}, {"=CHAR(256)"}, {"=CHAR(65.9)"},
    {"=CODE(\"A\")"}, {"=CODE(\"abc\")"}, {"=CODE(\"\")", "#VALUE!", kEmptyCode}, {"=CODE(1)"},
    {"=CLEAN(\"a\"&CHAR(9)&\"b\"&CHAR(10))"}, {"=CLEAN(Mix!G1)"}, {"=LEN(CLEAN(CHAR(7)&\"x\"))"},
    // logic and information
    {"=IF(Mix!A3,\"y\",\"n\")"}, {"=IF(Mix!A2,\"y\",\"n\")", "#VALUE!", kTextCondition}, {"=IF(Mix!G8,\"y\",\"n\")"}, {"=IF(Mix!A4,\"y\",\"n\")"},
    {"=IF(Mix!H1,1,2)"}, {"=IF(1,Mix!A4)"}, {"=SUM(IF(Mix!A1>5,Mix!E1:E5,Mix!J1:J8))"},
    {"=SUM(IF(Mix!A6>5,Mix!E1:E5,Mix!J1:J8))"}, {"=IF(TRUE,Mix!E1:E5)"}, {"=ROWS(IF(1,Mix!E1:E5))"},
    {"=IFERROR(Mix!H1,\"na\")"}, {"=IFERROR(Mix!A4,\"e\")"},
    {"=_xlfn.IFNA(Mix!H1,\"na\")"}, {"=_xlfn.IFNA(Mix!H2,\"na\")"}, {"=_xlfn.IFNA(5,\"na\")"}, {"=_xlfn.IFNA(VLOOKUP(99,Mix!E1:F5,2,FALSE),0)"},
    {"=AND(\"TRUE\",1)", "TRUE", kTrueText}, {"=AND(\"true\")", "TRUE", kTrueText}, {"=AND(\"x\")"}, {"=AND(Mix!G8)"}, {"=AND(Mix!G1:G8)"}, {"=AND(Mix!A1:A8)"},
    {"=OR(\"TRUE\",0)", "TRUE", kTrueText}, {"=OR(\"FALSE\")", "FALSE", kTrueText}, {"=OR(Mix!A4)"}, {"=OR(Mix!H1:H2)"}, {"=OR(Mix!A4:A4,0)"}, {"=OR({0,1})"},
    {"=NOT(Mix!A3)"}, {"=NOT(\"TRUE\")"}, {"=NOT(Mix!A4)"}, {"=NOT(Mix!H1)"},
    {"=TRUE()"}, {"=FALSE()"}, {"=TRUE()+1"}, {"=NOT(FALSE())"},
    {"=CHOOSE(2,\"a\",\"b\",\"c\")"}, {"=CHOOSE(1.9,\"a\",\"b\")"}, {"=CHOOSE(0,\"a\")"}, {"=CHOOSE(3,\"a\",\"b\")"},
    {"=SUM(CHOOSE(2,Mix!E1:E5,Mix!J1:J8))"}, {"=CHOOSE(Mix!H1,1,2)"}, {"=CHOOSE(\"2\",10,20)"},
    {"=ISBLANK(Mix!A4)"}, {"=ISBLANK(Mix!A8)"}, {"=ISBLANK(Mix!H3)"},
    {"=ISNUMBER(Mix!A2)"}, {"=ISNUMBER(Mix!C1)"}, {"=ISTEXT(Mix!A2)"}, {"=ISTEXT(Mix!A4)"}, {"=ISTEXT(Mix!A8)"}, {"=ISTEXT(1)"},
    {"=ISNONTEXT(Mix!A4)"}, {"=ISNONTEXT(Mix!A5)"}, {"=ISNONTEXT(Mix!H1)"},
    {"=ISLOGICAL(Mix!A3)"}, {"=ISLOGICAL(1)"}, {"=ISLOGICAL(\"TRUE\")"}, {"=ISLOGICAL(1=1)"},
    {"=ISERR(Mix!H1)"}, {"=ISERR(Mix!H2)"}, {"=ISERR(1)"}, {"=ISNA(Mix!H1)"}, {"=ISNA(Mix!H2)"}, {"=ISNA(NA())"},
    {"=ISERROR(Mix!H1)"}, {"=NA()"}, {"=ISNA(MATCH(99,Mix!E1:E5,0))"},
    {"=ERROR.TYPE(Mix!H1)"}, {"=ERROR.TYPE(Mix!H2)"}, {"=ERROR.TYPE(\"x\"+1)"}, {"=ERROR.TYPE(SQRT(-1))", "6", kArgumentError},
    {"=ERROR.TYPE(1)"}, {"=ERROR.TYPE(#REF!)"}, {"=ERROR.TYPE(#NAME?)"},
    // dates
    {"=DATE(2024,2,30)"}, {"=DATE(2023,2,29)"}, {"=DATE(2024,12,32)"}, {"=DATE(2024,-11,1)"}, {"=DATE(1900,2,29)"},
    {"=YEAR(Mix!C2)"}, {"=MONTH(Mix!C2)"}, {"=DAY(Mix!C2)"}, {"=DAY(Mix!G6)"}, {"=YEAR(Mix!A4)", "1900", kDayZero}, {"=MONTH(\"x\")"},
    {"=TODAY()-TODAY()"}, {"=YEAR(TODAY())>=2024"}, {"=INT(NOW())=TODAY()"}, {"=NOW()>=TODAY()"},
    {"=DATEVALUE(\"2024-02-29\")"}, {"=DATEVALUE(\"2024/3/1\")", "45352", kSlashDate}, {"=DATEVALUE(\"2023-02-29\")"}, {"=DATEVALUE(\"x\")"},
    {"=DATEVALUE(Mix!G6)"}, {"=DATEVALUE(\"2024-02-29 13:45\")"}, {"=DATEVALUE(45322)"},
    {"=EDATE(Mix!C1,1)"}, {"=EDATE(Mix!C1,-1)"}, {"=EDATE(Mix!C2,12)"}, {"=EDATE(Mix!C2,-12)"}, {"=EDATE(Mix!C4,-1)"},
    {"=EDATE(Mix!C1,1.9)"}, {"=EDATE(Mix!C8,1)"}, {"=EDATE(\"2024-01-31\",13)"}, {"=EDATE(Mix!C1,0)"},
    {"=EOMONTH(Mix!C7,0)"}, {"=EOMONTH(Mix!C1,1)"}, {"=EOMONTH(Mix!C2,12)"}, {"=EOMONTH(Mix!C3,-10)"},
    {"=EOMONTH(Mix!C1,-1)"}, {"=EOMONTH(Mix!C8,1)"}, {"=EOMONTH(45322.7,0)"},
    {"=DATEDIF(Mix!C3,Mix!C1,\"d\")"}, {"=DATEDIF(Mix!C1,Mix!C2,\"m\")"}, {"=DATEDIF(Mix!C2,Mix!C6,\"y\")"},
    {"=DATEDIF(Mix!C2,Mix!C6,\"m\")"}, {"=DATEDIF(Mix!C2,Mix!C6,\"d\")"}, {"=DATEDIF(Mix!C1,Mix!C4,\"ym\")"},
    {"=DATEDIF(Mix!C1,Mix!C4,\"md\")"}, {"=DATEDIF(Mix!C7,Mix!C4,\"md\")"}, {"=DATEDIF(Mix!C3,Mix!C6,\"yd\")"},
    {"=DATEDIF(Mix!C1,Mix!C3,\"d\")", "#NUM!", kArgumentError}, {"=DATEDIF(Mix!C1,Mix!C2,\"x\")", "#NUM!", kArgumentError}, {"=DATEDIF(Mix!C1,Mix!C8,\"Y\")"},
    {"=DATEDIF(Mix!C1,Mix!C8,\"M\")"}, {"=DATEDIF(Mix!C7,Mix!C8,\"YM\")"},
    {"=WEEKDAY(Mix!C1)"}, {"=WEEKDAY(Mix!C1,2)"}, {"=WEEKDAY(Mix!C1,3)"}, {"=WEEKDAY(Mix!C2,11)"}, {"=WEEKDAY(Mix!C2,16)"},
    {"=WEEKDAY(Mix!C4,1)"}, {"=WEEKDAY(Mix!C6,2)"}, {"=WEEKDAY(Mix!C1,4)", "#NUM!", kArgumentError}, {"=WEEKDAY(-1)", "#NUM!", kNegativeSerial}, {"=WEEKDAY(\"2024-02-29\")"},
    // lookup and reference
    {"=HLOOKUP(\"b\",Data!B1:B3,1,FALSE)"}, {"=HLOOKUP(3,{1,3,5;\"a\",\"b\",\"c\"},2,FALSE)"},
    {"=HLOOKUP(4,{1,3,5;\"a\",\"b\",\"c\"},2)"}, {"=HLOOKUP(0,{1,3,5;\"a\",\"b\",\"c\"},2)"}, {"=HLOOKUP(1,{1,3,5},2,FALSE)", "#REF!", kArgumentError},
    {"=VLOOKUP(6,Mix!E1:F5,2)"}, {"=VLOOKUP(9,Mix!E1:F5,2,TRUE)"}, {"=VLOOKUP(\"f*\",Mix!F1:F5,1,FALSE)"},
    {"=VLOOKUP(Mix!H1,Mix!E1:F5,2,FALSE)"}, {"=VLOOKUP(3,{1,\"a\";3,\"b\"},2,FALSE)"},
    {"=LOOKUP(4,Mix!E1:E5,Mix!F1:F5)"}, {"=LOOKUP(9,Mix!E1:E5,Mix!F1:F5)"}, {"=LOOKUP(0,Mix!E1:E5,Mix!F1:F5)"},
    {"=LOOKUP(100,Mix!E1:F5)"}, {"=LOOKUP(5,Mix!E1:E5)"}, {"=LOOKUP(2,{1,2,3},{\"a\",\"b\",\"c\"})"},
    {"=LOOKUP(\"s\",Mix!F1:F5,Mix!E1:E5)"},
    {"=MATCH(5,Mix!E1:E5,0)"}, {"=MATCH(6,Mix!E1:E5)"}, {"=MATCH(6,Mix!E1:E5,1)"}, {"=MATCH(0,Mix!E1:E5,1)"},
    {"=MATCH(5,Mix!I1:I3,-1)"}, {"=MATCH(4,Mix!I1:I3,-1)"}, {"=MATCH(10,Mix!I1:I3,-1)"}, {"=MATCH(\"F*\",Mix!F1:F5,0)"},
    {"=MATCH(\"seven\",Mix!F1:F5,0)"}, {"=MATCH(\"SEVEN\",Mix!F1:F5,0)"}, {"=MATCH(3,{1,3,5},0)"},
    {"=MATCH(\"100\",Mix!B1:B8,0)"}, {"=MATCH(100,Mix!B1:B8,0)"}, {"=MATCH(1,Mix!E1:F5,0)", "#N/A", kArgumentError}, {"=MATCH(Mix!H1,Mix!E1:E5,0)"},
    {"=MATCH(\"b\",Data!B1:B3,0)"}, {"=MATCH(TRUE,Mix!A1:A8,0)"},
    {"=INDEX(Mix!E1:F5,2,2)"}, {"=INDEX(Mix!E1:F5,3,1)"}, {"=INDEX(Mix!E1:E5,4)"}, {"=INDEX(Mix!E1:F5,6,1)", "#REF!", kArgumentError},
    {"=INDEX(Mix!E1:F5,1,3)", "#REF!", kArgumentError}, {"=SUM(INDEX(Mix!E1:F5,0,1))"}, {"=SUM(INDEX(Mix!I1:J3,2,0))"}, {"=INDEX({1,2;3,4},2,1)"},
    {"=INDEX({1,2,3},2)"}, {"=INDEX(Mix!E1:F5,-1,1)"}, {"=INDEX(Mix!E1:F5,MATCH(7,Mix!E1:E5,0),2)"},
    {"=INDEX(Mix!J1:J8,3)+INDEX(Mix!J1:J8,4)"}, {"=INDEX(Data!A1:E1,3)"},
    {"=SUM(Mix!E1:INDEX(Mix!E1:E5,3))"}, {"=SUM(INDEX(Mix!E1:E5,2):Mix!E4)"}, {"=ROWS(Mix!E1:OFFSET(Mix!E1,3,1))"},
    {"=SUM(INDEX(Mix!E1:E5,2):INDEX(Mix!J1:J8,3))"}, {"=SUM(Mix!E2:INDIRECT(\"Mix!E4\"))"},
    {"=ROW(Mix!C5)"}, {"=ROW(Mix!C5:D9)"}, {"=ROW()"}, {"=COLUMN(Mix!C5)"}, {"=COLUMN()"}, {"=COLUMN(Mix!D1:F1)"},
    {"=ROWS(Mix!A1:C8)"}, {"=ROWS({1,2;3,4;5,6})"}, {"=COLUMNS(Mix!A1:C8)"}, {"=COLUMNS({1,2,3})"}, {"=ROWS(5)"},
    {"=OFFSET(Mix!E1,2,0)"}, {"=OFFSET(Mix!E1,2,1)"}, {"=SUM(OFFSET(Mix!E1,1,0,3,1))"}, {"=SUM(OFFSET(Mix!E1:E2,1,0))"},
    {"=OFFSET(Mix!E1,-1,0)", "#REF!", kArgumentError}, {"=SUM(OFFSET(Mix!E1,0,0,0,1))", "#REF!", kArgumentError}, {"=OFFSET(Mix!E5,0,0,1,1)+1"},
    {"=SUM(OFFSET(Mix!J1,0,0,Mix!H5,1))"}, {"=ROWS(OFFSET(Mix!A1,0,0,4,2))"}, {"=COLUMNS(OFFSET(Mix!A1,1,1,4,2))"},
    {"=INDIRECT(\"Mix!E2\")"}, {"=INDIRECT(\"'Mix'!F3\")"}, {"=SUM(INDIRECT(\"Mix!E1:E5\"))"},
    {"=INDIRECT(\"Mix!R2C5\",FALSE)"}, {"=SUM(INDIRECT(\"Mix!R1C5:R3C5\",FALSE))"}, {"=INDIRECT(\"Nowhere!A1\")"},
    {"=INDIRECT(\"A1\")"}, {"=INDIRECT(\"Mix!E\"&Mix!H5)"}, {"=INDIRECT(\"x y\")"}, {"=SUM(INDIRECT(\"Rates\"))"},
    {"=INDIRECT(\"R1C1\",FALSE)"}, {"=INDIRECT(\"'Other Sheet'!A1\")"},
    // coercion
    {"=Mix!G3+1"}, {"=Mix!G4+1"}, {"=Mix!G5*100"}, {"=Mix!G6+0"}, {"=Mix!G7*2"}, {"=\" 1,234.5 \"+0"},
    {"=\"1,2,3\"+0"}, {"=\"12:00\"*2"}, {"=\"2024-02-29\"-\"2024-02-01\""}, {"=\"1e3\"+1"}, {"=\"$5\"+1", "#VALUE!", kCurrency},
    {"=-\"5%\""}, {"=\"TRUE\"+1", "#VALUE!", kTrueArithmetic}, {"=Mix!A2*Mix!A1"}, {"=Mix!A5+1"}, {"=Mix!A8+1"}, {"=Mix!A8&\"x\""},
    {"=1/3&\"\""}, {"=2/3&\"\""}, {"=123456789012345678&\"\"", "\"1.2345678901234568E+17\"", kEveryDigit}, {"=0.1+0.2&\"\""}, {"=1E-20&\"\"", "\"1E-20\"", kExponent}, {"=1E+20&\"\"", "\"1E+20\"", kExponent},
    {"=-1/7&\"\""}, {"=100000000000000000000&\"\"", "\"1E+20\"", kExponent}, {"=12345678901234.5&\"\""}, {"=Mix!D1&Mix!A5"},
    {"=SUM(\"1,234\",1)", "1235", kDirectText}, {"=AVERAGE(\"5%\",\"(1)\")", "-0.47499999999999998", kDirectText},
};

// The argument-kind table: every function of one value given each kind of
// value a cell holds (blank, boolean, errors, a number as text, Chinese text,
// a negative, a half, an empty text, a date).
const char* const kKindFunctions[] = {
    "ABS(#)", "INT(#)", "SIGN(#)", "SQRT(#)", "TRUNC(#)", "ROUND(#,0)", "ROUNDUP(#,0)", "ROUNDDOWN(#,0)",
    "CEILING(#,1)", "FLOOR(#,1)", "MOD(#,3)", "POWER(#,2)", "LEN(#)", "LENB(#)", "LEFT(#,1)", "LEFTB(#,2)",
    "MIDB(#,2,2)", "UPPER(#)", "LOWER(#)", "PROPER(#)", "TRIM(#)", "CLEAN(#)", "REPT(#,2)", "EXACT(#,\"20\")",
    "T(#)", "N(#)", "VALUE(#)", "CODE(#)", "TEXT(#,\"0.0\")", "FIXED(#,1)", "ISBLANK(#)", "ISNUMBER(#)", "ISTEXT(#)",
    "ISNONTEXT(#)", "ISLOGICAL(#)", "ISERR(#)", "ISNA(#)", "ISERROR(#)", "NOT(#)", "YEAR(#)", "MONTH(#)", "DAY(#)",
    "WEEKDAY(#)", "EDATE(#,1)", "EOMONTH(#,0)", "ERROR.TYPE(#)", "DATEVALUE(#)", "IF(#,1,2)", "IFERROR(#,\"e\")",
    "CHOOSE(#,\"a\",\"b\")", "SUM(#,1)", "PRODUCT(#,2)", "AND(#)", "OR(#)", "COUNT(#)", "COUNTA(#)",
    "MAX(#,-100)", "MATCH(#,Mix!A1:A8,0)", "SUBSTITUTE(#,\"0\",\"o\")", "FIND(\"0\",#)", "SEARCH(\"?\",#)",
};
// In order these hold a blank, TRUE, #N/A, #DIV/0!, the text "20", Chinese text, -5, 2.5, an empty
// text and the date 2024-02-29. The kinds are given as cells, not as literals, because a function
// may treat a value typed into the formula differently, as SUM does with text. With the 61
// functions above they make 610 cases.
const char* const kKinds[] = {"Mix!A4", "Mix!A3", "Mix!H1", "Mix!H2", "Mix!A2", "Mix!A5", "Mix!A6", "Mix!D2",
                              "Mix!A8", "Mix!C2"};

// Where a function and a kind give a deliberately different result.
const struct {
    // This has to be spelled exactly as in kKindFunctions, with the # and the other arguments. A
    // row that matches no function changes nothing, and its case is then compared with LibreOffice
    // as if the row were absent.
    const char* function;
    // The key is the cell as written in kKinds, not the kind of value in it. If a cell of Mix gets
    // another value, the rows naming that cell have to be worked out again.
    const char* kind;
    // Written as describe prints it, so a text keeps its quotes inside the C++ string. MIDB(#,2,2)
    // on TRUE takes two bytes from the second byte of "TRUE" and expects "RU" in quotes, while
    // CODE of the same cell expects a bare 84, the code of T.
    const char* ours;
    // The text is printed when the engine's result is not the one in this row; it takes no part in
    // the check.
    const char* why;
} kKindDifferences[] = {
    {"SQRT(#)", "Mix!A6", "#NUM!", kArgumentError},
    {"LEN(#)", "Mix!A3", "4", kBoolean},
    {"LENB(#)", "Mix!A3", "4", kBoolean},
    {"LEFT(#,1)", "Mix!A3", "\"T\"", kBoolean},
    {"LEFTB(#,2)", "Mix!A3", "\"TR\"", kBoolean},
    {"MIDB(#,2,2)", "Mix!A3", "\"RU\"", kBoolean},
    {"UPPER(#)", "Mix!A3", "\"TRUE\"", kBoolean},
    {"LOWER(#)", "Mix!A3", "\"true\"", kBoolean},
    {"PROPER(#)", "Mix!A3", "\"True\"", kBoolean},
    {"TRIM(#)", "Mix!A3", "\"TRUE\"", kBoolean},
    {"CLEAN(#)", "Mix!A3", "\"TRUE\"", kBoolean},
    {"REPT(#,2)", "Mix!A3", "\"TRUETRUE\"", kBoolean},
    {"VALUE(#)", "Mix!A3", "#VALUE!", kBoolean},
    {"CODE(#)", "Mix!A4", "#VALUE!", kEmptyCode},
    {"CODE(#)", "Mix!A3", "84", kBoolean},
    {"CODE(#)", "Mix!A5", "54992", kCodePage},
    {"CODE(#)", "Mix!A8", "#VALUE!", kEmptyCode},
    {"ISNUMBER(#)", "Mix!A3", "FALSE", kBoolean},
    {"NOT(#)", "Mix!A2", "#VALUE!", kTextCondition},
    {"YEAR(#)", "Mix!A4", "1900", kEarlySerial},
    {"YEAR(#)", "Mix!A3", "1900", kEarlySerial},
    {"YEAR(#)", "Mix!A6", "#NUM!", kNegativeSerial},
    {"MONTH(#)", "Mix!A4", "1", kEarlySerial},
    {"MONTH(#)", "Mix!A3", "1", kEarlySerial},
    {"MONTH(#)", "Mix!A6", "#NUM!", kNegativeSerial},
    {"DAY(#)", "Mix!A4", "0", kEarlySerial},
    {"DAY(#)", "Mix!A3", "1", kEarlySerial},
    {"DAY(#)", "Mix!A2", "20", kEarlySerial},
    {"DAY(#)", "Mix!A6", "#NUM!", kNegativeSerial},
    {"DAY(#)", "Mix!D2", "2", kEarlySerial},
    {"WEEKDAY(#)", "Mix!A6", "#NUM!", kNegativeSerial},
    {"EDATE(#,1)", "Mix!A4", "32", kEarlySerial},
    {"EDATE(#,1)", "Mix!A6", "#NUM!", kNegativeSerial},
    {"EOMONTH(#,0)", "Mix!A4", "31", kEarlySerial},
    {"EOMONTH(#,0)", "Mix!A3", "31", kEarlySerial},
    {"EOMONTH(#,0)", "Mix!A2", "31", kEarlySerial},
    {"EOMONTH(#,0)", "Mix!A6", "#NUM!", kNegativeSerial},
    {"EOMONTH(#,0)", "Mix!D2", "31", kEarlySerial},
    {"IF(#,1,2)", "Mix!A2", "#VALUE!", kTextCondition},
    {"SUM(#,1)", "Mix!A3", "1", kBoolean},
    {"COUNT(#)", "Mix!A3", "0", kBoolean},
    {"MAX(#,-100)", "Mix!A3", "-100", kBoolean},
    {"MATCH(#,Mix!A1:A8,0)", "Mix!A4", "#N/A", kBlankKey},
    {"SUBSTITUTE(#,\"0\",\"o\")", "Mix!A3", "\"TRUE\"", kBoolean},
};

// Each function with each kind, written as formulas into texts (which owns them).
template <typename Case, typename Texts>
void appendKindCases(std::vector<Case>& cases, Texts& texts)
{
    // The function is the outer loop, so the ten kinds of one function fill ten neighbouring rows
    // of column K, and a failure named by its row is easy to place.
    for (const char* f : kKindFunctions)
        for (const char* kind : kKinds) {
            // The template is copied for every kind, which leaves the # in the table for the next
            // one. The std::string has to come first, since two C strings cannot be joined with +.
            std::string formula = std::string("=") + f;
            // Only the first # is replaced, so a template holds exactly one: "ROUND(#,0)" with
            // Mix!A6 becomes "=ROUND(Mix!A6,0)". A template without a # would make find return
            // npos, and replace would then throw std::out_of_range.
            formula.replace(formula.find('#'), 1, kind);
            // The case keeps only a pointer into the string stored in texts. That container must
            // therefore outlive the cases and must not move its elements as it grows: the test
            // passes a std::deque, whereas a std::vector would move short strings and leave the
            // earlier pointers dangling. The other two fields start as null, which means "compare
            // with LibreOffice".
            Case c{texts.emplace_back(formula).c_str()};
            // Both keys are compared as string_view, by content, because comparing the char
            // pointers would depend on where the literals are stored. The scan does not stop at a
            // match, so if a pair were listed twice the later row would win; each pair now appears
            // once.
            for (const auto& d : kKindDifferences)
                if (std::string_view(d.function) == f && std::string_view(d.kind) == kind) {
                    // Once this is set, compareCases checks the engine against it, ignores
                    // LibreOffice's answer and leaves the case out of the number compared, which
                    // the test requires to be at least 300. The pointer is to a string literal, so
                    // texts need not own it.
                    c.ours = d.ours;
                    c.why = d.why;
                }
            // The case is copied into the vector, so its differences have to be filled in before
            // this point. Growth of the vector moves only the pointers, not the strings. Adding at
            // the end keeps the K rows of the earlier cases unchanged, as the row is the position
            // in this vector plus one.
            cases.push_back(c);
        }
}
