// The test robot plug-in: speaks the test robot's wire protocol (support/RobotWire.h) to the fake robot of the
// tests, or to anything that speaks it. Installed beside the program so a user sees one robot; the tests also
// build variants that a program must refuse or treat with care:
//   ROBOT_VARIANT_WRONG_MAGIC  another identity value
//   ROBOT_VARIANT_NO_NAME      no GetPluginName
//   ROBOT_VARIANT_UNAVAILABLE  configuration marked unavailable
//   ROBOT_VARIANT_NO_LAST_AUDIO  no GetLastAudio (passes discovery, fails binding)
// SetConfRobot replaces the configuration (host, port, flags, sound format): the tests point it at their robot.
// With ROBOT_TEST_HOOKS (the tests' build only): a STALL packet blocks the receive call (a plug-in that hangs;
// TestRobotStalled says when it does), and TestRobotEmptyBlocks counts the empty blocks the link passed.
//
// Received bytes are reassembled here; each call of ProcessPacket reports at most one complete packet and keeps
// what follows it for the next call.
#include <atomic>
#include <chrono>
#include <cstring>
#include <ctime>
#include <thread>
#include <mutex>
#include <string>
#include <vector>

#include "media/robot/RobotPlugin.h"
#include "media/robot/support/RobotWire.h"

#define ROBOT_EXPORT extern "C" __attribute__((visibility("default")))

namespace {

// Received bytes waiting for the rest of their packet; beyond this the robot is out of step and they go.
constexpr size_t kMaxPending = 2 * (robotwire::kHeader + robotwire::kMaxPayload);

struct State {
  std::mutex lock;  // guards everything below
  StructConfigRobot conf;
  std::string host = "127.0.0.1";
  std::vector<unsigned char> pending;
  std::vector<unsigned char> video;
  std::vector<unsigned char> audio;
  std::vector<unsigned char> out;  // the last packet made
  int64_t lastVideo = 0;
  int64_t lastAudio = 0;
  int docked = 0;
  int battery = -1;
  int emptyBlocks = 0;

  State() {
    std::memset(&conf, 0, sizeof(conf));
    conf.host = host.c_str();
    conf.port = 7420;
    conf.captureAudio = 1;
    conf.captureVideo = 1;
    conf.channels = 2;
    conf.samplesPerSec = 22050;
    conf.bitsPerSample = 16;
    conf.moveButtons = conf.diagonalButtons = conf.extraButtons = conf.cameraButtons = 1;
#ifdef ROBOT_VARIANT_UNAVAILABLE
    conf.available = 0;
#else
    conf.available = 1;
#endif
    conf.frameRate = 30.0;
  }
};

State& S() {
  static State* state = new State;  // outlives every caller, whatever the unload order
  return *state;
}

int64_t Now() { return static_cast<int64_t>(std::time(nullptr)); }

#ifdef ROBOT_TEST_HOOKS
std::atomic<int> g_stalled{0};
#endif

// Drops bytes up to the next header mark.
void Resync(std::vector<unsigned char>& pending) {
  size_t at = 1;
  while (at < pending.size() && pending[at] != 'T') ++at;
  pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(at));
}

// One complete packet off the front of pending: its type and payload; false when none is complete yet.
bool TakePacket(std::vector<unsigned char>& pending, unsigned char& type, std::vector<unsigned char>& payload) {
  for (;;) {
    if (pending.size() < robotwire::kHeader) return false;
    if (pending[0] != 'T' || pending[1] != 'R') {
      Resync(pending);
      continue;
    }
    const uint32_t length = robotwire::GetLE32(&pending[4]);
    if (length > robotwire::kMaxPayload) {
      Resync(pending);
      continue;
    }
    if (pending.size() < robotwire::kHeader + length) return false;
    type = pending[2];
    payload.assign(pending.begin() + robotwire::kHeader, pending.begin() + robotwire::kHeader + length);
    pending.erase(pending.begin(), pending.begin() + static_cast<std::ptrdiff_t>(robotwire::kHeader + length));
    return true;
  }
}

}  // namespace

ROBOT_EXPORT int GetMagicNumber() {
#ifdef ROBOT_VARIANT_WRONG_MAGIC
  return ROBOT_PLUGIN_MAGIC_NUMBER + 1;
#else
  return ROBOT_PLUGIN_MAGIC_NUMBER;
#endif
}

#ifndef ROBOT_VARIANT_NO_NAME
ROBOT_EXPORT const char* GetPluginName() { return ROBOT_PLUGIN_NAME; }
#endif

ROBOT_EXPORT StructConfigRobot* GetConfRobot() { return &S().conf; }

