/*
 * Checks the helpers for XML escaping, SHA-1, MIME strings, lenient number and boolean reading,
 * Jabber dates and name munging. Most tests compare fixed inputs with fixed results. The escape
 * table serves two tests: one compares the escaped form, the other sends it through TXMLTagParser
 * and expects the input back. The tests share no changing state and can run in any order.
 */
#include "JabberUtils.h"
#include "TSecHash.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"
#include "XMLUtils.h"

#include <QTimeZone>
#include <climits>
#include <gtest/gtest.h>

namespace {

struct EscapeCase
{
    const char* input;
    const char* expected;
};

// Inputs that already look like entities are escaped again: "&lt;" becomes "&amp;lt;", since every
// ampersand counts as plain text, whatever follows it.
const EscapeCase kEscapeCases[] = {
    {"", ""},
    {"plain", "plain"},
    {"a & b", "a &amp; b"},
    {"&lt;", "&amp;lt;"},
    {"&amp; &quot; &apos; &gt;", "&amp;amp; &amp;quot; &amp;apos; &amp;gt;"},
    {"x&lt", "x&amp;lt"},
    {"&ampx;", "&amp;ampx;"},
    {"&#169;", "&amp;#169;"},
    {"'", "&apos;"},
    {"\"<>", "&quot;&lt;&gt;"},
    {"&&", "&amp;&amp;"},
    {"中文 😀 ü", "中文 😀 ü"},
    {"<中>", "&lt;中&gt;"},
};

} // namespace

TEST(EscapeXML, Table)
{
    for (const EscapeCase& c : kEscapeCases) {
        SCOPED_TRACE(c.input);
        EXPECT_EQ(EscapeXML(QString::fromUtf8(c.input)), QString::fromUtf8(c.expected));
    }
}

TEST(EscapeXML, ReadsBackAsTheTextWas)
{
    // Text is held unescaped: whatever it holds, an entity-like "&amp;"
    // included, the parser's reading of the escaped form is the text itself.
    for (const EscapeCase& c : kEscapeCases) {
        SCOPED_TRACE(c.input);
        TXMLTagParser parser;
        // Both places of %1 take the escaped text, so one parse checks it as an attribute value
        // and as element text.
        parser.ParseString(QStringLiteral("<b v=\"%1\">%1</b>").arg(EscapeXML(QString::fromUtf8(c.input))), QString());
        const std::unique_ptr<TXMLTag> tag = parser.PopTag();
        ASSERT_TRUE(tag);
        EXPECT_EQ(tag->GetAttribute(QStringLiteral("v")), QString::fromUtf8(c.input));
        // An empty input leaves the element without child nodes, so the empty string stands in for
        // its text.
        const QString text = tag->Nodes().empty() ? QString() : static_cast<const TXMLCData&>(*tag->Nodes()[0]).Text();
        EXPECT_EQ(text, QString::fromUtf8(c.input));
    }
}

TEST(EscapeXML, ApostrophesKeptWhenAsked)
{
    // With false the apostrophe stays, while "<" is still escaped.
    EXPECT_EQ(EscapeXMLChars(QStringLiteral("it's <"), false), QStringLiteral("it's &lt;"));
}

TEST(SameTagName, IsExact)
{
    EXPECT_TRUE(SameTagName(QStringLiteral("iq"), QStringLiteral("iq")));
    EXPECT_FALSE(SameTagName(QStringLiteral("iq"), QStringLiteral("IQ")));
}

TEST(Sha1Hash, KnownDigests)
{
    EXPECT_EQ(Sha1Hash(QString()), QStringLiteral("da39a3ee5e6b4b0d3255bfef95601890afd80709"));
    EXPECT_EQ(Sha1Hash(QStringLiteral("abc")), QStringLiteral("a9993e364706816aba3e25717850c26c9cd0d89d"));
    EXPECT_EQ(Sha1Hash(QStringLiteral("中文")), QStringLiteral("7be2d2d20c106eee0836c9bc2b939890a78e8fb3"));
}

TEST(TSecHash, WordsAndBytes)
{
    const TSecHash::Digest d = TSecHash::ComputeString("abc");
    // The digest is held as five 32-bit words, the first hex digits in word 0; DigestToBytes must
    // write each word high byte first to give the usual hex form.
    EXPECT_EQ(d[0], 0xa9993e36u);
    EXPECT_EQ(d[4], 0x9cd0d89du);
    EXPECT_EQ(TSecHash::DigestToBytes(d).toHex(), QByteArray("a9993e364706816aba3e25717850c26c9cd0d89d"));
    // The length decides what is hashed: three bytes of "abcdef" give the digest of "abc".
    EXPECT_EQ(TSecHash::ComputeBuffer("abcdef", 3), d);
}

