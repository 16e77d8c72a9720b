#pragma once

// Shared routines of the messaging core that the models call: presence
// requests, notifications, the text history and small text helpers.

#include "TSignalListener.h"

#include <QList>
#include <QRect>
#include <QString>
#include <QStringList>
#include <functional>
#include <memory>

class QObject;
class TJabberMessage;
class TJabberRosterItem;
class TJabberSession;
class TPrefController;
class TXMLTag;

// Send a presence of type "subscribe", "subscribed", "unsubscribe" or
// "unsubscribed" to the JID.
void SendSubscribe(const QString& jid, TJabberSession& session);
void SendSubscribed(const QString& jid, TJabberSession& session);
void SendUnsubscribe(const QString& jid, TJabberSession& session);
void SendUnsubscribed(const QString& jid, TJabberSession& session);
// A notification chosen by the bits of the integer preference of that name
// (0 when unset); the sound is the preference's name.
void DoNotify(TJabberSession& session, QObject* window, const QString& prefName, const QString& text, int image);
// A notification by its bits: 0x01 toast, 0x04 attention (tab mark or
// flash), 0x10 tray alert, 0x20 to the front; the windows carry them out.
// Nothing while the program is active (unless notify_active) or the session
// is paused, nor when the target is the window the user works in (unless
// notify_active_win). The sound "sounds/<name>.wav" of the messaging folder
// plays whenever notify_sounds is set and the checks pass.
void DoNotifyFlags(TJabberSession& session, QObject* window, int flags, const QString& text, const QString& soundName, int image);
// A name (or other text of the user's) set inside a sentence of ours, in
// Unicode isolates (U+2068 ... U+2069): a right-to-left name then keeps to
// its place and leaves the sentence's own order alone.
QString IsolateText(const QString& text);
// The same for a name in a line of ours, which reads left to right, and
// only when the name could move the line: it holds right-to-left letters
// or digits or direction marks. A left-to-right mark goes before the
// isolate, so that the line stays left-to-right where the name comes first.
// Other names stay as they are, so copied lines and lists hold no
// invisible marks.
QString IsolateRightToLeft(const QString& text);
// Removes "地址簿", "其他联系人", "脱机" and the gateways' group from the names.
void RemoveReservedGroups(QStringList& groups, const TJabberSession& session);
// Seconds as " 1 day 2 hours 3 minutes 4 seconds"; " 0 seconds"; or
// " unknown last result: " and the text when it is no count.
QString SecsToDurationText(const QString& seconds);

// " 1 day", " 2 days", "" for 0.
QString FormatDurationPart(qint64 n, const QString& unit);

// The system's name and version, and the family code of the Windows
// releases (-1 for any other system). On Linux: the distribution's name
// from os-release and the kernel release.
int GetOSVersionText(QString& text);
// The Windows form: platform 1 (95 family) or 2 (NT family) with the
// version numbers and the service-pack text; other platforms leave the
// text as it was and give -1.
int FormatOSVersionText(int platform, int major, int minor, int build, const QString& servicePack, QString& text);

// Where a received file of that name or URL path goes: its base name (the
// part after the last "/", "\\" or ":") inside the xfer_path folder, also
// for a bare name. A base that is empty, "." or ".." gives an empty text:
// there is no file to write.
QString GetXferFilePath(const TJabberSession& session, const QString& path);
// The caption of a directory or card field ("nick" "呢称" ...); others unchanged.
QString GetVCardFieldCaption(const QString& name);
// Line feeds, blanks and quoted groups as separators; the items trimmed,
// each followed by one blank.
QString CollapseLines(const QString& text);
// The trimmed text cut at every delimiter character; the non-empty pieces
// are appended to the list.
void SplitText(const QString& text, QStringList& list, const QString& delimiters);

// A "get" in the namespace to the JID, 15 seconds; the reply goes to the
// callback, or to the main window's reply handler when there is none.
// Returns the request's id.
QString SendIQGetQuery(TJabberSession& session, const QString& jid, const QString& ns, TSignalCallback callback);
// What the plug-ins see of an outgoing message (JID, body, subject,
// extension text); they may change body and subject, and the answer is
// extra XML for the message, or empty.
using TNewIMHook = std::function<QString(const QString& jid, QString& body, QString& subject, const QString& extension)>;
void SetNewIMHook(TNewIMHook hook);
// Shows the outgoing message to the plug-ins, sets its body (replacing an
// existing one, also when empty), adds a subject when there is one, the
// extension and the plug-ins' XML, and sends it.
void SendMessageTag(TJabberSession& session, const QString& jid, std::unique_ptr<TXMLTag> message, const QString& extension,
                    const QString& subject, const QString& body);
void SendMessageTagX(TJabberSession& session, const QString& jid, std::unique_ptr<TXMLTag> message, const TXMLTag* extension,
                     const QString& subject, const QString& body);
// Sends the contacts as a "jabber:x:roster" message with a body listing them.
void SendRosterItems(TJabberSession& session, const QString& jid, const QList<const TJabberRosterItem*>& contacts);
void SendRosterItemsWithBody(TJabberSession& session, const QString& jid, const QList<const TJabberRosterItem*>& contacts,
                             const QString& body);

// Texts as small numbers shared within the process (0xC000 and up, 0 for
// the empty text). When the table is full StrToAtom shows its toast and
// answers 0; AtomToStr of an unknown number shows its toast and answers an
// empty text: the caller stops there.
using TAtom = quint16;
TAtom StrToAtom(const QString& text);
QString AtomToStr(TAtom atom);
void FreeAtomList();

// The user's default message font from the preferences (font_name,
// font_size, font_charset, font_color, font_bold, font_italic,
// font_underline); the windows apply it to their editors.
struct TFontSpec
{
    QString Name;
    int Size = 0;
    int Charset = 0;  // 0: keep the font's own
    int Color = 0;
    bool Bold = false;
    bool Italic = false;
    bool Underline = false;
};
TFontSpec DefaultFontSpec(const TPrefController& prefs);
// The text of a rich editor as plain text: line feeds removed, vertical
// tabs (the editor's soft breaks) turned into carriage returns.
QString GetRichEditPlainText(const QString& editorText);
// An 8-bit text (the system's encoding) for the XML console.
void DebugMsgAnsi(const QByteArray& text);
// Where a form goes when centred over the main window: at most two thirds
// of the screen in each direction when larger, kept 10 pixels inside the
// screen's edges.
QRect CenterOverRect(const QRect& form, const QRect& mainWindow, const QRect& screen);
