#include <gtest/gtest.h>

#include <cstring>
#include <thread>
#include <vector>

#include "foundation/CopyMemory.h"
#include "media/sources/UICaptureScreen.h"
#include "plat/debughelp_testing.h"
#include "plat/kernel.h"
#include "plat/testing.h"
#include "support/TraceCapture.h"

using namespace SkyvaneLib;

namespace {

// Every desktop pixel tells where it is: 12 bits of x, 12 bits of y.
uint32_t At(int x, int y) { return 0xFF000000u | (static_cast<uint32_t>(x) << 12) | static_cast<uint32_t>(y); }

class ScreenSourceTest : public ::testing::Test {
 protected:
  void SetUp() override {
    UseDesktop(1920, 1080);
    gates_ = UICopyMemory::cmpSubReader;
  }
  // A capture thread starved on a loaded machine outlives its owner's two seconds and goes on alone; its gate
  // closes when it ends. Waiting for that here keeps such a thread out of the next test's counts.
  void TearDown() override {
    for (int i = 0; i < 6000 && UICopyMemory::cmpSubReader != gates_; ++i) Sleep(10);
    EXPECT_EQ(UICopyMemory::cmpSubReader, gates_) << "a capture thread never ended";
    plat::testing::ResetThreadState();
  }

  int gates_ = 0;

  static void UseDesktop(int w, int h) {
    plat::testing::UseHeadless();
    plat::testing::SetScreenSize(w, h);
    std::vector<uint32_t> px(static_cast<size_t>(w) * h);
    for (int y = 0; y < h; ++y)
      for (int x = 0; x < w; ++x) px[static_cast<size_t>(y) * w + x] = At(x, y);
    plat::testing::SetDesktopPixels(w, h, px);
  }

