// The media part as the program installs it: the main session's context,
// the negotiation routed to it and the hooks the messaging windows call.
#include "MediaTestSupport.h"
#include "SessionTestSupport.h"
#include "TJabberIBBController.h"
#include "TMediaContext.h"
#include "TMivoPeerMedia.h"
#include "TMivoUDPController.h"
#include "TMivoWindows.h"
#include "TUDPTransferTask.h"
#include "TShareFolders.h"
#include "TShareListState.h"

#include <QApplication>
#include <QWidget>

#include <QCoreApplication>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <gtest/gtest.h>

namespace {

TEST(MediaFacade, MainContextServesTheMainSession)
{
    SessionRig rig(QStringLiteral("alice"), QStringLiteral("p"), 1);
    TJabberSession* before = MainSession;
    MainSession = rig.session.get();
    TMivoPeerMedia& media = TMivoPeerMedia::Install();
    EXPECT_EQ(&TMessagingMedia::Current(), &media);
    {
        std::unique_ptr<QObject> context = media.CreateUDPController(0);
        ASSERT_TRUE(context);
        ASSERT_EQ(media.MainContext(), context.get());
        TMediaContext& main = *media.MainContext();
        EXPECT_TRUE(main.Controller().Bound());
        // In-band share requests of the main session are served by its context.
        EXPECT_TRUE(media.IBBController().HasOfferHandler(IBBTaskType::GetShareList));
        EXPECT_TRUE(media.IBBController().HasOfferHandler(IBBTaskType::GetShareFile));

        // The window's share-list hook builds for the session's user.
        const auto& hooks = TMivoWindows::Install().MediaHooks();
        ASSERT_TRUE(hooks.BuildShareList && hooks.GetHostList && hooks.ShowMyShare);
        TShareListState& shares = main.Shares();
        QDir().mkpath(shares.ConfigFolder());
        hooks.BuildShareList();
        ASSERT_TRUE(Await([&] { return !shares.BuilderRunning(); }));
        EXPECT_TRUE(QFile::exists(shares.ConfigFolder() + rig.session->Username() + QStringLiteral("_sharelist.xml")));
        hooks.GetHostList();
        // "获取共享列表" opens nothing for a contact that is not online.
        ASSERT_TRUE(hooks.OpenContactShareList);
        hooks.OpenContactShareList(QStringLiteral("bob@localhost"));
        const QWidgetList windows = QApplication::topLevelWidgets();
        EXPECT_TRUE(std::none_of(windows.begin(), windows.end(),
                                 [](QWidget* w) { return w->objectName() == u"fmGetShare"; }));

        // The instant-mail window's tasks and candidates come from the main context.
        const QString guid = QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}");
        std::unique_ptr<TUDPTransferTask> task = media.CreateUDPTask(guid, nullptr);
        ASSERT_TRUE(task);
        EXPECT_EQ(task->TaskId(), guid);
        EXPECT_NE(main.Controller().FindTask(QUuid(guid)), nullptr);
        EXPECT_FALSE(media.CreateUDPTask(guid, nullptr)) << "a GUID already in use";
        EXPECT_FALSE(media.CreateUDPTask(QStringLiteral("not a guid"), nullptr));
        const QStringList hosts = media.UDPHostList();
        ASSERT_FALSE(hosts.isEmpty());
        EXPECT_TRUE(hosts.first().endsWith(u':' + QString::number(main.Controller().Port())));
        // Its task goes with it, once the reports it may be in are over.
        task.reset();
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_EQ(main.Controller().FindTask(QUuid(guid)), nullptr);
    }
    EXPECT_EQ(media.MainContext(), nullptr);
    EXPECT_FALSE(media.CreateUDPTask(QStringLiteral("{00112233-4455-6677-8899-AABBCCDDEEFF}"), nullptr));
    EXPECT_TRUE(media.UDPHostList().isEmpty());
    MainSession = before;
    TMessagingMedia::Install(nullptr);
}

} // namespace
