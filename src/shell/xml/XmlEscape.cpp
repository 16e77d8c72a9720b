#include "XmlEscape.h"

#include <algorithm>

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

QString XmlUnescape(const QString& text)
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
        out.append(QLatin1Char('&'));
        const QStringView rest = QStringView(text).mid(amp);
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
