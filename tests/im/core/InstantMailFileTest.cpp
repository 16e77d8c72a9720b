/*
 * Pins down the stored form of an instant mail byte for byte and what reading it back yields,
 * along with the helpers for size texts, new file names and names sent by a peer. The layout and
 * round-trip tests share one sample mail, so changing it means changing the expected XML too.
 * Inputs that vary along one theme sit in tables, and a failure reports the row it came from.
 * Files go into temporary directories that vanish with the test.
 */
#include "InstantMailFile.h"
#include "PeerFileName.h"
#include "QtPrinters.h"

#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

namespace {

// Chosen to touch the delicate spots at once: markup characters that need escaping, a subject
// outside ASCII, a note with both plain and RTF forms, and an attachment of zero bytes.
InstantMailFile SampleMail()
{
    InstantMailFile mail;
    mail.From = QStringLiteral("alice@example.com");
    mail.To = QStringLiteral("bob@example.com/Zarn");
    mail.Id = QStringLiteral("mivo_7");
    mail.Stamp = QStringLiteral("2026-12-13 20:30:00");
    mail.SetNote(QStringLiteral("hello <b> & you"), QStringLiteral("{\\rtf1 hello}"));
    mail.Subject = QStringLiteral("季度报表");
    mail.Attachments.push_back(InstantMailAttachment::FromBytes(QStringLiteral("a.txt"), QByteArray("abc")));
    mail.Attachments.push_back(InstantMailAttachment::FromBytes(QStringLiteral("empty.bin"), QByteArray()));
    return mail;
}

} // namespace

TEST(InstantMailFile, WritesTheTabledLayout)
{
    // Compared as raw bytes, so element order and escaping count. The four subject characters
    // become twelve UTF-8 bytes, and the three bytes "abc" become "YWJj" while filesize stays 3,
    // the size before encoding. The empty attachment still writes its filedata element.
    const QByteArray expected =
        "<message from=\"alice@example.com\" to=\"bob@example.com/Zarn\" id=\"mivo_7\" stamp=\"2026-12-13 20:30:00\">"
        "<body>hello &lt;b&gt; &amp; you</body><rtf>{\\rtf1 hello}</rtf>"
        "<subject>\xe5\xad\xa3\xe5\xba\xa6\xe6\x8a\xa5\xe8\xa1\xa8</subject>"
        "<attachment><filename>a.txt</filename><filesize>3</filesize><filedata>YWJj</filedata></attachment>"
        "<attachment><filename>empty.bin</filename><filesize>0</filesize><filedata></filedata></attachment>"
        "</message>";
    EXPECT_EQ(SampleMail().ToXML(), expected);
}

TEST(InstantMailFile, EmptyNoteGivesPlaceholderBodyAndNoRtf)
{
    InstantMailFile mail;
    // The plain text decides: it is empty, so the RTF is dropped even though it was given.
    mail.SetNote(QString(), QStringLiteral("{\\rtf1 }"));
    const QByteArray xml = mail.ToXML();
    EXPECT_TRUE(xml.contains("<body>\xe6\x97\xa0\xe4\xbf\xa1\xe6\x81\xaf</body>")) << xml.constData();
    EXPECT_FALSE(xml.contains("<rtf"));
    const auto back = InstantMailFile::Parse(xml);
    ASSERT_TRUE(back);
    EXPECT_FALSE(back->NoteIsRtf());
    // The placeholder is stored as an ordinary body, so a reader gets it back as the note's text.
    EXPECT_EQ(back->NoteText(), QStringLiteral("无信息"));
}

