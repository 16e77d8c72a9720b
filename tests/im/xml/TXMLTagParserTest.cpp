/*
 * Checks TXMLTagParser in its two ways of working. ParseString, ParseUtf8 and ParseFile take a
 * whole text; StartStream followed by PushStream takes bytes as they arrive. Both put finished
 * top-level elements into one queue, which the tests empty with PopTag or DrainXML and compare as
 * XML text. The stream tests also cover the limits on stanza size and depth, and separate what is
 * skipped from what ends the stream for good.
 */
#include "TXMLTagParser.h"
#include "XmlTestUtil.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

const char kHeader[] =
    "<stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' from='host' id='s1' version='1.0'>";
// The header as it comes out of the queue: its attributes sorted and in double quotes, and the
// element closed at once, because the stream's root is queued on its start tag and not on its end.
const char kHeaderXML[] =
    R"(<stream:stream from="host" id="s1" version="1.0" xmlns="jabber:client" xmlns:stream="http://etherx.jabber.org/streams"/>)";

struct ParseCase
{
    const char* name;
    const char* text;
    // An element of this name is queued or closed as soon as its start tag is read; empty means no
    // element is treated so.
    const char* root;
    // The elements left in the queue, in order, written back as XML.
    QStringList expected;
};

// An element is queued only when it is complete. A stream header without a root name given
// therefore yields nothing, since its end tag never comes. With the root name "s:s", the nested
// <s:s a='1'> closes at its start tag, and its child <c/> ends up beside it, under <m>.
const ParseCase kParseCases[] = {
    {"two empty elements", "<a/><b x='1'/>", "", {"<a/>", R"(<b x="1"/>)"}},
    {"stream header then a stanza", "<?xml version='1.0'?><stream:stream xmlns='jabber:client' xmlns:stream='http://etherx.jabber.org/streams' from='host' id='s1' version='1.0'><message><body>hi</body></message>",
     "stream:stream", {kHeaderXML, "<message><body>hi</body></message>"}},
    {"header without a root name stays open", "<stream:stream><message/>", "", {}},
    {"blank text dropped", "  \n <a> \r\n\t </a> ", "", {"<a/>"}},
    {"text kept untrimmed", "<a>  word  </a>", "", {"<a>  word  </a>"}},
    {"unfinished tree dropped", "<a><b>", "", {}},
    {"finished kept, unfinished dropped", "<a/><b><c/>", "", {"<a/>"}},
    {"cdata becomes text", "<a><![CDATA[x<y]]></a>", "", {"<a>x&lt;y</a>"}},
    {"escaped markup stays text", "<a>&lt;![CDATA[x]]&gt;</a>", "", {"<a>&lt;![CDATA[x]]&gt;</a>"}},
    {"escaped entities stay text", "<a v='&amp;amp;'>&amp;amp; &amp;lt; &lt;</a>", "", {R"(<a v="&amp;amp;">&amp;amp; &amp;lt; &lt;</a>)"}},
    {"references resolved", "<a v='&lt;&#x4E2D;&quot;'>&amp;&#169;</a>", "", {R"(<a v="&lt;中&quot;">&amp;©</a>)"}},
    {"comments and instructions skipped", "<a>x<!-- c -->y<?pi z?></a><!-- top -->", "", {"<a>xy</a>"}},
    {"empty text", "", "", {}},
    {"declaration and byte-order mark", "\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<prefs><a/></prefs>", "", {"<prefs><a/></prefs>"}},
    {"style sheet instruction", "<?xml version='1.0'?><?xml-stylesheet type='text/xsl' href='log.xsl'?><log/>", "", {"<log/>"}},
    {"cut-off declaration", "<?xml version='1.0'", "", {}},
    {"prefixes taken as names", "<x:a xmlns:x='urn:x'><y:b/></x:a>", "", {R"(<x:a xmlns:x="urn:x"><y:b/></x:a>)"}},
    {"attributes sorted", "<iq type='get' to='a' id='1'/>", "", {R"(<iq id="1" to="a" type="get"/>)"}},
    {"root name nested in a stanza closes at once", "<m><s:s a='1'><c/></s:s></m>", "s:s", {R"(<m><s:s a="1"/><c/></m>)"}},
    {"unicode text", "<b>中文 😀</b>", "", {"<b>中文 😀</b>"}},
    // expat stops at the first fault: what was finished before it is kept.
    {"mismatched end tag stops", "<a/><b></c><d/>", "", {"<a/>"}},
    {"end tag without element stops", "</x><a/>", "", {}},
    {"two roots before the fault", "<a/><b/><<", "", {"<a/>", "<b/>"}},
};

} // namespace

