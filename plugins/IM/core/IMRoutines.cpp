/*
 * Supplies the messaging core with free functions that send presences, queries and messages
 * through a session, raise notifications, and convert or clean up text. Outgoing messages all meet
 * in SendMessageTag: roster items are built into an XML element, SendMessageTagX turns that into
 * text, and the plug-in hook may edit body and subject before the tag goes to the session. Two
 * pieces of state outlive a call: the hook set by SetNewIMHook and the atom table behind StrToAtom
 * and AtomToStr. The rest works from its arguments, the preferences and the current windows
 * object.
 */
#include "IMRoutines.h"

#include "IMConstants.h"
#include "TJabberIQ.h"
#include "TJabberMessage.h"
#include "TJabberPres.h"
#include "TJabberRosterItem.h"
#include "TJabberSession.h"
#include "TMessagingWindows.h"
#include "TNotifySound.h"
#include "TPrefController.h"
#include "TXMLTag.h"

#include <QDir>
#include <QHash>
#include <QRegularExpression>
#include <QSysInfo>

namespace {

// Shared by the four functions below, which differ only in the type string. In XMPP, "subscribe"
// and "unsubscribe" concern the user's view of the contact's presence, while "subscribed" and
// "unsubscribed" answer the contact's wish to see the user's.
void SendPresenceOfType(const QString& jid, TJabberSession& session, const QString& type)
{
    auto pres = std::make_unique<TJabberPres>();
    pres->SetToJID(TJabberID(jid));
    pres->SetPresType(type);
    // The session takes ownership here, so the presence must be complete before this call and pres
    // is empty after it.
    session.SendTag(std::move(pres));
}

} // namespace

void SendSubscribe(const QString& jid, TJabberSession& session)
{
    SendPresenceOfType(jid, session, QStringLiteral("subscribe"));
}

void SendSubscribed(const QString& jid, TJabberSession& session)
{
    SendPresenceOfType(jid, session, QStringLiteral("subscribed"));
}

void SendUnsubscribe(const QString& jid, TJabberSession& session)
{
    SendPresenceOfType(jid, session, QStringLiteral("unsubscribe"));
}

void SendUnsubscribed(const QString& jid, TJabberSession& session)
{
    SendPresenceOfType(jid, session, QStringLiteral("unsubscribed"));
}

// The preference name does double duty: its integer value supplies the flag bits and the name
// itself picks the sound file.
void DoNotify(TJabberSession& session, QObject* window, const QString& prefName, const QString& text, int image)
{
    DoNotifyFlags(session, window, session.Prefs().GetInt(prefName), text, prefName, image);
}

void DoNotifyFlags(TJabberSession& session, QObject* window, int flags, const QString& text, const QString& soundName, int image)
{
    TMessagingWindows& windows = TMessagingWindows::Current();
    const TPrefController& prefs = session.Prefs();
    // A paused session silences everything, whatever the preferences say; notify_active only lifts
    // the check for the active program.
    if ((windows.ApplicationActive() && !prefs.GetBool(IMConst::PrefNotifyActive)) || session.Paused())
        return;
    // Without a window the main window stands in. If that is null too, the active-window check is
    // skipped and the null target is passed on.
    QObject* target = window ? window : windows.MainWindow();
    if (target && !prefs.GetBool(IMConst::PrefNotifyActiveWin) && windows.UserActiveWindow(target) == target)
        return;
    // Other bits are masked off before the windows see them: flags 0x07 arrive as 0x05, and 0x02
    // alone shows nothing.
    constexpr int kShownBits = 0x01 | 0x04 | 0x10 | 0x20;
    if (flags & kShownBits)
        windows.DoNotify(target, flags & kShownBits, text, soundName, image);
    // Independent of the flag bits: with flags 0 nothing is shown, yet the sound still plays if
    // sounds are on and a name is given.
    if (prefs.GetBool(IMConst::PrefNotifySounds) && !soundName.isEmpty())
        TNotifySound::Current().Play(windows.GetIMPluginsFolder() + QStringLiteral("sounds/") + soundName + QStringLiteral(".wav"));
}

