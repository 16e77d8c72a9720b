/*
 * Checks how TXMLTag writes, stores, finds, removes and copies its content. A table of builders
 * with expected text feeds two tests: one compares the serialised text exactly, the other parses
 * it again. The remaining tests build a tag in code or read one with ParseTag, then look at single
 * operations. Some results depend on the order of calls, because one tag is changed step by step
 * and its namespace is remembered after the first read.
 */
#include "TXMLTag.h"
#include "XmlTestUtil.h"

#include <functional>
#include <gtest/gtest.h>

namespace {

// One row: a builder and the exact text its tree must serialise to. The tree is built on demand,
// so the two tests over the table get separate trees.
struct GoldenCase
{
    const char* name;
    std::function<std::unique_ptr<TXMLTag>()> build;
    const char* xml;
};

const GoldenCase kGolden[] = {
    {"iq attributes sorted by name",
     [] {
         auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
         iq->SetAttribute(QStringLiteral("type"), QStringLiteral("get"));
         iq->SetAttribute(QStringLiteral("to"), QStringLiteral("a@b"));
         iq->SetAttribute(QStringLiteral("id"), QStringLiteral("7"));
         return iq;
     },
     R"(<iq id="7" to="a@b" type="get"/>)"},
    {"ordinal order, capitals first",
     [] {
         auto t = std::make_unique<TXMLTag>(QStringLiteral("a"));
         // Ordinal order goes by character code: "A" is 0x41, "B" 0x42, "_" 0x5F, "a" 0x61, "b"
         // 0x62 and "x" 0x78, so the underscore lands between the capitals and the small letters.
         for (const char* n : {"b", "B", "a", "A", "xmlns", "_"})
             t->SetAttribute(QString::fromLatin1(n), QStringLiteral("1"));
         return t;
     },
     R"(<a A="1" B="1" _="1" a="1" b="1" xmlns="1"/>)"},
    {"empty element", [] { return std::make_unique<TXMLTag>(QStringLiteral("presence")); }, "<presence/>"},
    {"inserted XML only",
     [] {
         auto t = std::make_unique<TXMLTag>(QStringLiteral("x"));
         t->AddInsertedXML(QStringLiteral("<raw a='1'/>"));
         return t;
     },
     "<x><raw a='1'/></x>"},
    {"inserted XML after the children",
     [] {
         auto t = std::make_unique<TXMLTag>(QStringLiteral("x"));
         // The raw XML is added before the child yet expected after it, so the order of these two
         // calls does not show in the output.
         t->AddInsertedXML(QStringLiteral("<i/>"));
         t->AddTag(QStringLiteral("c"));
         return t;
     },
     "<x><c/><i/></x>"},
    {"attribute escaping",
     [] {
         auto t = std::make_unique<TXMLTag>(QStringLiteral("a"));
         // The special characters become entities, and the ready-made "&amp;" is not taken as one:
         // its ampersand is escaped again, giving "&amp;amp;". Callers must therefore pass plain,
         // unescaped values.
         t->SetAttribute(QStringLiteral("v"), QStringLiteral("\"<>'& &amp;"));
         return t;
     },
     R"(<a v="&quot;&lt;&gt;&apos;&amp; &amp;amp;"/>)"},
    {"attribute set twice",
     [] {
         auto t = std::make_unique<TXMLTag>(QStringLiteral("a"));
         t->SetAttribute(QStringLiteral("z"), QStringLiteral("1"));
         t->SetAttribute(QStringLiteral("m"), QStringLiteral("1"));
         t->SetAttribute(QStringLiteral("z"), QStringLiteral("2"));
         return t;
     },
     R"(<a m="1" z="2"/>)"},
    {"message with body and event",
     [] {
         auto m = std::make_unique<TXMLTag>(QStringLiteral("message"));
         m->SetAttribute(QStringLiteral("to"), QStringLiteral("bob@host"));
         m->SetAttribute(QStringLiteral("type"), QStringLiteral("chat"));
         m->AddBasicTag(QStringLiteral("body"), QStringLiteral("a < b & c"));
         TXMLTag* x = m->AddTag(QStringLiteral("x"));
         x->SetAttribute(QStringLiteral("xmlns"), QStringLiteral("jabber:x:event"));
         x->AddTag(QStringLiteral("composing"));
         return m;
     },
     R"(<message to="bob@host" type="chat"><body>a &lt; b &amp; c</body><x xmlns="jabber:x:event"><composing/></x></message>)"},
    {"unicode text kept",
     [] { return std::make_unique<TXMLTag>(QStringLiteral("body"), QStringLiteral("中文 😀 ü")); },
     "<body>中文 😀 ü</body>"},
    {"markup-like text kept as text",
     [] { return std::make_unique<TXMLTag>(QStringLiteral("b"), QStringLiteral("<![CDATA[x]]>")); },
     "<b>&lt;![CDATA[x]]&gt;</b>"},
    {"entity-like text escaped again",
     [] { return std::make_unique<TXMLTag>(QStringLiteral("b"), QStringLiteral("&amp; &lt; &#169;")); },
     "<b>&amp;amp; &amp;lt; &amp;#169;</b>"},
    {"empty text child",
     [] { return std::make_unique<TXMLTag>(QStringLiteral("b"), QString()); },
     "<b></b>"},
};

} // namespace

