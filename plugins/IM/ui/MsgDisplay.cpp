#include "MsgDisplay.h"

#include "EmoticonImages.h"
#include "PrefColor.h"
#include "PrefDefaults.h"
#include "TExRichEdit.h"
#include "TJabberMessage.h"
#include "TJabberSession.h"
#include "TPrefController.h"

#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <QUrl>

namespace {

const QColor kGrey(128, 128, 128);
const QColor kGreen(0, 128, 0);
const QColor kPurple(128, 0, 128);
// The body's indent: 9 points at 96 dots per inch.
constexpr double kBodyIndent = 9.0 * 96.0 / 72.0;

QString PrefString(const QString& key)
{
    return MainSession ? MainSession->Prefs().GetString(key) : GetDefaultPref(key);
}

bool PrefBool(const QString& key)
{
    if (MainSession)
        return MainSession->Prefs().GetBool(key);
    const QString value = GetDefaultPref(key).toLower();
    return value == u"1" || value == u"true" || value == u"yes";
}

int PrefInt(const QString& key)
{
    return MainSession ? MainSession->Prefs().GetInt(key) : GetDefaultPref(key).toInt();
}

QColor PrefColour(const QString& key)
{
    return PrefColor(PrefString(key), Qt::black);
}

// A line end of the display routines is one paragraph; a body's own line
// ends (CR LF, LF or CR) become one each.
QString Paragraphs(const QString& text)
{
    QString out = text;
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

// Writes at the view's caret in the colour last chosen. Its cursor starts
// at the caret and, like the caret, moves along with every insertion there
// (pictures and rich text included).
class Caret
{
public:
    explicit Caret(TExRichEdit* view) : m_cursor(view->textCursor()) { m_cursor.clearSelection(); }

    void Colour(const QColor& colour)
    {
        if (m_format.foreground().color() == colour && m_format.hasProperty(QTextFormat::ForegroundBrush))
            return;
        m_format = QTextCharFormat();
        m_format.setForeground(colour);
    }
    void Text(const QString& text)
    {
        if (text.isEmpty())
            return;
        if (text.contains(u'\r'))
            m_cursor.insertText(Paragraphs(text), m_format);
        else
            m_cursor.insertText(text, m_format);
    }
    void LineEnd() { m_cursor.insertBlock(m_cursor.blockFormat(), m_format); }
    // A line end whose new paragraph is indented at once (one step, not two).
    void LineEnd(double left)
    {
        QTextBlockFormat block = m_cursor.blockFormat();
        block.setLeftMargin(left);
        block.setTextIndent(0);
        m_cursor.insertBlock(block, m_format);
    }
    void Indent(double left)
    {
        const QTextBlockFormat current = m_cursor.blockFormat();
        if (current.leftMargin() == left && current.textIndent() == 0)
            return;
        QTextBlockFormat block;
        block.setLeftMargin(left);
        block.setTextIndent(0);
        m_cursor.mergeBlockFormat(block);
    }

private:
    QTextCursor m_cursor;
    QTextCharFormat m_format;
};

// The caret to the end without scrolling the view (QTextEdit scrolls to a
// caret it is given).
void CaretToEnd(TExRichEdit* view)
{
    // Usually there already: the caret moves along with what is written.
    if (view->textCursor().atEnd() && !view->textCursor().hasSelection())
        return;
    QScrollBar* bar = view->verticalScrollBar();
    const int value = bar->value();
    QTextCursor cursor = view->textCursor();
    cursor.movePosition(QTextCursor::End);
    view->setTextCursor(cursor);
    bar->setValue(value);
}

// The message's rich text; empty when it has none or it does not decode.
QByteArray RichText(const TJabberMessage& msg)
{
    try {
        return msg.GetRTF();
    } catch (const EMessageDecodeError&) {
        return {};
    }
}

// A body as the emoticon setting wants it: rich text when the message has
// readable rich text, else the plain body.
void Body(Caret& caret, const TJabberMessage& msg, TExRichEdit* view, TExRichEdit* scratch, const QColor& colour)
{
    const QByteArray rtf = RichText(msg);
    if (EmoticonsEnabled()) {
        if (!rtf.isEmpty() && InsertRTFWithEmoticons(view, scratch, rtf))
            return;
        InsertTextWithEmoticons(view, colour, msg.Body());
        return;
    }
    if (!rtf.isEmpty() && view->InsertRTF(rtf))
        return;
    caret.Colour(colour);
    caret.Text(msg.Body());
}

void ActionBody(Caret& caret, const TJabberMessage& msg, TExRichEdit* view)
{
    caret.Colour(kPurple);
    caret.Text(QStringLiteral(" * ") + msg.Nick + u' ');
    if (EmoticonsEnabled())
        InsertTextWithEmoticons(view, kPurple, msg.Body().trimmed());
    else
        caret.Text(msg.Body());
}

enum class Stamp { Preference, Log };

// Steps shared by the three message routines (the caret at the end): a
// plain paragraph, then the stamp.
void Begin(Caret& caret, const TJabberMessage& msg, Stamp stamp)
{
    caret.Indent(0);
    if (stamp == Stamp::Log) {
        caret.Colour(kGrey);
        caret.Text(u'[' + msg.Time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u']');
    } else if (PrefBool(QStringLiteral("timestamp"))) {
        caret.Colour(kGrey);
        caret.Text(u'[' + FormatTimeStamp(msg.Time, PrefString(QStringLiteral("timestamp_format"))) + u']');
    }
}

void End(Caret& caret)
{
    caret.Colour(PrefColour(QStringLiteral("font_color")));
    caret.LineEnd();
}

// One entry is one edit of the document: the view lays it out once, not
// after every piece.
class EditBlock
{
public:
    explicit EditBlock(QTextEdit* view) : m_cursor(view->document()) { m_cursor.beginEditBlock(); }
    ~EditBlock() { m_cursor.endEditBlock(); }
    EditBlock(const EditBlock&) = delete;
    EditBlock& operator=(const EditBlock&) = delete;

private:
    QTextCursor m_cursor;
};

void WriteEntry(const TJabberMessage& msg, TExRichEdit* view, TExRichEdit* scratch, Stamp stamp)
{
    CaretToEnd(view);
    Caret caret(view);
    Begin(caret, msg, stamp);
    if (msg.Nick.isEmpty()) {
        caret.Colour(kGreen);
        caret.Text(u' ' + msg.Body());
    } else if (msg.Action) {
        ActionBody(caret, msg, view);
    } else {
        caret.Colour(PrefColour(msg.Mine ? QStringLiteral("color_me") : QStringLiteral("color_other")));
        caret.Text(msg.Nick + QStringLiteral(" 说:"));
        caret.LineEnd(kBodyIndent);
        const QColor fontColour = PrefColour(QStringLiteral("font_color"));
        caret.Colour(fontColour);
        Body(caret, msg, view, scratch, fontColour);
    }
    End(caret);
}

void WriteMsg(const TJabberMessage& msg, TExRichEdit* view, TExRichEdit* scratch, bool scroll, Stamp stamp)
{
    const bool atBottom = IsRichEditAtBottom(view);
    {
        EditBlock block(view);
        WriteEntry(msg, view, scratch, stamp);
    }
    if (atBottom && scroll)
        ScrollRichEditDown(view);
}

// Runs the emoticon pattern over a text and hands each match's pieces on:
// the text before the code, the code with its table entry (nullptr when
// the table does not hold it), the blank after it.
template <typename OnMatch>
qsizetype ForEachEmoticon(const QString& text, OnMatch onMatch)
{
    const QRegularExpression& pattern = EmoticonPattern();
    qsizetype position = 0;
    QRegularExpressionMatch match = pattern.match(text, position);
    while (match.hasMatch() && match.capturedStart(0) < text.size()) {
        const QString code = match.captured(2);
        onMatch(match, code.isEmpty() ? nullptr : FindEmoticon(code));
        position = match.capturedEnd(0);
        if (position >= text.size())
            break;
        match = pattern.match(text, position);
    }
    return position;
}

// The scratch control's characters from `from` on, counted in document
// positions (one per character of GetRichEditPlainText).
QTextCursor Chars(TExRichEdit* scratch, qsizetype from, qsizetype count)
{
    const int last = scratch->document()->characterCount() - 1;
    QTextCursor cursor(scratch->document());
    cursor.setPosition(int(qMin<qsizetype>(from, last)));
    cursor.setPosition(int(qMin<qsizetype>(from + count, last)), QTextCursor::KeepAnchor);
    return cursor;
}

// Puts a selection of the scratch control at the view's caret with its
// formatting and pictures: what writing the selection's RTF and reading it
// there gives, without the round trip through text.
void InsertSelection(TExRichEdit* view, const QTextCursor& selection)
{
    if (!selection.hasSelection())
        return;
    QTextDocument* source = selection.document();
    QTextDocument* target = view->document();
    const int from = selection.selectionStart();
    const int to = selection.selectionEnd();
    QTextCursor caret = view->textCursor();
    for (QTextBlock block = source->findBlock(from); block.isValid() && block.position() <= to; block = block.next()) {
        if (block.position() > from) {
            caret.insertBlock(block.blockFormat(), block.charFormat());
        } else if (block.blockFormat().leftMargin() != 0) {
            // Like an explicit \li, the indent comes along.
            QTextBlockFormat indent;
            indent.setLeftMargin(block.blockFormat().leftMargin());
            indent.setTextIndent(0);
            caret.mergeBlockFormat(indent);
        }
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const int start = qMax(fragment.position(), from);
            const int stop = qMin(fragment.position() + fragment.length(), to);
            if (start >= stop)
                continue;
            const QTextCharFormat format = fragment.charFormat();
            if (!format.isImageFormat()) {
                caret.insertText(fragment.text().mid(start - fragment.position(), stop - start), format);
                continue;
            }
            const QUrl name(format.toImageFormat().name());
            if (target->resource(QTextDocument::ImageResource, name).isNull())
                target->addResource(QTextDocument::ImageResource, name,
                                    source->resource(QTextDocument::ImageResource, name));
            for (int i = start; i < stop; ++i)
                caret.insertImage(format.toImageFormat());
        }
    }
}

// Moves the scratch control's next characters, formatting and all, to the
// view's caret. The scratch control is read from its start on; what has
// been moved is passed over rather than deleted, which comes to the same.
void MoveChars(TExRichEdit* view, TExRichEdit* scratch, qsizetype& consumed, qsizetype count)
{
    if (count <= 0)
        return;
    InsertSelection(view, Chars(scratch, consumed, count));
    consumed += count;
}

void WriteBroadcast(const TJabberMessage& msg, TExRichEdit* view, TExRichEdit* scratch)
{
    CaretToEnd(view);
    Caret caret(view);
    Begin(caret, msg, Stamp::Preference);
    caret.Colour(kGreen);
    caret.Text(QStringLiteral(" 收到") + msg.Nick + QStringLiteral("的广播: ") + msg.Subject);
    caret.LineEnd();
    if (msg.Action) {
        ActionBody(caret, msg, view);
    } else {
        const QColor fontColour = PrefColour(QStringLiteral("font_color"));
        caret.Colour(fontColour);
        caret.Text(QStringLiteral(" "));
        Body(caret, msg, view, scratch, fontColour);
    }
    End(caret);
}

} // namespace

