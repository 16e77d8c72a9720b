/*
 * Drives the contact list of a session over faked server traffic: fetching with its retries,
 * pushes, groups and who is online in them, bookmarks, rooms, recent contacts and adding a
 * contact. A test triggers a request, then answers it through the fixture, which copies the id of
 * the last request sent in that namespace, so the request has to go out first. Roster events are
 * gathered as text lines in a shared list, and time moves only when a test advances the rig's
 * clock. The group helper functions are also tested on plain string lists, without a session.
 */
#include "ModelTestSupport.h"
#include "TJabberLastRoster.h"
#include "TJabberPPDB.h"
#include "TJabberRoster.h"

#include <QRegularExpression>

namespace {

class Roster : public ::testing::Test
{
protected:
    // An item event becomes one line of event, JID, nickname, subscription and groups, for example
    // "/roster/item Bob@x|Bobby|both|Friends,Work". Start and end have no item and show the event
    // name alone.
    Roster()
    {
        session().RegisterRosterCallback(TRosterCallback([this](const QString& event, TXMLTag* tag, TJabberRosterItem* item) {
            QString line = event;
            if (item)
                line += u' ' + item->JabberID.Full() + u'|' + item->Nickname() + u'|' + item->Subscription + u'|' +
                        item->Groups.join(u',');
            // Marks an event that came without its XML. The end event is left out of this, as it
            // is not expected to carry any. A failed fetch shows up this way as "/roster/start (no
            // tag)".
            if (!tag && event != IMConst::EvRosterEnd)
                line += QStringLiteral(" (no tag)");
            events << line;
        }));
    }
    TJabberSession& session() { return rig.session(); }
    TJabberRoster& roster() { return session().Roster(); }
    // The id of the last sent iq in that namespace.
    QString LastId(const QString& ns)
    {
        // Takes the last of the sent stanzas that match the namespace. If nothing was sent the id
        // is empty, and the reply built with it belongs to no request.
        const QStringList sent = rig.Sent(ns);
        static const QRegularExpression id(QStringLiteral("id=\"([^\"]*)\""));
        return sent.isEmpty() ? QString() : id.match(sent.last()).captured(1);
    }
    // Answers the latest request in the namespace. Calling it again without a new request repeats
    // the same id, which is how a late duplicate result is made.
    void Reply(const QString& ns, const QString& type, const QString& inner)
    {
        rig.Receive(QStringLiteral("<iq type='%1' id='%2'>%3</iq>").arg(type, LastId(ns), inner));
    }
    void Fetched(const QString& items)
    {
        Reply(IMConst::RosterNS, QStringLiteral("result"), QStringLiteral("<query xmlns='jabber:iq:roster'>%1</query>").arg(items));
    }

