// Page-sync requests as they come from peers: a table of stanzas and what
// is read from them.
#include "TPresentationRequest.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"

#include <gtest/gtest.h>

namespace {

// Each row puts a query body into a fixed iq stanza, parses it to a tag and compares what
// ParsePresentationRequest reads with the row's expectations. A missing or malformed pptid must
// yield no request at all, while a bad page still yields one.
struct Case
{
    const char* name;
    const char* xml;
    // When false, the columns after it are not compared.
    bool request;
    bool close;
    bool hasPage;
    // 0 stands for no usable page: absent, zero, negative, too large or not a number. Only hasPage
    // tells an absent page from a bad one, as in "neither" against "page zero".
    int page;
};

const QString Guid = QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}");

TEST(PresentationRequest, IsReadFromTheQuery)
{
    const Case cases[] = {
        {"page", "<pptid>%1</pptid><page>2</page>", true, false, true, 2},
        {"close", "<pptid>%1</pptid><close/>", true, true, false, 0},
        {"neither", "<pptid>%1</pptid>", true, false, false, 0},
        {"padded page", "<pptid> %1 </pptid><page> 3 </page>", true, false, true, 3},
        {"page zero", "<pptid>%1</pptid><page>0</page>", true, false, true, 0},
        {"negative page", "<pptid>%1</pptid><page>-1</page>", true, false, true, 0},
        {"huge page", "<pptid>%1</pptid><page>99999999999999</page>", true, false, true, 0},
        {"page over the cap", "<pptid>%1</pptid><page>100001</page>", true, false, true, 0},
        {"words for a page", "<pptid>%1</pptid><page>two</page>", true, false, true, 0},
        {"no pptid", "<page>2</page>", false, false, false, 0},
        {"bad pptid", "<pptid>{0011}</pptid><page>2</page>", false, false, false, 0},
        {"unbraced pptid", "<pptid>00112233-4455-6677-8899-AABBCCDDEEFF</pptid>", false, false, false, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // The inner %1 is filled by replace, not arg, because the "no pptid" row has no
        // placeholder and arg would warn about it.
        const QString xml = QStringLiteral("<iq type='set' from='alice@localhost/A' id='r7'><query xmlns='Mivo:iq:ppt'>%1</query></iq>")
                                .arg(QString::fromUtf8(c.xml).replace(QStringLiteral("%1"), Guid));
        TXMLTagParser parser;
        parser.ParseString(xml, QString());
        const auto tag = parser.PopTag();
        ASSERT_TRUE(tag);
        const auto request = ParsePresentationRequest(*tag);
        // A mismatch ends the whole test, so later rows do not run.
        ASSERT_EQ(request.has_value(), c.request);
        if (!request)
            continue;
        EXPECT_EQ(request->PptId, QUuid(Guid));
        EXPECT_EQ(request->From, QStringLiteral("alice@localhost/A"));
        EXPECT_EQ(request->Id, QStringLiteral("r7"));
        EXPECT_EQ(request->Close, c.close);
        EXPECT_EQ(request->HasPage, c.hasPage);
        EXPECT_EQ(request->Page, c.page);
    }
}

} // namespace