void DisplayMsg(const TJabberMessage& msg, TExRichEdit* view, TExRichEdit* scratch, bool scroll)
{
    WriteMsg(msg, view, scratch, scroll, Stamp::Preference);
}

void DisplayLogMsg(const TJabberMessage& msg, TExRichEdit* view, TExRichEdit* scratch, bool scroll)
{
    WriteMsg(msg, view, scratch, scroll, Stamp::Log);
}

void DisplayBroadcastMsg(const TJabberMessage& msg, TExRichEdit* view, TExRichEdit* scratch, bool scroll)
{
    const bool atBottom = IsRichEditAtBottom(view);
    {
        EditBlock block(view);
        WriteBroadcast(msg, view, scratch);
    }
    if (atBottom && scroll)
        ScrollRichEditDown(view);
}


void DisplayPresence(const QString& text, TExRichEdit* view)
{
    const int tracking = PrefInt(QStringLiteral("pres_tracking"));
    if (tracking == 2)
        return;
    if (tracking == 1) {
        // The line above the caret's empty last line is a presence line
        // when the text ends in grey: it gives way to the new one.
        QTextCursor end(view->document());
        end.movePosition(QTextCursor::End);
        const QTextBlock last = end.block();
        if (end.charFormat().foreground().color() == kGrey && last.previous().isValid()) {
            QTextCursor line(view->document());
            line.setPosition(last.previous().position());
            line.movePosition(QTextCursor::End, QTextCursor::KeepAnchor);
            line.removeSelectedText();
        }
    }
    const bool atBottom = IsRichEditAtBottom(view);
    {
        EditBlock block(view);
        CaretToEnd(view);
        Caret caret(view);
        caret.Colour(kGrey);
        caret.Text(text);
        caret.LineEnd();
    }
    if (atBottom)
        ScrollRichEditDown(view);
}

