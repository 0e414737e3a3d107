// The robot facade as the main window drives it, against the fake robot: connect, init, commands, close,
// disconnect, reconnect, errors and shutdown.
#include <gtest/gtest.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <memory>
#include <thread>

#include "media/robot/UIRobot.h"
#include "media/robot/support/FakeRobot.h"
#include "media/robot/support/RobotTestSupport.h"
#include "plat/gdi_testing.h"
#include "support/TraceCapture.h"

using namespace SkyvaneLib;
using testsupport::FakeRobot;

namespace {

class FacadeTest : public ::testing::Test {
 protected:
  void SetUp() override { path = folder.Add("RobotPluginGood", "robot.so"); }
  void Make(bool video = true, bool audio = true, int backlog = 4) {
    robot = std::make_unique<FakeRobot>(backlog);
    facade = std::make_unique<UIRobot>(CStdString(folder.path().c_str()));
    ASSERT_EQ(facade->GetNumConfRobot(), 1);
    robottest::ConfigureRobot(path, robottest::RobotConf(robot->Port(), video, audio));  // the library is loaded
  }

  robottest::PluginFolder folder;
  std::string path;
  testsupport::TraceCapture trace;
  std::unique_ptr<FakeRobot> robot;
  std::unique_ptr<UIRobot> facade;
};

TEST_F(FacadeTest, ConnectCommandDisconnectAndConnectAgain) {
  Make();
  const int modules = plat::testing::LoadedModuleCount();  // with the discovery's reference, kept for the run
  EXPECT_FALSE(facade->CommandeRobot(CMD_MOVE_LEFT_R, 0));  // before any connection
  EXPECT_EQ(facade->GetConfRobot(0), nullptr);              // not bound yet
  for (int round = 1; round <= 2; ++round) {
    SCOPED_TRACE(round);
    ASSERT_TRUE(facade->ConnectionRobot(0));
    EXPECT_EQ(facade->GetState(), PROCESS_CONNECT);
    EXPECT_EQ(facade->GetCurrentPlugin(), 0);
    ASSERT_TRUE(facade->InitRobot());
    EXPECT_EQ(facade->GetState(), PROCESS_RUNNING);
    const StructConfigRobot* conf = facade->GetConfRobot(0);
    ASSERT_NE(conf, nullptr);
    EXPECT_EQ(conf->cameraButtons, 1);
    EXPECT_TRUE(facade->EnumConfRobotCaptureVideo(0));
    EXPECT_EQ(facade->GetFormatWave(0).nBlockAlign, 4);
    ASSERT_TRUE(robot->WaitCommands(3u * round));
    EXPECT_TRUE(facade->CommandeRobot(CMD_MOVE_UP_R, 0));  // a diagonal move: up, then left
    EXPECT_TRUE(facade->CommandeRobot(CMD_MOVE_LEFT_R, 0));
    ASSERT_TRUE(robot->WaitCommands(3u * round + 2));
    const std::vector<int> got = robot->Commands();
    EXPECT_EQ(std::vector<int>(got.end() - 5, got.end()), (std::vector<int>{1, 2, 3, 6, 4}));
    EXPECT_TRUE(facade->CloseRobot());
    EXPECT_TRUE(facade->DeconnectionRobot());
    EXPECT_EQ(facade->GetState(), PROCESS_DISCONNECTED);
    EXPECT_FALSE(facade->CommandeRobot(CMD_MOVE_LEFT_R, 0));
  }
  EXPECT_EQ(robot->Connections(), 2);
  facade.reset();
  EXPECT_EQ(plat::testing::LoadedModuleCount(), modules) << "the binding's references are released";
}

TEST_F(FacadeTest, CloseWithoutDisconnectStaysClosedAndInitsAgain) {
  Make();
  ASSERT_TRUE(facade->ConnectionRobot(0));
  ASSERT_TRUE(facade->InitRobot());
  ASSERT_TRUE(facade->CloseRobot());
  EXPECT_TRUE(facade->ConnectionRobot(0));
  EXPECT_EQ(facade->GetState(), PROCESS_CLOSED);
  EXPECT_TRUE(facade->InitRobot());
  EXPECT_EQ(facade->GetState(), PROCESS_RUNNING);
  EXPECT_TRUE(robot->WaitConnections(2));
}

TEST_F(FacadeTest, ErrorStateUntilClosedAndDisconnected) {
  Make();
  robot->SetInitAnswer(1);
  ASSERT_TRUE(facade->ConnectionRobot(0));
  EXPECT_FALSE(facade->InitRobot());
  EXPECT_EQ(facade->GetState(), PROCESS_ERROR);
  EXPECT_FALSE(facade->ConnectionRobot(0));
  EXPECT_EQ(facade->GetState(), PROCESS_ERROR);
  EXPECT_EQ(facade->GetCurrentPlugin(), 0);
  // What the main window does after a failed init.
  EXPECT_TRUE(facade->CloseRobot());
  EXPECT_TRUE(facade->DeconnectionRobot());
  robot->SetInitAnswer(2);
  ASSERT_TRUE(facade->ConnectionRobot(0));
  EXPECT_TRUE(facade->InitRobot());
}

// Each capture flag starts its own stream; the frame rate is set only with the video.
TEST_F(FacadeTest, CaptureFlagsDecideTheStreams) {
  struct Case {
    bool video, audio;
    std::vector<int> commands;
  } cases[] = {{true, true, {1, 2, 3}}, {false, true, {1, 3}}, {true, false, {1, 2}}};
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.video << c.audio);
    facade.reset();
    Make(c.video, c.audio);
    ASSERT_TRUE(facade->ConnectionRobot(0));
    ASSERT_TRUE(facade->InitRobot());
    EXPECT_EQ(facade->EnumConfRobotCaptureVideo(0), c.video);
    EXPECT_EQ(facade->EnumConfRobotCaptureAudio(0), c.audio);
    ASSERT_TRUE(robot->WaitCommands(c.commands.size()));
    EXPECT_EQ(robot->Commands(), c.commands);
    EXPECT_EQ(facade->GetInterfaceStream()->GetFrameRate(), c.video ? 25.0 : 0.0);
  }
}

