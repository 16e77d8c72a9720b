#pragma once

#include <QByteArray>

// How the user picks what to capture: a top-level window by a click, or a
// rectangle dragged with the mouse.
enum class TCaptureMode { Window = 0, Rectangle = 1 };

// Lets the user capture a window or a dragged rectangle of the screen and
// returns the picture as the bytes of a BMP file; empty when nothing was
// captured (the user switched away, or no X11 display is available).
QByteArray CaptureScreenToStream(TCaptureMode mode);
