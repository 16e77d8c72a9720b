/*
 * Converts between texts, bytes and streams in small steps that build on each other: a text
 * becomes GBK bytes, and those bytes fill a buffer.
 */
#include "DataConversions.h"

#include "Base64.h"
#include "GbkCodec.h"

#include <QUuid>

QString NewGuidString()
{
    return QUuid::createUuid().toString(QUuid::Id128).toUpper();
}

QByteArray StreamToBytes(QIODevice& stream)
{
    // A stream just written to stands at its end, where readAll alone would give nothing.
    stream.seek(0);
    return stream.readAll();
}

std::unique_ptr<QBuffer> BytesToStream(const QByteArray& bytes)
{
    auto buffer = std::make_unique<QBuffer>();
    buffer->setData(bytes);
    buffer->open(QIODevice::ReadWrite);
    return buffer;
}

QByteArray StringToBytes(const QString& text)
{
    return gbk::Encode(text);
}

std::unique_ptr<QBuffer> StringToStream(const QString& text)
{
    return BytesToStream(StringToBytes(text));
}

QString StreamToString(QIODevice& stream, bool base64)
{
    const QByteArray bytes = StreamToBytes(stream);
    return base64 ? QString::fromLatin1(EncodeBase64(bytes)) : gbk::Decode(bytes);
}

QStringList SplitString(const QString& text, QChar separator)
{
    // QString::split would give one empty piece here, not none.
    if (text.isEmpty())
        return {};
    return text.split(separator, Qt::KeepEmptyParts);
}
