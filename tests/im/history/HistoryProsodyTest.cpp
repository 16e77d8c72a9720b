// Logs written by a chat and a room between two sessions on Prosody, shown
// as pages; the preferences window on a connected session; and the XML
// console against the server.
#include "HistoryTestSupport.h"
#include "ProsodyTestSupport.h"
#include "RosterTestSupport.h"
#include "UiTestSupport.h"

#include "LogTransform.h"
#include "TExRichEdit.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TMivoWindows.h"
#include "TSignalDispatcher.h"
#include "TXMLStream.h"
#include "TfmMsgHistory.h"
#include "TfmOptions.h"
#include "TfrmDebug.h"
#include "TfrmGetHistory.h"
#include "TFrmMessageManager.h"
#include "TFrmUserMsgHistory.h"
#include "WindowShot.h"
#include "TXMLTag.h"

#include <QCheckBox>
#include <QLabel>
#include <QListWidget>
#include <QMenu>
#include <QProcess>
#include <QScopeGuard>
#include <QPushButton>
#include <QSignalSpy>
#include <QTextBlock>
#include <QTabWidget>
#include <QTextEdit>
#include <QTreeWidget>
#include <QWebEngineView>
#include <gtest/gtest.h>

namespace {

// Two logged-in sessions on one Prosody, made anew for each test. bob's session is the one whose
// logs and windows are examined; alice is the other side of the talk and the session the console
// watches.
class HistoryProsody : public ProsodySuite
{
protected:
    void SetUp() override
    {
        AddUsers({"alice", "bob"});
        alice = TlsLogin(*prosody, QStringLiteral("alice") + suffix, QStringLiteral("pw"), QStringLiteral("Zarn"));
        bob = TlsLogin(*prosody, QStringLiteral("bob") + suffix, QStringLiteral("pw"), QStringLiteral("Zarn"));
        MainSession = bob->session.get();
        // Available, so that the server delivers to the sessions at once.
        alice->session->SetPresence(QString(), QString(), 0);
        bob->session->SetPresence(QString(), QString(), 0);
    }
    void TearDown() override
    {
        // The order matters: a console listens on alice's session, so it is closed while that
        // session exists, and MainSession is cleared before the bob it points to is deleted.
        CloseDebugConsole();
        MainSession = nullptr;
        alice.reset();
        bob.reset();
    }
    QString room() const { return QStringLiteral("team") + suffix + QStringLiteral("@conference.") + prosody->Domain(); }
    void Send(TJabberSession& from, const QString& xml) { from.Stream()->Send(xml); }

