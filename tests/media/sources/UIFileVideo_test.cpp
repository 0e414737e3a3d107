#include <gtest/gtest.h>

#include <cstring>
#include <memory>

#include "media/sources/UIFileVideo.h"
#include "plat/testing.h"
#include "support/TempDir.h"
#include "videolib/support/MediaFixtures.h"

using namespace SkyvaneLib;

namespace {

// 640x360 at 25 fps for 5 s, each picture showing its index, with a 5.1 sound track.
class FileVideoTest : public ::testing::Test {
 protected:
  static void SetUpTestSuite() {
    dir_ = new testsupport::TempDir();
    fixtures::MediaSpec media;
    media.path = dir_->File("clip.mkv");
    media.video.present = true;
    media.video.width = 640;
    media.video.height = 360;
    media.video.frames = 125;
    media.audio.present = true;
    media.audio.codec = "ac3";
    media.audio.rate = 48000;
    media.audio.channels = 6;
    media.audio.seconds = 5.0;
    ASSERT_EQ(fixtures::writeMedia(media), "");
    path_ = media.path;
  }
  static void TearDownTestSuite() {
    delete dir_;
    dir_ = nullptr;
  }
  void SetUp() override { plat::testing::UseManualClock(); }
  void TearDown() override { plat::testing::UseRealClock(); }

  // The index of the frame a grab shows, -1 for no picture.
  static int GrabbedFrame(UIFileVideo& source) {
    const unsigned char* bmp = source.sgGrabData();
    if (!bmp) return -1;
    return fixtures::indexFromBottomUpBGRA(bmp + 54, source.GetWidth(), source.GetHeight());
  }

  static testsupport::TempDir* dir_;
  static std::string path_;
};
testsupport::TempDir* FileVideoTest::dir_ = nullptr;
std::string FileVideoTest::path_;

TEST_F(FileVideoTest, OpensWithHeadersAndSoundTrackProperties) {
  UIFileVideo source;
  ASSERT_EQ(source.vcCaptureVideo(path_.data()), 0);
  EXPECT_EQ(source.TypeMedia(), TYPE_MEDIA_VIDEO);
  EXPECT_STREQ(source.GetFileName(), path_.c_str());
  EXPECT_EQ(source.GetWidth(), 640);
  EXPECT_EQ(source.GetHeight(), 360);
  EXPECT_DOUBLE_EQ(source.GetFrameRate(), 25.0);
  const BITMAPINFOHEADER& h = *source.sgGetSampleGrabberInfoHeader();
  EXPECT_EQ(h.biSize, 40u);
  EXPECT_EQ(h.biWidth, 640);
  EXPECT_EQ(h.biHeight, 360);
  EXPECT_EQ(h.biBitCount, 32);
  EXPECT_EQ(h.biSizeImage, 921600u);
  EXPECT_EQ(source.GetChannelNumber(), 2);  // 5.1 reported as stereo
  EXPECT_EQ(source.GetSampleRate(), 48000);
  EXPECT_EQ(source.GetBitsPerSample(), source.GetBitRate() / 48000);
  EXPECT_TRUE(source.IsVideo());
  EXPECT_TRUE(source.IsAudio());
  EXPECT_EQ(source.DeviceStatusVideo(), WAVE_STATUS_CLOSED);
  EXPECT_EQ(source.sgGrabData(), nullptr);  // nothing before it plays

  source.PlayVideo();
  const unsigned char* bmp = source.sgGrabData();
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(source.sgGrabDataLength(), 921654u);
  uint32_t sizeField, offset;
  std::memcpy(&sizeField, bmp + 2, 4);
  std::memcpy(&offset, bmp + 10, 4);
  EXPECT_EQ(std::memcmp(bmp, "BM", 2), 0);
  EXPECT_EQ(sizeField, 921654u);
  EXPECT_EQ(offset, 54u);
}

TEST_F(FileVideoTest, PositionFollowsTheClockLessThePausedTime) {
  UIFileVideo source;
  ASSERT_EQ(source.vcCaptureVideo(path_.data()), 0);
  plat::testing::AdvanceClock(1000);  // the position runs from the opening, not from the first play
  source.PlayVideo();
  EXPECT_EQ(GrabbedFrame(source), 25);
  plat::testing::AdvanceClock(3000);
  source.PauseVideo();  // at 4,000 ms
  EXPECT_EQ(source.DeviceStatusVideo(), WAVE_STATUS_PAUSED);
  EXPECT_EQ(GrabbedFrame(source), -1);
  plat::testing::AdvanceClock(5000);
  source.PauseVideo();  // a second pause keeps the position
  plat::testing::AdvanceClock(5000);
  source.PlayVideo();
  EXPECT_EQ(GrabbedFrame(source), 100);
  plat::testing::AdvanceClock(480);
  EXPECT_EQ(GrabbedFrame(source), 112);  // 4,480 ms
  EXPECT_FALSE(source.IsVideoFileEnd());
}

// Grabs at the preview's pace get every frame in file order (decoded ahead of them), and the time the preview shows
// is the time of the frame handed out.
TEST_F(FileVideoTest, GrabsOneFrameApartShowEveryFrameInOrder) {
  UIFileVideo source;
  ASSERT_EQ(source.vcCaptureVideo(path_.data()), 0);
  EXPECT_DOUBLE_EQ(source.GetTime(), 0.0);
  source.PlayVideo();
  for (int frame = 0; frame < 30; ++frame) {
    ASSERT_EQ(GrabbedFrame(source), frame);
    EXPECT_NEAR(source.GetTime(), frame * 0.04, 1e-9);
    EXPECT_EQ(source.sgGrabDataLength(), 921654u);
    plat::testing::AdvanceClock(20);
    ASSERT_EQ(GrabbedFrame(source), frame);  // half a period on: the same frame
    plat::testing::AdvanceClock(20);
  }
  source.Playstop();
  EXPECT_DOUBLE_EQ(source.GetTime(), 0.0);
}

TEST_F(FileVideoTest, PastTheEndGrabsNothingAndTheEndFlagStays) {
  UIFileVideo source;
  ASSERT_EQ(source.vcCaptureVideo(path_.data()), 0);
  source.PlayVideo();
  plat::testing::AdvanceClock(6000);
  EXPECT_EQ(source.sgGrabData(), nullptr);
  EXPECT_TRUE(source.IsVideoFileEnd());
  EXPECT_EQ(source.sgGrabData(), nullptr);
  EXPECT_TRUE(source.IsVideoFileEnd());
}

TEST_F(FileVideoTest, FailedOpeningsAnswerOneAndAStoppedSourceGrabsNothing) {
  UIFileVideo none;
  EXPECT_EQ(none.vcCaptureVideo(static_cast<void*>(nullptr)), 1);
  UIFileVideo missing;
  std::string nowhere = dir_->File("absent.avi");
  EXPECT_EQ(missing.vcCaptureVideo(nowhere.data()), 1);
  EXPECT_EQ(missing.sgGrabData(), nullptr);

  UIFileVideo source;
  ASSERT_EQ(source.vcCaptureVideo(path_.data()), 0);
  source.PlayVideo();
  ASSERT_NE(source.sgGrabData(), nullptr);
  source.Playstop();
  EXPECT_EQ(source.DeviceStatusVideo(), WAVE_STATUS_STOPPED);
  source.PlayVideo();
  EXPECT_EQ(source.DeviceStatusVideo(), WAVE_STATUS_STARTED);
  EXPECT_EQ(source.sgGrabData(), nullptr);
  EXPECT_FALSE(source.IsVideo());
}

}  // namespace
