/*
 * Decimal arithmetic on a sign, a string of digits and a power of ten, so that figures are not
 * bent by binary fractions. The value is the digits read as an integer times ten to the exponent.
 * Parsing, rounding, adding and conversion from units finish in normalize, which leaves one form
 * per value; comparison, digit counts and the zero test lean on that form. Doubles enter through
 * their shortest decimal text and leave through a text conversion.
 */
#include "Figure.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <system_error>

namespace {

// Far beyond any figure; it keeps a stored "1e999999" from turning into a
// million digits of text.
constexpr int kMaxExponent = 400;

// ASCII digits only. QChar::isDigit also accepts other scripts, whose code points would not
// survive the cast to char in Parse.
bool isDigit(QChar c)
{
    return c.unicode() >= u'0' && c.unicode() <= u'9';
}

} // namespace

// Reads sign, digits, fraction and exponent in one pass, gathering the digits without the point.
// With groups allowed, "1,234.50" gives the digits 123450 and the exponent -2, which normalize
// turns into 12345 and -1. Either side of the point may be empty, as in ".5" or "5.", but not
// both.
std::optional<Figure> Figure::Parse(QStringView text, Syntax syntax)
{
    const QStringView t = text.trimmed();
    qsizetype i = 0;
    Figure figure;
    if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
        figure.negative_ = t[i] == u'-';
        ++i;
    }
    std::string digits;
    int integerDigits = 0;
    // A "," stands only between groups of three digits, after a first group
    // of one to three: "1,234,567", never "1,2,3", "12,34" or "1,,2".
    bool grouped = false;
    int groupDigits = 0;
    while (i < t.size()) {
        if (isDigit(t[i])) {
            digits += char(t[i].unicode());
            ++integerDigits;
            ++groupDigits;
            ++i;
        } else if (syntax.Groups && t[i] == u',') {
            // A comma closes the group before it: one to three digits for the first group, exactly
            // three for later ones.
            if (grouped ? groupDigits != 3 : (groupDigits < 1 || groupDigits > 3))
                return std::nullopt;
            grouped = true;
            groupDigits = 0;
            ++i;
        } else {
            break;
        }
    }
    // The last group has no comma after it to check it, so "1,23" is caught here.
    if (grouped && groupDigits != 3)
        return std::nullopt;
    int fractionDigits = 0;
    if (i < t.size() && t[i] == u'.') {
        ++i;
        while (i < t.size() && isDigit(t[i])) {
            digits += char(t[i].unicode());
            ++fractionDigits;
            ++i;
        }
    }
    if (digits.empty())
        return std::nullopt;
    int exponent = 0;
    if (syntax.Exponent && i < t.size() && (t[i] == u'e' || t[i] == u'E')) {
        ++i;
        bool negative = false;
        if (i < t.size() && (t[i] == u'+' || t[i] == u'-')) {
            negative = t[i] == u'-';
            ++i;
        }
        const qsizetype first = i;
        while (i < t.size() && isDigit(t[i])) {
            // Tested before each further digit, so the int cannot overflow however many digits
            // follow; the value reached at most is 4009.
            if (exponent > kMaxExponent)
                return std::nullopt;
            exponent = exponent * 10 + (t[i].unicode() - u'0');
            ++i;
        }
        // Refuses an "e" without digits, and sizes above 400 in either direction, as the sign is
        // applied afterwards.
        if (i == first || exponent > kMaxExponent)
            return std::nullopt;
        if (negative)
            exponent = -exponent;
    }
    // Anything left over refuses the whole text, including a comma or an exponent that the syntax
    // does not allow.
    if (i != t.size())
        return std::nullopt;
    figure.digits_ = std::move(digits);
    figure.exponent_ = exponent - fractionDigits;
    figure.normalize();
    return figure;
}

