// The other side of the two-process chat tests: a messaging client with
// the same windows, offscreen, logged in as the second account. It reads
// one command a line on standard input (fields separated by tabs) and
// answers each with one line, "done <command>" or a value; it writes
// "ready" once logged in and present.
#include "SessionTestSupport.h"
#include "TMivoWindows.h"
#include "TChatController.h"
#include "TExRichEdit.h"
#include "TJabberChatList.h"
#include "TJabberRoster.h"
#include "TXMLTag.h"
#include "TfrmChat.h"
#include "TfrmMivo.h"

#include <QApplication>
#include <QComboBox>
#include <QLabel>
#include <QSocketNotifier>
#include <QTextStream>
#include <QTimer>
#include <QToolButton>
#include <cstdio>
#include <unistd.h>

namespace {

// Writes one UTF-8 line and flushes at once. Standard output is fully buffered when it is a pipe,
// so without the flush the process on the other end would wait for an answer still held in this
// one's buffer.
void Say(const QString& line)
{
    const QByteArray bytes = line.toUtf8() + '\n';
    std::fwrite(bytes.constData(), 1, size_t(bytes.size()), stdout);
    std::fflush(stdout);
}

// Puts a text of several lines on one answer line. Backslashes are doubled first; done last, that
// step would double the ones just written for line breaks. A text of a\b, a line break and c
// becomes a\\b\nc, so a reader can tell a typed backslash from a break.
QString OneLine(QString text)
{
    return text.replace(u'\\', QStringLiteral("\\\\")).replace(u'\n', QStringLiteral("\\n")).replace(u'\r', QStringLiteral("\\n"))
        .replace(QChar(0x2029), QStringLiteral("\\n"));
}

class Peer
{
public:
    // The callbacks are registered here, before main calls Connect, so neither event can pass
    // unheard. Authentication asks for the roster and sends presence; the end of the roster then
    // makes the peer say "ready".
    Peer(const QString& user, const QString& password, quint16 port)
        : rig(user, password, port, QStringLiteral("localhost"))
    {
        MainSession = rig.session.get();
        TMivoWindows::Install();
        mivo = new TfrmMivo;
        mivo->SetContactList({nullptr, [](const QString&, const QString&) {}, [] {}, [](const QString&) {}, nullptr, nullptr, nullptr});
        TJabberSession& session = *rig.session;
        session.RegisterCallback(IMConst::EvAuthenticated, [&session](const QString&, TXMLTag*) {
            session.Roster().Fetch();
            session.SetPresence(QString(), QString(), 1);
        });
        session.RegisterCallback(IMConst::EvRosterEnd, [](const QString&, TXMLTag*) { Say(QStringLiteral("ready")); });
    }
    // The chat windows close first, then the main window goes, and MainSession is cleared last.
    // The session itself outlives all of this, because rig is a member and is destroyed after this
    // body has run.
    ~Peer()
    {
        CloseAllChats();
        delete mivo;
        MainSession = nullptr;
    }

    // Looks the window up by its JID on each call instead of keeping a pointer; null until a
    // "chat" command has named a partner.
    TfrmChat* Chat() const { return chatJid.isEmpty() ? nullptr : FindChatWindow(chatJid); }