// Wraps the text in one outer isolate and walks it once, counting the isolates it opens. "a",
// U+2069, "b" loses its stray mark and becomes U+2068, "ab", U+2069.
QString IsolateText(const QString& text)
{
    // The text's own isolates are balanced first: a stray closing mark
    // would end ours early, an open one would take the rest of the line in.
    constexpr QChar kFirstStrong(0x2068);
    constexpr QChar kPop(0x2069);
    QString isolated;
    isolated.reserve(text.size() + 2);
    isolated += kFirstStrong;
    int open = 0;
    for (const QChar c : text) {
        const QChar::Direction direction = c.direction();
        if (direction == QChar::DirLRI || direction == QChar::DirRLI || direction == QChar::DirFSI) {
            ++open;
        } else if (direction == QChar::DirPDI) {
            if (open == 0)
                continue;
            --open;
        }
        isolated += c;
    }
    // Closes what the text left open, innermost first, before our own mark: one unclosed U+2067
    // inside gives two U+2069 at the end.
    isolated += QString(open, kPop);
    isolated += kPop;
    return isolated;
}

// Scans only as far as the first character that could reorder the line; if none turns up, the text
// is returned unchanged.
QString IsolateRightToLeft(const QString& text)
{
    for (qsizetype i = 0; i < text.size(); ++i) {
        char32_t c = text[i].unicode();
        // Right-to-left letters outside the basic plane take two UTF-16 units, and half a pair
        // does not tell the direction. The pair is joined and the index moved past its second
        // half; a lone surrogate is looked up as it is.
        if (text[i].isHighSurrogate() && i + 1 < text.size() && text[i + 1].isLowSurrogate()) {
            c = QChar::surrogateToUcs4(text[i], text[i + 1]);
            ++i;
        }
        switch (QChar::direction(c)) {
        case QChar::DirR:
        case QChar::DirAL:
        case QChar::DirAN:
        case QChar::DirRLE:
        case QChar::DirRLO:
        case QChar::DirLRE:
        case QChar::DirLRO:
        case QChar::DirPDF:
        case QChar::DirRLI:
        case QChar::DirLRI:
        case QChar::DirFSI:
        case QChar::DirPDI:
            // The mark first: a text view takes a paragraph's direction from
            // its first strong letter, and Qt's does not look past isolates.
            return QChar(0x200E) + IsolateText(text);
        default:
            break;
        }
    }
    return text;
}

// Edits the caller's list in place, comparing whole names with case respected. The transport name
// is compared only when set, as an empty preference would otherwise match a group with an empty
// name.
void RemoveReservedGroups(QStringList& groups, const TJabberSession& session)
{
    const QString transport = session.Prefs().GetString(IMConst::PrefRosterTransportGroup);
    groups.removeIf([&](const QString& name) {
        return name == u"地址簿" || name == IMConst::OtherContactsGroup || name == u"脱机" ||
               (!transport.isEmpty() && name == transport);
    });
}

// Each part brings its own leading blank and a zero part is empty, so the caller can join parts
// without handling separators.
QString FormatDurationPart(qint64 n, const QString& unit)
{
    if (n == 0)
        return {};
    if (n == 1)
        return QStringLiteral(" 1 ") + unit;
    return QStringLiteral(" %1 %2s").arg(n).arg(unit);
}

// Splits the count by remainders: 7384 gives 0 days, 7384 / 3600 = 2 hours, 184 / 60 = 3 minutes
// and 4 seconds, so " 2 hours 3 minutes 4 seconds".
QString SecsToDurationText(const QString& seconds)
{
    // The pattern keeps out blanks around the number, which toLongLong alone would accept.
    // toLongLong then clears ok for a number too large for 64 bits, and such text, like a negative
    // count, ends in the "unknown" answer.
    static const QRegularExpression number(QStringLiteral("^[+-]?[0-9]+$"));
    bool ok = number.match(seconds).hasMatch();
    const qint64 total = ok ? seconds.toLongLong(&ok) : -1;
    if (!ok || total < 0)
        return QStringLiteral(" unknown last result: ") + seconds;
    if (total == 0)
        return QStringLiteral(" 0 seconds");
    return FormatDurationPart(total / 86400, QStringLiteral("day")) + FormatDurationPart(total % 86400 / 3600, QStringLiteral("hour")) +
           FormatDurationPart(total % 3600 / 60, QStringLiteral("minute")) + FormatDurationPart(total % 60, QStringLiteral("second"));
}

