// Two users chat through Prosody, each through real windows: this process
// is "demo", a peer program in its own process is "wang". Messages sent
// before demo's window opened queue and then show in order; typing notices
// flash both ways; formatting and emoticon pictures arrive; presence lines
// and the offline notice show; closing writes both sides to the log.
#include "ProsodyServer.h"
#include "UiTestSupport.h"
#include "MsgDisplay.h"
#include "WindowShot.h"

#include "MessageBus.h"
#include "BusMessage.h"
#include "TChatController.h"
#include "TExRichEdit.h"
#include "TJabberChatList.h"
#include "TJabberRoster.h"
#include "TMessageLog.h"
#include "TfrmChat.h"
#include "TfrmRemove.h"
#include "TfrmRosterWindow.h"
#include "TMsgPageView.h"
#include "TFrmMessageManager.h"
#include "TMsgLogReader.h"
#include "TXMLStream.h"
#include "TXMLTag.h"

#include <QCheckBox>
#include <QComboBox>
#include <QRadioButton>

#include <QFile>
#include <QLabel>
#include <QPlainTextEdit>
#include <QProcess>
#include <QScopeGuard>
#include <QTreeWidget>
#include <QTabWidget>
#include <QTextBlock>
#include <QTextDocument>
#include <QTimer>
#include <QTimeZone>
#include <algorithm>
#include <utility>
#include <gtest/gtest.h>

namespace {

const QString kWang = QStringLiteral("wang@localhost");
const QString kLayla = QStringLiteral("layla@localhost");

// The peer program, driven one command a line.
class PeerProcess
{
public:
    bool Start(quint16 port)
    {
        m_process.setProcessChannelMode(QProcess::SeparateChannels);
        m_process.start(QStringLiteral(ZARN_CHAT_PEER), {QStringLiteral("wang"), QStringLiteral("wang-pw"), QString::number(port)});
        return m_process.waitForStarted(10000) && WaitFor(QStringLiteral("ready"), 20000);
    }
    ~PeerProcess()
    {
        if (m_process.state() == QProcess::Running) {
            m_process.closeWriteChannel();
            if (!m_process.waitForFinished(5000))
                m_process.kill();
            m_process.waitForFinished(2000);
        }
    }
    // Sends the command and waits for its answer; the answer's line.
    QString Do(const QString& command, int ms = 10000)
    {
        m_process.write(command.toUtf8() + '\n');
        const QString name = command.section(u'\t', 0, 0);
        const QString expected = name == u"view" || name == u"state" ? name + u'\t' : QStringLiteral("done ") + name;
        return WaitFor(expected, ms) ? m_last : QString();
    }
    // Waits until a line starting with the prefix arrives; keeps it.
    bool WaitFor(const QString& prefix, int ms)
    {
        bool found = false;
        return WaitUntil(
            [&] {
                if (found)
                    return true;
                m_buffer += m_process.readAllStandardOutput();
                qsizetype end;
                while ((end = m_buffer.indexOf('\n')) >= 0) {
                    const QString line = QString::fromUtf8(m_buffer.left(end));
                    m_buffer.remove(0, end + 1);
                    if (line.startsWith(prefix)) {
                        m_last = line;
                        found = true;
                        return true;
                    }
                }
                return false;
            },
            ms);
    }
    // The peer's conversation view, lines joined by "\n".
    QString View()
    {
        return Do(QStringLiteral("view")).section(u'\t', 1).replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    }
    QByteArray Errors()
    {
        return "exit " + QByteArray::number(m_process.exitCode()) + " state " + QByteArray::number(int(m_process.state())) + ": " +
               m_buffer + m_process.readAllStandardError().right(3000);
    }

private:
    QProcess m_process;
    QByteArray m_buffer;
    QString m_last;
};

class ChatProsodyTest : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        prosody = new ProsodyServer({{QStringLiteral("demo"), QStringLiteral("secret")}, {QStringLiteral("wang"), QStringLiteral("wang-pw")}});
        // A colleague who never logs in, with a name written right to left.
        prosody->SeedRoster(QStringLiteral("demo"), {{kWang, QStringLiteral("王五"), {QStringLiteral("同事")}},
                                                     {kLayla, QStringLiteral("ليلى"), {QStringLiteral("同事")}}});
        prosody->SeedRoster(QStringLiteral("wang"), {{QStringLiteral("demo@localhost"), QStringLiteral("演示"), {QStringLiteral("同事")}}});
    }
    static void TearDownTestSuite()
    {
        delete prosody;
        prosody = nullptr;
    }
    static ProsodyServer* prosody;
};

