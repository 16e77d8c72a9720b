#pragma once

// XML text helpers shared by the element model, the path filter and the parser.

#include <QString>
#include <QStringView>

// The text with "&", "<", ">", the double quote and (when `escapeApostrophes`)
// the apostrophe written as entities. Every "&" is escaped, also one that
// looks like an entity: text is held unescaped, and a text "&amp;" must read
// back as "&amp;", not "&". Every other character, including all of Unicode,
// is copied unchanged.
QString EscapeXMLChars(const QString& text, bool escapeApostrophes);
// EscapeXMLChars with apostrophes escaped: every attribute value and text
// node the element model writes goes through it.
QString EscapeXML(const QString& text);
// Appends the escaped form of `text` to `out` (the serialiser's fast path).
void AppendEscapedXML(QString& out, QStringView text, bool escapeApostrophes = true);

// Exact, case-sensitive comparison of two tag names.
bool SameTagName(const QString& a, const QString& b);

// The text without leading and trailing blanks and control characters
// (everything up to U+0020), the trimming rule of every reader in this library.
QString TrimText(const QString& text);
QStringView TrimText(QStringView text);
// True when the text holds nothing but blanks and control characters.
bool IsBlankText(QStringView text);
