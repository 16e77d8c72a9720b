/*
 * Turns cell values into display text by number format codes, and sorts codes into kinds such as
 * date, percent or text. A code is first split at its semicolons, and the sign of the value picks
 * the section. The section stripped of quotes, escapes and brackets decides how it is read, while
 * the untouched section is what gets rendered, either as a date or as digits with literal text
 * around them. Both the kind lookup and the rendering rest on the same splitting and stripping
 * helpers, so a change there affects the two together.
 */
#include "NumberFormat.h"

#include "DateSerial.h"
#include "NumberText.h"
#include "Workbook.h"

#include <QStringList>
#include <array>
#include <cmath>

namespace workbook {

namespace {

// Splits a code at ";" outside quotes, brackets and escapes.
QStringList sections(const QString& code)
{
    QStringList out;
    QString current;
    bool quoted = false;
    for (qsizetype i = 0; i < code.size(); ++i) {
        const QChar c = code[i];
        if (c == u'"')
            quoted = !quoted;
        // An escaped character is copied together with its backslash, so "\;" does not split and
        // later passes still see the escape.
        if (!quoted && c == u'\\' && i + 1 < code.size()) {
            current += c;
            current += code[++i];
            continue;
        }
        if (!quoted && c == u';') {
            out << current;
            current.clear();
            continue;
        }
        current += c;
    }
    // The last section is added even when it is empty. The list therefore has at least one entry,
    // which kind() and formatNumber() rely on when they take the first.
    out << current;
    return out;
}

// The code with quoted text, escapes and [...] parts removed, lower-cased:
// what decides the kind of a section.
QString bareCode(const QString& section)
{
    QString bare;
    bool quoted = false;
    int bracket = 0;
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (quoted)
            continue;
        // These three signs take the next character with them, so it must not be read as a format
        // letter: in "0_d" the "d" does not make a date.
        if (c == u'\\' || c == u'_' || c == u'*') {
            ++i;
            continue;
        }
        if (c == u'[') {
            ++bracket;
            continue;
        }
        if (c == u']') {
            --bracket;
            continue;
        }
        if (bracket == 0)
            bare += c.toLower();
    }
    return bare;
}

bool isDateSection(const QString& bare)
{
    // This test comes first because "general" contains an "e", which would otherwise count as a
    // date letter.
    if (bare.contains(QLatin1String("general")))
        return false;
    for (QChar c : bare)
        if (c == u'y' || c == u'd' || c == u'h' || c == u's' || c == u'e')
            return true;
    // An "m" alone makes a date only without digit placeholders: "mmm" is a date, "0 m" is a
    // number.
    return bare.contains(u'm') && !bare.contains(u'0') && !bare.contains(u'#');
}

QString groupThousands(const QString& digits)
{
    QString out;
    const qsizetype n = digits.size();
    for (qsizetype i = 0; i < n; ++i) {
        // A comma goes before a digit when a multiple of three digits remains. For "1234567" that
        // is at i = 1 and i = 4, giving "1,234,567"; i > 0 prevents a leading comma in "123".
        if (i > 0 && (n - i) % 3 == 0)
            out += u',';
        out += digits[i];
    }
    return out;
}

QString literalText(const QString& part)
{
    QString out;
    bool quoted = false;
    for (qsizetype i = 0; i < part.size(); ++i) {
        const QChar c = part[i];
        if (c == u'"') {
            quoted = !quoted;
            continue;
        }
        if (quoted) {
            out += c;
            continue;
        }
        if (c == u'\\' && i + 1 < part.size()) {
            out += part[++i];
            continue;
        }
        if (c == u'[') {
            const qsizetype end = part.indexOf(u']', i);
            // A bracket that is never closed swallows the rest of the part.
            i = end < 0 ? part.size() : end;
            continue;
        }
        if (c == u'_' && i + 1 < part.size()) {  // space as wide as the next character
            ++i;
            out += u' ';
            continue;
        }
        // The fill sign and the character it would repeat are both dropped, as plain text has no
        // cell width to fill.
        if (c == u'*') {
            ++i;
            continue;
        }
        if (c == u',')
            continue;
        out += c;
    }
    return out;
}

QString formatDigits(double value, const QString& section)
{
    // Locate the digit placeholders; everything around them is literal text.
    qsizetype first = -1, last = -1;
    bool quoted = false;
    // Quoted text, escapes and bracket parts are passed over, so a "0" inside them is not taken
    // for a placeholder.
    for (qsizetype i = 0; i < section.size(); ++i) {
        const QChar c = section[i];
        if (c == u'"')
            quoted = !quoted;
        else if (!quoted && c == u'\\')
            ++i;
        else if (!quoted && c == u'[') {
            const qsizetype end = section.indexOf(u']', i);
            i = end < 0 ? section.size() : end;
        } else if (!quoted && (c == u'0' || c == u'#' || c == u'?' || (c == u'.' && first >= 0))) {
            if (first < 0)
                first = i;
            last = i;
        }
    }
    const QString bare = bareCode(section);
    double v = value;
    // Each percent sign outside quotes scales by 100, while the sign itself stays in the literal
    // text: 0.256 with "0.0%" becomes 25.6 and then "25.6%".
    for (QChar c : bare)
        if (c == u'%')
            v *= 100;
    // A section without placeholders shows its literal text alone, and the value does not appear.
    if (first < 0)
        return literalText(section);

    const QString pattern = section.mid(first, last - first + 1);
    const qsizetype point = pattern.indexOf(u'.');
    const QString intPattern = point < 0 ? pattern : pattern.left(point);
    const QString decPattern = point < 0 ? QString() : pattern.mid(point + 1);
    // Zeros set the least number of digits, and all placeholders after the point set the most
    // decimals. "#,##0.0#" gives minInt 1, maxDec 2 and minDec 1, with grouping on.
    const int minInt = int(intPattern.count(u'0'));
    const int maxDec = int(decPattern.count(u'0') + decPattern.count(u'#') + decPattern.count(u'?'));
    const int minDec = int(decPattern.count(u'0'));
    const bool thousands = intPattern.contains(u',');

    const QString fixed = fixedDigits(v, maxDec);
    QString intDigits = maxDec > 0 ? fixed.left(fixed.indexOf(u'.')) : fixed;
    QString decDigits = maxDec > 0 ? fixed.mid(fixed.indexOf(u'.') + 1) : QString();
    // The number is first written with the most decimals allowed, then optional trailing zeros are
    // cut. With "#,##0.0#", 1234.5 is "1234.50", loses one zero and ends as "1,234.5".
    while (decDigits.size() > minDec && decDigits.endsWith(u'0'))
        decDigits.chop(1);
    // Without a "0" before the point the lone zero is left out, so 0.5 with "#.##" shows as ".5".
    if (intDigits == QLatin1String("0") && minInt == 0)
        intDigits.clear();
    while (intDigits.size() < minInt)
        intDigits.prepend(u'0');
    // Grouping follows the padding, so that added zeros are grouped as well: 7 with "0,000" is
    // padded to "0007" and becomes "0,007".
    if (thousands)
        intDigits = groupThousands(intDigits);
    QString number = intDigits;
    // The point stays even if all decimals were cut: 5 with "0.##" gives "5.".
    if (point >= 0 && (maxDec > 0))
        number += u'.' + decDigits;
    return literalText(section.left(first)) + number + literalText(section.mid(last + 1));
}

const char* const kMonths[] = {"January", "February", "March", "April", "May", "June", "July",
                               "August", "September", "October", "November", "December"};
const char* const kDays[] = {"Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"};

QString formatDate(double serial, const QString& section)
{
    int year = 0, month = 0, day = 0, hour = 0, minute = 0, second = 0;
    // A serial that has no calendar date is shown as eight "#" signs.
    if (!DateSerial::toParts(serial, &year, &month, &day))
        return QString(8, u'#');
    DateSerial::timeParts(serial, &hour, &minute, &second);
    const QString bareLower = bareCode(section);
    // Looked up before the loop, because the hour is usually written before the AM/PM mark is
    // reached.
    const bool twelveHour = bareLower.contains(QLatin1String("am/pm")) || bareLower.contains(QLatin1String("a/p"));

    QString out;
    bool afterHour = false;
    for (qsizetype i = 0; i < section.size();) {
        const QChar c = section[i];
        const QChar lower = c.toLower();
        // Counts how often a letter repeats from i on, in either case; the length of the run picks
        // the short or long form.
        auto run = [&](QChar ch) {
            qsizetype n = 0;
            while (i + n < section.size() && section[i + n].toLower() == ch)
                ++n;
            return n;
        };
        if (c == u'"') {
            const qsizetype end = section.indexOf(u'"', i + 1);
            out += section.mid(i + 1, (end < 0 ? section.size() : end) - i - 1);
            i = end < 0 ? section.size() : end + 1;
        } else if (c == u'\\' && i + 1 < section.size()) {
            out += section[i + 1];
            i += 2;
        } else if (c == u'[') {
            const qsizetype end = section.indexOf(u']', i);
            i = end < 0 ? section.size() : end + 1;
        } else if (lower == u'y' || lower == u'e') {
            const qsizetype n = run(lower);
            // One or two "y" give the last two digits, so 2005 becomes "05". Longer runs and any
            // run of "e" give the full year.
            out += n <= 2 && lower == u'y' ? QString::number(year % 100).rightJustified(2, u'0') : QString::number(year);
            i += n;
        } else if (lower == u'm') {
            const qsizetype n = run(u'm');
            // "m" after an hour or before seconds means minutes.
            qsizetype k = i + n;
            while (k < section.size() && !section[k].isLetter())
                ++k;
            // In "h:mm" the hour flag decides; in "mm:ss" the next letter after the run does. Runs
            // of three or more are month names even after an hour.
            const bool minutes = n <= 2 && (afterHour || (k < section.size() && section[k].toLower() == u's'));
            if (minutes)
                out += n == 2 ? QString::number(minute).rightJustified(2, u'0') : QString::number(minute);
            else if (n == 1)
                out += QString::number(month);
            else if (n == 2)
                out += QString::number(month).rightJustified(2, u'0');
            else if (n == 3)
                out += QString::fromLatin1(kMonths[month - 1]).left(3);
            else if (n == 5)
                out += QString::fromLatin1(kMonths[month - 1]).left(1);
            else
                out += QString::fromLatin1(kMonths[month - 1]);
            // The flag covers one "m" run only, so a later "m" in the same section can be a month
            // again.
            afterHour = false;
            i += n;
        } else if (lower == u'd') {
            const qsizetype n = run(u'd');
            if (n <= 2) {
                out += n == 2 ? QString::number(day).rightJustified(2, u'0') : QString::number(day);
            } else {
                // Adding 6 brings serial 1 to 7 and thus to index 0, Sunday. Serial 45292 gives
                // 45298, which leaves 1, Monday.
                const int weekday = int(std::fmod(std::floor(serial) + 6, 7));  // serial 1 was a Sunday
                const QString name = QString::fromLatin1(kDays[weekday]);
                out += n == 3 ? name.left(3) : name;
            }
            i += n;
        } else if (lower == u'h') {
            const qsizetype n = run(u'h');
            int h = hour;
            // Hours 0 and 12 both show as 12, and 13 shows as 1.
            if (twelveHour)
                h = h % 12 == 0 ? 12 : h % 12;
            out += n >= 2 ? QString::number(h).rightJustified(2, u'0') : QString::number(h);
            afterHour = true;
            i += n;
        } else if (lower == u's') {
            const qsizetype n = run(u's');
            out += n >= 2 ? QString::number(second).rightJustified(2, u'0') : QString::number(second);
            // The marks below are tried after the date letters. This works because they begin with
            // "a", which is no date letter, and are consumed whole, so the "M" in "AM/PM" is not
            // read as a month.
            i += n;
        } else if (section.mid(i, 5).compare(QLatin1String("AM/PM"), Qt::CaseInsensitive) == 0) {
            out += hour < 12 ? QStringLiteral("AM") : QStringLiteral("PM");
            i += 5;
        } else if (section.mid(i, 3).compare(QLatin1String("A/P"), Qt::CaseInsensitive) == 0) {
            out += hour < 12 ? QStringLiteral("A") : QStringLiteral("P");
            i += 3;
        } else if (c == u'_' || c == u'*') {
            // At the end of the section this steps past its size, which the loop condition allows
            // for.
            i += 2;
        } else {
            out += c;
            ++i;
        }
    }
    return out;
}

} // namespace

