// The chat window's file panel and its splitter, the commands that follow
// the connection and the server, the own nick, the head after a reconnect,
// refused messages, the formatting bar after sending, the emoticon
// picker's first click and the tool bar at the window's sizes.
#include "RosterTestSupport.h"
#include "UiTestSupport.h"

#include "IMConstants.h"
#include "TExRichEdit.h"
#include "TMessageLog.h"
#include "TJabberProfile.h"
#include "TXMLTagParser.h"
#include "TfrmChat.h"
#include "TfrmEmoticons.h"
#include "TfrmMivo.h"
#include "TfrmProfile.h"
#include "WindowShot.h"

#include <QComboBox>
#include <QLabel>
#include <QMenu>
#include <QMimeData>
#include <QSplitter>
#include <QSplitterHandle>
#include <QTabWidget>
#include <QToolBar>
#include <QToolButton>
#include <QUrl>
#include <QVBoxLayout>
#include <gtest/gtest.h>

namespace {

// The media part's file entry points as the chat window calls them.
struct SentFiles
{
    SentFiles()
    {
        saved = TMivoWindows::Install().MediaHooks();
        TMivoWindows::TMediaHooks hooks = saved;
        hooks.MultiFileState = [](QWidget*) { return 0; };
        hooks.CloseMultiFile = [](QWidget*) {};
        hooks.SendMultiFiles = [this](QWidget* panel, const QString& jid, const QStringList& files) {
            sent << jid + u'|' + files.join(u',');
            // A stand-in for the transfer window, so that pictures show the panel.
            if (!panel->layout()) {
                auto* layout = new QVBoxLayout(panel);
                auto* list = new QLabel(files.join(u'\n'), panel);
                list->setFrameShape(QFrame::Box);
                list->setAlignment(Qt::AlignTop | Qt::AlignLeft);
                layout->addWidget(list);
                list->show();
            }
            return true;
        };
        TMivoWindows::Install().SetMediaHooks(hooks);
    }
    ~SentFiles() { TMivoWindows::Install().SetMediaHooks(saved); }
    TMivoWindows::TMediaHooks saved;
    QStringList sent;
};

std::unique_ptr<TXMLTag> Parse(const QString& xml)
{
    TXMLTagParser parser;
    parser.ParseString(xml, QString());
    return parser.PopTag();
}

class ChatWindowPartsTest : public ::testing::Test
{
protected:
    void SetUp() override
    {
        rig = std::make_unique<MivoRig>();
        session().Prefs().SetBool(QStringLiteral("timestamp"), false);
        session().Prefs().SetBool(QStringLiteral("warn_closebusy"), false);
    }
    void TearDown() override
    {
        CloseAllChats();
        RunPosted();
        rig.reset();
    }
    TJabberSession& session() { return rig->session(); }
    TJabberRosterItem* Contact(const QString& jid, const QString& name)
    {
        return StoreRosterItem(session(), *RosterItemTag(jid, name, {QStringLiteral("同事")}));
    }
    // Drags the file splitter's handle so that the panel would take `panelWidth`.
    static void DragSplitterTo(TfrmChat& chat, int panelWidth)
    {
        QSplitter* splitter = chat.SpFile();
        QSplitterHandle* handle = splitter->handle(1);
        const QPoint start = handle->rect().center();
        const QPoint globalStart = handle->mapToGlobal(start);
        const int targetX = splitter->width() - panelWidth - splitter->handleWidth();
        const QPoint globalEnd = splitter->mapToGlobal(QPoint(targetX, start.y()));
        QMouseEvent press(QEvent::MouseButtonPress, start, globalStart, Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &press);
        QMouseEvent move(QEvent::MouseMove, handle->mapFromGlobal(globalEnd), globalEnd, Qt::NoButton, Qt::LeftButton,
                         Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &move);
        QMouseEvent release(QEvent::MouseButtonRelease, handle->mapFromGlobal(globalEnd), globalEnd, Qt::LeftButton,
                            Qt::NoButton, Qt::NoModifier);
        QCoreApplication::sendEvent(handle, &release);
    }
    // Every command of the tool bar can be reached: its button is shown
    // whole inside the bar, or the bar offers its overflow button.
    static QStringList UnreachableCommands(QToolBar& bar)
    {
        const auto* overflow = bar.findChild<QToolButton*>(QStringLiteral("qt_toolbar_ext_button"));
        const bool overflowShown = overflow && overflow->isVisible();
        QStringList missing;
        for (QAction* action : bar.actions()) {
            if (!action->isVisible() || action->isSeparator())
                continue;
            QWidget* button = bar.widgetForAction(action);
            const bool shown = button && button->isVisible() && bar.rect().contains(button->geometry());
            if (!shown && !overflowShown)
                missing << (action->text().isEmpty() ? action->objectName() : action->text());
        }
        return missing;
    }

