/*
 * Builds, copies, searches and writes element trees. The building methods for child nodes all end
 * in m_children, the owning list, and hand back raw pointers that hold only while the child stays
 * in its tree. Queries walk that list and return non-owning results; path queries go through
 * TXPLite. Attributes sit in a separate vector whose name order both lookup and insertion depend
 * on. WriteXML goes depth first through the children's own overrides, all appending to one buffer.
 */
#include "TXMLTag.h"

#include "TXPLite.h"
#include "XMLConstants.h"
#include "XMLUtils.h"

#include <algorithm>

namespace {

bool AttributeNameLess(const TXMLTag::Attribute& a, const QString& name)
{
    return a.first < name;
}

} // namespace

TXMLTag::TXMLTag()
{
    m_nodeType = XMLConst::ElementNode;
}

TXMLTag::TXMLTag(const QString& name) : TXMLTag()
{
    m_name = name;
}

// The text child is added even for an empty text, so such a tag is written with separate start and
// end tags.
TXMLTag::TXMLTag(const QString& name, const QString& text) : TXMLTag(name)
{
    AddCData(text);
}

TXMLTag::~TXMLTag() = default;

std::unique_ptr<TXMLTag> TXMLTag::CreateCopy(const TXMLTag& source)
{
    auto copy = std::make_unique<TXMLTag>();
    copy->AssignTag(source);
    return copy;
}

void TXMLTag::AssignTag(const TXMLTag& source)
{
    // Assigning a tag to itself would free its children before they are read.
    if (&source == this)
        return;
    m_children.clear();
    m_attributes.clear();
    m_insertedXML.clear();
    m_namespace.clear();
    m_name = source.m_name;
    // AddTag sets the copy's parent, then the recursion fills it. The cast relies on the element
    // node type being set on TXMLTag objects only, as do the casts in the queries.
    for (const auto& child : source.m_children)
        if (child->IsTag())
            AddTag(child->GetName())->AssignTag(static_cast<const TXMLTag&>(*child));
    // Mixed content is flattened: text "a", an element, then text "b" is copied as the element
    // followed by "a".
    AppendTag(std::make_unique<TXMLCData>(source.Data()));
    m_attributes = source.m_attributes;
}

TXMLTag* TXMLTag::AddTag(const QString& name)
{
    auto tag = std::make_unique<TXMLTag>(name);
    tag->m_parent = this;
    TXMLTag* raw = tag.get();
    m_children.push_back(std::move(tag));
    return raw;
}

TXMLTag* TXMLTag::AddBasicTag(const QString& name, const QString& text)
{
    TXMLTag* tag = AddTag(name);
    tag->AddCData(text);
    return tag;
}

TXMLNode* TXMLTag::AppendTag(std::unique_ptr<TXMLNode> node)
{
    TXMLNode* raw = node.get();
    // A null node is not stored but returned as null, so loops over m_children can dereference
    // entries unchecked.
    if (raw)
        m_children.push_back(std::move(node));
    return raw;
}

TXMLCData* TXMLTag::AddCData(const QString& text)
{
    return static_cast<TXMLCData*>(AppendTag(std::make_unique<TXMLCData>(text)));
}

void TXMLTag::AddInsertedXML(const QString& xml)
{
    m_insertedXML += xml;
}

std::vector<TXMLTag::Attribute>::const_iterator TXMLTag::FindAttribute(const QString& name) const
{
    const auto it = std::lower_bound(m_attributes.begin(), m_attributes.end(), name, AttributeNameLess);
    return it != m_attributes.end() && it->first == name ? it : m_attributes.end();
}

void TXMLTag::SetAttribute(const QString& name, const QString& value)
{
    // Sorted by UTF-16 code units, so attributes are always written by name.
    const auto it = std::lower_bound(m_attributes.begin(), m_attributes.end(), name, AttributeNameLess);
    // Inserting at the lower bound keeps the order the binary search needs: setting "to", "from",
    // "id" leaves from, id, to.
    if (it != m_attributes.end() && it->first == name)
        it->second = value;
    else
        m_attributes.insert(it, Attribute(name, value));
}

QString TXMLTag::GetAttribute(const QString& name) const
{
    const auto it = FindAttribute(name);
    return it == m_attributes.end() ? QString() : it->second;
}

// Keeps the children for which the predicate is true, in their order, and frees the others with
// their subtrees. Pointers and lists from earlier queries that refer to freed nodes dangle
// afterwards.
template <typename Keep>
void TXMLTag::RemoveChildren(Keep keep)
{
    std::erase_if(m_children, [&](const std::unique_ptr<TXMLNode>& node) { return !keep(*node); });
}

void TXMLTag::ClearTags()
{
    RemoveChildren([](const TXMLNode& node) { return !node.IsTag(); });
}

void TXMLTag::ClearCData()
{
    RemoveChildren([](const TXMLNode& node) { return node.NodeType() != XMLConst::TextNode; });
}

// Compares addresses only, so null or a deeper descendant removes nothing.
void TXMLTag::RemoveTag(const TXMLNode* node)
{
    RemoveChildren([node](const TXMLNode& child) { return &child != node; });
}

