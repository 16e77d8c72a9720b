/*
 * Checks the path language of TXPLite: how a path text is split into steps and predicates, and how
 * it is applied to a tag tree. Compare answers yes or no for one tag, whose own name must fit a
 * leading plain step, while the QueryXP methods of TXMLTag collect the elements or the text that
 * the last step reaches. Query results are mostly compared by the id attributes of the elements
 * found, which also fixes their order.
 */
#include "TXPLite.h"
#include "XmlTestUtil.h"

#include <gtest/gtest.h>

namespace {

struct CompareCase
{
    const char* name;
    const char* xml;
    const char* path;
    bool matches;
};

// A value ending in "*" is a prefix, so "bob@host*" takes "bob@host/home", but a lone "*" does not
// match "a". An empty value accepts the attribute present or absent. All candidates of a step must
// satisfy the rest of the path: two x elements of which just one holds delivered give false, and
// so does having no candidate at all.
const CompareCase kCompareCases[] = {
    {"name", "<iq/>", "/iq", true},
    {"name is case-sensitive", "<IQ/>", "/iq", false},
    {"other name", "<message/>", "/iq", false},
    {"value ignores ASCII case", "<iq type='get'/>", R"(/iq[@type="GET"])", true},
    {"attribute name is case-sensitive", "<iq type='get'/>", R"(/iq[@TYPE="get"])", false},
    {"other value", "<iq type='set'/>", R"(/iq[@type="get"])", false},
    {"absent attribute", "<iq/>", R"(/iq[@type="get"])", false},
    {"prefix any resource", "<message from='bob@host/home'/>", R"(/message[@from="bob@host*"])", true},
    {"prefix other case", "<message from='Bob@HOST'/>", R"(/message[@from="bob@host*"])", true},
    {"prefix other contact", "<message from='bobby@hos/x'/>", R"(/message[@from="bob@host*"])", false},
    {"star alone matches nothing", "<message from='a'/>", R"(/message[@from="*"])", false},
    {"empty value, attribute present", "<iq type='x'/>", R"(/iq[@type=""])", true},
    {"empty value, attribute absent", "<iq/>", R"(/iq[@type=""])", true},
    {"only ASCII letters fold", "<a v='é'/>", R"(/a[@v="É"])", false},
    {"non-ASCII equal", "<a v='中文'/>", R"(/a[@v="中文"])", true},
    {"two predicates", "<iq type='get' id='1'/>", R"(/iq[@type="get"][@id="1"])", true},
    {"two predicates, one fails", "<iq type='get' id='2'/>", R"(/iq[@type="get"][@id="1"])", false},
    {"child step", "<iq><query/></iq>", "/iq/query", true},
    {"child missing", "<iq/>", "/iq/query", false},
    {"slash inside a value", "<iq><query xmlns='http://a/b'/></iq>", R"(/iq/query[@xmlns="http://a/b"])", true},
    {"doubled quote", R"(<a v='x"y'/>)", R"(/a[@v="x""y"])", true},
    {"missing bracket", "<iq><query xmlns='q'><x/></query></iq>", R"(/iq/query[@xmlns="q"/x)", true},
    {"missing bracket, other value", "<iq><query xmlns='r'><x/></query></iq>", R"(/iq/query[@xmlns="q"/x)", false},
    {"at-name step is the name alone", "<iq/>", "/iq@type", true},
    {"star step", "<message><y xmlns='jabber:x:event'><composing/></y></message>",
     R"(/message/*[@xmlns="jabber:x:event"]/composing)", true},
    {"all candidates hold", "<message><x xmlns='jabber:x:event'><delivered/></x><x xmlns='jabber:x:event'><delivered/></x></message>",
     R"(/message/x[@xmlns="jabber:x:event"]/delivered)", true},
    {"every candidate must hold", "<message><x xmlns='jabber:x:event'><delivered/></x><x xmlns='jabber:x:event'/></message>",
     R"(/message/x[@xmlns="jabber:x:event"]/delivered)", false},
    {"recursive step", "<iq><query><x xmlns='jabber:x:data'><reported><field/></reported></x></query></iq>",
     R"(//x[@xmlns="jabber:x:data"]/reported/field)", true},
    {"recursive step, nothing below", "<iq><query/></iq>", R"(//x[@xmlns="jabber:x:data"]/reported/field)", false},
    {"recursive step does not include the tag", "<x xmlns='jabber:x:data'><reported><field/></reported></x>",
     R"(//x[@xmlns="jabber:x:data"]/reported/field)", false},
    {"empty path", "<anything/>", "", true},
};

// An element without an id adds an empty entry rather than being left out, so the list also shows
// how many elements were found.
QStringList Ids(const TXMLTagList& list)
{
    QStringList ids;
    for (const TXMLTag* t : list)
        ids << t->GetAttribute(QStringLiteral("id"));
    return ids;
}

} // namespace

TEST(TXPLite, CompareTable)
{
    for (const CompareCase& c : kCompareCases) {
        SCOPED_TRACE(c.name);
        const auto tag = ParseTag(QString::fromUtf8(c.xml));
        ASSERT_TRUE(tag);
        EXPECT_EQ(TXPLite(QString::fromUtf8(c.path)).Compare(tag.get()), c.matches);
    }
}

TEST(TXPLite, EmptyPathMatchesEvenNoTag)
{
    // A path without steps has nothing to fail, so it accepts even null; once there is a step,
    // null is an ordinary mismatch.
    EXPECT_TRUE(TXPLite().Compare(nullptr));
    EXPECT_FALSE(TXPLite(QStringLiteral("/iq")).Compare(nullptr));
}

TEST(TXPLite, ParsedSteps)
{
    // The slash in "a/b" is quoted and does not split, "//" marks the step after it as recursive
    // instead of adding an empty one, and the doubled quote in "c""d" stands for one quote
    // character. That leaves three steps: iq, x and item.
    const TXPLite p(QStringLiteral(R"(/iq//x[@xmlns="a/b"][@type="c""d"]/item@jid)"));
    ASSERT_EQ(p.Steps().size(), 3u);
    EXPECT_EQ(p.Steps()[0].Name(), QStringLiteral("iq"));
    EXPECT_FALSE(p.Steps()[0].IsRecursive());
    EXPECT_EQ(p.Steps()[1].Name(), QStringLiteral("x"));
    EXPECT_TRUE(p.Steps()[1].IsRecursive());
    ASSERT_EQ(p.Steps()[1].Predicates().size(), 2u);
    // Predicates do not keep their written order: type comes out before xmlns, although the path
    // names xmlns first.
    EXPECT_EQ(p.Steps()[1].Predicates()[0], TXPMatch::Predicate(QStringLiteral("type"), QStringLiteral("c\"d")));
    EXPECT_EQ(p.Steps()[1].Predicates()[1], TXPMatch::Predicate(QStringLiteral("xmlns"), QStringLiteral("a/b")));
    EXPECT_EQ(p.Steps()[2].Name(), QStringLiteral("item"));
    // "@jid" after the name becomes a predicate with an empty value, which Compare accepts with or
    // without the attribute. On the last step of a QueryXPData path it selects the attribute to
    // read.
    EXPECT_EQ(p.Steps()[2].Predicates()[0], TXPMatch::Predicate(QStringLiteral("jid"), QString()));
}

TEST(TXPLite, ApostropheRunEndsOnlyAtADoubleQuote)
{
    // The apostrophe opens a run that the "/" cannot split; the run ends at
    // the double quote, so this is one step.
    EXPECT_EQ(TXPLite(QStringLiteral("/a'/b\"/c")).Steps().size(), 2u);
}

TEST(TXPLite, QueryTags)
{
    const auto t = ParseTag(QStringLiteral(
        "<iq><query id='q'><item id='1'/><item id='2' type='a'/><x><item id='n'/></x></query><query id='r'><item id='3'/></query></iq>"));
    // Item n sits under x, not directly under query, so a plain step misses it, while "//item"
    // below finds it in document order between 2 and 3.
    EXPECT_EQ(Ids(t->QueryXPTags(QStringLiteral("/iq/query/item"))), QStringList({"1", "2", "3"}));
    EXPECT_EQ(Ids(t->QueryXPTags(QStringLiteral(R"(/iq/query/item[@type="A"])"))), QStringList({"2"}));
    EXPECT_EQ(t->QueryXPTag(QStringLiteral("/iq/query/item"))->GetAttribute(QStringLiteral("id")), QStringLiteral("1"));
    EXPECT_EQ(t->QueryXPTag(QStringLiteral("/iq/none")), nullptr);
    EXPECT_EQ(Ids(t->QueryXPTags(QStringLiteral("/iq/*"))), QStringList({"q", "r"}));
    EXPECT_EQ(Ids(t->QueryXPTags(QStringLiteral("//item"))), QStringList({"1", "2", "n", "3"}));
    const TXPLite prepared(QStringLiteral("/iq/query/item"));
    EXPECT_EQ(t->QueryXPLiteTag(prepared)->GetAttribute(QStringLiteral("id")), QStringLiteral("1"));
}

TEST(TXPLite, RecursiveStepFindsOnlyOuterElements)
{
    const auto t = ParseTag(QStringLiteral("<r><a id='1'><a id='1.1'/></a><b><a id='2'><a id='2.1'/></a></b></r>"));
    // The search does not continue inside a match, so 1.1 and 2.1 are absent; QueryRecursiveTags
    // with false behaves the same way.
    EXPECT_EQ(Ids(t->QueryXPTags(QStringLiteral("//a"))), QStringList({"1", "2"}));
}

TEST(TXPLite, EveryContextContributesInOrder)
{
    const auto t = ParseTag(QStringLiteral("<r><x><x><y id='1'/></x></x></r>"));
    // Step "//x" from r gives the outer x; "//y" below it finds y once.
    EXPECT_EQ(Ids(t->QueryXPTags(QStringLiteral("/r//x//y"))), QStringList({"1"}));
    const auto u = ParseTag(QStringLiteral("<r><p><q/></p><p><q/></p><s id='1'/></r>"));
    // Both p elements are carried on to the next step and each adds its q, which makes 2; s does
    // not fit the p step and drops out.
    EXPECT_EQ(u->QueryXPTags(QStringLiteral("/r/p/q")).Count(), 2);
}

TEST(TXPLite, QueryData)
{
    const auto iq = ParseTag(QStringLiteral("<iq><query xmlns='jabber:iq:auth'><username> bob </username><resource>r</resource></query></iq>"));
    EXPECT_EQ(iq->QueryXPData(QStringLiteral("/iq/query@xmlns")), QStringLiteral("jabber:iq:auth"));
    EXPECT_EQ(iq->QueryXPData(QStringLiteral("/iq/query/username")), QStringLiteral("bob"));
    // Several matches are joined without a separator, each trimmed first: " bob " and "r" give
    // "bobr".
    EXPECT_EQ(iq->QueryXPData(QStringLiteral("/iq/query/*")), QStringLiteral("bobr"));
    EXPECT_EQ(iq->QueryXPData(QStringLiteral("/iq/query/none")), QString());
    const auto bare = ParseTag(QStringLiteral("<iq/>"));
    EXPECT_EQ(bare->QueryXPData(QStringLiteral("/iq/query@xmlns")), QString());
}

TEST(TXPLite, QuotedForeignText)
{
    // Quoting doubles each double quote, here three into six, so that text from elsewhere cannot
    // end the quoted value early.
    EXPECT_EQ(XPLiteQuote(QStringLiteral(R"(a"b"")")), QStringLiteral(R"(a""b"""")"));
    const QString jid = QStringLiteral(R"(we"ird@host)");
    // The path becomes /message[@from="we""ird@host*"]. The star is added after quoting and before
    // the closing quote, so it acts as the prefix mark and lets "/res" follow.
    const TXPLite p(QStringLiteral("/message[@from=\"") + XPLiteQuote(jid) + QStringLiteral("*\"]"));
    auto m = std::make_unique<TXMLTag>(QStringLiteral("message"));
    m->SetAttribute(QStringLiteral("from"), jid + QStringLiteral("/res"));
    EXPECT_TRUE(p.Compare(m.get()));
    m->SetAttribute(QStringLiteral("from"), QStringLiteral("other@host/res"));
    EXPECT_FALSE(p.Compare(m.get()));
}
