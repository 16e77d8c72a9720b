// The invalid-roster window fed with error presences, and window messages
// tracked for plug-ins beside the shell's hook.
#include "MessageBus.h"
#include "RosterTestSupport.h"
#include "TfrmInvalidRoster.h"
#include "UiTestSupport.h"
#include "WindowShot.h"
#include "Registry.h"
#include "TPrefController.h"
#include "TZarnGlobals.h"

#include <QPointer>
#include <QTreeWidget>
#include <gtest/gtest.h>

namespace {

// Builds the presence a server returns for an unreachable contact: the sender in "from", type
// "error", and the reason as the text of the error child, which the window shows in its third
// column.
std::unique_ptr<TXMLTag> ErrorPresence(const QString& from, const QString& text)
{
    auto tag = std::make_unique<TXMLTag>(QStringLiteral("presence"));
    tag->SetAttribute(QStringLiteral("from"), from);
    tag->SetAttribute(QStringLiteral("type"), QStringLiteral("error"));
    tag->AddBasicTag(QStringLiteral("error"), text);
    return tag;
}

// Four packets make two rows. The second one for a@h adds nothing and leaves the first reason,
// "Not Found", in place; x@elsewhere is not in the roster and is skipped.
TEST(InvalidRosterTest, RowsOncePerContactToggleRemoveAndFreshAfterClose)
{
    RosterRig r;
    r.Contact(QStringLiteral("a@h"), QStringLiteral("Ann"), {});
    r.Contact(QStringLiteral("b@h"), QStringLiteral("Ben"), {});
    // Held by QPointer because closing the window destroys it, which the test checks further down.
    QPointer<TfrmInvalidRoster> window = ShowInvalidRoster(r.session);
    window->AddPacket(*ErrorPresence(QStringLiteral("a@h"), QStringLiteral("Not Found")));
    window->AddPacket(*ErrorPresence(QStringLiteral("a@h"), QStringLiteral("again")));
    window->AddPacket(*ErrorPresence(QStringLiteral("x@elsewhere"), QStringLiteral("stranger")));
    window->AddPacket(*ErrorPresence(QStringLiteral("b@h"), QStringLiteral("Gone")));
    QTreeWidget* list = window->ListView1();
    ASSERT_EQ(list->topLevelItemCount(), 2);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("a@h"));
    EXPECT_EQ(list->topLevelItem(0)->text(1), QStringLiteral("Ann"));
    EXPECT_EQ(list->topLevelItem(0)->text(2), QStringLiteral("Not Found"));
    EXPECT_EQ(list->topLevelItem(0)->checkState(0), Qt::Checked);
    ShootWindow(*window, QStringLiteral("dialog-invalidroster.png"));
    // The toggle clears the ticks the rows start with; ticking row 1 again then leaves b@h as the
    // only contact to remove, and a@h has to stay.
    window->ToggleCheckboxes();
    list->topLevelItem(1)->setCheckState(0, Qt::Checked);
    window->btnRemoveClick();
    ASSERT_EQ(list->topLevelItemCount(), 1);
    EXPECT_EQ(list->topLevelItem(0)->text(0), QStringLiteral("a@h"));
    // The contact is still found in the roster afterwards, with its subscription set to "remove",
    // rather than being erased at once.
    EXPECT_EQ(r.session.Roster().Find(QStringLiteral("b@h"))->Subscription, QStringLiteral("remove"));
    window->close();
    // The window is deleted from the event loop, not inside close(), so the pointers are checked
    // only after the posted events have run.
    RunPosted();
    EXPECT_TRUE(window.isNull());
    EXPECT_EQ(TfrmInvalidRoster::Instance(), nullptr);
    QPointer<TfrmInvalidRoster> fresh = ShowInvalidRoster(r.session);
    EXPECT_EQ(fresh->ListView1()->topLevelItemCount(), 0);
    delete fresh.data();
}

