/*
 * Checks how a message is written to XML and read back, along with the helpers for Base64,
 * compression and event replies. Messages are made with CreateMsg, turned into an element by
 * GetTag and rebuilt by CreateFromTag, often by way of the text form, so both directions are
 * compared. Rich text takes the longest path: large text is compressed and encoded when set, and
 * unpacked when it is asked for. Bad or oversized data must raise EMessageDecodeError at that
 * point.
 */
#include "IMConstants.h"
#include "QtPrinters.h"
#include "TJabberMessage.h"
#include "TXMLTag.h"
#include "TXMLTagParser.h"

#include <QTimeZone>
#include <gtest/gtest.h>
#include <zlib.h>

namespace {

// Callers dereference the result at once, so the text must hold one complete element.
std::unique_ptr<TXMLTag> Parse(const QString& xml)
{
    TXMLTagParser parser;
    parser.ParseString(xml, QString());
    return parser.PopTag();
}

// Builds the same capital letters on each run, so failures can be repeated. The i / 13 part shifts
// the pattern a little every 13 letters: index 0 gives 'A', 1 gives 'H', and 13 gives (91 + 1) %
// 26 = 14, which is 'O'. Such regular text compresses well.
QByteArray Filler(qsizetype size)
{
    QByteArray text;
    text.reserve(size);
    for (qsizetype i = 0; i < size; ++i)
        text.append(char('A' + (i * 7 + i / 13) % 26));
    return text;
}

} // namespace

// The limit is 100 * 1024 = 102400 bytes. That size is still sent as it is, and one byte more is
// compressed.
TEST(TJabberMessage, RichTextCompressedFromOneByteAbove100KB)
{
    struct Case
    {
        qsizetype size;
        const char* isZip;
    } const cases[] = {{0, "0"}, {102400, "0"}, {102401, "1"}, {150 * 1024, "1"}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.size);
        const QByteArray rtf = Filler(c.size);
        auto sent = TJabberMessage::CreateMsg(QStringLiteral("b@x"), QString(), QStringLiteral("hi"), QString());
        sent->SetRTF(rtf);
        EXPECT_EQ(sent->IsZip(), c.isZip);
        const auto tag = sent->GetTag();
        EXPECT_EQ(tag->GetAttribute(QStringLiteral("IsZip")), QString::fromLatin1(c.isZip));
        // Read back as a receiver would, from the text on the wire.
        const auto received = TJabberMessage::CreateFromTag(*Parse(tag->XML()));
        EXPECT_EQ(received->GetRTF(), rtf);
        if (c.isZip == QByteArrayView("1")) {
            // The received message still holds the packed form, and GetRTF unpacks it on request.
            EXPECT_LT(received->StoredRTF().size(), rtf.size());
        }
    }
}

// "/me " in any case marks an action and is cut from the stored body, so "/ME waves" is kept as
// "waves" and written as "/me waves". "/meow" lacks the space and stays plain text. A type of
// "normal" is not written, nor is an empty one.
TEST(TJabberMessage, BodyActionTypeAndElementLayout)
{
    struct Case
    {
        const char* body;
        const char* type;
        const char* xml;
        bool action;
        const char* storedBody;
    } const cases[] = {
        {"/me waves", "normal", "<message IsZip=\"0\" id=\"\" to=\"b@x\"><body>/me waves</body><rtf></rtf></message>", true, "waves"},
        {"/ME waves", "chat", "<message IsZip=\"0\" id=\"\" to=\"b@x\" type=\"chat\"><body>/me waves</body><rtf></rtf></message>", true, "waves"},
        {"/meow", "", "<message IsZip=\"0\" id=\"\" to=\"b@x\"><body>/meow</body><rtf></rtf></message>", false, "/meow"},
        {"", "headline", "<message IsZip=\"0\" id=\"\" to=\"b@x\" type=\"headline\"><body></body><rtf></rtf></message>", false, ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.body);
        auto msg = TJabberMessage::CreateMsg(QStringLiteral("b@x"), QString(), QString::fromUtf8(c.body), QString::fromUtf8(c.type));
        EXPECT_EQ(msg->Action, c.action);
        EXPECT_EQ(msg->Body(), QString::fromUtf8(c.storedBody));
        EXPECT_EQ(msg->GetTag()->XML(), QString::fromUtf8(c.xml));
        // Reading the element back must find the action again from the "/me " in its body.
        const auto back = TJabberMessage::CreateFromTag(*msg->GetTag());
        EXPECT_EQ(back->Action, c.action);
        EXPECT_EQ(back->Body(), QString::fromUtf8(c.storedBody));
    }
    // Sets the optional parts as well, to fix their order: thread, subject, body, rtf, then the
    // empty broadcast element.
    auto full = TJabberMessage::CreateMsg(QStringLiteral("b@x"), QStringLiteral("S"), QStringLiteral("B"), QStringLiteral("chat"));
    full->FromJID = QStringLiteral("a@x/r");
    full->ID = QStringLiteral("m1");
    full->SetThread(QStringLiteral("T"));
    full->Broadcast = true;
    EXPECT_EQ(full->GetTag()->XML(),
              QStringLiteral("<message IsZip=\"0\" from=\"a@x/r\" id=\"m1\" to=\"b@x\" type=\"chat\"><thread>T</thread>"
                             "<subject>S</subject><body>B</body><rtf></rtf><broadcast/></message>"));
}