    ModelRig rig;
    QStringList events;
};

TEST_F(Roster, FetchResult)
{
    roster().Fetch();
    ASSERT_EQ(rig.Sent(IMConst::RosterNS).size(), 1);
    // One fetch asks for two things, the contacts and the rooms.
    ASSERT_EQ(rig.Sent(IMConst::RoomNS).size(), 1);
    // Each item has its own trap. "Ca?rol" is refused as a name because of the question mark, so
    // the node "carol" stands in; groups that are blank or hold a question mark of either width
    // are dropped, and " Work " is trimmed. The group with the musical sign takes two UTF-16 units
    // for one character and must survive. The item without a JID is skipped, and a gateway has no
    // node to serve as a nickname.
    Fetched(QStringLiteral(
        "<item jid='Bob@x' name='Bobby' subscription='both'><group>Friends</group><group> Work </group></item>"
        "<item jid='carol@x' name='Ca?rol' subscription='none' ask='subscribe'><group>好友</group><group>坏？</group>"
        "<group>a?b</group><group> </group><group>𝄞 Music</group></item>"
        "<item name='no jid'/>"
        "<item jid='alice@localhost' name='me myself'/>"
        "<item jid='alice@elsewhere' name='Namesake' mobile='139'/>"
        "<item jid='gateway.x'/>"));
    // The user's own account is announced last, whatever its place in the result, with its node as
    // the name instead of "me myself" and with subscription "both". The alice on another server is
    // an ordinary contact. A subscription of "none" is kept as an empty text.
    EXPECT_EQ(events, (QStringList{
                          "/roster/start",
                          "/roster/item Bob@x|Bobby|both|Friends,Work",
                          "/roster/item carol@x|carol||好友,𝄞 Music",
                          "/roster/item alice@elsewhere|Namesake||",
                          "/roster/item gateway.x|||",
                          "/roster/item alice@localhost|alice|both|",
                          "/roster/end",
                      }));
    EXPECT_TRUE(roster().Fetched());
    // Six items came in, one of them without a JID. Valid indexes are 0 to 4, so 5 gives null
    // below.
    EXPECT_EQ(roster().Count(), 5);
    EXPECT_EQ(roster().Find(QStringLiteral("BOB@X"))->Nickname(), QStringLiteral("Bobby"));
    EXPECT_EQ(roster().Find(QStringLiteral("carol@x"))->Ask, QStringLiteral("subscribe"));
    EXPECT_EQ(roster().Find(QStringLiteral("alice@elsewhere"))->Mobile, QStringLiteral("139"));
    EXPECT_EQ(roster().Items(5), nullptr);
    EXPECT_EQ(roster().Groups, (QStringList{"Friends", "Work", "好友", "𝄞 Music"}));
    ASSERT_NE(roster().GetGroupMembers(QStringLiteral("好友")), nullptr);
    EXPECT_EQ(roster().GetGroupMembers(QStringLiteral("好友"))->Jids, QStringList{"carol@x"});

    // A late second result changes nothing until the next fetch.
    events.clear();
    // It repeats the id of the request that was already answered, so it must be ignored.
    Fetched(QStringLiteral("<item jid='dave@x'/>"));
    EXPECT_TRUE(events.isEmpty());
    EXPECT_EQ(roster().Find(QStringLiteral("dave@x")), nullptr);
}

TEST_F(Roster, FailedFetchIsAskedAgainAFewTimesThenEndsEmpty)
{
    roster().Fetch();
    // A refusal other than 404 ends it at once.
    Reply(IMConst::RosterNS, QStringLiteral("error"), QStringLiteral("<error code='500'/>"));
    // Start and end are raised even for a failure, so a listener waiting for the end is not left
    // hanging. There was no result, hence no tag at the start.
    EXPECT_EQ(events, (QStringList{"/roster/start (no tag)", "/roster/end"}));
    EXPECT_FALSE(roster().Fetched());

    events.clear();
    // A fetch that ended in failure does not block the next one.
    roster().Fetch();
    const QString legacy404 = QStringLiteral("<error code='404'/>");
    const QString condition404 = QStringLiteral("<error type='cancel'><item-not-found xmlns='urn:ietf:params:xml:ns:xmpp-stanzas'/></error>");
    // Three retries after 1, 2 and 4 seconds, whether the server says 404 or stays silent.
    const int waits[] = {1, 2, 4};
    for (int i = 0; i < 3; ++i) {
        SCOPED_TRACE(i);
        const qsizetype before = rig.Sent(IMConst::RosterNS).size();
        // The middle round lets the request time out; the first and last are refused, once by
        // number and once by condition. All three must lead to a retry.
        if (i == 1)
            rig.rig.clock.Advance(IMConst::RosterTimeoutSeconds);
        else
            Reply(IMConst::RosterNS, QStringLiteral("error"), i == 0 ? legacy404 : condition404);
        // Stop one second short of the wait and find nothing sent, then take the last second and
        // find the request. In the first round this step is 0 seconds long.
        rig.rig.clock.Advance(waits[i] - 1);
        EXPECT_EQ(rig.Sent(IMConst::RosterNS).size(), before);
        rig.rig.clock.Advance(1);
        EXPECT_EQ(rig.Sent(IMConst::RosterNS).size(), before + 1);
        // While retries are pending the listeners hear nothing.
        EXPECT_TRUE(events.isEmpty());
    }
    // The fourth failure in a row uses up the retries and ends the fetch as empty.
    Reply(IMConst::RosterNS, QStringLiteral("error"), legacy404);
    EXPECT_EQ(events, (QStringList{"/roster/start (no tag)", "/roster/end"}));
    rig.rig.clock.Advance(IMConst::RosterTimeoutSeconds + 10);
    // One request from the refused fetch, one from the second and its three retries make 5. The
    // long wait before shows that no further retry was pending.
    EXPECT_EQ(rig.Sent(IMConst::RosterNS).size(), 5);
    // The room list request timed out meanwhile: nothing changed.
    EXPECT_TRUE(roster().Rooms().empty());
}

TEST_F(Roster, Pushes)
{
    // The rows share one roster. A push counts when it has no sender or comes from the user's own
    // bare JID in any case; another resource of the account, or the server itself, is ignored and
    // gets no answer. The second row moves bob from G1 to G2 instead of adding a group. An item
    // without a JID changes nothing but is still acknowledged. The removal line shows "bob" since
    // that push carries no name.
    struct Step
    {
        const char* from;
        const char* item;
        QStringList events;
        bool answered;
    } const steps[] = {
        {nullptr, "<item jid='bob@x' name='Bob'><group>G1</group></item>", {"/roster/item bob@x|Bob||G1"}, true},
        {"alice@LOCALHOST", "<item jid='bob@x' name='Bob'><group>G2</group></item>", {"/roster/item bob@x|Bob||G2"}, true},
        // Anyone else may not touch the roster.
        {"mallory@evil", "<item jid='bob@x' subscription='remove'/>", {}, false},
        {"alice@localhost/other", "<item jid='eve@x'/>", {}, false},
        {"localhost", "<item jid='eve@x'/>", {}, false},
        {nullptr, "<item name='no jid'/>", {}, true},
        {nullptr, "<item jid='bob@x' subscription='remove'/>", {"/roster/item bob@x|bob|remove|"}, true},
    };
    int id = 0;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.item);
        events.clear();
        rig.sent.clear();
        const QString from = s.from ? QStringLiteral(" from='%1'").arg(QString::fromUtf8(s.from)) : QString();
        // The first arg() fills the number into %1, the second call then takes the remaining two
        // markers. The sender text brings its own leading blank, so leaving it out gives a
        // well-formed tag.
        rig.Receive(QStringLiteral("<iq type='set' id='push%1'%2><query xmlns='jabber:iq:roster'>%3</query></iq>")
                        .arg(++id).arg(from, QString::fromUtf8(s.item)));
        EXPECT_EQ(events, s.events);
        EXPECT_EQ(rig.Sent(QStringLiteral("type=\"result\"")).size(), s.answered ? 1 : 0);
        if (s.answered) {
            // The answer has to repeat the id of the push. Being the first stanza since the list
            // was cleared, it is also sent before anything else.
            EXPECT_EQ(rig.sent.value(0), QStringLiteral("<iq id=\"push%1\" type=\"result\"/>").arg(id));
        }
    }
    EXPECT_EQ(roster().Find(QStringLiteral("bob@x")), nullptr);
    EXPECT_EQ(roster().Find(QStringLiteral("eve@x")), nullptr);
    // The groups themselves stay after their last member has gone. G1 was emptied by the move, G2
    // by the removal.
    EXPECT_TRUE(roster().GetGroupMembers(QStringLiteral("G1"))->Jids.isEmpty());
    EXPECT_TRUE(roster().GetGroupMembers(QStringLiteral("G2"))->Jids.isEmpty());
    // Results of the fetch are no pushes.
    events.clear();
    // Its id matches no request, so it is neither an answer nor a push.
    rig.Receive(QStringLiteral("<iq type='result' id='zz'><query xmlns='jabber:iq:roster'><item jid='z@x'/></query></iq>"));
    EXPECT_TRUE(events.isEmpty());
}

