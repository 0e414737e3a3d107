/*
 * Checks the capture-device source against fake cameras registered through the platform's test
 * hooks. A test finds a device by its friendly name, binds it and starts the source on it. It then
 * pushes frames into the fake and reads the grabs back as BMP images. The fixture adds a 640x480
 * "Fake Camera" whose frame duration 333333 gives 30 frames per second, and clears every test
 * device afterwards, so devices added in one test do not reach the next.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "media/sources/UICaptureDevice.h"
#include "plat/capture.h"
#include "plat/capture_testing.h"
#include "plat/debughelp_testing.h"
#include "plat/winconst.h"

using namespace SkyvaneLib;

namespace {

// Returns -1 when no listed device has the name; binding -1 gives no filter, as the start-failure
// test checks.
int IndexOf(const std::string& name) {
  const auto devices = plat::EnumVideoCaptureDevices();
  for (size_t i = 0; i < devices.size(); ++i)
    if (devices[i].friendlyName == name) return static_cast<int>(i);
  return -1;
}

long Start(UICaptureDevice& source, const std::string& device) {
  char name[] = "SRC00";
  return source.vcCaptureVideo(nullptr, nullptr, plat::BindVideoCaptureDevice(IndexOf(device)), name);
}

class CaptureDeviceTest : public ::testing::Test {
 protected:
  void SetUp() override { plat::testing::AddFakeCaptureDevice("Fake Camera", 640, 480, 333333); }
  void TearDown() override { plat::testing::ClearTestCaptureDevices(); }
};

TEST_F(CaptureDeviceTest, AFakeVgaCameraGivesWholeBmpImagesOnceItHasAFrame) {
  UICaptureDevice source;
  ASSERT_EQ(Start(source, "Fake Camera"), 0);
  EXPECT_EQ(source.GetWidth(), 640);
  EXPECT_EQ(source.GetHeight(), 480);
  EXPECT_EQ(source.sgGetDataChannels(), 3);
  EXPECT_EQ(source.GetFrameRate(), 30.0);
  EXPECT_EQ(source.sgGrabData(), nullptr);  // nothing delivered yet

  ASSERT_EQ(plat::testing::PushFakeCaptureFrame("Fake Camera", 0x20), 1);
  const unsigned char* bmp = source.sgGrabData();
  ASSERT_NE(bmp, nullptr);
  // 921654 is the 54 bytes of file and info headers plus 640 x 480 x 3 = 921600 bytes of 24-bit
  // pixels.
  EXPECT_EQ(source.sgGrabDataLength(), 921654u);
  EXPECT_EQ(source.sgGetBufferSize(), 921654);
  EXPECT_EQ(std::memcmp(bmp, "BM", 2), 0);
  uint32_t sizeField, offset;
  std::memcpy(&sizeField, bmp + 2, 4);
  std::memcpy(&offset, bmp + 10, 4);
  // The size field holds 14, the file header's size, rather than the file's length; the test pins
  // that value.
  EXPECT_EQ(sizeField, 14u);
  EXPECT_EQ(offset, 54u);
  BITMAPINFOHEADER h;
  std::memcpy(&h, bmp + 14, sizeof(h));
  EXPECT_EQ(h.biWidth, 640);
  EXPECT_EQ(h.biHeight, 480);
  EXPECT_EQ(h.biBitCount, 24);
  EXPECT_EQ(h.biSizeImage, 921600u);
  // The grab length fits the header exactly, so GrabImageBytes accepts it and answers biSizeImage.
  EXPECT_EQ(GrabImageBytes(source.sgGetSampleGrabberInfoHeader(), source.sgGrabDataLength()), 921600u);
  // Offsets 54 and 921653 are the first and last pixel bytes, and both hold the pushed fill value.
  EXPECT_EQ(bmp[54], 0x20);
  EXPECT_EQ(bmp[921653], 0x20);

  ASSERT_EQ(plat::testing::PushFakeCaptureFrame("Fake Camera", 0x21), 1);
  bmp = source.sgGrabData();
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(bmp[54 + 1000], 0x21);  // the latest frame

  source.vcStopCaptureVideo();
  // Stopping drops the picture and resets the size and the rate to 0.
  EXPECT_EQ(source.sgGrabData(), nullptr);
  EXPECT_EQ(source.GetWidth(), 0);
  EXPECT_EQ(source.GetFrameRate(), 0.0);
}

// Once the process is crashing the camera delivers no more pictures: the grab keeps the last one from before.
TEST_F(CaptureDeviceTest, ACrashingProcesssCameraDeliversNoMorePictures) {
  UICaptureDevice source;
  ASSERT_EQ(Start(source, "Fake Camera"), 0);
  ASSERT_EQ(plat::testing::PushFakeCaptureFrame("Fake Camera", 0x20), 1);
  // Clears the crashing flag at the end of the scope even when an ASSERT below returns early, so
  // later tests run normally.
  struct Crashing {
    Crashing() { plat::testing::SetCrashing(true); }
    ~Crashing() { plat::testing::SetCrashing(false); }
  } crashing;
  // The push still reports 1, yet its frame never reaches the grab.
  ASSERT_EQ(plat::testing::PushFakeCaptureFrame("Fake Camera", 0x21), 1);
  const unsigned char* bmp = source.sgGrabData();
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(bmp[54], 0x20);
  EXPECT_EQ(bmp[921653], 0x20);
  source.vcStopCaptureVideo();
}

TEST_F(CaptureDeviceTest, FrameRateIsTheWholeQuotientOfTheFrameDurationAndZeroFallsBackTo30) {
  struct Case {
    int64_t avgTimePerFrame;
    double rate;
  };
  // The rate is 10,000,000 divided by the duration, truncated: 333333 gives 30, 400000 gives 25,
  // and 333667 gives 29 from 29.97. A duration of 0 gives 30, and so does 20000000, whose quotient
  // 0.5 truncates to 0.
  const Case cases[] = {{333333, 30.0}, {400000, 25.0}, {333667, 29.0}, {0, 30.0}, {20000000, 30.0}};
  for (const Case& c : cases) {
    plat::testing::AddFakeCaptureDevice("Rate", 32, 24, c.avgTimePerFrame);
    UICaptureDevice source;
    ASSERT_EQ(Start(source, "Rate"), 0);
    EXPECT_EQ(source.GetFrameRate(), c.rate) << c.avgTimePerFrame;
  }
}

TEST_F(CaptureDeviceTest, StartFailuresAnswerTheirResultAndLeaveNothingRunning) {
  {
    UICaptureDevice neverStarted;  // releases nothing
    // A never-started source has no graph, so the event call answers E_POINTER.
    EXPECT_EQ(neverStarted.vcHandleGraphEvent(), static_cast<long>(E_POINTER));
    EXPECT_EQ(neverStarted.sgGrabData(), nullptr);
  }
  // An index past the last device binds no filter.
  EXPECT_EQ(plat::BindVideoCaptureDevice(static_cast<int>(plat::EnumVideoCaptureDevices().size())), nullptr);
  EXPECT_EQ(plat::BindVideoCaptureDevice(-1), nullptr);
  UICaptureDevice source;
  char name[] = "SRC01";
  // A null filter, which a failed bind gives, fails the start with E_POINTER.
  EXPECT_EQ(source.vcCaptureVideo(nullptr, nullptr, nullptr, name), static_cast<long>(E_POINTER));
  EXPECT_EQ(source.sgGrabData(), nullptr);
  // A device that went away between the listing and the start.
  plat::CaptureFilter* gone = plat::BindVideoCaptureDevice(IndexOf("Fake Camera"));
  ASSERT_NE(gone, nullptr);
  plat::testing::ClearTestCaptureDevices();
  // A filter bound before its device was cleared fails the start with E_FAIL, and the E_POINTER
  // that follows shows the source was left without a graph.
  EXPECT_EQ(source.vcCaptureVideo(nullptr, nullptr, gone, name), static_cast<long>(E_FAIL));
  EXPECT_EQ(source.vcHandleGraphEvent(), static_cast<long>(E_POINTER));
}

}  // namespace
