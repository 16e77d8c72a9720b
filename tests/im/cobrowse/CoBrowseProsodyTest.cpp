// Co-browsing between two clients on the Prosody fixture: the follower takes
// the leader's pages, scroll positions, strokes and clearing; new-window
// links open in place; addresses other than web ones, broken texts,
// strangers, blocked senders and silent peers end or change nothing as they
// should.
#include "CoBrowseFixture.h"

#include "IniHive.h"
#include "Registry.h"
#include "TJabberIQ.h"
#include "TXMLStream.h"
#include "TZarnGlobals.h"

#include <QAction>
#include <QComboBox>
#include "TColorBox.h"
#include <QToolBar>
#include <QTest>
#include <QWebEnginePage>

namespace {

QString Last(const QStringList& commands, const QString& name)
{
    for (qsizetype i = commands.size() - 1; i >= 0; --i)
        if (commands[i] == name || commands[i].startsWith(name + u' '))
            return commands[i].mid(name.size()).trimmed();
    return QStringLiteral("<none>");
}

} // namespace

TEST_F(CoBrowseTest, TheViewerFollowsPagesScrollingStrokesAndClearing)
{
    ASSERT_TRUE(Open());
    EXPECT_EQ(leader->windowTitle(), QStringLiteral("共同浏览"));
    EXPECT_EQ(chat->CoBrowseForm, leader.data());
    // The session id is a braced GUID; the viewer belongs to the sender.
    EXPECT_TRUE(IsCoBrowseId(leader->WebId())) << leader->WebId().toStdString();
    EXPECT_EQ(atBob->Commands(), QStringList{QStringLiteral("open")});
    EXPECT_EQ(viewer->ContactJid(), AliceJid);
    EXPECT_FALSE(viewer->Initiator());
    EXPECT_FALSE(viewer->ToolBar()->isEnabled());
    EXPECT_TRUE(leader->ToolBar()->isEnabled());
    ASSERT_NE(viewer->Chat(), nullptr);
    EXPECT_EQ(viewer->Chat()->CoBrowseForm, viewer.data());

    ASSERT_TRUE(Visit("/tall.html", true));
    EXPECT_EQ(Last(atBob->Commands(), CoBrowse::Url), pages.Url("/tall.html"));
    EXPECT_TRUE(leader->VBar()->isEnabled());
    EXPECT_FALSE(viewer->VBar()->isEnabled());
    EXPECT_FALSE(viewer->HBar()->isVisible());

    // A stroke at the top of the page: the golden form of red (10,20)-(30,40).
    leader->Command(QStringLiteral("btnDraw"))->trigger();
    EXPECT_EQ(leader->ColorBox()->Selected(), 0x000000FFu);
    Stroke({{10, 20}, {30, 40}});
    ASSERT_TRUE(Answered());
    EXPECT_EQ(Last(atBob->Commands(), CoBrowse::Draw), QStringLiteral("000000FF0000000A000000140000001E00000028"));
    ASSERT_EQ(viewer->Strokes().size(), 1u);
    EXPECT_EQ(viewer->Strokes()[0].Values, (QList<qint32>{10, 20, 30, 40}));

    // Scrolled by 100 pixels: sent as 16 digits, followed on the other side.
    leader->VBar()->setValue(100);
    ASSERT_TRUE(Answered());
    EXPECT_EQ(Last(atBob->Commands(), CoBrowse::Scroll), QStringLiteral("0000000000000064"));
    EXPECT_TRUE(WaitUntil([&] { return viewer->VBar()->value() == 100 && viewer->Page()->scrollPosition().y() == 100; }));
    ASSERT_TRUE(WaitUntil([&] { return leader->Page()->scrollPosition().y() == 100; }));

    // Strokes are in page coordinates: the window position plus the offset.
    Stroke({{10, 20}, {30, 40}, {50, 45}});
    ASSERT_TRUE(Answered());
    EXPECT_EQ(Last(atBob->Commands(), CoBrowse::Draw),
              QStringLiteral("000000FF0000000A000000780000001E0000008C0000003200000091"));
    ASSERT_EQ(viewer->Strokes().size(), 2u);
    EXPECT_EQ(leader->Strokes().size(), 2u);

    // A one-point stroke is neither sent nor kept.
    const int before = int(atBob->Commands().size());
    Stroke({{70, 70}});
    EXPECT_EQ(leader->Strokes().size(), 2u);
    leader->Command(QStringLiteral("btnClear"))->trigger();
    ASSERT_TRUE(Answered());
    EXPECT_EQ(atBob->Commands().mid(before), QStringList{QStringLiteral("clear")});
    EXPECT_TRUE(viewer->Strokes().empty());
    EXPECT_TRUE(leader->Strokes().empty());

    // A link the leader follows is shared; strokes go with the old page.
    ASSERT_TRUE(leader->Command(QStringLiteral("btnDraw"))->isChecked());
    Stroke({{10, 20}, {30, 40}});
    ASSERT_TRUE(Answered());
    ASSERT_EQ(viewer->Strokes().size(), 1u);
    leader->Page()->runJavaScript(QStringLiteral("document.getElementById('short').click()"));
    ASSERT_TRUE(Loaded(leader, "/short.html", false));
    ASSERT_TRUE(Loaded(viewer, "/short.html", false));
    EXPECT_EQ(Last(atBob->Commands(), CoBrowse::Url), pages.Url("/short.html"));
    EXPECT_TRUE(viewer->Strokes().empty());
    EXPECT_EQ(viewer->CurrentUrl(), pages.Url("/short.html"));
    EXPECT_EQ(viewer->AddressBox()->currentText(), pages.Url("/short.html"));
}

