/*
 * Checks the RTF reader on well-formed input, and the writer against the reader. One table of rows
 * feeds two tests: the first compares text and formatting with the row, the second writes the
 * document out, reads it again and compares both documents. A new row is therefore also a
 * round-trip case. Single tests at the end cover refused input, inserting at a cursor and the
 * plain text shortcut.
 */
#include "RtfTestSupport.h"
#include "RtfBitmap.h"

#include <QBuffer>
#include <gtest/gtest.h>

namespace {

struct ReadCase
{
    friend void PrintTo(const ReadCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    QByteArray rtf;
    QString text;
    // Describe() of the document, when the row checks formatting.
    QString formats;
};

// Encoded at run time, so the row holds a real PNG. Width and height differ, so swapping them
// would show in "pict 2x3". The hex is lower case here and upper case in RedPixelDib, so the
// reader has to take both.
QByteArray PngHex()
{
    QImage image(2, 3, QImage::Format_RGB32);
    image.fill(QColor(0, 0, 255));
    QByteArray png;
    QBuffer buffer(&png);
    buffer.open(QIODevice::WriteOnly);
    image.save(&buffer, "PNG");
    return png.toHex();
}

QByteArray RedPixelDib()
{
    QImage image(1, 1, QImage::Format_RGB32);
    image.fill(QColor(255, 0, 0));
    return HexUpper(ImageToDib(image));
}

// The outer group is left open, and each row that uses this adds its text and the last brace. Font
// 0 has the GBK charset and its name is itself in GBK bytes; font 1 has charset 0, so \\'e9 in it
// is é in spite of code page 936.
const QByteArray kGbkHeader = "{\\rtf1\\ansi\\ansicpg936\\deff0{\\fonttbl{\\f0\\fnil\\fcharset134 \\'cb\\'ce\\'cc\\'e5;}"
                              "{\\f1\\fswiss\\fcharset0 Arial;}}";

std::vector<ReadCase> Cases()
{
    return {
        {"Ascii", "{\\rtf1\\ansi hello world}", QStringLiteral("hello world"), {}},
        {"GbkBytesInFontCodePage", kGbkHeader + "\\f0 \\'c4\\'e3\\'ba\\'c3}", QStringLiteral("你好"),
         QStringLiteral("[li0]{宋体 你好}\n")},
        {"GbkFromAnsiCodePage", "{\\rtf1\\ansi\\ansicpg936 \\'d6\\'d0\\'ce\\'c4}", QStringLiteral("中文"), {}},
        {"Latin1Font", kGbkHeader + "\\f1 caf\\'e9}", QStringLiteral("café"), {}},
        {"UnicodeWithFallback", "{\\rtf1\\uc1\\u20320?\\u22909?}", QStringLiteral("你好"), {}},
        {"UnicodeWithGbkFallback", "{\\rtf1\\ansicpg936\\uc2\\u20320\\'c4\\'e3 x}", QStringLiteral("你 x"), {}},
        {"UnicodeNegativeSurrogates", "{\\rtf1\\u-10179?\\u-8704?}", QStringLiteral("😀"), {}},
        {"FallbackEndsWithItsGroup", "{\\rtf1{\\uc2\\u20320?}ab}", QStringLiteral("你ab"), {}},
        {"UnicodeNoFallback", "{\\rtf1\\uc0\\u8364\\u8364 x}", QStringLiteral("€€x"), {}},
        {"Colours", "{\\rtf1{\\colortbl ;\\red255\\green0\\blue0;\\red0\\green128\\blue0;}\\cf1 red\\cf2 green\\cf0 auto}",
         QStringLiteral("redgreenauto"), QStringLiteral("[li0]{#ff0000 red}{#008000 green}{auto}\n")},
        {"Sizes", "{\\rtf1 \\fs18 small\\fs40 big}", QStringLiteral("smallbig"),
         QStringLiteral("[li0]{9pt small}{20pt big}\n")},
        {"StylesAndPlain", "{\\rtf1 \\b bold\\b0 \\i it\\i0 \\ul un\\ulnone  \\b\\i x\\plain y}",
         QStringLiteral("bolditun xy"), QStringLiteral("[li0]{b bold}{i it}{ul un}{ }{b i x}{y}\n")},
        {"GroupsRestore", "{\\rtf1 a{\\b b{\\i c}d}e}", QStringLiteral("abcde"),
         QStringLiteral("[li0]{a}{b b}{b i c}{b d}{e}\n")},
        {"ParagraphsLinesTabs", "{\\rtf1 a\\par b\\line c\\tab d}", QStringLiteral("a\nb\u2028c\td"), {}},
        {"Indent", "{\\rtf1\\pard\\li180 body\\par\\pard tail}", QStringLiteral("body\ntail"),
         QStringLiteral("[li12]{body}\n[li12]{tail}\n")},
        {"StarDestinationSkipped", "{\\rtf1 a{\\*\\generator Riched20 10.0;}b}", QStringLiteral("ab"), {}},
        {"KnownDestinationsSkipped", "{\\rtf1{\\stylesheet{\\s0 Normal;}}{\\info{\\title t}}x}", QStringLiteral("x"), {}},
        {"EscapedSymbols", "{\\rtf1 \\{a\\}\\\\b\\~c}", QStringLiteral("{a}\\b\u00a0c"), {}},
        {"LineBreaksInSourceIgnored", "{\\rtf1 a\r\nb\nc}", QStringLiteral("abc"), {}},
        {"UnknownWordsIgnored", "{\\rtf1\\zzunknown12 a\\qc\\sa200 b}", QStringLiteral("ab"), {}},
        {"FieldKeepsResult", "{\\rtf1 {\\field{\\*\\fldinst HYPERLINK \"http://x\"}{\\fldrslt link}} end}",
         QStringLiteral("link end"), {}},
        {"ObjectDropped", "{\\rtf1 a{\\object\\objemb{\\*\\objdata 0102}{\\result r}}b}", QStringLiteral("ab"), {}},
        {"BinDropped", "{\\rtf1 a{\\*\\blob\\bin3 }}}}b}", QStringLiteral("ab"), {}},
        {"DibPicture", "{\\rtf1 a{\\pict\\dibitmap " + RedPixelDib() + " }b}", QStringLiteral("a\ufffcb"),
         QStringLiteral("[li0]{a}{pict 1x1 ffff0000}{b}\n")},
        {"PicturePartOfInsertBitmapGroup", "{\\rtf1 {\\pict\\dibitmap " + RedPixelDib() + " }}", QStringLiteral("\ufffc"), {}},
        {"PngPicture", "{\\rtf1 {\\pict\\pngblip\\picw2\\pich3 " + PngHex() + "}}", QStringLiteral("\ufffc"),
         QStringLiteral("[li0]{pict 2x3 ff0000ff}\n")},
        {"ShppictKeptNonshppictSkipped",
         "{\\rtf1 {\\*\\shppict{\\pict\\pngblip " + PngHex() + "}}{\\nonshppict{\\pict\\wmetafile8 0102}}}",
         QStringLiteral("\ufffc"), {}},
        {"MetafileDropped", "{\\rtf1 a{\\pict\\wmetafile8 010203}b}", QStringLiteral("ab"), {}},
        {"TextAfterDocumentIgnored", "{\\rtf1 a}b{c}", QStringLiteral("a"), {}},
    };
}

class RtfRead : public ::testing::TestWithParam<ReadCase>
{};

TEST_P(RtfRead, ReadsTextAndFormats)
{
    const ReadCase& c = GetParam();
    const auto document = ReadRtf(c.rtf);
    EXPECT_EQ(RawText(*document), c.text);
    // Rows without formats check the text alone.
    if (!c.formats.isEmpty()) {
        EXPECT_EQ(Describe(*document), c.formats);
    }
}

// What we write reads back to the same text and formatting.
TEST_P(RtfRead, WritesWhatReadsBackEqual)
{
    // The second document is compared with the first and not with the row, so the test speaks for
    // the writer even where the reader drops something on purpose.
    const auto first = ReadRtf(GetParam().rtf);
    const QByteArray written = TRtfWriter::Write(*first);
    // Characters outside ASCII have to be written as escapes, so that the text does not depend on
    // the code page of whoever carries it.
    for (const char c : written)
        ASSERT_TRUE(uchar(c) < 0x80) << "8-bit output";
    const auto second = ReadRtf(written);
    EXPECT_EQ(RawText(*second), RawText(*first)) << written.toStdString();
    EXPECT_EQ(Describe(*second), Describe(*first)) << written.toStdString();
}

// Each row runs once in each of the two tests above, under its own name, so names must be unique
// and fit for a gtest name.
INSTANTIATE_TEST_SUITE_P(Rows, RtfRead, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RtfReader, NotRtfInsertsNothing)
{
    QTextDocument document;
    document.setPlainText(QStringLiteral("keep"));
    // Load must refuse the text before it touches the document, so the old content stays.
    EXPECT_FALSE(TRtfReader().Load("plain text", document));
    EXPECT_EQ(document.toPlainText(), QStringLiteral("keep"));
    EXPECT_FALSE(TRtfReader::LooksLikeRtf(""));
    // White space before the opening brace is allowed.
    EXPECT_TRUE(TRtfReader::LooksLikeRtf(" \r\n{\\rtf1}"));
}

TEST(RtfReader, InsertsAtTheCursor)
{
    QTextDocument document;
    document.setPlainText(QStringLiteral("ac"));
    QTextCursor cursor(&document);
    // Between the two letters. Afterwards the cursor must stand behind the new text, at 2, and no
    // paragraph break may come with the insertion.
    cursor.setPosition(1);
    ASSERT_TRUE(TRtfReader().Insert("{\\rtf1 {\\b b}}", cursor));
    EXPECT_EQ(document.toPlainText(), QStringLiteral("abc"));
    EXPECT_EQ(cursor.position(), 2);
}

TEST(RtfReader, PlainTextDropsPictures)
{
    // The picture leaves no U+FFFC behind here, unlike in RawText, while \\par still gives a
    // newline.
    EXPECT_EQ(TRtfReader::PlainText("{\\rtf1 a{\\pict\\dibitmap " + RedPixelDib() + "}b\\par c}"), QStringLiteral("ab\nc"));
}

} // namespace