TEST(TXMLTagParser, ParseStringTable)
{
    for (const ParseCase& c : kParseCases) {
        SCOPED_TRACE(c.name);
        // One parser takes the text twice, also in the rows with a fault, so a failed parse must
        // leave nothing behind that changes the next one.
        TXMLTagParser parser;
        parser.ParseString(QString::fromUtf8(c.text), QString::fromUtf8(c.root));
        EXPECT_EQ(DrainXML(parser), c.expected);
        // Text that is UTF-8 already gives the same elements.
        parser.ParseUtf8(QByteArrayView(c.text), QString::fromUtf8(c.root));
        EXPECT_EQ(DrainXML(parser), c.expected);
    }
}

// Names and short values are shared between elements that repeat them: each
// element still holds exactly its own, whatever order the values come in,
// past the number of names kept and for values too long to keep.
TEST(TXMLTagParser, RepeatedNamesAndValuesStayApart)
{
    const QString longValue(100, u'v');
    QString text;
    QStringList expected;
    const QStringList values = {QStringLiteral("a"), QStringLiteral("b"), QStringLiteral("a"), QStringLiteral("c"),
                                QStringLiteral("c"), QStringLiteral("中"), longValue, longValue + u'w', QString()};
    // With 700 rounds over 600 names, n0 to n99 come round a second time, and with other values:
    // n0 has "a" in round 0 and the long value in round 600, as 600 % 9 is 6.
    for (int i = 0; i < 700; ++i) {
        const QString value = values[i % values.size()];
        const QString name = QStringLiteral("n%1").arg(i % 600);
        text += QStringLiteral("<m %1='%2' k='%3' x='%4'/>").arg(name, value, values[(i + 1) % values.size()], QString::number(i));
        // Attributes come back sorted, so k stands before the n name although it was written after
        // it.
        expected << QStringLiteral("<m k=\"%3\" %1=\"%2\" x=\"%4\"/>").arg(name, value, values[(i + 1) % values.size()], QString::number(i));
    }
    TXMLTagParser parser;
    parser.ParseUtf8(text.toUtf8(), QString());
    EXPECT_EQ(DrainXML(parser), expected);
}

TEST(TXMLTagParser, TextNodesAreSeparatedByCDataAndComments)
{
    const auto tag = ParseTag(QStringLiteral("<a>x<![CDATA[y]]>z<!--c-->w</a>"));
    // The CDATA section and the comment each break the run of text, giving the nodes x, y, z and
    // w. Written back as XML they would run together as "xyzw", so the nodes have to be counted.
    ASSERT_EQ(tag->Nodes().size(), 4u);
    EXPECT_EQ(tag->Nodes()[1]->GetName(), QStringLiteral("#TEXT"));
}

TEST(TXMLTagParser, MalformedTextReportsWhy)
{
    TXMLTagParser parser;
    parser.ParseString(QStringLiteral("<a></b>"), QString());
    EXPECT_EQ(parser.ErrorCondition(), QStringLiteral("not-well-formed"));
    EXPECT_FALSE(parser.ErrorText().isEmpty());
    parser.ParseString(QStringLiteral("<a/>"), QString());
    // A new parse clears the error of the one before. The count of 1 shows that the faulty text
    // queued nothing.
    EXPECT_EQ(parser.ErrorCondition(), QString());
    EXPECT_EQ(parser.Count(), 1);
}

