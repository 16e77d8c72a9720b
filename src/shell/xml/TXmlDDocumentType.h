#pragma once

#include "TXmlDNamedNodeMap.h"
#include "TXmlDNode.h"

// A document type keeps only its name: the internal subset is never
// interpreted, so no entity or external reference of a DTD takes effect.
class TXmlDDocumentType : public TXmlDNode {
public:
    explicit TXmlDDocumentType(const QString& name)
        : TXmlDNode(TXmlDNodeType::DocumentType), name_(name), entities_(MakeRef<TXmlDNamedNodeMap>(this, false)),
          notations_(MakeRef<TXmlDNamedNodeMap>(this, false))
    {
    }

    QString GetNodeName() const override { return name_; }
    QString GetNodeValue() const override { return {}; }
    void SetNodeValue(const QString&) override { ThrowCannotSetValue(); }
    QString GetText() const override { return {}; }
    void SetText(const QString&) override { ThrowCannotSetText(); }
    TRef<TXmlDNode> CloneNode() const override { return MakeRef<TXmlDDocumentType>(name_); }
    void AppendXml(QString& out) const override
    {
        out += QLatin1String("<!DOCTYPE ");
        out += name_;
        out += QLatin1String(" [");
        AppendChildrenXml(out);
        out += QLatin1String("]>");
    }

    // Always empty.
    TXmlDNamedNodeMap& Entities() { return *entities_; }
    TXmlDNamedNodeMap& Notations() { return *notations_; }

private:
    QString name_;
    TRef<TXmlDNamedNodeMap> entities_;
    TRef<TXmlDNamedNodeMap> notations_;
};
