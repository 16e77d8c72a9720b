// The form-data XML and the request texts over the generated template
// "dynamic-rows" (its last sheet "XML" is the XML template).

#include "TemplateFixture.h"

#include "FormDataXmlCheck.h"
#include "GbkCodec.h"
#include "Base64.h"
#include "FilingXmlImport.h"
#include "TOTException.h"

#include <QFile>
#include <QXmlStreamReader>

namespace {

// Checks the form-data XML and the request texts that the engine builds from cells and formulas.
// The fixture opens the template anew for each test; a test then edits cells of the shared
// workbook and builds again, so the output has to follow the cells as they are now and not as they
// were parsed. Sheet 0 holds the data, sheet 1 the request region and sheet 2 the XML lines.
// Coordinates are column, then row, from zero, so (0, 3) on the XML sheet is A4, the line that
// several tests replace.
constexpr int kPage = 0;
constexpr int kXml = 2;

// openTemplate uses ASSERT, which merely returns from that function; googletest skips the test
// body when SetUp has recorded a fatal failure, so no test runs with an engine that was not
// created.
class TZarnTemplateXmlTest : public TemplateFixture {
protected:
    void SetUp() override { openTemplate(QStringLiteral("dynamic-rows")); }
    // Builds the XML afresh on each call and decodes the GBK bytes, so an edit between two calls
    // shows in the second text.
    QString lines() { return gbk::Decode(engine->BuildFormDataXml()->data()); }
};

TEST_F(TZarnTemplateXmlTest, FormDataXmlWithAnAddedRowIsWellFormedAndEqualsTheGoldenFile)
{
    // AddDynamicRow is told the sheet but not the region, so the region has to be made current
    // first.
    engine->SetCurrentSheet(kPage);
    engine->SetCurrentRegion(QStringLiteral("DR_A"));
    ASSERT_TRUE(engine->AddDynamicRow(kPage));
    // Fills A5 and B5. The ampersand makes the golden file cover escaping in a dynamic row too.
    book.setCellText(kPage, 0, 4, QStringLiteral("x&y"));
    book.setCellText(kPage, 1, 4, QStringLiteral("5"));

    const auto stream = engine->BuildFormDataXml();
    // The stream is handed over positioned at its end. data() still returns the whole content, but
    // a caller that reads from the current position gets nothing until it seeks back.
    EXPECT_EQ(stream->pos(), stream->size());
    const QByteArray xml = stream->data();
    EXPECT_EQ(CheckFormDataXml(xml), QString());
    QFile golden(QStringLiteral(GOLDEN_DIR "/dynamic-rows-form.xml"));
    ASSERT_TRUE(golden.open(QIODevice::ReadOnly));
    // Compared as bytes, so the encoding and the line ends count as well as the elements.
    EXPECT_EQ(xml, golden.readAll());
}

TEST_F(TZarnTemplateXmlTest, ATemplateMarkupFaultIsCaught)
{
    // The line opens gs and closes gx. It is the third line of the output, after the XML
    // declaration and the form tag, which is where the message's line number comes from.
    book.setCellText(kXml, 0, 3, QStringLiteral("=\"<gs>\"&明细!B1&\"</gx>\""));
    const QString error = CheckFormDataXml(engine->BuildFormDataXml()->data());
    EXPECT_TRUE(error.startsWith(QStringLiteral("表单数据 XML 格式不正确（第 3 行"))) << error.toStdString();
    EXPECT_FALSE(CheckFormDataXml("<a><b></a>").isEmpty());
    // An empty document is an error too, not a file with nothing to complain about.
    EXPECT_FALSE(CheckFormDataXml("").isEmpty());
}

// A line that pulls the text cell 明细!B1 in, and where its text lands.
struct LineCase {
    const char* Name;
    QString Formula;
    QString Attribute;  // empty: the text of <gs>
};

// The cases differ in where the cell reference sits: joined directly, inside a function, in an IF
// branch, as an argument, or between attribute quotes. The second one escapes by itself, so
// escaping its result once more would make A&B come back with a visible entity in it. Inside a
// formula's string a doubled quote stands for one quote, which is how the double-quoted attribute
// gets its delimiters.
const LineCase kLines[] = {
    {"plain", QStringLiteral("=\"<gs>\"&明细!B1&\"</gs>\""), {}},
    {"escapedByTheTemplate",
     QStringLiteral("=\"<gs>\"&SUBSTITUTE(SUBSTITUTE(SUBSTITUTE(明细!B1,\"&\",\"&amp;\"),\"<\",\"&lt;\"),\">\",\"&gt;\")&\"</gs>\""),
     {}},
    {"ifBranch", QStringLiteral("=IF(明细!B1=\"\",\"<gs/>\",\"<gs>\"&明细!B1&\"</gs>\")"), {}},
    {"concatenate", QStringLiteral("=CONCATENATE(\"<gs>\",明细!B1,\"</gs>\")"), {}},
    {"functionResult", QStringLiteral("=\"<gs>\"&TRIM(明细!B1)&\"</gs>\""), {}},
    {"doubleQuotedAttribute", QStringLiteral("=\"<gs v=\"\"\"&明细!B1&\"\"\"/>\""), QStringLiteral("v")},
    {"singleQuotedAttribute", QStringLiteral("=\"<gs v='\"&明细!B1&\"'/>\""), QStringLiteral("v")},
};

// What a user may type into a text cell: markup characters, an entity
// typed as it is, the end of a CDATA section, plain Chinese.
const QString kTexts[] = {
    QStringLiteral("A&B"), QStringLiteral("a<b>c"), QStringLiteral("\"q\""),      QStringLiteral("'"),
    QStringLiteral("]]>"), QStringLiteral("&amp;"), QStringLiteral("纳税人（北京）有限公司"),
};

// The text (or attribute) of the file's <gs> as an XML reader reads it;
// the reader's error when the file does not parse.
QString ReadGs(const QString& xml, const QString& attribute, QString& error)
{
    QXmlStreamReader reader(xml);
    QString text;
    // Reads on to the end of the document after gs is found, so an error further down is reported
    // as well. If there were several gs elements, the last would win. readElementText accepts no
    // child elements, so typed markup that was left unescaped ends in an error instead of a
    // shortened text.
    while (!reader.atEnd()) {
        if (reader.readNext() != QXmlStreamReader::StartElement || reader.name() != QLatin1String("gs"))
            continue;
        text = attribute.isEmpty() ? reader.readElementText() : reader.attributes().value(attribute).toString();
    }
    // An error also ends the loop, because atEnd() is then true. The caller's string is written in
    // this case alone, so it has to be empty beforehand.
    if (reader.hasError())
        error = reader.errorString();
    return text;
}

TEST_F(TZarnTemplateXmlTest, EveryValueALinePullsInIsEscaped)
{
    // Seven lines by seven texts give 49 combinations; the 35 whose value is element text also go
    // through the import.
    for (const LineCase& line : kLines) {
        for (const QString& typed : kTexts) {
            SCOPED_TRACE(std::string(line.Name) + " " + typed.toStdString());
            book.setCellText(kXml, 0, 3, line.Formula);
            book.setCellText(kPage, 1, 0, typed);
            const QByteArray xml = engine->BuildFormDataXml()->data();
            EXPECT_EQ(CheckFormDataXml(xml), QString());
            QString error;
            // Handed over decoded: the reader knows no GBK.
            EXPECT_EQ(ReadGs(gbk::Decode(xml), line.Attribute, error).toStdString(), typed.toStdString());
            EXPECT_EQ(error.toStdString(), "");
            // The way back through the import is checked for element text, not for attributes.
            if (!line.Attribute.isEmpty())
                continue;

            // A new return of the form takes the text back.
            workbook::Workbook fresh;
            // Loads the form file as openTemplate wrote it, so nothing typed into book is present
            // in this second workbook.
            std::unique_ptr<TZarnTemplate> target = reopen(fresh);
            // The changed line exists in book alone and has to be repeated here; otherwise the
            // target would build its XML from the template's own line and the last comparison
            // would be between different forms.
            fresh.setCellText(kXml, 0, 3, line.Formula);
            const TFilingXmlImportResult result = ImportFilingXml(*target, xml);
            EXPECT_EQ(result.Refusal.toStdString(), "");
            EXPECT_TRUE(result.Problems.empty());
            // The cell has to hold the text as typed, with the escaping undone: A&B, not its
            // escaped form.
            EXPECT_EQ(fresh.storedText(kPage, 1, 0).toStdString(), typed.toStdString());
            // Building from the imported form has to give the same bytes, which closes the circle
            // from cell to file and back.
            EXPECT_EQ(target->BuildFormDataXml()->data().toStdString(), xml.toStdString());
        }
    }
}

TEST_F(TZarnTemplateXmlTest, ValuesWithoutMarkupCharactersKeepTheirBytes)
{
    // The template's own escaping and the engine's give the same file; a
    // plain value goes out as the cell shows it.
    book.setCellText(kPage, 1, 0, QStringLiteral("甲乙公司"));
    // Built before A4 is replaced, so this is the output of the template's own line.
    const QByteArray before = engine->BuildFormDataXml()->data();
    EXPECT_TRUE(gbk::Decode(before).contains(QStringLiteral("<gs>甲乙公司</gs>")));
    book.setCellText(kXml, 0, 3, QStringLiteral("=\"<gs>\"&明细!B1&\"</gs>\""));
    EXPECT_EQ(engine->BuildFormDataXml()->data().toStdString(), before.toStdString());
}

TEST_F(TZarnTemplateXmlTest, SectionWithoutEndLeavesOutTheRest)
{
    // Clearing A12 takes away the end of the skipped section, so the skip runs on and even the
    // closing form tag is lost. BuildFormDataXml returns such a text without an exception; finding
    // it malformed is left to CheckFormDataXml.
    book.setCellText(kXml, 0, 11, QString());
    EXPECT_EQ(lines(), QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<form>\r\n"
                                      "<gs>A&amp;B&lt;公司&gt;</gs>\r\n<mx>\r\n<je>100</je>\r\n</mx>\r\n"));
}