TEST(InstantMailFile, RoundTripsThroughAFile)
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("{X}.inm"));
    const InstantMailFile mail = SampleMail();
    ASSERT_TRUE(mail.Write(path));
    const auto back = InstantMailFile::Read(path);
    ASSERT_TRUE(back);
    EXPECT_EQ(back->From, mail.From);
    EXPECT_EQ(back->Subject, mail.Subject);
    EXPECT_TRUE(back->NoteIsRtf());
    // With RTF present, NoteText returns the RTF and not the plain body, which is checked
    // separately.
    EXPECT_EQ(back->NoteText(), mail.Rtf);
    EXPECT_EQ(back->Body, mail.Body);
    ASSERT_EQ(back->Attachments.size(), 2u);
    EXPECT_EQ(back->Attachments[0].FileName, QStringLiteral("a.txt"));
    EXPECT_EQ(back->Attachments[0].FileSize, 3);
    EXPECT_EQ(back->Attachments[0].Decode(), QByteArray("abc"));
    EXPECT_EQ(back->Attachments[1].Decode(), QByteArray());
    // Covers the fields not compared one by one above, such as Id, Stamp and To.
    EXPECT_EQ(back->ToXML(), mail.ToXML());
}

// Broken XML or a foreign root gives no mail at all, while missing parts of a well-formed message
// just stay empty. An attachment element without children still counts as one, and RTF wins over
// the body in either order.
TEST(InstantMailFile, ReadersTakeWhatThereIs)
{
    struct Case
    {
        const char* name;
        QByteArray xml;
        bool parses;
        const char* note;
        int attachments;
    } const cases[] = {
        {"no element", "", false, "", 0},
        {"other root", "<iq/>", false, "", 0},
        {"cut short", "<message from=\"a@b\"><body>x</bo", false, "", 0},
        {"empty rtf falls back to body", "<message><body>plain</body><rtf></rtf></message>", true, "plain", 0},
        {"no children", "<message/>", true, "", 0},
        {"order of attributes irrelevant", "<message stamp=\"x\" from=\"a@b\"><attachment/></message>", true, "", 1},
        {"rtf before body", "<message><rtf>{r}</rtf><body>b</body></message>", true, "{r}", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const auto mail = InstantMailFile::Parse(c.xml);
        ASSERT_EQ(bool(mail), c.parses);
        // Rows that are meant to fail have no mail to look into.
        if (!mail)
            continue;
        EXPECT_EQ(mail->NoteText(), QString::fromUtf8(c.note));
        EXPECT_EQ(int(mail->Attachments.size()), c.attachments);
    }
}

TEST(InstantMailFile, BadBase64DoesNotDecode)
{
    // The "*" is outside the base64 alphabet. Parse accepts the mail anyway; the damage shows only
    // when the attachment is decoded, so the other fields stay readable.
    const auto mail = InstantMailFile::Parse(
        "<message><attachment><filename>x</filename><filesize>3</filesize><filedata>Y*Jj</filedata></attachment></message>");
    ASSERT_TRUE(mail);
    ASSERT_EQ(mail->Attachments.size(), 1u);
    EXPECT_FALSE(mail->Attachments[0].Decode());
}

TEST(InstantMailFile, MissingOrOversizedFileReadsAsNothing)
{
    QTemporaryDir dir;
    EXPECT_FALSE(InstantMailFile::Read(dir.filePath(QStringLiteral("none.inm"))));
    QFile big(dir.filePath(QStringLiteral("big.inm")));
    ASSERT_TRUE(big.open(QIODevice::WriteOnly));
    // One byte over the limit; resize sets the length without the test having to build the
    // content.
    ASSERT_TRUE(big.resize(InstantMail::MaxMailFileBytes + 1));
    big.close();
    EXPECT_FALSE(InstantMailFile::Read(big.fileName()));
}

// 1025 bytes need a second kibibyte and give "2 KB", while zero stays "0 KB". The unit never
// changes to a larger one; thousands are grouped instead. The last row is 2147483648 bytes, one
// more than a 32-bit int holds, hence the LL.
TEST(InstantMailFile, SizeTextIsKibibytesRoundedUp)
{
    struct Case
    {
        qint64 bytes;
        const char* text;
    } const cases[] = {{0, "0 KB"},       {1, "1 KB"},          {1024, "1 KB"},           {1025, "2 KB"},
                       {999 * 1024, "999 KB"}, {1000 * 1024, "1,000 KB"}, {2097152, "2,048 KB"},
                       {1024LL * 1024 * 1024 * 2, "2,097,152 KB"}};
    for (const Case& c : cases)
        EXPECT_EQ(InstantMail::SizeText(c.bytes), QString::fromUtf8(c.text)) << c.bytes;
}

TEST(InstantMailFile, NewNamesAreBracedUpperCaseGuids)
{
    const QString name = InstantMail::NewMailFileName();
    EXPECT_TRUE(name.startsWith(u'{'));
    EXPECT_TRUE(name.endsWith(QStringLiteral("}.inm")));
    // 32 hex digits, 4 hyphens and 2 braces make 38; ".inm" adds 4. The upper-case check below
    // stops at 38 because the extension is lower case.
    EXPECT_EQ(name.size(), 38 + 4);
    EXPECT_EQ(name.left(38), name.left(38).toUpper());
}

// Slashes, backslashes and a drive prefix are cut first and the rest is judged afterwards: "a/.."
// leaves "..", which is refused. Refusal is an empty result, so callers have to check for it.
// Control characters refuse the whole name instead of being removed.
TEST(PeerFileName, CutsToABaseNameAndRefusesTheRest)
{
    struct Case
    {
        const char* in;
        const char* out;
    } const cases[] = {
        {"mail.inm", "mail.inm"},     {"../../etc/passwd", "passwd"}, {"..\\..\\x.inm", "x.inm"},
        {"C:evil.inm", "evil.inm"},   {"/abs/path/a b.txt", "a b.txt"}, {"", ""},
        {".", ""},                    {"..", ""},                   {"dir/", ""},
        {"a/..", ""},                 {"bad\nname", ""},            {"tab\tname", ""},
        {"del\x7fname", ""},          {"报表.xls", "报表.xls"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(PeerBaseName(QString::fromUtf8(c.in)), QString::fromUtf8(c.out)) << c.in;
}

// A name longer than the disk takes (100 × 长 + ".bin" is 304 bytes in
// UTF-8) is shortened by its stem, keeping the extension and whole
// characters, so that the file can be written once its data has arrived.
TEST(PeerFileName, ANameTooLongForTheDiskIsShortenedByItsStem)
{
    QTemporaryDir folder;
    // Four bytes in UTF-8 and two QChars in UTF-16, so a cut at the wrong place would split it.
    // Seventy of them plus ".txt" make 284 bytes.
    const QString emoji = QString::fromUtf8("\xF0\x9F\x98\x80");
    struct Case
    {
        const char* name;
        QString in;
        QString extension;
    } const cases[] = {
        {"Chinese stem", QString(100, QChar(0x957F)) + QStringLiteral(".bin"), QStringLiteral(".bin")},
        {"no extension", QString(300, QLatin1Char('a')), QString()},
        {"characters outside the BMP", emoji.repeated(70) + QStringLiteral(".txt"), QStringLiteral(".txt")},
        {"an overlong extension", QStringLiteral("a.") + QString(300, QLatin1Char('x')), QString()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const QString fitted = PeerBaseName(c.in);
        EXPECT_LE(QFile::encodeName(fitted).size(), kMaxNameBytes);
        // A UTF-8 character takes at most four bytes, so cutting at whole characters wastes at
        // most three. A larger gap would mean too much was cut.
        EXPECT_GT(QFile::encodeName(fitted).size(), kMaxNameBytes - 4);
        EXPECT_TRUE(fitted.endsWith(c.extension));
        // What remains without the extension must be an unchanged beginning of the input. The
        // overlong extension isn't kept as one, so its row expects a plain cut from the end.
        EXPECT_TRUE(c.in.startsWith(fitted.chopped(c.extension.size())));
        // Whole characters only: the name reads back as written.
        EXPECT_EQ(QFile::decodeName(QFile::encodeName(fitted)), fitted);
        // Creating the file shows that the disk really takes the name, beyond the computed length.
        QFile file(folder.filePath(fitted));
        EXPECT_TRUE(file.open(QIODevice::WriteOnly)) << file.errorString().toStdString();
    }
    EXPECT_EQ(PeerBaseName(QStringLiteral("short.bin")), QStringLiteral("short.bin"));
}
