#pragma once

#include "TRtfLimits.h"

#include <QByteArray>
#include <QString>

class QTextCursor;
class QTextDocument;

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
    // Replaces the document's content.
    bool Load(const QByteArray& rtf, QTextDocument& document) const;

    // The text alone, paragraphs separated by "\n"; pictures are dropped.
    static QString PlainText(const QByteArray& rtf);

private:
    TRtfLimits m_limits;
};
