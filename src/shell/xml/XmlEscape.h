#pragma once

#include <QString>

// "&" to "&amp;" (first), "<", ">", the double quote and "'" to their entities.
QString XmlEscape(const QString& text);
void AppendXmlEscaped(QString& out, const QString& text);
// The five entities back to their characters, "&amp;" last, so "&amp;lt;"
// gives "&lt;". No other entity or character reference is decoded.
QString XmlUnescape(const QString& text);