TEST(MimeString, Base64OfTheGbkBytes)
{
    EXPECT_EQ(MimeEncodeString(QStringLiteral("abc")), QStringLiteral("YWJj"));
    // The two characters are the GBK bytes D6 D0 CE C4, which Base64 writes as "1tDOxA=="; UTF-8
    // would give six bytes and another string.
    EXPECT_EQ(MimeEncodeString(QStringLiteral("中文")), QStringLiteral("1tDOxA=="));
    EXPECT_EQ(MimeDecodeString(QStringLiteral("1tDOxA==")), QStringLiteral("中文"));
    EXPECT_EQ(MimeDecodeString(MimeEncodeString(QStringLiteral("pass word!"))), QStringLiteral("pass word!"));
    // GBK has no emoji: the code page's replacement character stands in.
    EXPECT_EQ(MimeDecodeString(MimeEncodeString(QStringLiteral("😀"))), QStringLiteral("?"));
}

TEST(SafeInt, Table)
{
    struct Case
    {
        const char* text;
        int plain;
        int strict;
    };
    // Text that is no whole number, or is out of range, gives 0 and is not clamped: 2147483648,
    // one above INT_MAX, reads as 0. The two functions differ in the row " 5 ", where the strict
    // one passes over the blanks and gives 5 and the plain one gives 0.
    const Case cases[] = {
        {"12", 12, 12},       {"-7", -7, -7},         {"+3", 3, 3},
        {"abc", 0, 0},        {"", 0, 0},             {" 5 ", 0, 5},
        {"1.5", 0, 0},        {"-", 0, 0},            {"2147483647", INT_MAX, INT_MAX},
        {"2147483648", 0, 0}, {"-2147483648", INT_MIN, INT_MIN}, {"99999999999999999999", 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        EXPECT_EQ(SafeInt(QString::fromUtf8(c.text)), c.plain);
        EXPECT_EQ(SafeIntStrict(QString::fromUtf8(c.text)), c.strict);
    }
}

TEST(SafeBool, Table)
{
    for (const char* yes : {"yes", "true", "ok", "-1", "1", " TRUE ", "Yes"}) {
        SCOPED_TRACE(yes);
        EXPECT_TRUE(SafeBool(QString::fromUtf8(yes)));
    }
    // Case and outer blanks are ignored, but the whole word must match: "y" and "truth" are false,
    // and so is "2", although "1" and "-1" are true.
    for (const char* no : {"", "2", "no", "false", "0", "y", "truth"}) {
        SCOPED_TRACE(no);
        EXPECT_FALSE(SafeBool(QString::fromUtf8(no)));
    }
    EXPECT_EQ(BoolToXMLStr(true), QStringLiteral("true"));
    EXPECT_EQ(BoolToXMLStr(false), QStringLiteral("false"));
}

TEST(JabberDate, ReadsUtcGivesLocal)
{
    const QDateTime t = JabberToDateTime(QStringLiteral("20240102T03:04:05"));
    EXPECT_EQ(t.timeSpec(), Qt::LocalTime);
    // The text names no zone and is taken as UTC. Comparing in UTC keeps the test independent of
    // the zone of the machine it runs on.
    EXPECT_EQ(t.toUTC(), QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone::utc()));
}

TEST(JabberDate, UnreadableGivesNow)
{
    // Among these are month 13, missing seconds, a dashed date and 30 February. None gives an
    // invalid date; each falls back to the current time.
    for (const char* bad : {"20241302T03:04:05", "x", "", "20240102T03:04", "2024-1-02T03:04:05", "20240230T00:00:00"}) {
        SCOPED_TRACE(bad);
        const QDateTime t = JabberToDateTime(QString::fromUtf8(bad));
        // The margin allows for the time that passes between the two clock readings.
        EXPECT_LE(qAbs(t.secsTo(QDateTime::currentDateTime())), 5);
    }
}

TEST(JabberDate, WritesAsGiven)
{
    // The clock fields are written as they stand, with no conversion, whether the value is in
    // local time or in UTC.
    EXPECT_EQ(DateTimeToJabber(QDateTime(QDate(2024, 1, 2), QTime(3, 4, 5))), QStringLiteral("20240102T03:04:05"));
    EXPECT_EQ(DateTimeToJabber(QDateTime(QDate(1999, 12, 31), QTime(23, 59, 58), QTimeZone::utc())),
              QStringLiteral("19991231T23:59:58"));
}

TEST(MungeName, ReplacesUnsafeCharacters)
{
    EXPECT_EQ(MungeName(QStringLiteral("user@host/res")), QStringLiteral("user_host_res"));
    // Each of the ten characters before the x, the blank included, becomes one underscore, so the
    // length stays the same; letters outside ASCII are kept.
    EXPECT_EQ(MungeName(QStringLiteral("@:|<%>\\/* x中")), QStringLiteral("__________x中"));
}
