#pragma once

#include <QByteArray>
#include <QString>
#include <memory>

class TXmlDDocument;

// The taxpayer account document: the account service's reply bean as a
// whole, whose body/TAX holds one element per property group and, under
// each, one element per property.
namespace taxdoc {

// Documents above this size are refused before parsing.
inline constexpr qsizetype kMaxDocumentBytes = 16 * 1024 * 1024;

// Parses the decoded reply text (bytes in the encoding the reply declares,
// GBK without a declaration); TZarnException or the XML
// reader's error when it is too large or not well-formed.
std::unique_ptr<TXmlDDocument> Read(const QByteArray& replyText);

// The text of body/TAX/<group>/<name>; empty when there is no document or
// any step of the path is missing.
QString Value(const TXmlDDocument* document, const QString& group, const QString& name);

} // namespace taxdoc
