/*
 * Wraps the plain text of a document or selection in one minimal RTF group that declares code page
 * 936.
 */
#include "TRtfWriter.h"

#include <QTextCursor>
#include <QTextDocument>

QByteArray TRtfWriter::Write(const QTextDocument& document)
{
    return "{\\rtf1\\ansi\\ansicpg936 " + document.toPlainText().toLatin1() + "}";
}

QByteArray TRtfWriter::WriteSelection(const QTextCursor& cursor)
{
    return "{\\rtf1\\ansi\\ansicpg936 " + cursor.selectedText().toLatin1() + "}";
}
