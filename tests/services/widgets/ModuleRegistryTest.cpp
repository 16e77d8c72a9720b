/*
 * Runs TZarnModuleHelper against the Module and Category tables and checks that its loaded objects
 * and the stored rows agree where they should. The fixture empties both tables before it builds
 * the helper, and a test then inserts rows, calls LoadModules and compares memory (FindModule,
 * Module, FindCategory) with the database (FindModuleInTable, FindCategoryInTable). Rows must be
 * in place before LoadModules, since a row inserted later is seen only by the table lookups. The
 * first test needs no database and covers the parsing of string properties and bit masks.
 */
#include "QtPrinters.h"
#include "ShellFixture.h"
#include "TZarnModuleHelper.h"
#include "TZarnSytemConfig.h"
#include "TableDatabase.h"
#include "TableQuery.h"

#include <QScopeGuard>
#include <gtest/gtest.h>

namespace {
class ModuleRegistryTest : public ShellFixture {
protected:
    void SetUp() override
    {
        ShellFixture::SetUp();
        dm->Database().executeScript(QStringLiteral("delete from Module; delete from Category;"));
        // LoadModules is left to each test, so that it can insert its own rows first.
        helper = std::make_unique<TZarnModuleHelper>(dm->Database(), *config);
    }
    // Makes a module that the caller owns until AddModule takes it over by move. An empty name
    // asks the helper to make one up.
    std::unique_ptr<TZarnModule> module(const QString& name, const QString& category = QStringLiteral("C"))
    {
        auto m = std::make_unique<TZarnModule>();
        m->ModuleName = name;
        m->Category = category;
        m->ModuleType = 3;
        return m;
    }
    std::unique_ptr<TZarnModuleHelper> helper;
};
} // namespace

TEST(ModuleRows, ExtPropsAndMasks)
{
    ZarnModuleRow row;
    struct Case {
        const char* extProps;
        int menuImage;
    } cases[] = {{"12;x", 12}, {"a;b", -1}, {"", -1}, {"  ", -1}, {"7", 7}};
    // The number before the first semicolon is the image, so "12;x" gives 12 and "7" needs no
    // separator. Text that is empty, blank or not a number gives -1.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extProps);
        row.ExtProps = QString::fromLatin1(c.extProps);
        EXPECT_EQ(row.MenuImageIndex(), c.menuImage);
    }
    // Properties count from 0: index 1 of "1,630" is "630", and index 2 lies past the end and
    // gives an empty string.
    row.ExtProps = QStringLiteral("1,630");
    EXPECT_EQ(row.GetExtProp(1), QStringLiteral("630"));
    EXPECT_EQ(row.GetExtProp(2), QString());

    struct Mask {
        const char* mask;
        const char* bits;
        bool match;
    } masks[] = {{"0010", "0011", true}, {"0001", "001", false}, {"", "111", false}, {"1", "", false}, {"x1", "11", true}};
    // A mask matches when some position holds 1 in both strings. "0010" and "0011" share the third
    // position, while the 1 of "0001" is in the fourth and "001" has only three. An empty mask has
    // no 1 and so matches nothing.
    for (const Mask& m : masks) {
        SCOPED_TRACE(std::string(m.mask) + " / " + m.bits);
        EXPECT_EQ(ConditionMaskMatches(QString::fromLatin1(m.mask), QString::fromLatin1(m.bits)), m.match);
    }
}

TEST_F(ModuleRegistryTest, AddedModulesGetIdsFrom1000AndNamesAndIndexes)
{
    helper->LoadModules();
    TZarnModule* first = helper->AddModule(module(QString()), false);
    EXPECT_EQ(first->ID, 1000);
    EXPECT_EQ(first->ModuleName, QStringLiteral("USER_MODULE_1000"));
    EXPECT_EQ(first->Index, 1000);
    EXPECT_EQ(helper->FindModule(QStringLiteral("USER_MODULE_1000")), first);
    EXPECT_EQ(helper->AddModule(module(QStringLiteral("B")), false)->ID, 1001);

    // The table now holds only ID 999, so the next ID is 1000 even though modules 1000 and 1001
    // were added to the helper before.
    dm->Database().executeScript(QStringLiteral("delete from Module; insert into Module (ID, ModuleName, ModuleType) values (999, 'X', 1)"));
    EXPECT_EQ(helper->AddModule(module(QStringLiteral("D")), true)->ID, 1000);
}