TEST(TJabberMessage, ReadingAReceivedMessage)
{
    // An empty type reads as "normal" and the body loses its outer white space. Without an IsZip
    // attribute both the flag and the rich text stay empty.
    const auto msg = TJabberMessage::CreateFromTag(*Parse(QStringLiteral(
        "<message from='a@x/r' to='b@x' id='7' type=''><body>  spaced text \n</body><subject>s</subject>"
        "<x xmlns='jabber:x:data'/><broadcast/></message>")));
    EXPECT_EQ(msg->Body(), QStringLiteral("spaced text"));
    EXPECT_EQ(msg->MsgType(), QStringLiteral("normal"));
    EXPECT_EQ(msg->Subject, QStringLiteral("s"));
    EXPECT_TRUE(msg->Thread.isEmpty());
    EXPECT_TRUE(msg->XData);
    EXPECT_TRUE(msg->Broadcast);
    EXPECT_TRUE(msg->IsZip().isEmpty());
    EXPECT_TRUE(msg->GetRTF().isEmpty());
    // Without a delay stamp the message gets the current time. Five seconds are allowed for a slow
    // run.
    EXPECT_LE(qAbs(msg->Time.secsTo(QDateTime::currentDateTime())), 5);
}

TEST(TJabberMessage, DelayStampsOfBothFormsGiveLocalTime)
{
    const QDateTime utc(QDate(2024, 1, 2), QTime(3, 4, 5), QTimeZone::utc());
    struct Case
    {
        const char* extension;
        // The same moment in each notation: 05:04:05 at +02:00 is 03:04:05 in UTC, and fractions
        // of a second are kept.
        QDateTime expected;
    } const cases[] = {
        {"<x xmlns='jabber:x:delay' stamp='20240102T03:04:05'/>", utc},
        {"<delay xmlns='urn:xmpp:delay' stamp='2024-01-02T03:04:05Z'/>", utc},
        {"<delay xmlns='urn:xmpp:delay' stamp='2024-01-02T03:04:05.123Z'/>", utc.addMSecs(123)},
        {"<delay xmlns='urn:xmpp:delay' stamp='2024-01-02T05:04:05+02:00'/>", utc},
        // The older form wins when a server writes both.
        {"<delay xmlns='urn:xmpp:delay' stamp='2030-01-01T00:00:00Z'/><x xmlns='jabber:x:delay' stamp='20240102T03:04:05'/>", utc},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.extension);
        const auto msg = TJabberMessage::CreateFromTag(
            *Parse(QStringLiteral("<message><body>b</body>%1</message>").arg(QString::fromUtf8(c.extension))));
        EXPECT_EQ(msg->Time, c.expected.toLocalTime());
        // Comparing two QDateTime values checks the moment and not the zone they are held in, so
        // local time needs a check of its own.
        EXPECT_EQ(msg->Time.timeSpec(), Qt::LocalTime);
    }
}

