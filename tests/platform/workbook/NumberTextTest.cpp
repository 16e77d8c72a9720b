/*
 * Checks how doubles turn into text and back: the general form, rounding to decimal places,
 * parsing of typed input, and built-in and custom format codes. Each test walks a local table of
 * inputs and expected results, so a new case is usually one more table row. The comparisons of
 * text and of rounded values are exact, which makes the tables a record of where digits are cut,
 * carried or kept.
 */
#include "NumberFormat.h"
#include "NumberText.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace workbook;

namespace {

TEST(NumberTextTest, WritesFifteenSignificantDigits)
{
    struct Case {
        double value;
        const char* text;
    };
    // 0.1 + 0.2 is held as 0.30000000000000004, and cutting to fifteen digits gives 0.3. Small
    // values switch to an exponent between 1e-9 and 1e-10, and negative zero loses its sign.
    const Case cases[] = {
        {0, "0"}, {1, "1"}, {-1.5, "-1.5"}, {0.1 + 0.2, "0.3"}, {1.0 / 3, "0.333333333333333"},
        {2.0 / 3, "0.666666666666667"}, {123456789012345.0, "123456789012345"},
        {1234567890123456.0, "1234567890123456"}, {1e15, "1000000000000000"}, {1e-9, "0.000000001"},
        {1e-10, "1E-10"}, {1.5e-12, "1.5E-12"}, {100, "100"}, {0.05, "0.05"}, {-0.000123, "-0.000123"},
        {-7, "-7"}, {999999999999999.0, "999999999999999"}, {-999999999999999.0, "-999999999999999"},
        {-1e15, "-1000000000000000"}, {-0.0, "0"},
    };
    for (const Case& c : cases) {
        // EXPECT_EQ does not stop the loop, so the trace tells which row a failure belongs to.
        SCOPED_TRACE(c.text);
        EXPECT_EQ(numberToText(c.value), QString::fromLatin1(c.text));
    }
}

// Fifteen significant digits never reach the cents: from 10^13 on a figure
// is written, formatted and rounded from the digits the double holds, so
// that 999999999999999 x 25% stays 249999999999999.75 and a sum of sixteen
// digits is not shown as a rounder one.
TEST(NumberTextTest, LargeFiguresKeepTheirCents)
{
    struct Case {
        double value;
        const char* text;     // numberToText
        const char* amount;   // "#,##0.00"
        double rounded;       // ROUND(value, 2)
    };
    // The first product is exact in a double, while fifteen digits would turn it into
    // 250000000000000. 9999999999999.995 is held as about 9999999999999.9941, so two places give
    // .99, not a carry.
    const Case cases[] = {
        {999999999999999.0 * 0.25, "249999999999999.75", "249,999,999,999,999.75", 249999999999999.75},
        {-999999999999999.0 * 0.25, "-249999999999999.75", "-249,999,999,999,999.75", -249999999999999.75},
        {99999999999999.0 * 0.25, "24999999999999.75", "24,999,999,999,999.75", 24999999999999.75},
        {999999999999999.0 + 999999999999999.0, "1999999999999998", "1,999,999,999,999,998.00", 1999999999999998.0},
        {12345678901234.5, "12345678901234.5", "12,345,678,901,234.50", 12345678901234.5},
        {80000000000000.1, "80000000000000.1", "80,000,000,000,000.10", 80000000000000.1},
        {1e13 + 0.1 + 0.2, "10000000000000.3", "10,000,000,000,000.30", 10000000000000.3},
        {9999999999999.995, "9999999999999.99", "9,999,999,999,999.99", 9999999999999.99},
        {1e20, "1E+20", "100,000,000,000,000,000,000.00", 1e20},
        {123456789012345678.0, "1.2345678901234568E+17", "123,456,789,012,345,680.00", 123456789012345678.0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(numberToText(c.value), QString::fromLatin1(c.text));
        EXPECT_EQ(NumberFormat::formatNumber(c.value, NumberFormat::builtinCode(4)), QString::fromLatin1(c.amount));
        // Compared exactly, because a tolerance could hide the lost cents this test looks for.
        EXPECT_EQ(roundDecimalPlaces(c.value, 2), c.rounded);
    }
    // Rounding at a higher place, up and down, also on the held digits.
    EXPECT_EQ(roundDecimalPlaces(249999999999999.75, 1), 249999999999999.8);
    EXPECT_EQ(roundDecimalPlaces(249999999999999.75, 0, Rounding::TowardZero), 249999999999999.0);
    EXPECT_EQ(roundDecimalPlaces(-249999999999999.25, 0, Rounding::AwayFromZero), -250000000000000.0);
    // The half is exact here and goes away from zero; rounding half to even would give
    // 1999999999999998.
    EXPECT_EQ(roundDecimalPlaces(1999999999999998.5, 0), 1999999999999999.0);
    // Negative places count left of the point, so -3 rounds to thousands.
    EXPECT_EQ(roundDecimalPlaces(1999999999999998.0, -3), 2000000000000000.0);
    // Below, fifteen digits still strip the rest of a binary fraction.
    EXPECT_EQ(roundDecimalPlaces(1.005, 2), 1.01);
    // 2.675 is held slightly below itself; cut to fifteen digits first, it is 2.675 again and
    // rounds up.
    EXPECT_EQ(roundDecimalPlaces(2.675, 2), 2.68);
    EXPECT_EQ(fixedDigits(0.1 + 0.2, 2), QStringLiteral("0.30"));
    // The digits come back without the sign, so a caller has to add the minus itself.
    EXPECT_EQ(fixedDigits(-1234.5, 0), QStringLiteral("1235"));
    EXPECT_EQ(roundToSignificant(1999999999999998.0), 1999999999999998.0);
}

TEST(NumberTextTest, ReadsNumbersAsTyped)
{
    struct Case {
        const char* text;
        bool ok;
        double value;
    };
    // Surrounding blanks are accepted, but empty text is a failure rather than zero, and so are an
    // exponent without digits, a thousands separator and a percent sign.
    const Case cases[] = {
        {"12", true, 12}, {" -1.5 ", true, -1.5}, {"1e3", true, 1000}, {".5", true, 0.5}, {"+2", true, 2},
        {"1.", true, 1}, {"", false, 0}, {"1e", false, 0}, {"abc", false, 0}, {"1,000", false, 0}, {"12%", false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        double v = 0;
        EXPECT_EQ(textToNumber(QString::fromLatin1(c.text), &v), c.ok);
        // On failure only the return value is checked, not what is left in v.
        if (c.ok) {
            EXPECT_DOUBLE_EQ(v, c.value);
        }
    }
}

TEST(NumberTextTest, FormatsByNumberFormat)
{
    struct Case {
        double value;
        int format;
        const char* text;
    };
    // For dates the whole part counts days and the fraction is the time of day, so 45322.75 shows
    // 18:00. A negative that rounds to zero, such as -0.001, shows no minus, and 999.995 carries
    // into a fourth whole digit.
    const Case cases[] = {
        {1234.5, 0, "1234.5"}, {1234.5, 1, "1235"}, {-1234.5, 1, "-1235"}, {1234.5, 2, "1234.50"},
        {1234.5, 3, "1,235"}, {1234567.891, 4, "1,234,567.89"}, {-0.001, 4, "0.00"}, {0.256, 9, "26%"},
        {0.256, 10, "25.60%"}, {45322, 14, "2024-01-31"}, {45322.75, 22, "2024-01-31 18:00"},
        {0.5, 20, "12:00"}, {0.5 + 1.0 / 86400, 21, "12:00:01"}, {0.75, 18, "6:00 PM"}, {0, 2, "0.00"},
        {999.995, 2, "1000.00"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(NumberFormat::formatNumber(c.value, NumberFormat::builtinCode(c.format)), QString::fromLatin1(c.text));
    }
}

TEST(NumberTextTest, FormatsByCustomCodes)
{
    struct Case {
        double value;
        const char* code;
        const char* text;
    };
    // Sections split by semicolons serve positive, negative and zero values; the negative section
    // gets the magnitude, so its parentheses replace the minus. The expected date is split into
    // adjacent literals because a hex escape would otherwise swallow the digit after it.
    const Case cases[] = {
        {1234.5, "#,##0.00;(#,##0.00)", "1,234.50"}, {-1234.5, "#,##0.00;(#,##0.00)", "(1,234.50)"},
        {0, "0.00;-0.00;\"-\"", "-"}, {45322, "yyyy\"\xe5\xb9\xb4\"m\"\xe6\x9c\x88\"d\"\xe6\x97\xa5\"", "2024\xe5\xb9\xb4" "1\xe6\x9c\x88" "31\xe6\x97\xa5"},
        {45322, "mmm d, yyyy", "Jan 31, 2024"}, {12.5, "0.0\"\xe5\x85\x83\"", "12.5\xe5\x85\x83"}, {0.5, "#.00", ".50"},
        {3.14159, "General", "3.14159"}, {7, "@", "7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.code);
        // Code and text are read as UTF-8 since some rows hold multi-byte characters, which
        // Latin-1 would break into separate ones.
        EXPECT_EQ(NumberFormat::formatNumber(c.value, QString::fromUtf8(c.code)), QString::fromUtf8(c.text));
    }
}

} // namespace
