#include "TExRichEdit.h"

#include "RtfBitmap.h"
#include "TRtfReader.h"
#include "TRtfWriter.h"

#include <QTextCursor>

TExRichEdit::TExRichEdit(QWidget* parent) : QTextEdit(parent)
{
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
    setTextCursor(cursor);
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
    setTextColor(colour);
}
