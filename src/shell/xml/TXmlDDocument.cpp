/*
 * Builds the node tree of an XML document from GBK bytes and writes it back as GBK. The file and
 * string loaders both end in LoadFromStream, which turns reader tokens into nodes while tracking
 * the innermost open element; both savers take their bytes from SaveToBytes. Parsing first
 * discards the old content, so an error midway leaves a partial tree with whole_ false.
 */
#include "TXmlDDocument.h"

#include "FileErrors.h"
#include "GbkCodec.h"
#include "SafeFileWriter.h"
#include "TXmlDCDATASection.h"
#include "TXmlDComment.h"
#include "TXmlDDocumentType.h"
#include "TXmlDElement.h"
#include "TXmlDProcessingInstruction.h"
#include "TXmlReader.h"
#include "TZarnException.h"
#include "XmlEscape.h"
#include "XmlMessages.h"

#include <QBuffer>
#include <QFile>
#include <QHash>

namespace {

// The encoding named here must match the one SaveToBytes writes.
constexpr char kDeclaration[] = "<?xml version=\"1.0\" encoding=\"GBK\" ?>\r\n";

// Element and attribute names repeat throughout a document: each is decoded once.
class NameCache {
public:
    QString operator()(const QByteArray& bytes)
    {
        auto it = names_.constFind(bytes);
        if (it == names_.constEnd())
            it = names_.insert(bytes, gbk::Decode(bytes));
        return *it;
    }

private:
    QHash<QByteArray, QString> names_;
};

// A text that holds a line break and nothing but blanks is indentation.
bool isIndentation(const QByteArray& text)
{
    bool lineBreak = false;
    for (char c : text) {
        if (!IsXmlBlank(c))
            return false;
        lineBreak = lineBreak || c == '\r' || c == '\n';
    }
    // Empty text and blanks without a break do not count: "\r\n  " is indentation, "  " is
    // content.
    return lineBreak;
}

bool isDeclaration(const TXmlDNode* node)
{
    return node && node->NodeType() == TXmlDNodeType::ProcessingInstruction &&
           node->GetNodeName() == QLatin1String("xml");
}

} // namespace

QString TXmlDDocument::GetText() const
{
    QString out;
    AppendChildText(out);
    return out;
}

TXmlDElement* TXmlDDocument::GetDocumentElement() const
{
    for (TXmlDNode* child = GetFirstChild(); child; child = child->NextSibling()) {
        if (child->NodeType() == TXmlDNodeType::Element)
            return static_cast<TXmlDElement*>(child);
    }
    return nullptr;
}

void TXmlDDocument::LoadFromStream(QIODevice& stream, CharacterReferences references)
{
    const bool decodeReferences = references == CharacterReferences::Decoded;
    whole_ = false;
    ClearChildren();
    ClearAttributes();
    TXmlReader reader(stream);
    NameCache names;
    // The innermost open element, or the document itself: ElementStart moves down to the new node,
    // ElementEnd back to its parent. For an element b inside a, it goes document, a, b, a,
    // document.
    TXmlDNode* current = this;
    for (;;) {
        const TXmlReader::Token token = reader.Read();
        const bool atTop = current == this;
        switch (token) {
        // Whole means that every element was closed and a document element exists, so empty input
        // ends with whole_ false.
        case TXmlReader::EndOfDocument:
            // A document cut off inside open elements keeps what was read.
            whole_ = atTop && GetDocumentElement();
            return;
        case TXmlReader::ProcessingInstruction:
            current->AppendChild(
                new TXmlDProcessingInstruction(names(reader.Name()), gbk::Decode(reader.Value())));
            break;
        case TXmlReader::DocumentType:
            // Inside an element the nesting rules refuse it.
            current->AppendChild(new TXmlDDocumentType(names(reader.Name())));
            break;
        case TXmlReader::Comment:
            current->AppendChild(new TXmlDComment(gbk::Decode(reader.Value())));
            break;
        case TXmlReader::ElementStart:
            current = current->AppendChild(new TXmlDElement(names(reader.Name())));
            break;
        case TXmlReader::CDATASection:
            // CDATA, attributes, text and end tags belong inside an element; at the top each is
            // refused with the same error.
            if (atTop)
                throw TZarnException(xmlmsg::Text(xmlmsg::kBadConstruct));
            current->AppendChild(new TXmlDCDATASection(gbk::Decode(reader.Value())));
            break;
        case TXmlReader::Attribute:
            if (atTop)
                throw TZarnException(xmlmsg::Text(xmlmsg::kBadConstruct));
            // The cast holds because only ElementStart moves current down from the document, so
            // below the top it is an element.
            static_cast<TXmlDElement*>(current)->SetAttribute(names(reader.Name()),
                                                              XmlUnescape(gbk::Decode(reader.Value()), decodeReferences));
            break;
        case TXmlReader::Text:
            if (atTop)
                throw TZarnException(xmlmsg::Text(xmlmsg::kBadConstruct));
            // Tested on the raw bytes, before references are resolved: a break written as &#10;
            // counts as content and is kept.
            if (!isIndentation(reader.Value()))
                current->AppendChild(new TXmlDText(XmlUnescape(gbk::Decode(reader.Value()), decodeReferences)));
            break;
        case TXmlReader::ElementEnd:
            if (atTop)
                throw TZarnException(xmlmsg::Text(xmlmsg::kBadConstruct));
            current = current->ParentNode();
            break;
        }
    }
}

void TXmlDDocument::LoadFromFile(const QString& fileName)
{
    QFile file(fileName);
    OpenOrThrow(file, QIODevice::ReadOnly);
    LoadFromStream(file);
}

void TXmlDDocument::LoadXML(const QString& text)
{
    // LoadFromStream decodes GBK, so the text is encoded first; the buffer reads from bytes, which
    // must outlive it.
    QByteArray bytes = gbk::Encode(text);
    QBuffer buffer(&bytes);
    buffer.open(QIODevice::ReadOnly);
    LoadFromStream(buffer);
}

QByteArray TXmlDDocument::SaveToBytes() const
{
    // Our declaration replaces the document's own: a second one would make
    // the output unreadable, and its encoding would no longer be true.
    const TXmlDNode* first = GetFirstChild();
    const TXmlDNode* from = isDeclaration(first) ? first->NextSibling() : first;
    QString xml;
    for (const TXmlDNode* child = from; child; child = child->NextSibling())
        child->AppendXml(xml);
    QByteArray out;
    // Only a size guess: 1,000 characters reserve 1,250 bytes besides the declaration, and since a
    // Chinese character takes two bytes in GBK, the array may still grow.
    out.reserve(qsizetype(sizeof kDeclaration) + xml.size() + xml.size() / 4);
    out.append(kDeclaration);
    // Characters that GBK lacks are written as character references.
    gbk::AppendEncoded(out, xml.constData(), xml.size(), gbk::Unmappable::CharacterReference);
    return out;
}

void TXmlDDocument::SaveToStream(QIODevice& stream) const
{
    const QByteArray bytes = SaveToBytes();
    if (stream.write(bytes) != bytes.size())
        throw TZarnException(QStringLiteral("Stream write error"));
}

void TXmlDDocument::SaveToFile(const QString& fileName) const
{
    SafeFileWriter file(fileName);
    OpenOrThrow(file, QIODevice::WriteOnly);
    const QByteArray bytes = SaveToBytes();
    // The commit runs only after a full write; a short write skips it and is reported as a
    // failure.
    ThrowUnlessWritten(file, file.write(bytes) == bytes.size() && file.commit());
}
