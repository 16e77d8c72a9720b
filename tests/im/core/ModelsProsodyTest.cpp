// Two sessions with the roster, presence, chat and event models on a real
// Prosody, with the fixture module serving rooms and recent contacts.
#include "ModelTestSupport.h"
#include "ProsodyServer.h"
#include "TJabberLastRoster.h"
#include "TJabberPPDB.h"
#include "TJabberRoster.h"

#include <QSslCertificate>

namespace {

class ModelsProsody : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        prosody = new ProsodyServer({{QStringLiteral("alice"), QStringLiteral("wonder")},
                                     {QStringLiteral("bob"), QStringLiteral("builder")},
                                     {QStringLiteral("many"), QStringLiteral("contacts")}});
        prosody->SeedContacts(QStringLiteral("many"), 200, 20);
        prosody->WriteLists(QStringLiteral("alice"),
                            QStringLiteral("<room jid='dev@conference.localhost' name='dev' title='开发' subject='s'><members>"
                                           "<m name='Bob' username='bob' affil='member'/></members></room>"),
                            QStringLiteral("<item jid='bob@localhost/B' name='Bob'/><item jid='carol@localhost'/>"));
    }
    static void TearDownTestSuite()
    {
        delete prosody;
        prosody = nullptr;
    }
    static std::unique_ptr<SessionRig> Login(const QString& user, const QString& password, const QString& resource)
    {
        auto rig = std::make_unique<SessionRig>(user, password, prosody->TlsPort(), prosody->Domain());
        rig->Profile().ssl = true;
        rig->Profile().Resource = resource;
        rig->session->SetCaCertificates(QSslCertificate::fromPath(prosody->CaFile()));
        EXPECT_TRUE(rig->session->Connect());
        EXPECT_TRUE(rig->events->Wait(IMConst::EvAuthenticated, 15000)) << rig->events->names.join(u' ').toStdString();
        return rig;
    }

    static ProsodyServer* prosody;
};

ProsodyServer* ModelsProsody::prosody = nullptr;

TEST_F(ModelsProsody, SeededRosterRoomsAndRecentContacts)
{
    auto many = Login(QStringLiteral("many"), QStringLiteral("contacts"), QStringLiteral("M"));
    TJabberRoster& roster = many->session->Roster();
    ModelEvents events(*many->session);
    roster.Fetch();
    ASSERT_TRUE(events.Wait(IMConst::EvRosterEnd, 15000));
    EXPECT_EQ(roster.Count(), 201);  // and the user's own account
    EXPECT_EQ(roster.Groups.size(), 20);
    EXPECT_EQ(roster.GroupCount(QStringLiteral("Group 7"), false), 10);
    EXPECT_EQ(roster.Find(QStringLiteral("c42@localhost"))->Nickname(), QStringLiteral("Contact 42"));
    EXPECT_TRUE(roster.Rooms().empty());

    auto alice = Login(QStringLiteral("alice"), QStringLiteral("wonder"), QStringLiteral("A"));
    ModelEvents aliceEvents(*alice->session);
    alice->session->Roster().Fetch();
    alice->session->LastRoster().Fetch();
    ASSERT_TRUE(aliceEvents.Wait(IMConst::EvRosterRoom, 15000)) << prosody->Log().right(3000).toStdString();
    const TJabberRoom* dev = alice->session->Roster().FindRoom(QStringLiteral("dev@conference.localhost"));
    ASSERT_NE(dev, nullptr);
    EXPECT_EQ(dev->Title, QStringLiteral("开发"));
    ASSERT_EQ(dev->Members.size(), 1u);
    EXPECT_EQ(dev->Members[0].first, QStringLiteral("dev@conference.localhost/bob"));
    ASSERT_TRUE(WaitUntil([&] { return alice->session->LastRoster().Count() == 2; }));
    EXPECT_EQ(alice->session->RecentJIDs(), (QStringList{"bob@localhost", "carol@localhost"}));
}

} // namespace
