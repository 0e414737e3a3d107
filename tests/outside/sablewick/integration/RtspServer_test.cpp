// Network viewers of the RTSP back-end: Debian's ffmpeg watches rtsp://127.0.0.1:PORT/live (over TCP unless a
// test says otherwise) while the test publishes pictures into a section of its own, as the studio's live mixer
// does.
#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include <array>
#include <chrono>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "outside/sablewick/backend/RtspPipeline.h"
#include "outside/sablewick/support/TestSection.h"
#include "outside/sablewick/support/TestServer.h"
#include "outside/sablewick/support/Viewer.h"
#include "support/TraceCapture.h"

using namespace sablewicktest;
using SablewickLib::RtspEncoder;
using std::chrono::milliseconds;
using std::chrono::seconds;

namespace {

// The loop ends within its own four waits of 100 ms; a loop held by its viewers would never end while they stay
// connected. The bound tells that stall from a slow machine.
constexpr milliseconds kStopBound = seconds(10);

bool Refused(int port) {
  const int s = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(static_cast<uint16_t>(port));
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  const bool refused = connect(s, reinterpret_cast<sockaddr*>(&a), sizeof a) != 0;
  close(s);
  return refused;
}

// Whether `done` comes true within kReachWait: how long a viewer's program may take to start and ask on a busy
// machine, a bound that tells a stall only.
constexpr milliseconds kReachWait = seconds(60);
bool Reached(const std::function<bool()>& done) {
  const auto deadline = std::chrono::steady_clock::now() + kReachWait;
  while (!done()) {
    if (std::chrono::steady_clock::now() >= deadline) return false;
    std::this_thread::sleep_for(milliseconds(10));
  }
  return true;
}

// Reads frames until one whose mean colour is near `rgb`; false when none came in time.
bool SeesColour(Viewer& viewer, uint32_t rgb, milliseconds wait, uint32_t* last = nullptr) {
  const auto deadline = std::chrono::steady_clock::now() + wait;
  std::vector<uint8_t> frame;
  while (std::chrono::steady_clock::now() < deadline) {
    const auto left = std::chrono::duration_cast<milliseconds>(deadline - std::chrono::steady_clock::now());
    if (!viewer.NextFrame(frame, left)) return false;
    const uint32_t mean = MeanColour(frame, kViewerW, 0, kViewerH);
    if (last) *last = mean;
    if (Near(mean, rgb)) return true;
  }
  return false;
}

class RtspViewers : public ::testing::TestWithParam<RtspEncoder> {
 protected:
  void SetUp() override {
    gst_init(nullptr, nullptr);
    std::string missing;
    if (!SablewickLib::ResolveEncoder(GetParam(), &missing))
      GTEST_SKIP() << "GStreamer element " << missing << " missing";
    server_ = std::make_unique<TestServer>(section_.Name(), GetParam());
    ASSERT_TRUE(server_->Serving());
    ASSERT_GT(server_->Port(), 0);
  }

