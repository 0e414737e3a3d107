// The RTSP port as a deployment setting, and the back-end a server object gets.
#include "outside/sablewick/backend/RtspSettings.h"

#include <gtest/gtest.h>

#include "outside/sablewick/backend/Backend.h"
#include "outside/sablewick/backend/RtspBackend.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"

using namespace SablewickLib;

namespace {

// Each case gets a fresh directory and trace, so nothing carries over between cases. The port is
// kept only from 1 to 65535 in the Rtsp section. An empty value, or a Port key in another section,
// falls back to 8554 without a trace line. Zero, 65536, negatives, trailing letters and a value
// too big for an int fall back to 8554 and are traced.
TEST(RtspSettings, PortFromDeploymentIniElse8554) {
  struct Case {
    const char* ini;  // null: no file
    int port;
    // Whether the trace says "is not a port".
    bool traced;
  } cases[] = {
      {nullptr, 8554, false},
      {"[Vendor]\nGuestAccount=invite\n", 8554, false},
      {"[Rtsp]\nPort=9000\n", 9000, false},
      {"[Rtsp]\nPort=1\n", 1, false},
      {"[Rtsp]\nPort=65535\n", 65535, false},
      {"[Rtsp]\nPort=\n", 8554, false},
      {"[Rtsp]\nPort=0\n", 8554, true},
      {"[Rtsp]\nPort=65536\n", 8554, true},
      {"[Rtsp]\nPort=-5\n", 8554, true},
      {"[Rtsp]\nPort=80x\n", 8554, true},
      {"[Rtsp]\nPort=99999999999999999999\n", 8554, true},
      {"[Other]\nPort=9000\n", 8554, false},
  };
  for (const Case& c : cases) {
    testsupport::TempDir dir;
    testsupport::TraceCapture trace;
    // With no ini text, the path names a file that is never written, so the loader finds no file.
    const std::string path = c.ini ? dir.Write("deployment.ini", c.ini) : dir.File("deployment.ini");
    const RtspSettings settings = LoadRtspSettings(path);
    EXPECT_EQ(settings.port, c.port) << (c.ini ? c.ini : "no file");
    EXPECT_EQ(trace.Contains("is not a port"), c.traced) << (c.ini ? c.ini : "no file") << trace.Text();
    // Mount and section stay fixed whatever the file holds.
    EXPECT_EQ(settings.mount, "/live");
    EXPECT_EQ(settings.section, "vozovovi_shmem_rtsp");
  }
}

// Choosing builds nothing yet: no GStreamer, no socket.
TEST(RtspSettings, NullChoiceServesNothingOtherwiseRtspWithTheFileSettings) {
  testsupport::TempDir dir;
  const std::string ini = dir.Write("deployment.ini", "[Rtsp]\nPort=9123\n");
  std::unique_ptr<Backend> none = ChooseBackend("null", ini);
  EXPECT_EQ(dynamic_cast<RtspBackend*>(none.get()), nullptr);
  // An unset choice and an empty one both pick RTSP, as "rtsp" does, and each reads port 9123 from
  // the file.
  for (const char* choice : {static_cast<const char*>(nullptr), "", "rtsp"}) {
    std::unique_ptr<Backend> chosen = ChooseBackend(choice, ini);
    auto* rtsp = dynamic_cast<RtspBackend*>(chosen.get());
    ASSERT_NE(rtsp, nullptr) << (choice ? choice : "unset");
    EXPECT_EQ(rtsp->Settings().port, 9123);
    EXPECT_EQ(rtsp->Settings().address, "0.0.0.0");
    EXPECT_EQ(rtsp->BoundPort(), 0);
  }
}

}  // namespace
