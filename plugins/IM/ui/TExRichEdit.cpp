#include "TExRichEdit.h"

#include "RtfBitmap.h"
#include "TRtfReader.h"
#include "TRtfWriter.h"

#include <QTextCursor>

TExRichEdit::TExRichEdit(QWidget* parent) : QTextEdit(parent)
{
    // Pasted and dropped text comes as plain text: rich text enters only as
    // RTF, through our own reader and its limits.
    setAcceptRichText(false);
}

QByteArray TExRichEdit::BitmapRTF(const QImage& graphic)
{
    return BitmapRtfGroup(graphic);
}

void TExRichEdit::InsertBitmap(const QImage& graphic)
{
    InsertRTF(BitmapRTF(graphic));
}

bool TExRichEdit::InsertRTF(const QByteArray& rtf)
{
    if (!TRtfReader::LooksLikeRtf(rtf))
        return false;
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    const bool ok = TRtfReader().Insert(rtf, cursor);
    cursor.endEditBlock();
    // The control's own caret moved along with the insertion; handing it
    // the copy would scroll the view to it.
    return ok;
}

QByteArray TExRichEdit::RTF() const
{
    return TRtfWriter::Write(*document());
}

QByteArray TExRichEdit::SelectionRTF() const
{
    return TRtfWriter::WriteSelection(textCursor());
}

bool TExRichEdit::LoadRTF(const QByteArray& rtf)
{
    if (!TRtfReader::LooksLikeRtf(rtf))
        return false;
    clear();
    return InsertRTF(rtf);
}

void TExRichEdit::SetCaretColor(const QColor& colour)
{
    QTextCharFormat format;
    format.setForeground(colour);
    setCurrentCharFormat(format);
}
