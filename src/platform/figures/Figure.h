#pragma once

#include <QString>
#include <QVariant>
#include <QStringView>
#include <compare>
#include <optional>
#include <string>

// A figure is kept, shown and filed to at most this many digits (integer
// and fraction together): a double holds every decimal of up to 15
// significant digits and gives it back unchanged, and no more.
inline constexpr int kMaxFigureDigits = 15;

// What a figure's text may hold besides an optional sign, digits and a
// point (Figure::Syntax).
struct FigureSyntax {
    // "," between groups of three digits of the integer part
    // ("1,234,567.8"); any other "," ("1,2,3", "12,34.5", ",123", "123,")
    // makes the text no figure.
    bool Groups = false;
    // An exponent ("1e+20", "1.5E-3"): for stored data only, never for
    // what a user types or a filing file gives.
    bool Exponent = false;
};

// A figure (an amount, a rate) held as its decimal digits. Reading it,
// storing it and showing it again never changes a digit, as a binary
// fraction would past its fifteenth digit ("1234567890123.45" stays that,
// and is never written "1.23456789012e+12"). Every text a window, a file or
// a table gives as a figure is read here, and every figure shown or written
// as text is written here.
class Figure {
public:
    // What a text may hold besides an optional sign, digits and a point.
    using Syntax = FigureSyntax;

    Figure() = default;  // zero

    // Reads a plain figure: blanks around it, an optional sign, digits with
    // an optional point and fraction (a digit on at least one side), and
    // what `syntax` allows. Nothing for any other text: letters, full-width
    // digits, blanks inside, an exponent where none is allowed.
    static std::optional<Figure> Parse(QStringView text, Syntax syntax = {});
    // The figure a double holds: the shortest decimal that reads back as
    // the same double, which is the figure read into it whenever that had
    // at most kMaxFigureDigits digits. Nothing for NaN and infinities.
    static std::optional<Figure> FromDouble(double value);

    bool IsZero() const { return digits_.empty(); }
    bool IsNegative() const { return negative_; }
    // The digits the figure is written with: leading zeros and trailing
    // zeros of the fraction do not count ("0012.50" has 3).
    int Digits() const;
    // Digits before the point ("0.5" has none).
    int IntegerDigits() const;
    // Digits after the point, trailing zeros not counted.
    int Decimals() const;

    // The figure times 10^places: a percentage and its fraction.
    Figure Shifted(int places) const;
    enum class Rounding { HalfAwayFromZero, TowardZero, AwayFromZero };
    // Rounded to `decimals` places (a negative count rounds to tens,
    // hundreds...), by default half away from zero (2.675 -> 2.68).
    Figure Rounded(int decimals, Rounding rounding = Rounding::HalfAwayFromZero) const;
    Figure Negated() const;

    // The plain text: "-1234.5", "0"; no exponent, no trailing zeros of the
    // fraction, no "+".
    QString Text() const;
    // Rounded to `decimals` places and written with exactly that many,
    // with "," between groups of three integer digits when asked. A figure
    // that rounds to zero has no sign.
    QString Fixed(int decimals, bool groups = false) const;
    // The nearest double.
    double ToDouble() const;
    // The figure in units of 10^-decimals, rounded half away from zero:
    // cents for 2. Nothing when it does not fit in 64 bits.
    std::optional<qint64> Units(int decimals) const;
    // So many units of 10^-decimals (cents for 2).
    static Figure FromUnits(qint64 units, int decimals);

    // Exact sums and differences.
    friend Figure operator+(const Figure& a, const Figure& b);
    friend Figure operator-(const Figure& a, const Figure& b) { return a + b.Negated(); }

    // The roads of figures that arrive and leave as doubles, for callers
    // that compute with them:
    // the figure a text writes (Parse with `syntax`), 0 for a text that is
    // no figure;
    static double Number(QStringView text, Syntax syntax = {});
    // the number a table, a spreadsheet or a message holds: a double as it
    // is, an integer exactly, a text read as a figure (an exponent allowed,
    // as stored data may have one); 0 for anything else;
    static double StoredNumber(const QVariant& stored);
    // a double as a figure written with `decimals` places (Fixed); empty
    // for NaN and infinities.
    static QString Format(double value, int decimals, bool groups = false);

    friend bool operator==(const Figure&, const Figure&) = default;
    friend std::strong_ordering operator<=>(const Figure& a, const Figure& b);

private:
    bool negative_ = false;
    // The significant digits, without leading or trailing zeros; empty for
    // zero, which has no sign.
    std::string digits_;
    // The power of ten of the last digit.
    int exponent_ = 0;

    void normalize();
    // The digit at the given power of ten.
    int digitAt(int power) const;
};
