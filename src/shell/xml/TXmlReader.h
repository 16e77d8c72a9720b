#pragma once

#include "TXmlReaderStream.h"

#include <QByteArray>
#include <vector>

class QIODevice;

// The pull parser of the XML object model. It reads bytes as they are (no
// character set is applied), takes names literally and knows no DTD: a
// document type's internal subset is returned as text and never interpreted.
class TXmlReader {
public:
    enum Token {
        ProcessingInstruction = 0,  // name = target, value = data
        DocumentType = 1,           // name, value = internal subset
        Comment = 2,
        CDATASection = 3,
        ElementStart = 4,  // name
        ElementEnd = 5,    // name
        Attribute = 6,     // name, value
        Text = 7,
        EndOfDocument = 8,
    };

    // Inputs beyond these throw EXmlReader.
    static constexpr qint64 kMaxInputBytes = qint64(256) << 20;
    static constexpr qsizetype kMaxDepth = 512;

    explicit TXmlReader(QIODevice& device, qint64 maxInputBytes = kMaxInputBytes);

    // The next token; throws EXmlReader on malformed input.
    Token Read();
    Token CurrentToken() const { return token_; }
    const QByteArray& Name() const { return name_; }
    const QByteArray& Value() const { return value_; }
    qsizetype Depth() const { return qsizetype(open_.size()); }

private:
    enum State { Content = 0, InStartTag = 2 };

    Token ReadMarkup();
    Token ReadSpecial();
    Token ReadProcessingInstruction();
    Token ReadEndTag();
    Token ReadStartTag();
    Token ReadAttribute();
    [[noreturn]] void Fail(const char* message) const;

    TTextReader text_;
    TXmlReaderStream stream_;
    Token token_ = EndOfDocument;
    State state_ = Content;
    bool end_ = false;
    QByteArray name_;
    QByteArray value_;
    std::vector<QByteArray> open_;
};
