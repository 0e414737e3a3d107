// Who keeps a place among the RTSP server's 64 connections: only a viewer that plays and takes a fair share of what
// it is sent (over TCP), or shows by its receiver reports that it receives (over UDP).
// Raw clients connect from other loopback addresses (127.0.0.2, 127.0.0.3, ... stand for other hosts) and stop
// after a step of their choice; the real viewer is Debian's ffmpeg (from 127.0.0.1).
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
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
// Longer than any test: only the room ends a session that does not play, and no player counts as lagging.
constexpr int kNoDeadlineMs = 600000;
constexpr int kNoLagMs = 600000;
// A player that reads little or nothing: the receive buffer it seldom empties, and the window over which what it
// takes is weighed.
constexpr int kStoppedReading = 4096;
constexpr int kLagWindowMs = 1000;
// A picture of noise around a colour: Motion JPEG of it runs at some megabytes a second, so that what a player
// reads can be a small share of it.
constexpr uint32_t kNoiseMean = 0x808080;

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
  void Serve(int playDeadlineMs, int lagWindowMs = kNoLagMs) {
    ServeWith([&](SablewickLib::RtspSettings& settings) {
      settings.playDeadlineMs = playDeadlineMs;
      settings.lagWindowMs = lagWindowMs;
    });
  }
  void ServeWith(const std::function<void(SablewickLib::RtspSettings&)>& tune) {
    SablewickLib::RtspSettings settings = TestServer::SettingsFor(section_.Name(), RtspEncoder::Jpeg);
    settings.playDeadlineMs = kNoDeadlineMs;
    settings.lagWindowMs = kNoLagMs;
    tune(settings);
    server_.reset();
    server_ = std::make_unique<TestServer>(settings);
    ASSERT_TRUE(server_->Serving());
  }
  void PublishNoise() {
    section_.Publish(kViewerW, kViewerH, [](int x, int y) {
      const uint32_t h = (static_cast<uint32_t>(x) * 2654435761u) ^ (static_cast<uint32_t>(y) * 40503u * 97u);
      const uint32_t r = 0x50 + (h >> 8) % 0x60, g = 0x50 + (h >> 16) % 0x60, b = 0x50 + (h >> 24) % 0x60;
      return r << 16 | g << 8 | b;
    });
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
  explicit Watcher(int port, ViewerOptions options = {}) : viewer_(port, kViewerW, kViewerH, options) {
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

// Runs a step on a thread of its own, at once and then every `period`, until it goes: a player's reads, requests
// or reports, kept up whatever the test's own thread waits for meanwhile.
class Every {
 public:
  Every(milliseconds period, std::function<void()> step) : step_(std::move(step)) {
    thread_ = std::thread([this, period] {
      std::unique_lock<std::mutex> hold(lock_);
      do {
        hold.unlock();
        step_();
        hold.lock();
      } while (!stop_.wait_for(hold, period, [this] { return done_; }));
    });
  }
  ~Every() {
    {
      std::lock_guard<std::mutex> hold(lock_);
      done_ = true;
    }
    stop_.notify_all();
    thread_.join();
  }
  Every(const Every&) = delete;
  Every& operator=(const Every&) = delete;

 private:
  std::function<void()> step_;
  std::mutex lock_;  // guards done_
  std::condition_variable stop_;
  bool done_ = false;
  std::thread thread_;
};

// A step that reads up to `bytes` of what each client is sent, as a player would.
std::function<void()> Reads(const Clients& clients, int bytes) {
  return [&clients, bytes] {
    for (const auto& c : clients) c->Drain(bytes);
  };
}

// Every place held by a player that takes next to nothing, 16 from each of four hosts: a viewer from a fifth still
// gets its picture, in the place of the oldest of them. Players that stopped reading, and players that read 4 kB
// twice a window (some 8 kB a second of a stream of megabytes).
TEST_F(RtspRoom, PlayersThatTakeNextToNothingKeepNoViewerOut) {
  PublishNoise();
  for (const int bytes : {0, 4096}) {
    SCOPED_TRACE(bytes);
    Serve(kNoDeadlineMs, kLagWindowMs);
    Clients players;
    for (int host = 2; host < 6; ++host) ASSERT_TRUE(PlayWithoutReading(players, Host(host), kCap / 4)) << Host(host);
    Every pacer(milliseconds(kLagWindowMs / 2), Reads(players, bytes));
    EXPECT_TRUE(AViewerSees(kNoiseMean));
    EXPECT_TRUE(OneEnds(players));
  }
}

// A soak: players that stop reading, 16 from each of four hosts, each played anew as soon as it is ended, while
// viewers join one after another beside them. Each viewer gets its picture and the server keeps serving.
TEST_F(RtspRoom, ViewersKeepJoiningBesideAFloodOfPlayersThatStopReading) {
  Serve(kNoDeadlineMs, kLagWindowMs);
  std::atomic<bool> done{false};
  std::atomic<int> made{0};
  std::vector<std::thread> flood;
  for (int host = 2; host < 6; ++host) {
    flood.emplace_back([&, host] {
      Clients held;
      // Bounded: a few thousand players at most, whatever the machine's pace.
      while (!done && made < 4000) {
        std::erase_if(held, [](const auto& c) { return c->Ended(milliseconds(0)); });
        if (held.size() < kCap / 4 && PlayWithoutReading(held, Host(host), 1)) {
          ++made;
          continue;
        }
        std::this_thread::sleep_for(milliseconds(50));
      }
    });
  }
  std::this_thread::sleep_for(milliseconds(2 * kLagWindowMs));
  for (int i = 0; i < 5; ++i) EXPECT_TRUE(AViewerSees(0x3080C0)) << i;
  done = true;
  for (std::thread& t : flood) t.join();
  EXPECT_GT(made.load(), kCap);
  Viewer last(server_->Port(), kViewerW, kViewerH, {.frames = 1});
  EXPECT_TRUE(Sees(last, 0x3080C0, kFrameWait));
}

// Every place held, by players that stopped reading and a newer host's: a player that host plays anew takes the
// place of one of its own that stopped, not one of the older hosts' (which would have it play anew in turn).
TEST_F(RtspRoom, APlayerPlayedAnewTakesTheHostsOwnPlaceNotAnothers) {
  Serve(kNoDeadlineMs, kLagWindowMs);
  Clients older, replayed, other;
  for (int host = 3; host < 6; ++host) ASSERT_TRUE(PlayWithoutReading(older, Host(host), kCap / 4)) << Host(host);
  ASSERT_TRUE(PlayWithoutReading(replayed, Host(2), kCap / 4 - 1));
  ASSERT_TRUE(SetUpOnly(other, Host(6), 1));
  std::this_thread::sleep_for(milliseconds(2 * kLagWindowMs));
  ASSERT_TRUE(PlayWithoutReading(replayed, Host(2), 1));
  EXPECT_TRUE(OneEnds(replayed));
  EXPECT_EQ(CountEnded(older), 0);
}

// A player reading a tenth of the stream, slow as it is, watches: newcomers among players that take next to
// nothing end those, never it, though it is the oldest connection.
TEST_F(RtspRoom, APlayerReadingATenthOfTheStreamKeepsItsPlace) {
  PublishNoise();
  Serve(kNoDeadlineMs, kLagWindowMs);
  // The stream's rate, as a reader that takes everything gets it.
  int64_t gauged = 0;
  {
    RtspClient gauge(server_->Port(), Host(6));
    ASSERT_TRUE(gauge.Describe() && gauge.Setup() && gauge.Play());
    const auto start = std::chrono::steady_clock::now();
    while (std::chrono::steady_clock::now() - start < seconds(2)) {
      gauged += gauge.Drain(1 << 20);
      std::this_thread::sleep_for(milliseconds(10));
    }
  }
  const int perSecond = static_cast<int>(gauged / 2);
  ASSERT_GT(perSecond, 200000);
  Clients tenth;
  tenth.push_back(std::make_unique<RtspClient>(server_->Port(), Host(7), 32768));
  ASSERT_TRUE(tenth[0]->Describe() && tenth[0]->Setup() && tenth[0]->Play());
  Every reading(milliseconds(100), Reads(tenth, perSecond / 100));
  Clients players;
  for (int host = 2; host < 6; ++host)
    ASSERT_TRUE(PlayWithoutReading(players, Host(host), host < 5 ? kCap / 4 : kCap / 4 - 1)) << Host(host);
  for (int i = 0; i < 3; ++i) EXPECT_TRUE(AViewerSees(kNoiseMean)) << i;
  EXPECT_GE(CountEnded(players), 1);
  EXPECT_FALSE(tenth[0]->Ended(milliseconds(0)));
}

// A viewer that takes what it is sent is never taken for one that stopped, however long it has played: the
// newcomer ends a player that stopped reading, and the first viewer still receives what the studio publishes.
TEST_F(RtspRoom, AViewerThatReadsKeepsItsPlaceAmongPlayersThatStopped) {
  Serve(kNoDeadlineMs, kLagWindowMs);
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

// Players over UDP whose RTP ports are closed and that send no receiver report, each keeping its session with a
// GET_PARAMETER twice a second: every place held, a viewer still gets its picture in the place of one of them.
TEST_F(RtspRoom, PlayersOverUdpThatReportNothingKeepNoViewerOut) {
  PublishNoise();
  ServeWith([](SablewickLib::RtspSettings& settings) { settings.rtcpSilenceMs = 1000; });
  Clients players;
  for (int host = 2; host < 6; ++host) {
    for (int i = 0; i < kCap / 4; ++i) {
      players.push_back(std::make_unique<RtspClient>(server_->Port(), Host(host)));
      ASSERT_TRUE(players.back()->Describe() && players.back()->SetupUdp(false) && players.back()->Play()) << i;
    }
  }
  Every keepAlive(milliseconds(500), [&] {
    for (const auto& p : players) p->GetParameter();
  });
  EXPECT_TRUE(AViewerSees(kNoiseMean));
  EXPECT_TRUE(OneEnds(players));
}

// Over UDP a session that plays lives by its player's receiver reports: past the time-out, requests alone do not
// keep it, reports do, and Debian's ffmpeg (which sends them) goes on receiving.
TEST_F(RtspRoom, OverUdpOnlyReceiverReportsKeepASessionPastItsTimeOut) {
  constexpr int kTimeOutS = 2;
  // Megabytes a second: a report every few hundred kilobytes comes often.
  PublishNoise();
  ServeWith([](SablewickLib::RtspSettings& settings) { settings.sessionTimeoutS = kTimeOutS; });
  RtspClient silent(server_->Port(), Host(2)), reporting(server_->Port(), Host(3));
  ASSERT_TRUE(silent.Describe() && silent.SetupUdp(false) && silent.Play());
  ASSERT_TRUE(reporting.Describe() && reporting.SetupUdp(true) && reporting.Play());
  // Requests twice a second from both, the reporting player reporting as often, from their PLAY to the end: however
  // long the viewer's program takes to start, neither player falls silent meanwhile.
  std::atomic<bool> silentKept{true}, reportingKept{true};
  Every players(milliseconds(500), [&] {
    if (!silent.GetParameter()) silentKept = false;
    if (!reporting.SendReport() || !reporting.GetParameter()) reportingKept = false;
  });
  Watcher viewer(server_->Port(), {.udp = true});
  ASSERT_TRUE(viewer.Sees(kNoiseMean));
  // Three time-outs from the viewer's first picture, which has only its own reports to keep its session.
  std::this_thread::sleep_for(seconds(3 * kTimeOutS));
  EXPECT_FALSE(silentKept);
  EXPECT_TRUE(reportingKept);
  section_.PublishSolid(kViewerW, kViewerH, 0xD04020);
  EXPECT_TRUE(viewer.Sees(0xD04020));
}

}  // namespace
