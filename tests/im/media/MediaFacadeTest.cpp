// The media part as the program installs it: the main session's context,
// the negotiation routed to it and the hooks the messaging windows call.
#include "MediaTestSupport.h"
#include "SessionTestSupport.h"
#include "TMediaContext.h"
#include "TMivoPeerMedia.h"
#include "TMivoUDPController.h"
#include "TMivoWindows.h"
#include "TShareFolders.h"
#include "TShareListState.h"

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

        // The window's share-list hook builds for the session's user.
        const auto& hooks = TMivoWindows::Install().MediaHooks();
        ASSERT_TRUE(hooks.BuildShareList && hooks.GetHostList && hooks.ShowMyShare);
        TShareListState& shares = main.Shares();
        QDir().mkpath(shares.ConfigFolder());
        hooks.BuildShareList();
        ASSERT_TRUE(Await([&] { return !shares.BuilderRunning(); }));
        EXPECT_TRUE(QFile::exists(shares.ConfigFolder() + rig.session->Username() + QStringLiteral("_sharelist.xml")));
        hooks.GetHostList();
    }
    EXPECT_EQ(media.MainContext(), nullptr);
    MainSession = before;
    TMessagingMedia::Install(nullptr);
}

} // namespace
