#include <gtest/gtest.h>

#include <chrono>
#include <thread>

#include "media/sources/UICaptureDevice.h"
#include "plat/capture.h"
#include "plat/capture_testing.h"

using namespace SkyvaneLib;

namespace {

// The real capture path (libavdevice, decoder, swscale, the graph's thread) on FFmpeg's test source.
TEST(CaptureDeviceLavfi, TestSourceThroughLibavdeviceGivesVgaFrames) {
  plat::testing::AddLavfiCaptureDevice("Mire de test", "testsrc2=size=640x480:rate=30,realtime");
  const auto devices = plat::EnumVideoCaptureDevices();
  int index = -1;
  for (size_t i = 0; i < devices.size(); ++i)
    if (devices[i].friendlyName == "Mire de test") index = static_cast<int>(i);
  ASSERT_GE(index, 0);

  UICaptureDevice source;
  char name[] = "SRC00";
  ASSERT_EQ(source.vcCaptureVideo(nullptr, nullptr, plat::BindVideoCaptureDevice(index), name), 0);
  EXPECT_EQ(source.GetWidth(), 640);
  EXPECT_EQ(source.GetHeight(), 480);
  EXPECT_EQ(source.GetFrameRate(), 30.0);
  const unsigned char* bmp = nullptr;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(20);
  while (!bmp && std::chrono::steady_clock::now() < deadline) {
    bmp = source.sgGrabData();
    if (!bmp) std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  ASSERT_NE(bmp, nullptr);
  EXPECT_EQ(source.sgGrabDataLength(), 921654u);
  // testsrc2 is colourful: the picture is not one flat value.
  int distinct = 0;
  for (size_t i = 54; i + 3 < 921654 && distinct < 2; i += 3001) distinct += bmp[i] != bmp[54];
  EXPECT_GT(distinct, 0);

  // The stop wakes the reading thread: a stop that waited on the device would never end.
  const auto stop = std::chrono::steady_clock::now();
  source.vcStopCaptureVideo();
  EXPECT_LT(std::chrono::steady_clock::now() - stop, std::chrono::seconds(20));
  plat::testing::ClearTestCaptureDevices();
}

}  // namespace
