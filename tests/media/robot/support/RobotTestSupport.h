// What the robot tests share: a plug-in folder made of the test plug-in's variants, the test robot's
// configuration, and pictures to send.
#pragma once

#include <string>
#include <vector>

#include "media/robot/RobotPlugin.h"
#include "support/TempDir.h"

namespace robottest {

// The built variant's path: "RobotPluginGood", "RobotPluginWrongMagic", "RobotPluginNoName",
// "RobotPluginUnavailable", "RobotPluginNoLastAudio".
std::string VariantPath(const std::string& variant);

// A scratch plug-in folder; Add links a variant into it under a file name of the test's choosing.
class PluginFolder : public testsupport::TempDir {
 public:
  PluginFolder() : TempDir("robot-plugins") {}
  std::string Add(const std::string& variant, const std::string& fileName);
};

// The test plug-in's default configuration, aimed at 127.0.0.1:port.
StructConfigRobot RobotConf(int port, bool video = true, bool audio = true);
// Hands the configuration to the plug-in loaded from that path: the same library the program loaded, which must
// be loaded already (else the configuration goes with the library).
void ConfigureRobot(const std::string& pluginPath, const StructConfigRobot& conf);
// Empty blocks the plug-in at that path was given so far.
int EmptyBlocks(const std::string& pluginPath);
// Whether that plug-in is inside a STALL packet's wait now.
bool Stalled(const std::string& pluginPath);

// A width x height JPEG: the top half red, the bottom half blue.
std::vector<unsigned char> TwoBandJpeg(int width, int height, int quality = 90);

}  // namespace robottest
