/*
 * Runs the back-end's Loop on a thread of its own, stopped through a flag that the loop's
 * predicate reads. Stop times how long the loop takes to return once the flag is set.
 */
#include "outside/sablewick/support/TestServer.h"

#include <utility>

namespace sablewicktest {

using namespace SablewickLib;
using Clock = std::chrono::steady_clock;

RtspSettings TestServer::SettingsFor(const std::string& section, RtspEncoder encoder) {
  RtspSettings settings;
  // Port 0 lets the back-end bind a free port, which Port then reports.
  settings.port = 0;
  settings.address = "127.0.0.1";
  settings.section = section;
  settings.encoder = encoder;
  return settings;
}

TestServer::TestServer(const std::string& section, RtspEncoder encoder) : TestServer(SettingsFor(section, encoder)) {}

TestServer::TestServer(RtspSettings settings) : backend_(std::move(settings)) {
  // A failed Init or Start starts no thread, so Serving stays false and Stop returns 0.
  if (!backend_.Init() || !backend_.Start()) return;
  serving_ = true;
  loop_ = std::thread([this] {
    backend_.Loop([this] { return stop_.load(); });
    ended_ = true;
  });
}

// Joins the loop before the backend it uses is destroyed.
TestServer::~TestServer() { Stop(); }

std::chrono::milliseconds TestServer::Stop() {
  // Once a first Stop has joined the thread, later calls, the destructor's among them, return 0.
  if (!loop_.joinable()) return std::chrono::milliseconds(0);
  const Clock::time_point asked = Clock::now();
  stop_ = true;
  while (!ended_) std::this_thread::sleep_for(std::chrono::milliseconds(1));
  const auto took = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - asked);
  loop_.join();
  return took;
}

}  // namespace sablewicktest
