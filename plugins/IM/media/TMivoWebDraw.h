#pragma once

#include <QList>
#include <QString>
#include <optional>

// One freehand stroke of co-browsing: a colour and the points it passes,
// in page coordinates (window position plus the page's scroll offset).
// The colour is the 32-bit value the peers exchange: red in the low byte,
// then green and blue; a value with the high byte 0x80 names a colour of
// the desktop's palette, which each side resolves when it draws.
struct TMivoWebDraw
{
    quint32 Color = 0;
    // Alternately x and y of each point.
    QList<qint32> Values;

    // A peer's stroke longer than this is not a drawing: it is refused
    // whole (still answered), so a request cannot make a window hold or
    // paint an unbounded list.
    static constexpr int MaxPoints = 8192;
    // Strokes a window keeps; later ones are refused the same way.
    static constexpr int MaxStrokes = 2048;

    int PointCount() const { return int(Values.size()) / 2; }
    // Only a stroke of two points or more is drawn.
    bool Drawable() const { return Values.size() > 2; }
};

// The colour, then every value, each as 8 upper-case hexadecimal digits
// without separators; empty for a stroke of one point or none, which has
// no text form.
QString WebDrawToHex(const TMivoWebDraw& draw);
// The first 8 characters are the colour; from 16 characters on,
// (length / 8) - 1 values follow. Nothing when a character is not
// hexadecimal, the text is shorter than a colour, or it holds more than
// TMivoWebDraw::MaxPoints points.
std::optional<TMivoWebDraw> WebDrawFromHex(const QString& text);

// A scroll position as 16 upper-case hexadecimal digits: 8 for the
// horizontal and 8 for the vertical position.
QString ScrollToHex(qint32 x, qint32 y);
struct TScrollPos
{
    qint32 X = 0;
    qint32 Y = 0;
};
// Nothing unless the first 16 characters are hexadecimal digits.
std::optional<TScrollPos> ScrollFromHex(const QString& text);