    // bob receives what alice sends in the chat and the room, and logs it
    // with his own replies, as his windows do when they close.
    void Converse()
    {
        QStringList chat;
        QStringList roomLines;
        // bob logs what the server really delivers. Groupchat messages go to the room's lines;
        // others go to the chat's lines unless the body is empty.
        const int packets = bob->session->RegisterCallback(QStringLiteral("/packet/message"), [&](const QString&, TXMLTag* tag) {
            auto message = TJabberMessage::CreateFromTag(*tag);
            // A fixed time makes the log independent of the day on which the test runs.
            message->Time = QDateTime(QDate(2026, 3, 4), QTime(10, 0));
            if (message->MsgType() == u"groupchat")
                roomLines << AddMessageToLog(*bob->session, *message);
            else if (!message->Body().isEmpty())
                chat << AddMessageToLog(*bob->session, *message);
        });
        QString seen;
        QString aliceSeen;
        // The raw text received by both sides is kept to see when a step has been answered; the
        // waits below search it.
        const int data = bob->session->RegisterDataCallback([&](const QString& event, int, const QString& text) {
            if (event == IMConst::EvDataRecv)
                seen += text;
        });
        const int aliceData = alice->session->RegisterDataCallback([&](const QString& event, int, const QString& text) {
            if (event == IMConst::EvDataRecv)
                aliceSeen += text;
        });
        // The listeners hold this frame's lists: they go with it.
        const auto cleanup = qScopeGuard([&] {
            // The guard also runs when an ASSERT below returns early.
            bob->session->UnRegisterCallback(packets);
            bob->session->UnRegisterCallback(data);
            alice->session->UnRegisterCallback(aliceData);
        });
        const QString bobFull = jid("bob") + QStringLiteral("/Zarn");
        // The body carries an escaped tag, which has to stay text through the log and the page.
        for (int i = 1; i <= 3; ++i)
            Send(*alice->session, QStringLiteral("<message to='%1' type='chat'><body>你好 %2 &lt;b&gt;</body></message>").arg(bobFull).arg(i));
        ASSERT_TRUE(WaitUntil([&] { return chat.size() == 3; }));
        // bob's reply is not sent, just logged, and dated a day after the other lines, so the log
        // spans two dates.
        auto reply = TJabberMessage::CreateMsg(jid("alice"), QString(), QStringLiteral("/me waves"), QStringLiteral("chat"));
        reply->Time = QDateTime(QDate(2026, 3, 5), QTime(8, 0));
        chat << AddMessageToLog(*bob->session, *reply);
        WriteXMLLog(*bob->session, jid("alice"), chat);

        // alice makes the room and unlocks it (a new room stays locked
        // until its owner submits a configuration); then bob joins.
        const QString join = QStringLiteral("<presence to='%1/%2'><x xmlns='http://jabber.org/protocol/muc'/></presence>");
        Send(*alice->session, join.arg(room(), alice->session->Username()));
        // alice's own address coming back from the room tells that she is in it; the configuration
        // is sent after that.
        ASSERT_TRUE(WaitUntil([&] { return aliceSeen.contains(room() + u'/' + alice->session->Username()); }));
        Send(*alice->session, QStringLiteral("<iq type='set' to='%1' id='cfg1'><query xmlns='http://jabber.org/protocol/muc#owner'>"
                                             "<x xmlns='jabber:x:data' type='submit'><field var='FORM_TYPE'>"
                                             "<value>http://jabber.org/protocol/muc#roomconfig</value></field></x></query></iq>")
                                  .arg(room()));
        ASSERT_TRUE(WaitUntil([&] { return aliceSeen.contains(QStringLiteral("cfg1")); }));
        Send(*bob->session, join.arg(room(), bob->session->Username()));
        // bob's own address coming from the room shows that he has joined, so alice's next message
        // goes to him as an occupant.
        ASSERT_TRUE(WaitUntil([&] { return seen.contains(room() + u'/' + bob->session->Username()); }));
        Send(*alice->session, QStringLiteral("<message to='%1' type='groupchat'><body>大家好</body></message>").arg(room()));
        ASSERT_TRUE(WaitUntil([&] { return !roomLines.isEmpty(); }));
        WriteXMLLog(*bob->session, room(), roomLines);
    }

    std::unique_ptr<SessionRig> alice;
    std::unique_ptr<SessionRig> bob;
};

// Transforms the log with the style sheet named in its own xml-stylesheet line, since none is
// given on the command line. A missing xsltproc fails the EXPECT and gives empty bytes, which the
// caller has to check.
QByteArray Xsltproc(const QString& file)
{
    QProcess process;
    process.start(QStringLiteral("xsltproc"), {QStringLiteral("--nonet"), file});
    EXPECT_TRUE(process.waitForFinished(30000));
    return process.readAllStandardOutput();
}

TEST_F(HistoryProsody, TheHistoryPageEqualsXsltprocAndDeleteRemovesTheLog)
{
    Converse();
    const QString log = LogPathOf(*bob->session, jid("alice"));
    // An ASSERT that fails inside Converse() leaves just that function, so the test makes sure of
    // the log itself.
    ASSERT_TRUE(QFile::exists(log));
    const QByteArray expected = Xsltproc(log);
    ASSERT_FALSE(expected.isEmpty());
    EXPECT_TRUE(expected.contains("你好 1 &lt;b&gt;"));

    auto* form = ShowMsgHistory(*bob->session, jid("alice"));
    EXPECT_EQ(form->windowTitle(), QStringLiteral("消息管理"));
    // Compared byte for byte: the page and xsltproc must agree in encoding and white space as
    // well.
    EXPECT_EQ(form->PageHtml(), expected);
    EXPECT_EQ(form->PageUrl().scheme(), QStringLiteral("file"));
    QSignalSpy loaded(form, &TfmMsgHistory::pageLoaded);
    // The signal may have been counted already, and wait() would then sit out its 30000 ms for
    // another.
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(30000));
    // The room's log as well, a second window beside the first.
    auto* roomForm = ShowMsgHistory(*bob->session, room());
    EXPECT_EQ(roomForm->PageHtml(), Xsltproc(LogPathOf(*bob->session, room())));

