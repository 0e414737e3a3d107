// Source management: what each kind puts into the selected slot, what goes with the old source, failed starts,
// and adding sources from a worker thread while the message-loop thread composes.
#include <gtest/gtest.h>

#include <unistd.h>

#include <cmath>
#include <fstream>

#include <atomic>
#include <thread>

#include "media/audio/AudioMain.h"
#include "media/preview/support/PreviewTestKit.h"
#include "plat/codepage.h"
#include "support/Images.h"
#include "support/Programs.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"
#include "plat/capture.h"
#include "plat/capture_testing.h"
#include "plat/testing.h"
#include "media/robot/ListPluginUI.h"
#include "media/robot/UIRobot.h"
#include "media/robot/support/RobotTestSupport.h"

using namespace previewtest;

namespace {

class PreviewSources : public PreviewTest {
 protected:
  void SetUp() override {
    PreviewTest::SetUp();
    QuietSound();
    plat::testing::ClearTestCaptureDevices();
    // A small screen: a screen source's thread then ends its grab within its owner's stop wait even on a busy
    // machine under a sanitizer.
    plat::testing::SetScreenSize(320, 240);
  }
  void TearDown() override {
    PreviewTest::TearDown();
    plat::testing::ClearTestCaptureDevices();
    plat::testing::SetScreenSize(1920, 1080);
  }
  // The index of a fake capture device of 320 x 240 at 25 frames per second.
  int FakeCamera(const char* name) {
    plat::testing::AddFakeCaptureDevice(name, 320, 240, 400000);
    const auto devices = plat::EnumVideoCaptureDevices();
    for (size_t i = 0; i < devices.size(); i++)
      if (devices[i].friendlyName == name) return static_cast<int>(i);
    return -1;
  }
  MediaFiles media_;
};

TEST_F(PreviewSources, EachKindGoesWhereItBelongs) {
  ASSERT_NE(Open(), nullptr);
  const std::string video = media_.Video("clip.avi", false);
  testsupport::TempDir stills("stills");
  const std::string image = stills.File("still.png");
  const std::vector<unsigned char> png = testsupport::PngBytes(testsupport::Rgba(32, 24, 0x2040C0FF));
  std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  const int camera = FakeCamera("fake camera");
  ASSERT_GE(camera, 0);
  const struct {
    int kind, value;
    std::string path;
    bool result;
    int typeAfter;
  } cases[] = {
      {TYPE_MEDIA_BANK, 0, "", true, TYPE_MEDIA_BANK},
      {0, 0, "", false, TYPE_MEDIA_BANK},
      {7, 0, "", false, TYPE_MEDIA_BANK},
      {8, 0, "", false, TYPE_MEDIA_BANK},
      {12, 0, "", false, TYPE_MEDIA_BANK},
      {TYPE_MEDIA_SCREEN, 1, "", true, TYPE_MEDIA_SCREEN},
      {TYPE_MEDIA_HARDWARE, camera, "", true, TYPE_MEDIA_HARDWARE},
      {TYPE_MEDIA_VIDEO, 0, video, true, TYPE_MEDIA_VIDEO},
      {TYPE_MEDIA_IMAGE, 0, image, true, TYPE_MEDIA_IMAGE},
      {TYPE_MEDIA_ROBOT, 0, "", false, TYPE_MEDIA_IMAGE},  // no robot link given
      // A start that fails keeps the source there was.
      {TYPE_MEDIA_HARDWARE, 99, "", false, TYPE_MEDIA_IMAGE},
      {TYPE_MEDIA_VIDEO, 0, "/nonexistent.avi", false, TYPE_MEDIA_IMAGE},
      {TYPE_MEDIA_IMAGE, 0, video, false, TYPE_MEDIA_IMAGE},  // not a picture: refused where it is read
      {TYPE_MEDIA_HARDWARE, -1, "", false, TYPE_MEDIA_IMAGE},
  };
  for (const auto& c : cases) {
    std::string path = c.path;
    EXPECT_EQ(preview_->ActivateMedia(c.kind, c.value, path.empty() ? nullptr : path.data(), 320, 240), c.result)
        << c.kind << " " << c.value;
    EXPECT_EQ(preview_->GetTypeCaptureArray(), c.typeAfter) << c.kind << " " << c.value;
    Ticks(4);
  }
  EXPECT_EQ(preview_->_GetSelectSmallBase(), false);

  // With the inset selected, the same calls act on slot 1; the main slot keeps its image.
  preview_->SetVisibleSmallRect(true);
  ASSERT_TRUE(preview_->ActivateMedia(TYPE_MEDIA_HARDWARE, camera, nullptr, 0, 0));
  EXPECT_EQ(preview_->GetTypeCaptureArray(), TYPE_MEDIA_HARDWARE);
  EXPECT_EQ(preview_->GetDeviceVideo(), camera);
  EXPECT_NE(preview_->GetCaptureVideo(TYPE_MEDIA_HARDWARE), nullptr);
  EXPECT_EQ(preview_->GetCaptureVideo(TYPE_MEDIA_VIDEO), nullptr);
  plat::testing::PushFakeCaptureFrame("fake camera", 0x40);
  Ticks(4);
  EXPECT_EQ(Pixel(100, 75), 0x404040u);
  EXPECT_TRUE(preview_->SupMediaHardware());
  EXPECT_EQ(preview_->GetTypeCaptureArray(), -1);
  EXPECT_EQ(preview_->GetDeviceVideo(), -1);
  preview_->_SetSelectSmallBase(false);
  EXPECT_EQ(preview_->GetTypeCaptureArray(), TYPE_MEDIA_IMAGE);
  // Hiding the inset removes its source.
  preview_->SetVisibleSmallRect(true);
  ASSERT_TRUE(preview_->AddMediaBank(1));
  preview_->SetVisibleSmallRect(false);
  preview_->_SetSelectSmallBase(true);
  EXPECT_EQ(preview_->GetTypeCaptureArray(), -1);
}

TEST_F(PreviewSources, OperationsThatDoNotApplyChangeNothing) {
  ASSERT_NE(Open(), nullptr);
  ASSERT_TRUE(preview_->ActivateMedia(TYPE_MEDIA_SCREEN, 1, nullptr, 0, 0));
  EXPECT_TRUE(preview_->SupMediaHardware());  // a screen is no capture device
  EXPECT_EQ(preview_->GetTypeCaptureArray(), TYPE_MEDIA_SCREEN);
  preview_->PauseVideo();
  preview_->PlaystopVideo();
  EXPECT_EQ(preview_->DeviceStatusVideo(), WAVE_STATUS_CLOSED);
  EXPECT_EQ(preview_->GetTimeVideo(), 0.0);
  EXPECT_FALSE(preview_->IsVideoFileEnd());  // no video file, so no end of one to loop on
  // A bank colour is only taken by a bank, and not remembered for a later one.
  preview_->SetBackgroundColorBank(RGB(1, 2, 3));
  ASSERT_TRUE(preview_->ActivateMedia(TYPE_MEDIA_BANK, 0, nullptr, 0, 0));
  EXPECT_EQ(preview_->_GetBackgroundColorBank(0), 0x78u);
  preview_->SetBackgroundColorBank(RGB(1, 2, 3));
  EXPECT_EQ(preview_->_GetBackgroundColorBank(0), static_cast<DWORD>(RGB(1, 2, 3)));
}

TEST_F(PreviewSources, TheVideoPlaysOnlyWhenAsked) {
  ASSERT_NE(Open(), nullptr);
  std::string video = media_.Video("clip.avi", true);
  ASSERT_TRUE(preview_->ActivateMedia(TYPE_MEDIA_VIDEO, 0, video.data(), 0, 0));
  EXPECT_EQ(preview_->DeviceStatusVideo(), WAVE_STATUS_CLOSED);
  EXPECT_FALSE(preview_->IsVideoFileEnd());
  preview_->PlayVideo();
  EXPECT_EQ(preview_->DeviceStatusVideo(), WAVE_STATUS_STARTED);
  preview_->PauseVideo();
  EXPECT_EQ(preview_->DeviceStatusVideo(), WAVE_STATUS_PAUSED);
  ASSERT_TRUE(preview_->WaitSoundWork(10000));  // its sound joined once its device opened
  ASSERT_NE(preview_->GetCaptureAudio(TYPE_MEDIA_VIDEO), nullptr);
  // Closing the file takes its sound with it (the sound reads the file's decoder).
  preview_->PlaystopVideo();
  EXPECT_EQ(preview_->GetCaptureAudio(TYPE_MEDIA_VIDEO), nullptr);
  Ticks(8);
}

TEST_F(PreviewSources, ReplacingASourceFreesTheSoundThatBelongsToIt) {
  ASSERT_NE(Open(), nullptr);
  QuietSound(4);
  std::string withSound = media_.Video("a.avi", true);
  std::string silent = media_.Video("b.avi", false);
  std::string song = media_.Sound("song.mp2");
  ASSERT_TRUE(preview_->ActivateMedia(TYPE_MEDIA_VIDEO, 0, withSound.data(), 0, 0));
  ASSERT_TRUE(preview_->ActivateMedia(TYPE_MEDIA_AUDIO, 0, song.data(), 0, 0));
  // A video's sound joins once its device opened (bounded to tell a stall from slowness).
  const auto joined = [this] { return preview_->WaitSoundWork(10000); };
  ASSERT_TRUE(joined());
  CAudioMainUI* videoSound = preview_->GetCaptureAudio(TYPE_MEDIA_VIDEO);
  ASSERT_NE(videoSound, nullptr);
  EXPECT_EQ(videoSound->TypeMedia(), TYPE_MEDIA_VIDEO);
  // Another video with sound: its own sound replaces the old one.
  std::string again = media_.Video("c.avi", true);
  ASSERT_TRUE(preview_->ActivateMedia(TYPE_MEDIA_VIDEO, 0, again.data(), 0, 0));
  ASSERT_TRUE(joined());
  EXPECT_NE(preview_->GetCaptureAudio(TYPE_MEDIA_VIDEO), nullptr);
  // A silent video: the old file's sound cannot outlive its file.
  ASSERT_TRUE(preview_->ActivateMedia(TYPE_MEDIA_VIDEO, 0, silent.data(), 0, 0));
  EXPECT_EQ(preview_->GetCaptureAudio(TYPE_MEDIA_VIDEO), nullptr);
  ASSERT_TRUE(preview_->ActivateMedia(TYPE_MEDIA_VIDEO, 0, withSound.data(), 0, 0));
  ASSERT_TRUE(joined());
  ASSERT_NE(preview_->GetCaptureAudio(TYPE_MEDIA_VIDEO), nullptr);
  // A capture device (or anything but a video) in its place stops and frees the video's sound only.
  ASSERT_TRUE(preview_->ActivateMedia(TYPE_MEDIA_BANK, 0, nullptr, 0, 0));
  EXPECT_EQ(preview_->GetCaptureAudio(TYPE_MEDIA_VIDEO), nullptr);
  EXPECT_NE(preview_->GetCaptureAudio(TYPE_MEDIA_AUDIO), nullptr);
}

TEST_F(PreviewSources, TheRobotGivesItsPictureAndSoundByItsConfiguration) {
  ASSERT_NE(Open(), nullptr);
  QuietSound(4);
  robottest::PluginFolder folder;
  const std::string plugin = folder.Add("RobotPluginGood", "robot.so");
  UIRobot robot{CStdString(folder.path().c_str())};
  ASSERT_EQ(robot.GetNumConfRobot(), 1);
  EXPECT_FALSE(preview_->ActivateMedia(TYPE_MEDIA_ROBOT, 0, nullptr, 0, 0));
  EXPECT_FALSE(preview_->ActivateMedia(TYPE_MEDIA_ROBOT, 0, &robot, 0, 0));  // no plug-in selected
  robottest::ConfigureRobot(plugin, robottest::RobotConf(1, true, true));
  ASSERT_TRUE(robot.ConnectionRobot(0));
  ASSERT_TRUE(CListPluginUI::GetPluginAt(0)->LoadPlugin());  // bound, as the link's init does

  const struct {
    bool video, audio;
    int type;
    bool sound;
  } cases[] = {{true, true, TYPE_MEDIA_ROBOT, true}, {false, true, -1, true}, {true, false, TYPE_MEDIA_ROBOT, false}};
  for (const auto& c : cases) {
    preview_->ActivateMedia(TYPE_MEDIA_BANK, 0, nullptr, 0, 0);
    preview_->AllStopAudio();
    robottest::ConfigureRobot(plugin, robottest::RobotConf(1, c.video, c.audio));
    EXPECT_TRUE(preview_->ActivateMedia(TYPE_MEDIA_ROBOT, 0, &robot, 0, 0)) << c.video << c.audio;
    EXPECT_EQ(preview_->GetTypeCaptureArray(), c.video ? TYPE_MEDIA_ROBOT : TYPE_MEDIA_BANK);
    EXPECT_EQ(preview_->GetCaptureAudio(TYPE_MEDIA_ROBOT) != nullptr, c.sound) << c.video << c.audio;
    Ticks(8);
  }
  // A still image in the robot's place stops and frees the robot's sound.
  robottest::ConfigureRobot(plugin, robottest::RobotConf(1, true, true));
  ASSERT_TRUE(preview_->ActivateMedia(TYPE_MEDIA_ROBOT, 0, &robot, 0, 0));
  ASSERT_NE(preview_->GetCaptureAudio(TYPE_MEDIA_ROBOT), nullptr);
  testsupport::TempDir stills("stills");
  std::string image = stills.File("still.png");
  const std::vector<unsigned char> png = testsupport::PngBytes(testsupport::Rgba(8, 8, 0x2040C0FF));
  std::ofstream(image, std::ios::binary).write(reinterpret_cast<const char*>(png.data()), png.size());
  ASSERT_TRUE(preview_->ActivateMedia(TYPE_MEDIA_IMAGE, 0, image.data(), 320, 240));
  EXPECT_EQ(preview_->GetCaptureAudio(TYPE_MEDIA_ROBOT), nullptr);
  preview_->DestroyPreviewUI();  // the sources go before the facade
  CListPluginUI::GetPluginAt(0)->ClosePlugin();
}

// Adds, plays and a loop's replays asked for on a worker while the message loop composes: a replay whose slot is
// unchanged goes in, one whose slot took another source since its ticket yields, and so does one the operator's
// stop cancels on the message loop while it waits for its pass's end.
TEST_F(PreviewSources, WorkerThreadsInstallThroughTheMessageLoop) {
  ASSERT_NE(Open(), nullptr);
  // The first round's video has a sound track (its sound is handed over with it), the others do not.
  std::string videos[] = {media_.Video("clip.avi", true, 320, 240, 5), media_.Video("mute.avi", false, 320, 240, 5)};
  std::atomic<bool> done{false};
  std::atomic<bool> cancel{false};
  std::atomic<int> failures{0};
  std::thread worker([&] {
    for (int round = 0; round < 3; round++) {
      if (!preview_->ActivateMedia(TYPE_MEDIA_VIDEO, 0, videos[round > 0].data(), 0, 0)) failures++;
      preview_->PlayVideo();
      if (preview_->GetTypeCaptureArray() != TYPE_MEDIA_VIDEO) failures++;
      const UICaptureMain* playing = preview_->GetCaptureVideo(TYPE_MEDIA_VIDEO);
      const CPreviewUI::SlotTicket cancelled = preview_->TakeSlotTicket();
      cancel = true;
      if (preview_->ReplayVideo(cancelled, videos[round > 0].data())) failures++;
      if (preview_->GetCaptureVideo(TYPE_MEDIA_VIDEO) != playing) failures++;
      const CPreviewUI::SlotTicket ticket = preview_->TakeSlotTicket();
      if (!preview_->ReplayVideo(ticket, videos[round > 0].data())) failures++;
      if (preview_->GetTypeCaptureArray() != TYPE_MEDIA_VIDEO) failures++;
      const CPreviewUI::SlotTicket stale = preview_->TakeSlotTicket();
      if (!preview_->ActivateMedia(TYPE_MEDIA_BANK, 0, nullptr, 0, 0)) failures++;
      if (preview_->ReplayVideo(stale, videos[round > 0].data())) failures++;
      if (preview_->GetTypeCaptureArray() != TYPE_MEDIA_BANK) failures++;
      preview_->SetBackgroundColorBank(RGB(0, 0, 200));
      if (!preview_->ActivateMedia(TYPE_MEDIA_SCREEN, 1, nullptr, 0, 0)) failures++;
    }
    done = true;
  });
  // The message-loop thread composes all the while, the clock running (a replay goes in at its pass's end).
  for (int i = 0; i < 100000 && !done; i++) {
    plat::testing::PumpPending();
    if (cancel.exchange(false)) preview_->CancelReplays();
    plat::testing::AdvanceClock(1);
    Ticks(1);
  }
  worker.join();
  plat::testing::PumpPending();
  EXPECT_TRUE(done);
  EXPECT_EQ(failures, 0);
  EXPECT_EQ(preview_->GetTypeCaptureArray(), TYPE_MEDIA_SCREEN);
  EXPECT_EQ(preview_->_GetBackgroundColorBank(0), static_cast<DWORD>(RGB(0, 0, 200)));
}

// A loop's replay opened ahead waits in its slot: the first grab that finds the pass on air ended puts it on air
// and shows its first picture, so the last picture stands no longer than its period whatever the replay's own
// thread is doing; the next pass's clock runs from the last one's end, however late that grab. A clip with sound:
// the replay's sound, opened beside it on the sound thread, plays once the replay is on air, and the last pass's
// sound is stopped after its end played out.
TEST_F(PreviewSources, TheGrabPastAPassesEndPutsItsReplayOnAir) {
  plat::testing::UseManualClock();
  ASSERT_NE(Open(), nullptr);
  for (const bool sound : {false, true}) {
    SCOPED_TRACE(sound ? "with sound" : "without sound");
    const std::string clip = media_.Video(sound ? "sound.avi" : "clip.avi", sound, 160, 120, 50);  // 2 s
    ASSERT_TRUE(preview_->ActivateMedia(TYPE_MEDIA_VIDEO, 0, const_cast<char*>(clip.c_str()), 0, 0));
    plat::testing::PumpPending();
    preview_->PlayVideo();
    preview_->PlayAudio(TYPE_MEDIA_VIDEO);
    ASSERT_TRUE(preview_->WaitSoundWork(10000));
    const UICaptureMain* pass = preview_->GetCaptureVideo(TYPE_MEDIA_VIDEO);
    ASSERT_NE(pass, nullptr);
    const CAudioMainUI* lastSound = preview_->GetCaptureAudio(TYPE_MEDIA_VIDEO);
    ASSERT_EQ(lastSound != nullptr, sound);
    plat::testing::AdvanceClock(500);  // 1.5 s before the end
    testsupport::TraceCapture trace;
    std::atomic<bool> replayed{false};
    std::thread worker([&] {
      const CPreviewUI::SlotTicket ticket = preview_->TakeSlotTicket();
      replayed = preview_->ReplayVideo(ticket, const_cast<char*>(clip.c_str()));
    });
    // Until the replay waits in its slot (bounded to tell a stall from slowness).
    for (int i = 0; i < 10000 && !trace.Contains("Relecture prête"); i++) {
      plat::testing::PumpPending();
      usleep(1000);
    }
    // Not before the pass's end, however long it waits for it.
    for (int i = 0; i < 300; i++) {
      plat::testing::PumpPending();
      usleep(1000);
    }
    Ticks(8);
    EXPECT_EQ(preview_->GetCaptureVideo(TYPE_MEDIA_VIDEO), pass);
    EXPECT_EQ(preview_->GetCaptureAudio(TYPE_MEDIA_VIDEO), lastSound);
    const double length = preview_->VideoTimeLeft() + 500;
    // The first grab comes 30 ms past the end of the pictures (its streams' end, the sound's when it lasts longer).
    plat::testing::AdvanceClock(1530);
    const double past = 2030 - length;
    Ticks(8);
    EXPECT_NE(preview_->GetCaptureVideo(TYPE_MEDIA_VIDEO), pass);
    EXPECT_DOUBLE_EQ(preview_->GetTimeVideo(), 0.0);
    // The next pass runs from where the last one ended, not from the grab.
    EXPECT_NEAR(preview_->VideoTimeLeft(), length - past, 1);
    EXPECT_EQ(preview_->DeviceStatusVideo(), WAVE_STATUS_STARTED);
    for (int i = 0; i < 10000 && !replayed; i++) {
      plat::testing::PumpPending();
      usleep(1000);
    }
    worker.join();
    EXPECT_TRUE(replayed);
    ASSERT_TRUE(preview_->WaitSoundWork(10000));
    if (sound) {
      const CAudioMainUI* next = preview_->GetCaptureAudio(TYPE_MEDIA_VIDEO);
      EXPECT_NE(next, nullptr);
      EXPECT_NE(next, lastSound);
      EXPECT_EQ(preview_->DeviceStatusAudio(TYPE_MEDIA_VIDEO), WAVE_STATUS_STARTED);
      EXPECT_EQ(trace.Count("Leaving CAudioVideoUI::Terminate"), 1);  // the last pass's
    }
    preview_->PlaystopAudio(TYPE_MEDIA_VIDEO);
    preview_->PlaystopVideo();
    ASSERT_TRUE(preview_->WaitSoundWork(10000));
  }
  plat::testing::UseRealClock();
}

// A looping clip of variable rate (pictures at 0, 31, 80, 111 ... 960 ms under a nominal 1000 a second, the last
// 1 ms long, the sound 1 s), as the preview plays it at its ticks: the pass "Lecture" started and the replay after
// it each show all 25 pictures, the last one until the pass ends.
TEST_F(PreviewSources, EveryPictureOfAVariableRateClipIsOnAirEachPass) {
  plat::testing::UseManualClock();
  ASSERT_NE(Open(), nullptr);
  testsupport::TempDir dir;
  const std::string clip = dir.File(plat::Cp1252ToUtf8("Clé variable.mp4"));
  ASSERT_EQ(testsupport::RunProgram(
                {"ffmpeg", "-nostdin", "-loglevel", "error", "-y", "-f", "lavfi", "-i",
                 "testsrc2=size=320x180:rate=25:d=1", "-f", "lavfi", "-i", "sine=sample_rate=44100:d=1", "-ac", "2",
                 "-vf", "settb=1/1000,setpts='40*N-9*mod(N,2)'", "-fps_mode", "vfr", "-enc_time_base:v", "1/1000",
                 "-c:v", "libx264", "-bf", "0", "-bsf:v", "setts=pts=PTS:dts=DTS:duration=1", "-c:a", "aac",
                 "-video_track_timescale", "1000", clip},
                testsupport::Output::Quiet),
            0);
  std::string name = plat::Utf8ToCp1252(clip);
  ASSERT_TRUE(preview_->ActivateMedia(TYPE_MEDIA_VIDEO, 0, name.data(), 0, 0));
  plat::testing::PumpPending();
  preview_->PlayVideo();
  testsupport::TraceCapture trace;
  std::atomic<bool> replayed{false};
  std::thread worker([&] {
    const CPreviewUI::SlotTicket ticket = preview_->TakeSlotTicket();
    replayed = preview_->ReplayVideo(ticket, name.data());
  });
  // Until the replay waits in its slot (bounded to tell a stall from slowness), the clock standing.
  for (int i = 0; i < 10000 && !trace.Contains("Relecture prête"); i++) {
    plat::testing::PumpPending();
    usleep(1000);
  }
  // The preview's ticks, 10 ms apart and a little uneven, over both passes.
  std::vector<std::vector<int>> passes(1);
  const UICaptureMain* pass = preview_->GetCaptureVideo(TYPE_MEDIA_VIDEO);
  for (int tick = 0; tick < 300 && passes.size() <= 2; ++tick) {
    Ticks(1);
    plat::testing::PumpPending();
    if (preview_->GetCaptureVideo(TYPE_MEDIA_VIDEO) != pass) {
      pass = preview_->GetCaptureVideo(TYPE_MEDIA_VIDEO);
      passes.emplace_back();
    }
    const int shown = static_cast<int>(std::lround(preview_->GetTimeVideo() * 1000.0));
    if (passes.back().empty() || passes.back().back() != shown) passes.back().push_back(shown);
    plat::testing::AdvanceClock(tick % 3 == 0 ? 13 : 9);
  }
  preview_->PlaystopAudio(TYPE_MEDIA_VIDEO);
  preview_->PlaystopVideo();
  worker.join();
  EXPECT_TRUE(preview_->WaitSoundWork(10000));
  EXPECT_TRUE(replayed);
  ASSERT_GE(passes.size(), 2u);
  std::vector<int> times;
  for (int n = 0; n < 25; ++n) times.push_back(40 * n - 9 * (n % 2));
  for (size_t p = 0; p < 2; ++p) EXPECT_EQ(passes[p], times) << "pass " << p;
  plat::testing::UseRealClock();
}

TEST_F(PreviewSources, SourcesPostedAfterTheEndAreFreed) {
  ASSERT_NE(Open(), nullptr);
  const int before = FakeSource::destroyed;
  std::thread worker([&] { preview_->InstallCapture(0, new FakeSource(TYPE_MEDIA_HARDWARE, 25, 8, 8, 0)); });
  worker.join();
  preview_->DestroyPreviewUI();
  plat::testing::PumpPending();  // the posted install finds the preview ended
  EXPECT_EQ(FakeSource::destroyed, before + 1);
}

}  // namespace
