/*
 * Converts message stanzas to objects and back, and holds the codecs and the helpers for message
 * events and delay stamps. Rich text stays in its wire form inside the object: SetRTF packs it at
 * once, CreateFromTag and GetTag only move it between bytes and element text, and GetRTF alone
 * unpacks it. Broken rich text therefore shows up as an EMessageDecodeError from GetRTF, not while
 * a message is being read. The stored bytes and the zip flag describe each other and must change
 * together.
 */
#include "TJabberMessage.h"

#include "GbkCodec.h"
#include "IMConstants.h"
#include "JabberUtils.h"
#include "MessageMatchers.h"
#include "TXMLTag.h"

#include <zlib.h>

namespace {

const QString kNormal = QStringLiteral("normal");

// Only the body's start is lower-cased, so the prefix constant itself must be lower case. A body
// shorter than the prefix never matches.
bool StartsWithAction(const QString& body)
{
    return body.left(IMConst::ActionPrefix.size()).toLower() == IMConst::ActionPrefix;
}

} // namespace

TJabberMessage::TJabberMessage() : Time(QDateTime::currentDateTime()), m_type(kNormal), m_isZip("0") {}

std::unique_ptr<TJabberMessage> TJabberMessage::CreateFromTag(const TXMLTag& tag)
{
    auto msg = std::make_unique<TJabberMessage>();
    msg->ID = tag.GetAttribute(QStringLiteral("id"));
    msg->ToJID = tag.GetAttribute(QStringLiteral("to"));
    msg->FromJID = tag.GetAttribute(QStringLiteral("from"));
    // GetRTF unpacks only when this is exactly "1"; an empty flag counts as not compressed.
    msg->m_isZip = tag.GetAttribute(IMConst::IsZipAttribute).toLatin1();
    msg->SetMsgType(tag.GetAttribute(QStringLiteral("type")));
    // Trimming comes before the action test, so a bare "/me " loses its space and stays ordinary
    // text.
    msg->SetBody(tag.GetBasicText(QStringLiteral("body")).trimmed());
    msg->XData = tag.QueryXPLiteTag(MatchXData()) != nullptr;
    if (const TXMLTag* rtf = tag.GetFirstTag(IMConst::RtfTag))
        msg->m_rtf = gbk::Encode(rtf->Data());
    msg->Broadcast = tag.TagExists(IMConst::BroadcastTag);
    msg->Subject = tag.GetBasicText(QStringLiteral("subject"));
    msg->Thread = tag.GetBasicText(QStringLiteral("thread"));
    // Without a readable stamp the message keeps the creation time set by the constructor.
    const QDateTime stamp = MessageDelayStamp(tag);
    if (stamp.isValid())
        msg->Time = stamp;
    return msg;
}

std::unique_ptr<TJabberMessage> TJabberMessage::CreateMsg(const QString& to, const QString& subject, const QString& body,
                                                          const QString& type)
{
    auto msg = std::make_unique<TJabberMessage>();
    msg->ToJID = to;
    msg->Subject = subject;
    msg->SetBody(body);
    msg->SetMsgType(type);
    return msg;
}

// "/ME waves" gives Action true and the body "waves"; GetTag puts the prefix back in its constant
// spelling, so it goes out as "/me waves".
void TJabberMessage::SetBody(const QString& body)
{
    Action = StartsWithAction(body);
    m_body = Action ? body.mid(IMConst::ActionPrefix.size()) : body;
}

void TJabberMessage::SetMsgType(const QString& type)
{
    m_type = type.isEmpty() ? kNormal : type;
}

void TJabberMessage::SetRTF(const QByteArray& rtf)
{
    // Compression yields arbitrary bytes, so Base64 follows it to make them fit for element text.
    // GetRTF must undo the two steps in the opposite order.
    if (rtf.size() >= IMConst::RtfCompressFrom) {
        m_isZip = "1";
        m_rtf = EncodeBase64Str(ZCompressString(rtf, true));
    } else {
        m_isZip = "0";
        m_rtf = rtf;
    }
}

QByteArray TJabberMessage::GetRTF() const
{
    if (m_isZip == "1")
        return ZCompressString(DecodeBase64Str(m_rtf), false);
    return m_rtf;
}

