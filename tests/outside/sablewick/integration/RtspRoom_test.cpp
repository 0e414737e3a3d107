// Who keeps a place among the RTSP server's 64 connections: only a viewer that plays and takes what it is sent.
// Raw clients connect from other loopback addresses (127.0.0.2, 127.0.0.3, ... stand for other hosts) and stop
// after a step of their choice; the real viewer is Debian's ffmpeg (from 127.0.0.1).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "outside/sablewick/backend/RtspPipeline.h"
#include "outside/sablewick/support/RtspClient.h"
#include "outside/sablewick/support/TestSection.h"
#include "outside/sablewick/support/TestServer.h"
#include "outside/sablewick/support/Viewer.h"

using namespace sablewicktest;
using SablewickLib::RtspEncoder;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

constexpr int kCap = 64;
// Bounds that tell a stall from a busy machine.
constexpr milliseconds kEndWait = seconds(30);
// Longer than any test: only the room ends a session that does not play, and no player counts as stalled.
constexpr int kNoDeadlineMs = 600000;
constexpr int kNoStallMs = 600000;
// A player that stops reading: the receive buffer it never empties, and how soon it no longer counts as playing.
constexpr int kStoppedReading = 4096;
constexpr int kStallMs = 300;

std::string Host(int n) { return "127.0.0." + std::to_string(n); }

using Clients = std::vector<std::unique_ptr<RtspClient>>;

class RtspRoom : public ::testing::Test {
 protected:
  void SetUp() override {
    gst_init(nullptr, nullptr);
    std::string missing;
    if (!SablewickLib::ResolveEncoder(RtspEncoder::Jpeg, &missing))
      GTEST_SKIP() << "GStreamer element " << missing << " missing";
    section_.PublishSolid(kViewerW, kViewerH, 0x3080C0);
  }
  void Serve(int playDeadlineMs, int stallMs = kNoStallMs) {
    SablewickLib::RtspSettings settings = TestServer::SettingsFor(section_.Name(), RtspEncoder::Jpeg);
    settings.playDeadlineMs = playDeadlineMs;
    settings.stallMs = stallMs;
    server_ = std::make_unique<TestServer>(settings);
    ASSERT_TRUE(server_->Serving());
  }
  // count clients from host that each take a session and never play; false when one was refused.
  bool SetUpOnly(Clients& clients, const std::string& host, int count) {
    for (int i = 0; i < count; ++i) {
      clients.push_back(std::make_unique<RtspClient>(server_->Port(), host));
      if (!clients.back()->Describe() || !clients.back()->Setup()) return false;
    }
    return true;
  }
  // count clients from host that each play and never read what they are sent; false when one was refused.
  bool PlayWithoutReading(Clients& clients, const std::string& host, int count) {
    for (int i = 0; i < count; ++i) {
      clients.push_back(std::make_unique<RtspClient>(server_->Port(), host, kStoppedReading));
      if (!clients.back()->Describe() || !clients.back()->Setup() || !clients.back()->Play()) return false;
    }
    return true;
  }
  // One ffmpeg viewer after another until one sees the colour: a viewer that came before any player had
  // stalled long enough was refused.
  bool AViewerSees(uint32_t rgb) {
    const auto deadline = std::chrono::steady_clock::now() + kEndWait;
    while (std::chrono::steady_clock::now() < deadline) {
      Viewer viewer(server_->Port(), kViewerW, kViewerH, {.frames = 1});
      if (Sees(viewer, rgb, kFrameWait)) return true;
    }
    return false;
  }
  static int CountEnded(const Clients& clients) {
    int ended = 0;
    for (const auto& c : clients) ended += c->Ended(milliseconds(0)) ? 1 : 0;
    return ended;
  }
  // Whether the server ends one of the clients within kEndWait.
  static bool OneEnds(const Clients& clients) {
    const auto deadline = std::chrono::steady_clock::now() + kEndWait;
    while (CountEnded(clients) == 0) {
      if (std::chrono::steady_clock::now() >= deadline) return false;
      std::this_thread::sleep_for(milliseconds(10));
    }
    return true;
  }
  // Whether the viewer sees the colour (a frame of it) within the wait.
  static bool Sees(Viewer& viewer, uint32_t rgb, milliseconds wait) {
    const auto deadline = std::chrono::steady_clock::now() + wait;
    std::vector<uint8_t> frame;
    while (std::chrono::steady_clock::now() < deadline) {
      const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
      if (!viewer.NextFrame(frame, left)) return false;
      if (Near(MeanColour(frame, kViewerW, 0, kViewerH), rgb)) return true;
    }
    return false;
  }

  TestSection section_;
  std::unique_ptr<TestServer> server_;
};

// Every place held by a session that never plays, spread over hosts so that none passes its own share: a viewer
// still gets its picture, in the place of one of them.
TEST_F(RtspRoom, SessionsThatNeverPlayKeepNoViewerOut) {
  Serve(kNoDeadlineMs);
  Clients idle;
  for (int host = 2; host < 6; ++host) ASSERT_TRUE(SetUpOnly(idle, Host(host), kCap / 4)) << Host(host);
  Viewer viewer(server_->Port(), kViewerW, kViewerH, {.frames = 1});
  EXPECT_TRUE(Sees(viewer, 0x3080C0, kFrameWait));
  EXPECT_GE(CountEnded(idle), 1);
}

