// What the RTSP back-end serves and where: the port is a deployment setting ([Rtsp] Port of deployment.ini); the
// rest is fixed for the program and set otherwise only by tests (a free port on 127.0.0.1, a section of their own).
#pragma once

#include <string>

namespace SablewickLib {

enum class RtspEncoder {
  Auto,  // H.264 (x264enc, tuned for zero latency) when the plug-in is there, else JPEG
  H264,
  Jpeg,
};

struct RtspSettings {
  static constexpr int kDefaultPort = 8554;

  int port = kDefaultPort;          // 0: any free port (see RtspBackend::BoundPort)
  std::string address = "0.0.0.0";  // network viewers reach every interface
  std::string mount = "/live";
  std::string section = "vozovovi_shmem_rtsp";  // the POSIX name without its "/"
  int framesPerSecond = 25;
  RtspEncoder encoder = RtspEncoder::Auto;
  // A session that has not played this long after it was made is ended, with its connection unless that plays
  // another: a SETUP alone holds no place for long.
  int playDeadlineMs = 10000;
  // A player over TCP that, over this long, took nothing or less than a twentieth of what the stream sent while
  // data waited for it does not count as watching: a newcomer that needs a place may end it.
  int lagWindowMs = 5000;
  // A player over UDP shows it receives by its RTCP receiver reports (every 5 s or so): one whose reports have not
  // come for this long does not count as watching either.
  int rtcpSilenceMs = 20000;
  // A session's time-out (announced in the SETUP reply). Over UDP only the player's receiver reports keep a session
  // that plays alive: requests alone (GET_PARAMETER) do not, when its RTP port is closed and no report comes.
  int sessionTimeoutS = 60;
};

// The settings with the port of section [Rtsp] of the INI file at iniPath (CP1252 path). A missing file or key
// keeps 8554; a port that is not a number from 1 to 65535 keeps it too and is traced.
RtspSettings LoadRtspSettings(const std::string& iniPath);

// deployment.ini beside the program; empty when the program's folder cannot be read.
std::string DeploymentIniPath();

}  // namespace SablewickLib