ProsodyServer* ChatProsodyTest::prosody = nullptr;

// Characters of the view with that property.
bool AnyFragment(const QTextDocument& doc, const std::function<bool(const QTextCharFormat&, const QString&)>& test)
{
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next())
        for (auto it = block.begin(); !it.atEnd(); ++it)
            if (it.fragment().isValid() && test(it.fragment().charFormat(), it.fragment().text()))
                return true;
    return false;
}

int Pictures(const QTextDocument& doc)
{
    int n = 0;
    AnyFragment(doc, [&](const QTextCharFormat& f, const QString& text) {
        if (f.isImageFormat())
            n += int(text.size());
        return false;
    });
    return n;
}

TEST_F(ChatProsodyTest, TwoUsersChatThroughRealWindows)
{
    ASSERT_TRUE(prosody->Started());
    MivoRig demo(prosody->C2SPort());
    TJabberSession& session = demo.session();
    session.Prefs().SetBool(IMConst::PrefLog, true);
    session.Prefs().SetBool(QStringLiteral("warn_closebusy"), false);
    session.Prefs().SetBool(QStringLiteral("timestamp"), false);
    TfrmRosterWindow roster(session);
    session.RegisterCallback(IMConst::EvAuthenticated, [&](const QString&, TXMLTag*) {
        session.Roster().Fetch();
        session.SetPresence(QString(), QString(), 1);
    });
    // What other clients read: the plain bodies that reach demo.
    QStringList bodies;
    session.RegisterDataCallback([&](const QString& event, int, const QString& text) {
        if (event == IMConst::EvDataRecv && text.contains(QStringLiteral("<body>")))
            bodies << text;
    });
    // Until the windows come, the core keeps what arrives with its controller.
    TMessagingWindows::Install(nullptr);
    ASSERT_TRUE(session.Connect());
    ASSERT_TRUE(demo.rig->events->Wait(IMConst::EvAuthenticated, 15000));

    PeerProcess wang;
    ASSERT_TRUE(wang.Start(prosody->C2SPort())) << wang.Errors().toStdString();
    ASSERT_FALSE(wang.Do(QStringLiteral("chat\tdemo@localhost")).isEmpty());
    for (const QString& text : {QStringLiteral("第一条"), QStringLiteral("第二条"), QStringLiteral("第三条")}) {
        ASSERT_FALSE(wang.Do(QStringLiteral("type\t") + text).isEmpty());
        ASSERT_FALSE(wang.Do(QStringLiteral("send")).isEmpty());
    }
    ASSERT_TRUE(WaitUntil([&] {
        const TChatController* c = session.ChatList().FindChat(kWang, QString());
        return c && c->Queue.size() == 3;
    }, 15000));

    // The contact list opens the chat (as another program asks it to).
    demo.windows = &TMivoWindows::Install();
    ipc::MessageBus::Instance().Send(ipc::MessageBus::IdOf(&roster), ipc::kRosterStartChatMessage, 0, QStringList{kWang});
    TfrmChat* chat = FindChatWindow(kWang);
    ASSERT_NE(chat, nullptr);
    const QString shown = chat->MsgList()->toPlainText();
    const qsizetype a = shown.indexOf(QStringLiteral("第一条"));
    const qsizetype b = shown.indexOf(QStringLiteral("第二条"));
    const qsizetype c = shown.indexOf(QStringLiteral("第三条"));
    EXPECT_TRUE(a >= 0 && a < b && b < c) << shown.toStdString();
    EXPECT_EQ(chat->windowTitle(), QStringLiteral("王五 - 对话"));

    // Demo picks a font and types: wang's window flashes " 正在回复..." (wang asked for it).
    QComboBox* fonts = chat->cboFontName();
    ASSERT_GT(fonts->count(), 1);
    const QString family = fonts->itemText((fonts->currentIndex() + 1) % fonts->count());
    fonts->setCurrentText(family);
    emit fonts->textActivated(family);
    chat->MsgOut()->insertPlainText(QStringLiteral("好"));
    ASSERT_TRUE(WaitUntil([&] { return wang.Do(QStringLiteral("state")).startsWith(QStringLiteral("state\t1\t")); }, 10000));
    EXPECT_TRUE(wang.Do(QStringLiteral("state")).endsWith(QStringLiteral(" 正在回复...")));
    chat->MsgOut()->insertPlainText(QStringLiteral("的"));
    chat->SendInput();
    // The emptied input keeps the chosen font, and the bar shows it.
    EXPECT_EQ(fonts->currentText(), family);
    ASSERT_TRUE(WaitUntil([&] { return wang.View().contains(QStringLiteral("好的")); }, 10000));
    EXPECT_TRUE(wang.Do(QStringLiteral("state")).startsWith(QStringLiteral("state\t0\t")));

    // Wang types: demo's window flashes until the message comes.
    ASSERT_FALSE(wang.Do(QStringLiteral("bold")).isEmpty());
    ASSERT_FALSE(wang.Do(QStringLiteral("type\t粗")).isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return chat->timFlash()->isActive(); }, 10000));
    EXPECT_EQ(chat->imgStatus()->toolTip(), QStringLiteral("\u2068王五\u2069 正在回复..."));
    ASSERT_FALSE(wang.Do(QStringLiteral("bold")).isEmpty());
    ASSERT_FALSE(wang.Do(QStringLiteral("italic")).isEmpty());
    ASSERT_FALSE(wang.Do(QStringLiteral("type\t斜")).isEmpty());
    ASSERT_FALSE(wang.Do(QStringLiteral("italic")).isEmpty());
    ASSERT_FALSE(wang.Do(QStringLiteral("color\t#ff0000")).isEmpty());
    ASSERT_FALSE(wang.Do(QStringLiteral("type\t红")).isEmpty());
    ASSERT_FALSE(wang.Do(QStringLiteral("color\t#000000")).isEmpty());
    ASSERT_FALSE(wang.Do(QStringLiteral("size\t20")).isEmpty());
    ASSERT_FALSE(wang.Do(QStringLiteral("type\t大 :) ")).isEmpty());
    ASSERT_FALSE(wang.Do(QStringLiteral("emoticon\t3")).isEmpty());
    ASSERT_FALSE(wang.Do(QStringLiteral("send")).isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return chat->MsgList()->toPlainText().contains(QStringLiteral("大")); }, 10000));
    EXPECT_FALSE(chat->timFlash()->isActive());
    const QTextDocument& doc = *chat->MsgList()->document();
    EXPECT_TRUE(AnyFragment(doc, [](const QTextCharFormat& f, const QString& t) { return t.contains(u'粗') && f.fontWeight() >= QFont::Bold; }));
    EXPECT_TRUE(AnyFragment(doc, [](const QTextCharFormat& f, const QString& t) { return t.contains(u'斜') && f.fontItalic(); }));
    EXPECT_TRUE(AnyFragment(doc, [](const QTextCharFormat& f, const QString& t) {
        return t.contains(u'红') && f.foreground().color() == QColor(Qt::red);
    }));
    EXPECT_TRUE(AnyFragment(doc, [](const QTextCharFormat& f, const QString& t) { return t.contains(u'大') && qRound(f.fontPointSize()) == 20; }));
    // The typed ":)" and the picked emoticon arrive as pictures.
    EXPECT_GE(Pictures(doc), 2);
    // The plain body carries the picked emoticon's code, not a replacement
    // character another client would show as a box.
    {
        ConfigEmoticons();
        const QString code = FindEmoticonImageCode(true, 3);
        ASSERT_FALSE(code.isEmpty());
        const QStringList withBig = bodies.filter(QStringLiteral("大"));
        ASSERT_FALSE(withBig.isEmpty()) << bodies.join(u'\n').toStdString();
        const QString body = withBig.last().mid(withBig.last().indexOf(QStringLiteral("<body>")));
        EXPECT_FALSE(body.contains(QChar::ObjectReplacementCharacter)) << body.toStdString();
        EXPECT_TRUE(body.contains(QStringLiteral("大 :) ") + code.toHtmlEscaped())) << body.toStdString();
    }
    ShootWindow(*chat, QStringLiteral("chat-floating.png"));

    // Presence lines and the notices.
    ASSERT_FALSE(wang.Do(QStringLiteral("presence\taway\t开会")).isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return chat->MsgList()->toPlainText().contains(QStringLiteral(" 已经 开会")); }, 10000));
    EXPECT_EQ(chat->MMState()->toPlainText(), QStringLiteral("\u2068王五\u2069的状态为“\u2068开会\u2069”，也许无法回复。"));
    EXPECT_EQ(chat->SavedStatusImage, 2);

    // Docked as a tab of the main window, the window shows its small close button.
    session.Prefs().SetBool(QStringLiteral("expanded"), true);
    demo.mivo->resize(820, 460);
    demo.mivo->restoreRoster();
    chat->DockForm();
    ASSERT_TRUE(chat->Docked());
    EXPECT_FALSE(chat->btnClose()->isHidden());
    demo.mivo->Tabs()->setCurrentWidget(chat->TabSheet());
    ShootWindow(*demo.mivo->window(), QStringLiteral("chat-docked.png"));
    chat->FloatForm();
    EXPECT_TRUE(chat->btnClose()->isHidden());
    session.Prefs().SetBool(QStringLiteral("expanded"), false);

    // The automation layer sends without showing or logging.
    const int logged = int(chat->LogQueue.size());
    TMessagingWindows::Current().SendChatText(chat, QStringLiteral("自动发送"), QByteArray());
    ASSERT_TRUE(WaitUntil([&] { return wang.View().contains(QStringLiteral("自动发送")); }, 10000));
    EXPECT_FALSE(chat->MsgList()->toPlainText().contains(QStringLiteral("自动发送")));
    EXPECT_EQ(chat->LogQueue.size(), logged);

    ASSERT_FALSE(wang.Do(QStringLiteral("quit")).isEmpty());
    ASSERT_TRUE(WaitUntil([&] { return chat->MsgList()->toPlainText().contains(QStringLiteral(" 已经 脱机")); }, 10000));
    EXPECT_EQ(chat->MMState()->toPlainText(), QStringLiteral("\u2068王五\u2069显示为脱机。他/她下次登录的时候会看到您发的消息。"));
    EXPECT_EQ(chat->SavedStatusImage, 0);

    // Closing writes the conversation, both sides, to the log.
    chat->close();
    RunPosted();
    QFile log(XMLLogFile(session, kWang));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    const QString xml = QString::fromUtf8(log.readAll());
    for (const QString& text : {QStringLiteral("第一条"), QStringLiteral("第三条"), QStringLiteral("好的"), QStringLiteral("粗")})
        EXPECT_TRUE(xml.contains(text)) << text.toStdString();
    EXPECT_TRUE(xml.contains(QStringLiteral("from=\"demo@localhost")));
    EXPECT_TRUE(xml.contains(QStringLiteral("from=\"wang@localhost")));
}