std::unique_ptr<TXMLTag> TJabberMessage::GetTag() const
{
    auto tag = std::make_unique<TXMLTag>(QStringLiteral("message"));
    if (!FromJID.isEmpty())
        tag->SetAttribute(QStringLiteral("from"), FromJID);
    tag->SetAttribute(QStringLiteral("to"), ToJID);
    tag->SetAttribute(QStringLiteral("id"), ID);
    tag->SetAttribute(IMConst::IsZipAttribute, QString::fromLatin1(m_isZip));
    // The normal type is left out, because SetMsgType turns a missing type back into it on
    // reading.
    if (m_type != kNormal)
        tag->SetAttribute(QStringLiteral("type"), m_type);
    if (!Thread.isEmpty())
        tag->AddBasicTag(QStringLiteral("thread"), Thread);
    if (!Subject.isEmpty())
        tag->AddBasicTag(QStringLiteral("subject"), Subject);
    tag->AddBasicTag(QStringLiteral("body"), Action ? IMConst::ActionPrefix + m_body : m_body);
    tag->AddBasicTag(IMConst::RtfTag, gbk::Decode(m_rtf));
    if (Broadcast)
        tag->AddTag(IMConst::BroadcastTag);
    return tag;
}

// --- Codecs ----------------------------------------------------------------

namespace {

// All input is supplied up front, so each round asks zlib to finish. Z_OK or Z_BUF_ERROR only
// means that the piece was too small, and the loop goes on with an emptied one until the stream
// ends.
QByteArray Deflate(const QByteArray& text)
{
    z_stream z{};
    if (deflateInit(&z, Z_DEFAULT_COMPRESSION) != Z_OK)
        throw EMessageDecodeError(QStringLiteral("zlib: cannot start compression"));
    QByteArray out;
    char piece[IMConst::InflateChunk];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(text.constData()));
    z.avail_in = uInt(text.size());
    int rc;
    do {
        z.next_out = reinterpret_cast<Bytef*>(piece);
        z.avail_out = sizeof piece;
        rc = deflate(&z, Z_FINISH);
        // Only the filled part counts: a 16,384-byte piece with 16,000 bytes still free adds 384.
        out.append(piece, qsizetype(sizeof piece - z.avail_out));
    } while (rc == Z_OK || rc == Z_BUF_ERROR);
    deflateEnd(&z);
    return out;
}

QByteArray Inflate(const QByteArray& data)
{
    z_stream z{};
    if (inflateInit(&z) != Z_OK)
        throw EMessageDecodeError(QStringLiteral("zlib: cannot start decompression"));
    QByteArray out;
    char piece[IMConst::InflateChunk];
    z.next_in = reinterpret_cast<Bytef*>(const_cast<char*>(data.constData()));
    z.avail_in = uInt(data.size());
    // Errors are noted here and thrown after the loop, so that inflateEnd frees zlib's state on
    // every path.
    QString error;
    for (;;) {
        z.next_out = reinterpret_cast<Bytef*>(piece);
        z.avail_out = sizeof piece;
        const int rc = inflate(&z, Z_NO_FLUSH);
        if (rc != Z_OK && rc != Z_STREAM_END && rc != Z_BUF_ERROR) {
            error = QStringLiteral("zlib: %1").arg(QString::fromLatin1(z.msg ? z.msg : "data error"));
            break;
        }
        out.append(piece, qsizetype(sizeof piece - z.avail_out));
        // Checked after each piece, so a small input that expands enormously is stopped at most
        // one piece past the limit.
        if (out.size() > IMConst::InflateLimit) {
            error = IMConst::ErrInflateTooLarge;
            break;
        }
        // This must precede the test for missing input: a complete stream also ends with no input
        // left and a partly filled piece.
        if (rc == Z_STREAM_END)
            break;
        // Input that ends before the stream does is as broken as bad data.
        if (rc == Z_BUF_ERROR || (z.avail_in == 0 && z.avail_out != 0)) {
            error = QStringLiteral("zlib: unexpected end of data");
            break;
        }
    }
    inflateEnd(&z);
    if (!error.isEmpty())
        throw EMessageDecodeError(error);
    return out;
}

} // namespace

