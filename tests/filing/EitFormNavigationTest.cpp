// The income-tax navigator's rules as tables: the group of each form type,
// item captions, the caption's summary mode, sheet-tree paths, the initial
// data's cells and the folders of an export's statement files.
#include "EitFormNavigation.h"

#include <gtest/gtest.h>

using namespace eitnav;

namespace {

// One row of the grouping table: GroupForTypeName must turn TypeName into Group, and None stands
// for a name that no rule claims. TypeName is read as Latin-1, so keep it ASCII.
struct GroupCase {
    const char* TypeName;
    NavGroup Group;
};

// Hits stand beside near misses so that the kind of comparison shows, not just the result.
// "X_TAX_QYSDSYD" still gives YJ, while the same "X_" before an annual name gives None, and a "_2"
// behind TAX_KJQYSDSBGB is enough to lose KJ. A new rule needs both kinds of row.
const GroupCase kGroupCases[] = {
    {"TAX_QYSDSYD_JMA", NavGroup::YJ},
    {"TAX_QYSDSJD_JMB", NavGroup::YJ},
    {"X_TAX_QYSDSYD", NavGroup::YJ},  // contains is enough
    {"TAX_KJQYSDSBGB", NavGroup::KJ},
    {"TAX_KJQYSDSBGB_2", NavGroup::None},  // equality rules
    {"TAX_TZ", NavGroup::TZ},
    {"TAX_SPBAB", NavGroup::BA},
    {"TAX_QYSDSND_JMA", NavGroup::ND},
    {"TAX_QYSDSND_FJMB", NavGroup::ND},
    {"TAX_GZDG_ZDGZDG", NavGroup::ND},
    {"X_TAX_QYSDSND", NavGroup::None},  // begins-with rule
    {"TAX_KJBB", NavGroup::CW},
    {"TAX_GLYWWLBGB", NavGroup::GL},
    {"TAX_HZNSFZJGFPB", NavGroup::FZ},
    {"TAX_OTHER", NavGroup::None},
    {"", NavGroup::None},
    // The rules run in order: a prepay name wins over an annual prefix.
    {"TAX_QYSDSND_TAX_QYSDSJD", NavGroup::YJ},
};

TEST(EitFormNavigationTest, TypeNameGivesTheFirstMatchingGroup)
{
    for (const GroupCase& c : kGroupCases) {
        SCOPED_TRACE(c.TypeName);
        EXPECT_EQ(GroupForTypeName(QString::fromLatin1(c.TypeName)), c.Group);
    }
}

TEST(EitFormNavigationTest, GroupsInBarOrder)
{
    // The three arrays are indexed by the enumerator's number through NavGroup(i), so their order
    // has to be the enum's order. The loop runs to kGroupCount: a new group needs an entry in each
    // array, or the loop reads past their ends.
    const char* names[] = {"nbgYJ", "nbgND", "nbgKJ", "nbgGL", "nbgFZ", "nbgCW", "nbgTZ", "nbgBA"};
    const char* captions[] = {"预缴申报表", "年度申报表", "扣缴报表", "关联交易报告表",
                              "分支机构分配表", "会计报表", "台帐", "涉税文书"};
    // True at 0, 2 and 4 (nbgYJ, nbgKJ, nbgFZ). Index 1, nbgND, is the one tree group, and the
    // groups at 3, 5, 6 and 7 are neither list nor tree.
    const bool lists[] = {true, false, true, false, true, false, false, false};
    for (int i = 0; i < kGroupCount; ++i) {
        SCOPED_TRACE(i);
        EXPECT_EQ(GroupObjectName(NavGroup(i)), QString::fromLatin1(names[i]));
        EXPECT_EQ(GroupCaption(NavGroup(i)), QString::fromUtf8(captions[i]));
        EXPECT_EQ(IsListGroup(NavGroup(i)), lists[i]);
        EXPECT_EQ(IsTreeGroup(NavGroup(i)), i == 1);
    }
    // None lies outside the loop's range, yet may be passed in: it gives an empty name.
    EXPECT_TRUE(GroupObjectName(NavGroup::None).isEmpty());
}

// Start supplies the month, quarter or full date that ItemCaption puts in brackets. An empty
// Caption means that the type has no item caption.
struct CaptionCase {
    const char* TypeName;
    QDate Start;
    const char* Caption;
};

TEST(EitFormNavigationTest, ItemCaptions)
{
    // The quarter rows sit at the edges: 31 March is still quarter 1, 1 April is already 2, and
    // October gives (10 - 1) / 3 + 1 = 4. Months carry no leading zero, but the full dates do. The
    // annual type, whose group is shown as a tree, gets an empty caption.
    const CaptionCase cases[] = {
        {"TAX_QYSDSYD_JMA", QDate(2024, 3, 1), "月度申报表(3月份)"},
        {"TAX_QYSDSYD_JMA", QDate(2024, 12, 1), "月度申报表(12月份)"},
        {"TAX_QYSDSJD_JMA", QDate(2024, 1, 1), "季度申报表(1季度)"},
        {"TAX_QYSDSJD_JMA", QDate(2024, 3, 31), "季度申报表(1季度)"},
        {"TAX_QYSDSJD_JMB", QDate(2024, 4, 1), "季度申报表(2季度)"},
        {"TAX_QYSDSJD_JMB", QDate(2024, 10, 1), "季度申报表(4季度)"},
        {"TAX_KJQYSDSBGB", QDate(2024, 5, 6), "扣缴企业所得税报告表(2024-05-06)"},
        {"TAX_HZNSFZJGFPB", QDate(2024, 7, 1), "分支机构分配表(2024-07-01)"},
        {"TAX_QYSDSND_JMA", QDate(2024, 1, 1), ""},
    };
    for (const CaptionCase& c : cases) {
        SCOPED_TRACE(c.Caption);
        EXPECT_EQ(ItemCaption(QString::fromLatin1(c.TypeName), c.Start), QString::fromUtf8(c.Caption));
    }
}

TEST(EitFormNavigationTest, CaptionShowsTheSummaryModeOfSbbhOneToThree)
{
    // The mode arrives as text. "1" to "3" put the mode's name in 【】 between the form's name and
    // the company; an empty text, "0" and the out-of-range "4" leave the caption without it.
    const struct {
        const char* Sbbh;
        const char* Caption;
    } cases[] = {
        {"", "年报(甲公司)"},
        {"0", "年报(甲公司)"},
        {"1", "年报【本地申报】(甲公司)"},
        {"2", "年报【全辖申报】(甲公司)"},
        {"3", "年报【就地申报】(甲公司)"},
        {"4", "年报(甲公司)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Sbbh);
        EXPECT_EQ(FormCaption(QStringLiteral("年报"), QString::fromLatin1(c.Sbbh), QStringLiteral("甲公司")),
                  QString::fromUtf8(c.Caption));
    }
    // The mode number is the index into this list, so its order matters: "2" gives entry 2, 全辖申报.
    // Entry 0 has a name here although captions leave it out.
    EXPECT_EQ(SummaryModeNames, (QStringList{QStringLiteral("非汇总申报"), QStringLiteral("本地申报"),
                                             QStringLiteral("全辖申报"), QStringLiteral("就地申报")}));
    EXPECT_EQ(YearItemText(2024), QStringLiteral("2024年度"));
}

TEST(EitFormNavigationTest, PathSplitting)
{
    // Empty parts between or beside bars are kept, so "A|" gives two parts, while an empty path
    // gives none at all. Quotes hold blanks together, and a doubled quote inside them stands for
    // one: "A ""B""" loses its outer quotes and becomes A "B". A missing closing quote ends the
    // part at the end of the text.
    const struct {
        const char* Path;
        QStringList Parts;
    } cases[] = {
        {"A", {"A"}},
        {"A|B|C", {"A", "B", "C"}},
        {"A | B", {"A", "B"}},
        {"A B|C", {"A", "B", "C"}},  // a blank separates too
        {"\"A B\"|C", {"A B", "C"}},
        {"\"A \"\"B\"\"\"|C", {"A \"B\"", "C"}},
        {"A||B", {"A", "", "B"}},
        {"A|", {"A", ""}},
        {"|A", {"", "A"}},
        {"  A  ", {"A"}},
        {"\"unclosed", {"unclosed"}},
        {"", {}},
        {"收入|成本", {"收入", "成本"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Path);
        EXPECT_EQ(SplitSheetPath(QString::fromUtf8(c.Path)), c.Parts);
    }
}

// A tree as "parent>text" lines (folders end in "/", sheets carry "#data").
QStringList describe(const std::vector<SheetTreeNode>& nodes)
{
    QStringList lines;
    for (const SheetTreeNode& node : nodes) {
        // Parent is an index into the same vector, negative for a node at the root. Printing the
        // parent's text instead of its index keeps the expected lists readable.
        QString parent = node.Parent >= 0 ? nodes[std::size_t(node.Parent)].Text : QStringLiteral("-");
        // Lines follow the vector's order, so the comparison also fixes the order in which nodes
        // are created.
        lines << parent + QLatin1Char('>') + node.Text +
                     (node.Folder ? QStringLiteral("/") : QStringLiteral("#") + QString::number(node.Data));
    }
    return lines;
}

TEST(EitFormNavigationTest, TreePaths)
{
    const struct {
        const char* Name;
        // Each input is a position, a sheet name and an optional path. The path has two kinds of
        // nothing: nullopt drops the sheet from the tree, while an empty or blank path puts it at
        // the root.
        std::vector<SheetTreeInput> Sheets;
        QStringList Tree;
    } cases[] = {
        {"empty path at the root, position 0 stored as -2",
         {{0, "主表", QString()}, {1, "附表", QStringLiteral("  ")}},
         {"->主表#-2", "->附表#1"}},
        {"no control row, no node", {{0, "主表", std::nullopt}, {1, "附表", QString()}}, {"->附表#1"}},
        {"nested folders", {{0, "a", QStringLiteral("X|Y")}, {1, "b", QStringLiteral("X")}},
         {"->X/", "X>Y/", "Y>a#-2", "X>b#1"}},
        {"one text at two levels shares a node",
         {{1, "a", QStringLiteral("A|B")}, {2, "b", QStringLiteral("C|B")}},
         {"->A/", "A>B/", "B>a#1", "->C/", "B>b#2"}},
        {"folders match without regard to case", {{1, "a", QStringLiteral("abc")}, {2, "b", QStringLiteral("ABC")}},
         {"->abc/", "abc>a#1", "abc>b#2"}},
        {"blank later parts are skipped", {{3, "a", QStringLiteral("A||B")}}, {"->A/", "A>B/", "B>a#3"}},
        {"a path naming its own folder twice", {{4, "a", QStringLiteral("A|A")}}, {"->A/", "A>a#4"}},
    };
    // A folder is looked up by its text in the whole tree, not just below the current parent. With
    // "A|B" and then "C|B", C is created, but B is found under A, so sheet b hangs there and C
    // stays empty. For the same reason "A|A" makes a single folder, and "ABC" reuses "abc" in its
    // first spelling.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        EXPECT_EQ(describe(BuildSheetTree(c.Sheets)), c.Tree);
    }
    // Position 0 is the one remapped here. Code that reads a node's number must go back through
    // NodeDataToPosition, or the first sheet turns up as -2.
    EXPECT_EQ(PositionToNodeData(0), -2);
    EXPECT_EQ(NodeDataToPosition(-2), 0);
    EXPECT_EQ(NodeDataToPosition(5), 5);
}

TEST(EitFormNavigationTest, InitialDataCellsByFormType)
{
    // Type 1 is the one with several cells, a cell outside sheet 0 and loss rows. Type 5 has no
    // cells, which must come back as an empty list.
    const struct {
        int Type;
        QStringList Cells;  // "element:sheet!cell"
        bool Loss;
    } cases[] = {
        {1, {"YYJSDSE:0!G39", "ZJGFTSDSE:0!G40", "ZYFPSDSE:0!G41", "FZJGFTSDSE:0!G42", "LJJZYHNDCCE:12!C14"}, true},
        {2, {"YYJSDSE:0!I21"}, false},
        {3, {"YYJSDSE:0!F28"}, false},
        {4, {"YYJSDSE:0!G49"}, false},
        {5, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Type);
        // Flattening each cell to one text lets a single comparison cover the number of cells,
        // their order and the three fields.
        QStringList cells;
        for (const InitCell& cell : InitCellsFor(c.Type))
            cells << QStringLiteral("%1:%2!%3").arg(cell.Element).arg(cell.Sheet).arg(cell.Cell);
        EXPECT_EQ(cells, c.Cells);
        EXPECT_EQ(TakesLossRows(c.Type), c.Loss);
    }
}

TEST(EitFormNavigationTest, LossRows)
{
    QStringList cells;
    for (const LossCell& cell : LossCells())
        cells << cell.Row + QLatin1Char('.') + cell.Field + QLatin1Char('=') + cell.Cell;
    // The table is a staircase: rows dyn to dwn lie on sheet rows 8 to 12, with KSYLE in D and
    // HBFLQYZRKMBKSE in E. D2N to D5N keep their columns G to J, but each row starts one later
    // than the row above: den begins at D3N in H9, and dwn has none. That makes 6 + 5 + 4 + 3 + 2
    // = 20 cells.
    EXPECT_EQ(cells, (QStringList{
                         "dyn.KSYLE=D8", "dyn.HBFLQYZRKMBKSE=E8", "dyn.D2N=G8", "dyn.D3N=H8", "dyn.D4N=I8",
                         "dyn.D5N=J8", "den.KSYLE=D9", "den.HBFLQYZRKMBKSE=E9", "den.D3N=H9", "den.D4N=I9",
                         "den.D5N=J9", "dsn.KSYLE=D10", "dsn.HBFLQYZRKMBKSE=E10", "dsn.D4N=I10", "dsn.D5N=J10",
                         "dsin.KSYLE=D11", "dsin.HBFLQYZRKMBKSE=E11", "dsin.D5N=J11", "dwn.KSYLE=D12",
                         "dwn.HBFLQYZRKMBKSE=E12"}));
    // The loss cells name no sheet themselves; this constant gives it.
    EXPECT_EQ(kLossSheet, 8);
}

TEST(EitFormNavigationTest, StatementFileGroupFolders)
{
    // "taxML_2007LRB_" also contains "LRB_", so the longer prefix has to win, or the _准则 files
    // would land in the plain folders. A null Folder goes with a null Kind and expects no result.
    const struct {
        const char* Name;
        const char* Folder;  // null: not exported with the return
        const char* Kind;
    } cases[] = {
        {"ZCFZB_20240101_20241231_T1_V10.xml", "资产负债表", "会计报表"},
        {"LRB_20240101_20241231_T1_V10.xml", "利润表", "会计报表"},
        {"XJLLB_20240101_20241231_T1_V10.xml", "现金流量表", "会计报表"},
        {"taxML_2007ZCFZB_20240101_20241231_T1_V10.xml", "资产负债表_准则", "会计报表"},
        {"taxML_2007LRB_20240101_20241231_T1_V10.xml", "利润表_准则", "会计报表"},
        {"taxML_2007XJLLB_20240101_20241231_T1_V10.xml", "现金流量表_准则", "会计报表"},
        {"taxML_2007SYZQYBDB_20240101_20241231_T1_V10.xml", "所有者权益表_准则", "会计报表"},
        {"taxML_QysdsGlqyNd_20240101_20241231_T1.xml", "关联业务往来报告表", "关联表"},
        {"taxML_TZ_20240101_20241231_T1_V10.xml", "台帐", "台帐"},
        // Names that only contain a prefix go to that prefix's group.
        {"copy_LRB_20240101_20241231_T1.xml", "利润表", "会计报表"},
        {"old-taxML_2007LRB_20240101.xml", "利润表_准则", "会计报表"},
        {"QYSDSND_20240101_20241231_T1.xml", nullptr, nullptr},
        {"taxML_GLYWWLBGB_20240101_20241231_T1_V10.xml", nullptr, nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.Name);
        const auto file = ClassifyStatementFile(QString::fromLatin1(c.Name));
        // An assertion that ends the test, because the checks below dereference file and build
        // texts from Folder and Kind.
        ASSERT_EQ(file.has_value(), c.Folder != nullptr);
        if (!file)
            continue;
        EXPECT_EQ(file->GroupFolder, QString::fromUtf8(c.Folder));
        EXPECT_EQ(file->Kind, QString::fromUtf8(c.Kind));
    }
    EXPECT_EQ(StatementGroupByPrefix(QStringLiteral("ZCFZB_1.xml")), QStringLiteral("资产负债表"));
    // This lookup wants the prefix at the very start, unlike ClassifyStatementFile, which accepts
    // "copy_LRB_".
    EXPECT_TRUE(StatementGroupByPrefix(QStringLiteral("x_ZCFZB_1.xml")).isEmpty());
    // The repeated 会计报表 appears once, and 台帐, given first, comes out last: the result does not
    // follow the input's order.
    EXPECT_EQ(KindList({QStringLiteral("台帐"), QStringLiteral("会计报表"), QStringLiteral("关联表"),
                        QStringLiteral("会计报表")}),
              QStringLiteral("关联表、会计报表、台帐"));
    EXPECT_TRUE(ExportsStatementFiles(QStringLiteral("TAX_QYSDSND_JMA")));
    EXPECT_TRUE(ExportsStatementFiles(QStringLiteral("TAX_QYSDSND_FJMA")));
    EXPECT_FALSE(ExportsStatementFiles(QStringLiteral("TAX_QYSDSND_JMB")));
    // The key has the form of the middle part of the file names above, between prefix and version.
    EXPECT_EQ(StatementFileKey(QDate(2024, 1, 1), QDate(2024, 12, 31), QStringLiteral("T1")),
              QStringLiteral("20240101_20241231_T1"));
}

TEST(EitFormNavigationTest, ExportFolderIsOneSafeComponent)
{
    // Each "/", "\" and ":" becomes one "_". The dots of "../../etc" may stay, since without
    // separators they no longer climb to a parent folder. An empty name still leaves a usable
    // folder name, made of the dates.
    const struct {
        const char* FullName;
        const char* Folder;
    } cases[] = {
        {"甲公司", "甲公司_2024-01-01-2024-12-31"},
        {"../../etc", ".._.._etc_2024-01-01-2024-12-31"},
        {"A/B\\C:D", "A_B_C_D_2024-01-01-2024-12-31"},
        {"", "_2024-01-01-2024-12-31"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.FullName);
        EXPECT_EQ(ExportFolderName(QString::fromUtf8(c.FullName), QDate(2024, 1, 1), QDate(2024, 12, 31)),
                  QString::fromUtf8(c.Folder));
    }
    // Alone, ".." would name the parent folder, so nothing is left of it.
    EXPECT_TRUE(SafeFolderComponent(QStringLiteral("..")).isEmpty());
    EXPECT_EQ(SafeFolderComponent(QStringLiteral("a\nb")), QStringLiteral("a_b"));
}

} // namespace
