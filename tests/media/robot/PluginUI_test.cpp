// Robot plug-ins: discovery in the plug-in folder, validation, binding and release.
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "media/robot/ListPluginUI.h"
#include "media/robot/UIRobot.h"
#include "media/robot/support/RobotTestSupport.h"
#include "plat/gdi_testing.h"

using namespace SkyvaneLib;
using robottest::PluginFolder;

namespace {

class PluginListTest : public ::testing::Test {
 protected:
  void TearDown() override { CListPluginUI::FreeClass(); }
  PluginFolder folder;
};

// Only libraries with the right identity and a name are listed, in file-name order; an unavailable one is
// listed but offered with an empty name.
TEST_F(PluginListTest, DiscoveryListsRobotPluginsInNameOrder) {
  folder.Add("RobotPluginGood", "c_good.so");
  folder.Add("RobotPluginWrongMagic", "b_wrong.so");
  folder.Add("RobotPluginNoName", "d_noname.so");
  folder.Add("RobotPluginUnavailable", "a_absent.so");
  folder.Add("RobotPluginNoLastAudio", "e_partial.SO");
  folder.Write("f_text.so", "not a library");
  folder.Add("RobotPluginGood", "g_good.dll");  // another extension

  UIRobot robot(CStdString(folder.path().c_str()));
  ASSERT_EQ(robot.GetNumConfRobot(), 3);
  EXPECT_EQ(CListPluginUI::GetPluginAt(0)->GetFileName(), CStdString(folder.File("a_absent.so").c_str()));
  EXPECT_EQ(CListPluginUI::GetPluginAt(1)->GetFileName(), CStdString(folder.File("c_good.so").c_str()));
  EXPECT_EQ(CListPluginUI::GetPluginAt(2)->GetFileName(), CStdString(folder.File("e_partial.SO").c_str()));
  EXPECT_EQ(robot.EnumConfRobot(0), CStdString(""));
  EXPECT_EQ(robot.EnumConfRobot(1), CStdString("Robot de test"));
  EXPECT_EQ(robot.EnumConfRobot(2), CStdString("Robot incomplet"));
  EXPECT_EQ(robot.EnumConfRobot(3), CStdString(""));
  EXPECT_FALSE(CListPluginUI::GetPluginAt(0)->IsAvailable());
  EXPECT_TRUE(CListPluginUI::GetPluginAt(1)->IsAvailable());
  EXPECT_EQ(robot.GetCurrentPlugin(), -1);
  EXPECT_EQ(CListPluginUI::GetInstanceHandle(), nullptr);
}

TEST_F(PluginListTest, EmptyOrMissingFolderGivesNoPluginButALink) {
  EXPECT_FALSE(CListPluginUI::RechercheFichiers(CStdString(folder.path().c_str()), "so"));
  EXPECT_FALSE(CListPluginUI::RechercheFichiers(CStdString(folder.File("none").c_str()), "so"));
  UIRobot robot(CStdString(folder.path().c_str()));
  EXPECT_EQ(robot.GetNumConfRobot(), 0);
  EXPECT_EQ(robot.GetState(), PROCESS_NEW);
  ASSERT_NE(robot.GetInterfaceStream(), nullptr);
  EXPECT_EQ(robot.GetConfRobot(0), nullptr);
  EXPECT_EQ(robot.GetFormatWave(0).nSamplesPerSec, 0u);
  EXPECT_FALSE(robot.CommandeRobot(CMD_MOVE_LEFT_R, 0));
}

// A library any local user could replace is not loaded.
TEST_F(PluginListTest, WorldWritableLibraryIsSkipped) {
  const std::string copy = folder.File("robot.so");
  ASSERT_TRUE(testsupport::WriteFile(copy, testsupport::ReadFile(robottest::VariantPath("RobotPluginGood"))));
  ASSERT_EQ(::chmod(copy.c_str(), 0666), 0);
  EXPECT_FALSE(CListPluginUI::ValideFichier(CStdString(copy.c_str())));
  ASSERT_EQ(::chmod(copy.c_str(), 0644), 0);
  EXPECT_TRUE(CListPluginUI::ValideFichier(CStdString(copy.c_str())));
}

// Unbound, every entry answers its default; bound, the plug-in answers; released, the defaults come back only
// for what the release touched (the entry points stay, the library's discovery reference keeps the code).
TEST_F(PluginListTest, BindingAndReleaseAreCountedOnce) {
  folder.Add("RobotPluginGood", "robot.so");
  CListPluginUI::InitClass(CStdString(folder.path().c_str()), "so");
  CPluginUI* plugin = CListPluginUI::GetPluginAt(0);
  ASSERT_NE(plugin, nullptr);
  int length = 7;
  EXPECT_EQ(plugin->MakePacket(CMD_INIT_R, 0, length), nullptr);
  EXPECT_EQ(plugin->ProcessPacket(nullptr, 0), PACKET_NONE_R);
  EXPECT_EQ(plugin->ProcessInit(nullptr, 0), INIT_R_KO);
  EXPECT_EQ(plugin->GetTrameVideo(), nullptr);
  EXPECT_EQ(plugin->GetSizeAudio(), 0);
  EXPECT_EQ(plugin->GetConfRobot(), nullptr);
  EXPECT_EQ(plugin->WaveInitFormat().nChannels, 0);
  EXPECT_EQ(plugin->GetLastAudio(), 0);

  const int modules = plat::testing::LoadedModuleCount();
  StructConfigRobot* first = nullptr;
  for (int round = 0; round < 2; ++round) {  // connect, disconnect, connect again
    ASSERT_TRUE(plugin->LoadPlugin());
    EXPECT_TRUE(plugin->IsLoaded());
    EXPECT_EQ(plat::testing::LoadedModuleCount(), modules + 1);
    StructConfigRobot* conf = plugin->GetConfRobot();
    ASSERT_NE(conf, nullptr);
    if (round == 0) first = conf;
    EXPECT_EQ(conf, first);
    EXPECT_EQ(conf->port, 7420);
    EXPECT_EQ(plugin->WaveInitFormat().nAvgBytesPerSec, 88200u);
    ASSERT_NE(plugin->MakePacket(CMD_MOVE_UP_R, 0, length), nullptr);
    EXPECT_EQ(length, 16);
    EXPECT_TRUE(plugin->ClosePlugin());
    EXPECT_FALSE(plugin->IsLoaded());
    EXPECT_EQ(plat::testing::LoadedModuleCount(), modules);
    EXPECT_EQ(first->port, 7420);  // still readable after the release
  }
}

TEST_F(PluginListTest, MissingEntryFailsBindingAndReleasesItsReference) {
  folder.Add("RobotPluginNoLastAudio", "robot.so");
  CListPluginUI::InitClass(CStdString(folder.path().c_str()), "so");
  ASSERT_EQ(CListPluginUI::GetPluginCount(), 1);
  CPluginUI* plugin = CListPluginUI::GetPluginAt(0);
  const int modules = plat::testing::LoadedModuleCount();
  EXPECT_FALSE(plugin->LoadPlugin());
  EXPECT_FALSE(plugin->IsLoaded());
  EXPECT_EQ(plat::testing::LoadedModuleCount(), modules);
  EXPECT_NE(plugin->GetConfRobot(), nullptr);  // the entries found before the missing one stay
  EXPECT_EQ(plugin->GetLastAudio(), 0);
}

}  // namespace