std::optional<Figure> Figure::FromDouble(double value)
{
    if (!std::isfinite(value))
        return std::nullopt;
    // The shortest digits that read back as the same double, in the
    // exponent form so that no size of figure needs a longer buffer.
    char buffer[40];
    const auto [end, error] = std::to_chars(buffer, buffer + sizeof buffer, value, std::chars_format::scientific);
    if (error != std::errc())
        return std::nullopt;
    // A double's exponent stays well within kMaxExponent, so Parse takes this text. The double
    // nearest 0.1 arrives as "1e-01" and becomes exactly one tenth.
    return Parse(QString::fromLatin1(buffer, end - buffer), Syntax{false, true});
}

// Strips zeros at both ends without changing the value: 00120 with exponent -2 becomes 12 with
// exponent -1. Zero becomes no digits, exponent 0 and no sign, so there is no negative zero.
void Figure::normalize()
{
    const std::size_t first = digits_.find_first_not_of('0');
    if (first == std::string::npos) {
        digits_.clear();
        exponent_ = 0;
        negative_ = false;
        return;
    }
    digits_.erase(0, first);
    const std::size_t last = digits_.find_last_not_of('0');
    // Uses the length before the trailing zeros are erased, so it has to come before the erase.
    exponent_ += int(digits_.size() - 1 - last);
    digits_.erase(last + 1);
}

// The digit at ten to the given power, and 0 outside the stored digits. For 1234.5, stored as
// 12345 with exponent -1, power 0 gives index 3, the digit 4. Callers can thus walk past either
// end without a range check.
int Figure::digitAt(int power) const
{
    const int index = int(digits_.size()) - 1 - (power - exponent_);
    return index >= 0 && index < int(digits_.size()) ? digits_[std::size_t(index)] - '0' : 0;
}

int Figure::IntegerDigits() const
{
    // 12 with exponent 3 is 12000 and has five; 5 with exponent -2 is 0.05 and would give -1,
    // hence the floor at 0.
    return std::max(0, int(digits_.size()) + exponent_);
}

int Figure::Decimals() const
{
    return std::max(0, -exponent_);
}

int Figure::Digits() const
{
    return IntegerDigits() + Decimals();
}

Figure Figure::Shifted(int places) const
{
    Figure shifted = *this;
    // Zero keeps exponent 0, as normalize left it.
    if (!IsZero())
        shifted.exponent_ += places;
    return shifted;
}

Figure Figure::Negated() const
{
    Figure negated = *this;
    if (!IsZero())
        negated.negative_ = !negative_;
    return negated;
}

Figure Figure::Rounded(int decimals, Rounding rounding) const
{
    // The lowest stored digit is never zero, so past this test something non-zero is dropped.
    // AwayFromZero can therefore step up without looking at the digits.
    if (IsZero() || exponent_ >= -decimals)
        return *this;
    // The digits at the powers -decimals and above are kept; the first one
    // dropped decides, or any one dropped does.
    const int kept = int(digits_.size()) + exponent_ + decimals;
    bool up = false;
    switch (rounding) {
    case Rounding::HalfAwayFromZero: up = digitAt(-decimals - 1) >= 5; break;
    case Rounding::TowardZero: up = false; break;
    case Rounding::AwayFromZero: up = true; break;
    }
    Figure rounded;
    rounded.negative_ = negative_;
    rounded.exponent_ = -decimals;
    rounded.digits_ = kept > 0 ? digits_.substr(0, std::size_t(kept)) : std::string();
    if (up) {
        std::string& d = rounded.digits_;
        int i = int(d.size()) - 1;
        // The carry runs through the nines: 9.99 to 1 decimal keeps 99, which becomes 00 and then
        // 100 with exponent -1, that is 10. With no digits kept, the inserted 1 is one unit of the
        // last place.
        while (i >= 0 && d[std::size_t(i)] == '9')
            d[std::size_t(i--)] = '0';
        if (i >= 0)
            ++d[std::size_t(i)];
        else
            d.insert(d.begin(), '1');
    }
    rounded.normalize();
    return rounded;
}

QString Figure::Text() const
{
    if (IsZero())
        return QStringLiteral("0");
    // Decimals() reaches down to the lowest stored digit, so nothing is rounded away.
    return Fixed(Decimals());
}