// Wang's messages come live, then two that were held and carry the morning
// they were sent; demo answers under the platform user's display name. The
// log panel ("聊天记录") pages them in time order under the names the chat
// showed, and the log keeps those names. The font bar keeps its family after
// the send. A colleague whose name is written right to left is offline: the
// notice keeps the name apart from the sentence.
TEST_F(ChatProsodyTest, TheLogPanelShowsLateMessagesInTimeOrderUnderTheNamesShown)
{
    ASSERT_TRUE(prosody->Started());
    MivoRig demo(prosody->C2SPort());
    TJabberSession& session = demo.session();
    session.Prefs().SetBool(IMConst::PrefLog, true);
    session.Prefs().SetBool(QStringLiteral("warn_closebusy"), false);
    session.Prefs().SetBool(QStringLiteral("timestamp"), false);
    struct PlatformName
    {
        ~PlatformName() { TMivoWindows::Install().SetPlatformUserName(QString()); }
    } platformName;
    TMivoWindows::Install().SetPlatformUserName(QStringLiteral("演示者"));
    session.RegisterCallback(IMConst::EvAuthenticated, [&](const QString&, TXMLTag*) {
        session.Roster().Fetch();
        session.SetPresence(QString(), QString(), 1);
    });
    ASSERT_TRUE(session.Connect());
    ASSERT_TRUE(WaitUntil([&] { return session.Roster().Fetched(); }, 15000));

    PeerProcess wang;
    ASSERT_TRUE(wang.Start(prosody->C2SPort())) << wang.Errors().toStdString();
    ASSERT_FALSE(wang.Do(QStringLiteral("chat\tdemo@localhost")).isEmpty());
    ASSERT_FALSE(wang.Do(QStringLiteral("type\t晚上好")).isEmpty());
    ASSERT_FALSE(wang.Do(QStringLiteral("send")).isEmpty());
    ASSERT_TRUE(WaitUntil([&] {
        const TChatController* c = session.ChatList().FindChat(kWang, QString());
        return c && (c->Queue.size() == 1 || FindChatWindow(kWang));
    }, 15000));
    // Demo opens the chat, as from the contact list.
    TfrmChat* chat = StartChat(kWang, QString(), true);
    ASSERT_NE(chat, nullptr);
    ASSERT_TRUE(chat->MsgList()->toPlainText().contains(QStringLiteral("晚上好")));

    // Demo answers; the bar still names the font the input box writes in.
    const QString family = chat->cboFontName()->currentText();
    EXPECT_FALSE(family.isEmpty());
    chat->MsgOut()->insertPlainText(QStringLiteral("收到"));
    chat->SendInput();
    EXPECT_EQ(chat->cboFontName()->currentText(), family);
    EXPECT_TRUE(chat->MsgList()->toPlainText().contains(QStringLiteral("演示者 说:")));
    ASSERT_TRUE(WaitUntil([&] { return wang.View().contains(QStringLiteral("收到")); }, 10000));

    // Held since yesterday morning, delivered now.
    const QDate yesterday = QDateTime::currentDateTimeUtc().date().addDays(-1);
    for (const auto& [hour, text] : {std::pair{7, QStringLiteral("早上七点")}, std::pair{8, QStringLiteral("早上八点")}}) {
        const QString stamp = QDateTime(yesterday, QTime(hour, 0), QTimeZone::utc()).toString(Qt::ISODate);
        ASSERT_FALSE(wang.Do(QStringLiteral("delayed\t") + stamp + u'\t' + text).isEmpty());
    }
    ASSERT_TRUE(WaitUntil([&] { return chat->MsgList()->toPlainText().contains(QStringLiteral("早上八点")); }, 10000));

    chat->MsgLogButton()->trigger();
    ASSERT_NE(chat->HistoryPanel(), nullptr);
    const QString shown = chat->HistoryPanel()->PageView()->MsgList()->toPlainText();
    QList<qsizetype> at;
    for (const QString& text : {QStringLiteral("早上七点"), QStringLiteral("早上八点"), QStringLiteral("晚上好"), QStringLiteral("收到")})
        at << shown.indexOf(text);
    EXPECT_FALSE(at.contains(-1)) << shown.toStdString();
    EXPECT_TRUE(std::is_sorted(at.begin(), at.end())) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("演示者 说:"))) << shown.toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("demo 说:"))) << shown.toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("王五 说:"))) << shown.toStdString();
    ShootWindow(*chat, QStringLiteral("chat-log-panel.png"));
    chat->MsgLogButton()->trigger();
    chat->close();
    RunPosted();
    QFile log(XMLLogFile(session, kWang));
    ASSERT_TRUE(log.open(QIODevice::ReadOnly)) << log.fileName().toStdString();
    const QString xml = QString::fromUtf8(log.readAll());
    EXPECT_TRUE(xml.contains(QStringLiteral("fromnick=\"演示者\""))) << xml.toStdString();
    // Wang's messages name demo the same way.
    EXPECT_TRUE(xml.contains(QStringLiteral("tonick=\"演示者\""))) << xml.toStdString();
    EXPECT_FALSE(xml.contains(QStringLiteral("nick=\"demo\""))) << xml.toStdString();

    // The offline colleague with a right-to-left name.
    TfrmChat* layla = StartChat(kLayla, QString(), true);
    ASSERT_NE(layla, nullptr);
    EXPECT_EQ(layla->MMState()->toPlainText(), QStringLiteral("\u2068ليلى\u2069显示为脱机。他/她下次登录的时候会看到您发的消息。"));
    ShootWindow(*layla, QStringLiteral("chat-rtl-offline.png"));
    ASSERT_FALSE(wang.Do(QStringLiteral("quit")).isEmpty());
    CloseAllChats();
}

