#include "Workbook.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <iterator>
#include <random>
#include <string>

using namespace workbook;

namespace {

// Sums, products and their rounding of figures of 13 to 15 digits with
// rates, on half cents: what a form computes and files is the rounding of
// the exact figure, never of its binary fraction. A1 and A2 hold the
// figures as typed; B1 computes; C1 shows B1 to the cent.
struct Case {
    const char* what;
    const char* a1;
    const char* a2;
    const char* formula;  // in B1
    const char* shown;    // B1 as "0.00"
    bool lost;            // the figure's digits past a double's were lost
};

const Case kCases[] = {
    {"a quarter of a half cent rounds up", "9999999999999.54", "", "=ROUND(A1*0.25,2)", "2499999999999.89", false},
    {"the same through a rate cell", "9999999999999.54", "0.25", "=ROUND(MAX(A1,0)*A2,2)", "2499999999999.89", false},
    {"a quarter of .02", "4444444444444.02", "", "=ROUND(A1*0.25,2)", "1111111111111.01", false},
    {"negative half cents round away from zero", "-4444444444444.02", "", "=ROUND(A1*0.25,2)", "-1111111111111.01",
     false},
    {"a percent", "9999999999999.54", "", "=ROUND(A1*25%,2)", "2499999999999.89", false},
    {"a difference before the product", "10000000000000.54", "1", "=ROUND((A1-A2)*0.25,2)", "2499999999999.89",
     false},
    {"fifteen digits less one", "999999999999999", "999999999999998", "=A1-A2", "1.00", false},
    {"a sum of cents", "0.1", "0.2", "=SUM(A1:A2)-0.3", "0.00", false},
    {"a sum past fifteen digits", "9999999999999.99", "0.005", "=ROUND(SUM(A1,A2),2)", "10000000000000.00", false},
    {"ROUNDDOWN of an exact half cent", "9999999999999.54", "", "=ROUNDDOWN(A1*0.25,2)", "2499999999999.88", false},
    {"ROUNDUP past the cent", "4444444444444.01", "", "=ROUNDUP(A1*0.25,2)", "1111111111111.01", false},
    {"a rate of four places", "9999999999999.54", "0.2537", "=ROUND(A1*A2,2)", "2536999999999.88", false},
    {"a product kept through a second one", "9999999999999.54", "0.25", "=ROUND(A1*A2*2*0.5,2)", "2499999999999.89",
     false},
    {"SUMIF sums exactly", "999999999999999", "-999999999999998", "=SUMIF(A1:A2,\"<>0\")", "1.00", false},
    {"past 38 digits the digits are lost", "999999999999.999", "0.999999999999999", "=ROUND(A1*A2*A2,2)",
     "1000000000000.00", true},
    {"what follows a lost figure has lost them too", "999999999999.999", "0.999999999999999",
     "=ROUND(A1*A2*A2,2)-1000000000000", "0.00", true},
    {"a binary quotient is computed as before", "1", "3", "=ROUND(A1/A2*3,2)", "1.00", false},
};

} // namespace

TEST(ExactArithmeticTest, RoundsTheExactFigureAndNamesLostDigits)
{
    for (const Case& c : kCases) {
        SCOPED_TRACE(c.what);
        Workbook book;
        const int sheet = book.addSheet(QStringLiteral("S"));
        book.setCellText(sheet, 0, 0, QString::fromLatin1(c.a1));
        if (*c.a2)
            book.setCellText(sheet, 0, 1, QString::fromLatin1(c.a2));
        book.setCellText(sheet, 1, 0, QString::fromLatin1(c.formula));
        book.setCellText(sheet, 2, 0, QStringLiteral("=TEXT(B1,\"0.00\")"));
        EXPECT_EQ(book.displayText(sheet, 2, 0), QString::fromLatin1(c.shown));
        const Cell* computed = book.sheet(sheet).cell(1, 0);
        ASSERT_NE(computed, nullptr);
        EXPECT_EQ(computed->value.lostDigits(), c.lost);
    }
}

// The digits kept past a double's do not leak out as text.
TEST(ExactArithmeticTest, KeptDigitsAreNoText)
{
    Workbook book;
    const int sheet = book.addSheet(QStringLiteral("S"));
    book.setCellText(sheet, 0, 0, QStringLiteral("9999999999999.54"));
    book.setCellText(sheet, 1, 0, QStringLiteral("=A1*0.25"));
    const Cell* computed = book.sheet(sheet).cell(1, 0);
    ASSERT_NE(computed, nullptr);
    ASSERT_TRUE(computed->value.isNumber());
    EXPECT_TRUE(computed->value.hasExactDigits());
    EXPECT_TRUE(computed->value.textValue().isEmpty());
    EXPECT_EQ(computed->value.exactDigits(), QStringLiteral("2499999999999885e-3"));
}