TEST(TXMLTagGolden, Table)
{
    for (const GoldenCase& c : kGolden) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.build()->XML(), QString::fromUtf8(c.xml));
    }
}

// Checks just the absence of a parse error and the root's name; a lost attribute or child would
// show up in the table test, not here.
TEST(TXMLTagGolden, SerialisationIsWellFormed)
{
    for (const GoldenCase& c : kGolden) {
        SCOPED_TRACE(c.name);
        const std::unique_ptr<TXMLTag> built = c.build();
        TXMLTagParser parser;
        parser.ParseString(built->XML(), QString());
        EXPECT_EQ(parser.ErrorCondition(), QString());
        const std::unique_ptr<TXMLTag> parsed = parser.PopTag();
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->GetName(), built->GetName());
    }
}

TEST(TXMLTagGolden, TextAndAttributesReadBackAsTheyWere)
{
    // Texts that look like markup, CDATA or entities must come back unchanged, both as text and as
    // an attribute value. Data() trims, so a text with outer spaces would not compare equal; none
    // of these has them.
    for (const char* text : {"<![CDATA[x]]>", "<![cdata[p]]>q]]>r", "&amp;", "&lt;", "&gt;", "&quot;&apos;", "\"'",
                             "a &amp; <b> &lt;![CDATA[ ]]&gt; &#169;"}) {
        SCOPED_TRACE(text);
        TXMLTag built(QStringLiteral("b"), QString::fromUtf8(text));
        built.SetAttribute(QStringLiteral("v"), QString::fromUtf8(text));
        const std::unique_ptr<TXMLTag> parsed = ParseTag(built.XML());
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->Data(), QString::fromUtf8(text));
        EXPECT_EQ(parsed->GetAttribute(QStringLiteral("v")), QString::fromUtf8(text));
    }
}

TEST(TXMLTag, SetAttributeKeepsOnePair)
{
    TXMLTag t(QStringLiteral("a"));
    t.SetAttribute(QStringLiteral("k"), QStringLiteral("1"));
    t.SetAttribute(QStringLiteral("k"), QStringLiteral("2"));
    ASSERT_EQ(t.Attributes().size(), 1u);
    EXPECT_EQ(t.GetAttribute(QStringLiteral("k")), QStringLiteral("2"));
    // Lookup is case-sensitive, and a missing name gives an empty string. Comparing with QString()
    // cannot tell null from empty, as Qt treats the two as equal.
    EXPECT_EQ(t.GetAttribute(QStringLiteral("K")), QString());
    EXPECT_EQ(t.GetAttribute(QStringLiteral("missing")), QString());
}

