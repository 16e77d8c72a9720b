/*
 * Checks and encodes outgoing request lines and decodes what the server sends back. The free
 * functions keep no state: a malformed reply gives an empty optional, an unsendable field throws.
 * TWpReplyReader holds the received bytes, and TakeLine and TakeRaw advance the same offset, so
 * callers must take lines and file bytes in the order they arrive.
 */
#include "TWpServerProtocol.h"

#include "GbkCodec.h"

#include <QFileInfo>
#include <QStringList>

namespace wpserver {

quint16 PortOf(const QString& text)
{
    bool ok = false;
    const uint port = text.trimmed().toUInt(&ok, 10);
    return ok && port > 0 && port <= 65535 ? quint16(port) : kDefaultPort;
}

std::optional<qint64> ParseNumber(const QString& reply)
{
    const QString t = reply.trimmed();
    if (t.isEmpty() || t.size() > 19)
        return std::nullopt;
    // "+5" would pass toLongLong, so the characters are checked first: ASCII digits, with a minus
    // allowed at the front when more follows.
    for (qsizetype i = 0; i < t.size(); ++i) {
        const QChar c = t.at(i);
        if (!(c.isDigit() && c.unicode() < 128) && !(i == 0 && c == QLatin1Char('-') && t.size() > 1))
            return std::nullopt;
    }
    bool ok = false;
    const qint64 value = t.toLongLong(&ok, 10);
    if (!ok)
        return std::nullopt;
    return value;
}

std::optional<FileReply> ParseFileReply(const QString& reply)
{
    const qsizetype bar = reply.indexOf(QLatin1Char('|'));
    if (bar <= 0)
        return std::nullopt;
    const std::optional<qint64> size = ParseNumber(reply.left(bar));
    if (!size || *size < 0 || *size > kMaxFileSize)
        return std::nullopt;
    QString name = reply.mid(bar + 1).trimmed();
    // "12|C:\a\b.zip" gives size 12 and name "b.zip"; a name ending in a slash is left empty and
    // refused.
    name.replace(QLatin1Char('\\'), QLatin1Char('/'));
    name = name.mid(name.lastIndexOf(QLatin1Char('/')) + 1);
    if (name.isEmpty() || name == QLatin1String(".") || name == QLatin1String(".."))
        return std::nullopt;
    return FileReply{*size, name};
}

QByteArray Line(const QStringList& fields)
{
    for (const QString& field : fields) {
        if (field.contains(QLatin1Char(',')) || field.contains(QLatin1Char('\r')) ||
            field.contains(QLatin1Char('\n')) || !gbk::CanEncode(field))
            throw TWpProtocolError("a field cannot stand in a line");
    }
    return gbk::Encode(fields.join(QLatin1Char(','))) + "\r\n";
}

void TWpReplyReader::Feed(const char* data, qsizetype size)
{
    compact();
    buffer_.append(data, size);
}

std::optional<QString> TWpReplyReader::TakeLine()
{
    const qsizetype lf = buffer_.indexOf('\n', start_);
    if (lf < 0) {
        // A CR may still come before the LF.
        if (Buffered() > kMaxLineBytes + 1)
            throw TWpProtocolError("reply line too long");
        return std::nullopt;
    }
    qsizetype end = lf;
    if (end > start_ && buffer_.at(end - 1) == '\r')
        --end;
    // A long line that arrived together with its LF skips the check above, so the limit is tested
    // again.
    if (end - start_ > kMaxLineBytes)
        throw TWpProtocolError("reply line too long");
    const QString line = gbk::Decode(buffer_.constData() + start_, end - start_);
    start_ = lf + 1;
    return line;
}

QByteArray TWpReplyReader::TakeRaw(qint64 max)
{
    const qint64 n = std::min(max, Buffered());
    QByteArray out = buffer_.mid(start_, n);
    start_ += n;
    return out;
}

void TWpReplyReader::compact()
{
    if (start_ == 0)
        return;
    // Removing consumed bytes here, at the next Feed, rather than in TakeLine avoids moving the
    // buffer for every line.
    buffer_.remove(0, start_);
    start_ = 0;
}

} // namespace wpserver
