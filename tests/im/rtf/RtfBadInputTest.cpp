/*
 * Feeds broken, cut and oversized RTF to the reader and checks that it comes back, with the text
 * that could still be read where this is known. A table of rows covers one defect each; two loops
 * then cut one sample at each length and damage it at random, where returning at all is the test.
 * These go through ReadRtf with the default limits, while the last test sets a small input limit
 * of its own.
 */
#include "RtfBitmap.h"
#include "RtfTestSupport.h"

#include <QRandomGenerator>
#include <QtEndian>
#include <climits>
#include <gtest/gtest.h>

namespace {

const QByteArray kSample =
    "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}}"
    "{\\colortbl ;\\red255\\green0\\blue0;}\\uc1\\pard\\li180\\f0\\fs20\\cf1\\b \\'c4\\'e3 \\u22909? hi\\par"
    "{\\pict\\dibitmap 28000000010000000100000001001800000000000400000000000000000000000000000000000000FF000000 }"
    "{\\*\\generator x;}{\\field{\\*\\fldinst y}{\\fldrslt z}}\\line end}";

struct BadCase
{
    // gtest finds this by argument lookup and prints the row's name instead of its raw bytes,
    // which for some rows would be a long dump.
    friend void PrintTo(const BadCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    QByteArray rtf;
    // What can be read; null when the row only checks that it returns.
    QString text;
};

// The document's own group comes on top, so depth 50 opens 51 groups.
QByteArray Nested(int depth, const QByteArray& inner)
{
    return "{\\rtf1 " + QByteArray(depth, '{') + inner + QByteArray(depth, '}') + "}";
}

// A 40-byte bitmap header, little-endian, followed by pixelBytes of filler. The length is not
// derived from the other arguments, so a row can promise more than it holds: 4 × 4 at 24 bits
// needs 4 rows of 12 bytes, 48 in all, and PictureShortPixels gives 3.
QByteArray DibHex(qint32 width, qint32 height, int bits, qsizetype pixelBytes)
{
    QByteArray dib(40, '\0');
    auto put32 = [&](int at, qint32 v) { qToLittleEndian(v, dib.data() + at); };
    put32(0, 40);
    put32(4, width);
    put32(8, height);
    qToLittleEndian<quint16>(1, dib.data() + 12);
    qToLittleEndian<quint16>(quint16(bits), dib.data() + 14);
    dib += QByteArray(pixelBytes, '\x7f');
    return HexUpper(dib);
}

std::vector<BadCase> Cases()
{
    // Bad pictures vanish and the text on both sides stays. INT_MIN as height is the edge case of
    // a top-down bitmap, since its negation does not fit in 32 bits. PictureTooWide has its full
    // 300000 bytes, so only the width can be the reason to drop it. A \\bin count past the end
    // takes the rest of the input, a negative one takes nothing. NulBytes gives its length of 11,
    // or the string would end at the zero.
    return {
        {"Empty", "", QString()},
        {"OnlyHeader", "{\\rtf1", QString()},
        {"Truncated", "{\\rtf1 hello {\\b wor", QStringLiteral("hello wor")},
        {"TruncatedEscape", "{\\rtf1 a\\'c", QStringLiteral("a")},
        {"TruncatedWord", "{\\rtf1 a\\ans", QStringLiteral("a")},
        {"TruncatedUnicode", "{\\rtf1 a\\u2032", QString()},
        {"BadHexEscape", "{\\rtf1 a\\'zzb}", QStringLiteral("azzb")},
        {"UnbalancedClose", "{\\rtf1 a}}}}b", QStringLiteral("a")},
        {"DeepNesting", Nested(100000, "x"), QString()},
        {"DeepButAllowed", Nested(50, "x"), QStringLiteral("x")},
        {"TextBesideTooDeep", "{\\rtf1 a" + QByteArray(500, '{') + "lost" + QByteArray(500, '}') + "b}",
         QStringLiteral("ab")},
        {"HugeParameter", "{\\rtf1 \\fs99999999999999999999 a\\u99999999999 b\\uc99999 c}", QString()},
        {"LongWord", "{\\rtf1 \\" + QByteArray(10000, 'a') + " b}", QString()},
        {"UnknownCharset", "{\\rtf1{\\fonttbl{\\f0\\fcharset255 x;}}\\f0 \\'41}", QStringLiteral("A")},
        {"UnknownCodePage", "{\\rtf1\\ansicpg99999 \\'41b}", QStringLiteral("Ab")},
        {"ColourIndexOutside", "{\\rtf1{\\colortbl ;\\red1\\green2\\blue3;}\\cf77 a\\cf-3 b}", QStringLiteral("ab")},
        {"FontIndexOutside", "{\\rtf1 \\f999 a}", QStringLiteral("a")},
        {"BinLongerThanText", "{\\rtf1 a\\bin999999 xyz}", QStringLiteral("a")},
        {"BinNegative", "{\\rtf1 a\\bin-5 b}", QStringLiteral("ab")},
        {"PictureNoData", "{\\rtf1 a{\\pict\\dibitmap }b}", QStringLiteral("ab")},
        {"PictureOddHex", "{\\rtf1 a{\\pict\\dibitmap ABC}b}", QStringLiteral("ab")},
        {"PictureShortPixels", "{\\rtf1 a{\\pict\\dibitmap " + DibHex(4, 4, 24, 3) + "}b}", QStringLiteral("ab")},
        {"PictureTooWide", "{\\rtf1 a{\\pict\\dibitmap " + DibHex(100000, 1, 24, 300000) + "}b}", QStringLiteral("ab")},
        {"PictureNegativeWidth", "{\\rtf1 a{\\pict\\dibitmap " + DibHex(-4, 4, 24, 64) + "}b}", QStringLiteral("ab")},
        {"PictureHugeHeightTopDown", "{\\rtf1 a{\\pict\\dibitmap " + DibHex(1, INT_MIN, 24, 4) + "}b}",
         QStringLiteral("ab")},
        {"PictureBadBits", "{\\rtf1 a{\\pict\\dibitmap " + DibHex(1, 1, 7, 4) + "}b}", QStringLiteral("ab")},
        {"PictureEightBitShortTable", "{\\rtf1 a{\\pict\\dibitmap " + DibHex(1, 1, 8, 2) + "}b}", QStringLiteral("ab")},
        {"PngGarbage", "{\\rtf1 a{\\pict\\pngblip 89504E470D0A1A0A0000}b}", QStringLiteral("ab")},
        {"JpegGarbage", "{\\rtf1 a{\\pict\\jpegblip FFD8FFE000}b}", QStringLiteral("ab")},
        {"PictureOverLimit", "{\\rtf1 a{\\pict\\dibitmap " + QByteArray(9 * 1024 * 1024, 'A') + "}b}",
         QStringLiteral("ab")},
        {"NulBytes", QByteArray("{\\rtf1 a\0b}", 11), QString()},
        {"HighBytesRaw", "{\\rtf1\\ansicpg936 \xc4\xe3}", QStringLiteral("你")},
    };
}

class RtfBadInput : public ::testing::TestWithParam<BadCase>
{};

TEST_P(RtfBadInput, ReadsWhatItCanAndReturns)
{
    const BadCase& c = GetParam();
    const auto document = ReadRtf(c.rtf);
    // Null and empty differ here: a null text skips the comparison, while an empty one would
    // demand an empty document.
    if (!c.text.isNull()) {
        EXPECT_EQ(RawText(*document), c.text);
    }
}

INSTANTIATE_TEST_SUITE_P(Rows, RtfBadInput, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RtfBadInput, EveryPrefixOfASample)
{
    // Runs up to and including the full size, so the cut falls inside each control word, escape
    // and hex run once.
    for (qsizetype n = 0; n <= kSample.size(); ++n)
        ReadRtf(kSample.left(n));
    EXPECT_EQ(RawText(*ReadRtf(kSample)), QStringLiteral("你 好 hi\n\ufffcz\u2028end"));
}

// Random damage to a sample: flipped, dropped and doubled bytes.
TEST(RtfBadInput, DamagedSamples)
{
    // The fixed seed makes each run try the same 2000 inputs, so a failure can be repeated.
    QRandomGenerator random(40);
    for (int round = 0; round < 2000; ++round) {
        QByteArray rtf = kSample;
        const int edits = 1 + int(random.bounded(8));
        // Removals could empty the text, and then there would be no position to pick.
        for (int e = 0; e < edits && !rtf.isEmpty(); ++e) {
            const int at = int(random.bounded(int(rtf.size())));
            switch (random.bounded(3)) {
            case 0: rtf[at] = char(random.bounded(256)); break;
            case 1: rtf.remove(at, 1); break;
            default: rtf.insert(at, rtf.mid(at, int(random.bounded(20)))); break;
            }
        }
        ReadRtf(rtf);
    }
    SUCCEED();
}

// Past the input limit the rest is ignored; what came before stays.
TEST(RtfBadInput, HugeTextIsCut)
{
    TRtfLimits limits;
    limits.MaxInput = 1000;
    const QByteArray rtf = "{\\rtf1 " + QByteArray(5000, 'a') + "}";
    QTextDocument document;
    TRtfReader(limits).Load(rtf, document);
    // The 7 bytes of "{\\rtf1 " count towards the limit, so 993 letters remain. The closing brace
    // lies past the cut, and the open group must not lose them.
    EXPECT_EQ(document.toPlainText().size(), 1000 - 7);
}

} // namespace
