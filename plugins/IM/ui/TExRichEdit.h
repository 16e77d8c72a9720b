#pragma once

#include <QByteArray>
#include <QColor>
#include <QHash>
#include <QImage>
#include <QTextCharFormat>
#include <QTextCursor>
#include <QTextEdit>
#include <QTextImageFormat>
#include <QUrl>

// The rich-edit control of every message view and input box: a QTextEdit
// that reads and writes its content as RTF (the messages' rich text) and
// takes pictures into the text.
class TExRichEdit : public QTextEdit
{
    Q_OBJECT
public:
    explicit TExRichEdit(QWidget* parent = nullptr);

    // Replaces the selection with the picture, put in as the RTF group
    // BitmapRTF gives.
    void InsertBitmap(const QImage& graphic);
    // The same at a cursor of this control's document, which ends after
    // the picture; the caret is left where it is.
    void InsertBitmap(const QImage& graphic, QTextCursor& cursor);
    // "{\rtf1 {\pict\dibitmap " + the bitmap's header and pixels in
    // upper-case hexadecimal + " }}".
    static QByteArray BitmapRTF(const QImage& graphic);

    // Replaces the selection with rich text; false, and nothing changed,
    // when the text is not RTF.
    bool InsertRTF(const QByteArray& rtf);
    // The same at a cursor of this control's document, which ends after
    // the text; the caret is left where it is.
    static bool InsertRTF(const QByteArray& rtf, QTextCursor& cursor);
    // The whole content, or the selection, as RTF.
    QByteArray RTF() const;
    QByteArray SelectionRTF() const;
    // Replaces the whole content; false when the text is not RTF.
    bool LoadRTF(const QByteArray& rtf);

    // The colour the next insertion at the caret takes.
    void SetCaretColor(const QColor& colour);

    // The attributes of a format that text typed next takes from it: font
    // family, size, weight, italic, underline and colour; nothing of a
    // picture.
    static QTextCharFormat TypingAttributes(const QTextCharFormat& format);

protected:
    void changeEvent(QEvent* event) override;

private:
    // A view shows its text in the family its font stands for here (see
    // changeEvent); an input box keeps the family it was given, as that
    // is the one its rich text names to the peer.
    void ShowInResolvedFamily();

    // What the RTF group of a small graphic reads to: the picture resource
    // and the picture's format.
    struct ReadPicture
    {
        QUrl Name;
        QImage Image;
        QTextImageFormat Format;
    };
    static ReadPicture ReadGroup(const QByteArray& group);

    // The small graphics already put in, by QImage::cacheKey: an emoticon
    // inserted again is neither encoded nor read again.
    QHash<qint64, ReadPicture> m_pictures;
};
