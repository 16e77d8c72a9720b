/*
 * Writes pictures and text documents as RTF and reads them back, so that both the exact output and
 * the round trip are checked. A solid-colour image goes through BitmapRtfGroup to hex digits, and
 * separately through ImageToDib and DibToImage back to an image. Text goes through TRtfWriter, as
 * a whole document or a selection, and returns through ReadRtf or the external unrtf program. The
 * tests share no state.
 */
#include "RtfBitmap.h"
#include "RtfTestSupport.h"

#include <QTextCharFormat>
#include <gtest/gtest.h>

namespace {

QByteArray HexPart(const QByteArray& group)
{
    // A group in a different wrapper yields an empty array, which then fails the size check in the
    // caller.
    const QByteArray head = "{\\rtf1 {\\pict\\dibitmap ";
    const QByteArray tail = " }}";
    if (!group.startsWith(head) || !group.endsWith(tail))
        return {};
    return group.mid(head.size(), group.size() - head.size() - tail.size());
}

struct BitmapCase
{
    friend void PrintTo(const BitmapCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    int width;
    int height;
    // Header (40 bytes) and rows padded to four bytes, twice in hex.
    int hexDigits;
};

class BitmapGroup : public ::testing::TestWithParam<BitmapCase>
{};

TEST_P(BitmapGroup, HexIsTwiceHeaderAndPixels)
{
    const BitmapCase& c = GetParam();
    QImage image(c.width, c.height, QImage::Format_RGB888);
    image.fill(QColor(0x12, 0xab, 0xcd));
    const QByteArray hex = HexPart(BitmapRtfGroup(image));
    ASSERT_EQ(hex.size(), c.hexDigits);
    EXPECT_EQ(hex, hex.toUpper());
    EXPECT_TRUE(hex.startsWith("28000000")); // header size 40
    for (const char ch : hex)
        EXPECT_TRUE((ch >= '0' && ch <= '9') || (ch >= 'A' && ch <= 'F'));
    // Blue, green, red: the pixel as a DIB stores it.
    EXPECT_EQ(hex.mid(80, 6), QByteArray("CDAB12"));
    const QImage back = DibToImage(ImageToDib(image), 100);
    ASSERT_FALSE(back.isNull());
    EXPECT_EQ(back.pixel(c.width - 1, c.height - 1), qRgb(0x12, 0xab, 0xcd));
}

// A row takes three bytes a pixel, rounded up to a multiple of four: 1 pixel needs 3 bytes, so 4,
// and 2 * (40 + 4) is 88 digits; 19 pixels need 57 bytes, so 60.
INSTANTIATE_TEST_SUITE_P(Rows, BitmapGroup,
                         ::testing::Values(BitmapCase{"OnePixel", 1, 1, 88}, BitmapCase{"TwoByTwo", 2, 2, 2 * (40 + 2 * 8)},
                                           BitmapCase{"Emoticon", 19, 19, 2 * (40 + 19 * 60)}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RtfWriter, OutputIsSevenBitWithGbkFallback)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    // The face is U+1F600, in UTF-16 the pair D83D DE00. RTF writes such a unit as a signed 16-bit
    // number: 55357 - 65536 is -10179 and 56832 - 65536 is -8704.
    cursor.insertText(QStringLiteral("a你😀한"));
    const QByteArray rtf = TRtfWriter::Write(document);
    EXPECT_TRUE(rtf.contains("\\ansicpg936"));
    // U+4F60 is 20320 in decimal. Its GBK bytes C4 E3 follow as the fallback, and uc2 tells a
    // reader that knows the number to skip those two.
    EXPECT_TRUE(rtf.contains("\\uc2\\u20320\\'c4\\'e3")) << rtf.toStdString();
    // Outside GBK: "?" stands in.
    EXPECT_TRUE(rtf.contains("{\\uc1\\u-10179?}{\\uc1\\u-8704?}")) << rtf.toStdString();
    const auto back = ReadRtf(rtf);
    EXPECT_EQ(back->toPlainText(), QStringLiteral("a你😀한"));
}

TEST(RtfWriter, SelectionOnly)
{
    QTextDocument document;
    QTextCursor cursor(&document);
    cursor.insertText(QStringLiteral("one\ntwo"));
    // Positions 2 to 5 take in "e", the paragraph break and "t", so the selection spans two
    // blocks.
    cursor.setPosition(2);
    cursor.setPosition(5, QTextCursor::KeepAnchor);
    const auto back = ReadRtf(TRtfWriter::WriteSelection(cursor));
    EXPECT_EQ(RawText(*back), QStringLiteral("e\nt"));
    // Without a selection the result must read as empty, not as the whole document.
    cursor.clearSelection();
    EXPECT_EQ(RawText(*ReadRtf(TRtfWriter::WriteSelection(cursor))), QString());
}

struct UnrtfCase
{
    friend void PrintTo(const UnrtfCase& c, std::ostream* os) { *os << c.name; }
    const char* name;
    QString text;
    bool bold;
    QColor colour;
};

class UnrtfReads : public ::testing::TestWithParam<UnrtfCase>
{};

// An outside reader gets the same text from what we write.
TEST_P(UnrtfReads, SameText)
{
    const UnrtfCase& c = GetParam();
    QTextDocument document;
    QTextCursor cursor(&document);
    QTextCharFormat format;
    if (c.bold)
        format.setFontWeight(QFont::Bold);
    // Rows that give {} hold an invalid colour, and their text is written with no foreground set.
    if (c.colour.isValid())
        format.setForeground(c.colour);
    format.setFontPointSize(14);
    cursor.insertText(c.text, format);
    const std::optional<QString> text = UnrtfText(TRtfWriter::Write(document));
    if (!text)
        GTEST_SKIP() << "unrtf is not installed";
    EXPECT_EQ(text->trimmed(), c.text.trimmed());
}

INSTANTIATE_TEST_SUITE_P(
    Rows, UnrtfReads,
    ::testing::Values(UnrtfCase{"Ascii", QStringLiteral("Hello, world"), false, {}},
                      UnrtfCase{"Chinese", QStringLiteral("你好，世界"), true, QColor(0, 0, 255)},
                      UnrtfCase{"Mixed", QStringLiteral("Zarn 说: ok"), false, QColor(255, 0, 0)},
                      UnrtfCase{"Braces", QStringLiteral("a {b} \\c"), true, {}}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