// Picks family name and code from the platform and version numbers, then builds one text. Platform
// 2 with 5, 1, 2600 and "SP2" gives "Windows-XP 5.01.2600SP2" and 6: the minor number is padded to
// two digits, and the service pack follows without a blank, so a caller wanting one must include
// it.
int FormatOSVersionText(int platform, int major, int minor, int build, const QString& servicePack, QString& text)
{
    QString family;
    int result = -1;
    if (platform == 1) {
        // The 95 family reports the version again in the upper half of the build number; only the
        // low 16 bits are the build, so 0x040A08AE becomes 2222.
        build &= 0xFFFF;
        if (minor == 0)
            family = QStringLiteral("Windows-95"), result = 1;
        else if (minor < 90)
            family = QStringLiteral("Windows-98"), result = 2;
        else
            family = QStringLiteral("Windows-ME"), result = 5;
    } else if (platform == 2) {
        if (major <= 4)
            family = QStringLiteral("Windows-NT"), result = 3;
        else if (minor == 0)
            family = QStringLiteral("Windows-2000"), result = 4;
        else
            family = QStringLiteral("Windows-XP"), result = 6;
    } else {
        // Returns before text is assigned, so the caller's text survives an unknown platform.
        return -1;
    }
    text = QStringLiteral("%1 %2.%3.%4%5").arg(family).arg(major).arg(minor, 2, 10, QLatin1Char('0')).arg(build).arg(servicePack);
    return result;
}

// Always sets the text and always returns -1; the family codes come only from FormatOSVersionText.
int GetOSVersionText(QString& text)
{
    text = QSysInfo::prettyProductName() + u' ' + QSysInfo::kernelVersion();
    return -1;
}

QString GetXferFilePath(const TJabberSession& session, const QString& path)
{
    // All three separators count on every platform, since the name may come from another system:
    // "C:\docs\a.txt" gives "a.txt". With no separator lastIndexOf is -1, so mid starts at 0 and
    // keeps the whole name; a trailing separator leaves an empty base.
    static const QRegularExpression delimiter(QStringLiteral("[/\\\\:]"));
    const QString base = path.mid(path.lastIndexOf(delimiter) + 1);
    if (base.isEmpty() || base == u"." || base == u"..")
        return {};
    QString folder = session.Prefs().GetString(IMConst::PrefXferPath);
    if (!folder.endsWith(u'/'))
        folder += u'/';
    return folder + base;
}

// The lookup ignores case, but an unknown name comes back in its original spelling.
QString GetVCardFieldCaption(const QString& name)
{
    static const QHash<QString, QString> captions{
        {QStringLiteral("nick"), QStringLiteral("呢称")},    {QStringLiteral("name"), QStringLiteral("用户姓名")},
        {QStringLiteral("company"), QStringLiteral("公司")}, {QStringLiteral("email"), QStringLiteral("电子邮件")},
        {QStringLiteral("domain"), QStringLiteral("所属域")}, {QStringLiteral("username"), QStringLiteral("用户名")},
    };
    return captions.value(name.toLower(), name);
}

// Reads the text into items, then joins them. The input x "a ""b"" c" y becomes x a "b" c y with a
// blank at the end.
QString CollapseLines(const QString& text)
{
    if (text.isEmpty())
        return {};
    QString source = text;
    source.remove(u'\r');
    // Items as a delimited list reads them: line feeds and blanks separate,
    // double quotes group (a doubled quote inside stands for one).
    QStringList items;
    qsizetype i = 0;
    const qsizetype n = source.size();
    // Control characters up to the blank separate as well, but a NUL character counts as text.
    auto isSeparator = [](QChar c) { return c == u'\n' || (c.unicode() > 0 && c.unicode() <= 32); };
    while (i < n) {
        while (i < n && isSeparator(source[i]))
            ++i;
        if (i >= n)
            break;
        QString item;
        if (source[i] == u'"') {
            ++i;
            // Inside quotes blanks and line feeds belong to the item. A missing closing quote is
            // no error: the item then runs to the end of the text.
            while (i < n) {
                if (source[i] == u'"') {
                    if (i + 1 < n && source[i + 1] == u'"') {
                        item += u'"';
                        i += 2;
                        continue;
                    }
                    ++i;
                    break;
                }
                item += source[i++];
            }
            // Text directly after the closing quote still joins the same item: "a b"c is read as a
            // bc.
            while (i < n && !isSeparator(source[i]))
                item += source[i++];
        } else {
            while (i < n && !isSeparator(source[i]))
                item += source[i++];
        }
        items << item.trimmed();
    }
    QString out;
    for (const QString& item : items)
        out += item + u' ';
    return out;
}

