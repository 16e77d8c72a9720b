#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>
#include <memory>
#include <stdexcept>

class TXMLTag;

// Rich text that does not decode (bad Base64, a broken or oversized zlib
// stream); the text says why.
class EMessageDecodeError : public std::runtime_error
{
public:
    explicit EMessageDecodeError(const QString& text) : std::runtime_error(text.toStdString()) {}
    QString Text() const { return QString::fromStdString(what()); }
};

// One "message" stanza: read from a received element, or built by a window
// and turned into the element to send. Besides the standard parts it carries
// the client's own extensions: "rtf" with the rich text (zlib-compressed and
// Base64-encoded from 102,401 bytes on, then flagged IsZip "1") and the
// empty "broadcast" child.
class TJabberMessage
{
public:
    TJabberMessage();
    static std::unique_ptr<TJabberMessage> CreateFromTag(const TXMLTag& tag);
    static std::unique_ptr<TJabberMessage> CreateMsg(const QString& to, const QString& subject, const QString& body,
                                                     const QString& type);

    // "/me " at the start (any case) marks an action and is not kept.
    void SetBody(const QString& body);
    void SetMsgType(const QString& type);
    void SetSubject(const QString& subject) { Subject = subject; }
    void SetThread(const QString& thread) { Thread = thread; }
    // Stores the rich text as it will be sent.
    void SetRTF(const QByteArray& rtf);
    // The rich text as written; throws EMessageDecodeError when it does not decode.
    QByteArray GetRTF() const;
    // A new "message" element, the caller's.
    std::unique_ptr<TXMLTag> GetTag() const;

    const QString& Body() const { return m_body; }
    const QString& MsgType() const { return m_type; }
    const QByteArray& StoredRTF() const { return m_rtf; }
    const QByteArray& IsZip() const { return m_isZip; }

    QString ToJID;
    QString FromJID;
    QString Subject;
    QString Thread;
    QString ID;
    bool Action = false;
    // Local time: the delay stamp of a received message, else creation.
    QDateTime Time;
    bool XData = false;
    bool Broadcast = false;
    // What the windows show and log: the sender's nickname, and whether the
    // user wrote the message.
    QString Nick;
    bool Mine = false;

private:
    QString m_body;
    QString m_type;
    QByteArray m_rtf;
    QByteArray m_isZip;
};

// zlib compression (default level) or decompression of 8-bit text.
// Decompression reads in pieces of 16 KiB and stops with an error past
// 16 MiB; a broken stream throws EMessageDecodeError.
QByteArray ZCompressString(const QByteArray& text, bool compress);
// Base64 of 8-bit text (RFC 2045 alphabet, "=" padding, no line breaks).
QByteArray EncodeBase64Str(const QByteArray& text);
// Strict decoding: a length that is not a multiple of four gives "Invalid
// Base64 length", any character outside the alphabet and "=" gives "#<code>:
// Invalid char in Base64"; what follows the first "=" is cut.
QByteArray DecodeBase64Str(const QByteArray& text);

// The reply of a message event (jabber:x:event) to a received message:
// addressed back to its sender, naming the event ("delivered",
// "displayed", ...) and the message's id.
std::unique_ptr<TXMLTag> BuildMessageEventReply(const TXMLTag& message, const QString& event);

// True when the message's "jabber:x:event" asks for that event: it names
// it and carries no "id" (an "id" makes it a notification).
bool AsksForMessageEvent(const TXMLTag& message, const QString& event);
// A copy of a message held back while the user is away, stamped with the
// time it arrived ("jabber:x:delay", UTC) unless it carries a stamp already.
std::unique_ptr<TXMLTag> HeldMessageCopy(const TXMLTag& message);

// The stamped time of a message: its "jabber:x:delay" stamp, else its
// "urn:xmpp:delay" one (ISO 8601), in local time; invalid when it has none
// or the stamp does not read.
QDateTime MessageDelayStamp(const TXMLTag& message);
