/*
 * Escapes text for XML output and trims or compares strings. The escaping functions all end in
 * AppendEscapedXML, with NeedsEscape as the one list of characters to replace, and the trimming
 * ones in the QStringView form of TrimText.
 */
#include "XMLUtils.h"

namespace {

bool NeedsEscape(QChar c, bool escapeApostrophes)
{
    switch (c.unicode()) {
    case u'&':
    case u'<':
    case u'>':
    case u'"':
        return true;
    case u'\'':
        return escapeApostrophes;
    default:
        return false;
    }
}

} // namespace

// Unescaped runs are copied in one piece, with `copied` marking the end of what is already dealt
// with: "a<b" appends "a", then "&lt;", and "b" after the loop.
void AppendEscapedXML(QString& out, QStringView text, bool escapeApostrophes)
{
    qsizetype copied = 0;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text[i];
        if (!NeedsEscape(c, escapeApostrophes))
            continue;
        out.append(text.mid(copied, i - copied));
        copied = i + 1;
        switch (c.unicode()) {
        case u'&':
            out.append(u"&amp;");
            break;
        case u'<':
            out.append(u"&lt;");
            break;
        case u'>':
            out.append(u"&gt;");
            break;
        case u'"':
            out.append(u"&quot;");
            break;
        // Only the apostrophe gets here. A character added to NeedsEscape needs its own case, or
        // it would be written as "&apos;".
        default:
            out.append(u"&apos;");
            break;
        }
    }
    out.append(text.mid(copied));
}

QString EscapeXMLChars(const QString& text, bool escapeApostrophes)
{
    qsizetype first = 0;
    while (first < text.size() && !NeedsEscape(text[first], escapeApostrophes))
        ++first;
    // Text with nothing to escape is returned as it is, without building a second string.
    if (first == text.size())
        return text;
    QString out;
    out.reserve(text.size() + 16);
    AppendEscapedXML(out, text, escapeApostrophes);
    return out;
}

QString EscapeXML(const QString& text)
{
    return EscapeXMLChars(text, true);
}

bool SameTagName(const QString& a, const QString& b)
{
    return a == b;
}

// The result points into the caller's text, which must outlive it. For all-blank text the first
// loop stops at `end` and the view is empty.
QStringView TrimText(QStringView text)
{
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (begin < end && text[begin].unicode() <= 0x20)
        ++begin;
    while (end > begin && text[end - 1].unicode() <= 0x20)
        --end;
    return text.mid(begin, end - begin);
}

QString TrimText(const QString& text)
{
    const QStringView trimmed = TrimText(QStringView(text));
    // Trimming only shortens, so equal sizes mean nothing was cut and the original string can be
    // shared.
    return trimmed.size() == text.size() ? text : trimmed.toString();
}

bool IsBlankText(QStringView text)
{
    return TrimText(text).isEmpty();
}
