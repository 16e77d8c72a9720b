#pragma once

#include <QtGlobal>

// Bounds on RTF that arrives from peers. Past a bound the reader keeps what
// it has read and drops the rest, so a hostile or broken text costs at most
// this much.
struct TRtfLimits
{
    // Bytes of RTF read; the rest of a longer text is ignored.
    qsizetype MaxInput = 16 * 1024 * 1024;
    // Groups nested deeper than this are skipped with their content.
    int MaxDepth = 100;
    // Encoded bytes of one picture (hexadecimal text counts half).
    qsizetype MaxPictureBytes = 4 * 1024 * 1024;
    // Width or height in pixels of one picture.
    int MaxPictureSide = 2048;
};