QString Figure::Fixed(int decimals, bool groups) const
{
    decimals = std::max(decimals, 0);
    const Figure r = Rounded(decimals);
    QString out;
    // The sign is that of the rounded figure, so a negative one that rounds to zero prints without
    // a minus.
    if (r.negative_)
        out += u'-';
    const int integerDigits = r.IntegerDigits();
    if (integerDigits == 0)
        out += u'0';
    for (int power = integerDigits - 1; power >= 0; --power) {
        out += QChar(u'0' + r.digitAt(power));
        // A comma follows the digits at powers 3, 6 and so on, but not the last digit: "1,234".
        if (groups && power > 0 && power % 3 == 0)
            out += u',';
    }
    if (decimals > 0) {
        out += u'.';
        for (int power = -1; power >= -decimals; --power)
            out += QChar(u'0' + r.digitAt(power));
    }
    return out;
}

double Figure::ToDouble() const
{
    if (IsZero())
        return 0.0;
    std::string text = (negative_ ? "-" : "") + digits_ + 'e' + std::to_string(exponent_);
    double value = 0;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error == std::errc::result_out_of_range) {
        // Too large gives the largest figure's side of infinity, too small zero.
        const bool large = int(digits_.size()) + exponent_ > 0;
        value = large ? std::numeric_limits<double>::infinity() : 0.0;
        return negative_ ? -value : value;
    }
    return value;
}

std::strong_ordering operator<=>(const Figure& a, const Figure& b)
{
    const auto sign = [](const Figure& f) { return f.IsZero() ? 0 : (f.negative_ ? -1 : 1); };
    // Figures of different sign are settled here, and so are two zeros, which have no digits to
    // compare.
    if (const auto bySign = sign(a) <=> sign(b); bySign != 0 || a.IsZero())
        return bySign;
    // Same sign, both non-zero: the magnitudes, from the highest digit.
    const int highA = int(a.digits_.size()) + a.exponent_;
    const int highB = int(b.digits_.size()) + b.exponent_;
    // Without leading zeros the figure whose first digit stands higher is the larger: 12.5 beats 9
    // by 2 to 1.
    std::strong_ordering magnitude = highA <=> highB;
    if (magnitude == 0) {
        const int low = std::min(a.exponent_, b.exponent_);
        for (int power = highA - 1; power >= low && magnitude == 0; --power)
            magnitude = a.digitAt(power) <=> b.digitAt(power);
    }
    // Of two negative figures the one with the larger magnitude is the smaller, so the result is
    // turned round.
    return a.negative_ ? 0 <=> magnitude : magnitude;
}

// The figure counted in steps of ten to the minus decimals: 12.3 with 2 decimals is 1230. Nothing
// is returned when the count does not fit a qint64.
std::optional<qint64> Figure::Units(int decimals) const
{
    const Figure units = Rounded(decimals).Shifted(decimals);
    if (units.IsZero())
        return 0;
    // Up to 18 digits always fit; the 19th is checked by the carry.
    if (units.IntegerDigits() > 19)
        return std::nullopt;
    quint64 magnitude = 0;
    for (int power = units.IntegerDigits() - 1; power >= 0; --power) {
        const quint64 digit = quint64(units.digitAt(power));
        // Asked before multiplying, because unsigned overflow would wrap silently.
        if (magnitude > (std::numeric_limits<quint64>::max() - digit) / 10)
            return std::nullopt;
        magnitude = magnitude * 10 + digit;
    }
    // The negative range reaches one further than the positive.
    const quint64 limit = quint64(std::numeric_limits<qint64>::max()) + (units.negative_ ? 1 : 0);
    if (magnitude > limit)
        return std::nullopt;
    // Negated while unsigned, so that the lowest qint64, whose magnitude has no positive
    // counterpart, comes out right. FromUnits does the reverse in the same way.
    return units.negative_ ? qint64(0 - magnitude) : qint64(magnitude);
}

