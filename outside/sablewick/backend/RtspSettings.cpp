/*
 * Reads the RTSP port from the INI file, falling back to the default when it is absent or
 * malformed, and builds the path of deployment.ini.
 */
#include "outside/sablewick/backend/RtspSettings.h"

#include "foundation/FileINI.h"
#include "foundation/TraceFunc.h"
#include "plat/kernel.h"

namespace SablewickLib {

using SkyvaneLib::UIFileINI;
using SkyvaneLib::UITraceFunc;

RtspSettings LoadRtspSettings(const std::string& iniPath) {
  RtspSettings settings;
  char text[32] = {};
  UIFileINI ini;
  ini.FastGetPrivateProfileString("Rtsp", "Port", "", text, sizeof text, iniPath.c_str());
  // An empty value means the file or key is absent, so the default is returned without a trace.
  if (text[0] == '\0') return settings;
  // Read whole: "80x" or "99999" is a mistake to report, not a port to guess from.
  if (!SkyvaneLib::ParseIntSetting(text, 1, 65535, settings.port)) {
    UITraceFunc::TraceAt("SablewickLib::LoadRtspSettings", __LINE__, "Sablewick: [Rtsp] Port=%s is not a port, %d used",
                         text, RtspSettings::kDefaultPort);
    // The default is set again, whatever the failed parse left in settings.port.
    settings.port = RtspSettings::kDefaultPort;
  }
  return settings;
}

std::string DeploymentIniPath() {
  const std::string folder = plat::ProgramFolder();
  // The folder is joined to the name without adding a separator.
  return folder.empty() ? std::string() : folder + "deployment.ini";
}

}  // namespace SablewickLib