TEST(TXMLTagParser, QueueCarriesOverAndClears)
{
    TXMLTagParser parser;
    parser.ParseString(QStringLiteral("<a/>"), QString());
    // A second parse adds to the queue and does not replace it. Elements leave in the order they
    // came; Clear drops the <b/> still waiting, and popping from an empty queue gives null.
    parser.ParseString(QStringLiteral("<b/>"), QString());
    EXPECT_EQ(parser.Count(), 2);
    EXPECT_EQ(parser.PopTag()->GetName(), QStringLiteral("a"));
    parser.Clear();
    EXPECT_EQ(parser.PopTag(), nullptr);
}

TEST(TXMLTagParser, Files)
{
    QTemporaryDir dir;
    TXMLTagParser parser;
    parser.ParseString(QStringLiteral("<kept/>"), QString());
    // A file that is not there leaves the queue as it was, with <kept/> still in it.
    parser.ParseFile(dir.filePath(QStringLiteral("missing.xml")));
    EXPECT_EQ(parser.Count(), 1);
    parser.Clear();

    QFile empty(dir.filePath(QStringLiteral("empty.xml")));
    ASSERT_TRUE(empty.open(QIODevice::WriteOnly));
    empty.close();
    // A file without content adds no element.
    parser.ParseFile(empty.fileName());
    EXPECT_EQ(parser.Count(), 0);

    QFile prefs(dir.filePath(QStringLiteral("prefs.xml")));
    ASSERT_TRUE(prefs.open(QIODevice::WriteOnly));
    // A byte-order mark, CRLF line ends and indentation must leave no trace: the blank text
    // between the elements is dropped.
    prefs.write("\xEF\xBB\xBF<?xml version=\"1.0\"?>\r\n<zarnim>\r\n  <name>张三</name>\r\n</zarnim>\r\n");
    prefs.close();
    parser.ParseFile(prefs.fileName());
    EXPECT_EQ(DrainXML(parser), QStringList({"<zarnim><name>张三</name></zarnim>"}));
}

// ---- streams ---------------------------------------------------------------

namespace {

// Builds a stream that yields seven elements: the header, the features, a message, a presence, an
// iq, a nested message and a last presence. The blanks between them and the closing stream tag
// yield none.
QByteArray RecordedStream()
{
    QByteArray s = "<?xml version='1.0'?>";
    s += kHeader;
    s += "<stream:features><mechanisms xmlns='urn:ietf:params:xml:ns:xmpp-sasl'/></stream:features>";
    s += "    ";  // keep-alive
    s += "<message from='a@b/r' to='c@d' type='chat' id='m1'><body>你好, wörld &amp; &lt;tags&gt; 😀</body>"
         "<x xmlns='jabber:x:event'><composing/></x></message>\n";
    s += "<presence from='a@b/r'><show>away</show><status><![CDATA[out <for> lunch]]></status></presence>";
    s += "<iq type='result' id='i1'><query xmlns='jabber:iq:roster'><item jid='x@y' name='X &quot;Y&quot;'/>"
         "<item jid='z@y'><group>朋友</group></item></query></iq>";
    // The inner end tag has the stanza's own name but must not finish it, so the end has to be
    // found by depth and not by name.
    s += "<message><message>nested same name</message></message>";
    s += "<presence type='unavailable'/>";
    s += "</stream:stream>";
    return s;
}

QStringList FeedInChunks(const QByteArray& bytes, qsizetype chunk, TXMLTagParser& parser)
{
    // StartStream comes before the first push. The last piece is cut to what is left, as sliced
    // must not reach past the end.
    parser.StartStream();
    for (qsizetype at = 0; at < bytes.size(); at += chunk)
        EXPECT_TRUE(parser.PushStream(QByteArrayView(bytes).sliced(at, std::min(chunk, bytes.size() - at)))) << parser.ErrorText().toStdString();
    return DrainXML(parser);
}

} // namespace

