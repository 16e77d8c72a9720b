#pragma once

#include <QByteArray>
#include <QString>

// GBK, the code page of the platform's files and peers, converted so that a
// load and save never changes a byte: a byte that does not start a valid GBK
// character becomes one of the code points U+DC80..U+DCFF (lone low
// surrogates, which no decoded text can contain otherwise) and turns back
// into that byte when encoded. The mapping itself comes from glibc's iconv.
namespace gbk {

QString Decode(const char* data, qsizetype size);
inline QString Decode(const QByteArray& bytes)
{
    return Decode(bytes.constData(), bytes.size());
}

// How a character that GBK cannot hold is written.
enum class Unmappable {
    Question,               // "?"
    CharacterReference,     // "&#xHHHH;" (XML text and attribute values)
};

QByteArray Encode(const QString& text, Unmappable unmappable = Unmappable::Question);
void AppendEncoded(QByteArray& out, const QChar* text, qsizetype size, Unmappable unmappable);

// True when every character of `text` has a GBK form.
bool CanEncode(const QString& text);

} // namespace gbk
