/*
 * Checks the helper functions that turn template text into cell positions, keys, flags, type
 * numbers and dates, and back again where an inverse exists. Most tests run a table of inputs
 * through one or more functions, with SCOPED_TRACE naming the row that failed. Columns and rows
 * count from 0 in code but cell names count rows from 1, so many expected values differ by one
 * from the text. Bad input is expected to raise TOTException, and one table pins the exact
 * message. Only the last test needs a workbook, because it reads displayed cell values.
 */
#include "TOTException.h"
#include "Workbook.h"
#include "ZarnTemplateRoutines.h"

#include <gtest/gtest.h>

namespace {

// "no error" matches none of the expected messages, so a call that fails to throw shows up as a
// plain mismatch. An exception of another type is not caught here and fails the test through
// gtest.
std::string errorOf(const std::function<void()>& fn)
{
    try {
        fn();
    } catch (const TOTException& e) {
        return e.Message().toStdString();
    }
    return "no error";
}

TEST(ZarnTemplateRoutinesTest, ConvertsColumnLettersBothWays)
{
    struct Case {
        int index;
        const char* letters;
    };
    // Letters work like base 26 without a zero digit, so Z (25) is followed by AA (26). ZZ is (25
    // + 1) * 26 + 25 = 701, the highest column allowed.
    const Case cases[] = {{0, "A"}, {25, "Z"}, {26, "AA"}, {27, "AB"}, {51, "AZ"}, {52, "BA"}, {701, "ZZ"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.letters);
        EXPECT_EQ(CellColumnLetters(c.index), QString::fromLatin1(c.letters));
        EXPECT_EQ(CellColumnFromLetters(QString::fromLatin1(c.letters)), c.index);
        EXPECT_EQ(CellColumnFromLetters(QString::fromLatin1(c.letters).toLower()), c.index);
    }
}

TEST(ZarnTemplateRoutinesTest, RefusesWhatLiesOutsideAToZZ)
{
    struct Case {
        std::function<void()> call;
        const char* message;
    };
    // 702 is the first index past ZZ, and "AAA" would be that same column. For ranges the message
    // names only the bad half, so "A1:B" complains about "B".
    const Case cases[] = {
        {[] { CellColumnLetters(702); }, "[Zarn Template Parsing Error]Invalid cell column number: 702"},
        {[] { CellColumnLetters(-1); }, "[Zarn Template Parsing Error]Invalid cell column number: -1"},
        {[] { CellColumnFromLetters(QStringLiteral("AAA")); }, "[Zarn Template Parsing Error]Invalid cell column number: AAA"},
        {[] { CellColumnFromLetters(QString()); }, "[Zarn Template Parsing Error]Invalid cell column number: "},
        {[] { CellPointFromString(QStringLiteral("A")); }, "[Zarn Template Parsing Error]Invalid cell point string: A"},
        {[] { CellPointFromString(QStringLiteral("AA")); }, "[Zarn Template Parsing Error]Invalid cell point string: AA"},
        {[] { CellPointFromString(QStringLiteral("1A")); }, "[Zarn Template Parsing Error]Invalid cell point string: 1A"},
        {[] { CellPointFromString(QStringLiteral("AAA1")); }, "[Zarn Template Parsing Error]Invalid cell point string: AAA1"},
        {[] { CellRectFromString(QStringLiteral("A1:B")); }, "[Zarn Template Parsing Error]Invalid cell point string: B"},
        {[] { ParsePropertyType(QStringLiteral("x")); }, "[Zarn Template Parsing Error]'x' is not a valid integer value"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        EXPECT_EQ(errorOf(c.call), c.message);
    }
}

TEST(ZarnTemplateRoutinesTest, ReadsCellNamesAndRanges)
{
    struct Case {
        const char* name;
        TCellPoint point;
    };
    // Points hold the column first and then the row, both from 0: "C5" is column 2, row 4. Lower
    // case is accepted, but names are written back in capitals, hence toUpper below.
    const Case cases[] = {{"C5", {2, 4}}, {"aa1", {26, 0}}, {"ZZ10", {701, 9}}, {"A1", {0, 0}}, {"B12", {1, 11}}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(CellPointFromString(QString::fromLatin1(c.name)), c.point);
        EXPECT_EQ(CellNameFromPoint(c.point.Col, c.point.Row), QString::fromLatin1(c.name).toUpper());
    }
    // The rectangle is left, top, right, bottom, with both corners included: B2 gives 1, 1 and D7
    // gives 3, 6. A single cell name yields the same corner twice.
    EXPECT_EQ(CellRectFromString(QStringLiteral("B2:D7")), (TCellRect{1, 1, 3, 6}));
    EXPECT_EQ(CellRectFromString(QStringLiteral("C5")), (TCellRect{2, 4, 2, 4}));
    EXPECT_TRUE(PointInCellRect(3, 6, {1, 1, 3, 6}));
    // Column 3 is the last one inside, so 4 is the first value to fail on the right.
    EXPECT_FALSE(PointInCellRect(4, 6, {1, 1, 3, 6}));
}

TEST(ZarnTemplateRoutinesTest, MakesKeys)
{
    EXPECT_EQ(MakeCellKey(2, 3, 4), QStringLiteral("2.3.4"));
    EXPECT_EQ(MakeSheetKey(2, QStringLiteral("C5")), QStringLiteral("2.C5"));
    // Parts are joined by dots without escaping, and a name may contain a dot itself. Such a key
    // can't be split back at every dot.
    EXPECT_EQ(MakeSheetKey(0, QStringLiteral("DR_A.C")), QStringLiteral("0.DR_A.C"));
    EXPECT_EQ(MakeRowKey(QStringLiteral("DR_A"), 3), QStringLiteral("DR_A.3"));
}

TEST(ZarnTemplateRoutinesTest, ReadsFlagsAndSmallIntegers)
{
    struct Case {
        const char* text;
        bool flag;
        int type;   // -1: row error
        int kind;
        int xmlType;
    };
    // Numbers outside a parser's range become 0, as 7 does for the kind and 8 for all three, while
    // text that is no integer raises an error. Blanks around " 1 " are accepted for the flag but
    // not by the number parsers. Empty text is an error for type and kind but means 1 for the XML
    // row type.
    const Case cases[] = {
        {"1", true, 1, 1, 1},  {" 1 ", true, -1, -1, -1}, {"7", false, 7, 0, 0}, {"4", false, 4, 4, 0},
        {"2", false, 2, 2, 2}, {"0", false, 0, 0, 0},     {"8", false, 0, 0, 0}, {"", false, -1, -1, 1},
        {"x", false, -1, -1, -1},
    };
    // Turns the exception into -1 so that errors fit in the same table as results. None of the
    // expected results is -1, so the two can't be confused.
    auto orError = [](const std::function<int()>& fn) {
        try {
            return fn();
        } catch (const TOTException&) {
            return -1;
        }
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const QString t = QString::fromLatin1(c.text);
        EXPECT_EQ(IsTrueFlagText(t), c.flag);
        EXPECT_EQ(orError([&] { return ParsePropertyType(t); }), c.type);
        EXPECT_EQ(orError([&] { return ParsePropertyKind(t); }), c.kind);
        EXPECT_EQ(orError([&] { return ParseXmlRowType(t); }), c.xmlType);
    }
    EXPECT_FALSE(IsFlagOne(QString()));
    EXPECT_TRUE(IsFlagOne(QStringLiteral("1")));
    EXPECT_FALSE(IsFlagOne(QStringLiteral("2")));
    // Text that is no number raises an error here, whereas IsTrueFlagText simply answers false for
    // "x".
    EXPECT_THROW(IsFlagOne(QStringLiteral("yes")), TOTException);
}

TEST(ZarnTemplateRoutinesTest, FormatsDatesAndTestsPrefixes)
{
    EXPECT_EQ(FormatBizDate(QDate(2024, 1, 5)), QStringLiteral("2024-01-05"));
    EXPECT_EQ(FormatCompactDate(QStringLiteral("20240105")), QStringLiteral("2024-01-05"));
    EXPECT_EQ(FormatCompactDate(QStringLiteral("2024015")), QStringLiteral("2024015"));
    // This text also has eight characters, so length alone doesn't decide. Only eight digits are
    // reformatted, and other text comes back unchanged.
    EXPECT_EQ(FormatCompactDate(QStringLiteral("2024-1-5")), QStringLiteral("2024-1-5"));
    EXPECT_TRUE(IsControlRegionName(QStringLiteral("CR_DATE")));
    EXPECT_FALSE(IsControlRegionName(QStringLiteral("cr_DATE")));
    EXPECT_TRUE(IsDynamicRegionName(QStringLiteral("DR_A")));
    // The underscore belongs to the prefix. Otherwise "DRXML_A" would count as a dynamic region as
    // well as an XML one.
    EXPECT_FALSE(IsDynamicRegionName(QStringLiteral("DRXML_A")));
    EXPECT_TRUE(IsXmlRegionName(QStringLiteral("DRXML_A")));
}

TEST(ZarnTemplateRoutinesTest, ConcatenatesTheDisplayTextsOfARange)
{
    workbook::Workbook book;
    const int s = book.addSheet(QStringLiteral("S"));
    book.setCellText(s, 0, 0, QStringLiteral("a"));
    book.setCellText(s, 1, 0, QStringLiteral("=1+1"));
    book.setCellText(s, 0, 1, QStringLiteral("c"));
    book.setCellText(s, 1, 1, QStringLiteral("d"));
    // The formula adds its result 2, not its own text. The cells are joined without separators in
    // the order they were set above, with the first index running fastest.
    EXPECT_EQ(GetRangeText(book, s, QStringLiteral("A1"), QStringLiteral("B2")), QStringLiteral("a2cd"));
}

} // namespace
