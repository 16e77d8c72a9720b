/*
 * Implements the tree shared by the node classes: nesting rules, moving nodes between parents, and
 * the recursive walks that gather text and XML. InsertChild does the checks and then leaves parent
 * and sibling links to TXmlDNodeList, while the walks here follow those links. Child list and
 * attribute map stay null until first asked for, so the reading methods test for that. Derived
 * classes supply AppendXml and call back into AppendChildrenXml for their children.
 */
#include "TXmlDNode.h"

#include "TXmlDNamedNodeMap.h"
#include "TXmlDNodeList.h"
#include "TZarnException.h"
#include "XmlMessages.h"

namespace {

// Indexed by the numeric value of TXmlDNodeType, so the order must match the enum; a value past
// the end gives an empty string.
const char* const kTypeNames[] = {"element",   "attribute", "text",         "cdatasection",
                                  "entityreference", "entity", "processinginstruction", "comment",
                                  "document", "documenttype", "documentfragment", "notation"};

using T = TXmlDNodeType;

// Whether a parent of type `parent` takes children at all, and a child of type `child`.
bool takesChildren(T parent)
{
    switch (parent) {
    case T::Element:
    case T::DocumentFragment:
    case T::Document:
    case T::EntityReference:
    case T::Entity:
    case T::DocumentType:
        return true;
    default:
        return false;
    }
}

// InsertChild asks takesChildren first, so the default branch is reached only for entity
// references, entities and document types, which accept a child of any type.
bool accepts(T parent, T child)
{
    switch (parent) {
    case T::Element:
    case T::DocumentFragment:
        return child != T::Attribute && child != T::Entity && child != T::Document && child != T::DocumentType &&
               child != T::Notation;
    // Text and CDATA are refused directly under a document. The number of elements is not limited
    // here.
    case T::Document:
        return child == T::Element || child == T::ProcessingInstruction || child == T::Comment ||
               child == T::DocumentType || child == T::DocumentFragment;
    default:
        return true;
    }
}

} // namespace

QString XmlNodeTypeName(TXmlDNodeType type)
{
    const auto i = size_t(type);
    return i < std::size(kTypeNames) ? QLatin1String(kTypeNames[i]) : QString();
}

TXmlDNode::TXmlDNode(TXmlDNodeType type) : type_(type) {}

TXmlDNode::~TXmlDNode()
{
    // Children still referenced elsewhere must not point back at us.
    if (children_)
        children_->DetachAll();
    if (attributes_)
        attributes_->DetachAll();
}

// Splits at the first colon only: "a:b:c" has the prefix "a" and the local name "b:c".
QString TXmlDNode::Prefix() const
{
    const QString name = NodeName();
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? QString() : name.left(colon);
}

QString TXmlDNode::LocalName() const
{
    const QString name = NodeName();
    const qsizetype colon = name.indexOf(QLatin1Char(':'));
    return colon < 0 ? name : name.mid(colon + 1);
}

QString TXmlDNode::GetXml() const
{
    QString out;
    AppendXml(out);
    return out;
}

// The list gets a plain pointer to its owner, not a counted one; a counted one would form a cycle
// that keeps both alive.
TXmlDNodeList& TXmlDNode::ChildNodes()
{
    if (!children_)
        children_ = MakeRef<TXmlDNodeList>(this, true);
    return *children_;
}

TXmlDNamedNodeMap& TXmlDNode::Attributes()
{
    if (!attributes_)
        attributes_ = MakeRef<TXmlDNamedNodeMap>(this, true);
    return *attributes_;
}

qsizetype TXmlDNode::ChildCount() const
{
    return children_ ? children_->GetLength() : 0;
}

qsizetype TXmlDNode::AttributeCount() const
{
    return attributes_ ? attributes_->GetLength() : 0;
}

TXmlDNode* TXmlDNode::GetFirstChild() const
{
    // A count above 0 implies that children_ exists, so no separate null check is needed.
    return ChildCount() > 0 ? children_->GetItem(0) : nullptr;
}

TXmlDNode* TXmlDNode::GetLastChild() const
{
    const qsizetype n = ChildCount();
    return n > 0 ? children_->GetItem(n - 1) : nullptr;
}

TXmlDNode* TXmlDNode::FindChild(const QString& name) const
{
    for (TXmlDNode* child = GetFirstChild(); child; child = child->next_) {
        if (child->GetNodeName() == name)
            return child;
    }
    return nullptr;
}

// All type and loop checks come before the node leaves its former parent, so a node refused by
// them stays where it was.
qsizetype TXmlDNode::InsertChild(TXmlDNode* node, qsizetype index)
{
    // Held for the duration, so that a node nobody else holds is freed when
    // it is refused rather than leaked.
    const TRef<TXmlDNode> hold(node);
    if (!takesChildren(type_))
        throw TZarnException(xmlmsg::Text(xmlmsg::kCannotContainChildren).arg(GetNodeTypeName()));
    if (!accepts(type_, node->type_))
        throw TZarnException(
            xmlmsg::Text(xmlmsg::kCannotContainChild).arg(GetNodeTypeName(), node->GetNodeTypeName()));
    // A node inside its own subtree would make the tree a loop.
    for (const TXmlDNode* p = this; p; p = p->parent_) {
        if (p == node)
            throw TZarnException(xmlmsg::Text(xmlmsg::kContainsItself));
    }
    if (TXmlDNode* former = node->parent_) {
        // An attribute's parent_ is set by the attribute map, so it is not found among the
        // children and the move is refused.
        const qsizetype at = former->children_ ? former->children_->IndexOf(node) : -1;
        if (at < 0)
            throw TZarnException(xmlmsg::Text(xmlmsg::kChildNotFound));
        // The index counts positions after this removal. With children A, B, C, inserting A at 2
        // first leaves B, C and then gives B, C, A. Insert would also refuse a node that still has
        // a parent.
        former->children_->Delete(at);
    }
    return ChildNodes().Insert(node, index);
}

// The returned pointer is not counted; the node stays alive through the reference held by the
// child list.
TXmlDNode* TXmlDNode::AppendChild(TXmlDNode* node)
{
    InsertChild(node, -1);
    return node;
}

void TXmlDNode::ClearChildren()
{
    if (children_)
        children_->Clear();
}

void TXmlDNode::ClearAttributes()
{
    if (attributes_)
        attributes_->Clear();
}

// Elements are entered recursively, so <a>x<b>y</b>z</a> yields "xyz". Comments, processing
// instructions and other types add nothing.
void TXmlDNode::AppendChildText(QString& out) const
{
    for (const TXmlDNode* child = GetFirstChild(); child; child = child->next_) {
        switch (child->type_) {
        case T::Element:
            child->AppendChildText(out);
            break;
        case T::Text:
        case T::CDATASection:
            out += child->GetText();
            break;
        default:
            break;
        }
    }
}

void TXmlDNode::AppendChildrenXml(QString& out) const
{
    for (const TXmlDNode* child = GetFirstChild(); child; child = child->next_)
        child->AppendXml(out);
}

void TXmlDNode::ThrowCannotSetValue() const
{
    throw TZarnException(xmlmsg::Text(xmlmsg::kCannotSetValue).arg(GetNodeTypeName()));
}

void TXmlDNode::ThrowCannotSetText() const
{
    throw TZarnException(xmlmsg::Text(xmlmsg::kCannotSetText).arg(GetNodeTypeName()));
}
