/*
 * Takes a short XML request through the wire layers and back, checking that EncodeRequest and
 * DecodeReply undo each other for every combination of their two flags. Replies are also built by
 * hand from CompressString and EncryptStringDES, so padding, line breaks and damage can be varied
 * without EncodeRequest. Damaged replies and blank requests must throw, so a caller never takes
 * garbage for an answer.
 */
#include "BeanWireCodec.h"
#include "DesStreamCipher.h"
#include "ZlibRoutines.h"

#include "QtPrinters.h"

#include <gtest/gtest.h>

using namespace beanwire;

namespace {
const QByteArray kKey("37259146");
const QByteArray kXml("<?xml version=\"1.0\"?><root identity=\"\" version=\"1.0\"><head/><body/></root>");
} // namespace

TEST(BeanWire, RequestRoundTripsThroughEveryLayer)
{
    const QByteArray wire = EncodeRequest(kXml, true, true, kKey);
    // DES of the unpadded Base64 of the zlib stream: 8 * (m / 8 + 1) bytes.
    const qsizetype m = CompressString(kXml, true, true).size();
    // With m = 20 this gives 8 * (2 + 1) = 24 bytes; a whole multiple such as m = 16 still gains a
    // block, also 24.
    EXPECT_EQ(QByteArray::fromBase64(wire).size(), 8 * (m / 8 + 1));
    EXPECT_EQ(DecodeReply(wire, true, true, kKey), kXml);
    EXPECT_EQ(DecodeReply(EncodeRequest(kXml, true, false, kKey), true, false, kKey), kXml);
    EXPECT_EQ(DecodeReply(EncodeRequest(kXml, false, true, kKey), false, true, kKey), kXml);
    EXPECT_EQ(EncodeRequest(kXml, false, false, kKey), kXml);
}

TEST(BeanWire, RepliesInEachPaddingAndLayout)
{
    const QByteArray inner = CompressString(kXml, true, true);
    const QByteArray counted = EncryptStringDES(kKey, inner);
    QByteArray zeroPadded = inner;
    zeroPadded.append((8 - zeroPadded.size() % 8) % 8, '\0');
    // Whole blocks under the same key: the stream form minus its count block.
    const QByteArray zeroCipher = QByteArray::fromBase64(EncryptStringDES(kKey, zeroPadded)).left(zeroPadded.size());
    QByteArray split = counted;
    // The step is 76 characters plus the two just inserted, so the breaks land at 76, 154 and so
    // on.
    for (qsizetype i = 76; i < split.size(); i += 78)
        split.insert(i, "\r\n");
    struct Case {
        const char* name;
        QByteArray reply;
    } cases[] = {{"count block", counted}, {"zero padding", zeroCipher.toBase64()}, {"76-column lines", split}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(DecodeReply(c.reply, true, true, kKey), kXml);
    }
}

TEST(BeanWire, DamagedRepliesFail)
{
    QByteArray inner = CompressString(kXml, true, true);
    inner.insert(20, "\r\n");  // the inner Base64 must be one run
    // In turn: a broken inner layer, a different key, text outside the Base64 alphabet, and an
    // encrypted empty payload.
    const QByteArray cases[] = {
        EncryptStringDES(kKey, inner),
        EncryptStringDES(QByteArray("otherkey"), CompressString(kXml, true, true)),
        QByteArray("!!not base64##"),
        EncryptStringDES(kKey, QByteArray()),
    };
    for (const QByteArray& reply : cases) {
        SCOPED_TRACE(reply.left(30).toStdString());
        EXPECT_ANY_THROW(DecodeReply(reply, true, true, kKey));
    }
}

TEST(BeanWire, KeyTextIsCutOrFilledToEightBytes)
{
    EXPECT_EQ(DesKey("123456789012"), QByteArray("12345678"));
    // The explicit length keeps the two zero bytes, which would otherwise end the literal.
    EXPECT_EQ(DesKey("123456"), QByteArray("123456\0\0", 8));
    EXPECT_EQ(DecryptStringDES("123456789012", EncryptStringDES("12345678", "payload")), QByteArray("payload"));
}

TEST(BeanWire, BlankRequestsCannotBeEncoded)
{
    EXPECT_ANY_THROW(EncodeRequest("   ", false, false, kKey));
    EXPECT_ANY_THROW(EncodeRequest("", false, false, kKey));
}