// What "删除联系人" sends for each choice, as written to the stream.
TEST_F(ChatProsodyTest, RemoveDialogSendsWhatIsChosen)
{
    ASSERT_TRUE(prosody->Started());
    QStringList sent;  // outlives the session, which writes while it goes
    MivoRig demo(prosody->C2SPort());
    TJabberSession& session = demo.session();
    session.RegisterDataCallback([&](const QString& event, int, const QString& text) {
        if (event == IMConst::EvDataSend)
            sent << text;
    });
    ASSERT_TRUE(session.Connect());
    ASSERT_TRUE(demo.rig->events->Wait(IMConst::EvAuthenticated, 15000));
    const struct
    {
        const char* name;
        bool one;
        bool two;
        QString expected;  // a piece of the one stanza sent, empty: nothing
    } rows[] = {
        {"both: the roster item goes", true, true, QStringLiteral("subscription=\"remove\"")},
        {"only mine: unsubscribe", true, false, QStringLiteral("type=\"unsubscribe\"")},
        {"only theirs: unsubscribed", false, true, QStringLiteral("type=\"unsubscribed\"")},
        {"neither: nothing", false, false, QString()},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        sent.clear();
        TfrmRemove dialog(session, QStringLiteral("gone@localhost"), QStringLiteral("同事"));
        dialog.chkRemove1()->setChecked(row.one);
        dialog.chkRemove2()->setChecked(row.two);
        dialog.OkClick();
        // Sent synchronously: the stream's data event has fired by now.
        if (row.expected.isEmpty()) {
            EXPECT_TRUE(sent.isEmpty()) << sent.join(u' ').toStdString();
        } else {
            ASSERT_EQ(sent.size(), 1) << sent.join(u' ').toStdString();
            EXPECT_TRUE(sent.front().contains(row.expected)) << sent.front().toStdString();
            EXPECT_TRUE(sent.front().contains(QStringLiteral("gone@localhost")));
        }
    }
}