TXMLTagList TXMLTag::ChildTags() const
{
    TXMLTagList list;
    for (const auto& child : m_children)
        if (child->IsTag())
            list.Add(static_cast<TXMLTag*>(child.get()));
    return list;
}

TXMLTagList TXMLTag::QueryTags(const QString& name) const
{
    const QString wanted = TrimText(name);
    TXMLTagList list;
    for (const auto& child : m_children)
        if (child->IsTag() && SameTagName(child->GetName(), wanted))
            list.Add(static_cast<TXMLTag*>(child.get()));
    return list;
}

TXMLTag* TXMLTag::GetFirstTag(const QString& name) const
{
    const QString wanted = TrimText(name);
    for (const auto& child : m_children)
        if (child->IsTag() && SameTagName(child->GetName(), wanted))
            return static_cast<TXMLTag*>(child.get());
    return nullptr;
}

bool TXMLTag::TagExists(const QString& name) const
{
    return GetFirstTag(name) != nullptr;
}

QString TXMLTag::GetBasicText(const QString& name) const
{
    const TXMLTag* tag = GetFirstTag(name);
    return tag ? tag->Data() : QString();
}

TXMLTagList TXMLTag::QueryRecursiveTags(const QString& name, bool firstOnly) const
{
    const QString wanted = TrimText(name);
    TXMLTagList result = QueryTags(wanted);
    // Returns all direct matches, so even with firstOnly the list can hold several tags.
    if (!result.IsEmpty() && firstOnly)
        return result;
    // Direct matches precede deeper ones, whatever the document order. Without a direct match, two
    // children holding two matches each give two tags with firstOnly and four without.
    for (const auto& child : m_children) {
        if (!child->IsTag() || SameTagName(child->GetName(), wanted))
            continue;
        const TXMLTagList below = static_cast<const TXMLTag&>(*child).QueryRecursiveTags(wanted, firstOnly);
        if (firstOnly) {
            if (!below.IsEmpty())
                result.Add(below.Get(0));
        } else {
            result.Append(below);
        }
    }
    return result;
}

QString TXMLTag::Data() const
{
    // Stops at the first text child even when it is blank; later text is not looked at.
    for (const auto& child : m_children)
        if (child->NodeType() == XMLConst::TextNode)
            return TrimText(static_cast<const TXMLCData&>(*child).Text());
    return QString();
}

QString TXMLTag::Namespace(bool skipOwn) const
{
    // One cache serves both values of skipOwn, so the first non-empty answer is also given to
    // later calls. An empty result is searched for again.
    if (m_namespace.isEmpty()) {
        if (!skipOwn)
            m_namespace = GetAttribute(XMLConst::XmlnsAttribute);
        for (const auto& child : m_children) {
            if (!m_namespace.isEmpty())
                break;
            if (child->IsTag())
                m_namespace = static_cast<const TXMLTag&>(*child).GetAttribute(XMLConst::XmlnsAttribute);
        }
    }
    return m_namespace;
}

TXMLTagList TXMLTag::QueryXPTags(const QString& path) const
{
    return TXPLite(path).GetTags(*this, false);
}

TXMLTag* TXMLTag::QueryXPTag(const QString& path) const
{
    return QueryXPLiteTag(TXPLite(path));
}

TXMLTag* TXMLTag::QueryXPLiteTag(const TXPLite& path) const
{
    return path.GetTags(*this, true).Get(0);
}

QString TXMLTag::QueryXPData(const QString& path) const
{
    // An "@" after the last "/" names an attribute of the selected element.
    QString elementPath = path;
    QString attribute;
    // "a/b@id" splits into "a/b" and "id", while in "a@x/b" the slash is met first and the path
    // stays whole. "a@" gives an empty attribute name and so reads the text of "a".
    for (qsizetype i = path.size() - 1; i >= 0; --i) {
        if (path[i] == u'/')
            break;
        if (path[i] == u'@') {
            elementPath = path.left(i);
            attribute = path.mid(i + 1);
            break;
        }
    }
    if (!attribute.isEmpty()) {
        const TXMLTag* tag = QueryXPTag(elementPath);
        return tag ? tag->GetAttribute(attribute) : QString();
    }
    QString data;
    // Joined without a separator: "x" and "y" give "xy". The attribute branch reads the first
    // selected tag only.
    for (const TXMLTag* tag : QueryXPTags(elementPath))
        data += tag->Data();
    return data;
}

void TXMLTag::WriteXML(QString& out) const
{
    out.append(u'<');
    out.append(m_name);
    for (const Attribute& a : m_attributes) {
        out.append(u' ');
        out.append(a.first);
        out.append(u"=\"");
        AppendEscapedXML(out, a.second);
        out.append(u'"');
    }
    // The short form needs both lists empty; an empty text child already forces an end tag.
    if (m_children.empty() && m_insertedXML.isEmpty()) {
        out.append(u"/>");
        return;
    }
    out.append(u'>');
    for (const auto& child : m_children)
        child->WriteXML(out);
    // Written unescaped, so the caller must supply well-formed XML.
    out.append(m_insertedXML);
    out.append(u"</");
    out.append(m_name);
    out.append(u'>');
}