    // Runs one command line. A field that is not there reads as an empty string. Commands that
    // need a window test for it in their condition, so without one they fall through to the
    // "error" answer; "view" and "state" answer even then, with empty or zero values.
    void Run(const QString& line)
    {
        const QStringList f = line.split(u'\t');
        const QString cmd = f.value(0);
        TfrmChat* chat = Chat();
        if (cmd == u"chat") {
            chatJid = f.value(1);
            chat = StartChat(chatJid, QString(), true);
        } else if (cmd == u"type" && chat) {
            chat->MsgOut()->insertPlainText(f.value(1));
        } else if (cmd == u"bold" && chat) {
            chat->BoldButton()->click();
        } else if (cmd == u"italic" && chat) {
            chat->ItalicButton()->click();
        } else if (cmd == u"color" && chat) {
            const int index = chat->ColorBox1()->findData(QColor(f.value(1)));
            chat->ColorBox1()->setCurrentIndex(index);
            // Qt emits activated for a user's choice and not for setCurrentIndex, so the signal is
            // sent by hand to set off the window's own handling. The font size below needs the
            // same.
            emit chat->ColorBox1()->activated(index);
        } else if (cmd == u"size" && chat) {
            chat->cboFontSize()->setCurrentText(f.value(1));
            emit chat->cboFontSize()->textActivated(f.value(1));
        } else if (cmd == u"emoticon" && chat) {
            chat->InsertEmoticon(true, f.value(1).toInt());
        } else if (cmd == u"send" && chat) {
            chat->SendInput();
        } else if (cmd == u"view") {
            Say(QStringLiteral("view\t") + (chat ? OneLine(chat->MsgList()->toPlainText()) : QString()));
            return;
        } else if (cmd == u"state") {
            // The first value is 1 while the window's flash timer runs, the second is the status
            // picture's tool tip.
            Say(QStringLiteral("state\t%1\t%2").arg(chat && chat->timFlash()->isActive() ? 1 : 0).arg(chat ? chat->imgStatus()->toolTip() : QString()));
            return;
        } else if (cmd == u"delayed" && chat) {
            // A message delivered late, as a server hands on one it held:
            // it carries the time it was sent (XEP-0203).
            auto message = std::make_unique<TXMLTag>(QStringLiteral("message"));
            message->SetAttribute(QStringLiteral("to"), chatJid);
            message->SetAttribute(QStringLiteral("type"), QStringLiteral("chat"));
            message->SetAttribute(QStringLiteral("id"), rig.session->GenerateID());
            // The time stamp is field 1 and the body field 2. The message goes straight to the
            // session, past the chat window's input box.
            message->AddBasicTag(QStringLiteral("body"), f.value(2));
            TXMLTag* delay = message->AddTag(QStringLiteral("delay"));
            delay->SetAttribute(QStringLiteral("xmlns"), QStringLiteral("urn:xmpp:delay"));
            delay->SetAttribute(QStringLiteral("stamp"), f.value(1));
            rig.session->SendTag(std::move(message));
        } else if (cmd == u"presence") {
            rig.session->SetPresence(f.value(1), f.value(2), 1);
        } else if (cmd == u"quit") {
            rig.session->Disconnect();
            // Quitting is put off to the next turn of the event loop, so that "done quit" is still
            // written below.
            QTimer::singleShot(0, qApp, &QCoreApplication::quit);
        } else {
            Say(QStringLiteral("error\t") + line);
            return;
        }
        Say(QStringLiteral("done ") + cmd);
    }

    SessionRig rig;
    TfrmMivo* mivo = nullptr;
    // The partner named by the last "chat" command; the commands after it act on that window.
    QString chatJid;
};

} // namespace

int main(int argc, char** argv)
{
    // QApplication picks its platform plugin while it is constructed, so this has to be set before
    // it.
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() < 4) {
        std::fprintf(stderr, "usage: im_chat_peer USER PASSWORD PORT\n");
        return 2;
    }
    auto peer = std::make_unique<Peer>(args.at(1), args.at(2), quint16(args.at(3).toUInt()));
    // Commands arrive through the event loop, so the session and the windows go on working between
    // them.
    QSocketNotifier input(STDIN_FILENO, QSocketNotifier::Read);
    QByteArray pending;
    QObject::connect(&input, &QSocketNotifier::activated, &app, [&] {
        char buffer[4096];
        const ssize_t n = ::read(STDIN_FILENO, buffer, sizeof buffer);
        if (n <= 0) {
            // At end of input the descriptor stays readable, and the notifier would fire again and
            // again if left enabled.
            input.setEnabled(false);
            QCoreApplication::quit();
            return;
        }
        pending.append(buffer, n);
        qsizetype end;
        // A read may end inside a line or bring several. Bytes wait in pending until their newline
        // comes, and only whole lines are decoded, so a UTF-8 character split between two reads is
        // put together first.
        while ((end = pending.indexOf('\n')) >= 0) {
            const QString line = QString::fromUtf8(pending.left(end));
            pending.remove(0, end + 1);
            peer->Run(line);
        }
    });
    if (!peer->rig.session->Connect()) {
        Say(QStringLiteral("error\tconnect"));
        return 1;
    }
    const int result = app.exec();
    // The windows must go while the QApplication still exists.
    peer.reset();
    return result;
}