TEST_F(CoBrowseTest, ANewWindowLinkOpensInPlaceAndIsShared)
{
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Visit("/links.html", false));
    const int windows = int(QApplication::topLevelWidgets().size());
    leader->Page()->runJavaScript(QStringLiteral("document.getElementById('blank').click()"));
    ASSERT_TRUE(Loaded(leader, "/tall.html", true));
    ASSERT_TRUE(Loaded(viewer, "/tall.html", true));
    EXPECT_EQ(Last(atBob->Commands(), CoBrowse::Url), pages.Url("/tall.html"));
    EXPECT_EQ(int(QApplication::topLevelWidgets().size()), windows);
    // Loaded once by each side: the hidden page fetched nothing.
    EXPECT_EQ(pages.Hits("/tall.html"), 2);
}

TEST_F(CoBrowseTest, AddressesOtherThanWebOnesEndTheSession)
{
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)"}) {
        SCOPED_TRACE(address);
        ASSERT_TRUE(Open());
        const QString webid = leader->WebId();
        leader->SendCommand(CoBrowse::Url, QString::fromLatin1(address));
        // The follower refuses, says so and closes; the leader hears it.
        ASSERT_TRUE(WaitUntil([&] { return !viewer || viewer->isHidden(); }, 15000));
        EXPECT_EQ(ToastText(), QStringLiteral("同步过程出现错误，共同浏览网页终止。"));
        ASSERT_TRUE(WaitUntil([&] { return !leader; }, 15000));
        EXPECT_EQ(ToastText(), QStringLiteral("对方已经终止共同浏览。"));
        EXPECT_EQ(Last(atAlice->Commands(), CoBrowse::Close), QString());
        RunPosted();
        EXPECT_EQ(TCoBrowseFrom::Find(webid, *bob->session), nullptr);
    }
}

// A web page whose address holds a space or a percent sign, reached by a
// link or typed either way, is shared, encoded as a browser sends it.
enum class Reach { Typed, Link };
struct SpaceCase
{
    const char* name;
    Reach reach;
    // The path typed after the server's address, or the link's id.
    const char* what;
    const char* shared;
};

class CoBrowseSpaces : public CoBrowseTest, public ::testing::WithParamInterface<SpaceCase>
{
};

TEST_P(CoBrowseSpaces, WebPagesWithSpacesAreShared)
{
    const SpaceCase& c = GetParam();
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Visit("/spaces.html", false));
    delete TfrmRiser::Current();
    if (c.reach == Reach::Typed) {
        leader->AddressBox()->setEditText(pages.Url("") + QString::fromUtf8(c.what));
        leader->GoClick();
    } else {
        leader->Page()->runJavaScript(QStringLiteral("document.getElementById('%1').click()").arg(QLatin1String(c.what)));
    }
    const QString shared = pages.Url(c.shared);
    const auto at = [&](TCoBrowseFrom* window) {
        return WaitUntil([&] { return window && QString::fromLatin1(window->Page()->url().toEncoded()) == shared && !window->Loading(); },
                         30000);
    };
    EXPECT_TRUE(at(leader)) << (leader ? leader->Page()->url().toString().toStdString() : "");
    EXPECT_TRUE(at(viewer)) << (viewer ? viewer->Page()->url().toString().toStdString() : "");
    EXPECT_EQ(Last(atBob->Commands(), CoBrowse::Url), shared);
    EXPECT_NE(ToastText(), CoBrowse::ToastNotShared);
    EXPECT_TRUE(leader && viewer && viewer->isVisible());
}

