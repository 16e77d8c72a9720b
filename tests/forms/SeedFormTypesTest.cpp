// The form types a new installation is seeded with: each names a template
// that scripts/make-root installs, and a forms-list module of the navigation
// lists it.

#include "FormTablesFixture.h"
#include "TableQuery.h"

#include <QFileInfo>

namespace {

using SeedFormTypesTest = FormTablesFixture;

TEST_F(SeedFormTypesTest, EveryTypeHasAnInstalledTemplateAndAModule)
{
    const auto types = formHelper->GetFormTypes(QString(), QString());
    ASSERT_FALSE(types.empty());
    for (const auto& [id, type] : types) {
        SCOPED_TRACE(type.Name.toStdString());
        // make-root installs X.xlsx, generated from X.json, as X.zfd.
        const QFileInfo installed(type.TemplateURL);
        EXPECT_EQ(installed.suffix(), QStringLiteral("zfd"));
        EXPECT_TRUE(QFileInfo::exists(QStringLiteral(ZARN_SOURCE_DIR "/resources/templates/") +
                                      installed.completeBaseName() + QStringLiteral(".json")));
        EXPECT_FALSE(type.BizDateType.isEmpty());
        EXPECT_FALSE(type.PzzlDm.isEmpty());

        tabledb::Query module(dm->Database(), QStringLiteral("select FrameClassName, ModuleType, FormTypeID from Module "
                                                             "where BizCategory=:c and ModuleName=:s"));
        module.bind(QStringLiteral("c"), type.Category).bind(QStringLiteral("s"), type.SubCategory);
        ASSERT_TRUE(module.next());
        EXPECT_EQ(module.value(0).toString(), QStringLiteral("TZarnListFrame"));
        EXPECT_NE(module.value(1).toInt(), 0) << "a module of type 0 is not loaded";
        EXPECT_EQ(module.value(2).toInt(), id);
    }
}

TEST_F(SeedFormTypesTest, TheQuarterlyReturnIsCheckedSubmittedAndFiledOnline)
{
    const auto types = formHelper->GetFormTypes(QStringLiteral("TAX"), QStringLiteral("M_EIT_QUARTER"));
    ASSERT_EQ(types.size(), 1u);
    const TZarnFormType& t = types.begin()->second;
    EXPECT_EQ(t.TemplateURL, QStringLiteral("demo-income-tax.zfd"));
    EXPECT_TRUE(t.HasFilingXmlExport());
    EXPECT_FALSE(t.EncryptsFilingFiles());
    EXPECT_TRUE(t.HasExcelExport());
    EXPECT_TRUE(t.HasOnlineSubmit());
    EXPECT_TRUE(t.HasPreSubmitCheck());
    EXPECT_TRUE(t.OpensWebFilingAfterSubmit()) << "the filing ends on the back end's web page";
    EXPECT_FALSE(t.WritesDataXmlOnSave());

    // The code table of the return's list cell (预缴方式) comes with it.
    tabledb::Query codes(dm->Database(), QStringLiteral("select count(*) from CodeTable where Name='QYSDS.YJFS'"));
    ASSERT_TRUE(codes.next());
    EXPECT_EQ(codes.value(0).toInt(), 3);
}

} // namespace
