/*
 * Translates co-browsing strokes and scroll positions to and from fixed-width hexadecimal text.
 * Every number takes eight digits, so the parsers find fields by position alone and check all
 * digits before Word converts them.
 */
#include "TMivoWebDraw.h"

namespace {

constexpr int kDigits = 8;

bool IsHexDigit(QChar c)
{
    return (c >= u'0' && c <= u'9') || (c >= u'A' && c <= u'F') || (c >= u'a' && c <= u'f');
}

bool AllHex(QStringView text)
{
    for (QChar c : text)
        if (!IsHexDigit(c))
            return false;
    return true;
}

// Eight digits already known to be hexadecimal.
quint32 Word(QStringView text)
{
    return text.toUInt(nullptr, 16);
}

QString Hex(quint32 value)
{
    // The cast to unsigned at the callers turns a negative coordinate into its two's complement:
    // -1 becomes FFFFFFFF and reads back as -1.
    return QStringLiteral("%1").arg(value, kDigits, 16, QLatin1Char('0')).toUpper();
}

} // namespace

QString WebDrawToHex(const TMivoWebDraw& draw)
{
    if (!draw.Drawable())
        return {};
    QString text;
    text.reserve(kDigits * (draw.Values.size() + 1));
    text += Hex(draw.Color);
    for (qint32 value : draw.Values)
        text += Hex(quint32(value));
    return text;
}

std::optional<TMivoWebDraw> WebDrawFromHex(const QString& text)
{
    if (text.size() < kDigits || !AllHex(text))
        return std::nullopt;
    // 24 characters give 24 / 8 - 1 = 2 values, one point; 20 characters give one value, and the
    // last four digits are dropped.
    const qsizetype count = text.size() >= 2 * kDigits ? text.size() / kDigits - 1 : 0;
    // Two values per point, so at most 16384; tested before anything is reserved.
    if (count > 2 * qsizetype(TMivoWebDraw::MaxPoints))
        return std::nullopt;
    TMivoWebDraw draw;
    const QStringView view(text);
    draw.Color = Word(view.mid(0, kDigits));
    draw.Values.reserve(count);
    for (qsizetype i = 0; i < count; ++i)
        draw.Values.append(qint32(Word(view.mid((i + 1) * kDigits, kDigits))));
    return draw;
}

QString ScrollToHex(qint32 x, qint32 y)
{
    return Hex(quint32(x)) + Hex(quint32(y));
}

std::optional<TScrollPos> ScrollFromHex(const QString& text)
{
    const QStringView view(text);
    // Text after the sixteenth character is ignored.
    if (view.size() < 2 * kDigits || !AllHex(view.first(2 * kDigits)))
        return std::nullopt;
    return TScrollPos{qint32(Word(view.mid(0, kDigits))), qint32(Word(view.mid(kDigits, kDigits)))};
}
