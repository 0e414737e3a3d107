// The robot link's receive thread, which a close may leave running: the program can end while it works on the
// robot's frames, and nothing it touches may be freed under it.
#include <gtest/gtest.h>

#include <thread>
#include <vector>

#include "media/robot/ListPluginUI.h"
#include "media/robot/UIProcessR.h"
#include "media/robot/support/FakeRobot.h"
#include "media/robot/support/RobotTestSupport.h"
#include "support/EndWhileBusy.h"

using namespace SkyvaneLib;
using testsupport::ExpectCleanEndWhileBusy;
using testsupport::FakeRobot;
using testsupport::RequireInRun;

namespace {

TEST(ReceiveThreadAtExit, FramesKeepComingWhileTheProcessEnds) {
  ExpectCleanEndWhileBusy([] {
    static auto* robot = new FakeRobot;
    static auto* link = new UIProcessR;  // never closed: as a link whose thread outlived the close's wait
    {
      robottest::PluginFolder folder;  // gone before the end: the library stays loaded
      const std::string path = folder.Add("RobotPluginGood", "robot.so");
      CListPluginUI::InitClass(CStdString(folder.path().c_str()), "so");
      RequireInRun(CListPluginUI::GetPluginCount() == 1, "the plug-in is listed");
      robottest::ConfigureRobot(path, robottest::RobotConf(robot->Port()));
      link->set_conf_p(CListPluginUI::GetPluginAt(0));
      RequireInRun(link->connect_p() == PROCESS_CONNECT, "the link connects");
      RequireInRun(link->init_p() == PROCESS_INIT, "the robot answers");
      RequireInRun(link->start_p() == PROCESS_RUNNING, "the receive thread runs");
    }
    std::thread([] {
      const std::vector<unsigned char> jpeg = robottest::TwoBandJpeg(640, 480);
      for (;;) robot->SendVideo(jpeg);
    }).detach();
    UIStreamR* stream = link->GetInterfaceStream();
    for (uint64_t seen = stream->GetFrameCount(), frames = 0; frames < 3; ++frames) {
      RequireInRun(stream->WaitFrame(seen, 30000), "frames arrive");
      seen = stream->GetFrameCount();
    }
  });
}

}  // namespace
