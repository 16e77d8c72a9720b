#include "TExRichEdit.h"

#include "RtfBitmap.h"
#include "TRtfReader.h"
#include "TRtfWriter.h"

#include <QEvent>
#include <QFontInfo>
#include <QTextBlock>
#include <QTextCursor>
#include <QTextDocument>

namespace {

constexpr QTextFormat::Property kTypingProperties[] = {
    QTextFormat::FontFamilies,  QTextFormat::FontPointSize,      QTextFormat::FontWeight,      QTextFormat::FontItalic,
    QTextFormat::FontUnderline, QTextFormat::TextUnderlineStyle, QTextFormat::ForegroundBrush,
};

} // namespace

QTextCharFormat TExRichEdit::TypingAttributes(const QTextCharFormat& format)
{
    QTextCharFormat kept;
    for (const QTextFormat::Property property : kTypingProperties)
        if (format.hasProperty(property))
            kept.setProperty(property, format.property(property));
    return kept;
}

TExRichEdit::TExRichEdit(QWidget* parent) : QTextEdit(parent)
{
    // Pasted and dropped text comes as plain text: rich text enters only as
    // RTF, through our own reader and its limits.
    setAcceptRichText(false);
    // Every view and input box of the client goes without undo.
    setUndoRedoEnabled(false);
    ShowInResolvedFamily();
}

void TExRichEdit::changeEvent(QEvent* event)
{
    QTextEdit::changeEvent(event);
    switch (event->type()) {
    case QEvent::FontChange:
    case QEvent::ApplicationFontChange:
    case QEvent::ReadOnlyChange:
        ShowInResolvedFamily();
        break;
    default:
        break;
    }
}

void TExRichEdit::ShowInResolvedFamily()
{
    // A family the system lacks (宋体, or an alias such as "serif") is
    // looked up again for every script of a line, each time with that
    // script's fallback fonts. The digits, brackets and marks in front of a
    // right-to-left name belong to the name's script for that lookup, so a
    // stamp before one was drawn in another font than the line around it,
    // larger and wider. Naming the family the font resolves to keeps the
    // whole line in it; only letters it has no glyph for come from another.
    QFont shown = font();
    if (isReadOnly())
        shown.setFamily(QFontInfo(shown).family());
    if (document()->defaultFont() != shown)
        document()->setDefaultFont(shown);
}

QByteArray TExRichEdit::BitmapRTF(const QImage& graphic)
{
    return BitmapRtfGroup(graphic);
}

TExRichEdit::ReadPicture TExRichEdit::ReadGroup(const QByteArray& group)
{
    QTextDocument document;
    if (!TRtfReader().Load(group, document) || document.blockCount() != 1)
        return {};
    const QTextBlock block = document.begin();
    auto it = block.begin();
    if (it.atEnd())
        return {};
    const QTextFragment fragment = it.fragment();
    if (fragment.length() != 1 || !fragment.charFormat().isImageFormat() || !(++it).atEnd())
        return {};
    ReadPicture picture;
    picture.Format = fragment.charFormat().toImageFormat();
    picture.Name = QUrl(picture.Format.name());
    picture.Image = document.resource(QTextDocument::ImageResource, picture.Name).value<QImage>();
    if (picture.Image.isNull())
        return {};
    return picture;
}

void TExRichEdit::InsertBitmap(const QImage& graphic)
{
    // The control's own caret moves along with the insertion; handing it
    // the copy would scroll the view to it.
    QTextCursor cursor = textCursor();
    InsertBitmap(graphic, cursor);
}

void TExRichEdit::InsertBitmap(const QImage& graphic, QTextCursor& cursor)
{
    if (graphic.isNull())
        return;
    // Emoticon-sized pictures come again and again: their group is read
    // once, and putting the picture in again does what reading it did (the
    // picture resource added when the document lacks it, the picture put
    // in at the selection).
    constexpr int kKeptSide = 64;
    if (graphic.width() > kKeptSide || graphic.height() > kKeptSide) {
        InsertRTF(BitmapRTF(graphic), cursor);
        return;
    }
    auto it = m_pictures.constFind(graphic.cacheKey());
    if (it == m_pictures.cend())
        it = m_pictures.insert(graphic.cacheKey(), ReadGroup(BitmapRTF(graphic)));
    if (it->Image.isNull()) {
        InsertRTF(BitmapRTF(graphic), cursor);
        return;
    }
    QTextDocument* target = document();
    // Without a selection the picture is one insertion, no edit of its own.
    const bool selected = cursor.hasSelection();
    if (selected) {
        cursor.beginEditBlock();
        cursor.removeSelectedText();
    }
    if (target->resource(QTextDocument::ImageResource, it->Name).isNull())
        target->addResource(QTextDocument::ImageResource, it->Name, it->Image);
    cursor.insertImage(it->Format);
    if (selected)
        cursor.endEditBlock();
}

bool TExRichEdit::InsertRTF(const QByteArray& rtf)
{
    // The control's own caret moved along with the insertion; handing it
    // the copy would scroll the view to it.
    QTextCursor cursor = textCursor();
    return InsertRTF(rtf, cursor);
}

bool TExRichEdit::InsertRTF(const QByteArray& rtf, QTextCursor& cursor)
{
    if (!TRtfReader::LooksLikeRtf(rtf))
        return false;
    cursor.beginEditBlock();
    cursor.removeSelectedText();
    const bool ok = TRtfReader().Insert(rtf, cursor);
    cursor.endEditBlock();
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