// Decoding rejects a length that is no multiple of 4 and any foreign character, line breaks
// included. The error names the character's code: 10 for the line feed, 42 for "*". In the last
// case only "aG" is left before the "=", and its 12 bits hold one whole byte, "h".
TEST(TJabberMessage, StrictBase64)
{
    struct Case
    {
        const char* text;
        const char* decoded;
        const char* error;
    } const cases[] = {
        {"", "", nullptr},
        {"aGVsbG8=", "hello", nullptr},
        {"aGVsbA==", "hell", nullptr},
        {"aGVs", "hel", nullptr},
        {"aGVsbG8", nullptr, "Invalid Base64 length"},
        {"aGV\nbG8=", nullptr, "#10: Invalid char in Base64"},
        {"aGV*bG8=", nullptr, "#42: Invalid char in Base64"},
        {"aG=sbG8=", "h", nullptr},  // cut at the first "="
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        try {
            const QByteArray out = DecodeBase64Str(QByteArray(c.text));
            // Arriving here means that decoding succeeded, which is wrong for a case that expects
            // an error.
            ASSERT_EQ(c.error, nullptr);
            EXPECT_EQ(out, QByteArray(c.decoded));
        } catch (const EMessageDecodeError& e) {
            ASSERT_NE(c.error, nullptr);
            EXPECT_EQ(e.Text(), QString::fromUtf8(c.error));
        }
    }
    EXPECT_EQ(EncodeBase64Str("hello"), QByteArray("aGVsbG8="));
}

TEST(TJabberMessage, BadRichTextRaisesAndABombStopsAt16MiB)
{
    // Reading the element does not decode the rich text, so the error comes from GetRTF and not
    // from CreateFromTag.
    auto msg = TJabberMessage::CreateFromTag(*Parse(QStringLiteral("<message IsZip='1'><rtf>!!!!</rtf></message>")));
    EXPECT_THROW(msg->GetRTF(), EMessageDecodeError);
    msg = TJabberMessage::CreateFromTag(*Parse(QStringLiteral("<message IsZip='1'><rtf>aGVsbG8=</rtf></message>")));
    EXPECT_THROW(msg->GetRTF(), EMessageDecodeError);  // not zlib
    // A truncated stream.
    const QByteArray whole = ZCompressString(Filler(50000), true);
    EXPECT_THROW(ZCompressString(whole.left(whole.size() / 2), false), EMessageDecodeError);
    // 64 MiB of zeros packs into about 64 KB: inflating stops with an error.
    const QByteArray bomb = ZCompressString(QByteArray(64 * 1024 * 1024, '\0'), true);
    // Makes sure the input really is small, so that the failure below is due to the size of the
    // output.
    ASSERT_LT(bomb.size(), 200 * 1024);
    msg = TJabberMessage::CreateFromTag(*Parse(
        QStringLiteral("<message IsZip='1'><rtf>%1</rtf></message>").arg(QString::fromLatin1(EncodeBase64Str(bomb)))));
    // Caught by hand and not with EXPECT_THROW, because the text must show that the size limit
    // stopped it and not some other decoding error.
    try {
        msg->GetRTF();
        FAIL() << "inflated a bomb";
    } catch (const EMessageDecodeError& e) {
        EXPECT_EQ(e.Text(), IMConst::ErrInflateTooLarge);
    }
    // Exactly at the limit still reads.
    const QByteArray atLimit(IMConst::InflateLimit, 'z');
    EXPECT_EQ(ZCompressString(ZCompressString(atLimit, true), false).size(), atLimit.size());
}

// The reply swaps sender and recipient and carries the id of the original message inside the
// extension. A message without an id gets an empty id element.
TEST(TJabberMessage, MessageEventReply)
{
    struct Case
    {
        const char* message;
        const char* event;
        const char* reply;
    } const cases[] = {
        {"<message from='a@x/r' to='b@x/s' id='m9'/>", "delivered",
         "<message from=\"b@x/s\" to=\"a@x/r\"><x xmlns=\"jabber:x:event\"><id>m9</id><delivered/></x></message>"},
        {"<message from='a@x/r' to='b@x/s'/>", "displayed",
         "<message from=\"b@x/s\" to=\"a@x/r\"><x xmlns=\"jabber:x:event\"><id></id><displayed/></x></message>"},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BuildMessageEventReply(*Parse(QString::fromUtf8(c.message)), QString::fromUtf8(c.event))->XML(),
                  QString::fromUtf8(c.reply));
}
