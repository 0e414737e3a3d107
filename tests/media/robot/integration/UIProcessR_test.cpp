// The robot link with the test plug-in and the fake robot on 127.0.0.1: the init exchange, the receive loop,
// commands and closing.
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "media/robot/ListPluginUI.h"
#include "media/robot/UIProcessR.h"
#include "media/robot/support/FakeRobot.h"
#include "media/robot/support/RobotTestSupport.h"
#include "support/TraceCapture.h"

using namespace SkyvaneLib;
using testsupport::FakeRobot;
using Clock = std::chrono::steady_clock;

namespace {

// Drives the robot link end to end against a fake robot on the loopback address and the test
// plug-in. The fixture lists the plug-in from a temporary folder, and each test builds a fresh
// fake robot, points the plug-in's configuration at that robot's port and has a new link request a
// connection. From there init_p runs the init exchange, start_p starts the receive thread, and
// stop_p, commande_p and close_p are judged by the state they return, the commands the robot
// recorded, what reaches the stream store and the captured traces. Connect must precede init_p,
// and Run must precede any test that needs frames or chunks flowing.
class LinkTest : public ::testing::Test {
 protected:
  void SetUp() override {
    path = folder.Add("RobotPluginGood", "robot.so");
    CListPluginUI::InitClass(CStdString(folder.path().c_str()), "so");
    // Exactly one plug-in is listed, so GetPluginAt(0) is the test plug-in in every test.
    ASSERT_EQ(CListPluginUI::GetPluginCount(), 1);
  }
  void TearDown() override {
    // The link goes first, while the plug-in list it was configured from still exists.
    link.reset();
    CListPluginUI::FreeClass();
  }
  // A new link to a new robot, connection requested.
  void Connect(int initAnswer = 2, bool video = true, bool audio = true) {
    // The previous link is destroyed before the robot it talks to is replaced.
    link.reset();
    robot = std::make_unique<FakeRobot>();
    robot->SetInitAnswer(initAnswer);
    // init_p reads this configuration when it runs, not here; the port-1 test relies on that by
    // reconfiguring after Connect.
    robottest::ConfigureRobot(path, robottest::RobotConf(robot->Port(), video, audio));
    link = std::make_unique<UIProcessR>();
    link->set_conf_p(CListPluginUI::GetPluginAt(0));
    // Only the request is recorded: no socket exists until init_p, which is why commands fail in
    // this state.
    ASSERT_EQ(link->connect_p(), PROCESS_CONNECT);
  }
  void Run() {
    Connect();
    ASSERT_EQ(link->init_p(), PROCESS_INIT);
    ASSERT_EQ(link->start_p(), PROCESS_RUNNING);
    // Waiting for all three commands gives later tests a known starting count: init, start video
    // and start audio.
    ASSERT_TRUE(robot->WaitCommands(3));  // init, start video, start audio
  }

  robottest::PluginFolder folder;
  std::string path;
  testsupport::TraceCapture trace;
  std::unique_ptr<FakeRobot> robot;
  std::unique_ptr<UIProcessR> link;
};

TEST_F(LinkTest, InitExchange) {
  struct Case {
    int answer;
    bool video, audio;
    StateProcess state;
    std::vector<int> commands;  // what the robot received
    double frameRate;
    const char* traced;
  } cases[] = {
      {2, true, true, PROCESS_INIT, {1, 2, 3}, 25.0, "INIT_R_START_AUDIO"},
      {2, false, true, PROCESS_INIT, {1, 3}, 0.0, "INIT_R_START_AUDIO"},
      {2, true, false, PROCESS_INIT, {1, 2}, 25.0, "INIT_R_START_VIDEO"},
      {3, true, true, PROCESS_INIT, {1}, 0.0, "INIT_R_DOCKED"},
      {1, true, true, PROCESS_ERROR, {1}, 0.0, "initialisation robot ko"},
      {0, true, true, PROCESS_ERROR, {1}, 0.0, "initialisation robot ko"},
      {-1, true, true, PROCESS_ERROR, {1}, 0.0, "initialisation robot ko"},  // no answer within the second
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.answer);
    // Answer 2 with both streams yields commands {1, 2, 3} and frame rate 25; answer 3 sends only
    // init and leaves the rate at 0; answers 1, 0 and no answer end in PROCESS_ERROR.
    Connect(c.answer, c.video, c.audio);
    EXPECT_EQ(link->init_p(), c.state);
    ASSERT_TRUE(robot->WaitCommands(c.commands.size()));
    EXPECT_EQ(robot->Commands(), c.commands);
    EXPECT_EQ(link->GetInterfaceStream()->GetFrameRate(), c.frameRate);
    EXPECT_TRUE(trace.HasFailure("SkyvaneLib::UISocketSelect::init_p", c.traced));
    // Each case is closed so the next Connect starts with no socket client and the plug-in
    // unloaded.
    link->close_p();
    EXPECT_EQ(link->GetState(), PROCESS_CLOSED);
    EXPECT_FALSE(link->HasSocketClient());
    EXPECT_FALSE(CListPluginUI::GetPluginAt(0)->IsLoaded());
  }
}