// Units of -1250 with 2 decimals become the digits 125 with exponent -1, that is -12.5.
Figure Figure::FromUnits(qint64 units, int decimals)
{
    Figure figure;
    figure.negative_ = units < 0;
    const quint64 magnitude = units < 0 ? 0 - quint64(units) : quint64(units);
    figure.digits_ = std::to_string(magnitude);
    figure.exponent_ = -decimals;
    figure.normalize();
    return figure;
}

namespace {

// a + b or a - b of two digit strings of the same length (a >= b for -).
std::string addDigits(const std::string& a, const std::string& b, bool subtract)
{
    // One digit longer than the inputs, to hold a last carry: 95 + 07 gives 102.
    std::string out(a.size() + 1, '0');
    int carry = 0;
    for (std::size_t i = a.size(); i-- > 0;) {
        // The carry counts as a borrow when subtracting. With a >= b none is left over at the end,
        // so the leading digit is then 0.
        int d = (a[i] - '0') + (subtract ? -(b[i] - '0') - carry : (b[i] - '0') + carry);
        carry = 0;
        if (d < 0) {
            d += 10;
            carry = 1;
        } else if (d >= 10) {
            d -= 10;
            carry = 1;
        }
        out[i + 1] = char('0' + d);
    }
    out[0] = char('0' + (subtract ? 0 : carry));
    return out;
}

} // namespace

Figure operator+(const Figure& a, const Figure& b)
{
    if (a.IsZero())
        return b;
    if (b.IsZero())
        return a;
    // Both written to the lower exponent and the same length.
    const int low = std::min(a.exponent_, b.exponent_);
    const int high = std::max(int(a.digits_.size()) + a.exponent_, int(b.digits_.size()) + b.exponent_);
    // Pads a figure with zeros to cover the powers from low up to high. For 12.5 + 0.75 these are
    // 1250 and 0075 at exponent -2, and their sum 1325 is 13.25.
    const auto spread = [&](const Figure& f) {
        std::string d(std::size_t(high - low), '0');
        const std::size_t at = std::size_t(high - (int(f.digits_.size()) + f.exponent_));
        d.replace(at, f.digits_.size(), f.digits_);
        return d;
    };
    const std::string da = spread(a);
    const std::string db = spread(b);
    Figure sum;
    sum.exponent_ = low;
    if (a.negative_ == b.negative_) {
        sum.digits_ = addDigits(da, db, false);
        sum.negative_ = a.negative_;
    } else if (da >= db) {
        sum.digits_ = addDigits(da, db, true);
        sum.negative_ = a.negative_;
    } else {
        sum.digits_ = addDigits(db, da, true);
        sum.negative_ = b.negative_;
    }
    sum.normalize();
    return sum;
}

double Figure::Number(QStringView text, Syntax syntax)
{
    const std::optional<Figure> figure = Parse(text, syntax);
    // Text that does not parse counts as 0, so a caller who must tell it from a real zero needs
    // Parse.
    return figure ? figure->ToDouble() : 0.0;
}

double Figure::StoredNumber(const QVariant& stored)
{
    // Signed and unsigned integers go through their own 64-bit type, so a large unsigned value
    // does not turn negative. Text may have an exponent but no grouping commas: "1,234" gives 0,
    // as does an unlisted type.
    switch (stored.typeId()) {
    case QMetaType::Double:
    case QMetaType::Float: return stored.toDouble();
    case QMetaType::Int:
    case QMetaType::LongLong:
    case QMetaType::Short:
    case QMetaType::Long: return double(stored.toLongLong());
    case QMetaType::UInt:
    case QMetaType::ULongLong:
    case QMetaType::UShort:
    case QMetaType::ULong: return double(stored.toULongLong());
    case QMetaType::QString:
    case QMetaType::QByteArray: return Number(stored.toString(), Syntax{false, true});
    default: return 0.0;
    }
}

QString Figure::Format(double value, int decimals, bool groups)
{
    // Rounding works on the shortest decimal digits: 1.005 to 2 decimals drops a 5, although the
    // double itself lies just below. Infinity and NaN give a null string.
    const std::optional<Figure> figure = FromDouble(value);
    return figure ? figure->Fixed(decimals, groups) : QString();
}
