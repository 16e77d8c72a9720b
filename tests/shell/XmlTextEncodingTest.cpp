// Reading the text of XML files from outside in the encoding they declare.
#include "GbkCodec.h"
#include "XmlTextEncoding.h"

#include <gtest/gtest.h>

using namespace xmltext;

// Each row pairs the bytes of a file with the name DeclaredEncodingName must find in them. The
// accepted rows vary the quotes, the spaces round the equals sign, a line break and a leading
// UTF-8 byte order mark. A declaration that is not first, not closed or not properly quoted gives
// no name.
TEST(XmlTextEncoding, DeclaredName)
{
    struct Case {
        const char* bytes;
        const char* name;  // nullptr: none
    } const cases[] = {
        {"<?xml version=\"1.0\" encoding=\"GBK\"?><a/>", "GBK"},
        {"<?xml version='1.0' encoding='utf-8' standalone='yes'?>", "utf-8"},
        {"<?xml version = \"1.0\"\r\n  encoding = \"GB18030\" ?>", "GB18030"},
        {"\xEF\xBB\xBF<?xml version=\"1.0\" encoding=\"UTF-8\"?>", "UTF-8"},
        {"<?xml version=\"1.0\"?><a encoding=\"GBK\"/>", nullptr},    // not in the declaration
        {"<a/><?xml version=\"1.0\" encoding=\"GBK\"?>", nullptr},    // not at the start
        {" <?xml version=\"1.0\" encoding=\"GBK\"?>", nullptr},
        {"<?xml-stylesheet encoding=\"GBK\"?>", nullptr},             // another instruction
        {"<?xml version=\"1.0\" encoding=\"GBK\"", nullptr},          // never closed
        {"<?xml version=\"1.0\" encoding=GBK?>", nullptr},            // unquoted
        {"<?xml version=\"1.0\" encoding=\"GBK?>", nullptr},          // quote never closed
        {"", nullptr},
    };
    for (const Case& c : cases) {
        const auto name = DeclaredEncodingName(QByteArray(c.bytes));
        // A missing name shows up as "(none)" in the failure text, so an empty optional is not
        // read.
        if (c.name)
            EXPECT_EQ(name.value_or("(none)").toStdString(), c.name) << c.bytes;
        else
            EXPECT_FALSE(name) << c.bytes;
    }
}

// Names match whatever their case, and several lead to one encoding: gb2312 is read as GBK, which
// contains it. An unknown or empty name gives no value, not a default.
TEST(XmlTextEncoding, KnownNames)
{
    EXPECT_EQ(EncodingNamed("utf-8"), Encoding::Utf8);
    EXPECT_EQ(EncodingNamed("UTF8"), Encoding::Utf8);
    EXPECT_EQ(EncodingNamed("gb2312"), Encoding::Gbk);
    EXPECT_EQ(EncodingNamed("CP936"), Encoding::Gbk);
    EXPECT_EQ(EncodingNamed("windows-936"), Encoding::Gbk);
    EXPECT_EQ(EncodingNamed("MS936"), Encoding::Gbk);
    EXPECT_EQ(EncodingNamed("ms936"), Encoding::Gbk);
    EXPECT_EQ(EncodingNamed("gb18030"), Encoding::Gb18030);
    EXPECT_FALSE(EncodingNamed("ISO-2022-JP"));
    EXPECT_FALSE(EncodingNamed(""));
}

TEST(XmlTextEncoding, DecodesByDeclarationOrByTheBytes)
{
    const QString text = QStringLiteral("<a>纳税人名称</a>");
    const QByteArray utf8 = text.toUtf8();
    // The row without a declaration needs these bytes to be invalid UTF-8. They are, because the
    // first Chinese character is C4 C9 in GBK, and C9 cannot follow C4 in UTF-8.
    const QByteArray gbkBytes = gbk::Encode(text);
    struct Case {
        QByteArray bytes;
        Encoding read;
    } const cases[] = {
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + utf8, Encoding::Utf8},
        {"<?xml version=\"1.0\" encoding=\"GBK\"?>" + gbkBytes, Encoding::Gbk},
        {"<?xml version=\"1.0\" encoding=\"windows-936\"?>" + gbkBytes, Encoding::Gbk},
        {"<?xml version=\"1.0\" encoding=\"GB18030\"?>" + gbkBytes, Encoding::Gb18030},  // GBK is part of it
        {utf8, Encoding::Utf8},                  // no declaration, valid UTF-8
        {gbkBytes, Encoding::Gbk},               // no declaration, not UTF-8
        {"\xEF\xBB\xBF" + utf8, Encoding::Utf8},  // a byte order mark, which is dropped
    };
    for (const Case& c : cases) {
        const DecodedText decoded = Decode(c.bytes);
        EXPECT_TRUE(decoded.Problem.isEmpty()) << decoded.Problem.toStdString();
        EXPECT_EQ(decoded.Read, c.read);
        // The declaration stays in the decoded text, so only the end is compared.
        EXPECT_TRUE(decoded.Text.endsWith(text)) << decoded.Text.toStdString();
        EXPECT_FALSE(decoded.Text.startsWith(QChar(0xFEFF)));
    }
}

// With a problem comes no partial text. A declaration is binding: GBK bytes declared as UTF-8 are
// refused, though without a declaration such bytes are read as GBK.
TEST(XmlTextEncoding, RefusesWhatItCannotRead)
{
    const QByteArray gbkBytes = gbk::Encode(QStringLiteral("<a>纳税人</a>"));
    // In the GB18030 row 0x81 opens a character of two or four bytes, but the next byte, 0x3C, can
    // be the second byte of neither.
    struct Case {
        QByteArray bytes;
        const char* problem;
    } const cases[] = {
        {"<?xml version=\"1.0\" encoding=\"ISO-2022-JP\"?><a/>", "文件声明的编码“ISO-2022-JP”无法识别"},
        {"<?xml version=\"1.0\" encoding=\"UTF-8\"?>" + gbkBytes, "文件不是有效的 UTF-8 文本"},
        {"<?xml version=\"1.0\" encoding=\"GB18030\"?><a>\x81</a>", "文件不是有效的 GB18030 文本"},
    };
    for (const Case& c : cases) {
        const DecodedText decoded = Decode(c.bytes);
        // Only the start is compared, so the message may go on after these words.
        EXPECT_TRUE(decoded.Problem.startsWith(QString::fromUtf8(c.problem))) << decoded.Problem.toStdString();
        EXPECT_TRUE(decoded.Text.isEmpty());
    }
    // GBK keeps even bytes it cannot read, so a file loads and saves unchanged.
    const QByteArray odd = "<?xml version=\"1.0\" encoding=\"GBK\"?><a>\x81</a>";
    EXPECT_EQ(gbk::Encode(Decode(odd).Text), odd);
}