TEST_F(LinkTest, InitOnlyFromARequestedOrClosedConnection) {
  Connect();
  // The replacement link never called connect_p, so init_p returns PROCESS_NEW without connecting;
  // the robot's single connection, checked at the end, comes from this link's later init.
  link.reset(new UIProcessR());
  link->set_conf_p(CListPluginUI::GetPluginAt(0));
  EXPECT_EQ(link->init_p(), PROCESS_NEW);  // no connection requested
  link->connect_p();
  ASSERT_EQ(link->init_p(), PROCESS_INIT);
  ASSERT_EQ(link->start_p(), PROCESS_RUNNING);
  // Once running, init_p and connect_p only report the current state.
  EXPECT_EQ(link->init_p(), PROCESS_RUNNING);
  EXPECT_EQ(link->connect_p(), PROCESS_RUNNING);
  EXPECT_EQ(robot->Connections(), 1);
}

TEST_F(LinkTest, UnreachableRobotOrMissingPluginIsAnError) {
  Connect();
  robottest::ConfigureRobot(path, robottest::RobotConf(1));  // nothing listens on port 1
  EXPECT_EQ(link->init_p(), PROCESS_ERROR);
  EXPECT_TRUE(trace.HasFailure("SkyvaneLib::UISocketSelect::init_p", "interfaceSocket error"));
  link->close_p();
  link->disconnect_p();
  EXPECT_EQ(link->GetState(), PROCESS_DISCONNECTED);

  // With no plug-in set, init_p fails when loading the plug-in.
  UIProcessR orphan;
  orphan.connect_p();
  EXPECT_EQ(orphan.init_p(), PROCESS_ERROR);
  EXPECT_TRUE(trace.HasFailure("SkyvaneLib::UISocketSelect::init_p", "LoadPlugin error"));
}

TEST_F(LinkTest, ReceivedFramesAndChunksReachTheStore) {
  Run();
  UIStreamR* stream = link->GetInterfaceStream();
  const uint64_t before = stream->GetFrameCount();
  ASSERT_TRUE(robot->SendVideo(robottest::TwoBandJpeg(640, 480)));
  // WaitFrame returns once the frame count moves past before, giving up after 30000.
  ASSERT_TRUE(stream->WaitFrame(before, 30000));
  EXPECT_EQ(stream->GetWidth(), 640);
  EXPECT_EQ(stream->GetHeight(), 480);
  ASSERT_NE(stream->GetBuffer(), nullptr);
  // 54 header bytes plus 640 x 480 x 3 = 921600 pixel bytes.
  EXPECT_EQ(stream->GetBufferLength(), 921654u);

  std::vector<unsigned char> pcm(8192, 0x42);
  ASSERT_TRUE(robot->SendAudio(pcm));
  // The store has no wait for audio, so the test polls every 2 ms for up to 30 seconds.
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
  while (stream->GetAudioCount() == 0 && Clock::now() < deadline) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(stream->GetAudioCount(), 1u);
  EXPECT_EQ(stream->GetBufferAudio()->length, 8192);
}