// A module keeps its configured address and expands it at each use.
TEST_F(ModuleRegistryTest, LoadSkipsUnloadedRowsAndExpandsUrls)
{
    TZarnSytemConfig::SetInstance(config.get());
    // The guard clears the instance even when an ASSERT leaves the test early, so no pointer to
    // the fixture's config outlives it.
    const auto noConfig = qScopeGuard([] { TZarnSytemConfig::SetInstance(nullptr); });
    dm->Database().executeScript(QStringLiteral(
        "insert into Module (ID, Category, ModuleName, ModuleType, URL, \"Index\") values "
        "(1, 'A', 'ONE', 1, '<EV:ROOTPATH>bin/../help.html', 2), (2, 'A', 'SKIP', 0, '', 1), (3, 'A', 'TWO', 2, '', 1);"
        "insert into Category (Category, \"Level\", CatType, \"Index\") values ('A', 1, 1, 1), ('Z', 1, 0, 2), ('M', 2, 4, 1);"
        "update Category set Parent='A' where Category='M';"));
    // SKIP has ModuleType 0 and Z has CatType 0, so both stay out of memory, leaving two modules
    // and two categories. TWO comes before ONE because its Index is 1 against 2. In the address
    // the root replaces its token and "bin/.." folds away, leaving help.html directly under
    // InstallRoot.
    helper->LoadModules();
    ASSERT_EQ(helper->Modules().size(), 2u);
    EXPECT_EQ(helper->Modules()[0]->ModuleName, QStringLiteral("TWO"));  // ordered by Category, Index
    EXPECT_EQ(helper->FindModule(QStringLiteral("ONE"))->URL, QStringLiteral("<EV:ROOTPATH>bin/../help.html"));
    EXPECT_EQ(helper->FindModule(QStringLiteral("ONE"))->CurrentURL(), globals->InstallRoot + QStringLiteral("help.html"));
    EXPECT_EQ(helper->FindModule(QStringLiteral("SKIP")), nullptr);
    EXPECT_EQ(helper->Categories().size(), 2u);
    EXPECT_EQ(helper->FindMenuCategory(QStringLiteral("A"))->Category, QStringLiteral("M"));
    EXPECT_EQ(helper->FindModuleInTable(QStringLiteral("SKIP"))->ID, 2);
}

TEST_F(ModuleRegistryTest, DeletedModulesLeaveTheLookupsButStayInTheArray)
{
    dm->Database().executeScript(QStringLiteral(
        "insert into Module (ID, Category, ModuleName, ModuleType) values (1, 'A', 'ONE', 3), (2, 'A', 'TWO', 3)"));
    helper->LoadModules();
    EXPECT_TRUE(helper->DeleteModule(QStringLiteral("ONE")));
    // FindModule still returns a deleted module, so callers have to tell it by ArrayIndex -1 or by
    // Visible.
    TZarnModule* one = helper->FindModule(QStringLiteral("ONE"));
    ASSERT_NE(one, nullptr);
    EXPECT_EQ(one->ArrayIndex, -1);
    EXPECT_FALSE(one->Visible);
    EXPECT_FALSE(helper->FindModuleInTable(QStringLiteral("ONE")));

    // A name only in the table: the row goes, memory stays as it was.
    dm->Database().executeScript(QStringLiteral("insert into Module (ID, ModuleName, ModuleType) values (5, 'ROWONLY', 1)"));
    EXPECT_TRUE(helper->DeleteModule(QStringLiteral("ROWONLY")));
    EXPECT_FALSE(helper->FindModuleInTable(QStringLiteral("ROWONLY")));
    // TWO keeps position 1 after ONE is deleted: the array is not renumbered, so indexes held
    // elsewhere stay valid.
    EXPECT_EQ(helper->FindModule(QStringLiteral("TWO"))->ArrayIndex, 1);
}

TEST_F(ModuleRegistryTest, UpdatesActiveStateAndCategories)
{
    dm->Database().executeScript(QStringLiteral(
        "insert into Module (ID, Category, ModuleName, ModuleType, Active) values (7, 'A', 'ONE', 2, 1);"
        "insert into Category (Category, Label, \"Level\", CatType, \"Index\") values ('A', 'a', 1, 1, 1)"));
    helper->LoadModules();
    helper->SetModuleActive(0, false);
    EXPECT_FALSE(helper->Module(0)->Active);
    EXPECT_FALSE(helper->FindModuleInTable(QStringLiteral("ONE"))->Active);

    TZarnModule& one = *helper->Module(0);
    one.DisplayName = QStringLiteral("新名字");
    // The quote and the percent sign must reach the row unchanged, which SQL built by plain
    // pasting or formatting would not ensure.
    one.Description = QStringLiteral("it's 100%");
    helper->UpdateModule(one);
    EXPECT_EQ(helper->FindModuleInTable(QStringLiteral("ONE"))->Description, QStringLiteral("it's 100%"));

    TZarnCategory& a = *helper->FindCategory(QStringLiteral("A"));
    a.Label = QStringLiteral("改");
    helper->UpdateCategory(a);
    EXPECT_EQ(helper->FindCategoryInTable(QStringLiteral("A"))->Label, QStringLiteral("改"));
    EXPECT_TRUE(helper->DeleteCategory(QStringLiteral("A")));
    // The reference is still usable after the delete because the category object stays in memory,
    // marked by -1, while its row is gone.
    EXPECT_EQ(a.ArrayIndex, -1);
    EXPECT_FALSE(helper->FindCategoryInTable(QStringLiteral("A")));
}

TEST_F(ModuleRegistryTest, DefaultImageIndex)
{
    struct Case {
        const char* value;
        int expected;
    } cases[] = {{"", 13}, {"abc", 13}, {"5", 5}};
    // An empty or non-numeric setting falls back to 13; "5" is taken as it is.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value);
        setRow(0, QStringLiteral("SYSTEM.DEFAULTMODULEIMAGEINDEX"), QString::fromLatin1(c.value), QString());
        EXPECT_EQ(helper->GetDefaultImageIndex(), c.expected);
    }
}
