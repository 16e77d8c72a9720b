#include "MsgDisplay.h"

#include "EmoticonImages.h"
#include "IMRoutines.h"
#include "PrefColor.h"
#include "PrefDefaults.h"
#include "TExRichEdit.h"
#include "TJabberMessage.h"
#include "TJabberSession.h"
#include "TPrefController.h"
#include "TRtfReader.h"

#include <QRegularExpression>
#include <QScrollBar>
#include <QTextBlock>
#include <QTextCursor>
#include <optional>
#include <vector>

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

// The colour preferences are read for every entry and rarely change: the
// last few values are kept with the colours they stand for.
QColor PrefColour(const QString& key)
{
    const QString value = PrefString(key);
    thread_local std::vector<std::pair<QString, QColor>> kept;
    for (const auto& entry : kept)
        if (entry.first == value)
            return entry.second;
    const QColor colour = PrefColor(value, Qt::black);
    constexpr std::size_t kKept = 8;
    if (kept.size() >= kKept)
        kept.erase(kept.begin());
    kept.emplace_back(value, colour);
    return colour;
}

// A line end of the display routines is one paragraph; a body's own line
// ends (CR LF, LF or CR) become one each.
QString Paragraphs(QStringView text)
{
    QString out = text.toString();
    out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
    out.replace(u'\r', u'\n');
    return out;
}

// Text in a colour. A conversation uses a few colours, and a format costs
// more to build than to look up: each thread keeps the last ones.
QTextCharFormat ColourFormat(const QColor& colour)
{
    thread_local std::vector<std::pair<QColor, QTextCharFormat>> kept;
    for (const auto& entry : kept)
        if (entry.first == colour)
            return entry.second;
    QTextCharFormat format;
    format.setForeground(colour);
    constexpr std::size_t kKept = 16;
    if (kept.size() >= kKept)
        kept.erase(kept.begin());
    kept.emplace_back(colour, format);
    return format;
}

// A paragraph indent to merge; every entry sets one.
QTextBlockFormat IndentFormat(double left)
{
    static const auto make = [](double margin) {
        QTextBlockFormat block;
        block.setLeftMargin(margin);
        block.setTextIndent(0);
        return block;
    };
    static const QTextBlockFormat none = make(0);
    return left == 0 ? none : make(left);
}

// Writes at the view's caret in the colour last chosen. Its cursor starts
// at the caret and, like the caret, moves along with every insertion there
// (pictures and rich text included).
//
// Text is collected until something else is written (another colour, a
// line end, a picture, rich text) and then put in at once: the document
// comes out the same, as the pieces of one format would be joined into one
// fragment anyway, but an entry is a handful of insertions instead of one
// per piece. Whoever writes at the view's caret by other means calls
// Flush first.
class Caret
{
public:
    explicit Caret(TExRichEdit* view) : m_cursor(view->textCursor()) { m_cursor.clearSelection(); }
    ~Caret() { Flush(); }
    Caret(const Caret&) = delete;
    Caret& operator=(const Caret&) = delete;