// Adds to the list without clearing it. Only the whole text is trimmed, not the pieces: "a, b,,c"
// cut at "," gives "a", " b" and "c".
void SplitText(const QString& text, QStringList& list, const QString& delimiters)
{
    QString piece;
    for (const QChar c : text.trimmed()) {
        if (delimiters.contains(c)) {
            if (!piece.isEmpty())
                list << piece;
            piece.clear();
        } else {
            piece += c;
        }
    }
    if (!piece.isEmpty())
        list << piece;
}

QString SendIQGetQuery(TJabberSession& session, const QString& jid, const QString& ns, TSignalCallback callback)
{
    // An empty callback is replaced before the request is built, so a reply always has a receiver.
    if (!callback)
        callback = [](const QString& event, TXMLTag* reply) { TMessagingWindows::Current().QueryReply(event, reply); };
    auto* iq = new TJabberIQ(session, IMConst::ServiceTimeoutSeconds, std::move(callback), session.GenerateID());
    iq->SetType(QStringLiteral("get"));
    iq->SetNamespace(ns);
    iq->SetDestination(jid);
    // The id is copied before sending, so nothing here reads the request object once Send has run.
    const QString id = iq->Id();
    iq->Send();
    return id;
}

namespace {
// One hook for the process: setting another replaces it, and setting an empty one turns it off,
// which SendMessageTag checks before calling.
TNewIMHook g_newIMHook;
}

void SetNewIMHook(TNewIMHook hook)
{
    g_newIMHook = std::move(hook);
}

// The message must not be null, as it is used without a check; its ownership ends with the
// session.
void SendMessageTag(TJabberSession& session, const QString& jid, std::unique_ptr<TXMLTag> message, const QString& extension,
                    const QString& givenSubject, const QString& givenBody)
{
    // Copies, because the hook takes both by reference and may rewrite them. It runs before
    // anything is written to the tag, so its changes are what goes out.
    QString body = givenBody;
    QString subject = givenSubject;
    const QString extra = g_newIMHook ? g_newIMHook(jid, body, subject, extension) : QString();
    if (TXMLTag* existing = message->GetFirstTag(QStringLiteral("body"))) {
        existing->ClearCData();
        existing->AddCData(body);
    } else {
        message->AddBasicTag(QStringLiteral("body"), body);
    }
    if (!subject.isEmpty())
        message->AddBasicTag(QStringLiteral("subject"), subject);
    // The extension goes out whether or not a plug-in adds to it: a contacts
    // message without its items would carry only the listing.
    if (!extension.isEmpty())
        message->AddInsertedXML(extension);
    if (!extra.isEmpty())
        message->AddInsertedXML(extra);
    session.SendTag(std::move(message));
}

// The extension is turned into text during the call and may be null for none, so the caller keeps
// ownership and can pass a local object.
void SendMessageTagX(TJabberSession& session, const QString& jid, std::unique_ptr<TXMLTag> message, const TXMLTag* extension,
                     const QString& subject, const QString& body)
{
    SendMessageTag(session, jid, std::move(message), extension ? extension->XML() : QString(), subject, body);
}

void SendRosterItems(TJabberSession& session, const QString& jid, const QList<const TJabberRosterItem*>& contacts)
{
    SendRosterItemsWithBody(session, jid, contacts, QString());
}

// The contact pointers must be valid and not null for the length of the call. An empty list is
// still sent, with a listing that counts 0 contacts.
void SendRosterItemsWithBody(TJabberSession& session, const QString& jid, const QList<const TJabberRosterItem*>& contacts,
                             const QString& body)
{
    auto message = std::make_unique<TXMLTag>(QStringLiteral("message"));
    message->SetAttribute(QStringLiteral("id"), session.GenerateID());
    message->SetAttribute(QStringLiteral("to"), jid);
    TXMLTag x(QStringLiteral("x"));
    x.SetAttribute(QStringLiteral("xmlns"), IMConst::XRosterNS);
    QString listing = QStringLiteral("这个信息包含 %1 个联系人.").arg(contacts.size());
    for (const TJabberRosterItem* contact : contacts) {
        TXMLTag* item = x.AddTag(QStringLiteral("item"));
        item->SetAttribute(QStringLiteral("jid"), contact->JabberID.Full());
        item->SetAttribute(QStringLiteral("name"), contact->RawNickname);
        listing += QStringLiteral("\r\n") + contact->RawNickname + QStringLiteral(": ") + contact->JabberID.Full();
    }
    // The generated listing is used only when the caller gives no body; the items in x go out
    // either way.
    SendMessageTagX(session, jid, std::move(message), &x, QString(), body.isEmpty() ? listing : body);
}

