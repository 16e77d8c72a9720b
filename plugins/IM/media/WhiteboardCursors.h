#pragma once

#include <QCursor>
#include <QString>

// The whiteboard's own cursors, drawn as small pictures in the program:
// "CURSOR_PEN", "CURSOR_CROSS" and "CURSOR_FILL"; an unknown name gives the
// arrow. The eraser's cursor is a square of its size.
QCursor WhiteboardCursor(const QString& name);
QCursor EraserCursor(int size);
