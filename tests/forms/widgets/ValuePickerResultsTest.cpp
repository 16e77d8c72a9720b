/*
 * Checks the functions that turn a picker's outcome into the texts for a description cell and a
 * code cell, without a widget or a database. FromTicked and FromSelected build a Choice from the
 * picked rows, and TextsForCells turns it into the two texts, with ClearCell overriding whatever
 * was picked. The last two tests cover the splitting of a cell's text and the numbering of dynamic
 * list entries.
 */
#include "ValuePickerResults.h"

#include <gtest/gtest.h>

using namespace ValuePickerResults;

TEST(ValuePickerResults, TickedRowsJoinedInListOrder)
{
    const Choice choice = FromTicked({{QStringLiteral("登录"), QStringLiteral("LOGIN")},
                                      {QStringLiteral("系统"), QStringLiteral("SYSTEM")}});
    EXPECT_EQ(choice.Names, QStringLiteral("登录,系统"));
    EXPECT_EQ(choice.Codes, QStringLiteral("LOGIN,SYSTEM"));
    EXPECT_FALSE(choice.ClearCell);
    const CellTexts texts = TextsForCells(choice);
    EXPECT_EQ(texts.Description, QStringLiteral("登录,系统"));
    EXPECT_EQ(texts.Code, QStringLiteral("LOGIN,SYSTEM"));
}

TEST(ValuePickerResults, NothingTickedEmptiesTheCells)
{
    // Ticking nothing is a valid answer that means "clear", so FromTicked sets the flag itself.
    const Choice choice = FromTicked({});
    EXPECT_TRUE(choice.ClearCell);
    const CellTexts texts = TextsForCells(choice);
    EXPECT_TRUE(texts.Description.isEmpty());
    EXPECT_TRUE(texts.Code.isEmpty());
}

TEST(ValuePickerResults, SingleChoiceWithAndWithoutCodeInTheName)
{
    const CodeEntry entry{QStringLiteral("税务"), QStringLiteral("TAX")};
    const Choice plain = FromSelected(entry, false);
    EXPECT_EQ(plain.Names, QStringLiteral("税务"));
    EXPECT_EQ(plain.Codes, QStringLiteral("TAX"));
    const Choice both = FromSelected(entry, true);
    EXPECT_EQ(both.Names, QStringLiteral("TAX 税务"));
    EXPECT_EQ(both.Codes, QStringLiteral("TAX 税务"));
}

TEST(ValuePickerResults, ClearWinsOverChosenTexts)
{
    Choice choice = FromSelected({QStringLiteral("税务"), QStringLiteral("TAX")}, false);
    // Names and Codes stay filled, so empty results prove that the flag is what counts.
    choice.ClearCell = true;
    const CellTexts texts = TextsForCells(choice);
    EXPECT_TRUE(texts.Description.isEmpty());
    EXPECT_TRUE(texts.Code.isEmpty());
}

TEST(ValuePickerResults, CellTextSplitsAtCommasAndBlanksOutsideQuotes)
{
    // A doubled quote inside quotes stands for one quote, and empty pieces are dropped.
    struct Case {
        QString text;
        QStringList pieces;
    } cases[] = {
        {QStringLiteral("登录,系统"), {QStringLiteral("登录"), QStringLiteral("系统")}},
        {QStringLiteral(" a b,c "), {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("c")}},
        {QStringLiteral("\"a b\",c"), {QStringLiteral("a b"), QStringLiteral("c")}},
        {QStringLiteral("\"say \"\"hi\"\"\""), {QStringLiteral("say \"hi\"")}},
        {QStringLiteral("a,,b"), {QStringLiteral("a"), QStringLiteral("b")}},
        {QString(), {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.toStdString());
        EXPECT_EQ(SplitCellText(c.text), c.pieces);
    }
}

TEST(ValuePickerResults, DynamicListSkipsEmptyTextsButKeepsTheirIndexes)
{
    // Empty texts still count: "乙" is the second entry but keeps index 2, its place in the given
    // list.
    const auto entries = DyListEntries({QStringLiteral("甲"), QString(), QStringLiteral("乙"), QString()});
    ASSERT_EQ(entries.size(), 2u);
    EXPECT_EQ(entries[0], std::make_pair(QStringLiteral("甲"), 0));
    EXPECT_EQ(entries[1], std::make_pair(QStringLiteral("乙"), 2));
}
