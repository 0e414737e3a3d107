/*
 * Picks each server object's back-end: exactly "null" gives one that serves nothing, and anything
 * else, unset included, gives RTSP with the INI file's settings.
 */
#include <cstdlib>
#include <cstring>

#include "outside/sablewick/backend/Backend.h"
#include "outside/sablewick/backend/RtspBackend.h"
#include "outside/sablewick/backend/RtspSettings.h"

namespace SablewickLib {

std::unique_ptr<Backend> ChooseBackend(const char* choice, const std::string& iniPath) {
  if (choice && std::strcmp(choice, "null") == 0) return MakeNullBackend();
  return std::make_unique<RtspBackend>(LoadRtspSettings(iniPath));
}

// Reads the variable anew for every server object made.
std::unique_ptr<Backend> MakeBackend() { return ChooseBackend(std::getenv("TESSALY_RTSP"), DeploymentIniPath()); }

}  // namespace SablewickLib
