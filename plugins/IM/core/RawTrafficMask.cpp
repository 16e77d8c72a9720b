#include "RawTrafficMask.h"

#include <QRegularExpression>

QString MaskPasswords(const QString& xml)
{
    if (!xml.contains(u"password"))
        return xml;
    // An element's text never holds '<' (the writer escapes it), so the text
    // runs up to the closing tag; an empty <password/> is left alone.
    static const QRegularExpression element(
        QStringLiteral(R"((<(?:[\w.-]+:)?password\b[^>]*(?<!/)>)[^<]*(</(?:[\w.-]+:)?password\s*>))"));
    QString masked = xml;
    masked.replace(element, QStringLiteral("\\1******\\2"));
    return masked;
}