const SpaceCase kSpaceCases[] = {
    {"LinkWithEncodedSpace", Reach::Link, "three", "/page%20three.html"},
    {"LinkWithSpaceInQuery", Reach::Link, "query", "/page2.html?q=a%20b"},
    {"TypedWithSpace", Reach::Typed, "/page three.html", "/page%20three.html"},
    {"TypedEncoded", Reach::Typed, "/page%20three.html", "/page%20three.html"},
    {"TypedQueryWithSpace", Reach::Typed, "/page2.html?q=a b", "/page2.html?q=a%20b"},
};
INSTANTIATE_TEST_SUITE_P(Addresses, CoBrowseSpaces, ::testing::ValuesIn(kSpaceCases),
                         [](const ::testing::TestParamInfo<SpaceCase>& info) { return std::string(info.param.name); });

TEST_F(CoBrowseTest, TheLeaderRefusesALocalAddressAndTheSessionGoesOn)
{
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Visit("/short.html", false));
    const QUrl shown = leader->Page()->url();
    for (const char* address : {"file:///etc/passwd", "javascript:alert(1)", "ftp://127.0.0.1/"}) {
        SCOPED_TRACE(address);
        if (TfrmRiser* toast = TfrmRiser::Current())
            toast->hide();
        leader->AddressBox()->setEditText(QString::fromLatin1(address));
        leader->GoClick();
        EXPECT_EQ(ToastText(), CoBrowse::ToastNotShared);
        // The page never left the shared one, and the refused text is not
        // kept among the typed addresses.
        RunPosted();
        EXPECT_EQ(leader->Page()->url(), shown);
        EXPECT_EQ(leader->AddressBox()->findText(QString::fromLatin1(address)), -1);
    }
    // Bob heard nothing of it, and both windows stay.
    ASSERT_TRUE(VersionAnswered(*alice->session));
    EXPECT_EQ(Last(atBob->Commands(), CoBrowse::Url), pages.Url("/short.html"));
    EXPECT_TRUE(leader);
    EXPECT_TRUE(viewer && viewer->isVisible());
    // A web page after it is shared as ever.
    ASSERT_TRUE(Visit("/tall.html", true));
}

// How one side's client goes: killed (its stream just ends), logging out
// (its session ends cleanly, its window still open), or quitting (the
// program's exit frees its windows without closing them, then its session
// ends).
enum class SideEnd { Killed, LogsOut, Quits };

struct PeerGoneCase
{
    const char* name;
    bool leaderGoes;
    SideEnd end;
};

class CoBrowsePeerGone : public CoBrowseTest, public ::testing::WithParamInterface<PeerGoneCase>
{
};

TEST_P(CoBrowsePeerGone, TheOtherWindowEndsWithItsText)
{
    // A side that ends cleanly says so with its close, and the other reads
    // that its contact ended the session; a killed one only leaves, and the
    // other reads that it went offline.
    const PeerGoneCase& c = GetParam();
    // Contacts: each has the other's presence, and hears it go.
    ASSERT_TRUE(SeeEachOther());
    ASSERT_TRUE(Open());
    SessionRig& gone = c.leaderGoes ? *alice : *bob;
    QPointer<TCoBrowseFrom> stays = c.leaderGoes ? viewer : leader;
    RequestLog& heard = c.leaderGoes ? *atBob : *atAlice;
    if (c.end == SideEnd::Killed) {
        gone.session->Stream()->Disconnect();
    } else {
        if (c.end == SideEnd::Quits)
            delete (c.leaderGoes ? leader : viewer).data();
        gone.session->Disconnect();
    }
    ASSERT_TRUE(WaitUntil([&] { return !stays || stays->isHidden(); }, 15000));
    const bool clean = c.end != SideEnd::Killed;
    EXPECT_EQ(ToastText(), clean ? CoBrowse::ToastPeerClosed : CoBrowse::ToastOffline);
    EXPECT_EQ(heard.Commands().contains(QStringLiteral("close")), clean) << heard.Commands().join(u',').toStdString();
}