// The server refuses a message to an account it does not have and sends it
// back as an error without its body: the chat window says so.
TEST_F(ChatProsodyTest, AMessageTheServerRefusesShowsAsANotice)
{
    ASSERT_TRUE(prosody->Started());
    MivoRig demo(prosody->C2SPort());
    TJabberSession& session = demo.session();
    session.Prefs().SetBool(QStringLiteral("timestamp"), false);
    session.Prefs().SetBool(QStringLiteral("warn_closebusy"), false);
    ASSERT_TRUE(session.Connect());
    ASSERT_TRUE(demo.rig->events->Wait(IMConst::EvAuthenticated, 15000));
    TfrmChat* chat = StartChat(QStringLiteral("nobody@localhost"), QString(), true);
    ASSERT_NE(chat, nullptr);
    chat->MsgOut()->insertPlainText(QStringLiteral("在吗"));
    chat->SendInput();
    EXPECT_TRUE(WaitUntil([&] { return chat->MsgList()->toPlainText().contains(QStringLiteral("消息未能送达: ")); }, 15000))
        << chat->MsgList()->toPlainText().toStdString();
    EXPECT_EQ(chat->Jid, QStringLiteral("nobody@localhost"));
    CloseAllChats();
}

// Text that looks like markup or like an entity goes from wang's window to
// demo's as it was typed: on the wire escaped once, shown as typed, and the
// history file and the message manager give it back as typed.
TEST_F(ChatProsodyTest, MarkupLikeTextIsShownAndKeptAsSent)
{
    ASSERT_TRUE(prosody->Started());
    QString received;  // outlives the session, which reads while it goes
    MivoRig demo(prosody->C2SPort());
    TJabberSession& session = demo.session();
    session.Prefs().SetBool(IMConst::PrefLog, true);
    session.Prefs().SetBool(QStringLiteral("warn_closebusy"), false);
    session.Prefs().SetBool(QStringLiteral("timestamp"), false);
    session.RegisterDataCallback([&](const QString& event, int, const QString& text) {
        if (event == IMConst::EvDataRecv)
            received += text;
    });
    session.RegisterCallback(IMConst::EvAuthenticated, [&](const QString&, TXMLTag*) {
        session.Roster().Fetch();
        session.SetPresence(QString(), QString(), 1);
    });
    ASSERT_TRUE(session.Connect());
    ASSERT_TRUE(WaitUntil([&] { return session.Roster().Fetched(); }, 15000));
    QFile::remove(XMLLogFile(session, kWang));
    TfrmChat* chat = StartChat(kWang, QString(), true);
    ASSERT_NE(chat, nullptr);

    const struct
    {
        const char* name;
        QString text;
        QString wire;  // the body element as it reaches the client
    } rows[] = {
        {"CDATA-like", QStringLiteral("<![CDATA[x]]>"), QStringLiteral("<body>&lt;![CDATA[x]]&gt;</body>")},
        {"escaped ampersand", QStringLiteral("&amp;"), QStringLiteral("<body>&amp;amp;</body>")},
        {"escaped less-than", QStringLiteral("&lt;"), QStringLiteral("<body>&amp;lt;</body>")},
        {"escaped greater-than", QStringLiteral("&gt;"), QStringLiteral("<body>&amp;gt;</body>")},
        {"quotes", QStringLiteral("\"双\" 'single' &quot;"), QString()},
        {"mixed", QStringLiteral("a &amp; <b>粗</b> &lt;![CDATA[ ]]> &#169; 完"), QString()},
    };
    PeerProcess wang;
    ASSERT_TRUE(wang.Start(prosody->C2SPort())) << wang.Errors().toStdString();
    ASSERT_FALSE(wang.Do(QStringLiteral("chat\tdemo@localhost")).isEmpty());
    QStringList sent;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const int before = int(chat->LogQueue.size());
        ASSERT_FALSE(wang.Do(QStringLiteral("type\t") + row.text).isEmpty());
        ASSERT_FALSE(wang.Do(QStringLiteral("send")).isEmpty());
        ASSERT_TRUE(WaitUntil([&] { return int(chat->LogQueue.size()) > before; }, 10000));
        sent << row.text;
        if (!row.wire.isEmpty())
            EXPECT_TRUE(received.contains(row.wire)) << received.right(600).toStdString();
        EXPECT_TRUE(chat->MsgList()->toPlainText().contains(row.text)) << chat->MsgList()->toPlainText().toStdString();
    }
    ASSERT_FALSE(wang.Do(QStringLiteral("quit")).isEmpty());

    // Closing writes the log; its bodies read back as they were typed.
    chat->close();
    RunPosted();
    TMsgLogReader log;
    ASSERT_TRUE(log.OpenFile(XMLLogFile(session, kWang)));
    QStringList stored;
    for (int index : log.Order())
        stored << log.Message(index).Body;
    EXPECT_EQ(stored, sent);

    // The message manager lists them so too.
    TFrmMessageManager* manager = ShowMessageManager(session);
    const auto cleanup = qScopeGuard([] { delete TFrmMessageManager::Instance(); });
    QTreeWidgetItem* contact = nullptr;
    for (int g = 0; g < manager->RootNode()->childCount() && !contact; ++g)
        for (int c = 0; c < manager->RootNode()->child(g)->childCount(); ++c)
            if (manager->RootNode()->child(g)->child(c)->text(0).contains(QStringLiteral("王五")))
                contact = manager->RootNode()->child(g)->child(c);
    ASSERT_NE(contact, nullptr);
    manager->TreeUser()->setCurrentItem(contact);
    const QTreeWidget& list = *manager->PageView()->lvResult();
    QStringList listed;
    for (int i = 0; i < list.topLevelItemCount(); ++i)
        listed << list.topLevelItem(i)->text(3);
    EXPECT_EQ(listed, sent);
}

