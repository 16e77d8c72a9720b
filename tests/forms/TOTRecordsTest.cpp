/*
 * Checks two helpers that need no database: an export record that can be copied and described as
 * text, and a manager that turns single cell values, each added with a field name and a path, into
 * a table of fields and rows.
 */
#include "TOTDyRegionManager.h"
#include "TOTExport.h"

#include <gtest/gtest.h>

namespace {

TEST(TOTExportTest, ClonesAndDescribesAllSevenFields)
{
    TOTExport e;
    e.ID = QStringLiteral("id1");
    e.ObjName = QStringLiteral("\\a\\b");
    e.ObjPath = QStringLiteral("0.1");
    e.DRAreaName = QStringLiteral("DR_A");
    e.SheetIndex = 2;
    e.CellText = QStringLiteral("C");
    e.Value = QStringLiteral("v");
    const TOTExport c = e.Clone();
    EXPECT_EQ(c.Describe(), e.Describe());
    // The parts are separated by a bare carriage return, and the backslashes of the name stay as
    // they are.
    EXPECT_EQ(e.Describe(), QStringLiteral(" ID: id1\r ObjName: \\a\\b\r ObjPath: 0.1\r DRAreaName: DR_A\r"
                                           " SheetIndex: 2\r CellText: C\r Value: v"));
}

TEST(TOTDyRegionManagerTest, CollectsOneValuePerFieldAndRow)
{
    TOTDyRegionManager m(QStringLiteral("DR_A"));
    m.AddValue(QStringLiteral("C"), QStringLiteral("0.1.0"), QStringLiteral("c1"));
    m.AddValue(QStringLiteral("B"), QStringLiteral("0.1.1"), QStringLiteral("b1"));
    m.AddValue(QStringLiteral("B"), QStringLiteral("0.2.1"), QStringLiteral("b2"));
    // Adding the same value again must not create a third row.
    m.AddValue(QStringLiteral("B"), QStringLiteral("0.2.1"), QStringLiteral("b2"));
    ASSERT_EQ(m.GetFieldCount(), 2);
    EXPECT_EQ(m.GetFieldName(0), QStringLiteral("B"));  // sorted
    // Paths that differ only in their last part share a row: 0.1.0 and 0.1.1 make row 0, and 0.2.1
    // makes row 1.
    ASSERT_EQ(m.GetRowCount(), 2);
    EXPECT_EQ(m.GetValue(0, 0), QStringLiteral("b1"));
    EXPECT_EQ(m.GetValue(0, 1), QStringLiteral("b2"));
    EXPECT_EQ(m.GetValue(1, 0), QStringLiteral("c1"));
    // C has no value in the second row, so the gap reads as an empty string.
    EXPECT_EQ(m.GetValue(1, 1), QString());
    EXPECT_EQ(m.DescribeField(1), QStringLiteral("DrName: DR_A\r FieldName: C"));
}

} // namespace