TEST(TXMLTagParserStream, SameStanzasWhateverTheChunkSize)
{
    const QByteArray stream = RecordedStream();
    TXMLTagParser whole;
    // The stream pushed in one piece gives the reference. Some of its elements are checked
    // literally below, so that the comparison by chunk size does not rest on the parser alone.
    const QStringList expected = FeedInChunks(stream, stream.size(), whole);
    ASSERT_EQ(expected.size(), 7);
    EXPECT_EQ(expected[0], QString::fromUtf8(kHeaderXML));
    EXPECT_EQ(expected[2], QStringLiteral(
        R"(<message from="a@b/r" id="m1" to="c@d" type="chat"><body>你好, wörld &amp; &lt;tags&gt; 😀</body><x xmlns="jabber:x:event"><composing/></x></message>)"));
    EXPECT_EQ(expected[3], QStringLiteral("<presence from=\"a@b/r\"><show>away</show><status>out &lt;for&gt; lunch</status></presence>"));
    EXPECT_EQ(expected[5], QStringLiteral("<message><message>nested same name</message></message>"));
    // These sizes put the cuts inside tags, entities, CDATA marks and characters. At size 1, each
    // multi-byte UTF-8 character is split between pushes, and the parser must carry the unfinished
    // part over.
    for (qsizetype chunk = 1; chunk <= 97; ++chunk) {
        SCOPED_TRACE(chunk);
        TXMLTagParser parser;
        EXPECT_EQ(FeedInChunks(stream, chunk, parser), expected);
        EXPECT_FALSE(parser.StreamFailed());
    }
}

TEST(TXMLTagParserStream, StanzaArrivesWithItsLastByte)
{
    TXMLTagParser parser;
    parser.StartStream();
    parser.PushStream(kHeader);
    EXPECT_EQ(parser.Count(), 1);
    parser.PopTag();
    // Everything but the final ">" has been pushed, so nothing may be queued yet; the single byte
    // that follows must release the stanza without waiting for more input.
    parser.PushStream("<message><body>hi</body></message");
    EXPECT_EQ(parser.Count(), 0);
    parser.PushStream(">");
    EXPECT_EQ(parser.Count(), 1);
    parser.PushStream("<presence type='probe' to='a@b'/");
    EXPECT_EQ(parser.Count(), 1);
    parser.PushStream(">");
    EXPECT_EQ(parser.Count(), 2);
    parser.PushStream("    ");
    parser.PushStream("</stream:stream>");
    // Neither the blanks nor the end of the stream adds an element, and a properly closed stream
    // does not count as failed.
    EXPECT_EQ(parser.Count(), 2);
    EXPECT_FALSE(parser.StreamFailed());
}

namespace {

// Pushes the bytes in pieces of `chunk` bytes until the stream fails.
bool PushInChunks(TXMLTagParser& parser, const QByteArray& bytes, qsizetype chunk)
{
    bool ok = true;
    // Stops at the first refused piece. Unlike FeedInChunks, it leaves StartStream to the caller
    // and reports failure instead of expecting success.
    for (qsizetype at = 0; at < bytes.size() && ok; at += chunk)
        ok = parser.PushStream(QByteArrayView(bytes).sliced(at, std::min(chunk, bytes.size() - at)));
    return ok;
}

} // namespace

