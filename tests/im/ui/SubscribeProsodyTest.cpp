// Subscription requests answered in "请求同意" on Prosody: every row gets its
// answer, the checked ones are added to the contact list, a repeated
// request adds no row.
#include "ProsodyTestSupport.h"
#include "UiTestSupport.h"

#include "IMRoutines.h"
#include "TGUIFactory.h"
#include "TJabberRoster.h"
#include "TJabberRosterItem.h"
#include "TSubController.h"
#include "TfrmSubscribe.h"

#include <QComboBox>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

class SubscribeTest : public ProsodySuite
{
protected:
    void SetUp() override
    {
        AddUsers({"demo", "wang", "li"});
        demo = TlsLogin(*prosody, QStringLiteral("demo") + suffix, QStringLiteral("pw"), QStringLiteral("Zarn"));
        MainSession = demo->session.get();
        // Every request goes to the user.
        demo->session->Prefs().SetInt(IMConst::PrefS10nAutoAccept, 0);
        demo->session->SetPresence(QString(), QString(), 0);
        TMivoWindows::Install();
        factory = std::make_unique<TGUIFactory>(*demo->session);
        demo->session->RegisterCallback(QStringLiteral("/session/gui/subscribe"), [this](const QString&, TXMLTag*) { ++requests; });
        // What demo answers, as written to the stream.
        demo->session->RegisterDataCallback([this](const QString& event, int, const QString& text) {
            if (event == IMConst::EvDataSend && text.startsWith(QStringLiteral("<presence")) && text.contains(QStringLiteral("subscribed")))
                sent << text;
            if (event == IMConst::EvDataSend && text.contains(QStringLiteral("jabber:iq:roster")))
                rosterSets << text;
        });
        subscriptions = std::make_unique<TSubController>(*demo->session);
        demo->session->Roster().Groups = QStringList{QStringLiteral("同事"), QStringLiteral("其他联系人")};
        for (const char* name : {"wang", "li"}) {
            auto rig = TlsLogin(*prosody, QString::fromLatin1(name) + suffix, QStringLiteral("pw"), QStringLiteral("Zarn"));
            rig->session->SetPresence(QString(), QString(), 0);
            others[QString::fromLatin1(name)] = std::move(rig);
        }
        // After the sessions' own roots, which install their stand-ins.
        TMivoWindows::Install();
    }
    void TearDown() override
    {
        delete TfrmSubscribe::Instance();
        others.clear();
        subscriptions.reset();
        factory.reset();
        MainSession = nullptr;
        demo.reset();
    }
    void request(const char* name)
    {
        TJabberSession& session = *others[QString::fromLatin1(name)]->session;
        auto presence = std::make_unique<TXMLTag>(QStringLiteral("presence"));
        presence->SetAttribute(QStringLiteral("to"), jid("demo"));
        presence->SetAttribute(QStringLiteral("type"), QStringLiteral("subscribe"));
        session.SendTag(std::move(presence));
    }
    int requests = 0;
    QStringList sent;
    QStringList rosterSets;
    std::unique_ptr<SessionRig> demo;
    std::unique_ptr<TGUIFactory> factory;
    std::unique_ptr<TSubController> subscriptions;
    std::map<QString, std::unique_ptr<SessionRig>> others;
};


TEST_F(SubscribeTest, AcceptAnswersEveryRowAndAddsTheCheckedOnes)
{
    request("wang");
    request("li");
    ASSERT_TRUE(WaitUntil([] { return TfrmSubscribe::Instance() && TfrmSubscribe::Instance()->lstUsers()->topLevelItemCount() == 2; }))
        << requests << " " << (TfrmSubscribe::Instance() ? TfrmSubscribe::Instance()->lstUsers()->topLevelItemCount() : -1);
    TfrmSubscribe* dialog = TfrmSubscribe::Instance();
    EXPECT_EQ(dialog->windowTitle(), QStringLiteral("请求同意"));
    EXPECT_TRUE(dialog->isVisible());
    // The reserved group names are not offered.
    EXPECT_EQ(dialog->Groups(), QStringList{QStringLiteral("同事")});
    // A second request of the same user adds no row (it has arrived when
    // the notice of the one after it has).
    {
        auto again = std::make_unique<TXMLTag>(QStringLiteral("presence"));
        again->SetAttribute(QStringLiteral("from"), jid("wang") + QStringLiteral("/Zarn"));
        again->SetAttribute(QStringLiteral("type"), QStringLiteral("subscribe"));
        demo->session->FireEvent(QStringLiteral("/session/gui/subscribe"), again.get());
    }
    EXPECT_EQ(dialog->lstUsers()->topLevelItemCount(), 2);
    QTreeWidgetItem* li = dialog->lstUsers()->findItems(jid("li"), Qt::MatchExactly, 1).value(0);
    ASSERT_NE(li, nullptr);
    EXPECT_EQ(li->text(0), QStringLiteral("li") + suffix);
    li->setCheckState(0, Qt::Unchecked);
    dialog->Accept();
    EXPECT_TRUE(sent.contains(QStringLiteral("<presence to=\"%1\" type=\"subscribed\"/>").arg(jid("wang")))) << sent.join(u' ').toStdString();
    EXPECT_TRUE(sent.contains(QStringLiteral("<presence to=\"%1\" type=\"unsubscribed\"/>").arg(jid("li")))) << sent.join(u' ').toStdString();
    // wang joins the contact list under the group chosen; li does not.
    ASSERT_EQ(rosterSets.size(), 1) << rosterSets.join(u' ').toStdString();
    EXPECT_TRUE(rosterSets[0].contains(jid("wang")));
    EXPECT_TRUE(rosterSets[0].contains(QStringLiteral("name=\"wang%1\"").arg(suffix)));
    EXPECT_TRUE(rosterSets[0].contains(QStringLiteral("<group>同事</group>")));
    RunPosted();
    EXPECT_EQ(TfrmSubscribe::Instance(), nullptr);
}

