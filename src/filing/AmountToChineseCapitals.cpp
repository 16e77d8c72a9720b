/*
 * Spells a decimal amount text in Chinese capital numerals. ParseCents turns the text into a sign
 * and a whole number of cents, or refuses it. The yuan are then padded to twelve digits and cut
 * into three groups of four, which GroupText spells and which take 億, 萬 and 圆. Jiao and fen
 * follow, and the last steps tidy the zeros at both ends, so they must run after the whole text is
 * built.
 */
#include "AmountToChineseCapitals.h"

#include <array>

namespace {

const QString kDigits = QStringLiteral("零壹贰叁肆伍陆柒捌玖");
const QString kPlaces = QStringLiteral("仟佰拾");
const QChar kZero = kDigits.at(0);
constexpr quint64 kYuanLimit = 1000000000000ULL;  // twelve digits

// Whole cents of a "0.00" text, rounded half up at the third decimal. The
// text is read digit by digit: a binary double cannot hold every cent of a
// twelve-digit amount.
bool ParseCents(QString text, bool& negative, quint64& cents)
{
    text = text.trimmed();
    negative = text.startsWith(QLatin1Char('-'));
    if (negative)
        text.remove(0, 1);
    const qsizetype point = text.indexOf(QLatin1Char('.'));
    const QString whole = point < 0 ? text : text.left(point);
    const QString fraction = point < 0 ? QString() : text.mid(point + 1);
    if (whole.isEmpty() && fraction.isEmpty())
        return false;
    quint64 yuan = 0;
    for (QChar c : whole) {
        // isDigit also accepts digits of other scripts, such as full-width ones; the second test
        // keeps to ASCII.
        if (!c.isDigit() || c.unicode() > '9')
            return false;
        yuan = yuan * 10 + quint64(c.unicode() - '0');
        // Checked at each digit, so yuan stays below 10^13 and cannot overflow however long the
        // text is.
        if (yuan >= kYuanLimit)
            return false;
    }
    std::array<int, 3> decimals{0, 0, 0};
    for (qsizetype i = 0; i < fraction.size(); ++i) {
        const QChar c = fraction.at(i);
        if (!c.isDigit() || c.unicode() > '9')
            return false;
        if (i < 3)
            decimals[std::size_t(i)] = c.unicode() - '0';
    }
    cents = yuan * 100 + quint64(decimals[0] * 10 + decimals[1]) + (decimals[2] >= 5 ? 1 : 0);
    // Rounding can carry past the limit: 999999999999.995 becomes 10^14 cents, which is thirteen
    // digits of yuan.
    return cents < kYuanLimit * 100;
}

// Four digits with their place units; runs of "零" become one and a trailing
// one goes; four zeros give nothing.
QString GroupText(const QString& group)
{
    QString text;
    for (int i = 0; i < 4; ++i) {
        const int digit = group.at(i).unicode() - '0';
        if (i < 3)
            text += digit == 0 ? QString(kZero) : QString(kDigits.at(digit)) + kPlaces.at(i);
        else if (digit != 0)
            text += kDigits.at(digit);
    }
    QString collapsed;
    for (QChar c : text) {
        // 1005 arrives as 壹仟零零伍 and leaves as 壹仟零伍.
        if (c == kZero && collapsed.endsWith(kZero))
            continue;
        collapsed += c;
    }
    if (collapsed.endsWith(kZero))
        collapsed.chop(1);
    return collapsed;
}

} // namespace

QString AmountToChineseCapitals(const QString& amount)
{
    bool negative = false;
    quint64 cents = 0;
    if (!ParseCents(amount, negative, cents))
        return {};
    const QString digits = QStringLiteral("%1").arg(cents / 100, 12, 10, QLatin1Char('0'));
    const QString g1 = digits.mid(0, 4);
    const QString g2 = GroupText(digits.mid(4, 4));
    QString text;
    if (g1 != QLatin1String("0000"))
        text += GroupText(g1) + QStringLiteral("億");
    if (!g2.isEmpty())
        text += g2 + QStringLiteral("萬");
    text += GroupText(digits.mid(8, 4)) + QStringLiteral("圆");
    const int jiao = int(cents / 10 % 10);
    const int fen = int(cents % 10);
    text += jiao == 0 ? QString(kZero) : QString(kDigits.at(jiao)) + QStringLiteral("角");
    if (fen != 0)
        text += QString(kDigits.at(fen)) + QStringLiteral("分");
    // True only when jiao and fen are both zero: 1.50 ends in 角, and 1.05 gives 壹圆零伍分.
    if (text.endsWith(kZero)) {
        text.chop(1);
        text += QStringLiteral("整");
    }
    // A group below 1000 begins with 零, which is wanted after a higher group (10005 is 壹萬零伍圆) but
    // not at the front: 5.00 is 零伍圆整 here and becomes 伍圆整.
    for (int pass = 0; pass < 2; ++pass) {
        if (text.startsWith(kZero) && !text.mid(1).startsWith(QStringLiteral("圆")))
            text.remove(0, 1);
    }
    // Below one yuan every group is empty: 0.50 is 圆伍角 here and becomes 零圆伍角.
    if (text.startsWith(QStringLiteral("圆")))
        text.prepend(kZero);
    // "-0.00" is no debt: no sign before 零圆整.
    return (negative && cents != 0 ? QStringLiteral("负") : QString()) + text;
}
