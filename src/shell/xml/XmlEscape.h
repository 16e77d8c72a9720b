#pragma once

#include <QString>

// "&" to "&amp;" (first), "<", ">", the double quote and "'" to their entities.
QString XmlEscape(const QString& text);
void AppendXmlEscaped(QString& out, const QString& text);
// The five entities back to their characters, "&amp;" last, so "&amp;lt;"
// gives "&lt;". No other entity is decoded; character references ("&#20013;",
// "&#x4E2D;") only when asked, in the same pass, so "&amp;#65;" stays "&#65;".
// A reference to no XML character is kept as written.
QString XmlUnescape(const QString& text, bool characterReferences = false);