// At shutdown a connection still waiting for the robot gives up within about a second of PostQuit.
TEST_F(FacadeTest, PostQuitEndsAPendingConnection) {
  Make(true, true, 0);
  robot->Hold();
  const int dummy = testsupport::ConnectToLoopback(robot->Port());  // fills the robot's accept queue
  ASSERT_GE(dummy, 0);
  ASSERT_TRUE(facade->ConnectionRobot(0));
  std::future<bool> init = std::async(std::launch::async, [&] { return facade->InitRobot(); });
  ASSERT_EQ(init.wait_for(std::chrono::milliseconds(300)), std::future_status::timeout);
  facade->PostQuit();
  // A second after the flag, not the connection's own time-out of minutes.
  ASSERT_EQ(init.wait_for(std::chrono::seconds(30)), std::future_status::ready);
  EXPECT_FALSE(init.get());
  EXPECT_TRUE(trace.Has("Sortie forcée bQuit"));
  ::close(dummy);
}

// The main window's shutdown: close, disconnect, quit flag, then the facade goes with its link and the list.
TEST_F(FacadeTest, ShutdownClosesEverything) {
  Make();
  ASSERT_TRUE(facade->ConnectionRobot(0));
  ASSERT_TRUE(facade->InitRobot());
  facade->CloseRobot();
  facade->DeconnectionRobot();
  facade->PostQuit();
  facade.reset();
  for (const char* text : {"Entered UIRobot::~UIRobot", "Désallocation UIRobot", "Désallocation processR",
                           "Désallocation interfaceStream", "Leaving UIRobot::~UIRobot"})
    EXPECT_TRUE(trace.Has(text)) << text;
  EXPECT_EQ(CListPluginUI::GetPluginCount(), 0);
}

}  // namespace
