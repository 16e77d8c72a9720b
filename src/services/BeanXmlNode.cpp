/*
 * Builds, searches, writes and parses a small tree of XML elements. Text is held as child nodes
 * with an empty name, so text and elements keep their relative order and every walk first asks
 * isText(). Each parent owns its children, and the pointers and references handed out stay owned
 * by the tree.
 */
#include "BeanXmlNode.h"

#include <QXmlStreamReader>
#include <QXmlStreamWriter>

// The returned reference survives later appends, because the vector moves only the owning pointers
// and not the nodes. It ends when setText clears this parent's children. An empty childName would
// make the node count as text.
BeanXmlNode& BeanXmlNode::append(const QString& childName, const QString& childText)
{
    auto node = std::make_unique<BeanXmlNode>();
    node->name = childName;
    if (!childText.isEmpty())
        node->setText(childText);
    children.push_back(std::move(node));
    return *children.back();
}

void BeanXmlNode::setText(const QString& value)
{
    children.clear();
    if (value.isEmpty())
        return;
    auto node = std::make_unique<BeanXmlNode>();
    node->text = value;
    children.push_back(std::move(node));
}

void BeanXmlNode::setAttribute(const QString& attribute, const QString& value)
{
    for (auto& [n, v] : attributes) {
        if (n == attribute) {
            // Replaced in place, so the attribute keeps its position in the written text.
            v = value;
            return;
        }
    }
    attributes.emplace_back(attribute, value);
}

QString BeanXmlNode::attribute(const QString& attribute) const
{
    for (const auto& [n, v] : attributes)
        if (n == attribute)
            return v;
    return {};
}

BeanXmlNode* BeanXmlNode::child(const QString& childName) const
{
    for (const auto& c : children)
        if (!c->isText() && c->name == childName)
            return c.get();
    return nullptr;
}

QString BeanXmlNode::textContent() const
{
    if (isText())
        return text;
    // Mixed content joins in document order: x<b>y</b>z inside an element gives "xyz".
    QString result;
    for (const auto& c : children)
        result += c->textContent();
    return result;
}

namespace {
void write(QXmlStreamWriter& writer, const BeanXmlNode& node)
{
    if (node.isText()) {
        writer.writeCharacters(node.text);
        return;
    }
    writer.writeStartElement(node.name);
    for (const auto& [n, v] : node.attributes)
        writer.writeAttribute(n, v);
    for (const auto& c : node.children)
        write(writer, *c);
    writer.writeEndElement();
}
} // namespace

QString BeanXmlNode::toXml() const
{
    QString out;
    QXmlStreamWriter writer(&out);
    write(writer, *this);
    return out;
}

std::unique_ptr<BeanXmlNode> BeanXmlNode::parse(const QString& xml)
{
    // Replies are small documents; deeper nesting than this is not a bean.
    constexpr int kMaxDepth = 256;
    QXmlStreamReader reader(xml);
    std::unique_ptr<BeanXmlNode> root;
    // The chain of elements not yet closed, root first; its size is the current depth. With 256
    // open, one more start tag makes the parse return null.
    std::vector<BeanXmlNode*> open;
    while (!reader.atEnd()) {
        switch (reader.readNext()) {
        case QXmlStreamReader::StartElement: {
            if (int(open.size()) >= kMaxDepth)
                return nullptr;
            BeanXmlNode* node;
            // Only the root meets an empty chain, since the reader reports a second top-level
            // element as an error.
            if (open.empty()) {
                root = std::make_unique<BeanXmlNode>();
                node = root.get();
            } else {
                open.back()->children.push_back(std::make_unique<BeanXmlNode>());
                node = open.back()->children.back().get();
            }
            node->name = reader.qualifiedName().toString();
            for (const QXmlStreamAttribute& a : reader.attributes())
                node->attributes.emplace_back(a.qualifiedName().toString(), a.value().toString());
            open.push_back(node);
            break;
        }
        case QXmlStreamReader::EndElement:
            open.pop_back();
            break;
        // An element holding nothing but blanks therefore comes back with no children.
        case QXmlStreamReader::Characters:
            // Whitespace between elements is layout, not content.
            if (!open.empty() && !reader.isWhitespace()) {
                auto text = std::make_unique<BeanXmlNode>();
                text->text = reader.text().toString();
                open.back()->children.push_back(std::move(text));
            }
            break;
        default:
            break;
        }
    }
    // An error can show up after most of the tree is built, as with a cut-off document; the
    // partial tree is then freed, not returned.
    if (reader.hasError() || !root)
        return nullptr;
    return root;
}