// The user named and filed the contacts and asked to see them; they agree
// and ask back. 接受 with the dialog as it opens keeps the names and the
// group the user chose, also for a right-to-left name.
TEST_F(SubscribeTest, AcceptingAContactAlreadyNamedKeepsItsNameAndGroups)
{
    const struct
    {
        const char* user;
        QString nick;
    } contacts[] = {{"wang", QStringLiteral("陌生 人")}, {"li", QStringLiteral("مريم")}};
    TJabberRoster& roster = demo->session->Roster();
    // The server pushes roster changes only to a resource that fetched it.
    roster.Fetch();
    ASSERT_TRUE(WaitUntil([&] { return roster.Fetched(); }));
    for (const auto& contact : contacts) {
        roster.AddItem(jid(contact.user), contact.nick, QString(), true, QStringLiteral("客户"));
        ASSERT_TRUE(WaitUntil([&] {
            const TJabberRosterItem* item = roster.Find(jid(contact.user));
            return item && item->Ask == u"subscribe";
        })) << contact.user;
        SendSubscribed(jid("demo"), *others[QString::fromLatin1(contact.user)]->session);
        ASSERT_TRUE(WaitUntil([&] { return roster.Find(jid(contact.user))->Subscription == u"to"; })) << contact.user;
        request(contact.user);
    }
    ASSERT_TRUE(WaitUntil([] { return TfrmSubscribe::Instance() && TfrmSubscribe::Instance()->lstUsers()->topLevelItemCount() == 2; }));
    TfrmSubscribe* dialog = TfrmSubscribe::Instance();
    for (const auto& contact : contacts) {
        const QTreeWidgetItem* row = dialog->lstUsers()->findItems(jid(contact.user), Qt::MatchExactly, 1).value(0);
        ASSERT_NE(row, nullptr);
        EXPECT_EQ(row->text(0), contact.nick);
    }
    EXPECT_EQ(dialog->cboGroup()->currentText(), QStringLiteral("客户"));
    rosterSets.clear();
    dialog->Accept();
    for (const auto& contact : contacts)
        EXPECT_TRUE(sent.contains(QStringLiteral("<presence to=\"%1\" type=\"subscribed\"/>").arg(jid(contact.user))))
            << sent.join(u' ').toStdString();
    // Nothing re-files them.
    EXPECT_TRUE(rosterSets.isEmpty()) << rosterSets.join(u' ').toStdString();
    for (const auto& contact : contacts) {
        ASSERT_TRUE(WaitUntil([&] { return roster.Find(jid(contact.user))->Subscription == u"both"; })) << contact.user;
        const TJabberRosterItem* item = roster.Find(jid(contact.user));
        EXPECT_EQ(item->RawNickname, contact.nick);
        EXPECT_EQ(item->Groups, QStringList{QStringLiteral("客户")});
    }
}

TEST_F(SubscribeTest, RefuseAnswersUnsubscribedToEveryRow)
{
    request("wang");
    request("li");
    ASSERT_TRUE(WaitUntil([] { return TfrmSubscribe::Instance() && TfrmSubscribe::Instance()->lstUsers()->topLevelItemCount() == 2; }));
    TfrmSubscribe::Instance()->Refuse();
    // The rows follow the order the requests arrived in: compare sorted.
    sent.sort();
    EXPECT_EQ(sent, (QStringList{QStringLiteral("<presence to=\"%1\" type=\"unsubscribed\"/>").arg(jid("li")),
                                 QStringLiteral("<presence to=\"%1\" type=\"unsubscribed\"/>").arg(jid("wang"))}))
        << sent.join(u' ').toStdString();
    EXPECT_EQ(demo->session->Roster().Find(jid("wang")), nullptr);
}

} // namespace
