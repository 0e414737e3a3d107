// What the preview tests share: a fake video source with a solid picture, private section names per test, a
// headless window holding one Preview built from a skin, and reading a section back.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

#include "media/preview/PreviewUI.h"
#include "media/sources/UICaptureMain.h"
#include "support/PrivateSections.h"
#include "support/SkinFolder.h"
#include "support/TempDir.h"
#include "support/TraceCapture.h"
#include "ui/core/support/UiTestTree.h"

namespace previewtest {

using testsupport::PrivateSections;

using namespace SkyvaneLib;

// A source of one kind whose grabs are a solid picture of `width` x `height` at `bits` (24 or 32) bits per pixel,
// colour 0xRRGGBB. Counts its grabs; can lie about its header or throw.
class FakeSource : public UICaptureDefault {
 public:
  FakeSource(EEnumTypeMedia kind, double fps, int width, int height, uint32_t rgb, int bits = 24);
  ~FakeSource() override { destroyed++; }
  EEnumTypeMedia TypeMedia() override { return kind_; }
  unsigned char* sgGrabData() override;
  BITMAPINFOHEADER* sgGetSampleGrabberInfoHeader() override { return &header_; }
  unsigned long sgGrabDataLength() override { return static_cast<unsigned long>(image_.size()); }
  int GetWidth() override { return width_; }
  int GetHeight() override { return height_; }
  double GetFrameRate() override { return fps_; }
  long vcCaptureVideo(void*) override { return startResult; }
  void SetColour(uint32_t rgb);

  std::atomic<int> grabs{0};
  long startResult = 0;
  bool throwOnGrab = false;
  static std::atomic<int> destroyed;

  BITMAPINFOHEADER header_;

 private:
  EEnumTypeMedia kind_;
  double fps_;
  int width_, height_, bits_;
  std::vector<unsigned char> image_;
};

// A headless window of 400 x 300 whose skin holds one Preview filling it; the preview is initialised (sections
// open, timer started) and painted once. Ticks are driven by the manual clock or by calling the tick directly.
class PreviewTest : public uicore_test::HeadlessTest {
 protected:
  void SetUp() override;
  void TearDown() override;
  // Builds the window and, unless told not to, paints it once (the first paint shows without grabbing).
  CPreviewUI* Open(int width = 400, int height = 300, bool paint = true);
  // One paint of the window through the framework.
  void Paint();
  // n timer ticks, called the way the timer calls them.
  void Ticks(int n);
  // 0xRRGGBB of a pixel of the window (each call reads the window: use Shot for many).
  uint32_t Pixel(int x, int y);
  struct WindowShot {
    std::vector<uint32_t> px;
    int w = 0, h = 0;
    uint32_t At(int x, int y) const { return x < w && y < h ? px[static_cast<size_t>(y) * w + x] & 0xFFFFFF : 0; }
    // How many pixels of a part of the window have this colour.
    int Count(RECT rc, uint32_t rgb) const;
  };
  WindowShot Shot();
  // A fake source put straight into a slot, as the add operations do.
  FakeSource* Put(int slot, EEnumTypeMedia kind, double fps, uint32_t rgb, int width = 640, int height = 480);

  testsupport::SkinFolder skin_;
  PrivateSections sections_;
  uicore_test::TestWindow window_;
  CPreviewUI* preview_ = nullptr;
};

// Media files written at test time in a private folder: a video (with or without a sound track) and a sound.
class MediaFiles {
 public:
  std::string Video(const char* name, bool sound, int width = 160, int height = 120, int frames = 25,
                    bool gradient = false);
  std::string Sound(const char* name, double seconds = 1.0);

 private:
  testsupport::TempDir dir_;
};

// The null sound devices with nothing armed, the null mixer offering `mixers` mixers.
void QuietSound(unsigned mixers = 1);

// The published picture's pixel (x, y from the top) of a section image: 0xRRGGBB.
inline uint32_t BmpPixel(const std::vector<unsigned char>& image, int x, int y) {
  return PrivateSections::PicturePixel(image, x, y);
}

}  // namespace previewtest