INSTANTIATE_TEST_SUITE_P(Sides, CoBrowsePeerGone,
                         ::testing::Values(PeerGoneCase{"LeaderKilled", true, SideEnd::Killed},
                                           PeerGoneCase{"LeaderLoggedOut", true, SideEnd::LogsOut},
                                           PeerGoneCase{"LeaderQuits", true, SideEnd::Quits},
                                           PeerGoneCase{"ViewerKilled", false, SideEnd::Killed},
                                           PeerGoneCase{"ViewerLoggedOut", false, SideEnd::LogsOut},
                                           PeerGoneCase{"ViewerQuits", false, SideEnd::Quits}),
                         [](const ::testing::TestParamInfo<PeerGoneCase>& info) { return std::string(info.param.name); });

TEST_F(CoBrowseTest, ClosingTheViewerClosesTheLeader)
{
    ASSERT_TRUE(Open());
    viewer->close();
    ASSERT_TRUE(WaitUntil([&] { return !leader; }, 15000));
    EXPECT_EQ(ToastText(), QStringLiteral("对方已经终止共同浏览。"));
    EXPECT_EQ(atAlice->Commands(), QStringList{QStringLiteral("close")});
    EXPECT_EQ(chat->CoBrowseForm, nullptr);
    // Bob ended it: the leader does not answer his close with its own.
    ASSERT_TRUE(VersionAnswered(*alice->session));
    EXPECT_FALSE(atBob->Commands().contains(QStringLiteral("close"))) << atBob->Commands().join(u',').toStdString();
}

TEST_F(CoBrowseTest, TwoSessionsKeepTheirOwnStrokesAndPages)
{
    ASSERT_TRUE(Open());
    QPointer<TCoBrowseFrom> firstLeader = leader, firstViewer = viewer;
    ASSERT_TRUE(Visit("/tall.html", true));
    ASSERT_TRUE(Open());
    ASSERT_NE(leader->WebId(), firstLeader->WebId());
    ASSERT_TRUE(Visit("/short.html", false));
    leader->Command(QStringLiteral("btnDraw"))->trigger();
    Stroke({{10, 20}, {30, 40}});
    ASSERT_TRUE(Answered());
    EXPECT_EQ(viewer->Strokes().size(), 1u);
    EXPECT_TRUE(firstViewer->Strokes().empty());
    EXPECT_EQ(firstViewer->Page()->url(), QUrl(pages.Url("/tall.html")));
    EXPECT_EQ(viewer->Page()->url(), QUrl(pages.Url("/short.html")));
}

TEST_F(CoBrowseTest, ClosingTheChatWindowClosesItsCoBrowsing)
{
    ASSERT_TRUE(Open());
    chat->close();
    ASSERT_TRUE(WaitUntil([&] { return !viewer; }, 15000));
    EXPECT_FALSE(leader);
    EXPECT_EQ(ToastText(), QStringLiteral("对方已经终止共同浏览。"));
}

