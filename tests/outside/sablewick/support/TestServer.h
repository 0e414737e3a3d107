// The RTSP back-end serving a test's section on a free port of 127.0.0.1, its loop on a thread of the test's
// own, stopped through the same predicate the library's stop bytes feed.
#pragma once

#include <atomic>
#include <chrono>
#include <thread>

#include "outside/sablewick/backend/RtspBackend.h"

namespace sablewicktest {

class TestServer {
 public:
  explicit TestServer(const std::string& section, SablewickLib::RtspEncoder encoder = SablewickLib::RtspEncoder::Auto);
  // Settings changed from SettingsFor's.
  explicit TestServer(SablewickLib::RtspSettings settings);
  ~TestServer();
  TestServer(const TestServer&) = delete;
  TestServer& operator=(const TestServer&) = delete;

  // Whether Init and Start succeeded and the loop runs.
  bool Serving() const { return serving_; }
  int Port() const { return backend_.BoundPort(); }
  SablewickLib::RtspBackend& Backend() { return backend_; }
  // Asks the loop to stop and waits for it: the time from the request to the loop's return.
  std::chrono::milliseconds Stop();

  // A free port of 127.0.0.1 serving the section.
  static SablewickLib::RtspSettings SettingsFor(const std::string& section,
                                                SablewickLib::RtspEncoder encoder = SablewickLib::RtspEncoder::Auto);

 private:

  SablewickLib::RtspBackend backend_;
  std::atomic<bool> stop_{false};
  std::atomic<bool> ended_{false};
  std::thread loop_;
  bool serving_ = false;
};

}  // namespace sablewicktest
