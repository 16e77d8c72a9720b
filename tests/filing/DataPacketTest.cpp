/*
 * Checks how TDataPacket and TProfileIni turn bytes into tables or settings and back again. The
 * packet tests compare the XML written for a small sample table byte for byte, then feed hand-made
 * XML to FromXml in several encodings and in malformed shapes. The encoding cases wrap one name in
 * a minimal packet, so that they differ in little but the declaration, a byte order mark and the
 * raw bytes. The profile test writes keys, reads them back from GBK bytes and then parses loosely
 * laid out text. GBK input and expected output come from gbk::Encode, which is itself checked by a
 * round trip before the encoding cases rely on it.
 */
#include "GbkCodec.h"
#include "TDataPacket.h"
#include "TProfileIni.h"
#include "TZarnException.h"

#include <gtest/gtest.h>

namespace {

// The first row's name holds characters that XML must escape inside an attribute, along with a CR
// LF pair. The field width is 0 where no width is to be written.
TDataPacket sample()
{
    TDataPacket p;
    p.AddField({QStringLiteral("ID"), QStringLiteral("i4"), 0});
    p.AddField({QStringLiteral("Name"), QStringLiteral("string"), 255});
    p.AddField({QStringLiteral("Amount"), QStringLiteral("r8"), 0});
    p.AddRow({QStringLiteral("1"), QStringLiteral("现金 & <银行> \"存款\"\r\n第二行"), QStringLiteral("12.5")});
    // A null is not an empty text: its attribute is left out altogether, so this row is written as
    // ROW ID="2" and nothing more.
    p.AddRow({QStringLiteral("2"), std::nullopt, std::nullopt});
    return p;
}

TEST(DataPacketTest, GoldenPacket)
{
    // The CR and LF of the name must appear as character references. An XML parser turns literal
    // line breaks in an attribute into spaces, so the name would come back changed.
    const QByteArray expected =
        "<?xml version=\"1.0\" encoding=\"UTF-8\" standalone=\"yes\"?>\r\n"
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
        "<FIELD attrname=\"ID\" fieldtype=\"i4\"/>"
        "<FIELD attrname=\"Name\" fieldtype=\"string\" WIDTH=\"255\"/>"
        "<FIELD attrname=\"Amount\" fieldtype=\"r8\"/>"
        "</FIELDS><PARAMS/></METADATA><ROWDATA>"
        "<ROW ID=\"1\" Name=\"现金 &amp; &lt;银行&gt; &quot;存款&quot;&#13;&#10;第二行\" Amount=\"12.5\"/>"
        "<ROW ID=\"2\"/>"
        "</ROWDATA></DATAPACKET>";
    EXPECT_EQ(sample().ToXml(), expected);
    const TDataPacket back = TDataPacket::FromXml(expected);
    ASSERT_EQ(back.RowCount(), 2);
    // The lower-case "name" has to find the field "Name", since field lookup ignores case.
    EXPECT_EQ(back.Text(0, QStringLiteral("name")), sample().Text(0, QStringLiteral("Name")));
    EXPECT_FALSE(back.Value(1, QStringLiteral("Name")).has_value());
    EXPECT_EQ(back.Fields()[1].width, 255);
    // Writing what was read gives the same bytes, which also covers the field types and the null
    // cells not compared above.
    EXPECT_EQ(back.ToXml(), expected);
}

TEST(DataPacketTest, ReadsGbkAndDateFieldsOfOtherWriters)
{
    // The markup is plain ASCII, the same in GBK and UTF-8, so only the spliced-in value needs
    // encoding. RowState matches no declared field and must not upset the reading.
    const QByteArray xml = "<?xml version=\"1.0\" encoding=\"GB2312\" standalone=\"yes\"?>"
                           "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                           "<FIELD attrname=\"ZTName\" fieldtype=\"string\" WIDTH=\"40\"/>"
                           "<FIELD attrname=\"EditDatetime\" fieldtype=\"dateTime\"/>"
                           "<FIELD attrname=\"Day\" fieldtype=\"date\"/>"
                           "</FIELDS><PARAMS LCID=\"2052\"/></METADATA><ROWDATA>"
                           "<ROW RowState=\"4\" ZTName=\"" +
                           gbk::Encode(QStringLiteral("帐套")) +
                           "\" EditDatetime=\"20091231T08:30:05000\" Day=\"20090101\"/>"
                           "</ROWDATA></DATAPACKET>";
    const TDataPacket p = TDataPacket::FromXml(xml);
    ASSERT_EQ(p.RowCount(), 1);
    EXPECT_EQ(p.Text(0, QStringLiteral("ZTName")), QStringLiteral("帐套"));
    // The compact form is rewritten on reading: 20091231T08:30:05000 loses its last three digits
    // and becomes 2009-12-31 08:30:05. A plain date such as 20090101 gets its dashes and no time.
    EXPECT_EQ(p.Text(0, QStringLiteral("EditDatetime")), QStringLiteral("2009-12-31 08:30:05"));
    EXPECT_EQ(p.Text(0, QStringLiteral("Day")), QStringLiteral("2009-01-01"));
}

// A packet around one row's name, with the given declaration (none when
// empty), the name's bytes as given.
QByteArray namePacket(const QByteArray& declaration, const QByteArray& name)
{
    QByteArray xml;
    if (!declaration.isEmpty())
        xml += "<?xml version=\"1.0\" encoding=\"" + declaration + "\" standalone=\"yes\"?>\r\n";
    // The name goes in without escaping, so a caller must not pass quotes, ampersands or angle
    // brackets.
    return xml + "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>"
                 "<FIELD attrname=\"FullName\" fieldtype=\"string\" WIDTH=\"80\"/>"
                 "</FIELDS><PARAMS/></METADATA><ROWDATA><ROW FullName=\"" +
           name + "\"/></ROWDATA></DATAPACKET>";
}

TEST(DataPacketTest, ReadsEachEncodingAsDeclaredAndGuessesOnlyBetweenUtf8AndGbk)
{
    const QString text = QStringLiteral("甲公司 · 帐套 ★ 关键字 №1");
    const QByteArray utf8 = text.toUtf8();
    const QByteArray gbkBytes = gbk::Encode(text);
    // Proves that GBK can carry each character of the text. Otherwise the GBK cases below would
    // fail because of a lossy encoding and not because of the packet reader.
    ASSERT_EQ(gbk::Decode(gbkBytes), text);
    // The same text must come out of each of these. A declared name is matched without regard to
    // case, and the GBK labels all read the same bytes. With no encoding declared, the bytes
    // themselves decide.
    const struct {
        const char* name;
        QByteArray xml;
    } read[] = {
        {"UTF-8 declared", namePacket("UTF-8", utf8)},
        {"utf-8 in lower case", namePacket("utf-8", utf8)},
        {"GBK declared", namePacket("GBK", gbkBytes)},
        {"GB2312 declared", namePacket("GB2312", gbkBytes)},
        {"windows-936 declared", namePacket("windows-936", gbkBytes)},
        {"MS936 declared", namePacket("MS936", gbkBytes)},
        {"no declaration, UTF-8", namePacket("", utf8)},
        {"no declaration, GBK", namePacket("", gbkBytes)},
        {"declaration without encoding, GBK",
         "<?xml version=\"1.0\" standalone=\"yes\"?>" + namePacket("", gbkBytes)},
        {"UTF-8 byte order mark", "\xEF\xBB\xBF" + namePacket("", utf8)},
    };
    for (const auto& c : read) {
        SCOPED_TRACE(c.name);
        const TDataPacket p = TDataPacket::FromXml(c.xml);
        ASSERT_EQ(p.RowCount(), 1);
        EXPECT_EQ(p.Text(0, QStringLiteral("FullName")), text);
    }

    // 0xff starts no character in UTF-8 and is no GBK lead byte, so these bytes are invalid under
    // both.
    const QByteArray notEither("\xff\xfe\x80\x81");
    // A declaration is binding: bytes that do not fit it are refused, not retried in the other
    // encoding or patched with replacement characters. One bad stretch spoils the packet even
    // beside valid text. The byte order mark case holds valid UTF-8 and still fails, because the
    // mark and the GBK declaration contradict each other.
    const struct {
        const char* name;
        QByteArray xml;
    } refused[] = {
        {"UTF-8 declared, GBK bytes", namePacket("UTF-8", gbkBytes)},
        {"GBK declared, bytes no GBK has", namePacket("GBK", notEither)},
        {"no declaration, bytes of neither", namePacket("", notEither)},
        {"UTF-8 declared, a GBK field beside UTF-8 text", namePacket("UTF-8", utf8 + gbkBytes)},
        {"no declaration, UTF-8 text beside bytes of neither", namePacket("", utf8 + notEither)},
        {"a byte order mark on a GBK declaration", "\xEF\xBB\xBF" + namePacket("GBK", utf8)},
        {"an encoding nobody here knows", namePacket("X-UNKNOWN", utf8)},
    };
    for (const auto& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_THROW(TDataPacket::FromXml(c.xml), TZarnException);
    }
}

TEST(DataPacketTest, RefusesWhatIsNotAPacket)
{
    // Some of these are well-formed XML, such as the bare ROWDATA and the FIELD without an
    // attrname, so the refusal has to come from the packet's own rules and not just from the
    // parser. Both kinds must surface as TZarnException.
    const QByteArray cases[] = {
        "",
        "<ROWDATA/>",
        "<DATAPACKET Version=\"2.0\"><METADATA><FIELDS>",
        "<!DOCTYPE x [<!ENTITY a \"aaaa\">]><DATAPACKET><ROWDATA><ROW A=\"&a;\"/></ROWDATA></DATAPACKET>",
        "<DATAPACKET><METADATA><FIELDS><FIELD fieldtype=\"i4\"/></FIELDS></METADATA></DATAPACKET>",
        "<DATAPACKET/><DATAPACKET/>",
    };
    for (const QByteArray& c : cases) {
        SCOPED_TRACE(c.toStdString());
        EXPECT_THROW(TDataPacket::FromXml(c), TZarnException);
    }
}

TEST(ProfileIniTest, GbkSectionsAndCaseFreeKeys)
{
    TProfileIni ini;
    ini.Write(QStringLiteral("F-税号-表.zip"), QStringLiteral("TableName"), QStringLiteral("Form"));
    ini.Write(QStringLiteral("F-税号-表.zip"), QStringLiteral("IfLock"), QStringLiteral("是"));
    ini.Write(QStringLiteral("root.zip"), QStringLiteral("FileCount"), QStringLiteral("1"));
    // Differs from the line before only in case, so it replaces the 1 with 2 and adds no second
    // section or key. The first spelling is the one written out.
    ini.Write(QStringLiteral("ROOT.ZIP"), QStringLiteral("filecount"), QStringLiteral("2"));
    // A raw line break would end the entry and leave "b" as a line of its own, so writing turns
    // the pair into one space.
    ini.Write(QStringLiteral("root.zip"), QStringLiteral("Note"), QStringLiteral("a\r\nb"));
    const QByteArray bytes = ini.ToBytes();
    EXPECT_EQ(bytes, gbk::Encode(QStringLiteral("[F-税号-表.zip]\r\nTableName=Form\r\nIfLock=是\r\n\r\n"
                                                "[root.zip]\r\nFileCount=2\r\nNote=a b\r\n")));
    const TProfileIni back = TProfileIni::FromBytes(bytes);
    EXPECT_EQ(back.Sections(), (QStringList{QStringLiteral("F-税号-表.zip"), QStringLiteral("root.zip")}));
    EXPECT_EQ(back.Read(QStringLiteral("f-税号-表.ZIP"), QStringLiteral("iflock"), QStringLiteral("否")), QStringLiteral("是"));
    // IfLock exists only in the other section, so the given default comes back.
    EXPECT_EQ(back.Read(QStringLiteral("root.zip"), QStringLiteral("IfLock"), QStringLiteral("否")), QStringLiteral("否"));
    EXPECT_EQ(back.ReadInteger(QStringLiteral("root.zip"), QStringLiteral("FileCount"), 0), 2);
    // Windows profile files: spaces around names, comments, LF-only lines.
    const TProfileIni loose = TProfileIni::FromBytes("; comment\n[ A ]\n  Key = v = w \nnovalue\n");
    // The line is split at its first equals sign, so the value keeps the second one, and the outer
    // spaces are dropped. The line without an equals sign does no harm.
    EXPECT_EQ(loose.Read(QStringLiteral("a"), QStringLiteral("KEY")), QStringLiteral("v = w"));
    // A lone GBK lead byte at the end of a name must not join the "]" that
    // writing adds.
    const TProfileIni odd = TProfileIni::FromBytes("[x\xb1\r\nK=\xb1\r\n");
    // The stray byte becomes a question mark on reading, so the name is plain ASCII by the time it
    // is written, and a further round trip leaves it as it is.
    EXPECT_EQ(odd.Sections(), QStringList{QStringLiteral("x?")});
    EXPECT_EQ(TProfileIni::FromBytes(odd.ToBytes()).Sections(), odd.Sections());
    EXPECT_EQ(odd.Read(QStringLiteral("x?"), QStringLiteral("k")), QStringLiteral("?"));
}

} // namespace