    std::unique_ptr<MivoRig> rig;
};

TEST_F(ChatWindowPartsTest, FilePanelSplitterLeavesTheConversation350Pixels)
{
    SentFiles files;
    TfrmChat* chat = StartChat(QStringLiteral("wang@localhost"), QStringLiteral("Zarn"), true);
    ASSERT_TRUE(chat->isWindow());
    ASSERT_NE(chat->SpFile(), nullptr);
    EXPECT_EQ(chat->SpFile()->objectName(), QStringLiteral("SpFile"));
    chat->resize(560, 420);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chat));
    chat->SendFiles({QStringLiteral("/tmp/a.txt")});
    ASSERT_EQ(files.sent.size(), 1);
    // Opened: the window grew by the panel, which takes 270 pixels; the
    // profile panel made way.
    EXPECT_EQ(chat->width(), 830);
    EXPECT_TRUE(chat->PnFile()->isVisible());
    EXPECT_FALSE(chat->PnShow()->isVisible());
    EXPECT_EQ(chat->PnFile()->width(), 270);
    QWidget* conversation = chat->SpFile()->widget(0);

    // Dragged far to the left, the splitter stops where 350 are left.
    DragSplitterTo(*chat, chat->width() - 20);
    EXPECT_GE(conversation->width(), 350);
    EXPECT_LE(chat->PnFile()->width(), chat->width() - 350);
    EXPECT_GT(chat->PnFile()->width(), 400);
    EXPECT_EQ(chat->SpFileCanResize(2000), chat->width() - 350);
    EXPECT_EQ(chat->SpFileCanResize(100), 100);
    ShootWindow(*chat, QStringLiteral("chat-file-panel-limit.png"));
    chat->show();

    // A narrower window keeps the 350 and shrinks the panel.
    chat->resize(700, 420);
    EXPECT_GE(conversation->width(), 350);
    // Closed: the window narrows again, the profile panel is back.
    chat->ShowFilePanel(false);
    EXPECT_FALSE(chat->PnFile()->isVisible());
    EXPECT_TRUE(chat->PnShow()->isVisible());
}

TEST_F(ChatWindowPartsTest, SendFileItemsAndDropsFollowTheConnectionType)
{
    SentFiles files;
    TJabberProfile* profile = session().Prefs().CreateProfile(QStringLiteral("demo"));
    session().ActivateProfile(session().Prefs().IndexOfProfile(QStringLiteral("demo")));
    ASSERT_EQ(session().ActiveProfile(), profile);
    TfrmChat* chat = StartChat(QStringLiteral("wang@localhost"), QStringLiteral("Zarn"), true);
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/e.txt"))});
    const auto accepts = [&] {
        QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
        QCoreApplication::sendEvent(chat, &enter);
        return enter.isAccepted();
    };
    for (const int type : {TJabberProfile::SocketConnection, 1, TJabberProfile::SocketConnection}) {
        SCOPED_TRACE(type);
        profile->ConnectionType = type;
        chat->popContact()->popup(QPoint(0, 0));
        chat->popContact()->hide();
        const bool direct = type == TJabberProfile::SocketConnection;
        EXPECT_EQ(chat->Item(QStringLiteral("mnuSendFile"))->isEnabled(), direct);
        EXPECT_EQ(chat->Item(QStringLiteral("mnuSendFile1"))->isEnabled(), direct);
        EXPECT_EQ(accepts(), direct);
    }
}

