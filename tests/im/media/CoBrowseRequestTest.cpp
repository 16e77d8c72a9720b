// What co-browsing peers exchange: strokes and scroll positions in their
// text forms, requests as the receiving side reads them, and the addresses
// a follower may be taken to.
#include "CoBrowseRequest.h"
#include "IMConstants.h"
#include "TMivoWebDraw.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"

#include <gtest/gtest.h>

namespace {

// The parser lives only for this call, so the tag is handed out as an owning pointer. Text that
// yields no tag comes back as null, and a caller has to assert on it before dereferencing.
std::unique_ptr<TXMLTag> Parse(const QString& xml)
{
    TXMLTagParser parser;
    parser.ParseString(xml, QString());
    return parser.PopTag();
}

// Pads to eight digits with zeros and raises the case, the form the strokes and scroll positions
// are written in: 10 becomes 0000000A. The value is unsigned, so no minus sign can appear.
QString Hex8(quint32 v)
{
    return QStringLiteral("%1").arg(v, 8, 16, QLatin1Char('0')).toUpper();
}

} // namespace

// Each text is the colour in eight digits followed by eight digits for each value, x before y. For
// the red stroke, 10, 20, 30 and 40 follow the colour as 0A, 14, 1E and 28, each padded to eight.
// A coordinate of -1 is written as its 32-bit pattern, FFFFFFFF.
TEST(WebDraw, TextFormsAreGolden)
{
    struct Case {
        const char* name;
        TMivoWebDraw draw;
        // Empty where the stroke has no text form, as with fewer than two points; such a row is
        // checked in the writing direction only.
        const char* hex;
    } const cases[] = {
        {"red, two points", {0x000000FF, {10, 20, 30, 40}}, "000000FF0000000A000000140000001E00000028"},
        {"blue, three points", {0x00FF0000, {0, 0, 1, 1, 65535, 2}}, "00FF00000000000000000000000000010000000100"
                                                                    "00FFFF00000002"},
        {"desktop colour", {0x80000008, {5, 6, 7, 8}}, "80000008000000050000000600000007" "00000008"},
        {"negative coordinate", {0, {-1, 2, 3, 4}}, "00000000FFFFFFFF000000020000000300000004"},
        {"one point has none", {0x000000FF, {10, 20}}, ""},
        {"no point has none", {0x000000FF, {}}, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(WebDrawToHex(c.draw), QString::fromLatin1(c.hex));
        if (*c.hex) {
            const auto back = WebDrawFromHex(QString::fromLatin1(c.hex));
            // Asserted rather than expected, because the next lines dereference the result.
            ASSERT_TRUE(back);
            EXPECT_EQ(back->Color, c.draw.Color);
            EXPECT_EQ(back->Values, c.draw.Values);
        }
    }
}

// The number of values is the whole groups of eight digits behind the colour. 27 characters leave
// 19 after the colour, which makes two values and three characters dropped. Reading is looser than
// drawing: a colour alone, one value or two values are accepted but not drawable, while the row
// with four values is. Apart from the empty and the six-character text, the refused rows are long
// enough and fail on their characters.
TEST(WebDraw, ReadingFollowsTheLengthRule)
{
    struct Case {
        const char* name;
        QString text;
        bool valid;
        int values;
        bool drawable;
    } const cases[] = {
        {"colour only: kept, never drawn", QStringLiteral("000000FF"), true, 0, false},
        {"colour and a stray digit", QStringLiteral("000000FF1"), true, 0, false},
        {"15 characters: no value yet", QStringLiteral("000000FF1234567"), true, 0, false},
        {"16 characters: one value", QStringLiteral("000000FF00000001"), true, 1, false},
        {"lower case reads", QStringLiteral("000000ff0000000a000000140000001e00000028"), true, 4, true},
        {"tail past a whole value is dropped", QStringLiteral("000000FF0000000A00000014ABC"), true, 2, false},
        {"empty", QString(), false, 0, false},
        {"shorter than a colour", QStringLiteral("0000FF"), false, 0, false},
        {"not hexadecimal", QStringLiteral("000000FF0000000G"), false, 0, false},
        {"sign", QStringLiteral("-00000FF"), false, 0, false},
        {"space", QStringLiteral("000000FF 0000000"), false, 0, false},
        {"a bad character in the dropped tail", QStringLiteral("000000FF0000000A0000001Z"), false, 0, false},
        {"full-width digit", QStringLiteral("000000FF0000000１"), false, 0, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto draw = WebDrawFromHex(c.text);
        ASSERT_EQ(bool(draw), c.valid);
        // A refused text has no stroke to look into, so the last two columns of those rows are
        // only fillers.
        if (draw) {
            EXPECT_EQ(draw->Values.size(), c.values);
            EXPECT_EQ(draw->Drawable(), c.drawable);
        }
    }
}

TEST(WebDraw, OverLongStrokesAreInvalid)
{
    // Two values per point behind the colour give 8 + 16 * points characters. The values simply
    // count up, so nothing but the length can make the text invalid.
    const auto stroke = [](int points) {
        QString text = QStringLiteral("000000FF");
        for (int i = 0; i < 2 * points; ++i)
            text += Hex8(quint32(i));
        return text;
    };
    // The limit itself is still allowed. One point more refuses the whole stroke; it is not cut
    // down to the limit.
    EXPECT_TRUE(WebDrawFromHex(stroke(TMivoWebDraw::MaxPoints)));
    EXPECT_FALSE(WebDrawFromHex(stroke(TMivoWebDraw::MaxPoints + 1)));
}

TEST(ScrollText, SixteenUpperCaseDigits)
{
    // X fills the first eight digits and Y the last eight; 100 is 0x64.
    EXPECT_EQ(ScrollToHex(0, 100), QStringLiteral("0000000000000064"));
    EXPECT_EQ(ScrollToHex(0x1234, 0xABCDE), QStringLiteral("00001234000ABCDE"));
    // Both halves must be complete: 15 characters are refused, where a stroke would just drop the
    // unfinished value. Anything behind the sixteenth character is ignored. 0000012C reads as 256
    // + 44 = 300, and each half is taken as a signed 32-bit number, so FFFFFFFF is -1.
    struct Case {
        const char* name;
        QString text;
        bool valid;
        qint32 x, y;
    } const cases[] = {
        {"golden", QStringLiteral("000000050000012C"), true, 5, 300},
        {"lower case", QStringLiteral("0000000a0000000b"), true, 10, 11},
        {"longer: the first 16 count", QStringLiteral("0000000100000002FF"), true, 1, 2},
        {"too short", QStringLiteral("000000010000002"), false, 0, 0},
        {"empty", QString(), false, 0, 0},
        {"not hexadecimal", QStringLiteral("00000001000000X2"), false, 0, 0},
        {"signs", QStringLiteral("+0000001-0000002"), false, 0, 0},
        {"top bit set reads negative", QStringLiteral("80000000FFFFFFFF"), true, qint32(0x80000000u), -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto pos = ScrollFromHex(c.text);
        ASSERT_EQ(bool(pos), c.valid);
        if (pos) {
            EXPECT_EQ(pos->X, c.x);
            EXPECT_EQ(pos->Y, c.y);
        }
    }
}

// Rows with several commands fix which one wins, whatever their order in the text: close beats an
// url written before it, and draw beats a scroll written before it. Opening is reported apart from
// the command, so a request can carry both open and url, and open alone leaves the command at
// None. Without a webid, with a type of result, in another namespace or outside an iq there is no
// request at all.
TEST(CoBrowseRequest, ReadsTheCommandAWindowActsOn)
{
    using Command = TCoBrowseRequest::Command;
    const QString ns = IMConst::IqBrowseWebNS;
    const auto iq = [&](const QString& body, const QString& type = QStringLiteral("set"), const QString& xmlns = QString()) {
        // One arg call fills all three places at once, so a percent sign and digit inside a body
        // would not be taken for another place.
        return QStringLiteral("<iq type='%1' id='r1' from='a@x/A'><query xmlns='%2'>%3</query></iq>")
            .arg(type, xmlns.isEmpty() ? ns : xmlns, body);
    };
    struct Case {
        const char* name;
        QString xml;
        bool valid;
        Command command;
        QString value;
        bool open;
    } const cases[] = {
        {"open", iq(QStringLiteral("<webid>{W}</webid><open/>")), true, Command::None, {}, true},
        {"url", iq(QStringLiteral("<webid>{W}</webid><url>http://h/a?b=1&amp;c=2</url>")), true, Command::Url,
         QStringLiteral("http://h/a?b=1&c=2"), false},
        {"scroll", iq(QStringLiteral("<webid>{W}</webid><scroll>0000000000000064</scroll>")), true, Command::Scroll,
         QStringLiteral("0000000000000064"), false},
        {"draw", iq(QStringLiteral("<webid>{W}</webid><draw>000000FF</draw>")), true, Command::Draw, QStringLiteral("000000FF"),
         false},
        {"clear", iq(QStringLiteral("<webid>{W}</webid><clear/>")), true, Command::Clear, {}, false},
        {"close", iq(QStringLiteral("<webid>{W}</webid><close/>")), true, Command::Close, {}, false},
        {"close goes before the rest", iq(QStringLiteral("<webid>{W}</webid><url>http://h/</url><close/>")), true,
         Command::Close, {}, false},
        {"draw before scroll", iq(QStringLiteral("<webid>{W}</webid><scroll>0</scroll><draw>1</draw>")), true, Command::Draw,
         QStringLiteral("1"), false},
        {"open with url", iq(QStringLiteral("<webid>{W}</webid><open/><url>http://h/</url>")), true, Command::Url,
         QStringLiteral("http://h/"), true},
        {"no command", iq(QStringLiteral("<webid>{W}</webid><other/>")), true, Command::None, {}, false},
        {"no webid", iq(QStringLiteral("<open/>")), false, Command::None, {}, false},
        {"a result", iq(QStringLiteral("<webid>{W}</webid><open/>"), QStringLiteral("result")), false, Command::None, {}, false},
        {"another namespace", iq(QStringLiteral("<webid>{W}</webid><open/>"), QStringLiteral("set"), QStringLiteral("Mivo:iq:ppt")),
         false, Command::None, {}, false},
        {"a message", QStringLiteral("<message><query xmlns='%1'><webid>{W}</webid></query></message>").arg(ns), false,
         Command::None, {}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto tag = Parse(c.xml);
        // Keeps a stanza that failed to parse apart from one that was parsed and then refused as a
        // request.
        ASSERT_TRUE(tag);
        const auto request = ParseCoBrowseRequest(*tag);
        ASSERT_EQ(bool(request), c.valid);
        // Moves on to the next row instead of leaving the test; the assertion above has already
        // confirmed that a refusal was expected.
        if (!request)
            continue;
        // The iq helper writes the same id and sender into every stanza it builds, and each valid
        // row comes from it, so these are constants and not table columns.
        EXPECT_EQ(request->Id, QStringLiteral("r1"));
        EXPECT_EQ(request->From, QStringLiteral("a@x/A"));
        EXPECT_EQ(request->WebId, QStringLiteral("{W}"));
        EXPECT_EQ(request->Cmd, c.command);
        EXPECT_EQ(request->Value, c.value);
        EXPECT_EQ(request->HasOpen, c.open);
    }
}

TEST(CoBrowseRequest, SessionIdsAndSharedAddresses)
{
    // The braces are part of the id, and every digit between them must be hexadecimal: the same id
    // without braces fails, and so does one with a final Z.
    EXPECT_TRUE(IsCoBrowseId(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FF}")));
    EXPECT_FALSE(IsCoBrowseId(QStringLiteral("6F9619FF-8B86-D011-B42D-00C04FC964FF")));
    EXPECT_FALSE(IsCoBrowseId(QStringLiteral("{6F9619FF-8B86-D011-B42D-00C04FC964FZ}")));
    EXPECT_FALSE(IsCoBrowseId(QString()));
    struct Case {
        const char* address;
        bool shared;
    } const cases[] = {
        {"http://127.0.0.1:8080/tall.html", true}, {"https://example.org/", true},  {"HTTP://EXAMPLE.ORG/a", true},
        {"file:///etc/passwd", false},              {"javascript:alert(1)", false}, {"JavaScript:alert(1)", false},
        {"data:text/html,<b>x</b>", false},         {"about:blank", false},         {"ftp://example.org/", false},
        {"http://", false},                         {"", false},                    {"example.org", false},
        {"view-source:http://example.org/", false},
        // The scheme decides, not how strictly the rest reads.
        {"http://example.org/page three.html", true},
        {"http://example.org/page%20three.html", true},
        {"http://example.org/page2.html?q=a b", true},
        {"http://example.org/page2.html?q=a%20b", true},
        {"http://example.org/100%.html", true},
        {"https://example.org/文件 一.html", true},
        {"file:///tmp/page three.html", false},
        {"javascript:alert('a b')", false},
    };
    // The table holds Chinese characters, so the bytes are read as UTF-8. The address is printed
    // on failure because these rows have no name to trace.
    for (const Case& c : cases)
        EXPECT_EQ(IsSharedAddress(QString::fromUtf8(c.address)), c.shared) << c.address;
}
