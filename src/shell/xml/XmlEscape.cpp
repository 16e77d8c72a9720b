/*
 * Converts text to and from its XML-escaped form. Both directions look for the characters that
 * matter and copy the stretches between them in blocks, and both return the input as it is when
 * there is nothing to convert. Unescaping decides at an "&" whether a numeric reference or a named
 * entity starts there and resumes after what it consumed, so decoded characters are not decoded
 * again.
 */
#include "XmlEscape.h"

#include <algorithm>
#include <optional>
#include <utility>

namespace {

bool needsEscape(QChar c)
{
    const char16_t u = c.unicode();
    return u == '&' || u == '<' || u == '>' || u == '"' || u == '\'';
}

struct Entity {
    QLatin1String text;
    QChar character;
};
const Entity kEntities[] = {{QLatin1String("&apos;"), QLatin1Char('\'')},
                            {QLatin1String("&quot;"), QLatin1Char('"')},
                            {QLatin1String("&gt;"), QLatin1Char('>')},
                            {QLatin1String("&lt;"), QLatin1Char('<')},
                            {QLatin1String("&amp;"), QLatin1Char('&')}};

bool isXmlChar(char32_t c)
{
    // Surrogates (D800 to DFFF), FFFE, FFFF and the control characters below 32 other than tab,
    // line feed and carriage return fall outside these ranges.
    return c == 0x9 || c == 0xA || c == 0xD || (c >= 0x20 && c <= 0xD7FF) || (c >= 0xE000 && c <= 0xFFFD) ||
           (c >= 0x10000 && c <= 0x10FFFF);
}

// The character of a reference "&#...;" at the start of `rest`, and the
// reference's length; nothing when it is no reference to an XML character.
std::optional<std::pair<char32_t, qsizetype>> characterReference(QStringView rest)
{
    if (!rest.startsWith(u"&#"))
        return std::nullopt;
    // Only a lower-case "x" marks hex; "&#X41;" is taken as decimal and fails at the "X".
    const bool hex = rest.size() > 2 && rest[2] == u'x';
    const qsizetype digitsFrom = hex ? 3 : 2;
    // A missing semicolon gives -1, which the check below refuses together with "&#;" and "&#x;".
    const qsizetype semicolon = rest.indexOf(u';');
    // Eight digits already exceed the largest character.
    if (semicolon <= digitsFrom || semicolon - digitsFrom > 8)
        return std::nullopt;
    char32_t code = 0;
    for (qsizetype i = digitsFrom; i < semicolon; ++i) {
        const char16_t d = rest[i].unicode();
        int value;
        if (d >= u'0' && d <= u'9')
            value = d - u'0';
        else if (hex && d >= u'a' && d <= u'f')
            value = d - u'a' + 10;
        else if (hex && d >= u'A' && d <= u'F')
            value = d - u'A' + 10;
        else
            return std::nullopt;
        // Eight hex digits reach at most FFFFFFFF, so the 32-bit value cannot wrap before the
        // range check.
        code = code * (hex ? 16 : 10) + char32_t(value);
    }
    if (!isXmlChar(code))
        return std::nullopt;
    // For "&#x41;" the semicolon is at index 5, giving code 65 and length 6.
    return std::make_pair(code, semicolon + 1);
}

} // namespace

void AppendXmlEscaped(QString& out, const QString& text)
{
    const QChar* begin = text.constData();
    const QChar* end = begin + text.size();
    const QChar* run = begin;
    for (const QChar* p = begin; p < end; ++p) {
        if (!needsEscape(*p))
            continue;
        out.append(run, p - run);
        switch (p->unicode()) {
        case '&': out.append(QLatin1String("&amp;")); break;
        case '<': out.append(QLatin1String("&lt;")); break;
        case '>': out.append(QLatin1String("&gt;")); break;
        case '"': out.append(QLatin1String("&quot;")); break;
        default: out.append(QLatin1String("&apos;")); break;
        }
        run = p + 1;
    }
    out.append(run, end - run);
}

QString XmlEscape(const QString& text)
{
    if (std::none_of(text.begin(), text.end(), needsEscape))
        return text;
    QString out;
    out.reserve(text.size() + 16);
    AppendXmlEscaped(out, text);
    return out;
}

QString XmlUnescape(const QString& text, bool characterReferences)
{
    // One left-to-right pass gives what replacing the five entities one after
    // the other gives, since no replacement can form a new entity.
    qsizetype amp = text.indexOf(QLatin1Char('&'));
    if (amp < 0)
        return text;
    QString out;
    out.reserve(text.size());
    qsizetype from = 0;
    while (amp >= 0) {
        out.append(text.constData() + from, amp - from);
        from = amp + 1;
        // Written provisionally: it stays when nothing matches, and a match below replaces it.
        // "&amp;lt;" becomes "&" with the search resumed at index 5, so "lt;" is copied as plain
        // text.
        out.append(QLatin1Char('&'));
        const QStringView rest = QStringView(text).mid(amp);
        if (characterReferences) {
            if (const auto reference = characterReference(rest)) {
                // Takes the provisional "&" away, since the character may need two UTF-16 units
                // and cannot simply overwrite it.
                out.chop(1);
                out.append(QString::fromUcs4(&reference->first, 1));
                from = amp + reference->second;
                amp = text.indexOf(QLatin1Char('&'), from);
                continue;
            }
        }
        for (const Entity& e : kEntities) {
            if (rest.startsWith(e.text)) {
                out.back() = e.character;
                from = amp + e.text.size();
                break;
            }
        }
        amp = text.indexOf(QLatin1Char('&'), from);
    }
    out.append(text.constData() + from, text.size() - from);
    return out;
}