    // A log with the lower-case extension is found.
    ASSERT_TRUE(QFile::rename(log, LogFolder(*bob->session) + MungeName(jid("alice")) + QStringLiteral(".xml")));
    // The file has a new name, so Refresh() must look for the log again instead of reusing the old
    // path.
    form->Refresh();
    EXPECT_EQ(form->PageHtml(), expected);

    form->DeleteLog();
    EXPECT_TRUE(form->LogFile().isEmpty());
    EXPECT_FALSE(QFile::exists(LogFolder(*bob->session) + MungeName(jid("alice")) + QStringLiteral(".xml")));
    EXPECT_EQ(form->PageUrl(), QUrl(QStringLiteral("about:blank")));
    form->DeleteLog();  // nothing left: nothing visible happens
    EXPECT_EQ(form->PageUrl(), QUrl(QStringLiteral("about:blank")));
    // The windows were made on bob's session and must be gone before TearDown() deletes it.
    delete form;
    delete roomForm;
}

TEST_F(HistoryProsody, ALogOrStyleSheetThatDoesNotParseGivesABlankPageAndAToast)
{
    Converse();
    const QString log = LogPathOf(*bob->session, jid("alice"));
    const QString sheet = LogFolder(*bob->session) + QStringLiteral("MivoMsgLog.xsl");
    TfmMsgHistory form(*bob->session);
    // Drops toasts raised so far, so that the counts below start from 0.
    bob->im.windows.toasts.clear();
    // A contact without a log is an ordinary case: the page is blank and no toast appears.
    form.SetJid(QStringLiteral("nobody@x"));
    EXPECT_EQ(form.PageUrl(), QUrl(QStringLiteral("about:blank")));
    EXPECT_TRUE(bob->im.windows.toasts.isEmpty());

    QFile file(sheet);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // A start tag without its end is not well-formed XML, so the sheet fails to parse while the
    // log is still good.
    file.write("<xsl:stylesheet");
    file.close();
    form.SetJid(jid("alice"));
    EXPECT_EQ(form.PageUrl(), QUrl(QStringLiteral("about:blank")));
    ASSERT_EQ(bob->im.windows.toasts.size(), 1);
    EXPECT_TRUE(bob->im.windows.toasts[0].contains(sheet)) << bob->im.windows.toasts[0].toStdString();

    QFile broken(log);
    ASSERT_TRUE(broken.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // The sheet is still broken at this point, yet the toast has to name the log, so a log that
    // does not parse must be reported before the sheet it points to.
    broken.write("<?xml-stylesheet type='text/xsl' href='MivoMsgLog.xsl'?><Log><message>");
    broken.close();
    form.Refresh();
    ASSERT_EQ(bob->im.windows.toasts.size(), 2);
    EXPECT_TRUE(bob->im.windows.toasts[1].contains(log));
}

TEST_F(HistoryProsody, AStyleSheetLineOutsideTheLogsFolderIsNotFollowed)
{
    Converse();
    const QString log = LogPathOf(*bob->session, jid("alice"));
    QFile file(log);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    QByteArray text = file.readAll();
    file.close();
    // replace() does nothing when the text is not found. The page would then be made as usual and
    // the first EXPECT fail, so a change in how the log writes this line shows up here.
    text.replace("href='MivoMsgLog.xsl'", "href='http://127.0.0.1:1/evil.xsl'");
    ASSERT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    file.write(text);
    file.close();
    // Calls the transformation without a window. A refused sheet must give no page at all rather
    // than one without style.
    const TLogPage page = TransformLog(log);
    EXPECT_FALSE(page.Ok);
    EXPECT_TRUE(page.Html.isEmpty());
}

TEST_F(HistoryProsody, ThePickerOffersTheRoomUnderItsJid)
{
    Converse();
    TfrmGetHistory dialog(*bob->session);
    dialog.Fill();
    ASSERT_EQ(dialog.lvRoom()->count(), 1);
    EXPECT_EQ(dialog.lvRoom()->item(0)->text(), QStringLiteral("team") + suffix);
    // The list shows the part before the @, while Jid() has to give back the full address of the
    // room.
    dialog.lvRoom()->item(0)->setSelected(true);
    EXPECT_EQ(dialog.Jid(), room());
    // alice is not in bob's roster: her log is nobody's on the contact page.
    EXPECT_EQ(dialog.lvRoster()->count(), 0);
}

// ---- preferences ---------------------------------------------------------

TJabberRosterItem* Contact(TJabberSession& session, const QString& jid, const QString& name, const QString& subscription,
                           const QString& ask = QString())
{
    return StoreRosterItem(session, *RosterItemTag(jid, name, {}, subscription, ask));
}

TEST_F(HistoryProsody, PreferencesShareListsFollowTheRosterAndTheSpecialEntry)
{
    TJabberSession& s = *bob->session;
    TPrefController& prefs = s.Prefs();
    // The contacts cover the cases of the lists: carol is subscribed both ways, dave has neither a
    // subscription nor a request, erin has a request pending, gw.x has no user part, and the last
    // is bob's own address. Just carol and erin may appear.
    Contact(s, QStringLiteral("carol@x"), QStringLiteral("卡罗"), QStringLiteral("both"));
    Contact(s, QStringLiteral("dave@x"), QStringLiteral("戴夫"), QStringLiteral("none"));
    Contact(s, QStringLiteral("erin@x"), QStringLiteral("艾琳"), QStringLiteral("none"), QStringLiteral("subscribe"));
    Contact(s, QStringLiteral("gw.x"), QStringLiteral("gateway"), QStringLiteral("both"));
    Contact(s, s.BareJID(), QStringLiteral("me"), QStringLiteral("both"));
    prefs.SetStringList(IMConst::PrefUnShares, {QStringLiteral("dave@x"), QStringLiteral("erin@x")});
    prefs.SetBool(IMConst::PrefUnShareNonRoster, false);
    // 16 lacks the low bit, yet it counts as on: the box is ticked, and the form saves it as 1
    // later.
    prefs.SetInt(IMConst::PrefNotifyOnline, 16);
    // Together 0x31, which holds the notice bit 0x01 but not 0x04, so the message box is ticked
    // and the taskbar box is not.
    prefs.SetInt(IMConst::PrefNotifyNormalMsg, 0x01 | 0x10 | 0x20);
    int fired = 0;
    const ScopedCallback saved(s, QStringLiteral("/session/prefs"), [&](const QString&, TXMLTag*) { ++fired; });

    TfmOptions form(s);
    form.Load();
    EXPECT_TRUE(form.Pages()->widget(1)->isEnabled());
    // The empty string stands for the special entry for everyone else; it is in the shared list
    // because PrefUnShareNonRoster is false.
    EXPECT_EQ(TfmOptions::Entries(*form.TntLVShare()), (QStringList{QString(), QStringLiteral("carol@x")}));
    EXPECT_EQ(TfmOptions::Entries(*form.TntLVUnShare()), QStringList{QStringLiteral("erin@x")});
    EXPECT_EQ(form.TntLVShare()->topLevelItem(0)->text(0), TfmOptions::EveryoneElse);
    EXPECT_TRUE(form.TntLVShare()->topLevelItem(0)->font(0).bold());
    EXPECT_TRUE(form.chkOnlineNotice()->isChecked());
    EXPECT_TRUE(form.chkMessageNotice()->isChecked());
    EXPECT_FALSE(form.chkNoticeTaskbar()->isChecked());

    // The special entry to the blocked list, first.
    form.TntLVShare()->setCurrentItem(form.TntLVShare()->topLevelItem(0));
    // Button2 moves the current entry from the shared to the blocked list; Button1 below moves it
    // back.
    form.Button2()->click();
    EXPECT_EQ(TfmOptions::Entries(*form.TntLVUnShare()), (QStringList{QString(), QStringLiteral("erin@x")}));
    form.chkNoticeTaskbar()->setChecked(true);
    // Saves the form. However many preferences change, /session/prefs must fire once.
    form.Button6()->click();
    EXPECT_EQ(fired, 1);
    EXPECT_TRUE(prefs.GetBool(IMConst::PrefUnShareNonRoster));
    // dave ("none", no request) is in neither list and leaves UnShares.
    EXPECT_EQ(prefs.FillStringList(IMConst::PrefUnShares), QStringList{QStringLiteral("erin@x")});
    EXPECT_EQ(prefs.GetInt(IMConst::PrefNotifyOnline), 1);
    // One pair of boxes serves all four keys: 0x01 for the notice plus 0x04 for the taskbar gives
    // 0x05. The old bits 0x10 and 0x20 are dropped, and PrefNotifyOnline above gets 1 without
    // 0x04.
    for (const char* key : {"notify_normalmsg", "notify_chatactivity", "notify_roomactivity", "notify_newchat"})
        EXPECT_EQ(prefs.GetInt(QString::fromLatin1(key)), 0x05) << key;

    // And back.
    form.TntLVUnShare()->setCurrentItem(form.TntLVUnShare()->topLevelItem(0));
    form.Button1()->click();
    EXPECT_EQ(TfmOptions::Entries(*form.TntLVShare()).first(), QString());
    form.Apply();
    EXPECT_EQ(fired, 2);
    EXPECT_FALSE(prefs.GetBool(IMConst::PrefUnShareNonRoster));
}

TEST_F(HistoryProsody, OfflineTheSharePageIsDisabledAndUntouched)
{
    TJabberSession& s = *bob->session;
    s.Disconnect();
    // Disconnecting may finish later, through the event loop. The form depends on the state of the
    // session when it loads, so the test waits first.
    ASSERT_TRUE(WaitUntil([&] { return !s.Active(); }));
    TPrefController& prefs = s.Prefs();
    // Stored values that the empty lists must not overwrite when the form is applied.
    prefs.SetStringList(IMConst::PrefUnShares, {QStringLiteral("dave@x")});
    prefs.SetBool(IMConst::PrefUnShareNonRoster, true);
    TfmOptions form(s);
    form.Load();
    EXPECT_FALSE(form.Pages()->widget(1)->isEnabled());
    EXPECT_EQ(form.TntLVShare()->topLevelItemCount() + form.TntLVUnShare()->topLevelItemCount(), 0);
    // Flips the box so that Apply() has a real change to save; this proves that it ran and left
    // the share settings alone.
    form.chkNoticeSound()->setChecked(!prefs.GetBool(IMConst::PrefNotifySounds));
    const bool sound = form.chkNoticeSound()->isChecked();
    form.Apply();
    EXPECT_EQ(prefs.FillStringList(IMConst::PrefUnShares), QStringList{QStringLiteral("dave@x")});
    EXPECT_TRUE(prefs.GetBool(IMConst::PrefUnShareNonRoster));
    EXPECT_EQ(prefs.GetBool(IMConst::PrefNotifySounds), sound);
}

// ---- the XML console -------------------------------------------------------

class Console : public HistoryProsody
{
protected:
    // Opens a console on alice's session. The window is left to TearDown(), where
    // CloseDebugConsole() is called, except in the test that deletes it itself.
    TfrmDebug* Open()
    {
        TfrmDebug* console = new TfrmDebug(*alice->session);
        console->show();
        return console;
    }
    static QStringList Lines(const TfrmDebug& console)
    {
        QStringList lines;
        // The text ends with a line break, so the document has one empty block after the last
        // line: three lines make four blocks. A block with no successor is therefore left out.
        for (QTextBlock b = console.MsgDebug()->document()->begin(); b.isValid(); b = b.next())
            if (b.next().isValid())
                lines << b.text();
        return lines;
    }
    // Colour of the first line with this beginning, taken from its first piece of text. Without
    // such a line the colour is invalid and equals none of the expected ones.
    static QColor ColorOf(const TfrmDebug& console, const QString& start)
    {
        for (QTextBlock b = console.MsgDebug()->document()->begin(); b.isValid(); b = b.next())
            if (b.text().startsWith(start))
                return b.begin().fragment().charFormat().foreground().color();
        return {};
    }
    static int Count(const TfrmDebug& console, const QString& start)
    {
        int n = 0;
        for (const QString& line : Lines(console))
            n += line.startsWith(start);
        return n;
    }
    // Goes the way of typed input: the text is put in the box and sent from there, so slash
    // commands and XML take the same path.
    void Type(TfrmDebug& console, const QString& text)
    {
        console.MemoSend()->setPlainText(text);
        console.SendInput();
    }
};

TEST_F(Console, ShowsTrafficInItsColoursButNoKeepAlive)
{
    TfrmDebug* console = Open();
    EXPECT_EQ(console->windowTitle(), QStringLiteral("调试器"));
    EXPECT_EQ(console->lblJID()->text(), jid("alice") + QStringLiteral("/Zarn"));
    // A lone blank is a keep-alive. It goes out before the query, so the count of one SENT line
    // below shows that it was left out.
    Send(*alice->session, QStringLiteral(" "));
    Type(*console, QStringLiteral("<iq type='get' to='%1' id='v1'><query xmlns='jabber:iq:version'/></iq>").arg(prosody->Domain()));
    // The answer may come in several pieces, so the RECV lines are joined before the id is
    // searched.
    ASSERT_TRUE(WaitUntil([&] { return Lines(*console).filter(QStringLiteral("RECV: ")).join(u' ').contains(QStringLiteral("v1")); }));
    const QStringList lines = Lines(*console);
    EXPECT_EQ(Count(*console, QStringLiteral("SENT: ")), 1) << lines.join(u'\n').toStdString();
    EXPECT_TRUE(lines.filter(QStringLiteral("RECV: ")).join(u' ').contains(QStringLiteral("v1")));
    EXPECT_TRUE(lines.filter(QStringLiteral("RECV: ")).join(u' ').contains(QStringLiteral("jabber:iq:version")));
    EXPECT_EQ(ColorOf(*console, QStringLiteral("SENT: ")), QColor(0, 0, 255));
    EXPECT_EQ(ColorOf(*console, QStringLiteral("RECV: ")), QColor(0, 128, 0));
    // The input box keeps what was sent.
    EXPECT_TRUE(console->MemoSend()->toPlainText().contains(QStringLiteral("v1")));
}

TEST_F(Console, KeepsFiveHundredLines)
{
    TfrmDebug* console = Open();
    for (int i = 0; i < 501; ++i)
        console->DataEvent(IMConst::EvDataRecv, QStringLiteral("line %1").arg(i));
    EXPECT_EQ(console->LineCount(), 500);
    EXPECT_EQ(Lines(*console).first(), QStringLiteral("RECV: line 1"));
    EXPECT_EQ(Lines(*console).last(), QStringLiteral("RECV: line 500"));
}

TEST_F(Console, CommandsPrintRedLines)
{
    TfrmDebug* console = Open();
    Type(*console, QStringLiteral("/help"));
    EXPECT_EQ(Lines(*console), (QStringList{QStringLiteral("/dispcount"), QStringLiteral("/dispdump"), QStringLiteral("/args")}));
    EXPECT_EQ(ColorOf(*console, QStringLiteral("/dispcount")), QColor(255, 0, 0));
    // Cleared between commands so that Lines() holds the output of one command.
    console->MsgDebug()->clear();
    Type(*console, QStringLiteral("/unknown"));
    EXPECT_EQ(console->LineCount(), 0);

    Type(*console, QStringLiteral("/dispcount"));
    EXPECT_EQ(Lines(*console),
              QStringList{QStringLiteral("Dispatcher listener count: %1").arg(alice->session->Dispatcher().TotalCount())});
    console->MsgDebug()->clear();
    Type(*console, QStringLiteral("/dispdump"));
    const QStringList dump = Lines(*console);
    EXPECT_TRUE(dump.contains(QStringLiteral("SIGNAL: /session of class: TBasicSignal"))) << dump.join(u'\n').toStdString();
    EXPECT_TRUE(dump.contains(QStringLiteral("-----------------------------------")));
    // The listener's id is not fixed, so a pattern is used, anchored at both ends to cover the
    // whole line.
    EXPECT_FALSE(dump.filter(QRegularExpression(QStringLiteral("^LID: \\d+, /session, TfrmDebug$"))).isEmpty())
        << dump.join(u'\n').toStdString();
    // The console has two listeners, as ShowsDisconnectedAndDropsItsListenersWhenClosed counts, so
    // at least two lines must name it.
    EXPECT_FALSE(dump.filter(QRegularExpression(QStringLiteral("^LID: \\d+, .*, TfrmDebug$"))).size() < 2);

    console->MsgDebug()->clear();
    // The value after -p must be printed as asterisks; the switch itself and the other arguments
    // appear as they are.
    console->SetArguments({QStringLiteral("/opt/zarn/bin/zarn"), QStringLiteral("-p"), QStringLiteral("secret"), QStringLiteral("-d")});
    Type(*console, QStringLiteral("/args"));
    EXPECT_EQ(Lines(*console), (QStringList{QStringLiteral("/opt/zarn/bin/zarn"), QStringLiteral("-p"), QStringLiteral("***"),
                                            QStringLiteral("-d")}));
}

TEST_F(Console, AMalformedTextIsNotSentAndTheStreamStaysUp)
{
    TfrmDebug* console = Open();
    QStringList sent;
    // Listens to the session's own send events, so the check does not rest on what the console
    // says about itself.
    const int listener = alice->session->RegisterDataCallback([&](const QString& event, int, const QString& text) {
        if (event == IMConst::EvDataSend)
            sent << text;
    });
    const auto cleanup = qScopeGuard([&] { alice->session->UnRegisterCallback(listener); });
    // Unclosed elements sent raw would make the server end the stream, since XMPP requires
    // well-formed XML; the text has to be stopped before that.
    Type(*console, QStringLiteral("<message to='%1'><body>unclosed").arg(jid("bob")));
    EXPECT_TRUE(sent.isEmpty());
    ASSERT_EQ(console->LineCount(), 1);
    EXPECT_TRUE(Lines(*console).first().startsWith(QStringLiteral("Not sent: ")));
    EXPECT_EQ(ColorOf(*console, QStringLiteral("Not sent: ")), QColor(255, 0, 0));
    // A template with a fresh id, answered.
    QAction* iqGet = console->PopupMenu1()->findChild<QAction*>(QStringLiteral("popIQGet"));
    ASSERT_NE(iqGet, nullptr);
    iqGet->trigger();
    QString typed = console->MemoSend()->toPlainText();
    EXPECT_TRUE(typed.startsWith(QStringLiteral("<iq type=\"get\" to=\"\" id=\"jcl_"))) << typed.toStdString();
    // The template comes with empty to and xmlns attributes; both are filled so that the server
    // has something to answer. replace() changes typed itself.
    typed.replace(QStringLiteral("to=\"\""), QStringLiteral("to=\"%1\"").arg(prosody->Domain()))
        .replace(QStringLiteral("xmlns=\"\""), QStringLiteral("xmlns=\"jabber:iq:version\""));
    Type(*console, typed);
    // Cut at the double quotes, the text gives get as part 1, the domain as part 3 and the id as
    // part 5.
    const QString id = typed.section(u'"', 5, 5);
    ASSERT_TRUE(WaitUntil([&] { return Lines(*console).filter(QStringLiteral("RECV: ")).join(u' ').contains(id); }));
    EXPECT_TRUE(alice->session->Active());
}

TEST_F(Console, ShowsDisconnectedAndDropsItsListenersWhenClosed)
{
    // The count before opening is the measure: the console adds two listeners and must take both
    // away when deleted.
    const int before = alice->session->Dispatcher().TotalCount();
    TfrmDebug* console = Open();
    EXPECT_EQ(alice->session->Dispatcher().TotalCount(), before + 2);
    alice->session->Disconnect();
    ASSERT_TRUE(WaitUntil([&] { return console->lblJID()->text() == QStringLiteral("(Disconnected)"); }));
    // Nothing is sent without a stream.
    Type(*console, QStringLiteral("<presence/>"));
    EXPECT_TRUE(Lines(*console).last().startsWith(QStringLiteral("Not sent: ")));
    delete console;
    EXPECT_EQ(alice->session->Dispatcher().TotalCount(), before);
}

} // namespace

