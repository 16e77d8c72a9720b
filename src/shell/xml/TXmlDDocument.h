#pragma once

#include "TXmlDNode.h"

class QIODevice;
class TXmlDElement;

// An XML document read from and written to GBK bytes. Loading decodes
// without loss (see gbk::Decode), so a file loaded and saved keeps its bytes;
// saving writes the GBK declaration, CR LF and the tree without any other
// line break. The creator owns the document; freeing it frees the tree.
class TXmlDDocument : public TXmlDNode {
public:
    TXmlDDocument() : TXmlDNode(TXmlDNodeType::Document) {}

    QString GetNodeName() const override { return QStringLiteral("#document"); }
    QString GetNodeValue() const override { return {}; }
    void SetNodeValue(const QString&) override { ThrowCannotSetValue(); }
    QString GetText() const override;
    void SetText(const QString&) override { ThrowCannotSetText(); }
    TRef<TXmlDNode> CloneNode() const override { return MakeRef<TXmlDDocument>(); }
    void AppendXml(QString& out) const override { AppendChildrenXml(out); }

    // Each clears the document, then parses; a parse error (EXmlReader or
    // TZarnException) leaves the nodes built so far. Character references in
    // text and attribute values are kept as written, so a file loaded and
    // saved keeps its bytes, unless the caller asks for them decoded (a
    // reader of outside files, which carry characters GBK lacks that way).
    enum class CharacterReferences { Kept, Decoded };
    void LoadFromStream(QIODevice& stream, CharacterReferences references = CharacterReferences::Kept);
    // Throws before clearing anything when the file cannot be opened.
    void LoadFromFile(const QString& fileName);
    void LoadXML(const QString& text);

    void SaveToStream(QIODevice& stream) const;
    // Creates or replaces the file through a temporary file.
    void SaveToFile(const QString& fileName) const;
    // The bytes SaveToStream writes.
    QByteArray SaveToBytes() const;

    // The first element child, or nothing.
    TXmlDElement* GetDocumentElement() const;

    // Whether the last load read a root element and ended with every
    // element closed. A document cut off inside open elements keeps what
    // was read, for the readers that can use a part; a reader that needs
    // the whole document asks here.
    bool Whole() const { return whole_; }

private:
    bool whole_ = false;
};
