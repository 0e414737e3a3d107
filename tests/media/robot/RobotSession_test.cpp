// The receive side of one connection without a socket: what each answer of the plug-in makes the link do.
#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

#include "media/robot/ListPluginUI.h"
#include "media/robot/RobotSession.h"
#include "media/robot/support/RobotTestSupport.h"
#include "media/robot/support/RobotWire.h"
#include "plat/debughelp_testing.h"
#include "support/TraceCapture.h"

using namespace SkyvaneLib;

namespace {

class SessionTest : public ::testing::Test {
 protected:
  void SetUp() override {
    folder.Add("RobotPluginGood", "robot.so");
    CListPluginUI::InitClass(CStdString(folder.path().c_str()), "so");
    plugin = CListPluginUI::GetPluginAt(0);
    ASSERT_TRUE(plugin && plugin->LoadPlugin());
    int length = 0;
    plugin->MakePacket(CMD_INIT_R, 0, length);  // a fresh connection for the plug-in
    stream = std::make_shared<UIStreamR>();
    ASSERT_FALSE(stream->init());
    session = std::make_unique<RobotSession>(*plugin, stream);
  }
  void TearDown() override {
    session.reset();
    plugin->ClosePlugin();
    CListPluginUI::FreeClass();
  }
  // Passes the bytes in receive-sized blocks; the code of each block.
  std::vector<int> Feed(const std::vector<unsigned char>& bytes) {
    std::vector<int> codes;
    std::vector<char> block;
    for (size_t at = 0; at < bytes.size(); at += UISocketR::RECEIVE_MAX) {
      const size_t n = std::min<size_t>(UISocketR::RECEIVE_MAX, bytes.size() - at);
      block.assign(bytes.begin() + at, bytes.begin() + at + n);
      codes.push_back(session->HandleBlock(block.data(), static_cast<int>(n)));
    }
    return codes;
  }