ROBOT_EXPORT void SetConfRobot(StructConfigRobot* conf) {
  if (!conf) return;
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  s.host = conf->host ? conf->host : "";
  s.conf = *conf;
  s.conf.host = s.host.c_str();
}

ROBOT_EXPORT void SetIdentification(const char*, const char*) {}

ROBOT_EXPORT char* MakePacket(int command, int parameter, int* length) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  if (command == 1) {  // a new connection: nothing of the last one is kept
    s.pending.clear();
    s.docked = 0;
    s.out = robotwire::Packet(robotwire::INIT);
  } else {
    s.out = robotwire::Command(command, parameter);
  }
  if (length) *length = static_cast<int>(s.out.size());
  return reinterpret_cast<char*>(s.out.data());
}

ROBOT_EXPORT int ProcessInit(char* bytes, int count) {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  if (!bytes || count <= 0) return 1;
  std::vector<unsigned char> block(bytes, bytes + count);
  unsigned char type = 0;
  std::vector<unsigned char> payload;
  if (!TakePacket(block, type, payload) || type != robotwire::INIT_ANSWER || payload.empty()) return 1;
  s.pending = std::move(block);  // whatever came behind the answer
  s.lastVideo = s.lastAudio = Now();
  s.docked = payload[0] == 3 ? 1 : 0;
  return payload[0];
}

ROBOT_EXPORT int ProcessPacket(char* bytes, int count) {
  State& s = S();
  std::unique_lock<std::mutex> lock(s.lock);
  if (bytes && count > 0) {
    if (s.pending.size() + static_cast<size_t>(count) > kMaxPending) s.pending.clear();
    s.pending.insert(s.pending.end(), bytes, bytes + count);
  } else {
    ++s.emptyBlocks;
  }
  unsigned char type = 0;
  std::vector<unsigned char> payload;
  while (TakePacket(s.pending, type, payload)) {
    switch (type) {
      case robotwire::VIDEO:
        s.video.swap(payload);
        s.lastVideo = Now();
        return 1;
      case robotwire::AUDIO:
        s.audio.swap(payload);
        s.lastAudio = Now();
        return 2;
      case robotwire::BATTERY:
        s.battery = payload.empty() ? -1 : payload[0];
        return 3;
      case robotwire::RESTART:
        return 4;
      case robotwire::DOCKED:
        s.docked = payload.empty() ? 1 : payload[0] != 0;
        return 5;
#ifdef ROBOT_TEST_HOOKS
      case robotwire::STALL:
        if (payload.size() >= 4) {
          const uint32_t ms = robotwire::GetLE32(payload.data());
          lock.unlock();
          g_stalled = 1;
          std::this_thread::sleep_for(std::chrono::milliseconds(ms));
          g_stalled = 0;
        }
        return 0;
#endif
      default:
        break;  // not for the program: the next packet
    }
  }
  return 0;
}

ROBOT_EXPORT char* GetBufferVideo() { return S().video.empty() ? nullptr : reinterpret_cast<char*>(S().video.data()); }
ROBOT_EXPORT char* GetBufferAudio() { return S().audio.empty() ? nullptr : reinterpret_cast<char*>(S().audio.data()); }
ROBOT_EXPORT int GetSizeVideo() { return static_cast<int>(S().video.size()); }
ROBOT_EXPORT int GetSizeAudio() { return static_cast<int>(S().audio.size()); }

ROBOT_EXPORT RobotWaveFormat WaveInitFormat() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  RobotWaveFormat format;
  std::memset(&format, 0, sizeof(format));
  format.wFormatTag = 1;
  format.nChannels = static_cast<uint16_t>(s.conf.channels);
  format.nSamplesPerSec = static_cast<uint32_t>(s.conf.samplesPerSec);
  format.wBitsPerSample = static_cast<uint16_t>(s.conf.bitsPerSample);
  format.nBlockAlign = static_cast<uint16_t>(s.conf.channels * s.conf.bitsPerSample / 8);
  format.nAvgBytesPerSec = format.nBlockAlign * format.nSamplesPerSec;
  return format;
}

ROBOT_EXPORT int GetDocked() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  return s.docked;
}

ROBOT_EXPORT int64_t GetLastVideo() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  return s.lastVideo;
}

#ifdef ROBOT_TEST_HOOKS
ROBOT_EXPORT int TestRobotEmptyBlocks() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  return s.emptyBlocks;
}

ROBOT_EXPORT int TestRobotStalled() { return g_stalled.load(); }
#endif

#ifndef ROBOT_VARIANT_NO_LAST_AUDIO
ROBOT_EXPORT int64_t GetLastAudio() {
  State& s = S();
  std::lock_guard<std::mutex> lock(s.lock);
  return s.lastAudio;
}
#endif