namespace {

// The exact figure units × 10^exponent as the double nearest to it, and
// whether it has more digits than a double gives back.
struct Expected {
    double value;
    bool keepsDigits;
};

Expected nearestOf(__int128 units, int exponent)
{
    std::string digits;
    for (unsigned __int128 u = units < 0 ? -units : units; u != 0; u /= 10)
        digits.insert(digits.begin(), char('0' + int(u % 10)));
    if (digits.empty())
        return {0.0, false};
    while (digits.back() == '0') {
        digits.pop_back();
        ++exponent;
    }
    const std::string text = (units < 0 ? "-" : "") + digits + "e" + std::to_string(exponent);
    return {std::strtod(text.c_str(), nullptr), digits.size() > 15};
}

QString centsText(std::int64_t cents)
{
    const std::int64_t whole = (cents < 0 ? -cents : cents) / 100;
    const std::int64_t rest = (cents < 0 ? -cents : cents) % 100;
    return QStringLiteral("%1%2.%3").arg(cents < 0 ? "-" : "").arg(whole).arg(rest, 2, 10, QChar(u'0'));
}

} // namespace

// Sums, differences and products of figures in cents, from a cent to a
// figure of fifteen digits, against the exact figure worked out here: the
// nearest double of it, with its digits kept when a double loses them.
TEST(ExactArithmeticTest, CentFiguresComputeTheirExactFigure)
{
    std::mt19937_64 random(20261218);
    const std::int64_t scales[] = {100, 100'000, 100'000'000, 100'000'000'000, 999'999'999'999'999};
    Workbook book;
    const int sheet = book.addSheet(QStringLiteral("S"));
    const struct {
        const char* formula;
        int exponent;
        __int128 (*exact)(__int128, __int128);
    } operations[] = {
        {"=A1+A2", -2, [](__int128 a, __int128 b) { return a + b; }},
        {"=A1-A2", -2, [](__int128 a, __int128 b) { return a - b; }},
        {"=SUM(A1:A2)", -2, [](__int128 a, __int128 b) { return a + b; }},
        {"=SUMIF(A1:A2,\"<>x\")", -2, [](__int128 a, __int128 b) { return a + b; }},
        {"=A1*A2", -4, [](__int128 a, __int128 b) { return a * b; }},
    };
    for (int i = 0; i < 400; ++i) {
        std::int64_t cents[2];
        for (std::int64_t& c : cents) {
            const std::int64_t scale = scales[random() % std::size(scales)];
            c = std::int64_t(random() % std::uint64_t(scale)) * (random() % 2 ? 1 : -1);
        }
        book.setCellText(sheet, 0, 0, centsText(cents[0]));
        book.setCellText(sheet, 0, 1, centsText(cents[1]));
        for (const auto& op : operations) {
            SCOPED_TRACE(testing::Message() << op.formula << " of " << centsText(cents[0]).toStdString() << " and "
                                            << centsText(cents[1]).toStdString());
            book.setCellText(sheet, 1, 0, QString::fromLatin1(op.formula));
            const Expected expected = nearestOf(op.exact(cents[0], cents[1]), op.exponent);
            const Cell* computed = book.sheet(sheet).cell(1, 0);
            ASSERT_NE(computed, nullptr);
            ASSERT_TRUE(computed->value.isNumber());
            EXPECT_EQ(computed->value.numberValue(), expected.value);
            EXPECT_EQ(computed->value.hasExactDigits(), expected.keepsDigits);
            EXPECT_FALSE(computed->value.lostDigits());
        }
    }
}

// A sum that leaves whole cents (a mill, a figure kept with more digits)
// or outgrows a 64-bit count of them keeps its exact figure.
TEST(ExactArithmeticTest, SumsLeavingCentsKeepTheirFigure)
{
    Workbook book;
    const int sheet = book.addSheet(QStringLiteral("S"));
    auto value = [&](int col, int row) { return book.sheet(sheet).cell(col, row)->value; };
    book.setCellText(sheet, 0, 0, QStringLiteral("0.01"));
    book.setCellText(sheet, 0, 1, QStringLiteral("0.001"));
    book.setCellText(sheet, 0, 2, QStringLiteral("=9999999999999.54*0.25"));
    book.setCellText(sheet, 1, 0, QStringLiteral("=SUM(A1:A2,0.02)*1000"));
    book.setCellText(sheet, 1, 1, QStringLiteral("=SUM(A1,A3)"));
    EXPECT_EQ(value(1, 0).numberValue(), 31.0);
    EXPECT_EQ(value(1, 1).exactDigits(), QStringLiteral("2499999999999895e-3"));

    // 9,999 figures of 9,999,999,999,999.99 and a cent are more cents than 2^63.
    const int rows = 10'000;
    for (int r = 0; r + 1 < rows; ++r)
        book.setCellText(sheet, 3, r, QStringLiteral("9999999999999.99"));
    book.setCellText(sheet, 3, rows - 1, QStringLiteral("0.01"));
    book.setCellText(sheet, 2, 0, QStringLiteral("=SUM(D1:D%1)").arg(rows));
    book.setCellText(sheet, 2, 1, QStringLiteral("=SUM(D1:D%1)-SUM(D1:D%2)").arg(rows).arg(rows - 1));
    EXPECT_EQ(value(2, 0).exactDigits(), QStringLiteral("9998999999999990002e-2"));
    EXPECT_FALSE(value(2, 0).lostDigits());
    EXPECT_EQ(value(2, 1).numberValue(), 0.01);
}
