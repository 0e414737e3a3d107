#include "media/robot/RobotSession.h"

#include <algorithm>
#include <chrono>
#include <ctime>

#include "foundation/TraceFunc.h"
#include "media/robot/UISocketSelect.h"
#include "plat/debughelp.h"

namespace SkyvaneLib {

namespace {
const char kThreadName[] = "SkyvaneLib::ThreadRcvRobot";
// After the peer closed (or the socket failed) every receive returns at once: the loop backs off instead of
// spinning, from 10 ms up to a second.
const int kFirstBackOffMs = 10;
const int kLastBackOffMs = 1000;
}  // namespace

RobotSession::RobotSession(const CPluginUI& plugin, std::shared_ptr<UIStreamR> stream)
    : plugin_(plugin), stream_(std::move(stream)) {}

void RobotSession::SetSocket(std::unique_ptr<UISocketClient> socket) {
  std::lock_guard<std::mutex> lock(sendLock_);
  socket_ = std::move(socket);
}

bool RobotSession::SendCommand(TypeProtoCmd command, int parameter) {
  std::lock_guard<std::mutex> lock(sendLock_);
  if (!plugin_.HasMakePacket() || !socket_) return false;
  int length = 0;
  char* bytes = plugin_.MakePacket(command, parameter, length);
  if (!bytes) return false;
  if (length > 0) socket_->SendBytes(bytes, length);
  return true;
}

void RobotSession::SendStart(TypeProtoCmd command) { SendCommand(command, 0); }

TypeProtoInit RobotSession::ReceiveInit() {
  UISocketSelect select;
  if (!select.IsSelectable(socket_.get(), nullptr, SELECT_TIMEOUT) || !select.Readable(socket_.get())) return INIT_R_KO;
  int count = 0;
  char* area = socket_->ReceiveLine(count);
  const TypeProtoInit result = plugin_.ProcessInit(count > 0 ? area : const_cast<char*>(""), count);
  select.Exceptable(socket_.get());
  return result;
}

void RobotSession::TraceThread(int line, const char* text) { UITraceFunc::TraceAt(kThreadName, line, "%s", text); }

TypeProtoRcv RobotSession::HandleBlock(char* bytes, int count) {
  const TypeProtoRcv code = plugin_.ProcessPacket(bytes, count);
  // A crashing process's picture and sound stop: the robot's go no further.
  const bool live = stream_ && !plat::IsCrashing();
  switch (code) {
    case PACKET_VIDEO_R:
      if (live) stream_->copy(plugin_.GetTrameVideo(), plugin_.GetSizeVideo());
      break;
    case PACKET_AUDIO_R:
      if (live) stream_->copyAudio(plugin_.GetTrameAudio(), plugin_.GetSizeAudio());
      break;
    case PACKET_LEVEL_BAT_R:
      TraceThread(__LINE__, "PACKET_LEVEL_BAT_R");
      break;
    case PACKET_RESTART_R:
      if (const StructConfigRobot* conf = plugin_.GetConfRobot()) {
        if (conf->captureVideo == 1) {
          TraceThread(__LINE__, "PACKET_RESTART_VIDEO_R");
          SendStart(CMD_START_VIDEO_R);
        }
        if (conf->captureAudio == 1) {
          TraceThread(__LINE__, "PACKET_RESTART_AUDIO_R");
          SendStart(CMD_START_AUDIO_R);
        }
      }
      break;
    case PACKET_DOCKED_R:
      TraceThread(__LINE__, "PACKET_DOCKED_R");
      break;
    default:
      break;
  }
  return code;
}

void RobotSession::RestartCheck(int64_t now) {
  const StructConfigRobot* conf = plugin_.GetConfRobot();
  if (!conf || !conf->captureVideo || plugin_.GetDocked() != 0) return;
  if (now > plugin_.GetLastVideo() + 1 && conf->captureVideo == 1) {
    TraceThread(__LINE__, "Start Video differet");
    SendStart(CMD_START_VIDEO_R);
  }
  if (now > plugin_.GetLastAudio() + 1 && conf->captureAudio == 1) {
    TraceThread(__LINE__, "Start Audio differet");
    SendStart(CMD_START_AUDIO_R);
  }
}

void RobotSession::ReceiveLoop() {
  ended_ = false;
  running_ = true;
  TraceThread(__LINE__, "In_Thread_Robot");
  UISocketSelect select;
  int backOff = 0;
  while (running_.load() && !stop_.load()) {
    if (held_.load()) {
      Pause(kLastBackOffMs);
      continue;
    }
    UISocketClient* socket = socket_.get();
    const bool waited = select.IsSelectable(socket, nullptr, SELECT_TIMEOUT);
    if (held_.load() || stop_.load()) continue;  // asked while it waited: nothing more is read
    if (!waited || !select.Readable(socket)) {
      // Nothing for a second, or no wait possible: ask again for streams that stopped.
      RestartCheck(static_cast<int64_t>(std::time(nullptr)));
      if (!waited) Pause(kLastBackOffMs);
      continue;
    }
    int count = 0;
    char* area = socket->ReceiveLine(count);
    TypeProtoRcv code = HandleBlock(count > 0 ? area : const_cast<char*>(""), count);
    // The plug-in reports one packet per call: the ones that came in the same read are asked for at once, with
    // empty blocks, or they would wait for later bytes (and the last one for ever in a quiet period).
    while (code != PACKET_NONE_R && !stop_.load() && !held_.load()) code = HandleBlock(const_cast<char*>(""), 0);
    select.Exceptable(socket);
    if (count > 0) {
      backOff = 0;
    } else {
      backOff = backOff ? std::min(backOff * 2, kLastBackOffMs) : kFirstBackOffMs;
      Pause(backOff);
    }
  }
  running_ = false;
  TraceThread(__LINE__, "Out_Thread_Robot");
  ended_ = true;
}

bool RobotSession::Pause(int ms) {
  std::unique_lock<std::mutex> lock(waitLock_);
  wake_.wait_for(lock, std::chrono::milliseconds(ms), [&] { return stop_.load(); });
  return !stop_.load();
}

void RobotSession::Stop() {
  {
    std::lock_guard<std::mutex> lock(waitLock_);
    stop_ = true;
    running_ = false;
    held_ = false;
  }
  wake_.notify_all();
  std::lock_guard<std::mutex> lock(sendLock_);
  if (socket_) socket_->Shutdown();
}

void RobotSession::Hold() {
  std::lock_guard<std::mutex> lock(waitLock_);
  held_ = true;
}

void RobotSession::CloseSocket() {
  std::lock_guard<std::mutex> lock(sendLock_);
  if (socket_) socket_->Close();
  socket_.reset();
}

}  // namespace SkyvaneLib