namespace {

// Atoms as the system's global atom table numbers them.
constexpr int kFirstAtom = 0xC000;
// 0xC000 + 0x4000 is 0x10000, so the last atom is 0xFFFF and every number fits the 16 bits of
// TAtom.
constexpr int kAtomCount = 0x4000;

// Both directions of one mapping. They must be filled and cleared together, since the size of
// byAtom also decides the next free number; removing a single entry would make a number already in
// use be handed out again.
struct AtomTable
{
    QHash<QString, TAtom> byText;
    QHash<TAtom, QString> byAtom;
};

// The table is created on first use, and callers share it by reference.
AtomTable& Atoms()
{
    static AtomTable table;
    return table;
}

} // namespace

// The same text gets the same number until FreeAtomList runs. The lookup comes before the full
// check, so known texts still resolve in a full table.
TAtom StrToAtom(const QString& text)
{
    if (text.isEmpty())
        return 0;
    AtomTable& table = Atoms();
    if (const auto it = table.byText.constFind(text); it != table.byText.cend())
        return *it;
    if (table.byAtom.size() >= kAtomCount) {
        TMessagingWindows::Current().ShowToast(QStringLiteral("不能转为原子的字符串: ") + text, IMConst::ToastImage);
        return 0;
    }
    // Numbers follow the order of arrival: the first text gets 0xC000, the third 0xC002.
    const TAtom atom = TAtom(kFirstAtom + table.byAtom.size());
    table.byText.insert(text, atom);
    table.byAtom.insert(atom, text);
    return atom;
}

// 0 is the atom of the empty text, so it is answered quietly, without the toast for unknown
// numbers.
QString AtomToStr(TAtom atom)
{
    if (atom == 0)
        return {};
    const AtomTable& table = Atoms();
    if (const auto it = table.byAtom.constFind(atom); it != table.byAtom.cend())
        return *it;
    TMessagingWindows::Current().ShowToast(QStringLiteral("全局原子没有找到: ") + QString::number(atom), IMConst::ToastImage);
    return {};
}

// Numbering restarts at 0xC000 afterwards, so atoms handed out earlier must be dropped: an old
// number may later stand for a different text.
void FreeAtomList()
{
    Atoms() = AtomTable();
}

// Reads the preferences on each call, so a changed setting shows up in the next spec and not in
// those already handed out.
TFontSpec DefaultFontSpec(const TPrefController& prefs)
{
    TFontSpec font;
    font.Name = prefs.GetString(QStringLiteral("font_name"));
    font.Size = prefs.GetInt(QStringLiteral("font_size"));
    font.Charset = prefs.GetInt(QStringLiteral("font_charset"));
    font.Color = prefs.GetInt(QStringLiteral("font_color"));
    font.Bold = prefs.GetBool(QStringLiteral("font_bold"));
    font.Italic = prefs.GetBool(QStringLiteral("font_italic"));
    font.Underline = prefs.GetBool(QStringLiteral("font_underline"));
    return font;
}

// Line feeds go first, so a "\r\n" pair leaves one carriage return: "a\r\nb\vc" becomes "a\rb\rc".
QString GetRichEditPlainText(const QString& editorText)
{
    if (editorText.isEmpty())
        return {};
    QString text = editorText;
    text.remove(u'\n');
    text.replace(u'\v', u'\r');
    return text;
}

void DebugMsgAnsi(const QByteArray& text)
{
    TMessagingWindows::Current().DebugMsg(QString::fromLocal8Bit(text));
}

// Size is settled before position, because the centring uses the reduced size. A form 900 high on
// a screen 800 high shrinks to 533; over a main window at top 100 with height 600 it starts at 100
// + 67 / 2 = 133.
QRect CenterOverRect(const QRect& form, const QRect& mainWindow, const QRect& screen)
{
    int width = form.width();
    int height = form.height();
    if (height > screen.height())
        height = int(screen.height() * 0.667);
    if (width > screen.width())
        width = int(screen.width() * 0.667);
    int top = mainWindow.top() + (mainWindow.height() - height) / 2;
    int left = mainWindow.left() + (mainWindow.width() - width) / 2;
    if (top < 10)
        top = mainWindow.top() + 10;
    else if (top + height > screen.height())
        top = screen.height() - height - 10;
    if (left < 10)
        left = mainWindow.left() + 10;
    else if (left + width > screen.width())
        left = screen.width() - width - 10;
    return QRect(left, top, width, height);
}