// Wang's client sends a message of more than a megabyte (the server allows
// it): demo's client refuses it without dropping its connection, says in the
// chat what was refused and why, and tells wang; what follows still comes.
TEST_F(ChatProsodyTest, AnOversizedMessageIsRefusedWithItsReasonAndTheConnectionStays)
{
    ASSERT_TRUE(prosody->Started());
    QString wangReceived;  // outlives wang's session, which reads while it goes
    int drops = 0;         // outlives demo's session, which tells while it goes
    MivoRig demo(prosody->C2SPort());
    TJabberSession& session = demo.session();
    session.Prefs().SetBool(IMConst::PrefLog, true);
    session.Prefs().SetBool(QStringLiteral("warn_closebusy"), false);
    session.Prefs().SetBool(QStringLiteral("timestamp"), false);
    session.RegisterCallback(IMConst::EvAuthenticated, [&](const QString&, TXMLTag*) {
        session.Roster().Fetch();
        session.SetPresence(QString(), QString(), 1);
    });
    session.RegisterCallback(IMConst::EvDisconnected, [&](const QString&, TXMLTag*) { ++drops; });
    ASSERT_TRUE(session.Connect());
    ASSERT_TRUE(WaitUntil([&] { return session.Roster().Fetched(); }, 15000));
    TfrmChat* chat = StartChat(kWang, QString(), true);
    ASSERT_NE(chat, nullptr);

    SessionRig wang(QStringLiteral("wang"), QStringLiteral("wang-pw"), prosody->C2SPort());
    wang.session->RegisterDataCallback([&](const QString& event, int, const QString& text) {
        if (event == IMConst::EvDataRecv)
            wangReceived += text;
    });
    ASSERT_TRUE(wang.session->Connect());
    ASSERT_TRUE(wang.events->Wait(IMConst::EvAuthenticated, 15000));
    const QString message = QStringLiteral("<message to='demo@localhost' type='chat' id='%1'><body>%2</body></message>");
    wang.session->Stream()->Send(message.arg(QStringLiteral("big1"), QString(1048600, u'x')));
    wang.session->Stream()->Send(message.arg(QStringLiteral("after1"), QStringLiteral("之后")));

    ASSERT_TRUE(WaitUntil([&] { return chat->MsgList()->toPlainText().contains(QStringLiteral("之后")); }, 60000))
        << chat->MsgList()->toPlainText().right(300).toStdString();
    const QString shown = chat->MsgList()->toPlainText();
    EXPECT_TRUE(shown.contains(QStringLiteral("\u2068王五\u2069发来的一条消息过大（"))) << shown.right(300).toStdString();
    EXPECT_TRUE(shown.contains(QStringLiteral("KB，上限为 1024 KB），已被拒收。"))) << shown.right(300).toStdString();
    EXPECT_FALSE(shown.contains(QStringLiteral("xxxxxxxx")));
    EXPECT_LT(shown.indexOf(QStringLiteral("已被拒收")), shown.indexOf(QStringLiteral("之后")));
    EXPECT_EQ(drops, 0);
    EXPECT_TRUE(session.Active());
    // Wang is told why, in the error that comes back for that message.
    EXPECT_TRUE(WaitUntil([&] { return wangReceived.contains(QStringLiteral("policy-violation")); }, 15000))
        << wangReceived.right(600).toStdString();
    EXPECT_TRUE(wangReceived.contains(QStringLiteral("id=\"big1\"")) || wangReceived.contains(QStringLiteral("id='big1'")))
        << wangReceived.right(600).toStdString();
    EXPECT_TRUE(wangReceived.contains(IMConst::OversizedBounceText));
    CloseAllChats();
}

} // namespace
