#pragma once

#include <QString>
#include <memory>
#include <optional>
#include <utility>
#include <vector>

// The small element tree the bean parser builds and reads: attributes keep
// their order, so a bean's text is the same every time it is written.
struct BeanXmlNode {
    QString name;  // empty for a text node
    QString text;  // of a text node
    std::vector<std::pair<QString, QString>> attributes;
    std::vector<std::unique_ptr<BeanXmlNode>> children;

    bool isText() const { return name.isEmpty(); }
    BeanXmlNode& append(const QString& childName, const QString& childText = {});
    void setText(const QString& value);  // replaces every child by one text
    void setAttribute(const QString& attribute, const QString& value);
    QString attribute(const QString& attribute) const;
    // The first child element of that name, else null.
    BeanXmlNode* child(const QString& childName) const;
    // The text of every descendant text node, in order.
    QString textContent() const;

    // Serialises the element (no declaration).
    QString toXml() const;
    // Null when the text is not well-formed XML.
    static std::unique_ptr<BeanXmlNode> parse(const QString& xml);
};