TEST_F(Roster, GroupItemsAndMembersOnline)
{
    roster().Fetch();
    Fetched(QStringLiteral("<item jid='bob@x' subscription='both'><group>Friends</group><group>Work</group></item>"
                           "<item jid='carol@x'/>"
                           "<item jid='dave@x'><group>friends</group></item>"
                           "<item jid='icq.x'><group>Friends</group></item>"
                           "<item jid='alice@localhost/Zarn'/>"));
    // Lists the bare JIDs of a group and on the way checks that the count agrees with the list, so
    // the two are compared in each case below.
    auto names = [&](const QString& group, bool online) {
        QStringList out;
        for (TJabberRosterItem* item : roster().GetGroupItems(group, online))
            out << item->JabberID.Full();
        EXPECT_EQ(roster().GroupCount(group, online), out.size());
        return out;
    };
    struct Case
    {
        const char* group;
        bool onlineOnly;
        QStringList expected;
    };
    // "friends" and "Friends" are one group, so dave appears under it. The gateway is a member but
    // is not listed, and neither is the user's own account while no other resource of it is
    // online, which leaves carol alone among the contacts without a group.
    const Case offline[] = {
        {"Friends", false, {"bob@x", "dave@x"}},
        {"Work", false, {"bob@x"}},
        {"其他联系人", false, {"carol@x"}},
        {"Friends", true, {}},
        {"nobody", false, {}},
    };
    for (const Case& c : offline)
        EXPECT_EQ(names(QString::fromUtf8(c.group), c.onlineOnly), c.expected) << c.group;

    // Bob comes online with two resources; the contact stays online until both left.
    auto online = [&](const QString& group) { return roster().GetGroupMembers(group)->Online.value(QStringLiteral("bob@x")); };
    // Online state is kept per group, so bob must be marked in both of his.
    rig.Receive(QStringLiteral("<presence from='bob@x/a'/>"));
    rig.Receive(QStringLiteral("<presence from='bob@x/b'/>"));
    EXPECT_TRUE(online(QStringLiteral("Friends")));
    EXPECT_TRUE(online(QStringLiteral("Work")));
    EXPECT_EQ(names(QStringLiteral("Friends"), true), QStringList{"bob@x"});
    // A push that re-files the contact keeps it online.
    rig.Receive(QStringLiteral("<iq type='set' id='p1'><query xmlns='jabber:iq:roster'><item jid='bob@x' subscription='both'>"
                               "<group>Friends</group><group>Work</group></item></query></iq>"));
    EXPECT_TRUE(online(QStringLiteral("Friends")));
    // One resource has left but the other is still there, so bob stays online.
    rig.Receive(QStringLiteral("<presence from='bob@x/a' type='unavailable'/>"));
    EXPECT_TRUE(online(QStringLiteral("Friends")));
    rig.Receive(QStringLiteral("<presence from='bob@x/b' type='unavailable'/>"));
    EXPECT_FALSE(online(QStringLiteral("Friends")));
    EXPECT_FALSE(online(QStringLiteral("Work")));
    EXPECT_TRUE(names(QStringLiteral("Friends"), true).isEmpty());
    // Unknown contacts change nothing.
    rig.Receive(QStringLiteral("<presence from='zed@x/a'/>"));
    // "Friends" and "friends" are one group with one member list; the push
    // re-filed bob last.
    EXPECT_EQ(roster().GetGroupMembers(QStringLiteral("Friends"))->Jids, (QStringList{"dave@x", "icq.x", "bob@x"}));
    // These compare pointers: any spelling must lead to the very same member list, not to an equal
    // copy.
    EXPECT_EQ(roster().GetGroupMembers(QStringLiteral("friends")), roster().GetGroupMembers(QStringLiteral("FRIENDS")));
    EXPECT_EQ(roster().Groups, (QStringList{"Friends", "Work"}));
    // The user's own account shows while another resource of it is online.
    rig.Receive(QStringLiteral("<presence from='alice@localhost/Phone'/>"));
    // The fetch gave this account as alice@localhost/Zarn, yet it is listed by its bare JID. It
    // has no group, so it joins carol in "其他联系人".
    EXPECT_EQ(names(QStringLiteral("其他联系人"), false), (QStringList{"carol@x", "alice@localhost"}));
}