TEST(TXMLTagParserStream, OversizedStanzaIsSkippedAndTheStreamGoesOn)
{
    TXMLTagParser::Limits limits;
    // A small cap keeps the test data short. The cap counts bytes as received: 300 times "&amp;"
    // is only 300 characters of text but 1500 bytes, so that stanza is skipped too.
    limits.MaxStanzaBytes = 1000;
    struct Case
    {
        const char* name;
        QByteArray stanza;
    };
    // Each stanza is read to its end and dropped; what is queued in its place
    // names its size and keeps its start tag.
    const Case cases[] = {
        {"long text", "<message from='a@b/r' id='m1'><body>" + QByteArray(2000, 'x') + "</body></message>"},
        {"many children", "<message from='a@b/r' id='m1'>" + QByteArray("<a/>").repeated(400) + "</message>"},
        {"entity text", "<message from='a@b/r' id='m1'><body>" + QByteArray("&amp;").repeated(300) + "</body></message>"},
        {"text past the cap with its end tag", "<message from='a@b/r' id='m1'>" + QByteArray(990, 'x') + "</message>"},
    };
    for (const Case& c : cases) {
        // The smallest size spreads a stanza over many pushes, while the largest hands over the
        // whole stream at once; the result must not depend on it.
        for (qsizetype chunk : {qsizetype(7), qsizetype(512), qsizetype(1 << 20)}) {
            SCOPED_TRACE(std::string(c.name) + " in chunks of " + std::to_string(chunk));
            TXMLTagParser parser(limits);
            parser.StartStream();
            const QByteArray bytes = kHeader + QByteArray("<presence/>") + c.stanza + "<presence/>";
            const bool ok = PushInChunks(parser, bytes, chunk);
            EXPECT_TRUE(ok);
            EXPECT_FALSE(parser.StreamFailed());
            // The size covers the stanza from its start tag to its end tag. In the last row that
            // is 30 + 990 + 10 = 1030 bytes, just over the cap of 1000.
            const QString skipped = QStringLiteral(R"(<#oversized bytes="%1"><message from="a@b/r" id="m1"/></#oversized>)")
                                        .arg(c.stanza.size());
            EXPECT_EQ(DrainXML(parser), QStringList({QString::fromUtf8(kHeaderXML), "<presence/>", skipped, "<presence/>"}));
        }
    }
}

TEST(TXMLTagParserStream, OversizedStartTagEndsTheStream)
{
    TXMLTagParser::Limits limits;
    limits.MaxStanzaBytes = 1000;
    struct Case
    {
        const char* name;
        QByteArray stanza;
    };
    // One token above the cap cannot be read past without holding it whole.
    const Case cases[] = {
        {"long attribute", "<message a='" + QByteArray(2000, 'x') + "'/><presence/>"},
        {"long attribute never finished", "<message a='" + QByteArray(5000, 'x')},
        {"long attribute inside a stanza", "<message><body a='" + QByteArray(2000, 'x') + "'/></message><presence/>"},
    };
    // The second row never closes its quote, so the parser must give up on size alone, without
    // waiting for the end of the tag. In the third, the <message> already begun is not queued.
    for (const Case& c : cases) {
        for (qsizetype chunk : {qsizetype(7), qsizetype(512), qsizetype(1 << 20)}) {
            SCOPED_TRACE(std::string(c.name) + " in chunks of " + std::to_string(chunk));
            TXMLTagParser parser(limits);
            parser.StartStream();
            const QByteArray bytes = kHeader + QByteArray("<presence/>") + c.stanza;
            const bool ok = PushInChunks(parser, bytes, chunk);
            EXPECT_FALSE(ok);
            EXPECT_TRUE(parser.StreamFailed());
            EXPECT_EQ(parser.ErrorCondition(), QStringLiteral("policy-violation"));
            // What was finished before the failure can still be fetched.
            EXPECT_EQ(DrainXML(parser), QStringList({QString::fromUtf8(kHeaderXML), "<presence/>"}));
            // The failure is final: later bytes are refused and queue nothing, even when they are
            // well formed.
            EXPECT_FALSE(parser.PushStream("<presence/>"));
            EXPECT_EQ(parser.Count(), 0);
        }
    }
}

TEST(TXMLTagParserStream, ManyStanzasUnderTheCapPass)
{
    TXMLTagParser::Limits limits;
    limits.MaxStanzaBytes = 1000;
    TXMLTagParser parser(limits);
    parser.StartStream();
    ASSERT_TRUE(parser.PushStream(kHeader));
    // One stanza is 15 + 900 + 17 = 932 bytes, under the cap. With the 600 blanks pushed before
    // the next one it would come to 1532, so the count has to start afresh for each stanza and
    // leave the blanks out.
    const QByteArray stanza = "<message><body>" + QByteArray(900, 'x') + "</body></message>";
    for (int i = 0; i < 200; ++i) {
        ASSERT_TRUE(parser.PushStream(stanza));
        ASSERT_TRUE(parser.PushStream(QByteArray(600, ' ')));  // keep-alives between stanzas
    }
    // The 200 stanzas and the stream header.
    EXPECT_EQ(parser.Count(), 201);
}

