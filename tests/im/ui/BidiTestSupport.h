#pragma once

// Where the pieces of a laid-out line land: a name set in one of our lines,
// right-to-left or mixed, keeps to its place and leaves the line in order.
#include <QFont>
#include <QGlyphRun>
#include <QRectF>
#include <QTextLayout>
#include <QTextLine>
#include <algorithm>
#include <utility>

// The leftmost and rightmost x of the glyphs drawn for the characters
// from..to-1 of the line's text; none gives an empty span at "from".
inline std::pair<qreal, qreal> LineExtent(const QTextLine& line, int from, int to)
{
    QRectF drawn;
    for (const QGlyphRun& run : line.glyphRuns(from, to - from))
        drawn |= run.boundingRect();
    if (drawn.isNull())
        return {line.cursorToX(from), line.cursorToX(from)};
    return {drawn.left(), drawn.right()};
}

// The characters a..b-1 are drawn wholly left of the characters b..c-1 (a
// pixel's rounding allowed).
inline bool ReadsBefore(const QTextLine& line, int a, int b, int c)
{
    return LineExtent(line, a, b).second <= LineExtent(line, b, c).first + 1;
}

// A text laid out on one line left to right, as a list draws its rows.
struct RowLine
{
    RowLine(const QString& text, const QFont& font) : layout(text, font)
    {
        QTextOption option;
        option.setTextDirection(Qt::LeftToRight);
        option.setWrapMode(QTextOption::NoWrap);
        layout.setTextOption(option);
        layout.beginLayout();
        line = layout.createLine();
        layout.endLayout();
    }
    QTextLayout layout;
    QTextLine line;
};
