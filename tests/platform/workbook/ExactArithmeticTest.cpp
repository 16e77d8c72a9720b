#include "Workbook.h"

#include <gtest/gtest.h>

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
