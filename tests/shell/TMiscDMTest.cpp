/*
 * Checks the comma-list filter builder by itself, then code table and category lookups on the
 * fixture's database. BuildLikeFilter is static and needs no database. The other tests hand the
 * fixture's dm to a TZarnMiscHelper, so a close or reopen through the helper shows in
 * dm->Database() as well.
 */
#include "ShellFixture.h"

#include "TMiscDM.h"
#include "TZarnMiscHelper.h"
#include "TableDatabase.h"
#include "TableQuery.h"

// The text holds only numbered placeholders and the items travel as bindings, so the quote in
// "it's" needs no escaping. The list ends at its first empty item: "A,,B" gives :like0 bound to A,
// and B is dropped.
TEST(BuildLikeFilter, OneConditionPerItemUntilAnEmptyItem)
{
    struct Case {
        const char* list;
        const char* text;
        QStringList patterns;
    } cases[] = {
        {"A,B", "(Category like :like0) or (Category like :like1)", {"A", "B"}},
        {"   ", "", {}},
        {"", "", {}},
        {"A,,B", "(Category like :like0)", {"A"}},
        {"it's", "(Category like :like0)", {"it's"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.list);
        const LikeFilter f = TMiscDM::BuildLikeFilter(QString::fromLatin1(c.list), QStringLiteral("Category"));
        EXPECT_EQ(f.Text, QString::fromLatin1(c.text));
        QStringList bound;
        for (const QVariant& v : f.Bindings)
            bound << v.toString();
        EXPECT_EQ(bound, c.patterns);
    }
}

using MiscTest = ShellFixture;

TEST_F(MiscTest, CodeTablesAndCategoryCaptions)
{
    // Code b goes in before a, yet the keys compare as a, b because QMap keeps them sorted.
    dm->Database().executeScript(QStringLiteral(
        "insert into CodeTable (Name, Code, Description) values ('PICK.X', 'b', 'Bee'), ('PICK.X', 'a', 'Ay');"
        "insert into Category (Category, Label, \"Level\", CatType) values ('TAXCAT', '税务申报', 1, 2);"));
    TZarnMiscHelper helper(*dm);
    const QMap<QString, QString> codes = helper.GetCodeTable(QStringLiteral("PICK.%"));
    EXPECT_EQ(codes.keys(), (QStringList{QStringLiteral("a"), QStringLiteral("b")}));
    EXPECT_EQ(codes.value(QStringLiteral("a")), QStringLiteral("Ay"));
    EXPECT_TRUE(helper.GetCodeTable(QStringLiteral("NONE")).isEmpty());

    EXPECT_EQ(helper.GetCategoryLabel(QStringLiteral("TAX%")), QStringLiteral("税务申报"));
    // An empty and a null QString compare equal, so either passes here.
    EXPECT_EQ(helper.GetCategoryLabel(QStringLiteral("NONE")), QString());
    EXPECT_EQ(helper.GetCategoryDescription(QStringLiteral("TAX")), QStringLiteral("税务信息"));
    EXPECT_EQ(helper.GetCategoryDescription(QStringLiteral("NOPE")), QString());
}

TEST_F(MiscTest, CloseAndReopenAroundFileCopies)
{
    TZarnMiscHelper helper(*dm);
    helper.CloseDatabase();
    EXPECT_FALSE(dm->Database().isOpen());
    helper.OpenDatabase();
    EXPECT_EQ(helper.GetCategoryDescription(QStringLiteral("TAX")), QStringLiteral("税务信息"));
}