TEST_F(CoBrowseTest, BrokenTextsAreAnsweredAndStrangersIgnored)
{
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Visit("/tall.html", true));
    auto intruder = TlsLogin(*prosody, QStringLiteral("alice"), QStringLiteral("wonder"), QStringLiteral("X"));
    QStringList answered;
    const auto listen = [&](TJabberSession& session) {
        return session.RegisterCallback(QStringLiteral("/packet/iq[@type=\"result\"]"), [&](const QString&, TXMLTag* tag) {
            if (tag)
                answered << tag->GetAttribute(QStringLiteral("id"));
        });
    };
    const int fromAlice = listen(*alice->session);
    const int fromIntruder = listen(*intruder->session);
    const auto send = [&](TJabberSession& session, const QString& id, const QString& webid, const QString& command,
                          const QString& value) {
        auto iq = std::make_unique<TXMLTag>(QStringLiteral("iq"));
        iq->SetAttribute(QStringLiteral("type"), QStringLiteral("set"));
        iq->SetAttribute(QStringLiteral("id"), id);
        iq->SetAttribute(QStringLiteral("to"), BobJid);
        TXMLTag* query = iq->AddTag(QStringLiteral("query"));
        query->SetAttribute(QStringLiteral("xmlns"), IMConst::IqBrowseWebNS);
        query->AddBasicTag(CoBrowse::WebId, webid);
        if (value.isEmpty())
            query->AddTag(command);
        else
            query->AddBasicTag(command, value);
        session.SendTag(std::move(iq));
    };
    QString longStroke = QStringLiteral("000000FF");
    for (int i = 0; i < 2 * (TMivoWebDraw::MaxPoints + 1); ++i)
        longStroke += QStringLiteral("00000010");
    struct Case {
        const char* id;
        bool intruder;
        bool knownId;
        QString command;
        QString value;
        bool answer;
    } const cases[] = {
        {"bad-scroll", false, true, CoBrowse::Scroll, QStringLiteral("00000000000000ZZ"), true},
        {"short-scroll", false, true, CoBrowse::Scroll, QStringLiteral("64"), true},
        {"bad-stroke", false, true, CoBrowse::Draw, QStringLiteral("000000FF0000000A0000001G"), true},
        {"long-stroke", false, true, CoBrowse::Draw, longStroke, true},
        {"nothing", false, true, QStringLiteral("other"), QString(), true},
        {"colour-only", false, true, CoBrowse::Draw, QStringLiteral("000000FF"), true},
        {"unknown-id", false, false, CoBrowse::Url, QStringLiteral("http://127.0.0.1:9/"), false},
        {"stranger-close", true, true, CoBrowse::Close, QString(), false},
        {"stranger-draw", true, true, CoBrowse::Draw, QStringLiteral("000000FF0000000A000000140000001E00000028"), false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.id);
        const QString webid = c.knownId ? leader->WebId() : QStringLiteral("{00000000-0000-0000-0000-000000000001}");
        send(c.intruder ? *intruder->session : *alice->session, QString::fromLatin1(c.id), webid, c.command, c.value);
        // Bob answers in order: what he answers after it, he has handled.
        if (c.intruder)
            ASSERT_TRUE(VersionAnswered(*intruder->session));
        else
            ASSERT_TRUE(VersionAnswered(*alice->session));
        EXPECT_EQ(answered.contains(QString::fromLatin1(c.id)), c.answer);
    }
    ASSERT_TRUE(viewer);
    EXPECT_TRUE(viewer->isVisible());
    // Only the colour-only stroke is kept, without points, never drawn.
    ASSERT_EQ(viewer->Strokes().size(), 1u);
    EXPECT_TRUE(viewer->Strokes()[0].Values.isEmpty());
    EXPECT_EQ(viewer->VBar()->value(), 0);
    alice->session->UnRegisterCallback(fromAlice);
    intruder->session->UnRegisterCallback(fromIntruder);
}

TEST_F(CoBrowseTest, ABlockedSenderOpensNothingAndTheLeaderGivesUp)
{
    bob->session->Prefs().SetStringList(IMConst::PrefBlockers, {QStringLiteral("alice@localhost")});
    ASSERT_TRUE(bob->session->IsBlocked(AliceJid));
    leader = TCoBrowseFrom::OpenCoBrowse(chat, BobJid);
    ASSERT_TRUE(leader);
    // Bob's log of requests hears the open after his route did.
    ASSERT_TRUE(WaitUntil([&] { return atBob->Commands() == QStringList{QStringLiteral("open")}; }, 15000));
    RunPosted();
    EXPECT_EQ(TCoBrowseFrom::Find(leader->WebId(), *bob->session), nullptr);
    EXPECT_EQ(leader->PendingCount(), 1);

    // 30 seconds without an answer.
    alice->clock.Advance(29);
    ASSERT_TRUE(leader);
    EXPECT_TRUE(leader->isVisible());
    alice->clock.Advance(1);
    RunPosted();
    EXPECT_EQ(ToastText(), QStringLiteral("对方没有响应，页面将关闭"));
    EXPECT_TRUE(WaitUntil([&] { return !leader; }));
}