namespace {

// Pictures of the six windows when ZARN_SHOT_DIR names a folder (run under
// xvfb-run with "-platform xcb").
TEST_F(HistoryProsody, PicturesOfTheWindows)
{
    if (qEnvironmentVariable("ZARN_SHOT_DIR").isEmpty())
        GTEST_SKIP() << "ZARN_SHOT_DIR not set";
    Converse();
    TJabberSession& s = *bob->session;
    Contact(s, jid("alice"), QStringLiteral("爱丽丝"), QStringLiteral("both"));
    Contact(s, QStringLiteral("carol@x"), QStringLiteral("卡罗"), QStringLiteral("both"));
    s.Roster().AddGroup(QStringLiteral("同事"));
    // Find() has an item to return because alice was stored just above. The group gives the
    // message manager below a branch with a contact in it.
    s.Roster().Find(jid("alice"))->Groups = {QStringLiteral("同事")};
    s.Prefs().SetStringList(IMConst::PrefUnShares, {QStringLiteral("carol@x")});

    TfmOptions options(s);
    options.Load();
    ShootWindow(options, QStringLiteral("options-notice.png"));
    options.Pages()->setCurrentIndex(1);
    ShootWindow(options, QStringLiteral("options-share.png"));

    auto* history = ShowMsgHistory(s, jid("alice"));
    QSignalSpy loaded(history, &TfmMsgHistory::pageLoaded);
    ASSERT_TRUE(loaded.count() > 0 || loaded.wait(30000));
    // The page is loaded but perhaps not painted yet; the pause runs the event loop before the
    // grab.
    QTest::qWait(500);
    history->grab().save(qEnvironmentVariable("ZARN_SHOT_DIR") + QStringLiteral("/history.png"));
    delete history;

    QWidget panel;
    panel.resize(420, 520);
    ShowUserMsgHistory(s, &panel, jid("alice"));
    ShootWindow(panel, QStringLiteral("contact-manager.png"));

    TFrmMessageManager* manager = ShowMessageManager(s);
    manager->TreeUser()->expandAll();
    // Needs a first branch with an entry in it; child(0) gives null otherwise, and the second call
    // would go through it.
    manager->TreeUser()->setCurrentItem(manager->RootNode()->child(0)->child(0));
    ShootWindow(*manager, QStringLiteral("message-manager.png"));
    delete manager;

    TfrmGetHistory picker(s);
    picker.Fill();
    ShootWindow(picker, QStringLiteral("picker.png"));

    TfrmDebug* console = new TfrmDebug(*alice->session);
    console->show();
    console->MemoSend()->setPlainText(QStringLiteral("<iq type='get' to='%1' id='v9'><query xmlns='jabber:iq:version'/></iq>").arg(prosody->Domain()));
    console->SendInput();
    // Waits for received data so that the picture holds both directions; then a line of a third
    // kind is added.
    ASSERT_TRUE(WaitUntil([&] { return console->MsgDebug()->toPlainText().contains(QStringLiteral("RECV: ")); }));
    console->AddLine(QStringLiteral("a DebugMsg line"), TfrmDebug::MsgColor);
    ShootWindow(*console, QStringLiteral("console.png"));
}

} // namespace