TEST_F(ChatWindowPartsTest, FilesDroppedOnADockedChatTakeTheFloatingRoad)
{
    SentFiles files;
    session().Prefs().SetBool(QStringLiteral("expanded"), true);
    rig->mivo->restoreRoster();
    TfrmChat* chat = StartChat(QStringLiteral("wang@localhost"), QStringLiteral("Zarn"), true);
    chat->DockForm();
    ASSERT_TRUE(chat->Docked());
    ASSERT_FALSE(chat->isWindow());
    QMimeData mime;
    mime.setUrls({QUrl::fromLocalFile(QStringLiteral("/tmp/f.txt"))});
    QDragEnterEvent enter(QPoint(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chat, &enter);
    EXPECT_TRUE(enter.isAccepted());
    QDropEvent drop(QPointF(5, 5), Qt::CopyAction, &mime, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(chat, &drop);
    EXPECT_EQ(files.sent, QStringList{QStringLiteral("wang@localhost/Zarn|/tmp/f.txt")});
    EXPECT_TRUE(chat->PnFile()->isVisibleTo(chat));
}

TEST_F(ChatWindowPartsTest, ProfileCommandsOpenTheContactsProfile)
{
    TfrmChat* chat = StartChat(QStringLiteral("wang@localhost/Zarn"), QString(), true);
    for (const char* name : {"mnuProfile", "mnuProfile1"}) {
        SCOPED_TRACE(name);
        QAction* command = chat->Item(QString::fromLatin1(name));
        ASSERT_NE(command, nullptr);
        EXPECT_TRUE(command->isEnabled());
        command->trigger();
        TfrmProfile* profile = nullptr;
        for (QWidget* window : QApplication::topLevelWidgets())
            if (auto* candidate = qobject_cast<TfrmProfile*>(window); candidate && candidate->isVisible())
                profile = candidate;
        ASSERT_NE(profile, nullptr);
        EXPECT_EQ(profile->windowTitle(), QStringLiteral("联系人资料"));
        delete profile;
    }
    // Without the server the bar's copy waits for it; the pop-up's stays.
    session().FireEvent(IMConst::EvDisconnected, nullptr);
    EXPECT_FALSE(chat->Item(QStringLiteral("mnuProfile1"))->isEnabled());
    EXPECT_TRUE(chat->Item(QStringLiteral("mnuProfile"))->isEnabled());
    session().FireEvent(IMConst::EvConnected, nullptr);
    EXPECT_TRUE(chat->Item(QStringLiteral("mnuProfile1"))->isEnabled());
}

TEST_F(ChatWindowPartsTest, OwnLinesCarryThePlatformUsersName)
{
    PlatformSmsValues platform(*rig->windows, QStringLiteral("localhost"), QStringLiteral("alice"));
    for (const QString& name : {QStringLiteral("演示用户"), QString()}) {
        rig->windows->SetPlatformUserName(name);
        TfrmChat* chat = StartChat(QStringLiteral("wang@localhost"), QString(), true);
        chat->MsgOut()->insertPlainText(QStringLiteral("你好"));
        chat->SendInput();
        const QString shown = chat->MsgList()->toPlainText();
        const QString expected = (name.isEmpty() ? session().Username() : name) + QStringLiteral(" 说:");
        EXPECT_TRUE(shown.contains(expected)) << shown.toStdString();
        EXPECT_FALSE(shown.contains(QStringLiteral("alice 说:"))) << shown.toStdString();
        CloseAllChats();
    }
}

// The history lists each message under 来自 and 发往: the user is named
// the same in both, as the chat names the user, whichever way it went.
TEST_F(ChatWindowPartsTest, TheLogNamesTheUserAlikeOnBothSides)
{
    session().Prefs().SetBool(IMConst::PrefLog, true);
    Contact(QStringLiteral("wang@localhost"), QStringLiteral("王五"));
    const QString own = session().BareJID();
    for (const QString& name : {QStringLiteral("Alice"), QString()}) {
        SCOPED_TRACE(name.toStdString());
        rig->windows->SetPlatformUserName(name);
        const QString shown = name.isEmpty() ? session().Username() : name;
        QFile::remove(XMLLogFile(session(), QStringLiteral("wang@localhost")));
        TfrmChat* chat = StartChat(QStringLiteral("wang@localhost"), QString(), true);
        chat->ApplyPrefs();
        const std::unique_ptr<TXMLTag> incoming =
            Parse(QStringLiteral("<message from='wang@localhost/r' to='%1/Zarn' type='chat'><body>来信</body></message>").arg(own));
        chat->MessageEvent(incoming.get());
        chat->MsgOut()->insertPlainText(QStringLiteral("回信"));
        chat->SendInput();
        chat->close();
        RunPosted();
        QFile file(XMLLogFile(session(), QStringLiteral("wang@localhost")));
        ASSERT_TRUE(file.open(QIODevice::ReadOnly)) << file.fileName().toStdString();
        const std::unique_ptr<TXMLTag> log = Parse(QString::fromUtf8(file.readAll()));
        ASSERT_NE(log, nullptr);
        QStringList columns;
        for (const TXMLTag* message : log->QueryTags(QStringLiteral("message")))
            columns << message->GetAttribute(QStringLiteral("fromnick")) + u'>' + message->GetAttribute(QStringLiteral("tonick"));
        EXPECT_EQ(columns, (QStringList{QStringLiteral("王五>") + shown, shown + QStringLiteral(">王五")}));
        CloseAllChats();
        RunPosted();
    }
    rig->windows->SetPlatformUserName(QString());
}

TEST_F(ChatWindowPartsTest, TheHeadNamesTheContactAgainAfterAReconnect)
{
    Contact(QStringLiteral("wang@localhost"), QStringLiteral("王五"));
    TfrmChat* chat = StartChat(QStringLiteral("wang@localhost"), QString(), true);
    EXPECT_EQ(chat->lblNick()->text(), QStringLiteral(" 王五 "));
    // The connection drops: the session forgets the roster, and the stream
    // is back before the roster is.
    session().FireEvent(IMConst::EvDisconnected, nullptr);
    session().Roster().Clear();
    session().FireEvent(IMConst::EvConnected, nullptr);
    const auto item = RosterItemTag(QStringLiteral("wang@localhost"), QStringLiteral("王五"), {QStringLiteral("同事")});
    TJabberRosterItem* stored = StoreRosterItem(session(), *item);
    session().FireRosterEvent(IMConst::EvRosterItem, item.get(), stored);
    EXPECT_EQ(chat->lblNick()->text(), QStringLiteral(" 王五 "));
    EXPECT_EQ(chat->lblJID()->text(), QStringLiteral("<wang@localhost>"));
    EXPECT_EQ(chat->windowTitle(), QStringLiteral("王五 - 对话"));
    // Another contact's item leaves the head alone.
    const auto other = RosterItemTag(QStringLiteral("li@localhost"), QStringLiteral("李四"), {});
    session().FireRosterEvent(IMConst::EvRosterItem, other.get(), StoreRosterItem(session(), *other));
    EXPECT_EQ(chat->lblNick()->text(), QStringLiteral(" 王五 "));
}

TEST_F(ChatWindowPartsTest, AMessageRefusedWithoutItsBodyShowsANotice)
{
    const struct
    {
        const char* error;
        const char* line;
    } cases[] = {
        {"<error type='cancel'><service-unavailable xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>",
         "消息未能送达: service-unavailable"},
        {"<error type='cancel'><item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/>"
         "<text xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'>没有这个资源</text></error>",
         "消息未能送达: item-not-found: 没有这个资源"},
        {"<error code='503'>Service Unavailable</error>", "消息未能送达: Service Unavailable"},
    };
    TfrmChat* chat = StartChat(QStringLiteral("wang@localhost"), QString(), true);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        auto bounce = Parse(QStringLiteral("<message from='wang@localhost/gone' type='error' id='m1'>%1</message>")
                                .arg(QString::fromUtf8(c.error)));
        ASSERT_TRUE(bounce);
        session().FireEvent(IMConst::PacketEvent, bounce.get());
        EXPECT_TRUE(chat->MsgList()->toPlainText().contains(QString::fromUtf8(c.line))) << chat->MsgList()->toPlainText().toStdString();
    }
    // The window stays addressed as it was, and nothing is queued.
    EXPECT_EQ(chat->Jid, QStringLiteral("wang@localhost"));
    EXPECT_TRUE(chat->Controller->Queue.empty());
}

TEST_F(ChatWindowPartsTest, TheFontBoxKeepsShowingTheInputsFontAfterSending)
{
    TfrmChat* chat = StartChat(QStringLiteral("wang@localhost"), QString(), true);
    QComboBox* names = chat->cboFontName();
    ASSERT_GT(names->count(), 1);
    const QString chosen = names->itemText(names->count() - 1);
    names->setCurrentIndex(names->count() - 1);
    emit names->textActivated(chosen);
    chat->cboFontSize()->setCurrentText(QStringLiteral("14"));
    emit chat->cboFontSize()->textActivated(QStringLiteral("14"));
    chat->MsgOut()->setFocus();
    QTest::keyClicks(chat->MsgOut(), QStringLiteral("abc"));
    ASSERT_EQ(names->currentText(), chosen);
    chat->SendInput();
    EXPECT_TRUE(chat->MsgOut()->toPlainText().isEmpty());
    EXPECT_EQ(names->currentText(), chosen);
    EXPECT_EQ(chat->cboFontSize()->currentText(), QStringLiteral("14"));
    // What is typed next still has the chosen font.
    QTest::keyClicks(chat->MsgOut(), QStringLiteral("d"));
    EXPECT_EQ(chat->MsgOut()->currentCharFormat().fontFamilies().toStringList().value(0), chosen);
    EXPECT_EQ(names->currentText(), chosen);
}

TEST_F(ChatWindowPartsTest, ThePickerOpensOnTheFirstClick)
{
    TfrmChat* chat = StartChat(QStringLiteral("wang@localhost"), QString(), true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chat));
    // The user was elsewhere: this is not the current conversation yet.
    QWidget other;
    other.show();
    QApplication::setActiveWindow(&other);
    rig->mivo->CurrentChat = nullptr;
    auto* button = qobject_cast<QToolButton*>(chat->ToolBar()->widgetForAction(chat->EmoticonsButton()));
    ASSERT_NE(button, nullptr);
    // The click shows the picker; the window system then activates the
    // clicked window, which becomes the current conversation.
    QTest::mouseClick(button, Qt::LeftButton);
    TfrmEmoticons* picker = TfrmEmoticons::Instance();
    EXPECT_TRUE(picker->isVisible());
    QApplication::setActiveWindow(chat);
    RunPosted();
    EXPECT_TRUE(picker->isVisible());
    // Another conversation becoming the user's still hides it.
    TfrmChat* second = StartChat(QStringLiteral("li@localhost"), QString(), true);
    QApplication::setActiveWindow(second);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !picker->isVisible(); }, 2000));
}

TEST_F(ChatWindowPartsTest, EveryToolBarCommandCanBeReachedAtTheWindowsSizes)
{
    TfrmChat* chat = StartChat(QStringLiteral("wang@localhost"), QString(), true);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(chat));
    EXPECT_EQ(chat->width(), 560);
    const struct
    {
        QSize size;
        const char* shot;
    } sizes[] = {{QSize(560, 400), "chat-560.png"}, {QSize(1024, 768), "chat-1024x768.png"}, {QSize(200, 300), nullptr}};
    for (const auto& s : sizes) {
        SCOPED_TRACE(s.size.width());
        chat->resize(s.size);
        QCoreApplication::processEvents();
        EXPECT_TRUE(UnreachableCommands(*chat->ToolBar()).isEmpty()) << UnreachableCommands(*chat->ToolBar()).join(u' ').toStdString();
        for (QAction* command : {chat->VideoButton(), chat->AudioButton(), chat->GetSreenButton(), chat->MsgLogButton()})
            EXPECT_TRUE(chat->ToolBar()->actions().contains(command));
        if (s.shot) {
            ShootWindow(*chat, QString::fromLatin1(s.shot));
            chat->show();
        }
    }
}

} // namespace
