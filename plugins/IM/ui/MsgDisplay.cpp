#include "MsgDisplay.h"

#include "EmoticonImages.h"
#include "TExRichEdit.h"
#include "TJabberMessage.h"

#include <QRegularExpression>
#include <QScrollBar>

namespace {
bool g_emoticonsEnabled = true;
}

void DisplayMsg(const TJabberMessage& msg, TExRichEdit* view, TExRichEdit*, bool)
{
    view->append(msg.Body());
}

void DisplayLogMsg(const TJabberMessage& msg, TExRichEdit* view, TExRichEdit*, bool)
{
    view->append(msg.Body());
}

void DisplayBroadcastMsg(const TJabberMessage& msg, TExRichEdit* view, TExRichEdit*, bool)
{
    view->append(msg.Body());
}

void DisplayPresence(const QString& text, TExRichEdit* view)
{
    view->append(text);
}

void ConfigEmoticons() {}
void AddEmoticon(const QString&, TEmoticonImageList&, int) {}
const TEmoticon* FindEmoticon(const QString&) { return nullptr; }
QStringList EmoticonCodes() { return {}; }
const TEmoticon* FindEmoticonImage(bool, int) { return nullptr; }
const QRegularExpression& EmoticonPattern()
{
    static const QRegularExpression pattern;
    return pattern;
}
void SetEmoticonsEnabled(bool enabled) { g_emoticonsEnabled = enabled; }
bool EmoticonsEnabled() { return g_emoticonsEnabled; }
bool IsRichEditAtBottom(const QTextEdit*) { return true; }
void ScrollRichEditDown(QTextEdit*) {}
QString GetRichEditPlainText(const QTextEdit* edit) { return edit->toPlainText(); }
void InsertTextWithEmoticons(TExRichEdit* view, const QColor&, const QString& text) { view->insertPlainText(text); }
bool InsertRTFWithEmoticons(TExRichEdit* view, TExRichEdit*, const QByteArray& rtf) { return view->InsertRTF(rtf); }
void InsertEmoticonPicture(TExRichEdit*, const TEmoticon&) {}
QString FormatTimeStamp(const QDateTime& time, const QString&) { return time.toString(); }