TEST_F(CoBrowseTest, AnErrorAnswerOrAnOfflineContactEndsIt)
{
    leader = TCoBrowseFrom::OpenCoBrowse(chat, QStringLiteral("bob@localhost/Gone"));
    ASSERT_TRUE(leader);
    ASSERT_TRUE(WaitUntil([&] { return !leader; }, 15000));
    EXPECT_EQ(ToastText(), QStringLiteral("出现错误，页面将关闭"));

    // A contact without resource and without presence.
    EXPECT_EQ(TCoBrowseFrom::OpenCoBrowse(chat, QStringLiteral("bob@localhost")), nullptr);
    EXPECT_EQ(ToastText(), QStringLiteral("对方已经脱机，网页将被关闭。"));
    RunPosted();
    for (QWidget* top : QApplication::topLevelWidgets())
        EXPECT_EQ(qobject_cast<TCoBrowseFrom*>(top), nullptr);

    // The chat window's command: on, and only for an online contact.
    QPointer<TfrmChat> bare = new TfrmChat(*alice->session);
    bare->SetJID(QStringLiteral("bob@localhost"));
    ASSERT_NE(bare->Item(QStringLiteral("W1")), nullptr);
    EXPECT_TRUE(bare->Item(QStringLiteral("W1"))->isEnabled());
    bare->Item(QStringLiteral("W1"))->trigger();
    EXPECT_EQ(ToastText(), QStringLiteral("只能与联机用户共同浏览网页"));
    delete bare.data();

    // Through the command, for the full JID: a session starts.
    chat->Item(QStringLiteral("W1"))->trigger();
    ASSERT_NE(chat->CoBrowseForm, nullptr);
    leader = qobject_cast<TCoBrowseFrom*>(chat->CoBrowseForm.data());
    ASSERT_TRUE(leader);
    EXPECT_TRUE(WaitUntil([&] { return TCoBrowseFrom::Find(leader->WebId(), *bob->session) != nullptr; }, 15000));
}

TEST_F(CoBrowseTest, TypedAddressesAreKeptInTheUserHive)
{
    ASSERT_TRUE(Open());
    ASSERT_TRUE(Visit("/short.html", false));
    ASSERT_TRUE(Visit("/tall.html", true));
    const registry::Registry hives(TZarnGlobals::Instance().EtcFolder());
    const registry::IniHive& user = hives.hive(registry::Root::CurrentUser);
    EXPECT_EQ(user.readString(CoBrowse::TypedUrlsKey, QStringLiteral("Url1")), pages.Url("/tall.html"));
    EXPECT_EQ(user.readString(CoBrowse::TypedUrlsKey, QStringLiteral("Url2")), pages.Url("/short.html"));
    // The next window starts with them, newest first.
    TCoBrowseFrom other(*alice->session, true);
    ASSERT_GE(other.AddressBox()->count(), 2);
    EXPECT_EQ(other.AddressBox()->itemText(0), pages.Url("/tall.html"));
    EXPECT_EQ(other.AddressBox()->itemText(1), pages.Url("/short.html"));
    EXPECT_TRUE(other.AddressBox()->currentText().isEmpty());
}

// Pictures of both windows on the tall page after a scroll and two strokes,
// when ZARN_SHOT_DIR names a folder (run with "-platform xcb" under xvfb-run,
// QTWEBENGINE_CHROMIUM_FLAGS=--disable-gpu: Xvfb has no GPU for the engine).
TEST_F(CoBrowseTest, Pictures)
{
    const QString dir = qEnvironmentVariable("ZARN_SHOT_DIR");
    if (dir.isEmpty())
        GTEST_SKIP() << "ZARN_SHOT_DIR not set";
    ASSERT_TRUE(Open());
    leader->move(0, 0);
    viewer->move(820, 0);
    ASSERT_TRUE(Visit("/tall.html", true));
    leader->VBar()->setValue(40);
    ASSERT_TRUE(Answered());
    leader->Command(QStringLiteral("btnDraw"))->trigger();
    Stroke({{40, 60}, {120, 90}, {200, 70}, {260, 140}});
    leader->ColorBox()->Select(0x00FF0000);
    Stroke({{300, 200}, {380, 160}, {460, 220}});
    ASSERT_TRUE(Answered());
    ASSERT_EQ(viewer->Strokes().size(), 2u);
    ASSERT_TRUE(WaitUntil([&] { return viewer->Page()->scrollPosition().y() == 40; }));
    for (TCoBrowseFrom* window : {leader.data(), viewer.data()}) {
        window->raise();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window, 5000));
    }
    // Both pages have painted their heading.
    const auto painted = [](TCoBrowseFrom* window) {
        const QImage image = window->Browser()->grab().toImage();
        for (int y = 0; y < image.height(); y += 2)
            for (int x = 0; x < image.width(); x += 2)
                if (qGray(image.pixel(x, y)) < 64)
                    return true;
        return false;
    };
    EXPECT_TRUE(WaitUntil([&] { return painted(leader) && painted(viewer); }, 15000));
    leader->grab().save(dir + QStringLiteral("/cobrowse-leader.png"));
    viewer->grab().save(dir + QStringLiteral("/cobrowse-viewer.png"));
}