  robottest::PluginFolder folder;
  CPluginUI* plugin = nullptr;
  std::shared_ptr<UIStreamR> stream;
  std::unique_ptr<RobotSession> session;
  testsupport::TraceCapture trace;
};

// A frame spread over many blocks is stored when its last block comes.
TEST_F(SessionTest, FramesAndChunksReachTheStreamStore) {
  std::vector<unsigned char> jpeg = robottest::TwoBandJpeg(160, 120);
  std::vector<int> codes = Feed(robotwire::Packet(robotwire::VIDEO, jpeg.data(), jpeg.size()));
  EXPECT_EQ(codes.back(), PACKET_VIDEO_R);
  EXPECT_EQ(std::count(codes.begin(), codes.end(), PACKET_VIDEO_R), 1);
  EXPECT_EQ(stream->GetWidth(), 160);
  EXPECT_EQ(stream->GetFrameCount(), 1u);

  std::vector<unsigned char> pcm(3000, 0x11);
  codes = Feed(robotwire::Packet(robotwire::AUDIO, pcm.data(), pcm.size()));
  EXPECT_EQ(codes.back(), PACKET_AUDIO_R);
  ASSERT_EQ(stream->GetAudioCount(), 1u);
  EXPECT_EQ(stream->GetBufferAudio()->length, 3000);
}

// Once the process is crashing the robot's pictures and sound go no further than the link.
TEST_F(SessionTest, ACrashingProcessStoresNoMoreFramesOrChunks) {
  std::vector<unsigned char> jpeg = robottest::TwoBandJpeg(160, 120);
  std::vector<unsigned char> pcm(3000, 0x11);
  Feed(robotwire::Packet(robotwire::VIDEO, jpeg.data(), jpeg.size()));
  struct Crashing {
    Crashing() { plat::testing::SetCrashing(true); }
    ~Crashing() { plat::testing::SetCrashing(false); }
  } crashing;
  EXPECT_EQ(Feed(robotwire::Packet(robotwire::VIDEO, jpeg.data(), jpeg.size())).back(), PACKET_VIDEO_R);
  EXPECT_EQ(Feed(robotwire::Packet(robotwire::AUDIO, pcm.data(), pcm.size())).back(), PACKET_AUDIO_R);
  EXPECT_EQ(stream->GetFrameCount(), 1u);
  EXPECT_EQ(stream->GetAudioCount(), 0u);
}

TEST_F(SessionTest, EachAnswerOfThePluginIsActedOn) {
  const unsigned char level = 80, docked = 1;
  struct Case {
    std::vector<unsigned char> packet;
    TypeProtoRcv code;
    const char* traced;
  } cases[] = {
      {robotwire::Packet(robotwire::BATTERY, &level, 1), PACKET_LEVEL_BAT_R, "PACKET_LEVEL_BAT_R"},
      // Without a socket nothing is sent, but both streams are asked for (both flags are set).
      {robotwire::Packet(robotwire::RESTART), PACKET_RESTART_R, "PACKET_RESTART_AUDIO_R"},
      {robotwire::Packet(robotwire::DOCKED, &docked, 1), PACKET_DOCKED_R, "PACKET_DOCKED_R"},
      {robotwire::Packet(robotwire::INIT_ANSWER, &level, 1), PACKET_NONE_R, nullptr},  // not expected now
      {std::vector<unsigned char>(50, 'x'), PACKET_NONE_R, nullptr},
  };
  for (Case& c : cases) {
    EXPECT_EQ(Feed(c.packet).back(), c.code);
    if (c.traced) {
      EXPECT_TRUE(trace.HasFailure("SkyvaneLib::ThreadRcvRobot", c.traced)) << c.traced;
    }
  }
  EXPECT_TRUE(trace.HasFailure("SkyvaneLib::ThreadRcvRobot", "PACKET_RESTART_VIDEO_R"));
  EXPECT_EQ(stream->GetFrameCount(), 0u);
  EXPECT_EQ(stream->GetAudioCount(), 0u);
  EXPECT_FALSE(session->SendCommand(CMD_MOVE_LEFT_R, 0));  // no socket
}

// A picture that does not decode is dropped; the next one is stored.
TEST_F(SessionTest, CorruptFrameKeepsThePreviousPicture) {
  std::vector<unsigned char> jpeg = robottest::TwoBandJpeg(96, 64);
  Feed(robotwire::Packet(robotwire::VIDEO, jpeg.data(), jpeg.size()));
  std::vector<unsigned char> broken(jpeg.begin(), jpeg.begin() + jpeg.size() / 3);
  EXPECT_EQ(Feed(robotwire::Packet(robotwire::VIDEO, broken.data(), broken.size())).back(), PACKET_VIDEO_R);
  EXPECT_EQ(stream->GetFrameCount(), 1u);
  EXPECT_EQ(stream->GetWidth(), 96);
}

// A second without news of a stream asks for it again, unless the robot is docked.
TEST_F(SessionTest, RestartCheckAsksForStreamsThatStopped) {
  // The robot's answer to the init packet: both streams heard from in the same second, whatever earlier tests
  // left in the plug-in.
  const unsigned char start = INIT_R_START;
  std::vector<unsigned char> answer = robotwire::Packet(robotwire::INIT_ANSWER, &start, 1);
  ASSERT_EQ(plugin->ProcessInit(reinterpret_cast<char*>(answer.data()), static_cast<int>(answer.size())), INIT_R_START);
  ASSERT_EQ(plugin->GetLastAudio(), plugin->GetLastVideo());
  const int64_t now = plugin->GetLastVideo() + 1;
  session->RestartCheck(now);  // within the second: nothing
  EXPECT_FALSE(trace.Contains("differet"));
  session->RestartCheck(now + 1);
  EXPECT_TRUE(trace.HasFailure("SkyvaneLib::ThreadRcvRobot", "Start Video differet"));
  EXPECT_TRUE(trace.HasFailure("SkyvaneLib::ThreadRcvRobot", "Start Audio differet"));

  const unsigned char docked = 1;
  Feed(robotwire::Packet(robotwire::DOCKED, &docked, 1));
  const int before = trace.Count("differet");
  session->RestartCheck(now + 100);
  EXPECT_EQ(trace.Count("differet"), before);
}

}  // namespace