// Packets that come in one read are all stored at once, with nothing more arriving after them.
TEST_F(LinkTest, PacketsReadTogetherAreAllStored) {
  Run();
  UIStreamR* stream = link->GetInterfaceStream();
  std::vector<unsigned char> bytes;
  for (unsigned char i = 1; i <= 5; ++i) {
    const std::vector<unsigned char> pcm(100, i);
    // Each packet is filled with its own index so the order check below can tell the five apart.
    const std::vector<unsigned char> packet = robotwire::Packet(robotwire::AUDIO, pcm.data(), pcm.size());
    bytes.insert(bytes.end(), packet.begin(), packet.end());
  }
  ASSERT_TRUE(robot->Send(bytes));
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(5);
  while (stream->GetAudioCount() < 5 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_EQ(stream->GetAudioCount(), 5u);
  for (unsigned char i = 1; i <= 5; ++i) {
    EXPECT_EQ(static_cast<unsigned char>(stream->GetBufferAudio()->data[0]), i);
    stream->EraseBufferAudio();
  }
}

TEST_F(LinkTest, RestartPacketStartsVideoThenAudio) {
  Run();
  ASSERT_TRUE(robot->SendPacket(robotwire::RESTART));
  ASSERT_TRUE(robot->WaitCommands(5));
  const std::vector<int> commands = robot->Commands();
  // Run's three commands come first, then the restart packet adds start video (2) and start audio
  // (3); anything after the fifth is not checked.
  EXPECT_EQ(std::vector<int>(commands.begin(), commands.begin() + 5), (std::vector<int>{1, 2, 3, 2, 3}));
  EXPECT_TRUE(trace.HasFailure("SkyvaneLib::ThreadRcvRobot", "PACKET_RESTART_VIDEO_R"));
  EXPECT_TRUE(trace.HasFailure("SkyvaneLib::ThreadRcvRobot", "PACKET_RESTART_AUDIO_R"));
}

TEST_F(LinkTest, CommandsNeedASocket) {
  Connect();
  // The failed command leaves the requested connection state unchanged.
  EXPECT_EQ(link->commande_p(CMD_MOVE_LEFT_R, 0), PROCESS_ERROR);
  EXPECT_EQ(link->GetState(), PROCESS_CONNECT);
  ASSERT_EQ(link->init_p(), PROCESS_INIT);
  ASSERT_TRUE(robot->WaitCommands(3));
  // Once initialised, the command reaches the robot as command 4.
  EXPECT_EQ(link->commande_p(CMD_MOVE_LEFT_R, 0), PROCESS_NEW);
  ASSERT_TRUE(robot->WaitCommands(4));
  EXPECT_EQ(robot->Commands().back(), 4);
}

// close_p wakes the receive thread and waits for it; the robot sees the connection end.
TEST_F(LinkTest, CloseEndsTheReceiveThread) {
  Run();
  link->close_p();
  EXPECT_TRUE(trace.Has("Exit fonction close_p ok"));
  EXPECT_TRUE(trace.HasFailure("SkyvaneLib::ThreadRcvRobot", "Out_Thread_Robot"));
  EXPECT_EQ(link->GetState(), PROCESS_CLOSED);
  EXPECT_FALSE(link->HasSocketClient());
  // Without a socket client the command fails.
  EXPECT_EQ(link->commande_p(CMD_MOVE_UP_R, 0), PROCESS_ERROR);
  // Closed again from state 3, it reconnects.
  ASSERT_EQ(link->init_p(), PROCESS_INIT);
  EXPECT_TRUE(robot->WaitConnections(2));
}

// Stopped, the loop reads nothing more (nothing is suspended from outside) until the link is closed.
TEST_F(LinkTest, StopHoldsTheLoopUntilClosed) {
  Run();
  EXPECT_EQ(link->stop_p(), PROCESS_STOPPED);
  // start_p on a stopped link leaves it stopped.
  EXPECT_EQ(link->start_p(), PROCESS_STOPPED);
  UIStreamR* stream = link->GetInterfaceStream();
  const uint64_t before = stream->GetFrameCount();
  ASSERT_TRUE(robot->SendVideo(robottest::TwoBandJpeg(32, 32)));
  // No frame is stored within 300 ms while stopped.
  EXPECT_FALSE(stream->WaitFrame(before, 300));
  link->close_p();
  EXPECT_TRUE(trace.Has("Exit fonction close_p ok"));
}

// A plug-in that hangs in a receive call: close_p gives up after half a second without killing the thread, and
// the thread leaves on its own once the plug-in returns.
TEST_F(LinkTest, ThreadStuckInThePluginIsLeftToEnd) {
  Run();
  unsigned char ms[4];
  robotwire::PutLE32(ms, 5000);  // ten times the link's own wait, whatever the machine's pace
  ASSERT_TRUE(robot->SendPacket(robotwire::STALL, ms, sizeof(ms)));
  const Clock::time_point inside = Clock::now() + std::chrono::seconds(30);
  while (!robottest::Stalled(path) && Clock::now() < inside) std::this_thread::sleep_for(std::chrono::milliseconds(2));
  ASSERT_TRUE(robottest::Stalled(path));
  // close_p returns with the plug-in still stalled; the traced give-up message and the closed
  // state show it did not wait out the 5000 ms.
  link->close_p();
  EXPECT_TRUE(trace.Has("Error close_p cmp == 5"));
  EXPECT_EQ(link->GetState(), PROCESS_CLOSED);
  const Clock::time_point deadline = Clock::now() + std::chrono::seconds(30);
  // The thread's exit trace appears only after the stall ends, so this polls for up to 30 seconds.
  while (!trace.HasFailure("SkyvaneLib::ThreadRcvRobot", "Out_Thread_Robot") && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  EXPECT_TRUE(trace.HasFailure("SkyvaneLib::ThreadRcvRobot", "Out_Thread_Robot"));
}

// After the robot closes, every receive returns at once: the loop backs off (10, 20, 40, 80 ms ...) instead of
// passing an empty block to the plug-in every millisecond.
TEST_F(LinkTest, PeerCloseDoesNotSpin) {
  Run();
  // Empty blocks are counted from here, so blocks passed before the peer closed do not count.
  const int before = robottest::EmptyBlocks(path);
  const Clock::time_point start = Clock::now();
  robot->ClosePeer();
  const Clock::time_point deadline = start + std::chrono::seconds(30);
  while (robottest::EmptyBlocks(path) < before + 5 && Clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(5));
  ASSERT_GE(robottest::EmptyBlocks(path), before + 5);
  // Five blocks with backoffs of 10, 20, 40 and 80 ms between them take at least 150 ms; a loop
  // retrying every millisecond would finish far sooner.
  EXPECT_GE(Clock::now() - start, std::chrono::milliseconds(150));
  link->close_p();
  EXPECT_TRUE(trace.Has("Exit fonction close_p ok"));
}

}  // namespace