TEST_F(TZarnTemplateXmlTest, ThreeLinesBeforeTheEndMarkerGiveThreeLines)
{
    // The end marker moves up to A6, so A4 and A5 supply the last two lines. The marker itself is
    // not written, nor is what the template has below it.
    book.setCellText(kXml, 0, 4, QStringLiteral("</form>"));
    book.setCellText(kXml, 0, 5, QStringLiteral("XML_TEMPLATE_END"));
    book.setCellText(kXml, 1, 5, QString());
    book.setCellText(kXml, 0, 3, QStringLiteral("<a/>"));
    EXPECT_EQ(lines(), QStringLiteral("<?xml version=\"1.0\" encoding=\"GBK\"?>\r\n<form>\r\n<a/>\r\n</form>\r\n"));
}

TEST_F(TZarnTemplateXmlTest, SkipMarkers)
{
    // The count includes the marker's own row, so SKIP_2 gives 3. An unreadable number gives 1,
    // which drops the marker alone, and 0 means an ordinary line that is kept.
    EXPECT_EQ(TZarnTemplate::SkipRowsMarkerCount(QStringLiteral("<!--SKIP_2_ROWS-->")), 3);
    EXPECT_EQ(TZarnTemplate::SkipRowsMarkerCount(QStringLiteral("<!--SKIP_x_ROWS-->")), 1);
    EXPECT_EQ(TZarnTemplate::SkipRowsMarkerCount(QStringLiteral("<!--SKIP_SECTION_END-->")), 1);
    EXPECT_EQ(TZarnTemplate::SkipRowsMarkerCount(QStringLiteral("<a/>")), 0);
    // The section markers are recognised with other text before or after them in the cell.
    EXPECT_TRUE(TZarnTemplate::IsSkipSectionBegin(QStringLiteral("x<!--SKIP_SECTION_BEGIN-->")));
    EXPECT_TRUE(TZarnTemplate::IsSkipSectionEnd(QStringLiteral("<!--SKIP_SECTION_END-->y")));
    // An unknown name after := resolves to an empty text, while a text without that prefix comes
    // back unchanged.
    EXPECT_EQ(engine->ResolveNamedValue(QStringLiteral(":=nothing")), QString());
    EXPECT_EQ(engine->ResolveNamedValue(QStringLiteral("<a/>")), QStringLiteral("<a/>"));

    // "<!--SKIP_2_ROWS-->" leaves out itself and the two rows below.
    book.setCellText(kXml, 0, 7, QStringLiteral("<!--SKIP_2_ROWS-->"));
    // The begin marker is among the rows left out, so no section starts and the line further down
    // that it would have hidden is written.
    EXPECT_FALSE(lines().contains(QStringLiteral("<!--SKIP_SECTION_BEGIN-->")));
    EXPECT_TRUE(lines().contains(QStringLiteral("<also-dropped/>")));
    // With an unreadable number just A8 is dropped, so the line below it appears.
    book.setCellText(kXml, 0, 7, QStringLiteral("<!--SKIP_x_ROWS-->"));
    EXPECT_TRUE(lines().contains(QStringLiteral("<dropped/>")));
}

