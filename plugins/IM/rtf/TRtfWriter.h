#pragma once

#include <QByteArray>

class QTextCursor;
class QTextDocument;

// Writes a QTextDocument, or the selection of a cursor, as 7-bit RTF:
// \ansicpg936, a font table (GBK fonts flagged \fcharset134), a colour
// table, characters beyond ASCII as \uN followed by their GBK bytes as
// \'hh (or "?" when GBK cannot hold them), bold, italic, underline,
// colour, size, left indent, and pictures as \pict\dibitmap groups.
class TRtfWriter
{
public:
    static QByteArray Write(const QTextDocument& document);
    // Only the selection; an empty selection gives an empty document.
    static QByteArray WriteSelection(const QTextCursor& cursor);
};
