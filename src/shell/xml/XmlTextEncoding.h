#pragma once

#include <QByteArray>
#include <QString>
#include <optional>

// The text of an XML file from outside, read in the encoding its declaration
// names. The client writes GBK, but files made by other programs are often
// UTF-8 (or GB18030): read as GBK they would import garbled text.
namespace xmltext {

enum class Encoding { Utf8, Gbk, Gb18030 };

// The value of the encoding pseudo-attribute of the declaration that opens
// `bytes` (after an optional UTF-8 byte order mark), as written; nullopt when
// there is no declaration or it names no encoding.
std::optional<QByteArray> DeclaredEncodingName(const QByteArray& bytes);

// The encoding a declared name stands for, without regard to case (GB2312
// is read as GBK, which holds it; CP936, windows-936 and MS936 are names of
// GBK); nullopt for a name the client cannot read. The one table of encoding
// names: readers of declared encodings look names up here.
std::optional<Encoding> EncodingNamed(const QByteArray& name);

struct DecodedText {
    QString Text;       // the document, without a byte order mark
    Encoding Read{};    // what it was read as
    QString Problem;    // not empty: the bytes could not be read, Text is empty
};

// The declared encoding, or without a declaration UTF-8 when the bytes are
// valid UTF-8 and GBK otherwise. GBK decodes without loss (see gbk::Decode);
// UTF-8 and GB18030 that do not decode cleanly are refused.
DecodedText Decode(const QByteArray& bytes);

} // namespace xmltext
