// Figures as decimal digits: what is read, how it is written again, and
// that no road through a double or a sum changes a digit.
#include "Figure.h"

#include "QtPrinters.h"

#include <QVariant>
#include <cmath>
#include <gtest/gtest.h>
#include <limits>

namespace {

// The first flag admits "," between groups, the second an exponent. Both are off here, so "1,000"
// and "1e+20" are no figures.
constexpr FigureSyntax kPlain{};
constexpr FigureSyntax kGroups{true, false};
constexpr FigureSyntax kStored{false, true};

// One text, the syntax it is read with and what must come of it. A null written means that Parse
// must give no figure at all, which is not the same as the figure 0.
struct ParseCase {
    const char* text;
    FigureSyntax syntax;
    const char* written;  // nullptr: no figure
    // Counts the integer digits without leading zeros, plus the decimals left once trailing zeros
    // are dropped. -1234.5 has 4 + 1 = 5, 0.05 has 0 + 2 = 2, 1000 keeps its zeros and has 4, and
    // 0 has none.
    int digits;
};

TEST(FigureTest, ReadsPlainFiguresOnlyAndWritesThemAgain)
{
    const ParseCase cases[] = {
        {"0", kPlain, "0", 0},
        {"-0.00", kPlain, "0", 0},
        {" 12 ", kPlain, "12", 2},
        {"+7", kPlain, "7", 1},
        {"-0001234.500", kPlain, "-1234.5", 5},
        {".5", kPlain, "0.5", 1},
        {"5.", kPlain, "5", 1},
        {"0.05", kPlain, "0.05", 2},
        {"1000", kPlain, "1000", 4},
        {"1234567890123.45", kPlain, "1234567890123.45", 15},
        {"123456789012.34", kPlain, "123456789012.34", 14},
        {"99999999999999999999", kPlain, "99999999999999999999", 20},
        {"249999999999999.75", kPlain, "249999999999999.75", 17},
        // No exponent where none is allowed, nor anything else.
        {"1e+20", kPlain, nullptr, 0},
        {"1E16", kPlain, nullptr, 0},
        {"1,000", kPlain, nullptr, 0},
        {"", kPlain, nullptr, 0},
        {".", kPlain, nullptr, 0},
        {"-", kPlain, nullptr, 0},
        {"1 000", kPlain, nullptr, 0},
        {"12%", kPlain, nullptr, 0},
        {"abc", kPlain, nullptr, 0},
        {"１２", kPlain, nullptr, 0},
        {"0x10", kPlain, nullptr, 0},
        {"inf", kPlain, nullptr, 0},
        // Groups between digits.
        {"1,234,567.89", kGroups, "1234567.89", 9},
        {"-1,250.00", kGroups, "-1250", 4},
        {",1", kGroups, nullptr, 0},
        {"1,", kGroups, nullptr, 0},
        {"1,,2", kGroups, nullptr, 0},
        {"1.2,3", kGroups, nullptr, 0},
        // A "," only between groups of three digits.
        {"1,2,3", kGroups, nullptr, 0},
        {",123", kGroups, nullptr, 0},
        {"123,", kGroups, nullptr, 0},
        {"12,34.5", kGroups, nullptr, 0},
        {"1234,567", kGroups, nullptr, 0},
        {"1,234,56", kGroups, nullptr, 0},
        {"1,2345", kGroups, nullptr, 0},
        {"1,234", kGroups, "1234", 4},
        {"12,345,678", kGroups, "12345678", 8},
        // Stored data with an exponent, written out.
        {"1e+20", kStored, "100000000000000000000", 21},
        {"1E16", kStored, "10000000000000000", 17},
        {"1.23456789012e+12", kStored, "1234567890120", 13},
        {"2.5e-3", kStored, "0.0025", 4},
        {"1e", kStored, nullptr, 0},
        {"1e999999", kStored, nullptr, 0},
    };
    for (const ParseCase& c : cases) {
        SCOPED_TRACE(c.text);
        // The texts are decoded as UTF-8 so that the full-width digits arrive as two real
        // characters; they count as digits in Unicode, yet must be refused.
        const std::optional<Figure> figure = Figure::Parse(QString::fromUtf8(c.text), c.syntax);
        // A mismatch ends the test here, so past the next check a figure is present and c.written
        // is not null.
        ASSERT_EQ(figure.has_value(), c.written != nullptr);
        if (!figure)
            continue;
        EXPECT_EQ(figure->Text(), QString::fromLatin1(c.written));
        EXPECT_EQ(figure->Digits(), c.digits);
        // Written and read again, it is the same figure.
        EXPECT_EQ(Figure::Parse(figure->Text()), figure);
    }
}

// FromDouble must find the shortest digits that lead back to the same double: 0.15 stays 0.15,
// while 0.1 + 0.2 is a different double from 0.3 and needs all 17 digits.
TEST(FigureTest, ADoubleGivesBackTheFigureReadIntoIt)
{
    struct Case {
        double value;
        const char* written;
    } const cases[] = {
        {0.0, "0"},
        {-0.0, "0"},
        {0.15, "0.15"},
        {1234567890123.45, "1234567890123.45"},
        {123456789012.34, "123456789012.34"},
        {999999999999999.0, "999999999999999"},
        {249999999999999.75, "249999999999999.75"},
        {24999999999999.75, "24999999999999.75"},
        {1999999999999998.0, "1999999999999998"},
        {1e20, "100000000000000000000"},
        {0.1 + 0.2, "0.30000000000000004"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        const std::optional<Figure> figure = Figure::FromDouble(c.value);
        ASSERT_TRUE(figure);
        EXPECT_EQ(figure->Text(), QString::fromLatin1(c.written));
        EXPECT_EQ(figure->ToDouble(), c.value == 0 ? 0.0 : c.value);
    }
    // The smallest double is written out too, never as an exponent.
    EXPECT_EQ(Figure::FromDouble(-5e-324)->Text(), QStringLiteral("-0.") + QString(323, u'0') + u'5');
    // NaN and infinity have no decimal digits, so they give no figure, just as a text that can't
    // be read does.
    EXPECT_FALSE(Figure::FromDouble(std::numeric_limits<double>::quiet_NaN()));
    EXPECT_FALSE(Figure::FromDouble(std::numeric_limits<double>::infinity()));
    // Every figure of up to 15 digits comes back from its double unchanged.
    for (const char* text : {"0.01", "1234567890123.45", "99999999999999.9", "0.000000000000001", "123456789.123456"}) {
        SCOPED_TRACE(text);
        const Figure figure = Figure::Parse(QString::fromLatin1(text)).value();
        // This is the other direction: from digits to a double and back. It holds because a double
        // can tell apart decimals of up to 15 significant digits; with more digits, two figures
        // may share one double.
        EXPECT_EQ(Figure::FromDouble(figure.ToDouble()), figure);
    }
}

// Rounding must work on the decimal digits. As doubles, 2.675 and 1.005 lie slightly below the
// written figure, so rounding those to two places would give 2.67 and 1.00 instead of 2.68 and
// 1.01.
TEST(FigureTest, RoundsAndWritesFixedPlaces)
{
    using R = Figure::Rounding;
    struct Case {
        const char* text;
        // A negative count rounds to the left of the point: with -2, 1250 becomes 1300 and 49
        // becomes 0.
        int decimals;
        // TowardZero drops the rest and AwayFromZero raises on any rest, whatever the sign: 12.3
        // gives 13, and -249999999999999.75 gives -250000000000000.
        R rounding;
        const char* fixed;
        bool groups;
    } const cases[] = {
        {"2.675", 2, R::HalfAwayFromZero, "2.68", false},
        {"1.005", 2, R::HalfAwayFromZero, "1.01", false},
        {"-2.675", 2, R::HalfAwayFromZero, "-2.68", false},
        {"0.004", 2, R::HalfAwayFromZero, "0.00", false},
        {"-0.004", 2, R::HalfAwayFromZero, "0.00", false},
        {"0.005", 2, R::HalfAwayFromZero, "0.01", false},
        {"999.995", 2, R::HalfAwayFromZero, "1000.00", false},
        {"249999999999999.75", 2, R::HalfAwayFromZero, "249999999999999.75", false},
        {"249999999999999.75", 1, R::HalfAwayFromZero, "249999999999999.8", false},
        {"249999999999999.75", 0, R::TowardZero, "249999999999999", false},
        {"-249999999999999.75", 0, R::AwayFromZero, "-250000000000000", false},
        {"1999999999999998", 2, R::HalfAwayFromZero, "1,999,999,999,999,998.00", true},
        {"1234", -2, R::HalfAwayFromZero, "1200", false},
        {"1250", -2, R::HalfAwayFromZero, "1300", false},
        {"49", -2, R::HalfAwayFromZero, "0", false},
        {"12.3", 0, R::AwayFromZero, "13", false},
        {"0.5", 3, R::HalfAwayFromZero, "0.500", false},
        {"123", 2, R::HalfAwayFromZero, "123.00", true},
        {"-1234567.891", 2, R::HalfAwayFromZero, "-1,234,567.89", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.text) + " " + std::to_string(c.decimals));
        const Figure rounded = Figure::Parse(QString::fromLatin1(c.text))->Rounded(c.decimals, c.rounding);
        // After rounding to hundreds there are no decimals to write, so Fixed is asked for 0
        // places rather than -2. A figure rounded to zero loses its minus: -0.004 is written 0.00.
        EXPECT_EQ(rounded.Fixed(std::max(c.decimals, 0), c.groups), QString::fromLatin1(c.fixed));
    }
    // Format starts from a double. This value is exact in binary, as its fraction is 3/4, so the
    // groups and both decimals must come out unchanged.
    EXPECT_EQ(Figure::Format(249999999999999.75, 2, true), QStringLiteral("249,999,999,999,999.75"));
    // NaN has no figure to write and gives an empty text.
    EXPECT_EQ(Figure::Format(std::numeric_limits<double>::quiet_NaN(), 2), QString());
}

TEST(FigureTest, SumsAndDifferencesAreExact)
{
    // The long rows force a carry or a borrow through every digit: 999999999999999 + 1 gains a
    // digit, and 100000000000000 - 0.75 borrows across fourteen zeros. Opposite figures add up to
    // a plain "0" without a sign.
    struct Case {
        const char* a;
        const char* b;
        const char* sum;
        const char* difference;
    } const cases[] = {
        {"0.1", "0.2", "0.3", "-0.1"},
        {"1250.5", "1000", "2250.5", "250.5"},
        {"100000000000000", "0.75", "100000000000000.75", "99999999999999.25"},
        {"999999999999999", "1", "1000000000000000", "999999999999998"},
        {"-5", "5", "0", "-10"},
        {"0", "-3.5", "-3.5", "3.5"},
        {"12.34", "-12.34", "0", "24.68"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " " + c.b);
        const Figure a = Figure::Parse(QString::fromLatin1(c.a)).value();
        const Figure b = Figure::Parse(QString::fromLatin1(c.b)).value();
        EXPECT_EQ((a + b).Text(), QString::fromLatin1(c.sum));
        EXPECT_EQ((a - b).Text(), QString::fromLatin1(c.difference));
    }
}

TEST(FigureTest, ComparesByValue)
{
    // Read with kStored so that "1e2" is accepted below; value() throws on a text that is no
    // figure, which fails the test.
    const auto f = [](const char* text) { return Figure::Parse(QString::fromLatin1(text), kStored).value(); };
    EXPECT_LT(f("-2"), f("-1"));
    EXPECT_LT(f("-1"), f("0"));
    EXPECT_LT(f("0"), f("0.001"));
    // 99.99 has more digits than 100 but is smaller, so neither the digit count nor the order of
    // the texts may decide.
    EXPECT_LT(f("99.99"), f("100"));
    EXPECT_LT(f("100"), f("100.01"));
    EXPECT_EQ(f("100.0"), f("100"));
    EXPECT_GT(f("150"), f("100"));
    // Below zero the larger magnitude is the smaller figure.
    EXPECT_LT(f("-100.01"), f("-100"));
    // The way a figure was written leaves no trace: 1e2, 100.0 and 100 are equal.
    EXPECT_EQ(f("1e2"), f("100"));
}

TEST(FigureTest, CentsAndStoredNumbers)
{
    // -1234.565 is -123456.5 cents, and the half goes away from zero.
    EXPECT_EQ(Figure::Parse(QStringLiteral("-1234.565"))->Units(2), -123457);
    // The largest qint64 is 9223372036854775807, which is this figure in cents. The next two lines
    // take the smallest value, which still fits, and one cent above the largest, which gives no
    // value instead of wrapping round.
    EXPECT_EQ(Figure::Parse(QStringLiteral("92233720368547758.07"))->Units(2), std::numeric_limits<qint64>::max());
    EXPECT_EQ(Figure::Parse(QStringLiteral("-92233720368547758.08"))->Units(2), std::numeric_limits<qint64>::min());
    EXPECT_FALSE(Figure::Parse(QStringLiteral("92233720368547758.08"))->Units(2));
    EXPECT_EQ(Figure::FromUnits(-123457, 2).Text(), QStringLiteral("-1234.57"));
    // The smallest qint64 has no positive counterpart, so its digits can't be had by negating it
    // within qint64.
    EXPECT_EQ(Figure::FromUnits(std::numeric_limits<qint64>::min(), 2).Text(), QStringLiteral("-92233720368547758.08"));

    EXPECT_EQ(Figure::StoredNumber(QVariant(2.5)), 2.5);
    // 9007199254740993 is 2^53 + 1, which no double can hold; it goes to the even neighbour, 2^53.
    EXPECT_EQ(Figure::StoredNumber(QVariant(qint64(9007199254740993))), 9007199254740992.0);
    EXPECT_EQ(Figure::StoredNumber(QVariant(QStringLiteral(" 1234567890123.45 "))), 1234567890123.45);
    EXPECT_EQ(Figure::StoredNumber(QVariant(QStringLiteral("1e3"))), 1000.0);
    // A text that is no figure and an empty QVariant both give 0.0, so a caller can't tell them
    // from a stored zero.
    EXPECT_EQ(Figure::StoredNumber(QVariant(QStringLiteral("abc"))), 0.0);
    EXPECT_EQ(Figure::StoredNumber(QVariant()), 0.0);
    EXPECT_EQ(Figure::Number(QStringLiteral("1,250.5"), kGroups), 1250.5);
    // Without a syntax Number takes no exponent, so "1e3" gives 0 here but 1000 through
    // StoredNumber.
    EXPECT_EQ(Figure::Number(QStringLiteral("1e3")), 0.0);
}

} // namespace