// One host opening connection after connection ends only its own: another host's viewer, between its
// description and its SETUP, goes on to play.
TEST_F(RtspRoom, AFloodFromOneHostEndsOnlyItsOwnConnections) {
  Serve(kNoDeadlineMs);
  RtspClient other(server_->Port(), Host(3));
  ASSERT_TRUE(other.Describe());
  Clients flood;
  for (int i = 0; i < 2 * kCap; ++i) {
    flood.push_back(std::make_unique<RtspClient>(server_->Port(), Host(2)));
    EXPECT_TRUE(flood.back()->Options()) << i;  // the newest is always served
  }
  EXPECT_TRUE(flood.front()->Ended(kEndWait));
  EXPECT_FALSE(other.Ended(milliseconds(0)));
  EXPECT_TRUE(other.Setup());
  EXPECT_TRUE(other.Play());
}

// A viewer that plays keeps its place through floods of sessions from its own host and from others, and still
// receives what the studio publishes.
TEST_F(RtspRoom, AViewerThatPlaysIsNeverEnded) {
  Serve(kNoDeadlineMs);
  Viewer viewer(server_->Port(), kViewerW, kViewerH);
  ASSERT_TRUE(Sees(viewer, 0x3080C0, kFrameWait));
  Clients idle;
  SetUpOnly(idle, Host(1), kCap / 2);
  for (int host = 2; host < 6; ++host) SetUpOnly(idle, Host(host), kCap / 4);
  EXPECT_GE(CountEnded(idle), 1);
  section_.PublishSolid(kViewerW, kViewerH, 0xD04020);
  EXPECT_TRUE(Sees(viewer, 0xD04020, kFrameWait));
}

// A viewer whose frames a thread of the test reads all the time, as a player's would be: it takes all it is sent.
class Watcher {
 public:
  explicit Watcher(int port) : viewer_(port, kViewerW, kViewerH) {
    reader_ = std::thread([this] {
      std::vector<uint8_t> frame;
      while (!done_ && viewer_.NextFrame(frame, kFrameWait)) {
        std::lock_guard<std::mutex> hold(lock_);
        last_ = MeanColour(frame, kViewerW, 0, kViewerH);
        changed_.notify_all();
      }
      std::lock_guard<std::mutex> hold(lock_);
      ended_ = true;
      changed_.notify_all();
    });
  }
  ~Watcher() {
    done_ = true;
    reader_.join();
  }
  // Whether a frame of the colour comes within the wait (false at once when the viewer ended).
  bool Sees(uint32_t rgb) {
    std::unique_lock<std::mutex> hold(lock_);
    return changed_.wait_for(hold, kFrameWait, [&] { return ended_ || Near(last_, rgb); }) && !ended_;
  }

 private:
  Viewer viewer_;
  std::thread reader_;
  std::atomic<bool> done_{false};
  std::mutex lock_;  // guards last_ and ended_
  std::condition_variable changed_;
  uint32_t last_ = 0;
  bool ended_ = false;
};

// Every place held by a player that stopped reading, 16 from each of four hosts: a viewer from a fifth still gets
// its picture, in the place of the oldest of them.
TEST_F(RtspRoom, PlayersThatStoppedReadingKeepNoViewerOut) {
  Serve(kNoDeadlineMs, kStallMs);
  Clients players;
  for (int host = 2; host < 6; ++host) ASSERT_TRUE(PlayWithoutReading(players, Host(host), kCap / 4)) << Host(host);
  EXPECT_TRUE(AViewerSees(0x3080C0));
  EXPECT_TRUE(OneEnds(players));
}

// A viewer that takes what it is sent is never taken for one that stopped, however long it has played: the
// newcomer ends a player that stopped reading, and the first viewer still receives what the studio publishes.
TEST_F(RtspRoom, AViewerThatReadsKeepsItsPlaceAmongPlayersThatStopped) {
  Serve(kNoDeadlineMs, kStallMs);
  Watcher first(server_->Port());
  ASSERT_TRUE(first.Sees(0x3080C0));
  Clients players;
  for (int host = 2; host < 6; ++host)
    ASSERT_TRUE(PlayWithoutReading(players, Host(host), host < 5 ? kCap / 4 : kCap / 4 - 1)) << Host(host);
  EXPECT_TRUE(AViewerSees(0x3080C0));
  section_.PublishSolid(kViewerW, kViewerH, 0xD04020);
  EXPECT_TRUE(first.Sees(0xD04020));
}

// A session that does not play within its deadline is ended with its connection; one that plays is not, made
// before it with the same deadline.
TEST_F(RtspRoom, ASessionThatNeverPlaysIsEndedAtItsDeadline) {
  Serve(2000);
  RtspClient playing(server_->Port(), Host(3));
  ASSERT_TRUE(playing.Describe());
  ASSERT_TRUE(playing.Setup());
  ASSERT_TRUE(playing.Play());
  RtspClient idle(server_->Port(), Host(2));
  ASSERT_TRUE(idle.Describe());
  ASSERT_TRUE(idle.Setup());
  EXPECT_TRUE(idle.Ended(kEndWait));
  EXPECT_FALSE(playing.Ended(milliseconds(0)));
  // A viewer that has described the stream and not set up yet holds no session: no deadline ends it.
  RtspClient describing(server_->Port(), Host(4));
  ASSERT_TRUE(describing.Describe());
  RtspClient later(server_->Port(), Host(5));
  ASSERT_TRUE(later.Describe());
  ASSERT_TRUE(later.Setup());
  EXPECT_TRUE(later.Ended(kEndWait));
  EXPECT_TRUE(describing.Setup());
}

}  // namespace