bool IsRichEditAtBottom(const QTextEdit* edit)
{
    const QScrollBar* bar = edit->verticalScrollBar();
    return bar->maximum() == 0 || bar->value() + bar->pageStep() + 2 >= bar->maximum();
}

void ScrollRichEditDown(QTextEdit* edit)
{
    QScrollBar* bar = edit->verticalScrollBar();
    bar->setValue(bar->value() + bar->pageStep());
}

QString GetRichEditPlainText(const QTextEdit* edit)
{
    QString text = edit->document()->toRawText();
    for (QChar& c : text)
        if (c == QChar::ParagraphSeparator || c == QChar::LineSeparator)
            c = u'\r';
    return text;
}

void InsertEmoticonPicture(TExRichEdit* view, const TEmoticon& emoticon)
{
    view->InsertBitmap(emoticon.ImageList->Bitmap(emoticon.ImageIndex));
}

void InsertTextWithEmoticons(TExRichEdit* view, const QColor& colour, const QString& text)
{
    const bool readOnly = view->isReadOnly();
    view->setReadOnly(false);
    Caret caret(view);
    caret.Colour(colour);
    const qsizetype rest = ForEachEmoticon(text, [&](const QRegularExpressionMatch& match, const TEmoticon* entry) {
        caret.Colour(colour);
        caret.Text(match.captured(1));
        if (entry) {
            InsertEmoticonPicture(view, *entry);
        } else {
            caret.Colour(colour);
            caret.Text(match.captured(2));
        }
        caret.Colour(colour);
        // A blank that ends the text is not written.
        if (match.capturedEnd(0) < text.size())
            caret.Text(match.captured(6));
    });
    caret.Colour(colour);
    caret.Text(text.mid(rest));
    view->setReadOnly(readOnly);
}

bool InsertRTFWithEmoticons(TExRichEdit* view, TExRichEdit* scratch, const QByteArray& rtf)
{
    if (!scratch->LoadRTF(rtf))
        return false;
    const bool readOnly = view->isReadOnly();
    view->setReadOnly(false);
    {
        QTextCursor all(scratch->document());
        all.select(QTextCursor::Document);
        QTextBlockFormat block;
        block.setLeftMargin(kBodyIndent);
        block.setTextIndent(0);
        all.mergeBlockFormat(block);
    }
    const QString plain = GetRichEditPlainText(scratch);
    qsizetype consumed = 0;
    ForEachEmoticon(plain, [&](const QRegularExpressionMatch& match, const TEmoticon* entry) {
        MoveChars(view, scratch, consumed, match.capturedLength(1));
        if (entry) {
            InsertEmoticonPicture(view, *entry);
            consumed += match.capturedLength(2);
        } else {
            // The code stays text in its own formatting.
            MoveChars(view, scratch, consumed, match.capturedLength(2));
        }
        MoveChars(view, scratch, consumed, match.capturedLength(6));
    });
    MoveChars(view, scratch, consumed, plain.size() - consumed);
    view->setReadOnly(readOnly);
    return true;
}