  TestSection section_;
  std::unique_ptr<TestServer> server_;
};

// A colour bank's picture reaches the viewer the right way up: the section's rows run bottom-up.
TEST_P(RtspViewers, ViewerGetsThePictureTheRightWayUp) {
  section_.PublishBanks(kViewerW, kViewerH, 0xC03020, 0x2060D0);
  Viewer viewer(server_->Port(), kViewerW, kViewerH, {.frames = 1});
  ASSERT_TRUE(viewer.Started());
  std::vector<uint8_t> frame;
  ASSERT_TRUE(viewer.NextFrame(frame, kFrameWait));
  // Away from the seam between the banks, where the encoder blurs.
  const uint32_t top = MeanColour(frame, kViewerW, 8, kViewerH / 2 - 16), bottom = MeanColour(frame, kViewerW, kViewerH / 2 + 16, kViewerH - 8);
  EXPECT_TRUE(Near(top, 0xC03020)) << Hex(top);
  EXPECT_TRUE(Near(bottom, 0x2060D0)) << Hex(bottom);
  EXPECT_EQ(viewer.WaitEnd(seconds(10)), 0);
}

// ffplay's and VLC's first choice: the RTP packets over UDP beside the RTSP connection.
TEST_P(RtspViewers, ViewerOverUdpGetsThePicture) {
  section_.PublishSolid(kViewerW, kViewerH, 0x9040E0);
  Viewer viewer(server_->Port(), kViewerW, kViewerH, {.frames = 1, .udp = true});
  uint32_t last = 0;
  EXPECT_TRUE(SeesColour(viewer, 0x9040E0, kFrameWait, &last)) << Hex(last);
}

TEST_P(RtspViewers, ColourChangeReachesAWatchingViewer) {
  section_.PublishSolid(kViewerW, kViewerH, 0x20A040);
  Viewer viewer(server_->Port(), kViewerW, kViewerH);
  uint32_t last = 0;
  ASSERT_TRUE(SeesColour(viewer, 0x20A040, kFrameWait, &last)) << Hex(last);
  section_.PublishSolid(kViewerW, kViewerH, 0xE0D010);
  EXPECT_TRUE(SeesColour(viewer, 0xE0D010, seconds(10), &last)) << Hex(last);
}

// The operator changes the output size and the section may hold 32-bit pictures: the stream follows without the
// viewer reconnecting (ffmpeg scales what it gets to the size it started with).
TEST_P(RtspViewers, NewSizeAndDepthReachAWatchingViewer) {
  section_.PublishSolid(kViewerW, kViewerH, 0x30C0A0);
  Viewer viewer(server_->Port(), kViewerW, kViewerH);
  uint32_t last = 0;
  ASSERT_TRUE(SeesColour(viewer, 0x30C0A0, kFrameWait, &last)) << Hex(last);
  section_.PublishSolid(640, 480, 0xC06030, 32);
  EXPECT_TRUE(SeesColour(viewer, 0xC06030, seconds(10), &last)) << Hex(last);
}

// Four viewers at once share one pipeline; stopping ends every stream and closes the port.
TEST_P(RtspViewers, FourViewersShareOneStreamAndStopEndsThem) {
  section_.PublishSolid(kViewerW, kViewerH, 0x5030B0);
  std::array<std::unique_ptr<Viewer>, 4> viewers;
  for (auto& v : viewers) v = std::make_unique<Viewer>(server_->Port(), kViewerW, kViewerH);
  for (size_t i = 0; i < viewers.size(); ++i) {
    uint32_t last = 0;
    ASSERT_TRUE(SeesColour(*viewers[i], 0x5030B0, kFrameWait, &last)) << i << " " << Hex(last);
  }
  EXPECT_EQ(server_->Backend().MediaMade(), 1);

  const milliseconds took = server_->Stop();
  EXPECT_LT(took, kStopBound);
  EXPECT_TRUE(Refused(server_->Port()));
  for (auto& v : viewers) EXPECT_GE(v->WaitEnd(seconds(15)), 0) << "a viewer still receives after the stop";
}

INSTANTIATE_TEST_SUITE_P(Encoders, RtspViewers, ::testing::Values(RtspEncoder::H264, RtspEncoder::Jpeg),
                         [](const auto& info) { return info.param == RtspEncoder::Jpeg ? "Jpeg" : "H264"; });

// A section whose header does not describe a picture sends nothing, however long a viewer waits, and the trace
// says so once; the first good picture reaches the next viewer.
TEST(RtspServer, BadHeaderPublishesNothingAndIsTracedOnce) {
  testsupport::TraceCapture trace;
  TestSection section;
  TestServer server(section.Name());
  ASSERT_TRUE(server.Serving());
  section.PublishSolid(kViewerW, kViewerH, 0x808080);
  section.Poke16(28, 8);  // 8 bits per pixel
  {
    Viewer waiting(server.Port(), kViewerW, kViewerH, {.frames = 1, .timeoutSeconds = 2});
    // The wait counts from the viewer's request, which the section's first reading for it follows.
    ASSERT_TRUE(Reached([&] { return trace.Contains("picture not sent"); })) << trace.Text();
    std::vector<uint8_t> frame;
    EXPECT_FALSE(waiting.NextFrame(frame, seconds(4)));
  }
  EXPECT_EQ(trace.Count("picture not sent"), 1) << trace.Text();

  section.PublishSolid(kViewerW, kViewerH, 0x40C0C0);
  Viewer viewer(server.Port(), kViewerW, kViewerH, {.frames = 1});
  uint32_t last = 0;
  EXPECT_TRUE(SeesColour(viewer, 0x40C0C0, kFrameWait, &last)) << Hex(last);
}

// Stopping while a viewer waits for a first picture that never comes still ends within the waits.
TEST(RtspServer, StopWhileAViewerWaitsForAFirstPicture) {
  TestSection section;  // never published: the studio is not live
  TestServer server(section.Name());
  ASSERT_TRUE(server.Serving());
  Viewer waiting(server.Port(), kViewerW, kViewerH, {.frames = 1});
  // Its request made a pipeline, which waits for the picture with it.
  ASSERT_TRUE(Reached([&] { return server.Backend().MediaMade() == 1; }));
  std::vector<uint8_t> frame;
  EXPECT_FALSE(waiting.NextFrame(frame, milliseconds(1500)));
  EXPECT_LT(server.Stop(), kStopBound);
  EXPECT_GE(waiting.WaitEnd(seconds(15)), 0);
}

// Another program on the port: the server says so and its loop ends at once instead of serving nothing.
TEST(RtspServer, BusyPortIsTracedAndTheLoopReturns) {
  testsupport::TraceCapture trace;
  TestSection section;
  TestServer first(section.Name());
  ASSERT_TRUE(first.Serving());
  SablewickLib::RtspSettings settings;
  settings.address = "127.0.0.1";
  settings.port = first.Port();
  settings.section = section.Name();
  SablewickLib::RtspBackend second(settings);
  ASSERT_TRUE(second.Init());
  EXPECT_FALSE(second.Start());
  EXPECT_TRUE(trace.Contains("cannot listen on 127.0.0.1 port " + std::to_string(first.Port()))) << trace.Text();
  EXPECT_FALSE(second.Loop([] { return false; }));
}

}  // namespace
