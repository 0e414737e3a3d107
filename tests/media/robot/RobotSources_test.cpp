// The robot's video and sound sources over a facade whose plug-in is bound, without a robot: the stream store
// is filled by the test.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <vector>

#include "media/audio/support/AudioTestSupport.h"
#include "media/robot/AudioRobot.h"
#include "media/robot/UICaptureRobot.h"
#include "media/robot/UIRobot.h"
#include "media/robot/support/RobotTestSupport.h"

using namespace SkyvaneLib;
namespace wave = plat::wave::testing;

namespace {

class RobotSourcesTest : public audiotest::NullSound {
 protected:
  void SetUp() override {
    NullSound::SetUp();
    path = folder.Add("RobotPluginGood", "robot.so");
    robot = std::make_unique<UIRobot>(CStdString(folder.path().c_str()));
    ASSERT_EQ(robot->GetNumConfRobot(), 1);
  }
  void TearDown() override {
    if (bound) CListPluginUI::GetPluginAt(0)->ClosePlugin();
    robot.reset();
    NullSound::TearDown();
  }
  // What the link's init does to the plug-in, without a robot.
  void Bind(const StructConfigRobot& conf) {
    robottest::ConfigureRobot(path, conf);
    ASSERT_TRUE(robot->ConnectionRobot(0));
    ASSERT_TRUE(CListPluginUI::GetPluginAt(0)->LoadPlugin());
    bound = true;
  }

  robottest::PluginFolder folder;
  std::string path;
  std::unique_ptr<UIRobot> robot;
  bool bound = false;
};

TEST_F(RobotSourcesTest, VideoSourceAnswersFromTheStoreAndTheConfiguration) {
  UICaptureRobot unstarted;
  EXPECT_EQ(unstarted.TypeMedia(), TYPE_MEDIA_ROBOT);
  EXPECT_EQ(unstarted.vcCaptureVideo(static_cast<void*>(nullptr)), 1);
  EXPECT_EQ(unstarted.sgGrabData(), nullptr);
  EXPECT_EQ(unstarted.sgGetSampleGrabberInfoHeader(), nullptr);
  EXPECT_EQ(unstarted.GetWidth(), 0);
  EXPECT_EQ(unstarted.GetFrameRate(), 0.0);
  EXPECT_EQ(unstarted.GetSampleRate(), 0);
  EXPECT_EQ(unstarted.sgGrabDataAudio(), nullptr);
  EXPECT_EQ(unstarted.sgDataAudioSize(), 0u);

  UICaptureRobot source;
  ASSERT_EQ(source.vcCaptureVideo(static_cast<void*>(robot.get())), 0);
  EXPECT_EQ(source.GetSampleRate(), 0);  // no plug-in selected yet
  Bind(robottest::RobotConf(1));
  EXPECT_EQ(source.GetSampleRate(), 22050);
  EXPECT_EQ(source.GetBitRate(), 352800);  // channels not counted
  EXPECT_EQ(source.GetChannelNumber(), 2);
  EXPECT_EQ(source.GetBitsPerSample(), 16);
  EXPECT_EQ(source.GetFileName(), nullptr);

  UIStreamR* stream = robot->GetInterfaceStream();
  stream->SetFrameRate(25.0);
  std::vector<unsigned char> jpeg = robottest::TwoBandJpeg(64, 32);
  stream->copy(reinterpret_cast<char*>(jpeg.data()), static_cast<int>(jpeg.size()));
  const unsigned char* image = source.sgGrabData();
  ASSERT_NE(image, nullptr);
  EXPECT_EQ(source.sgGrabDataLength(), 54u + 64 * 32 * 3);
  EXPECT_EQ(GrabImageBytes(source.sgGetSampleGrabberInfoHeader(), source.sgGrabDataLength()), 64u * 32 * 3);
  EXPECT_EQ(source.GetWidth(), 64);
  EXPECT_EQ(source.GetHeight(), 32);
  EXPECT_EQ(source.GetFrameRate(), 25.0);

  char chunk[300];
  std::memset(chunk, 3, sizeof(chunk));
  stream->copyAudio(chunk, sizeof(chunk));
  ASSERT_NE(source.sgGrabDataAudio(), nullptr);
  EXPECT_EQ(source.sgDataAudioSize(), 300u);
  EXPECT_EQ(stream->GetAudioCount(), 1u);  // the video source only looks
}

TEST_F(RobotSourcesTest, SoundSourceNeedsAFacadeAndABoundPlugin) {
  CAudioRobotUI source;
  EXPECT_EQ(source.TypeMedia(), TYPE_MEDIA_ROBOT);
  EXPECT_EQ(source.GetWaveFormat()->nAvgBytesPerSec, 88200u);
  EXPECT_EQ(source.InitAudio(-1, 0, nullptr), 1);
  EXPECT_EQ(source.InitAudio(-1, 0, robot.get()), 0);  // unbound: an empty format
  EXPECT_EQ(source.GetWaveFormat()->nAvgBytesPerSec, 0u);
  EXPECT_EQ(source.Open(), 1);
  EXPECT_EQ(source.GetTime(), 0.0);
  EXPECT_FALSE(source.IsAudioFileEnd());
}

// One chunk fills at most one buffer: 8192-byte chunks play whole, 2048-byte ones are followed by silence, a
// longer one was cut by the store; with no chunk waiting the buffers go on as silence.
TEST_F(RobotSourcesTest, EachChunkFillsOneBuffer) {
  Bind(robottest::RobotConf(1));
  wave::SetNullSpeed(50.0);
  wave::RecordPlayback(true);
  CAudioRobotUI source;
  ASSERT_EQ(source.InitAudio(-1, 0, robot.get()), 0);
  ASSERT_EQ(source.Open(), 0);
  EXPECT_EQ(source.GetBufferSize(), 8192u);
  ASSERT_EQ(source.Play(), 0);
  UIStreamR* stream = robot->GetInterfaceStream();
  const int sizes[] = {8192, 2048, 10000, 8192};
  for (int i = 0; i < 4; ++i) {
    std::vector<char> chunk(static_cast<size_t>(sizes[i]), static_cast<char>(0x21 + i));
    stream->copyAudio(chunk.data(), sizes[i]);
  }
  std::vector<uint8_t> played;
  ASSERT_TRUE(audiotest::PlayedUntil(played, [&] {
    return played.size() >= 40u * 8192;
  }));
  source.Playstop();
  EXPECT_EQ(stream->GetAudioCount(), 0u);
  // The buffers that are not silence, in order (a buffer the device asked for while the test was still handing
  // the chunks over is silence, wherever it falls).
  size_t at = 0;
  while (at < played.size() && played[at] == 0) ++at;
  ASSERT_EQ(at % 8192, 0u);
  std::vector<size_t> sounding;
  for (; at + 8192 <= played.size(); at += 8192) {
    if (std::any_of(played.begin() + at, played.begin() + at + 8192, [](uint8_t b) { return b != 0; }))
      sounding.push_back(at);
  }
  const int expected[] = {8192, 2048, 8192, 8192};
  ASSERT_EQ(sounding.size(), 4u);  // and silence once the FIFO is empty
  for (int i = 0; i < 4; ++i) {
    for (size_t b = 0; b < 8192; ++b) {
      const uint8_t want = b < static_cast<size_t>(expected[i]) ? static_cast<uint8_t>(0x21 + i) : 0;
      ASSERT_EQ(played[sounding[i] + b], want) << "chunk " << i << " byte " << b;
    }
  }
}

}  // namespace
