// A machine without a sound server: no device is listed or opened, and the
// volume control does not connect.
#include "PulseAudioServer.h"
#include "PulseVolume.h"
#include "QtAvDeviceProvider.h"

#include <gtest/gtest.h>

namespace {

struct NoSound : ::testing::Test
{
    static void SetUpTestSuite() { ExportNoSoundServer(); }
};

TEST_F(NoSound, NothingListedOrOpened)
{
    QtAvDeviceProvider devices;
    EXPECT_TRUE(devices.AudioInputs().isEmpty());
    EXPECT_TRUE(devices.AudioOutputs().isEmpty());
    EXPECT_EQ(devices.OpenAudioSink({}), nullptr);
    EXPECT_EQ(devices.OpenAudioSource({}), nullptr);
}

TEST_F(NoSound, VolumeControlDoesNotOpen)
{
    PulseVolume mixer;
    EXPECT_FALSE(mixer.Open());
    EXPECT_FALSE(mixer.IsOpen());
    EXPECT_FALSE(mixer.FindControl(MixerControl::Kind::Sink, "zarn_speaker").Valid);
    EXPECT_EQ(mixer.Volume(MixerControl{}), -1);
}

} // namespace
