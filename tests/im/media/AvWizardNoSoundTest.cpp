// The set-up wizard on a machine without sound: the sound boxes hold only
// "无" and the sound test page never shows.
#include "AvWizardTestSupport.h"
#include "ImTestSupport.h"
#include "PulseAudioServer.h"
#include "TAVWizardForm.h"
#include "TAvDeviceChoice.h"
#include "TPrefController.h"

#include <QComboBox>
#include <QPushButton>
#include <gtest/gtest.h>

namespace {

// Runs the set-up wizard with no sound devices, forward, back and forward again, once with a
// camera and once without one. The pages it reports go into one list, so a sound test page shown
// in either direction is caught by a single check. The last walk ends by finishing the wizard,
// which stores the choices that are then read from the preferences.
struct NoSound : ::testing::TestWithParam<bool>
{
    static void SetUpTestSuite() { ExportNoSoundServer(); }
};

TEST_P(NoSound, AudioTestPageIsNeverShown)
{
    ImRoot root;
    TPrefController prefs(root.File(QStringLiteral("ZarnIM.xml")));
    TestAvDevices devices;
    if (GetParam())
        devices.cameras = {{"/dev/video0", QStringLiteral("Test Camera")}};
    ASSERT_TRUE(devices.AudioInputs().isEmpty());
    ASSERT_TRUE(devices.AudioOutputs().isEmpty());
    TAVWizardForm wizard(prefs, devices);
    QList<int> pages;
    QObject::connect(&wizard, &TAVWizardForm::PageShown, [&](int page) { pages << page; });
    for (const char* name : {"cbMicrophone", "cbSpeaker"}) {
        auto* box = wizard.findChild<QComboBox*>(QString::fromLatin1(name));
        EXPECT_EQ(box->count(), 1);
        EXPECT_EQ(box->currentText(), QStringLiteral("无"));
        EXPECT_FALSE(box->isEnabled());
    }
    auto* next = wizard.findChild<QPushButton*>(QStringLiteral("btnNext"));
    auto* back = wizard.findChild<QPushButton*>(QStringLiteral("btnBack"));
    // The page count bounds both walks should the goal not be reached. With a camera the way out
    // shows three pages and the way back three more, six in all, below the second limit of ten.
    while (wizard.CurrentPage() != TAVWizardForm::Finish && pages.size() < 5)
        next->click();
    while (wizard.CurrentPage() != TAVWizardForm::WelCome && pages.size() < 10)
        back->click();
    EXPECT_FALSE(pages.contains(TAVWizardForm::ATest));
    EXPECT_EQ(pages.contains(TAVWizardForm::VTest), GetParam());
    EXPECT_FALSE(wizard.MixerOpen());
    // "结束" stores "none" for both sound devices.
    while (wizard.CurrentPage() != TAVWizardForm::Finish)
        next->click();
    next->click();
    EXPECT_EQ(prefs.GetInt(AvDevicePref::WavInDriver), -1);
    EXPECT_EQ(prefs.GetInt(AvDevicePref::WavOutDriver), -1);
    // The camera box was left alone, so with a camera it stands on the first device, index 0;
    // without one the choice is none, -1.
    EXPECT_EQ(prefs.GetInt(AvDevicePref::CamDriver), GetParam() ? 0 : -1);
}

INSTANTIATE_TEST_SUITE_P(Wizard, NoSound, ::testing::Bool(),
                         [](const auto& info) { return info.param ? std::string("with_camera") : std::string("no_camera"); });

} // namespace