TEST_F(TZarnTemplateXmlTest, SheetWithoutTemplateRowIsRefused)
{
    // Caught by hand because the message is checked as well as the type; FAIL covers the case that
    // nothing is thrown.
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
    // The %s placeholder is returned as it is; filling it in is up to the caller.
    EXPECT_EQ(engine->GetExportFileNamePattern(), QStringLiteral("%s_明细.xml"));
    std::vector<std::pair<QString, int>> sheets;
    engine->GetXmlExportSheets(sheets);
    EXPECT_TRUE(sheets.empty());
}

TEST_F(TZarnTemplateXmlTest, RegionTextEncodesTheBodyOnly)
{
    // The body is 100x, as the plain form below shows. Standard Base64 would close a four-byte
    // body with two padding signs, and the region text leaves them out.
    EXPECT_EQ(engine->GetRegionText(QStringLiteral("CR_REQ")), QStringLiteral("<req>MTAweA</req>"));
    book.setCellText(1, 1, 11, QStringLiteral("1"));  // the whole text
    EXPECT_EQ(engine->GetRegionText(QStringLiteral("CR_REQ")),
              QString::fromLatin1(EncodeBase64(QByteArrayLiteral("<req>100x</req>"))));
    // A12 turns encoding off altogether although B12 still holds 1, so B12 matters only while A12
    // is on.
    book.setCellText(1, 0, 11, QStringLiteral("0"));
    EXPECT_EQ(engine->GetRegionText(QStringLiteral("CR_REQ")), QStringLiteral("<req>100x</req>"));
    // An unknown region gives an empty text, not an exception.
    EXPECT_EQ(engine->GetRegionText(QStringLiteral("CR_NONE")), QString());
}