TEST(TXMLTag, DataIsTheFirstTextTrimmed)
{
    EXPECT_EQ(ParseTag(QStringLiteral("<a>  word  </a>"))->Data(), QStringLiteral("word"));
    EXPECT_EQ(ParseTag(QStringLiteral("<a><b>inner</b>after<c/>later</a>"))->Data(), QStringLiteral("after"));
    EXPECT_EQ(ParseTag(QStringLiteral("<a><b/></a>"))->Data(), QString());
    TXMLTag t(QStringLiteral("a"));
    // Trimming goes further than QString::trimmed, which would stop at the control character \x01
    // because it is not white space.
    t.AddCData(QStringLiteral("\x01\t x \r\n"));
    EXPECT_EQ(t.Data(), QStringLiteral("x"));
}

TEST(TXMLTag, ChildLookupIsExactAndTrimsTheName)
{
    auto t = ParseTag(QStringLiteral("<q><item n='1'/><Item n='2'/><item n='3'/>text</q>"));
    // The name asked for is trimmed, " item " to "item", but compared with case: "ITEM" finds
    // nothing, and "Item" is a different element, so "item" counts 2 of the 3 child elements.
    EXPECT_EQ(t->GetFirstTag(QStringLiteral(" item "))->GetAttribute(QStringLiteral("n")), QStringLiteral("1"));
    EXPECT_EQ(t->GetFirstTag(QStringLiteral("ITEM")), nullptr);
    EXPECT_TRUE(t->TagExists(QStringLiteral("Item")));
    EXPECT_EQ(t->QueryTags(QStringLiteral("item")).Count(), 2);
    EXPECT_EQ(t->ChildTags().Count(), 3);
    // The text node is not counted, so the valid indexes are 0 to 2; one outside them on either
    // side gives null.
    EXPECT_EQ(t->ChildTags().Get(3), nullptr);
    EXPECT_EQ(t->ChildTags().Get(-1), nullptr);
    EXPECT_EQ(t->GetBasicText(QStringLiteral("none")), QString());
}

TEST(TXMLTag, BuildingSetsParents)
{
    TXMLTag root(QStringLiteral("r"));
    TXMLTag* child = root.AddBasicTag(QStringLiteral("c"), QStringLiteral("v"));
    EXPECT_EQ(child->Parent(), &root);
    EXPECT_EQ(root.GetBasicText(QStringLiteral("c")), QStringLiteral("v"));
    // AppendTag takes over a ready-made tag and returns it as a TXMLNode, hence the cast below.
    // Unlike the child from AddBasicTag, it has a null Parent() although it is serialised as a
    // child, so code that walks upwards cannot rely on it.
    TXMLNode* appended = root.AppendTag(std::make_unique<TXMLTag>(QStringLiteral("d")));
    EXPECT_EQ(static_cast<TXMLTag*>(appended)->Parent(), nullptr);
    EXPECT_EQ(root.XML(), QStringLiteral("<r><c>v</c><d/></r>"));
}

TEST(TXMLTag, RemovingAndClearing)
{
    auto t = ParseTag(QStringLiteral("<r>a<x/>b<y/></r>"));
    auto other = ParseTag(QStringLiteral("<o><x/></o>"));
    // Removal goes by identity, not by name: this x belongs to another tree, so t keeps its four
    // nodes a, x, b and y.
    t->RemoveTag(other->GetFirstTag(QStringLiteral("x")));
    EXPECT_EQ(t->Nodes().size(), 4u);
    t->RemoveTag(t->GetFirstTag(QStringLiteral("y")));
    EXPECT_EQ(t->XML(), QStringLiteral("<r>a<x/>b</r>"));
    t->ClearTags();
    EXPECT_EQ(t->XML(), QStringLiteral("<r>ab</r>"));
    t->AddTag(QStringLiteral("z"));
    t->ClearCData();
    EXPECT_EQ(t->XML(), QStringLiteral("<r><z/></r>"));
}

