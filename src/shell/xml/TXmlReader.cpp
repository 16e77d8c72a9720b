/*
 * Splits a byte stream into XML tokens, one for each call of Read. Between calls, state_ tells
 * whether the reader is inside a start tag, where attributes come next, or in content, where text
 * or markup does. The stack open_ holds the names of unclosed elements and is used to match end
 * tags and limit depth. Name and value share two buffers that each Read overwrites, so a caller
 * must take what it needs before the next call.
 */
#include "TXmlReader.h"

#include "EXmlReader.h"
#include "XmlMessages.h"

namespace {

bool endsName(char c)
{
    return IsXmlBlank(c) || c == '>';
}

} // namespace

TXmlReader::TXmlReader(QIODevice& device, qint64 maxInputBytes) : text_(device, maxInputBytes), stream_(text_)
{
    name_.reserve(64);
    value_.reserve(8192);
}

void TXmlReader::Fail(const char* message) const
{
    throw EXmlReader(xmlmsg::Text(message));
}

TXmlReader::Token TXmlReader::Read()
{
    // Unlike clear(), resize(0) lets the reserved buffers be reused.
    name_.resize(0);
    value_.resize(0);
    // Input that ends inside open elements is not an error here; Depth() is then still above 0,
    // which tells a caller that the document was cut off.
    if (end_ || stream_.Eof()) {
        end_ = true;
        return token_ = EndOfDocument;
    }
    if (state_ == InStartTag)
        return token_ = ReadAttribute();
    // Blanks outside the root are dropped, while inside an element they are returned as text.
    if (open_.empty()) {
        stream_.SkipBlanks();
        if (stream_.Eof()) {
            end_ = true;
            return token_ = EndOfDocument;
        }
    }
    const int c = stream_.ReadChar();
    if (c != '<') {
        if (open_.empty())
            Fail(xmlmsg::kTextOutsideElement);
        // The first character has already been consumed, so it is added by hand. The result of
        // ReadUntil is ignored because text may run to the end of the input.
        value_.append(char(c));
        stream_.ReadUntil(value_, [](char ch) { return ch == '<'; });
        return token_ = Text;
    }
    return token_ = ReadMarkup();
}

TXmlReader::Token TXmlReader::ReadMarkup()
{
    const int c = stream_.ReadChar();
    switch (c) {
    case -1:
        Fail(xmlmsg::kUnexpectedEnd);
    case '!':
        return ReadSpecial();
    case '?':
        return ReadProcessingInstruction();
    case '/':
        return ReadEndTag();
    default:
        // This character is the first of the element name.
        stream_.PutBack(char(c));
        return ReadStartTag();
    }
}

TXmlReader::Token TXmlReader::ReadSpecial()
{
    if (stream_.Match("--")) {
        if (!stream_.ReadUntilLiteral(value_, "-->"))
            Fail(xmlmsg::kExpectCommentEnd);
        return Comment;
    }
    if (stream_.Match("[CDATA[")) {
        if (!stream_.ReadUntilLiteral(value_, "]]"))
            Fail(xmlmsg::kExpectCDataBrackets);
        stream_.SkipBlanks();
        if (stream_.ReadChar() != '>')
            Fail(xmlmsg::kExpectCDataEnd);
        return CDATASection;
    }
    if (stream_.Match("DOCTYPE")) {
        stream_.SkipBlanks();
        if (!stream_.ReadUntil(name_, endsName))
            Fail(xmlmsg::kExpectDocTypeEnd);
        if (name_.isEmpty())
            Fail(xmlmsg::kNoDocTypeName);
        stream_.SkipBlanks();
        // The subset runs to the ">" that balances the opening "<".
        int depth = 1;
        // For <!DOCTYPE r [<!ELEMENT r ANY>]> the depth goes from 1 to 2 and back to 1 at the
        // inner brackets, then to 0 at the last ">", which is not stored. The value is [<!ELEMENT
        // r ANY>].
        for (;;) {
            const int c = stream_.ReadChar();
            if (c < 0)
                Fail(xmlmsg::kExpectDocTypeEnd);
            if (c == '<')
                ++depth;
            else if (c == '>' && --depth == 0)
                break;
            value_.append(char(c));
        }
        return DocumentType;
    }
    Fail(xmlmsg::kUnknownSpecial);
}

