// The form-data XML and the request texts over the generated template
// "dynamic-rows" (its last sheet "XML" is the XML template).

#include "TemplateFixture.h"

#include "FormDataXmlCheck.h"
#include "GbkCodec.h"
#include "Base64.h"
#include "TOTException.h"

#include <QFile>

namespace {

constexpr int kPage = 0;
constexpr int kXml = 2;

class TZarnTemplateXmlTest : public TemplateFixture {
protected:
    void SetUp() override { openTemplate(QStringLiteral("dynamic-rows")); }
    QString lines() { return gbk::Decode(engine->BuildFormDataXml()->data()); }
};

TEST_F(TZarnTemplateXmlTest, FormDataXmlWithAnAddedRowIsWellFormedAndEqualsTheGoldenFile)
{
    engine->SetCurrentSheet(kPage);
    engine->SetCurrentRegion(QStringLiteral("DR_A"));
    ASSERT_TRUE(engine->AddDynamicRow(kPage));
    book.setCellText(kPage, 0, 4, QStringLiteral("x&y"));
    book.setCellText(kPage, 1, 4, QStringLiteral("5"));

    const auto stream = engine->BuildFormDataXml();
    EXPECT_EQ(stream->pos(), stream->size());
    const QByteArray xml = stream->data();
    EXPECT_EQ(CheckFormDataXml(xml), QString());
    QFile golden(QStringLiteral(GOLDEN_DIR "/dynamic-rows-form.xml"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    EXPECT_EQ(xml, golden.readAll());
}

TEST_F(TZarnTemplateXmlTest, AValuePastedUnescapedIsCaught)
{
    book.setCellText(kXml, 0, 3, QStringLiteral("=\"<gs>\"&明细!B1&\"</gs>\""));
    const QString error = CheckFormDataXml(engine->BuildFormDataXml()->data());
    EXPECT_TRUE(error.startsWith(QStringLiteral("表单数据 XML 格式不正确（第 3 行"))) << error.toStdString();
    EXPECT_FALSE(CheckFormDataXml("<a><b></a>").isEmpty());
    EXPECT_FALSE(CheckFormDataXml("").isEmpty());
}

TEST_F(TZarnTemplateXmlTest, SectionWithoutEndLeavesOutTheRest)
{
    book.setCellText(kXml, 0, 11, QString());
    EXPECT_EQ(lines(), QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<form>\r\n"
                                      "<gs>A&amp;B&lt;公司&gt;</gs>\r\n<mx>\r\n<je>100</je>\r\n</mx>\r\n"));
}

TEST_F(TZarnTemplateXmlTest, ThreeLinesBeforeTheEndMarkerGiveThreeLines)
{
    book.setCellText(kXml, 0, 4, QStringLiteral("</form>"));
    book.setCellText(kXml, 0, 5, QStringLiteral("XML_TEMPLATE_END"));
    book.setCellText(kXml, 1, 5, QString());
    book.setCellText(kXml, 0, 3, QStringLiteral("<a/>"));
    EXPECT_EQ(lines(), QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<form>\r\n<a/>\r\n</form>\r\n"));
}

TEST_F(TZarnTemplateXmlTest, SkipMarkers)
{
    EXPECT_EQ(TZarnTemplate::SkipRowsMarkerCount(QStringLiteral("<!--SKIP_2_ROWS-->")), 3);
    EXPECT_EQ(TZarnTemplate::SkipRowsMarkerCount(QStringLiteral("<!--SKIP_x_ROWS-->")), 1);
    EXPECT_EQ(TZarnTemplate::SkipRowsMarkerCount(QStringLiteral("<!--SKIP_SECTION_END-->")), 1);
    EXPECT_EQ(TZarnTemplate::SkipRowsMarkerCount(QStringLiteral("<a/>")), 0);
    EXPECT_TRUE(TZarnTemplate::IsSkipSectionBegin(QStringLiteral("x<!--SKIP_SECTION_BEGIN-->")));
    EXPECT_TRUE(TZarnTemplate::IsSkipSectionEnd(QStringLiteral("<!--SKIP_SECTION_END-->y")));
    EXPECT_EQ(engine->ResolveNamedValue(QStringLiteral(":=nothing")), QString());
    EXPECT_EQ(engine->ResolveNamedValue(QStringLiteral("<a/>")), QStringLiteral("<a/>"));

    // "<!--SKIP_2_ROWS-->" leaves out itself and the two rows below.
    book.setCellText(kXml, 0, 7, QStringLiteral("<!--SKIP_2_ROWS-->"));
    EXPECT_FALSE(lines().contains(QStringLiteral("<!--SKIP_SECTION_BEGIN-->")));
    EXPECT_TRUE(lines().contains(QStringLiteral("<also-dropped/>")));
    book.setCellText(kXml, 0, 7, QStringLiteral("<!--SKIP_x_ROWS-->"));
    EXPECT_TRUE(lines().contains(QStringLiteral("<dropped/>")));
}

TEST_F(TZarnTemplateXmlTest, SheetWithoutTemplateRowIsRefused)
{
    try {
        engine->BuildFormDataXml(kPage);
        FAIL();
    } catch (const TOTException& e) {
        // The exception class puts its own prefix before the text.
        EXPECT_TRUE(e.Message().endsWith(QStringLiteral("Cannot find a valid XML template in the workbook: ")))
            << e.Message().toStdString();
    }
}

TEST_F(TZarnTemplateXmlTest, SheetIndexPatternAndExportSheets)
{
    EXPECT_EQ(engine->GetDataXmlSheetIndex(), 2);
    EXPECT_EQ(engine->GetExportFileNamePattern(), QStringLiteral("%s_明细.xml"));
    std::vector<std::pair<QString, int>> sheets;
    engine->GetXmlExportSheets(sheets);
    EXPECT_TRUE(sheets.empty());
}

TEST_F(TZarnTemplateXmlTest, RegionTextEncodesTheBodyOnly)
{
    EXPECT_EQ(engine->GetRegionText(QStringLiteral("CR_REQ")), QStringLiteral("<req>MTAweA</req>"));
    book.setCellText(1, 1, 11, QStringLiteral("1"));  // the whole text
    EXPECT_EQ(engine->GetRegionText(QStringLiteral("CR_REQ")),
              QString::fromLatin1(EncodeBase64(QByteArrayLiteral("<req>100x</req>"))));
    book.setCellText(1, 0, 11, QStringLiteral("0"));
    EXPECT_EQ(engine->GetRegionText(QStringLiteral("CR_REQ")), QStringLiteral("<req>100x</req>"));
    EXPECT_EQ(engine->GetRegionText(QStringLiteral("CR_NONE")), QString());
}

} // namespace