// The kind table for built-in indexes is filled from these codes on first use, so adding or
// changing a code here changes the kind of its index too.
QString NumberFormat::builtinCode(int index)
{
    switch (index) {
    case 0: return QStringLiteral("General");
    case 1: return QStringLiteral("0");
    case 2: return QStringLiteral("0.00");
    case 3: return QStringLiteral("#,##0");
    case 4: return QStringLiteral("#,##0.00");
    case 9: return QStringLiteral("0%");
    case 10: return QStringLiteral("0.00%");
    // The system's short date is yyyy-mm-dd, so the locale-bound date formats use it.
    case 14: return QStringLiteral("yyyy-mm-dd");
    case 15: return QStringLiteral("d-mmm-yy");
    case 16: return QStringLiteral("d-mmm");
    case 17: return QStringLiteral("mmm-yy");
    case 18: return QStringLiteral("h:mm AM/PM");
    case 19: return QStringLiteral("h:mm:ss AM/PM");
    case 20: return QStringLiteral("h:mm");
    case 21: return QStringLiteral("h:mm:ss");
    case 22: return QStringLiteral("yyyy-mm-dd h:mm");
    case 45: return QStringLiteral("mm:ss");
    case 49: return QStringLiteral("@");
    default: return {};
    }
}

NumberFormat::Kind NumberFormat::kind(const Workbook& book, int index)
{
    // From this index on the codes are the book's own.
    constexpr int kFirstCustom = 164;
    // Built once, on the first call, so that asking for a built-in index is a plain array read.
    // Custom indexes are looked up in the book and parsed on each call.
    static const std::array<Kind, kFirstCustom> builtin = [] {
        std::array<Kind, kFirstCustom> kinds{};
        // Without a code a built-in index reads as "General", as the book
        // gives it.
        for (int i = 0; i < kFirstCustom; ++i) {
            const QString code = builtinCode(i);
            kinds[std::size_t(i)] = kind(code.isEmpty() ? QStringLiteral("General") : code);
        }
        return kinds;
    }();
    // Must come before the array access, since a negative index would become a huge one.
    if (index < 0)
        return Kind::General;
    return index < kFirstCustom ? builtin[std::size_t(index)] : kind(book.numberFormatCode(index));
}

