// The preview's sound entries: what a failing step leaves behind and traces, the software volume and mute per
// entry, the mixer set-up on creation, and the answers when an entry is missing.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <functional>
#include <thread>

#include "media/audio/AudioMain.h"
#include "media/audio/WaveOutEngine.h"
#include "media/preview/support/PreviewTestKit.h"
#include "plat/testing.h"
#include "plat/wave_testing.h"

using namespace previewtest;
namespace wave = plat::wave::testing;

namespace {

class PreviewAudio : public PreviewTest {
 protected:
  void SetUp() override {
    PreviewTest::SetUp();
    QuietSound(4);
  }
  void TearDown() override {
    PreviewTest::TearDown();
    QuietSound();
  }
  float Volume(EEnumTypeMedia kind) {
    auto* engine = dynamic_cast<WaveOutEngine*>(preview_->GetCaptureAudio(kind));
    return engine ? engine->GetEngineVolume() : -1.0f;
  }
  MediaFiles media_;
};

TEST_F(PreviewAudio, EachFailingStepLeavesItsEntryAndTrace) {
  ASSERT_NE(Open(), nullptr);
  std::string song = media_.Sound("song.mp2");
  std::string missing = "/nonexistent/song.mp2";
  std::string video = media_.Video("clip.avi", true);
  const struct {
    const char* what;
    std::function<bool()> add;
    const char* failNext;  // a wave or mixer function that fails once, or null
    unsigned mixers;
    EEnumTypeMedia kind;
    bool result, entry;
    const char* trace;
  } cases[] = {
      {"file that cannot be read", [&] { return preview_->AddMediaAudio(missing.data()); }, nullptr, 4,
       TYPE_MEDIA_AUDIO, false, false, "InitAudio Error UIFileAudio"},
      {"output that cannot open", [&] { return preview_->AddMediaAudio(song.data()); }, "waveOutOpen", 4,
       TYPE_MEDIA_AUDIO, false, false, "Open Error UIFileAudio"},
      // A machine with one mixer: the sound plays all the same, and the add says so.
      {"mixer that is not there", [&] { return preview_->AddMediaAudio(song.data()); }, nullptr, 1,
       TYPE_MEDIA_AUDIO, true, true, "Open Mixer UIFileAudio"},
      {"all well", [&] { return preview_->AddMediaAudio(song.data()); }, nullptr, 4, TYPE_MEDIA_AUDIO, true, true,
       nullptr},
      {"input that cannot open", [&] { return preview_->AddMediaHardwareAudio(0); }, "waveInOpen", 4,
       TYPE_MEDIA_HARDWARE_AUDIO, false, false, "Open Error CAudioDeviceUI"},
      {"capture device monitored without its mixer", [&] { return preview_->AddMediaHardwareAudio(0); }, nullptr, 1,
       TYPE_MEDIA_HARDWARE_AUDIO, true, true, "Open Mixer CAudioDeviceUI"},
      {"capture device monitored", [&] { return preview_->AddMediaHardwareAudio(0); }, nullptr, 4,
       TYPE_MEDIA_HARDWARE_AUDIO, true, true, nullptr},
      // The pictures go on air; the sound, whose device opens beside them, does not join them.
      {"video sound without output",
       [&] { return preview_->ActivateMedia(TYPE_MEDIA_VIDEO, 0, video.data(), 0, 0); }, "waveOutOpen", 4,
       TYPE_MEDIA_VIDEO, true, false, "Open Error CAudioVideoUI"},
  };
  for (const auto& c : cases) {
    testsupport::TraceCapture trace;
    wave::SetNullMixerCount(c.mixers);
    if (c.failNext) wave::FailNext(c.failNext, MMSYSERR_ALLOCATED);
    EXPECT_EQ(c.add(), c.result) << c.what;
    ASSERT_TRUE(preview_->WaitSoundWork(10000)) << c.what;
    EXPECT_EQ(preview_->GetCaptureAudio(c.kind) != nullptr, c.entry) << c.what;
    if (c.trace) {
      EXPECT_TRUE(trace.Contains(c.trace)) << c.what;
    } else {
      EXPECT_FALSE(trace.Contains("Error C") || trace.Contains("Error U") || trace.Contains("Open Mixer")) << c.what;
    }
    wave::ClearFailures();
  }
  // The video itself is in its slot, silent.
  EXPECT_EQ(preview_->GetTypeCaptureArray(), TYPE_MEDIA_VIDEO);
  EXPECT_EQ(preview_->GetDeviceAudio(), 0);
  EXPECT_TRUE(preview_->SupMediaHardwareAudio());
  EXPECT_EQ(preview_->GetDeviceAudio(), -1);
  EXPECT_EQ(preview_->GetCaptureAudio(TYPE_MEDIA_HARDWARE_AUDIO), nullptr);
}

TEST_F(PreviewAudio, VolumeMuteAndTheStoredVolume) {
  ASSERT_NE(Open(), nullptr);
  std::string song = media_.Sound("song.mp2");
  ASSERT_TRUE(preview_->AddMediaAudio(song.data()));
  EXPECT_EQ(Volume(TYPE_MEDIA_AUDIO), 100.0f);
  EXPECT_EQ(preview_->MixerControlChange(TYPE_MEDIA_AUDIO, 0, 40), 0);
  EXPECT_EQ(Volume(TYPE_MEDIA_AUDIO), 40.0f);
  preview_->MuteAudio(TYPE_MEDIA_AUDIO);
  EXPECT_EQ(Volume(TYPE_MEDIA_AUDIO), 0.0f);
  preview_->MuteAudio(TYPE_MEDIA_AUDIO);
  EXPECT_EQ(Volume(TYPE_MEDIA_AUDIO), 40.0f);
  // A new file plays at the stored 40 %; the mixer set-up then stores 100 % again, which the next unmute applies.
  ASSERT_TRUE(preview_->AddMediaAudio(song.data()));
  EXPECT_EQ(Volume(TYPE_MEDIA_AUDIO), 40.0f);
  preview_->MuteAudio(TYPE_MEDIA_AUDIO);
  preview_->MuteAudio(TYPE_MEDIA_AUDIO);
  EXPECT_EQ(Volume(TYPE_MEDIA_AUDIO), 100.0f);
  // The set-up raised the speakers line to its maximum and unmuted it.
  const auto calls = wave::MixerCalls();
  EXPECT_NE(std::find(calls.begin(), calls.end(), "set volume 2 65535"), calls.end());
  EXPECT_NE(std::find(calls.begin(), calls.end(), "set mute 2 0"), calls.end());

  preview_->PlayAudio(TYPE_MEDIA_AUDIO);
  EXPECT_EQ(preview_->DeviceStatusAudio(TYPE_MEDIA_AUDIO), WAVE_STATUS_STARTED);
  preview_->PlaystopAudio(TYPE_MEDIA_AUDIO);
  EXPECT_NE(preview_->DeviceStatusAudio(TYPE_MEDIA_AUDIO), WAVE_STATUS_STARTED);
  preview_->AllStopAudio();
  EXPECT_EQ(preview_->GetCaptureAudio(TYPE_MEDIA_AUDIO), nullptr);
}

// The preview may go while a video's sound device is still opening through a server that does not answer: its end
// waits for its sound thread a bounded time only (traced), and the sound, once its open gives up, finds no preview
// and is stopped where it opened, nothing of the preview touched (run under the sanitizers too).
TEST_F(PreviewAudio, ThePreviewMayGoWhileAVideosSoundDeviceOpens) {
  ASSERT_NE(Open(), nullptr);
  std::string video = media_.Video("clip.avi", true);
  testsupport::TraceCapture trace;
  wave::HoldDevices(true);
  ASSERT_TRUE(preview_->ActivateMedia(TYPE_MEDIA_VIDEO, 0, video.data(), 0, 0));
  preview_->PlayVideo();
  preview_->PlayAudio(TYPE_MEDIA_VIDEO);
  preview_->DestroyPreviewUI();
  EXPECT_TRUE(trace.Contains("son encore actif"));
  ::DestroyWindow(window_.GetHWND());  // the preview goes with its window
  preview_ = nullptr;
  // Bounded to tell a stall from slowness: the open gives up after 2 s.
  bool stopped = false;
  for (int i = 0; i < 1000 && !stopped; i++) {
    stopped = trace.Contains("Leaving CAudioVideoUI::Terminate");
    if (!stopped) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  EXPECT_TRUE(stopped);
  EXPECT_TRUE(trace.Contains("Open Error CAudioVideoUI"));
  wave::HoldDevices(false);
}

// A video's sound whose device goes while it plays (a sound server gone) leaves its entry on the message loop, the
// window hearing of it; the pictures play on (run under the sanitizers too).
TEST_F(PreviewAudio, AVideosSoundLostWhileItPlaysLeavesItsEntry) {
  ASSERT_NE(Open(), nullptr);
  std::string video = media_.Video("clip.avi", true, 160, 120, 250);
  testsupport::TraceCapture trace;
  int heard = 0;
  preview_->SetVideoSoundHandler([&] { heard++; });
  ASSERT_TRUE(preview_->ActivateMedia(TYPE_MEDIA_VIDEO, 0, video.data(), 0, 0));
  preview_->PlayVideo();
  preview_->PlayAudio(TYPE_MEDIA_VIDEO);
  ASSERT_TRUE(preview_->WaitSoundWork(10000));
  plat::testing::PumpPending();
  ASSERT_EQ(preview_->DeviceStatusAudio(TYPE_MEDIA_VIDEO), WAVE_STATUS_STARTED);
  const int joined = heard;
  wave::BreakOutputs();
  // Bounded to tell a stall from slowness.
  for (int i = 0; i < 1000 && preview_->GetCaptureAudio(TYPE_MEDIA_VIDEO) != nullptr; i++) {
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
    plat::testing::PumpPending();
  }
  EXPECT_EQ(preview_->GetCaptureAudio(TYPE_MEDIA_VIDEO), nullptr);
  EXPECT_GT(heard, joined);
  EXPECT_TRUE(trace.Contains("WaveOut lost"));
  EXPECT_TRUE(trace.Contains("The video plays without its sound"));
  EXPECT_TRUE(preview_->WaitSoundWork(10000));
  EXPECT_TRUE(trace.Contains("Leaving CAudioVideoUI::Terminate"));
  EXPECT_EQ(preview_->DeviceStatusVideo(), WAVE_STATUS_STARTED);
  preview_->PlaystopAudio(TYPE_MEDIA_VIDEO);
  preview_->PlaystopVideo();
  EXPECT_TRUE(preview_->WaitSoundWork(10000));
}

TEST_F(PreviewAudio, MissingEntriesAnswerTheirDefaults) {
  ASSERT_NE(Open(), nullptr);
  EXPECT_EQ(preview_->GetTimeAudio(TYPE_MEDIA_HARDWARE_AUDIO), 0.0);
  EXPECT_FALSE(preview_->IsAudioFileEnd(TYPE_MEDIA_VIDEO));
  EXPECT_EQ(preview_->DeviceStatusAudio(TYPE_MEDIA_AUDIO), WAVE_STATUS_CLOSED);
  EXPECT_EQ(preview_->GetDeviceAudio(), -1);
  EXPECT_EQ(preview_->GetCaptureAudio(TYPE_MEDIA_HARDWARE), nullptr);
  EXPECT_EQ(preview_->SetupMixer(TYPE_MEDIA_AUDIO, 2), 1);
  preview_->PlayAudio(TYPE_MEDIA_ROBOT);
  preview_->MuteAudio(TYPE_MEDIA_VIDEO);
  preview_->SetTimeAudio(TYPE_MEDIA_AUDIO, 3.0);
  EXPECT_EQ(preview_->MixerControlChange(TYPE_MEDIA_AUDIO, 0, 10), 0);
}

}  // namespace
