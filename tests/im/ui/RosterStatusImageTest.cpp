// The status pictures of contacts in the contact list, the roster tree and
// the picker, one row per case.
#include "RosterStatusImage.h"
#include "RosterTestSupport.h"
#include "TPrefController.h"

#include <gtest/gtest.h>
#include <optional>

namespace {

// One contact and the picture number expected for it in each of the three places. An empty show
// means online and available, which is not the same as no show at all.
struct ImageCase
{
    const char* name;
    const char* jid;
    std::optional<const char*> show;  // none: no presence
    bool pending;
    bool blocked;
    int list, tree, picker;
};

// For ordinary contacts, blocked comes before pending and pending before presence, but the tree
// ignores pending and the picker ignores both. "PendingOnline" shows it: 5 in the list, but 2 for
// away in the other two. Contacts of a gateway, told by the first part of the domain, have
// pictures of their own. Blocked ones there show a single picture in all three places, online or
// not. The domain part must match in full, so msnx gets the ordinary picture.
const ImageCase kImageCases[] = {
    {"Offline", "a@localhost", std::nullopt, false, false, 0, 0, 0},
    {"Available", "a@localhost", "", false, false, 1, 1, 1},
    {"Chat", "a@localhost", "chat", false, false, 1, 1, 1},
    {"Away", "a@localhost", "away", false, false, 2, 2, 2},
    {"ExtendedAway", "a@localhost", "xa", false, false, 6, 6, 6},
    {"DoNotDisturb", "a@localhost", "dnd", false, false, 3, 3, 3},
    {"Pending", "a@localhost", std::nullopt, true, false, 5, 0, 0},
    {"PendingOnline", "a@localhost", "away", true, false, 5, 2, 2},
    {"BlockedOnline", "a@localhost", "", false, true, 14, 14, 1},
    {"BlockedOffline", "a@localhost", std::nullopt, false, true, 15, 15, 0},
    {"BlockedBeforePending", "a@localhost", std::nullopt, true, true, 15, 15, 0},
    {"MsnOffline", "u@msn.localhost", std::nullopt, false, false, 44, 44, 44},
    {"MsnOnline", "u@msn.localhost", "", false, false, 43, 43, 43},
    {"MsnAway", "u@msn.localhost", "away", false, false, 46, 46, 46},
    {"MsnXa", "u@msn.localhost", "xa", false, false, 46, 46, 46},
    {"MsnDnd", "u@msn.localhost", "dnd", false, false, 45, 45, 45},
    {"MsnBlocked", "u@msn.localhost", "", false, true, 47, 47, 47},
    {"MsnBlockedOffline", "u@msn.localhost", std::nullopt, false, true, 47, 47, 47},
    {"OicqOnline", "u@oicq.localhost", "", false, false, 48, 48, 48},
    {"OicqXa", "u@oicq.localhost", "xa", false, false, 51, 51, 51},
    {"IcqPending", "u@icq.localhost", std::nullopt, true, false, 5, 54, 54},
    {"IcqDnd", "u@icq.localhost", "dnd", false, false, 55, 55, 55},
    {"AimDnd", "u@aim.localhost", "dnd", false, false, 60, 60, 60},
    {"AimBlocked", "u@aim.localhost", std::nullopt, false, true, 62, 62, 62},
    {"YahooOnline", "u@yahoo.localhost", "", false, false, 63, 63, 63},
    {"YahooAway", "u@yahoo.localhost", "away", false, false, 66, 66, 66},
    {"NotAGateway", "u@msnx.localhost", "", false, false, 1, 1, 1},
};

class StatusImageTest : public ::testing::TestWithParam<ImageCase>
{
};

TEST_P(StatusImageTest, PicturesOfTheListTreeAndPicker)
{
    const ImageCase& c = GetParam();
    RosterRig r;
    // A pending contact is one whose item carries ask="subscribe", here together with the
    // subscription "both".
    TJabberRosterItem* item = r.Contact(QString::fromUtf8(c.jid), QStringLiteral("A"), {QStringLiteral("g")}, QStringLiteral("both"),
                                        c.pending ? QStringLiteral("subscribe") : QString());
    // Blocking is kept in the preferences as a list of JIDs and not in the roster item, so it has
    // to be set apart from the contact.
    if (c.blocked)
        r.session.Prefs().SetStringList(QStringLiteral("blockers"), {QString::fromUtf8(c.jid)});
    if (c.show)
        r.Online(QString::fromUtf8(c.jid), QString::fromUtf8(*c.show));
    // The empty resource asks for a presence of the contact whatever its resource is; Online
    // stored it under "r". Without a presence the pointer is null, and the three functions must
    // take that as offline.
    const TJabberPres* presence = r.session.PPDB().FindPres(item->JabberID.Jid(), QString());
    EXPECT_EQ(RosterStatusImage::ContactImage(r.session, *item, presence), c.list);
    EXPECT_EQ(RosterStatusImage::TreeImage(r.session, *item, presence), c.tree);
    EXPECT_EQ(RosterStatusImage::PickerImage(r.session, *item, presence), c.picker);
}

// Names each test after its row, so a failure points to the case. gtest needs these names to be
// unique and made of letters, digits or underscores.
INSTANTIATE_TEST_SUITE_P(Cases, StatusImageTest, ::testing::ValuesIn(kImageCases),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
