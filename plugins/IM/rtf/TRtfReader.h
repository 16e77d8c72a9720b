#pragma once

#include "TRtfLimits.h"

#include <QByteArray>
#include <QString>

class QTextBlockFormat;
class QTextCharFormat;
class QTextCursor;
class QTextDocument;
class QTextImageFormat;

// Where the reader puts what it read, in document order. Reading into a
// cursor hands each step straight on; a caller that wants to look at the
// text before it goes in (say, to put pictures in place of some of it)
// gives its own.
class TRtfOutput
{
public:
    virtual ~TRtfOutput() = default;
    // A run of text in one format, as QTextCursor::insertText takes it
    // (a line end in it, from an escaped byte, starts a paragraph).
    virtual void Text(const QString& text, const QTextCharFormat& format) = 0;
    // A new paragraph like the current one, as QTextCursor::insertBlock().
    virtual void Paragraph() = 0;
    // The current paragraph's indent changed.
    virtual void MergeBlockFormat(const QTextBlockFormat& format) = 0;
    // A picture whose resource is already in the document.
    virtual void Picture(const QTextImageFormat& format) = 0;
};

// Reads the RTF subset that messages carry into a QTextDocument: groups,
// \ansicpg, the font table with \fcharset (134 is GBK) and \'hh in that
// code page, \uN with \ucN, the colour table, \b \i \ul \ulnone \cf \fs \f
// \plain \pard \par \line \tab \li, \* destinations skipped, and pictures
// (\dibitmap, \pngblip, \jpegblip). Objects, field instructions and \bin
// data are dropped. Malformed or truncated text gives what could be read.
class TRtfReader
{
public:
    explicit TRtfReader(const TRtfLimits& limits = {});

    // True when the text starts (after blanks) with "{\rtf".
    static bool LooksLikeRtf(const QByteArray& rtf);

    // Inserts the text at the cursor, which ends after it. False, and
    // nothing inserted, when the text is not RTF.
    bool Insert(const QByteArray& rtf, QTextCursor& cursor) const;
    // The same, handing each step to the output; the cursor's document
    // takes the pictures' resources, and the whole is one edit of it.
    bool Insert(const QByteArray& rtf, QTextCursor& cursor, TRtfOutput& output) const;
    // Replaces the document's content.
    bool Load(const QByteArray& rtf, QTextDocument& document) const;

    // The text alone, paragraphs separated by "\n"; pictures are dropped.
    static QString PlainText(const QByteArray& rtf);

private:
    TRtfLimits m_limits;
};
