#include "TExRichEdit.h"

#include "RtfBitmap.h"
#include "TRtfReader.h"
#include "TRtfWriter.h"

#include <QTextCursor>
#include <QTextImageFormat>
#include <QUrl>

TExRichEdit::TExRichEdit(QWidget* parent) : QTextEdit(parent)
{
    // Pasted and dropped text comes as plain text: rich text enters only as
    // RTF, through our own reader and its limits.
    setAcceptRichText(false);
    // Every view and input box of the client goes without undo.
    setUndoRedoEnabled(false);
}

QByteArray TExRichEdit::BitmapRTF(const QImage& graphic)
{
    return BitmapRtfGroup(graphic);
}

void TExRichEdit::InsertBitmap(const QImage& graphic)
{
    // What reading BitmapRTF's group at the selection gives, without
    // writing and parsing its hexadecimal text; the group itself is what
    // RTF() writes for the picture.
    if (graphic.isNull())
        return;
    QString name = m_pictures.value(graphic.cacheKey());
    if (name.isEmpty() || document()->resource(QTextDocument::ImageResource, QUrl(name)).isNull()) {
        name = AddPictureResource(*document(), DibPicture(graphic));
        m_pictures.insert(graphic.cacheKey(), name);
    }
    QTextImageFormat format;
    format.setName(name);
    format.setWidth(graphic.width());
    format.setHeight(graphic.height());
    QTextCursor cursor = textCursor();
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    cursor.insertImage(format);
    cursor.endEditBlock();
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
    document()->clear();
    QTextCursor cursor(document());
    return TRtfReader().Insert(rtf, cursor);
}

void TExRichEdit::SetCaretColor(const QColor& colour)
{
    QTextCharFormat format;
    format.setForeground(colour);
    setCurrentCharFormat(format);
}
