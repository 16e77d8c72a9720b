// The edit log's numeric difference, the data setting bytes and the import
// items of a filing XML document.

#include "EditFrameRoutines.h"
#include "FilingXmlImport.h"
#include "TZarnEditFrame.h"
#include "TZarnFormDataSetting.h"

#include <array>
#include <gtest/gtest.h>
#include <tuple>

namespace {

// One edit of a cell: its text before and after, the balance logged earlier in `previous`, and the
// balance expected from the two.
struct BalanceCase {
    const char* name;
    const char* oldText;
    const char* newText;
    const char* previous;
    const char* balance;
};

// Two plain numbers or two percentages give a difference without thousands separators, so
// 1,250,000.00 to 1,200,000.00 yields -50000. Where no difference can be formed the earlier
// balance comes back, as "12" does for 100 to abc. 0.3 less 0.1 must read 0.2, although binary
// doubles give 0.19999999999999998.
const BalanceCase kBalanceCases[] = {
    {"thousands", "1,000.00", "1,250.50", "", "250.5"},
    {"percentages", "5%", "7.5%", "", "2.5%"},
    {"percentToNumber", "5%", "7", "", ""},
    {"textCell", "甲公司", "乙公司", "", ""},
    {"textKeepsPrevious", "100", "abc", "12", "12"},
    {"negative", "1,250,000.00", "1,200,000.00", "", "-50000"},
    {"noBinaryRest", "0.1", "0.3", "", "0.2"},
    {"unchangedNumber", "3.00", "3", "", "0"},
};

class CellEditBalanceTest : public ::testing::TestWithParam<BalanceCase> {};

TEST_P(CellEditBalanceTest, Difference)
{
    const BalanceCase& c = GetParam();
    EXPECT_EQ(CellEditBalance(QString::fromUtf8(c.oldText), QString::fromUtf8(c.newText), QString::fromUtf8(c.previous)),
              QString::fromUtf8(c.balance));
}

// GoogleTest accepts only unique names of ASCII letters, digits and underscores here, which binds
// the `name` of a new row.
INSTANTIATE_TEST_SUITE_P(Cases, CellEditBalanceTest, ::testing::ValuesIn(kBalanceCases),
                         [](const auto& info) { return std::string(info.param.name); });

// A setting text with fields split by `*`, and the six bytes it must leave. The third field is
// inverted: in "1*2*0" its 0 sets byte 3 to 1. The fourth counts only when it is exactly "1",
// while the others go by their first character.
struct SettingCase {
    const char* name;
    const char* text;
    std::array<int, 6> bytes;
};

// Defaults: 1, 0, 0, 0, 2, 1.
const SettingCase kSettingCases[] = {
    {"blank", "  ", {1, 0, 0, 0, 2, 1}},
    {"threeFields", "1*2*0", {1, 2, 1, 0, 2, 1}},
    {"singleZero", "0", {0, 0, 0, 0, 2, 1}},
    {"allSix", "1*1*1*1*0*0", {1, 1, 0, 1, 0, 0}},
    {"firstCharacterCounts", "x*2abc*0z*1*1q*0q", {1, 2, 1, 1, 1, 0}},
    {"unknownValues", "7*9*9*2*9*9", {1, 0, 0, 0, 2, 1}},
    {"fourthNotExactlyOne", "1*0*1*1x", {1, 0, 0, 0, 2, 1}},
    {"emptyFields", "1*****", {1, 0, 0, 0, 2, 1}},
};

class DataSettingTest : public ::testing::TestWithParam<SettingCase> {};

TEST_P(DataSettingTest, Bytes)
{
    TZarnFormDataSetting setting;
    // Applied to a fresh setting, so a missing or unknown field shows up as its default.
    ApplyDataSettingText(setting, QString::fromUtf8(GetParam().text));
    for (int i = 0; i < 6; ++i)
        EXPECT_EQ(setting.Byte(i + 1), GetParam().bytes[size_t(i)]) << "byte " << i + 1;
}

INSTANTIATE_TEST_SUITE_P(Cases, DataSettingTest, ::testing::ValuesIn(kSettingCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ImportItemsTest, PathsPositionsAndValues)
{
    std::vector<TOTExport> items;
    ASSERT_EQ(ReadFilingXmlItems(
                  "<taxML><head><nsrsbh>TAX1</nsrsbh></head><!-- note --><body><je>12</je><je>13</je><empty/></body></taxML>",
                  items),
              QString());
    std::vector<std::tuple<QString, QString, QString>> got;
    for (const auto& i : items)
        got.emplace_back(i.ObjName, i.ObjPath, i.Value);
    // The root is left out of the names but is the leading 0 of each path. Positions count the
    // comment too, which puts body at 0.2 rather than 0.1.
    const std::vector<std::tuple<QString, QString, QString>> expected{
        {"\\head", "0.0", ""},         {"\\head\\nsrsbh", "0.0.0", "TAX1"}, {"\\body", "0.2", ""},
        {"\\body\\je", "0.2.0", "12"}, {"\\body\\je", "0.2.1", "13"},       {"\\body\\empty", "0.2.2", ""},
    };
    EXPECT_EQ(got, expected);
}

TEST(ImportItemsTest, RepeatedUnitBlockIsTakenOnce)
{
    std::vector<TOTExport> items;
    ASSERT_EQ(ReadFilingXmlItems("<r><sbbGlywwlbgb><body><sbbDwtzqkb><mc>A</mc></sbbDwtzqkb><sbbDwtzqkb><mc>B</mc></sbbDwtzqkb></body>"
                                 "<body><sbbDwtzqkb><mc>C</mc></sbbDwtzqkb></body></sbbGlywwlbgb></r>",
                                 items),
              QString());
    QStringList names;
    for (const auto& i : items)
        names << i.ObjName + QLatin1Char('=') + i.Value;
    // The block is taken once per document, not per body: B and C are both dropped, yet the second
    // body keeps its own item.
    EXPECT_EQ(names, (QStringList{"\\sbbGlywwlbgb=", "\\sbbGlywwlbgb\\body=", "\\sbbGlywwlbgb\\body\\sbbDwtzqkb=",
                                  "\\sbbGlywwlbgb\\body\\sbbDwtzqkb\\mc=A", "\\sbbGlywwlbgb\\body="}));
}

} // namespace
