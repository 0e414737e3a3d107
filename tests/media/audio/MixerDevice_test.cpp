// The mixer slots over the null mixer, which logs every call it receives.
#include <gtest/gtest.h>

#include <algorithm>

#include "media/audio/MixerDevice.h"
#include "media/audio/support/AudioTestSupport.h"
#include "plat/wave_testing.h"

using namespace SkyvaneLib;
namespace wave = plat::wave::testing;

namespace {

// The error these tests expect from calls on a slot that is not open and from opening a slot
// twice.
constexpr HRESULT kAccessDenied = static_cast<HRESULT>(0x80070005u);

class MixerDeviceTest : public audiotest::NullSound {
 protected:
  // True if call appears anywhere in the null mixer's log; the order and any repeats are ignored.
  static bool Logged(const std::string& call) {
    const std::vector<std::string> calls = wave::MixerCalls();
    return std::find(calls.begin(), calls.end(), call) != calls.end();
  }
};

TEST_F(MixerDeviceTest, SlotsOpenOnceAndEmptySlotsAnswerWithoutTheSystem) {
  MixerDevice mixers;
  MixerLineInfo line;
  // Slot 2 was never opened. Close gives 1, the queries give kAccessDenied and GetId gives all
  // bits set, and none of them reaches the null mixer, as the empty log below shows.
  EXPECT_EQ(mixers.Close(2), 1);
  EXPECT_EQ(mixers.GetLineInfo(2, line, MIXER_GETLINEINFOF_DESTINATION), kAccessDenied);
  MixerCaps caps;
  EXPECT_EQ(mixers.GetDeviceCaps(2, caps), kAccessDenied);
  EXPECT_EQ(mixers.GetId(2), ~0u);
  EXPECT_TRUE(wave::MixerCalls().empty());

  ASSERT_EQ(mixers.Open(0, 0, 0, nullptr), 0);
  // A second Open of a slot that is already open is refused rather than opening the mixer again.
  EXPECT_EQ(mixers.Open(0, 0, 0, nullptr), kAccessDenied);
  EXPECT_TRUE(mixers.IsOpen(0));
  EXPECT_EQ(mixers.GetId(0), 0u);
  EXPECT_EQ(mixers.GetDeviceCaps(0, caps), 0);
  EXPECT_STREQ(caps.GetProductName(), "Null mixer");
  EXPECT_EQ(mixers.Open(1, 1, 0, nullptr), static_cast<HRESULT>(0x80070002u));  // one mixer on this machine
  EXPECT_FALSE(mixers.IsOpen(1));
  EXPECT_EQ(mixers.Close(0), 0);
  EXPECT_FALSE(mixers.IsOpen(0));
  // Only the successful open and the close reach the log; the caps query and the refused open of
  // mixer 1 leave no entry.
  EXPECT_EQ(wave::MixerCalls(), (std::vector<std::string>{"open 0", "close 0"}));
}

TEST_F(MixerDeviceTest, DestructorClosesTheOpenSlots) {
  // With four null mixers, ids 1 and 3 open. Leaving the block runs the destructor, which must
  // close both.
  wave::SetNullMixerCount(4);
  {
    MixerDevice mixers;
    ASSERT_EQ(mixers.Open(1, 1, 0, nullptr), 0);
    ASSERT_EQ(mixers.Open(3, 3, 0, nullptr), 0);
  }
  EXPECT_TRUE(Logged("close 1"));
  EXPECT_TRUE(Logged("close 3"));
}

// The speakers line as the preview sets it up: its mute and volume controls read, the volume raised to the
// maximum and the mute cleared.
TEST_F(MixerDeviceTest, SpeakersLineControls) {
  MixerDevice mixers;
  ASSERT_EQ(mixers.Open(0, 0, 0, nullptr), 0);
  MixerLineInfo line;
  line->dwComponentType = MIXERLINE_COMPONENTTYPE_DST_SPEAKERS;
  // The line is found by the component type set in line before the call, and the speakers line
  // carries the two controls read below.
  ASSERT_EQ(mixers.GetLineInfo(0, line, MIXER_GETLINEINFOF_COMPONENTTYPE), 0);
  EXPECT_EQ(line->cControls, 2u);

  // Asks for the single control of the given type on the speakers line, written into out, and
  // returns the call's result.
  auto control = [&](DWORD type, MixerControl& out) {
    MixerLineControls controls;
    controls->dwLineID = line->dwLineID;
    controls->dwControlType = type;
    controls->cControls = 1;
    controls->cbmxctrl = MixerControl::Size();
    controls->pamxctrl = out;
    return mixers.GetLineControls(0, controls, MIXER_GETLINECONTROLSF_ONEBYTYPE);
  };
  MixerControl mute, volume;
  ASSERT_EQ(control(MIXERCONTROL_CONTROLTYPE_MUTE, mute), 0);
  ASSERT_EQ(control(MIXERCONTROL_CONTROLTYPE_VOLUME, volume), 0);
  EXPECT_EQ(volume->Bounds.dwMaximum, 65535u);
  MixerControl other;
  // A control type the line lacks gets its own error, distinct from kAccessDenied.
  EXPECT_EQ(control(0x50030004u, other), static_cast<HRESULT>(0x80070401u));  // no bass control

  // Builds one-channel details pointing at value, so a read fills value and a set takes its number
  // from there. value must therefore outlive the returned details.
  auto details = [&](const MixerControl& c, MIXERCONTROLDETAILS_UNSIGNED& value) {
    MixerControlDetails d;
    d->dwControlID = c->dwControlID;
    d->cChannels = 1;
    d->cbDetails = sizeof value;
    d->paDetails = &value;
    return d;
  };
  MIXERCONTROLDETAILS_UNSIGNED value{};
  MixerControlDetails read = details(volume, value);
  ASSERT_EQ(mixers.GetControlDetails(0, read, MIXER_GETCONTROLDETAILSF_VALUE), 0);
  EXPECT_EQ(value.dwValue, 49152u);  // the null mixer starts at three quarters
  value.dwValue = volume->Bounds.dwMaximum;
  ASSERT_EQ(mixers.SetControlDetails(0, details(volume, value), MIXER_SETCONTROLDETAILSF_VALUE), 0);
  value.dwValue = 0;
  ASSERT_EQ(mixers.SetControlDetails(0, details(mute, value), MIXER_SETCONTROLDETAILSF_VALUE), 0);
  EXPECT_TRUE(Logged("get volume 0"));
  EXPECT_TRUE(Logged("set volume 0 65535"));
  EXPECT_TRUE(Logged("set mute 0 0"));
  // 70000 lies above the volume's maximum of 65535 and is refused with its own error.
  value.dwValue = 70000;
  EXPECT_EQ(mixers.SetControlDetails(0, details(volume, value), 0), static_cast<HRESULT>(0x80070402u));
}

TEST_F(MixerDeviceTest, SystemErrorsAreMapped) {
  MixerDevice mixers;
  // FailNext makes the next call of the named function fail with the given code. Each code comes
  // back as its own HRESULT, and the call that follows succeeds.
  wave::FailNext("mixerOpen", MMSYSERR_NODRIVER);
  EXPECT_EQ(mixers.Open(0, 0, 0, nullptr), static_cast<HRESULT>(0x80070006u));
  ASSERT_EQ(mixers.Open(0, 0, 0, nullptr), 0);
  wave::FailNext("mixerGetLineInfoA", MMSYSERR_INVALPARAM);
  MixerLineInfo line;
  EXPECT_EQ(mixers.GetLineInfo(0, line, MIXER_GETLINEINFOF_DESTINATION), static_cast<HRESULT>(0x8007000Bu));
  EXPECT_EQ(mixers.GetLineInfo(0, line, MIXER_GETLINEINFOF_DESTINATION), 0);
  wave::FailNext("mixerClose", MMSYSERR_ERROR);
  EXPECT_EQ(mixers.Close(0), static_cast<HRESULT>(0x80070001u));
  EXPECT_TRUE(mixers.IsOpen(0));  // kept for a later close
}

}  // namespace
