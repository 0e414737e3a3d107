// Who keeps a place among the RTSP server's 64 connections: only a viewer that plays. Raw clients connect from
// other loopback addresses (127.0.0.2, 127.0.0.3, ... stand for other hosts) and stop after a step of their
// choice; the real viewer is Debian's ffmpeg (from 127.0.0.1).
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <string>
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
// Longer than any test: only the room ends a session that does not play.
constexpr int kNoDeadlineMs = 600000;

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
  void Serve(int playDeadlineMs) {
    SablewickLib::RtspSettings settings = TestServer::SettingsFor(section_.Name(), RtspEncoder::Jpeg);
    settings.playDeadlineMs = playDeadlineMs;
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
  static int CountEnded(const Clients& clients) {
    int ended = 0;
    for (const auto& c : clients) ended += c->Ended(milliseconds(0)) ? 1 : 0;
    return ended;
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