TEST(TXMLTagParserStream, DefaultCapTakesAMegabyteStanza)
{
    TXMLTagParser parser;
    parser.StartStream();
    parser.PushStream(kHeader);
    // With its tags this stanza is 1,000,032 bytes and passes under the default cap. The second
    // one below, at 1,048,608 bytes, is over it.
    const QByteArray big = "<message><body>" + QByteArray(1000 * 1000, 'x') + "</body></message>";
    EXPECT_TRUE(parser.PushStream(big));
    EXPECT_EQ(parser.Count(), 2);
    const QByteArray tooBig = "<message><body>" + QByteArray(1024 * 1024, 'x') + "</body></message>";
    // The push still succeeds, because an oversized stanza is skipped and does not end the stream.
    EXPECT_TRUE(parser.PushStream(tooBig));
    ASSERT_EQ(parser.Count(), 3);
    parser.PopTag();
    parser.PopTag();
    EXPECT_EQ(parser.PopTag()->GetName(), QStringLiteral("#oversized"));
}

TEST(TXMLTagParserStream, BadInputEndsTheStream)
{
    struct Case
    {
        const char* name;
        QByteArray bytes;
        const char* condition;
    };
    // The conditions keep three kinds apart: XML that is broken, a document type, which is refused
    // even when well formed, and input that goes over a limit. In the first row C3 opens a
    // two-byte character, but 28 cannot continue it.
    const Case cases[] = {
        {"invalid UTF-8", QByteArray(kHeader) + "<message><body>\xC3\x28</body></message>", "not-well-formed"},
        {"overlong UTF-8", QByteArray(kHeader) + "<message><body>\xC0\xAF</body></message>", "not-well-formed"},
        {"mismatched tags", QByteArray(kHeader) + "<message></iq>", "not-well-formed"},
        {"unbound entity", QByteArray(kHeader) + "<message>&nbsp;</message>", "not-well-formed"},
        {"control character reference", QByteArray(kHeader) + "<message>&#1;</message>", "not-well-formed"},
        {"document type", "<?xml version='1.0'?><!DOCTYPE s [<!ENTITY a 'aaaa'>]>" + QByteArray(kHeader), "restricted-xml"},
        {"deep nesting", QByteArray(kHeader) + QByteArray("<a>").repeated(300), "policy-violation"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each row needs a parser of its own, since one whose stream has failed takes no more.
        TXMLTagParser parser;
        parser.StartStream();
        EXPECT_FALSE(parser.PushStream(c.bytes));
        EXPECT_EQ(parser.ErrorCondition(), QString::fromUtf8(c.condition));
    }
}

TEST(TXMLTagParserStream, NestingUpToTheLimitPasses)
{
    TXMLTagParser::Limits limits;
    limits.MaxDepth = 10;
    TXMLTagParser parser(limits);
    parser.StartStream();
    // The stream root is level 1, so a stanza may nest 9 levels.
    EXPECT_TRUE(parser.PushStream(QByteArray(kHeader) + QByteArray("<a>").repeated(9) + QByteArray("</a>").repeated(9)));
    // The header and the outermost <a>; the eight levels inside it are its descendants and not
    // queued on their own.
    EXPECT_EQ(parser.Count(), 2);
    // The earlier stanza is closed, so the depth is back at 1. Ten more levels make 11, one above
    // the limit of 10.
    EXPECT_FALSE(parser.PushStream(QByteArray("<a>").repeated(10)));
}

TEST(TXMLTagParserStream, PushWithoutStartIsRefused)
{
    TXMLTagParser parser;
    EXPECT_FALSE(parser.PushStream("<a/>"));
    parser.ParseString(QStringLiteral("<a/>"), QString());
    // Parsing a whole text does not open a stream, so pushing is still refused afterwards.
    EXPECT_FALSE(parser.PushStream("<a/>"));
}
