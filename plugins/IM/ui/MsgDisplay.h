#pragma once

#include <QByteArray>
#include <QColor>
#include <QDateTime>
#include <QImage>
#include <QString>
#include <QStringList>

class QRegularExpression;
class QTextEdit;
class TEmoticonImageList;
class TExRichEdit;
class TJabberMessage;

// How conversation lines are written into a view: time stamp, nick colour,
// the " 说:" marker, the indented body, action and system lines, grey
// presence lines, and emoticon codes turned into pictures in plain and in
// rich text. The emoticon table lives here too.

// One entry of the emoticon table; the list is not owned.
struct TEmoticon
{
    TEmoticonImageList* ImageList = nullptr;
    int ImageIndex = 0;
};

// Appends a message as one entry. `scratch` is a hidden rich edit of the
// same window that the windows hand in; rich text is now read straight
// into the view, so it is left alone. `scroll` lets the view follow when it
// was at its bottom.
void DisplayMsg(const TJabberMessage& msg, TExRichEdit* view, TExRichEdit* scratch, bool scroll = true);
// A message shown again from the history: always stamped with its own date
// and time (yyyy-MM-dd HH:mm:ss).
void DisplayLogMsg(const TJabberMessage& msg, TExRichEdit* view, TExRichEdit* scratch, bool scroll = true);
// A received broadcast.
void DisplayBroadcastMsg(const TJabberMessage& msg, TExRichEdit* view, TExRichEdit* scratch, bool scroll = true);
// A grey presence line, by the preference "pres_tracking" (2 none, 1 one
// line replacing a presence line just above, else always).
void DisplayPresence(const QString& text, TExRichEdit* view);

// Builds the emoticon table (137 codes) and the pattern; once.
void ConfigEmoticons();
// Appends one entry to the table.
void AddEmoticon(const QString& code, TEmoticonImageList& imageList, int imageIndex);
// The entry of a code, ignoring letter case; nullptr when none.
const TEmoticon* FindEmoticon(const QString& code);
const TEmoticon* FindEmoticon(QStringView code);
// The signs ":;()=". Every code of the built-in table holds one of them,
// so a stretch of text without them holds no code (EmoticonCodesMarked
// says whether that still holds for every code added).
inline bool IsEmoticonMark(QChar c)
{
    const char16_t u = c.unicode();
    return u == u':' || u == u';' || u == u'(' || u == u')' || u == u'=';
}
bool EmoticonCodesMarked();
// False when the emoticon pattern cannot find a candidate in the text from
// `from` on; lets text without one skip a run of the pattern.
bool MayHoldCandidate(QStringView text, qsizetype from);
// The codes in table order.
QStringList EmoticonCodes();
// The first entry (in table order) showing that picture; nullptr when none.
const TEmoticon* FindEmoticonImage(bool firstSet, int imageIndex);
// The code of that entry; empty when none.
QString FindEmoticonImageCode(bool firstSet, int imageIndex);
// The compiled pattern (ConfigEmoticons first).
const QRegularExpression& EmoticonPattern();

// Set from the preference "emoticons" whenever preferences change.
void SetEmoticonsEnabled(bool enabled);
bool EmoticonsEnabled();

bool IsRichEditAtBottom(const QTextEdit* edit);
void ScrollRichEditDown(QTextEdit* edit);
// The control's text with one character per document position (a picture
// is U+FFFC, every line end "\r"), so counts found in it select the same
// characters in the control.
QString GetRichEditPlainText(const QTextEdit* edit);

// A picture in an input box that stands for an emoticon carries its code
// under this property.
inline constexpr int EmoticonCodeProperty = 0x100000 + 1;  // QTextFormat::UserProperty + 1
// The plain body of a message typed in a rich input box, the one road
// from such a box to a body. A client that reads no rich text finds an
// emoticon picture as its code and any other picture (pasted or captured)
// as "[图片]", never the placeholder character it would show as a box; the
// pictures themselves travel in the rich text. A message of pictures alone
// thus keeps a body, which a room needs to show it at all. Line ends are
// "\r", as in GetRichEditPlainText.
QString PlainBody(const QTextEdit* input);

// Writes the text at the view's caret in the colour, codes as pictures.
void InsertTextWithEmoticons(TExRichEdit* view, const QColor& colour, const QString& text);
// Writes rich text at the view's caret, codes as pictures, the rest with
// its own formatting. Rich text that is not RTF writes nothing and gives
// false.
bool InsertRTFWithEmoticons(TExRichEdit* view, TExRichEdit* scratch, const QByteArray& rtf);
// Puts the picture of one table entry at the view's caret.
void InsertEmoticonPicture(TExRichEdit* view, const TEmoticon& emoticon);

// A date-time in the preference's pattern ("YYYY-M-D H:MM AM/PM"): Y, YY,
// YYYY; M, MM, MMM, MMMM (minutes right after an hour); D, DD, DDD, DDDD;
// H, HH (12-hour when AM/PM or A/P follows); N, NN; S, SS; Z, ZZZ; AM/PM,
// A/P, AMPM; quoted text; any letter case.
QString FormatTimeStamp(const QDateTime& time, const QString& pattern);
// The same, appended to `out`.
void AppendTimeStamp(QString& out, const QDateTime& time, const QString& pattern);