QByteArray ZCompressString(const QByteArray& text, bool compress)
{
    return compress ? Deflate(text) : Inflate(text);
}

QByteArray EncodeBase64Str(const QByteArray& text)
{
    return text.toBase64();
}

QByteArray DecodeBase64Str(const QByteArray& text)
{
    if (text.size() % 4 != 0)
        throw EMessageDecodeError(IMConst::ErrBase64Length);
    // QByteArray::fromBase64 skips invalid characters by default, so they have to be refused here.
    for (const char c : text) {
        const bool ok = (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' ||
                        c == '/' || c == '=';
        if (!ok)
            throw EMessageDecodeError(IMConst::ErrBase64Char.arg(int(quint8(c))));
    }
    const qsizetype pad = text.indexOf('=');
    const QByteArray body = pad < 0 ? text : text.left(pad);
    // Decoded in whole groups; the bytes a padded group would not carry are cut.
    QByteArray padded = body;
    while (padded.size() % 4)
        padded.append('A');
    QByteArray out = QByteArray::fromBase64(padded);
    // Four characters carry three bytes. "QQ==" leaves "QQ", is filled up to "QQAA" and decodes to
    // 3 bytes, of which 2 * 3 / 4 = 1 is kept, the letter "A".
    out.truncate(body.size() * 3 / 4);
    return out;
}

std::unique_ptr<TXMLTag> BuildMessageEventReply(const TXMLTag& message, const QString& event)
{
    auto reply = std::make_unique<TXMLTag>(QStringLiteral("message"));
    reply->SetAttribute(QStringLiteral("to"), message.GetAttribute(QStringLiteral("from")));
    reply->SetAttribute(QStringLiteral("from"), message.GetAttribute(QStringLiteral("to")));
    TXMLTag* x = reply->AddTag(QStringLiteral("x"));
    x->SetAttribute(QStringLiteral("xmlns"), IMConst::XEventNS);
    // The id goes inside the event element, which marks this as a notification:
    // AsksForMessageEvent returns false for it, so two clients do not answer each other's replies
    // endlessly.
    x->AddBasicTag(QStringLiteral("id"), message.GetAttribute(QStringLiteral("id")));
    x->AddTag(event);
    return reply;
}

bool AsksForMessageEvent(const TXMLTag& message, const QString& event)
{
    const TXMLTag* x = message.QueryXPLiteTag(MatchEventAny());
    return x && x->TagExists(event) && !x->TagExists(QStringLiteral("id"));
}

std::unique_ptr<TXMLTag> HeldMessageCopy(const TXMLTag& message)
{
    auto held = TXMLTag::CreateCopy(message);
    // A stamp already present tells the earlier time and is kept. Otherwise the copy is stamped
    // now, so that MessageDelayStamp later gives the time of arrival and not that of the replay.
    if (!FindDelay(*held)) {
        TXMLTag* delay = held->AddTag(QStringLiteral("x"));
        delay->SetAttribute(QStringLiteral("xmlns"), IMConst::XDelayNS);
        delay->SetAttribute(QStringLiteral("stamp"), DateTimeToJabber(QDateTime::currentDateTimeUtc()));
    }
    return held;
}

QDateTime MessageDelayStamp(const TXMLTag& message)
{
    const TXMLTag* delay = FindDelay(message);
    if (!delay)
        return {};
    const QString stamp = delay->GetAttribute(QStringLiteral("stamp")).trimmed();
    // The element name decides the format. In a zone two hours ahead of UTC,
    // "2002-09-10T23:08:25Z" becomes 01:08:25 on 11 September.
    if (delay->GetName() == u"delay") {
        // XEP-0082 date-time: "2002-09-10T23:08:25Z", with or without
        // fractions, "Z" or an offset.
        QDateTime time = QDateTime::fromString(stamp, Qt::ISODateWithMs);
        if (!time.isValid())
            time = QDateTime::fromString(stamp, Qt::ISODate);
        return time.isValid() ? time.toLocalTime() : QDateTime();
    }
    return JabberToDateTime(stamp);
}
