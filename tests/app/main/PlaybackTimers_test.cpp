// The playback timers when memory runs out: a timer whose callback cannot be made starts nothing, and the trace
// names the callback under the timer's scope; the same button starts the timer once memory is there again.
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "support/FailingAllocations.h"
#include "support/MainWindowFixture.h"

using namespace SkyvaneLib;

namespace {

using testsupport::MainWindowTest;

TEST_F(MainWindowTest, ATimerWhoseCallbackCannotBeMadeStartsNothingAndSaysSo) {
  Open();
  const struct {
    const char* scope;
    const char* line;
    bool (*start)(CHalvorneFrameWnd&);
    bool (*running)(const CHalvorneFrameWnd&);
  } cases[] = {
      {"CHalvorneFrameWnd::SetTimer", "pCallback null KO", [](CHalvorneFrameWnd& w) { return w.SetTimer(); },
       &HalvorneTestAccess::SlideshowRunning},
      {"CHalvorneFrameWnd::SetTimerDurationAudio", "m_pCallbackAudio null KO",
       [](CHalvorneFrameWnd& w) { return w.SetTimerDurationAudio(); }, &HalvorneTestAccess::AudioTimerRunning},
      {"CHalvorneFrameWnd::SetTimerDurationVideo", "m_pCallbackVideo null KO",
       [](CHalvorneFrameWnd& w) { return w.SetTimerDurationVideo(); }, &HalvorneTestAccess::VideoTimerRunning},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.scope);
    testsupport::g_allocationFailed = false;
    testsupport::t_allocationsBeforeFailure = 0;  // the callback is the timer's first allocation
    EXPECT_FALSE(c.start(*frame_));
    testsupport::t_allocationsBeforeFailure = -1;
    EXPECT_TRUE(testsupport::g_allocationFailed);
    EXPECT_FALSE(c.running(*frame_));
    // The line inside the timer's scope.
    const long at = LineOf(c.line);
    ASSERT_GT(at, 0);
    EXPECT_EQ(trace_->Texts()[at - 1], std::string("Entered ") + c.scope);
    EXPECT_EQ(trace_->Texts()[at + 1], std::string("Leaving ") + c.scope);
    EXPECT_TRUE(c.start(*frame_));
    EXPECT_TRUE(c.running(*frame_));
  }
}

}  // namespace