NumberFormat::Kind NumberFormat::kind(const QString& code)
{
    // The first section alone decides the kind, whatever the sections for negative numbers and
    // zero hold.
    const QString bare = bareCode(sections(code).first());
    if (bare.isEmpty() || bare == QLatin1String("general"))
        return Kind::General;
    if (bare == QLatin1String("@"))
        return Kind::Text;
    if (isDateSection(bare)) {
        // An "m" counts as a month only when neither hours nor seconds are present. So "h:mm" and
        // "mm:ss" are times, "mmm" is a date, and "yyyy-mm-dd h:mm" is both.
        const bool date = bare.contains(u'y') || bare.contains(u'd') || bare.contains(u'e')
            || (bare.contains(u'm') && !bare.contains(u'h') && !bare.contains(u's'));
        const bool time = bare.contains(u'h') || bare.contains(u's');
        return date && time ? Kind::DateTime : (time ? Kind::Time : Kind::Date);
    }
    return bare.contains(u'%') ? Kind::Percent : Kind::Number;
}

QString NumberFormat::formatNumber(double value, const QString& code)
{
    const QStringList parts = sections(code);
    QString section = parts[0];
    bool sign = value < 0;
    // A section of its own for negative numbers brings its own sign, so no minus is added: -5 with
    // "0;(0)" gives "(5)". With a single section, sign stays set and the minus is put in front
    // later.
    if (value < 0 && parts.size() >= 2) {
        section = parts[1];
        sign = false;
    } else if (value == 0 && parts.size() >= 3) {
        section = parts[2];
    }
    const QString bare = bareCode(section);
    const QString plain = numberToText(sign ? value : std::fabs(value));
    if (section.isEmpty() || bare == QLatin1String("@"))
        return plain;
    // Literal text around the word is kept, and the word itself is replaced by the plain number.
    if (bare.contains(QLatin1String("general")))
        return literalText(section).replace(QLatin1String("General"), plain, Qt::CaseInsensitive);
    if (isDateSection(bare))
        return formatDate(value, section);
    // The digits are made from the magnitude, and the minus goes before the whole text, so -5 with
    // "$0" gives "-$5".
    QString text = formatDigits(std::fabs(value), section);
    // A negative value that rounds to zero shows no sign.
    bool anyDigit = false;
    for (QChar c : text)
        if (c.isDigit() && c != u'0')
            anyDigit = true;
    return sign && anyDigit ? u'-' + text : text;
}

// The code matters for numbers only; the other types have one fixed form, and empty cells give
// empty text.
QString NumberFormat::format(const CellValue& value, const QString& code)
{
    switch (value.type()) {
    case CellValue::Type::Empty: return {};
    case CellValue::Type::Text: return value.textValue();
    case CellValue::Type::Boolean: return value.booleanValue() ? QStringLiteral("TRUE") : QStringLiteral("FALSE");
    case CellValue::Type::Error: return errorText(value.errorValue());
    case CellValue::Type::Number: return formatNumber(value.numberValue(), code);
    }
    return {};
}

} // namespace workbook