    void Colour(const QColor& colour)
    {
        if (m_coloured && m_colour == colour)
            return;
        Flush();
        m_colour = colour;
        m_coloured = true;
        m_format = ColourFormat(colour);
    }
    void Text(const QString& text) { Text(QStringView(text)); }
    void Text(QStringView text)
    {
        if (text.isEmpty())
            return;
        // Converted piece by piece: a CR ending one piece and an LF
        // starting the next stay two line ends.
        if (text.contains(u'\r'))
            m_pending += Paragraphs(text);
        else
            m_pending += text;
    }
    void Flush()
    {
        if (m_pending.isEmpty())
            return;
        m_cursor.insertText(m_pending, m_format);
        m_pending.resize(0);
    }
    // The picture of a table entry. With the view's caret where this
    // cursor is, both move along with it, so this cursor puts it in (a
    // copy of the caret would be one more cursor for the document to keep).
    void Picture(TExRichEdit* view, const TEmoticon& emoticon)
    {
        Flush();
        if (view->textCursor().hasSelection()) {
            InsertEmoticonPicture(view, emoticon);
            return;
        }
        view->InsertBitmap(emoticon.ImageList->Bitmap(emoticon.ImageIndex), m_cursor);
    }
    // A new paragraph like the current one: with the text before it, one
    // insertion (the cursor starts it just as insertBlock would).
    void LineEnd() { m_pending += u'\n'; }
    // A line end whose new paragraph is indented at once (one step, not two).
    void LineEnd(double left)
    {
        Flush();
        // Entries come one after another with the same paragraph formats:
        // the indented one made from the last is kept.
        struct Indented
        {
            QTextBlockFormat from;
            double left;
            QTextBlockFormat block;
        };
        thread_local std::optional<Indented> last;
        const QTextBlockFormat current = m_cursor.blockFormat();
        if (!last || last->left != left || last->from != current) {
            QTextBlockFormat block = current;
            block.setLeftMargin(left);
            block.setTextIndent(0);
            last = Indented{current, left, block};
        }
        m_cursor.insertBlock(last->block, m_format);
    }
    void Indent(double left)
    {
        Flush();
        const QTextBlockFormat current = m_cursor.blockFormat();
        if (current.leftMargin() == left && current.textIndent() == 0)
            return;
        m_cursor.mergeBlockFormat(IndentFormat(left));
    }
    // Starts an entry in an unindented paragraph, the caret at the view's
    // end. An entry's last line end leaves an empty paragraph formatted
    // like the entry's last one (indented, mostly); taking it for the next
    // entry means undoing its indent first, one more change of the
    // document. When the view ends in such a paragraph after another, the
    // entry goes in front of it instead, in a paragraph of its own made
    // as the taken one would have become, and the empty one stays last
    // (EndEntry gives it the formats the entry's own line end would have).
    void StartEntry()
    {
        Flush();
        const QTextBlock last = m_cursor.block();
        if (!m_cursor.atEnd() || last.length() != 1 || last.position() == 0) {
            Indent(0);
            return;
        }
        m_lastBlock = last.blockFormat();
        m_lastChar = last.charFormat();
        // Entries come one after another with the same paragraph formats:
        // the unindented one made from the last is kept.
        struct Head
        {
            QTextBlockFormat from;
            QTextBlockFormat head;
        };
        thread_local std::optional<Head> kept;
        if (!kept || kept->from != m_lastBlock) {
            QTextBlockFormat head = m_lastBlock;
            if (head.leftMargin() != 0 || head.textIndent() != 0)
                head.merge(IndentFormat(0));
            kept = Head{m_lastBlock, head};
        }
        m_cursor.setPosition(last.position() - 1);
        m_cursor.insertBlock(kept->head, m_lastChar);
        m_infront = true;
    }
    void EndEntry()
    {
        if (!m_infront) {
            LineEnd();
            return;
        }
        Flush();
        const QTextBlockFormat block = m_cursor.blockFormat();
        if (block == m_lastBlock && m_format == m_lastChar)
            return;
        QTextCursor last(m_cursor.block().next());
        if (block != m_lastBlock)
            last.setBlockFormat(block);
        if (m_format != m_lastChar)
            last.setBlockCharFormat(m_format);
    }
    // Where the next thing goes; whoever writes there by other means
    // calls Flush first and writes through a copy (this one moves along).
    const QTextCursor& Cursor() const { return m_cursor; }

private:
    QTextCursor m_cursor;
    // Set when the entry is written in front of the view's last paragraph,
    // with that paragraph's formats as they were.
    bool m_infront = false;
    QTextBlockFormat m_lastBlock;
    QTextCharFormat m_lastChar;
    QTextCharFormat m_format;
    QColor m_colour;
    bool m_coloured = false;
    QString m_pending;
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

void WriteTextWithEmoticons(Caret& caret, TExRichEdit* view, const QColor& colour, const QString& text);
bool InsertRichText(TExRichEdit* view, QTextCursor& cursor, const QByteArray& rtf);

// A body as the emoticon setting wants it: rich text when the message has
// readable rich text, else the plain body.
void Body(Caret& caret, const TJabberMessage& msg, TExRichEdit* view, TExRichEdit* scratch, const QColor& colour)
{
    Q_UNUSED(scratch);
    const QByteArray rtf = RichText(msg);
    if (!rtf.isEmpty())
        caret.Flush();
    if (EmoticonsEnabled()) {
        if (!rtf.isEmpty()) {
            QTextCursor cursor = caret.Cursor();
            if (InsertRichText(view, cursor, rtf))
                return;
        }
        WriteTextWithEmoticons(caret, view, colour, msg.Body());
        return;
    }
    if (!rtf.isEmpty()) {
        QTextCursor cursor = caret.Cursor();
        if (view->InsertRTF(rtf, cursor))
            return;
    }
    caret.Colour(colour);
    caret.Text(msg.Body());
}

void ActionBody(Caret& caret, const TJabberMessage& msg, TExRichEdit* view)
{
    caret.Colour(kPurple);
    caret.Text(QStringLiteral(" * ") + IsolateRightToLeft(msg.Nick) + u' ');
    if (EmoticonsEnabled())
        WriteTextWithEmoticons(caret, view, kPurple, msg.Body().trimmed());
    else
        caret.Text(msg.Body());
}

enum class Stamp { Preference, Log };

// Steps shared by the three message routines (the caret at the end): a
// plain paragraph, then the stamp.
void Begin(Caret& caret, const TJabberMessage& msg, Stamp stamp)
{
    caret.StartEntry();
    if (stamp == Stamp::Log) {
        caret.Colour(kGrey);
        caret.Text(u'[' + msg.Time.toString(QStringLiteral("yyyy-MM-dd HH:mm:ss")) + u']');
    } else if (PrefBool(QStringLiteral("timestamp"))) {
        caret.Colour(kGrey);
        // Put together in a buffer kept for the next line.
        thread_local QString line;
        line.resize(0);
        line += u'[';
        AppendTimeStamp(line, msg.Time, PrefString(QStringLiteral("timestamp_format")));
        line += u']';
        caret.Text(line);
    }
}

void End(Caret& caret, const QColor& fontColour)
{
    caret.Colour(fontColour);
    caret.EndEntry();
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
    const QColor fontColour = PrefColour(QStringLiteral("font_color"));
    if (msg.Nick.isEmpty()) {
        caret.Colour(kGreen);
        caret.Text(u' ' + msg.Body());
    } else if (msg.Action) {
        ActionBody(caret, msg, view);
    } else {
        caret.Colour(PrefColour(msg.Mine ? QStringLiteral("color_me") : QStringLiteral("color_other")));
        // A right-to-left name would turn the whole line, stamp and "说:"
        // included, around.
        caret.Text(IsolateRightToLeft(msg.Nick));
        caret.Text(u" 说:");
        caret.LineEnd(kBodyIndent);
        caret.Colour(fontColour);
        Body(caret, msg, view, scratch, fontColour);
    }
    End(caret, fontColour);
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

// One match of the emoticon pattern: the text before the code (from where
// the previous match ended), the candidate code with its table entry
// (nullptr when the table does not hold it), the blank after it, and
// whether that blank ends the text.
struct EmoticonMatch
{
    QStringView before;
    qsizetype codeAt;
    QStringView code;
    const TEmoticon* entry;
    QStringView blank;
    bool atEnd;
};

bool IsWordBreak(QChar c)
{
    return c == u' ' || c == u'\t';
}

// Runs the emoticon pattern over a text as the display routines do (each
// run from where the last match ended) and hands each match on; gives
// where the text after the last match starts.
//
// The pattern offers a candidate in nearly every word ("brown" holds
// "own"), and each run costs. Runs that can only find candidates the
// table does not hold are left out, with the same outcome:
// - A candidate holds no blank or tab, so it lies within one word, and
//   only a word holding one of the marks can hold a code of the table.
//   The matches before that word are candidates that stay text, each
//   with its blank written: they end before the word, so not at the end
//   of the text. Their pieces put together are the text as it is.
// - The pattern is run on the text up to that word's end and the blank
//   after it: what it finds there, and where, only depends on that.
// - After the last mark, only the text's last word matters: a match
//   reaching the end leaves out a blank that ends the text, which a
//   letter or digit there rules out.
template <typename OnMatch>
qsizetype ForEachEmoticon(const QString& text, OnMatch onMatch)
{
    const QRegularExpression& pattern = EmoticonPattern();
    const QStringView all(text);
    const qsizetype size = all.size();
    const bool marked = EmoticonCodesMarked();
    // Where the last match ended, and where the next run may start.
    qsizetype position = 0;
    qsizetype from = 0;
    while (from < size) {
        qsizetype start = from;
        qsizetype stop = size;
        if (marked) {
            qsizetype mark = from;
            while (mark < size && !IsEmoticonMark(all[mark]))
                ++mark;
            if (mark == size && all[size - 1].isLetterOrNumber())
                break;
            // The word holding the mark, or the last word; a blank that
            // ends the text opens no word.
            const qsizetype wordEnd = mark < size ? mark : size - 1;
            for (qsizetype i = wordEnd; i > from; --i) {
                if (IsWordBreak(all[i - 1])) {
                    start = i;
                    break;
                }
            }
            if (mark < size) {
                stop = mark;
                while (stop < size && !IsWordBreak(all[stop]))
                    ++stop;
                stop = qMin(stop + 1, size);
            }
        }
        if (!MayHoldCandidate(all.first(stop), start)) {
            from = stop;
            continue;
        }
        const QRegularExpressionMatch match = pattern.match(all.first(stop), start);
        if (!match.hasMatch()) {
            from = stop;
            continue;
        }
        const QStringView code = match.capturedView(2);
        const qsizetype codeAt = match.capturedStart(2);
        const qsizetype end = match.capturedEnd(0);
        onMatch(EmoticonMatch{all.sliced(position, codeAt - position), codeAt, code,
                              code.isEmpty() ? nullptr : FindEmoticon(code), match.capturedView(6), end >= size});
        position = from = end;
    }
    return position;
}

// Writes the text in the colour with codes as pictures, through the caret.
void WriteTextWithEmoticons(Caret& caret, TExRichEdit* view, const QColor& colour, const QString& text)
{
    caret.Colour(colour);
    const qsizetype rest = ForEachEmoticon(text, [&](const EmoticonMatch& match) {
        caret.Text(match.before);
        if (match.entry) {
            caret.Picture(view, *match.entry);
        } else {
            caret.Text(match.code);
        }
        // A blank that ends the text is not written.
        if (!match.atEnd)
            caret.Text(match.blank);
    });
    caret.Text(QStringView(text).sliced(rest));
}

void WriteBroadcast(const TJabberMessage& msg, TExRichEdit* view, TExRichEdit* scratch)
{
    CaretToEnd(view);
    Caret caret(view);
    Begin(caret, msg, Stamp::Preference);
    caret.Colour(kGreen);
    caret.Text(QStringLiteral(" 收到") + IsolateRightToLeft(msg.Nick) + QStringLiteral("的广播: ") + msg.Subject);
    caret.LineEnd();
    const QColor fontColour = PrefColour(QStringLiteral("font_color"));
    if (msg.Action) {
        ActionBody(caret, msg, view);
    } else {
        caret.Colour(fontColour);
        caret.Text(QStringLiteral(" "));
        Body(caret, msg, view, scratch, fontColour);
    }
    End(caret, fontColour);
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

namespace {

// Each emoticon picture in `text` (one character per document position)
// becomes its code.
QString WithEmoticonCodes(const QTextEdit* edit, const QString& text)
{
    static_assert(EmoticonCodeProperty == QTextFormat::UserProperty + 1);
    // Replaced from the end, so that the positions before stay valid.
    std::vector<std::pair<int, QString>> codes;
    for (QTextBlock block = edit->document()->begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextFragment fragment = it.fragment();
            const QString code = fragment.charFormat().stringProperty(EmoticonCodeProperty);
            if (code.isEmpty() || !fragment.charFormat().isImageFormat())
                continue;
            // A fragment of pictures of one format: each is one position.
            for (int i = 0; i < fragment.length(); ++i)
                codes.emplace_back(fragment.position() + i, code);
        }
    }
    QString result = text;
    for (auto it = codes.rbegin(); it != codes.rend(); ++it)
        if (it->first < result.size() && result.at(it->first) == QChar::ObjectReplacementCharacter)
            result.replace(it->first, 1, it->second);
    return result;
}

// Every other picture becomes a mark.
QString WithPictureMarks(const QString& text)
{
    QString body = text;
    body.replace(QChar::ObjectReplacementCharacter, QStringLiteral("[图片]"));
    return body;
}

} // namespace

QString PlainBody(const QTextEdit* input)
{
    return WithPictureMarks(WithEmoticonCodes(input, GetRichEditPlainText(input)));
}

void InsertEmoticonPicture(TExRichEdit* view, const TEmoticon& emoticon)
{
    view->InsertBitmap(emoticon.ImageList->Bitmap(emoticon.ImageIndex));
}

void InsertTextWithEmoticons(TExRichEdit* view, const QColor& colour, const QString& text)
{
    // The view's own caret takes every insertion, so writing to a read-only
    // view needs no switch to writable and back.
    Caret caret(view);
    WriteTextWithEmoticons(caret, view, colour, text);
}

namespace {

// True when the paragraphs from `first` to `last` already have the body's
// indent set (merging it again would change nothing): the usual case, as
// they follow the indented first line of the body.
bool Indented(QTextBlock first, const QTextBlock& last)
{
    for (QTextBlock block = first; block.isValid(); block = block.next()) {
        const QTextBlockFormat format = block.blockFormat();
        if (!format.hasProperty(QTextFormat::BlockLeftMargin) || format.leftMargin() != kBodyIndent
            || !format.hasProperty(QTextFormat::TextIndent) || format.textIndent() != 0)
            return false;
        if (block == last)
            break;
    }
    return true;
}

} // namespace

namespace {

// Rich text on its way into the view with codes as pictures. The reader's
// steps are kept until the body is read; the codes are found in the text
// they make (one character per document position, as GetRichEditPlainText
// gives it), and the steps then go in with a picture in place of each
// code. The document comes out as reading the body in and replacing the
// codes afterwards makes it, without taking the codes out again.
class EmoticonOutput final : public TRtfOutput
{
public:
    void Text(const QString& text, const QTextCharFormat& format) override
    {
        if (text.isEmpty())
            return;
        const qsizetype at = m_plain.size();
        m_steps.push_back({Step::Text, DocumentForm(text), format, at});
        m_plain += m_steps.back().text;
        QChar* const data = m_plain.data();
        for (qsizetype i = at; i < m_plain.size(); ++i)
            if (IsParagraphEnd(data[i]) || data[i] == QChar::LineSeparator)
                data[i] = u'\r';
    }
    void Paragraph() override
    {
        m_steps.push_back({Step::Paragraph, {}, {}, m_plain.size()});
        m_plain += u'\r';
    }
    void MergeBlockFormat(const QTextBlockFormat& format) override
    {
        m_steps.push_back({Step::Merge, {}, format, m_plain.size()});
    }
    void Picture(const QTextImageFormat& format) override
    {
        m_steps.push_back({Step::Picture, {}, format, m_plain.size()});
        m_plain += QChar::ObjectReplacementCharacter;
    }

    const QString& Plain() const { return m_plain; }
    // Room for the text of that much RTF, which is never shorter; a message
    // carrying a picture is mostly hex digits, so the guess is capped.
    void Reserve(qsizetype rtfSize)
    {
        m_plain.reserve(std::min<qsizetype>(rtfSize, 4096));
        m_steps.reserve(8);
    }

    struct Code
    {
        qsizetype at;
        qsizetype length;
        const TEmoticon* entry;
    };
    // Puts the steps in at the cursor, each code (in order, within text)
    // as its picture.
    void Write(TExRichEdit* view, QTextCursor& cursor, const std::vector<Code>& codes) const;

private:
    struct Step
    {
        enum Kind { Text, Paragraph, Merge, Picture } kind;
        QString text;
        QTextFormat format;
        qsizetype at;
    };

    // What QTextCursor::insertText takes for a paragraph's end.
    static bool IsParagraphEnd(QChar c)
    {
        const char16_t u = c.unicode();
        return u == u'\n' || u == u'\r' || u == 0x2029 || u == 0xFDD0 || u == 0xFDD1;
    }
    // The text with one character per paragraph end it makes: a CR LF
    // makes one.
    static QString DocumentForm(const QString& text)
    {
        if (!text.contains(u'\r'))
            return text;
        QString out = text;
        out.replace(QStringLiteral("\r\n"), QStringLiteral("\n"));
        return out;
    }

    std::vector<Step> m_steps;
    QString m_plain;
};

void EmoticonOutput::Write(TExRichEdit* view, QTextCursor& cursor, const std::vector<Code>& codes) const
{
    std::size_t next = 0;
    // The text up to there is a code already shown as its picture.
    qsizetype skipTo = 0;
    // Set while the last thing put in is the picture of a code: a
    // paragraph started right after it takes the format of the code's
    // last character, as it would have after reading the code as text.
    bool afterCode = false;
    QTextCharFormat codeFormat;
    for (const Step& step : m_steps) {
        switch (step.kind) {
        case Step::Text: {
            const QTextCharFormat format = step.format.toCharFormat();
            const qsizetype end = step.at + step.text.size();
            qsizetype at = step.at;
            while (at < end) {
                if (at < skipTo) {
                    at = qMin(end, skipTo);
                    codeFormat = format;
                    continue;
                }
                const qsizetype codeAt = next < codes.size() ? qMin(codes[next].at, end) : end;
                if (codeAt > at) {
                    if (at == step.at && codeAt == end)
                        cursor.insertText(step.text, format);
                    else
                        cursor.insertText(step.text.sliced(at - step.at, codeAt - at), format);
                    afterCode = false;
                    at = codeAt;
                }
                if (at < end && next < codes.size() && codes[next].at == at) {
                    const Code& code = codes[next++];
                    view->InsertBitmap(code.entry->ImageList->Bitmap(code.entry->ImageIndex), cursor);
                    afterCode = true;
                    codeFormat = format;
                    skipTo = code.at + code.length;
                }
            }
            break;
        }
        case Step::Paragraph:
            if (afterCode)
                cursor.insertBlock(cursor.blockFormat(), codeFormat);
            else
                cursor.insertBlock();
            afterCode = false;
            break;
        case Step::Merge: cursor.mergeBlockFormat(step.format.toBlockFormat()); break;
        case Step::Picture:
            cursor.insertImage(step.format.toImageFormat());
            afterCode = false;
            break;
        }
    }
}

} // namespace

bool InsertRTFWithEmoticons(TExRichEdit* view, TExRichEdit* scratch, const QByteArray& rtf)
{
    // Read straight in at the caret, with the codes found in what was read
    // put in as their pictures: the same text, formats, paragraphs and
    // pictures as reading into the scratch control and moving the pieces
    // between codes over, at a fraction of the document work.
    Q_UNUSED(scratch);
    QTextCursor cursor = view->textCursor();
    return InsertRichText(view, cursor, rtf);
}

namespace {

// The same at a cursor of the view's document.
bool InsertRichText(TExRichEdit* view, QTextCursor& cursor, const QByteArray& rtf)
{
    if (!TRtfReader::LooksLikeRtf(rtf))
        return false;
    // The first thing read replaces a selection; text that reads to
    // nothing leaves it.
    // A paragraph the text opens with starts out unformatted, as it would
    // in an empty control.
    if (!cursor.hasSelection())
        cursor.setCharFormat(QTextCharFormat());
    const int from = cursor.selectionStart();
    EmoticonOutput output;
    output.Reserve(rtf.size());
    TRtfReader().Insert(rtf, cursor, output);
    const QString& plain = output.Plain();
    std::vector<EmoticonOutput::Code> codes;
    qsizetype replaced = 0;
    ForEachEmoticon(plain, [&](const EmoticonMatch& match) {
        if (match.entry) {
            codes.push_back({match.codeAt, match.code.size(), match.entry});
            replaced += match.code.size();
        }
    });
    cursor.beginEditBlock();
    output.Write(view, cursor, codes);
    cursor.endEditBlock();
    if (cursor.hasSelection() || cursor.position() == from)
        return true;
    // The body's paragraphs take its indent, unless it is nothing but
    // pictures for codes.
    if (replaced < plain.size() && !Indented(view->document()->findBlock(from), cursor.block())) {
        QTextCursor body(view->document());
        body.setPosition(from);
        body.setPosition(cursor.position(), QTextCursor::KeepAnchor);
        QTextBlockFormat indent;
        indent.setLeftMargin(kBodyIndent);
        indent.setTextIndent(0);
        body.mergeBlockFormat(indent);
    }
    return true;
}

} // namespace
