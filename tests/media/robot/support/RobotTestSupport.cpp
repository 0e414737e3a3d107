/*
 * Gives the robot tests their shared helpers: paths of the built plug-in variants, symlinks to
 * them in a scratch folder, a default robot configuration, calls to the test hooks the plug-in
 * exports, and a two-colour JPEG. Each hook call opens the library by path. When that path names
 * the file the program already loaded, the call reaches that loaded copy, and the closing dlclose
 * drops only the reference taken here.
 */
#include "media/robot/support/RobotTestSupport.h"

#include <dlfcn.h>
#include <unistd.h>

#include <cstring>

#include "support/Images.h"

namespace robottest {

namespace {
// Calls an export of the library at that path: the library the program loaded (same file), or a fresh load.
template <typename Fn, typename Call>
void WithExport(const std::string& path, const char* name, Call call) {
  void* library = ::dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
  // A library that does not load, like a missing export on the next line, skips the call, so
  // callers keep their defaults.
  if (!library) return;
  if (Fn fn = reinterpret_cast<Fn>(::dlsym(library, name))) call(fn);
  ::dlclose(library);
}
}  // namespace

std::string VariantPath(const std::string& variant) { return std::string(TESSALY_ROBOT_PLUGINS) + "/" + variant + ".so"; }

std::string PluginFolder::Add(const std::string& variant, const std::string& fileName) {
  const std::string link = File(fileName);
  // symlink fails when the link name is taken or the folder is gone; the empty string tells the
  // test that no variant was added.
  if (::symlink(VariantPath(variant).c_str(), link.c_str()) != 0) return std::string();
  return link;
}

StructConfigRobot RobotConf(int port, bool video, bool audio) {
  StructConfigRobot conf;
  // Zeroing first leaves every field not set below at 0.
  std::memset(&conf, 0, sizeof(conf));
  conf.host = "127.0.0.1";
  conf.port = port;
  conf.captureVideo = video ? 1 : 0;
  conf.captureAudio = audio ? 1 : 0;
  conf.channels = 2;
  conf.samplesPerSec = 22050;
  conf.bitsPerSample = 16;
  conf.moveButtons = conf.diagonalButtons = conf.extraButtons = conf.cameraButtons = 1;
  conf.available = 1;
  conf.frameRate = 25.0;
  return conf;
}

void ConfigureRobot(const std::string& pluginPath, const StructConfigRobot& conf) {
  StructConfigRobot copy = conf;
  WithExport<RobotSetConfRobotFn>(pluginPath, "SetConfRobot", [&](RobotSetConfRobotFn set) { set(&copy); });
}

int EmptyBlocks(const std::string& pluginPath) {
  // -1 stays when the library or its export could not be reached.
  int count = -1;
  WithExport<int (*)()>(pluginPath, "TestRobotEmptyBlocks", [&](int (*fn)()) { count = fn(); });
  return count;
}

bool Stalled(const std::string& pluginPath) {
  int stalled = 0;
  WithExport<int (*)()>(pluginPath, "TestRobotStalled", [&](int (*fn)()) { stalled = fn(); });
  return stalled != 0;
}

std::vector<unsigned char> TwoBandJpeg(int width, int height, int quality) {
  // The whole image starts blue and rows 0 to height/2 - 1 turn red, so an odd height such as 5
  // gives 2 red rows and 3 blue ones.
  testsupport::Rgba image(width, height, 0x0000FFFF);
  for (int y = 0; y < height / 2; ++y)
    for (int x = 0; x < width; ++x) image.Set(x, y, 0xFF0000FF);
  return testsupport::JpegBytes(image, quality);
}

}  // namespace robottest