// Tracking the same message twice succeeds both times but keeps one entry, so each 7000 is
// reported once. The receiver still gets all three messages, the untracked 7001 among them.
TEST(TrackWindowsMsgTest, TrackedMessagesFireBesideTheShellHook)
{
    MivoRig rig;
    QStringList fired;
    rig.session().RegisterCallback(QStringLiteral("/windows/msg"), [&](const QString&, TXMLTag* tag) {
        fired << tag->GetAttribute(QStringLiteral("msg")) + u' ' + tag->GetAttribute(QStringLiteral("wparam")) + u' ' +
                     tag->GetAttribute(QStringLiteral("lparam"));
    });
    int hooked = 0;
    ipc::MessageBus& bus = ipc::MessageBus::Instance();
    bus.SetHook([&](const ipc::BusMessage&, bool&) { ++hooked; });
    EXPECT_TRUE(rig.windows->TrackWindowsMsg(7000));
    EXPECT_TRUE(rig.windows->TrackWindowsMsg(7000));
    EXPECT_EQ(rig.mivo->TrackedMessages(), QList<quint32>{7000});
    QObject receiver;
    int received = 0;
    bus.Register(&receiver, [&](const ipc::BusMessage&) { return qint64(++received); });
    bus.Post(ipc::MessageBus::IdOf(&receiver), 7000, 5, qint64(9));
    bus.Post(ipc::MessageBus::IdOf(&receiver), 7001, 1, qint64(2));
    bus.Send(ipc::MessageBus::IdOf(&receiver), 7000, 6, qint64(10));
    RunPosted();
    // Send delivers at once while Post waits for RunPosted, so the message sent last (6, 10) is
    // reported before the one posted first (5, 9).
    EXPECT_EQ(fired, (QStringList{QStringLiteral("7000 6 10"), QStringLiteral("7000 5 9")}));
    EXPECT_EQ(hooked, 2);
    EXPECT_EQ(received, 3);
    // The bus outlives this test and the hook refers to a local counter, so it has to be removed
    // here.
    bus.SetHook({});
}

} // namespace

namespace {

// The restart record is stored under the window's native id, so the test has to build its key from
// the same winId to find it. The priority passed is -1 and the record holds "0".
TEST(MainWindowMessagesTest, RestartRecordAndDeletedProfile)
{
    MivoRig rig;
    rig.session().SetPresence(QStringLiteral("away"), QStringLiteral("午饭"), -1);
    rig.mivo->WriteRestartRecord();
    registry::Registry registry(TZarnGlobals::Instance().EtcFolder());
    const QString key = QStringLiteral("Software\\Jabber\\Mivo\\Restart\\") + QString::number(rig.mivo->window()->winId());
    registry::IniHive& hive = registry.hive(registry::Root::CurrentUser);
    EXPECT_EQ(hive.readString(key, QStringLiteral("show")), QStringLiteral("away"));
    EXPECT_EQ(hive.readString(key, QStringLiteral("status")), QStringLiteral("午饭"));
    EXPECT_EQ(hive.readString(key, QStringLiteral("priority")), QStringLiteral("0"));
    EXPECT_EQ(hive.readString(key, QStringLiteral("profile")), QStringLiteral("test"));

    // While quitting a restart request writes nothing.
    hive.remove(key, QStringLiteral("show"));
    // The "show" value was removed just before, so its absence after the request proves that
    // nothing was written.
    rig.mivo->Quitting = true;
    ipc::MessageBus::Instance().Post(ipc::MessageBus::IdOf(rig.mivo), 0x18E6);
    RunPosted();
    EXPECT_FALSE(hive.read(key, QStringLiteral("show")).has_value());
    // Cleared again so that the next message meets a window that is not quitting.
    rig.mivo->Quitting = false;

    const int profiles = rig.session().Prefs().ProfileCount();
    // The post is only queued; the profile count drops by one once RunPosted has delivered it.
    ipc::MessageBus::Instance().Post(ipc::MessageBus::IdOf(rig.mivo), 0x18E9);
    RunPosted();
    EXPECT_EQ(rig.session().Prefs().ProfileCount(), profiles - 1);
}

} // namespace
