// A fake robot for the link's tests and benchmark: a TCP server on 127.0.0.1 (ephemeral port) speaking the test
// robot's protocol. It answers the init packet, records the commands it receives, and sends what the test asks:
// JPEG frames, PCM chunks, battery, restart and docked packets, raw bytes, and a peer close.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>
#include <vector>

#include "media/robot/support/RobotWire.h"

namespace testsupport {

// A socket listening on 127.0.0.1 at an ephemeral port (written to *port); -1 on failure.
int ListenOnLoopback(int backlog, int* port);
// A blocking connection to 127.0.0.1:port (it completes once the listener's queue takes it); -1 on failure.
int ConnectToLoopback(int port);

class FakeRobot {
 public:
  // backlog 0 with an occupied queue makes connections wait (see Occupy).
  explicit FakeRobot(int backlog = 4);
  ~FakeRobot();
  FakeRobot(const FakeRobot&) = delete;
  FakeRobot& operator=(const FakeRobot&) = delete;

  int Port() const { return port_; }
  // The init code to answer with (2 by default); -1 never answers.
  void SetInitAnswer(int code) { initAnswer_ = code; }
  // Stops taking connections until Release: the next connect waits in the kernel's queue.
  void Hold();
  void Release();

  // Bounded waits (false when the time ran out).
  bool WaitConnections(int count, int timeoutMs = 30000);
  bool WaitCommands(size_t count, int timeoutMs = 30000);
  // Commands received so far, in order (the init packet counts as command 1).
  std::vector<int> Commands();
  int Connections();

  bool Send(const std::vector<unsigned char>& bytes);
  bool SendPacket(robotwire::Type type, const void* payload = nullptr, size_t length = 0) {
    return Send(robotwire::Packet(type, payload, length));
  }
  bool SendVideo(const std::vector<unsigned char>& jpeg) { return SendPacket(robotwire::VIDEO, jpeg.data(), jpeg.size()); }
  bool SendAudio(const std::vector<unsigned char>& pcm) { return SendPacket(robotwire::AUDIO, pcm.data(), pcm.size()); }
  // Closes the current connection from the robot's side.
  void ClosePeer();

 private:
  void Loop();
  void Accept();
  void ReadPeer();

  int listen_ = -1;
  int port_ = 0;
  std::atomic<int> initAnswer_{2};
  std::atomic<bool> stop_{false};
  std::atomic<bool> held_{false};
  std::mutex lock_;  // guards peer_, commands_, connections_, pending_ and the sends
  std::condition_variable changed_;
  int peer_ = -1;
  std::vector<int> commands_;
  int connections_ = 0;
  std::vector<unsigned char> pending_;  // bytes of the peer not yet a whole packet
  std::thread thread_;
};

}  // namespace testsupport
