/*
 * Builds the whiteboard's mouse cursors from picture data held in the program, so no image files
 * are needed at run time. The named cursors come from fixed 16 by 16 XPM tables, each paired with
 * a hot spot that has to match its drawing. The eraser's cursor is painted afresh on each call,
 * because its side depends on the size asked for. The functions share no state, but they create
 * pixmaps and so need a running QGuiApplication.
 */
#include "WhiteboardCursors.h"

#include <QPainter>
#include <QPixmap>

namespace {

// Pencil, tip at the bottom left.
const char* const PenXpm[] = {
    "16 16 3 1", "  c None", ". c #000000", "X c #FFFFFF",
    "            ... ",
    "           .XXX.",
    "          .XX.X.",
    "         .XX.X. ",
    "        .XX.X.  ",
    "       .XX.X.   ",
    "      .XX.X.    ",
    "     .XX.X.     ",
    "    .XX.X.      ",
    "   .XX.X.       ",
    "  .XX.X.        ",
    "  .X.X.         ",
    " ..X..          ",
    " ....           ",
    "...             ",
    "..              ",
};

// Thin cross with an open centre, hot spot in the middle.
const char* const CrossXpm[] = {
    "16 16 3 1", "  c None", ". c #000000", "X c #FFFFFF",
    "      X.X       ",
    "      X.X       ",
    "      X.X       ",
    "      X.X       ",
    "      X.X       ",
    "XXXXXX   XXXXXX ",
    "......   ...... ",
    "XXXXXX   XXXXXX ",
    "      X.X       ",
    "      X.X       ",
    "      X.X       ",
    "      X.X       ",
    "      X.X       ",
    "                ",
    "                ",
    "                ",
};

// Tipped paint pot, pouring at the bottom left.
const char* const FillXpm[] = {
    "16 16 3 1", "  c None", ". c #000000", "X c #FFFFFF",
    "      ..        ",
    "     .  .       ",
    "     .  ..      ",
    "     . .X..     ",
    "     ..XXX..    ",
    "    ..XXXXX..   ",
    "   . .XXXXXX..  ",
    "  .. XXXXXXXX.. ",
    "  ..  .XXXXX..  ",
    "  ..   .XXX..   ",
    "  ..    .X..    ",
    "  ..     ..     ",
    "  .             ",
    "  .             ",
    "                ",
    "                ",
};

} // namespace

QCursor WhiteboardCursor(const QString& name)
{
    // The hot spot is the pencil's tip: column 0 of the last row, 15.
    if (name == u"CURSOR_PEN")
        return QCursor(QPixmap(PenXpm), 0, 15);
    // Column 7 and row 6 are where the black centre lines of the two bars would meet, inside the
    // open gap.
    if (name == u"CURSOR_CROSS")
        return QCursor(QPixmap(CrossXpm), 7, 6);
    // Column 2, row 13 is the lowest pixel of the pouring paint, so the fill starts where the drip
    // ends.
    if (name == u"CURSOR_FILL")
        return QCursor(QPixmap(FillXpm), 2, 13);
    return QCursor(Qt::ArrowCursor);
}

QCursor EraserCursor(int size)
{
    // Two pixels are added for the outline, which leaves the white inside as wide as the eraser.
    // Size 10 gives side 12 and hot spot 6, 6; sizes below 2, zero and negative ones included,
    // count as 2 and give side 4.
    const int side = std::max(size, 2) + 2;
    QPixmap square(side, side);
    square.fill(Qt::transparent);
    QPainter painter(&square);
    painter.setPen(Qt::black);
    painter.setBrush(Qt::white);
    // A one pixel pen draws on the right and bottom edges too, so a rectangle of side - 1 fills
    // the pixmap exactly.
    painter.drawRect(0, 0, side - 1, side - 1);
    // Painting must have ended before the pixmap is passed on to the cursor.
    painter.end();
    return QCursor(square, side / 2, side / 2);
}