TEST_F(Roster, AGroupIsOneWhateverItsCaseAndTakesItsLastSpelling)
{
    // The last spelling wins and the list stays sorted by character code, in which capitals come
    // before small letters: adding "team" to Team and Work gives Work, team. The Cyrillic row
    // shows that case is ignored beyond ASCII.
    struct Case
    {
        const char* name;
        QStringList before;
        QString added;
        QStringList after;
    } const cases[] = {
        {"new group", {"Work"}, "Team", {"Team", "Work"}},
        {"same spelling", {"Team", "Work"}, "Team", {"Team", "Work"}},
        {"new spelling replaces the old", {"Team", "Work"}, "team", {"Work", "team"}},
        {"every old spelling goes", {"TEAM", "Team", "Work"}, "team", {"Work", "team"}},
        {"other scripts", {"Команда"}, "КОМАНДА", {"КОМАНДА"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Set directly, so that a list with several spellings can be tried, which AddGroup would
        // not leave behind.
        roster().Groups = c.before;
        roster().AddGroup(c.added);
        EXPECT_EQ(roster().Groups, c.after);
    }
    // A profile's list with two spellings of a group gives one.
    roster().SetGroups({"Team", "team", "其他联系人", "Work"});
    // Here the first spelling is the one that stays, unlike with AddGroup.
    EXPECT_EQ(roster().Groups, (QStringList{"Team", "Work", "其他联系人"}));
    // A known group comes back in its stored spelling, an unknown name just as it was given.
    EXPECT_EQ(roster().GroupName(QStringLiteral("TEAM")), QStringLiteral("Team"));
    EXPECT_EQ(roster().GroupName(QStringLiteral("none")), QStringLiteral("none"));
    EXPECT_TRUE(SameGroup(QStringLiteral("Team"), QStringLiteral("tEAM")));
    EXPECT_EQ(GroupKey(QStringLiteral("Team")), GroupKey(QStringLiteral("TEAM")));
    EXPECT_EQ(IndexOfGroup({"a", "Team"}, QStringLiteral("team")), 1);
}

TEST(RosterGroups, ARenameTakesEverySpellingOfTheGroup)
{
    // The new name takes the place of the first spelling and the others vanish: team, Other, TEAM
    // becomes GroupX, Other. Without a match the result is false and the list is untouched.
    const struct
    {
        const char* name;
        QStringList groups;
        QStringList renamed;
        bool changed;
    } cases[] = {
        {"one spelling", {"Team"}, {"GroupX"}, true},
        {"two spellings", {"Team", "team"}, {"GroupX"}, true},
        {"spellings around another group", {"team", "Other", "TEAM"}, {"GroupX", "Other"}, true},
        {"not a member", {"Other"}, {"Other"}, false},
        {"no group", {}, {}, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The function edits the list in place and the table is const, so it works on a copy.
        QStringList groups = c.groups;
        EXPECT_EQ(RenameGroupIn(groups, QStringLiteral("Team"), QStringLiteral("GroupX")), c.changed);
        EXPECT_EQ(groups, c.renamed);
    }
    // A new spelling of the same group leaves one.
    QStringList groups{"Team", "team"};
    // The new name is itself a spelling of the old group, so a plain search and remove would take
    // it away again. One entry must remain.
    EXPECT_TRUE(RenameGroupIn(groups, QStringLiteral("team"), QStringLiteral("TEAM")));
    EXPECT_EQ(groups, QStringList{"TEAM"});
}

TEST_F(Roster, Bookmarks)
{
    QStringList sessionEvents;
    // Both callbacks write to sessionEvents by reference. It is declared before them and so is
    // destroyed after them.
    const ScopedCallback deleted(session(), QStringLiteral("/session/del-bookmark"), [&](const QString& e, TXMLTag* t) { sessionEvents << e + u' ' + t->XML(); });
    const ScopedCallback listed(session(), QStringLiteral("/roster/bookmark"), [&](const QString& e, TXMLTag* t) { sessionEvents << e + u' ' + t->XML(); });
    // Builds a bookmark for the roster to own; the pointer is handed over in the call to
    // AddBookmark.
    auto bookmark = [](const char* jid, const char* name, const char* nick, bool autojoin) {
        auto b = std::make_unique<TJabberBookmark>();
        b->JID = TJabberID(QString::fromUtf8(jid));
        b->Name = QString::fromUtf8(name);
        b->Nick = QString::fromUtf8(nick);
        b->AutoJoin = autojoin;
        return b;
    };
    roster().AddBookmark(QStringLiteral("room@conf"), bookmark("room@conf", "Room", "", true));
    // The key exists already, so this replaces the first bookmark. The key also decides the JID:
    // other@conf is overwritten by room@conf, while name and nick come from the new one.
    roster().AddBookmark(QStringLiteral("room@conf"), bookmark("other@conf", "Renamed", "me", false));
    ASSERT_EQ(roster().Bookmarks().size(), 1u);
    EXPECT_EQ(roster().Bookmarks()[0].second->JID.Full(), QStringLiteral("room@conf"));
    // What is sent is the complete stored list, not the single change. Automatic joining is
    // written as 0 for false and, as seen further down, as -1 for true.
    EXPECT_TRUE(rig.Sent(IMConst::BookmarksNS).last().endsWith(
              QStringLiteral("type=\"set\"><query xmlns=\"jabber:iq:private\"><storage xmlns=\"storage:bookmarks\">"
                             "<conference autojoin=\"0\" jid=\"room@conf\" name=\"Renamed\"><nick>me</nick></conference></storage></query></iq>")));
    EXPECT_EQ(sessionEvents.last(), QStringLiteral("/roster/bookmark <bm><conference autojoin=\"0\" jid=\"room@conf\" name=\"Renamed\"><nick>me</nick></conference></bm>"));
    roster().AddBookmark(QStringLiteral("b@conf"), bookmark("b@conf", "B", "", true));
    // Either form of an element without children will do, as they mean the same in XML. An empty
    // nick is not written at all.
    EXPECT_TRUE(rig.Sent(IMConst::BookmarksNS).last().contains(u"<conference autojoin=\"-1\" jid=\"b@conf\" name=\"B\"></conference>") ||
                rig.Sent(IMConst::BookmarksNS).last().contains(u"<conference autojoin=\"-1\" jid=\"b@conf\" name=\"B\"/>"));
    roster().RemoveBookmark(QStringLiteral("room@conf"));
    // The event carries the removed bookmark, so a listener can still tell which one it was.
    EXPECT_TRUE(sessionEvents.last().startsWith(u"/session/del-bookmark <bm-delete><conference"));
    roster().RemoveBookmark(QStringLiteral("none"));
    EXPECT_EQ(rig.Sent(IMConst::BookmarksNS).size(), 5);
    EXPECT_EQ(roster().Bookmarks().size(), 1u);

    // Reading: "autojoin" in any of its true forms.
    for (const char* value : {"yes", " TRUE ", "ok", "-1", "1"})
        EXPECT_TRUE(TJabberBookmark(*ParseXml(QStringLiteral("<conference jid='r@c' autojoin='%1'/>").arg(value))).AutoJoin) << value;
    // An empty value is false too. The forms used for writing come back as they were: 0 is refused
    // here and -1 was accepted above.
    for (const char* value : {"0", "no", "false", ""})
        EXPECT_FALSE(TJabberBookmark(*ParseXml(QStringLiteral("<conference jid='r@c' autojoin='%1'/>").arg(value))).AutoJoin) << value;
    const TJabberBookmark read(*ParseXml(QStringLiteral("<url jid='r@c' name='N'><nick>n</nick></url>")));
    // The kind is taken from the element's name, so an entry other than "conference" keeps its
    // type.
    EXPECT_EQ(read.Kind, QStringLiteral("url"));
    EXPECT_EQ(read.Nick, QStringLiteral("n"));

    // The stored list read at login: new keys are taken without writing the
    // list back; a key the roster has keeps its bookmark.
    const int sent = int(rig.Sent(IMConst::BookmarksNS).size());
    // b@conf is known and stays "B", not "Stored B". c@conf/x is new and is filed under its bare
    // JID, with the nick and the automatic joining it came with. The entry without a JID is
    // skipped, so two bookmarks remain.
    roster().TakeStoredBookmarks(*ParseXml(QStringLiteral("<storage xmlns='storage:bookmarks'>"
                                                          "<conference jid='b@conf' name='Stored B'/>"
                                                          "<conference jid='c@conf/x' name='C' autojoin='true'><nick>cc</nick></conference>"
                                                          "<conference name='no jid'/></storage>")));
    EXPECT_EQ(int(rig.Sent(IMConst::BookmarksNS).size()), sent);
    ASSERT_EQ(roster().Bookmarks().size(), 2u);
    EXPECT_EQ(roster().FindBookmark(QStringLiteral("b@conf"))->Name, QStringLiteral("B"));
    const TJabberBookmark* taken = roster().FindBookmark(QStringLiteral("c@conf"));
    ASSERT_NE(taken, nullptr);
    EXPECT_TRUE(taken->AutoJoin);
    EXPECT_EQ(taken->Nick, QStringLiteral("cc"));
}

TEST_F(Roster, RoomsAndRecentContacts)
{
    QStringList roomEvents;
    const ScopedCallback rooms(session(), IMConst::EvRosterRoom, [&](const QString& e, TXMLTag*) { roomEvents << e; });
    roster().FetchRooms();
    Reply(IMConst::RoomNS, QStringLiteral("result"), QStringLiteral("<query xmlns='zarn:iq:room'/>"));
    // An empty room list raises no event.
    EXPECT_TRUE(roomEvents.isEmpty());
    // The first request has been answered, so a new one is needed before the next reply can count.
    roster().FetchRooms();
    Reply(IMConst::RoomNS, QStringLiteral("result"),
          QStringLiteral("<query xmlns='zarn:iq:room'><room jid='Dev@conf.x' name='dev' title='Developers' subject='s'>"
                         "<members><m name='Bob' username='bob' affil='owner'/><m name='Carol' username='carol'/></members></room>"
                         "<room name='no jid'/><room jid='empty@conf.x'/></query>"));
    EXPECT_EQ(roomEvents, QStringList{IMConst::EvRosterRoom});
    // The room without a JID is skipped, while one without name or members is kept.
    ASSERT_EQ(roster().Rooms().size(), 2u);
    const TJabberRoom* dev = roster().FindRoom(QStringLiteral("DEV@conf.x"));
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->Title, QStringLiteral("Developers"));
    ASSERT_EQ(dev->Members.size(), 2u);
    EXPECT_EQ(dev->Members[0].first, QStringLiteral("Dev@conf.x/bob"));
    EXPECT_EQ(dev->Members[0].second->Affiliation, QStringLiteral("owner"));
    // The reply says nothing of the state, so a member starts as offline.
    EXPECT_EQ(dev->Members[1].second->State, QStringLiteral("offline"));

    QStringList recent;
    // The hook has to be in place before the reply arrives, as it is called with the finished
    // list.
    session().SetRecentContactsHook([&](const QStringList& jids) { recent = jids; });
    session().LastRoster().Fetch();
    Reply(IMConst::RecentRosterNS, QStringLiteral("result"),
          QStringLiteral("<query xmlns='zarn:iq:recentroster'><item jid='bob@x/Home'/><item jid='carol@x'/><item/></query>"));
    // The resource is cut off, bob@x/Home to bob@x, and the item without a JID is left out.
    EXPECT_EQ(recent, (QStringList{"bob@x", "carol@x"}));
    EXPECT_EQ(session().LastRoster().Count(), 2);
}

TEST_F(Roster, AddContactThenSubscribe)
{
    // The subscription request goes out only when it was wanted and the server has confirmed the
    // new contact. A refusal or silence must not leave a request behind for a contact that was
    // never stored.
    struct Case
    {
        const char* reply;  // nullptr: the 15-second time-out
        bool subscribe;
        bool subscribed;
    } const cases[] = {
        {"result", true, true},
        {"result", false, false},
        {"error", true, false},
        {nullptr, true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.reply ? c.reply : "timeout");
        rig.sent.clear();
        // Without subscribing, mobile and group are passed empty, which also checks that empty
        // values are left out of the item altogether.
        roster().AddItem(QStringLiteral("bob@x"), QStringLiteral("鲍勃"), c.subscribe ? QStringLiteral("139") : QString(), c.subscribe,
                         c.subscribe ? QStringLiteral("朋友") : QString());
        const QString request = rig.Sent(IMConst::RosterNS).value(0);
        EXPECT_TRUE(request.contains(c.subscribe ? u"<item jid=\"bob@x\" mobile=\"139\" name=\"鲍勃\"><group>朋友</group></item>"
                                                 : u"<item jid=\"bob@x\" name=\"鲍勃\"/>"))
            << request.toStdString();
        if (c.reply)
            Reply(IMConst::RosterNS, QString::fromUtf8(c.reply), QString());
        else
            rig.rig.clock.Advance(IMConst::AddItemTimeoutSeconds);
        EXPECT_EQ(rig.Sent(QStringLiteral("type=\"subscribe\"")).size(), c.subscribed ? 1 : 0);
        // The time-out timer has to be gone however the request ended, by an answer or by running
        // out.
        EXPECT_EQ(rig.rig.clock.Running(), 0);
    }
    // The sent list is cleared at the start of each pass, so this looks at the time-out case: no
    // presence of any type was sent.
    EXPECT_EQ(rig.Sent(QStringLiteral("<presence")), QStringList());
}

} // namespace