TXmlReader::Token TXmlReader::ReadProcessingInstruction()
{
    // Stopping at "?" leaves the closing "?>" for the data search, so <?t?> gives the name "t" and
    // an empty value.
    if (!stream_.ReadUntil(name_, [](char c) { return IsXmlBlank(c) || c == '>' || c == '?'; }))
        Fail(xmlmsg::kExpectPIEnd);
    if (name_.isEmpty())
        Fail(xmlmsg::kNoPITarget);
    stream_.SkipBlanks();
    if (!stream_.ReadUntilLiteral(value_, "?>"))
        Fail(xmlmsg::kExpectPIEnd);
    return ProcessingInstruction;
}

TXmlReader::Token TXmlReader::ReadEndTag()
{
    if (!stream_.ReadUntil(name_, endsName))
        Fail(xmlmsg::kExpectEndTagEnd);
    if (name_.isEmpty())
        Fail(xmlmsg::kNoEndTagName);
    stream_.SkipBlanks();
    if (stream_.ReadChar() != '>')
        Fail(xmlmsg::kExpectEndTagEnd);
    // Names are compared byte for byte with the innermost open element; the empty test must come
    // first because back() needs an entry.
    if (open_.empty() || open_.back() != name_)
        Fail(xmlmsg::kEndTagMismatch);
    open_.pop_back();
    return ElementEnd;
}

TXmlReader::Token TXmlReader::ReadStartTag()
{
    if (!stream_.ReadUntil(name_, [](char c) { return IsXmlBlank(c) || c == '/' || c == '>'; }))
        Fail(xmlmsg::kExpectStartTagEnd);
    if (name_.isEmpty())
        Fail(xmlmsg::kNoStartTagName);
    stream_.SkipBlanks();
    const int c = stream_.ReadChar();
    if (c < 0)
        Fail(xmlmsg::kExpectStartTagEnd);
    if (c == '>') {
        state_ = Content;
    } else {
        // Put back for ReadAttribute, which the next Read calls. For <a/> this call returns
        // ElementStart and the next one ElementEnd.
        stream_.PutBack(char(c));
        state_ = InStartTag;
    }
    // Depth() does not count this element yet, so 512 nested elements pass and the next one fails.
    if (Depth() >= kMaxDepth)
        Fail(xmlmsg::kTooDeep);
    open_.push_back(name_);
    return ElementStart;
}

// A ">" is never the first character met here, because ReadStartTag and the end of this method
// consume it and switch back to Content.
TXmlReader::Token TXmlReader::ReadAttribute()
{
    stream_.SkipBlanks();
    int c = stream_.ReadChar();
    if (c < 0) {
        // Cut off inside a start tag: what was read stays, like any cut-off document.
        end_ = true;
        return EndOfDocument;
    }
    if (c == '/') {
        if (stream_.ReadChar() != '>')
            Fail(xmlmsg::kExpectEmptyTagEnd);
        // The "/" carries no name, so it is taken from the stack before the entry is popped.
        name_ = open_.back();
        open_.pop_back();
        state_ = Content;
        return ElementEnd;
    }
    stream_.PutBack(char(c));
    if (!stream_.ReadUntil(name_, [](char ch) { return IsXmlBlank(ch) || ch == '=' || ch == '>'; }) ||
        stream_.PeekChar() == '>')
        Fail(xmlmsg::kExpectEquals);
    if (name_.isEmpty())
        Fail(xmlmsg::kNoAttributeName);
    stream_.SkipBlanks();
    if (stream_.ReadChar() != '=')
        Fail(xmlmsg::kExpectEquals);
    stream_.SkipBlanks();
    c = stream_.ReadChar();
    if (c < 0)
        Fail(xmlmsg::kNoAttributeValue);
    if (c == '"' || c == '\'') {
        const char quote = char(c);
        if (!stream_.ReadUntil(value_, [quote](char ch) { return ch == quote; }))
            Fail(xmlmsg::kExpectAttribute);
        // ReadUntil stops before the closing quote, so it is consumed here. The other kind of
        // quote may occur within the value.
        stream_.ReadChar();
    } else {
        // An unquoted value starts with this character and ends before a blank, "/" or ">": b=1/>
        // gives "1" and leaves "/" for the next call.
        stream_.PutBack(char(c));
        if (!stream_.ReadUntil(value_, [](char ch) { return IsXmlBlank(ch) || ch == '/' || ch == '>'; }))
            Fail(xmlmsg::kExpectAttribute);
    }
    stream_.SkipBlanks();
    // Looks ahead for the end of the tag; otherwise state_ stays InStartTag and the next Read goes
    // on with another attribute or "/".
    c = stream_.ReadChar();
    if (c == '>')
        state_ = Content;
    else if (c >= 0)
        stream_.PutBack(char(c));
    return Attribute;
}