TEST_F(TZarnTemplateXmlTest, EveryValueARequestPullsInIsEscaped)
{
    // The request region 控制!A12:B15: flags, "<req>", one body row, "</req>".
    constexpr int kControl = 1;
    // Rows count from zero, so the flags are in row 12 and the body is in row 14.
    constexpr int kFlags = 11;
    constexpr int kBody = 13;
    // B14 supplies the x that follows the first cell's text, so clearing it leaves the line in A14
    // as the whole body.
    book.setCellText(kControl, 1, kBody, QString());
    struct Encoding {
        const char* Name;
        QString Encode, Whole;
    };
    // The pair 0 and 1 is not listed; the test above shows that it gives the plain text.
    const Encoding encodings[] = {
        {"asItIs", QStringLiteral("0"), QStringLiteral("0")},
        {"bodyEncoded", QStringLiteral("1"), QStringLiteral("0")},
        {"wholeEncoded", QStringLiteral("1"), QStringLiteral("1")},
    };
    const QString head = QStringLiteral("<req>");
    const QString tail = QStringLiteral("</req>");
    for (const Encoding& encoding : encodings) {
        book.setCellText(kControl, 0, kFlags, encoding.Encode);
        book.setCellText(kControl, 1, kFlags, encoding.Whole);
        for (const LineCase& line : kLines) {
            for (const QString& typed : kTexts) {
                SCOPED_TRACE(std::string(encoding.Name) + " " + line.Name + " " + typed.toStdString());
                book.setCellText(kControl, 0, kBody, line.Formula);
                book.setCellText(kPage, 1, 0, typed);
                QString request = engine->GetRegionText(QStringLiteral("CR_REQ"));
                // Undoes the encoding in reverse order: Base64 first, then GBK. When the whole
                // text is encoded the req tags are inside it, so nothing may be cut off before
                // decoding.
                if (encoding.Whole == QLatin1String("1")) {
                    request = gbk::Decode(DecodeBase64(request.toLatin1()));
                } else if (encoding.Encode == QLatin1String("1")) {
                    // The cut below relies on both tags being there. A text of 17 characters, for
                    // instance, leaves 17 - 5 - 6 = 6 for the body.
                    ASSERT_TRUE(request.startsWith(head) && request.endsWith(tail)) << request.toStdString();
                    const QString body = request.mid(head.size(), request.size() - head.size() - tail.size());
                    request = head + gbk::Decode(DecodeBase64(body.toLatin1())) + tail;
                }
                QString error;
                EXPECT_EQ(ReadGs(request, line.Attribute, error).toStdString(), typed.toStdString());
                EXPECT_EQ(error.toStdString(), "");
            }
        }
    }
}

TEST_F(TZarnTemplateXmlTest, ARequestOfPlainValuesKeepsItsText)
{
    book.setCellText(1, 0, 11, QStringLiteral("0"));
    EXPECT_EQ(engine->GetRegionText(QStringLiteral("CR_REQ")), QStringLiteral("<req>100x</req>"));
    // A14 now holds the line and B14 still its x. The cells of the body row are joined from left
    // to right, so the x comes after the gs element.
    book.setCellText(1, 0, 13, QStringLiteral("=\"<gs>\"&明细!B1&\"</gs>\""));
    book.setCellText(kPage, 1, 0, QStringLiteral("甲乙公司"));
    EXPECT_EQ(engine->GetRegionText(QStringLiteral("CR_REQ")), QStringLiteral("<req><gs>甲乙公司</gs>x</req>"));
}

} // namespace