  // The grabbed pixel at (x, y) of the area, counted from its top-left corner (the image is bottom-up).
  static uint32_t GrabbedAt(const unsigned char* bmp, const BITMAPINFOHEADER& h, int x, int y) {
    uint32_t p;
    std::memcpy(&p, bmp + 54 + (static_cast<size_t>(h.biHeight - 1 - y) * h.biWidth + x) * 4, 4);
    return p;
  }
};

TEST_F(ScreenSourceTest, CapturesTheAreaOfEachMode) {
  struct Case {
    const char* what;
    EEnumTypeScreen mode;
    POINT cursor;
    RECT custom;
    RECT expected;
  };
  const Case cases[] = {
      {"whole screen", TYPE_SCREEN_FULL, {0, 0}, {}, {0, 0, 1920, 1080}},
      {"mouse near the top-left corner", TYPE_SCREEN_MOUSE, {10, 10}, {}, {0, 0, 300, 300}},
      {"mouse in the bottom-right corner", TYPE_SCREEN_MOUSE, {1919, 1079}, {}, {1620, 780, 1920, 1080}},
      {"mouse in the middle", TYPE_SCREEN_MOUSE, {500, 400}, {}, {350, 250, 650, 550}},
      {"custom rectangle", TYPE_SCREEN_CUSTOM, {0, 0}, {100, 100, 500, 400}, {100, 100, 500, 400}},
      {"custom rectangle past the edge", TYPE_SCREEN_CUSTOM, {0, 0}, {1800, 1000, 2000, 1200}, {1800, 1000, 1920, 1080}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    plat::testing::InjectMouseMove(c.cursor.x, c.cursor.y);
    UICaptureScreen source(c.mode);
    // The custom rectangle works without the thread; with it, the thread's first capture could land after
    // ours with a rectangle only half set.
    if (c.mode != TYPE_SCREEN_CUSTOM) {
      ASSERT_EQ(source.vcCaptureVideo(HWND{}), 0);
    } else {
      source.SetCustomRectX(c.custom.left);
      source.SetCustomRectY(c.custom.top);
      source.SetCustomRectW(c.custom.right);
      source.SetCustomRectH(c.custom.bottom);
    }
    ASSERT_TRUE(source.CopyScreenToBitmap());
    const unsigned char* bmp = source.sgGrabData();
    ASSERT_NE(bmp, nullptr);
    const BITMAPINFOHEADER& h = *source.sgGetSampleGrabberInfoHeader();
    const int w = c.expected.right - c.expected.left, hh = c.expected.bottom - c.expected.top;
    EXPECT_EQ(h.biWidth, w);
    EXPECT_EQ(h.biHeight, hh);
    EXPECT_EQ(h.biBitCount, 32);
    EXPECT_EQ(h.biSizeImage, static_cast<DWORD>(w * hh * 4));
    EXPECT_EQ(source.sgGrabDataLength(), h.biSizeImage + 54);
    EXPECT_EQ(source.GetWidth(), w);
    EXPECT_EQ(source.GetHeight(), hh);
    EXPECT_EQ(std::memcmp(bmp, "BM", 2), 0);
    uint32_t sizeField;
    std::memcpy(&sizeField, bmp + 2, 4);
    EXPECT_EQ(sizeField, 14u);
    EXPECT_EQ(GrabbedAt(bmp, h, 0, 0), At(c.expected.left, c.expected.top));
    EXPECT_EQ(GrabbedAt(bmp, h, w - 1, hh - 1), At(c.expected.right - 1, c.expected.bottom - 1));
  }
}

TEST_F(ScreenSourceTest, NothingBeforeTheFirstCaptureAndAnEmptyRectangleKeepsTheLastPicture) {
  UICaptureScreen source(TYPE_SCREEN_CUSTOM);
  EXPECT_EQ(source.sgGrabData(), nullptr);
  EXPECT_EQ(source.sgGrabDataLength(), 0u);
  EXPECT_EQ(source.GetFrameRate(), 15.0);
  source.SetCustomRectX(100);
  source.SetCustomRectY(100);
  source.SetCustomRectW(500);
  source.SetCustomRectH(400);
  ASSERT_TRUE(source.CopyScreenToBitmap());
  ASSERT_NE(source.sgGrabData(), nullptr);
  source.SetCustomRectW(100);  // right edge on the left edge
  EXPECT_FALSE(source.CopyScreenToBitmap());
  const unsigned char* bmp = source.sgGrabData();
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(source.sgGetSampleGrabberInfoHeader()->biWidth, 400);
  EXPECT_EQ(GrabbedAt(bmp, *source.sgGetSampleGrabberInfoHeader(), 0, 0), At(100, 100));
}

// Once the process is crashing the screen is captured no more: the grab keeps the last picture from before.
TEST_F(ScreenSourceTest, ACrashingProcessCapturesTheScreenNoMore) {
  UICaptureScreen source(TYPE_SCREEN_CUSTOM);
  source.SetCustomRectW(400);
  source.SetCustomRectH(300);
  ASSERT_TRUE(source.CopyScreenToBitmap());
  source.SetCustomRectW(640);
  {
    struct Crashing {
      Crashing() { plat::testing::SetCrashing(true); }
      ~Crashing() { plat::testing::SetCrashing(false); }
    } crashing;
    EXPECT_FALSE(source.CopyScreenToBitmap());
    ASSERT_NE(source.sgGrabData(), nullptr);
    EXPECT_EQ(source.sgGetSampleGrabberInfoHeader()->biWidth, 400);
  }
  EXPECT_TRUE(source.CopyScreenToBitmap());
  ASSERT_NE(source.sgGrabData(), nullptr);
  EXPECT_EQ(source.sgGetSampleGrabberInfoHeader()->biWidth, 640);
}

TEST_F(ScreenSourceTest, FrameRateIsTruncatedAndZeroDoesNotStopTheThread) {
  UseDesktop(640, 480);
  UICaptureScreen source(TYPE_SCREEN_FULL);
  source.SetFrameRate(29.97);
  EXPECT_EQ(source.GetFrameRate(), 29.0);
  source.SetFrameRate(0);
  EXPECT_EQ(source.GetFrameRate(), 0.0);
  ASSERT_EQ(source.vcCaptureVideo(HWND{}), 0);
  // The thread captures at the default pace meanwhile: a grab gets a whole screen once it has.
  const unsigned char* bmp = nullptr;
  while (!(bmp = source.sgGrabData())) std::this_thread::yield();
  EXPECT_EQ(source.sgGetSampleGrabberInfoHeader()->biWidth, 640);
}

TEST_F(ScreenSourceTest, TheThreadEndsWithinTwoSecondsAndTheGateIsClosed) {
  testsupport::TraceCapture trace;
  const int readers = UICopyMemory::cmpSubReader;
  auto* source = new UICaptureScreen(TYPE_SCREEN_MOUSE);
  EXPECT_EQ(UICopyMemory::cmpSubReader, readers + 3);
  source->SetFrameRate(1);  // a long wait between captures, which the stop must cut short
  ASSERT_EQ(source->vcCaptureVideo(HWND{}), 0);
  delete source;
  // The owner's own two seconds tell: the thread ended within them.
  EXPECT_TRUE(trace.Has("Exit Thread UICaptureScreen ok"));
  EXPECT_EQ(UICopyMemory::cmpSubReader, readers);
}

// A grab copies the header with the pixels: while the area changes size, each image is whole and matches its
// own header (its top-left pixel tells where the area began, so its bottom-right one is known).
TEST_F(ScreenSourceTest, GrabsStayWholeWhileTheAreaChangesSize) {
  UseDesktop(640, 480);
  UICaptureScreen source(TYPE_SCREEN_CUSTOM);
  source.SetFrameRate(1000);
  ASSERT_EQ(source.vcCaptureVideo(HWND{}), 0);
  const RECT areas[] = {{0, 0, 64, 48}, {10, 20, 330, 260}};
  int seen = 0;
  for (int i = 0; seen < 200; ++i) {
    const RECT& a = areas[(i / 10) % 2];
    source.SetCustomRectX(a.left);
    source.SetCustomRectY(a.top);
    source.SetCustomRectW(a.right);
    source.SetCustomRectH(a.bottom);
    const unsigned char* bmp = source.sgGrabData();
    if (!bmp) continue;
    const BITMAPINFOHEADER& h = *source.sgGetSampleGrabberInfoHeader();
    ASSERT_EQ(GrabImageBytes(&h, source.sgGrabDataLength()), h.biSizeImage);
    ASSERT_EQ(source.sgGrabDataLength(), h.biSizeImage + 54);
    const uint32_t origin = GrabbedAt(bmp, h, 0, 0);
    const int x = (origin >> 12) & 0xFFF, y = origin & 0xFFF;
    ASSERT_EQ(GrabbedAt(bmp, h, h.biWidth - 1, h.biHeight - 1), At(x + h.biWidth - 1, y + h.biHeight - 1));
    ++seen;
    std::this_thread::yield();
  }
}

}  // namespace