TEST(TXMLTag, CopyKeepsElementsThenFirstTextThenAttributes)
{
    auto source = ParseTag(QStringLiteral("<m to='x'>  hi <c a='1'/>there<![CDATA[cd]]></m>"));
    source->AddInsertedXML(QStringLiteral("<raw/>"));
    const auto copy = TXMLTag::CreateCopy(*source);
    // The copy holds the elements first, then the first text, trimmed: "  hi " becomes "hi" behind
    // c. The later text "there", the CDATA part and the inserted XML are dropped.
    EXPECT_EQ(copy->XML(), QStringLiteral(R"(<m to="x"><c a="1"></c>hi</m>)"));
    EXPECT_EQ(copy->Parent(), nullptr);
    EXPECT_EQ(copy->GetFirstTag(QStringLiteral("c"))->Parent(), copy.get());

    const auto cdata = TXMLTag::CreateCopy(TXMLTag(QStringLiteral("b"), QStringLiteral("<![CDATA[x]]>")));
    EXPECT_EQ(cdata->XML(), QStringLiteral("<b>&lt;![CDATA[x]]&gt;</b>"));
    // A copy gains a text node even when its source has none, so an empty element prints as an
    // open and close pair, like c above.
    EXPECT_EQ(TXMLTag::CreateCopy(TXMLTag(QStringLiteral("e")))->XML(), QStringLiteral("<e></e>"));
}

TEST(TXMLTag, NamespaceIsOwnOrFirstChildsAndCached)
{
    auto own = ParseTag(QStringLiteral("<iq xmlns='jabber:client'><query xmlns='jabber:iq:roster'/></iq>"));
    EXPECT_EQ(own->Namespace(), QStringLiteral("jabber:client"));
    auto skip = ParseTag(QStringLiteral("<iq xmlns='jabber:client'><a/><query xmlns='jabber:iq:roster'/></iq>"));
    // With true the tag's own xmlns is passed over and the children are tried: a has none, so
    // query supplies it. Grandchildren are not searched, as the next case shows.
    EXPECT_EQ(skip->Namespace(true), QStringLiteral("jabber:iq:roster"));
    auto deep = ParseTag(QStringLiteral("<iq><a><b xmlns='deep'/></a></iq>"));
    EXPECT_EQ(deep->Namespace(), QString());
    // The namespace was already read at the top of this test, so this change no longer reaches
    // Namespace(). Without that earlier read the expectation below would not test the cache.
    own->SetAttribute(QStringLiteral("xmlns"), QStringLiteral("changed"));
    EXPECT_EQ(own->Namespace(), QStringLiteral("jabber:client"));
}

TEST(TXMLTag, RecursiveSearch)
{
    auto t = ParseTag(QStringLiteral("<r><x id='1'><x id='inner'/></x><a><x id='2'/><b><x id='3'/></b></a><c><x id='4'/><x id='5'/></c></r>"));
    QStringList ids;
    for (const TXMLTag* x : t->QueryRecursiveTags(QStringLiteral("x"), false))
        ids << x->GetAttribute(QStringLiteral("id"));
    // The search does not go on inside a match, so "inner" is absent; the other matches come in
    // document order.
    EXPECT_EQ(ids, QStringList({"1", "2", "3", "4", "5"}));

    ids.clear();
    for (const TXMLTag* x : t->QueryRecursiveTags(QStringLiteral("x"), true))
        ids << x->GetAttribute(QStringLiteral("id"));
    EXPECT_EQ(ids, QStringList({"1"}));

    ids.clear();
    for (const TXMLTag* x : t->GetFirstTag(QStringLiteral("a"))->QueryRecursiveTags(QStringLiteral("x"), true))
        ids << x->GetAttribute(QStringLiteral("id"));
    EXPECT_EQ(ids, QStringList({"2"}));

    ids.clear();
    auto noDirect = ParseTag(QStringLiteral("<r><a><x id='1'/><x id='2'/></a><b><x id='3'/></b></r>"));
    for (const TXMLTag* x : noDirect->QueryRecursiveTags(QStringLiteral("x"), true))
        ids << x->GetAttribute(QStringLiteral("id"));
    // With no x directly under r, the search goes down each branch and takes the first one there:
    // 1 from a, without its sibling 2, and 3 from b.
    EXPECT_EQ(ids, QStringList({"1", "3"}));
}
